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

// A turn by angle in the plane of axes i and j: cos on both of their diagonal places, -sin at
// row i column j, sin at row j column i.
Matrix44 PlaneRotation(float angle, int32_t i, int32_t j) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix44 r = IdentityMatrix;
  r.m[4 * i + i] = c;
  r.m[4 * i + j] = -s;
  r.m[4 * j + i] = s;
  r.m[4 * j + j] = c;
  return r;
}

}  // namespace

bool EulerToMatrix(Matrix44* out, float z, float x, float y) {
  // A NaN compares unequal to everything, so test "not a non-zero" explicitly.
  const bool hasY = !(y == 0.0f) && !std::isnan(y);
  const bool hasX = !(x == 0.0f) && !std::isnan(x);
  const bool hasZ = !(z == 0.0f) && !std::isnan(z);
  *out = IdentityMatrix;
  if (hasY) *out = PlaneRotation(y, 2, 0);
  if (hasX) Multiply(out, PlaneRotation(x, 1, 2));
  if (hasZ) Multiply(out, PlaneRotation(z, 0, 1));
  return hasX || hasY || hasZ;
}
