#include "effect/effect_maths.h"

#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "hal/crt_rand.h"

uint32_t EffectRand() {
  // Every worker draws at once: the counter is one atomic word, seeded by the first caller.
  std::atomic<uint64_t>& state = GetEffectArea().randState;
  if (state.load(std::memory_order_acquire) == 0) {
    uint64_t expected = 0;
    const uint64_t seeded = (uint64_t{1} << 32) | static_cast<uint32_t>(hal::CrtRand());
    state.compare_exchange_strong(expected, seeded, std::memory_order_acq_rel);
  }
  const uint32_t r = static_cast<uint32_t>(hal::CrtRand());
  const uint32_t k = static_cast<uint32_t>(state.fetch_add(1, std::memory_order_relaxed)) % 16u;
  return (r >> (16 - k)) | (r << k);
}

namespace {

void Multiply(Matrix44* m, const Matrix44& r) {
  Matrix44 out;
  MatrixMultiply(m, &out, &r);
  *m = out;
}

}  // namespace

bool EulerToMatrix(Matrix44* out, float z, float x, float y) {
  // A NaN compares unequal to everything, so test "not a non-zero" explicitly.
  const bool hasY = !(y == 0.0f) && !std::isnan(y);
  const bool hasX = !(x == 0.0f) && !std::isnan(x);
  const bool hasZ = !(z == 0.0f) && !std::isnan(z);
  *out = IdentityMatrix;
  if (hasY) {
    const float c = std::cos(y), s = std::sin(y);
    Matrix44 r = IdentityMatrix;
    r.m[0] = c;
    r.m[2] = s;
    r.m[8] = -s;
    r.m[10] = c;
    *out = r;
  }
  if (hasX) {
    const float c = std::cos(x), s = std::sin(x);
    Matrix44 r = IdentityMatrix;
    r.m[5] = c;
    r.m[6] = -s;
    r.m[9] = s;
    r.m[10] = c;
    Multiply(out, r);
  }
  if (hasZ) {
    const float c = std::cos(z), s = std::sin(z);
    Matrix44 r = IdentityMatrix;
    r.m[0] = c;
    r.m[1] = -s;
    r.m[4] = s;
    r.m[5] = c;
    Multiply(out, r);
  }
  return hasX || hasY || hasZ;
}
