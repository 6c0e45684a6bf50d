#include "field/sine_batch.h"

#include <bit>
#include <cmath>

namespace {

constexpr float kFastLimit = 64.0f;
constexpr double kInvPi = 0x1.45f306dc9c883p-2;
// pi in three parts: the first two have short mantissas so k * part is exact for small k.
constexpr double kPi1 = 0x1.921fb544p+1;
constexpr double kPi2 = 0x1.0b4611a6p-33;
constexpr double kPi3 = 0x1.3198a2e037073p-68;
// Adding this rounds a double below 2^51 to an integer, which then sits in the low mantissa bits.
constexpr double kRound = 0x1.8p52;

// sin(r) for |r| <= pi/2 by its series up to r^21; the truncation error is far below a double's.
inline double SinHalfTurn(double r) {
  const double z = r * r;
  double p = -1.0 / 51090942171709440000.0;  // 21!
  p = p * z + 1.0 / 121645100408832000.0;    // 19!
  p = p * z - 1.0 / 355687428096000.0;       // 17!
  p = p * z + 1.0 / 1307674368000.0;         // 15!
  p = p * z - 1.0 / 6227020800.0;            // 13!
  p = p * z + 1.0 / 39916800.0;              // 11!
  p = p * z - 1.0 / 362880.0;                // 9!
  p = p * z + 1.0 / 5040.0;                  // 7!
  p = p * z - 1.0 / 120.0;                   // 5!
  p = p * z + 1.0 / 6.0;                     // 3!
  return r - r * z * p;
}

// Returns nonzero when some angle lies outside the fast range; those lanes hold sin(0).
[[gnu::always_inline]] inline uint32_t FastSines(const float* in, float* out, int32_t n) {
  // Integer tests on the bits keep the loop free of branches (a NaN's bits lie above the limit).
  constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(kFastLimit);
  uint32_t slow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(in[i]);
    const uint32_t outside = (bits & 0x7FFFFFFFu) > kLimitBits ? 1u : 0u;
    slow |= outside;
    // Out-of-range lanes compute the sine of 0 here and are redone below.
    const double x = static_cast<double>(std::bit_cast<float>(bits & (outside - 1u)));
    const double t = x * kInvPi + kRound;
    const double k = t - kRound;
    const double r = ((x - k * kPi1) - k * kPi2) - k * kPi3;
    const double s = SinHalfTurn(r);
    // sin(x) = (-1)^k sin(x - k pi); k's parity is the low bit of t.
    const uint64_t sign = std::bit_cast<uint64_t>(t) << 63;
    out[i] = static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(s) ^ sign));
  }
  return slow;
}

// The same loop four or eight doubles wide. Each lane still does one rounded multiply or add per
// step (contraction is off), so the results are those of the plain loop.
[[gnu::target("avx2")]] uint32_t FastSinesAvx2(const float* in, float* out, int32_t n) { return FastSines(in, out, n); }

[[gnu::target("avx512f")]] uint32_t FastSinesAvx512(const float* in, float* out, int32_t n) {
  return FastSines(in, out, n);
}

uint32_t FastSinesPlain(const float* in, float* out, int32_t n) { return FastSines(in, out, n); }

}  // namespace

void SineBatch(const float* in, float* out, int32_t n) {
  constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(kFastLimit);
  uint32_t slow;
  if (__builtin_cpu_supports("avx512f"))
    slow = FastSinesAvx512(in, out, n);
  else if (__builtin_cpu_supports("avx2"))
    slow = FastSinesAvx2(in, out, n);
  else
    slow = FastSinesPlain(in, out, n);
  if (!slow) return;
  for (int32_t i = 0; i < n; ++i)
    if ((std::bit_cast<uint32_t>(in[i]) & 0x7FFFFFFFu) > kLimitBits) out[i] = std::sin(in[i]);
}
