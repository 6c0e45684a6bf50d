#include "effect/effect_maths.h"

#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "hal/crt_rand.h"

namespace {
thread_local EffectRandStream* t_stream = nullptr;
}  // namespace

EffectRandScope::EffectRandScope(EffectRandStream* stream)
    : stream_(stream), outer_(t_stream), savedState_(hal::CrtRandState()) {
  hal::CrtSrand(stream->state);
  t_stream = stream;
}

EffectRandScope::~EffectRandScope() {
  stream_->state = hal::CrtRandState();
  hal::CrtSrand(savedState_);
  t_stream = outer_;
}

uint32_t EffectStreamSeed(const void* bytes, size_t size, uint32_t salt) {
  // FNV-1a over the bytes, then the run's stream mixer.
  uint32_t h = 0x811C9DC5u ^ salt;
  const auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x01000193u;
  return hal::CrtStreamSeed(h);
}

uint32_t EffectChildStreamSeed(EffectRandStream* parent, int32_t childId) {
  const uint32_t now = t_stream == parent ? hal::CrtRandState() : parent->state;
  const uint32_t n = parent->children++;
  return hal::CrtStreamSeed(now ^ (static_cast<uint32_t>(childId) * 0x85EBCA6Bu) ^ (n * 0xC2B2AE35u));
}

uint32_t EffectRand() {
  if (EffectRandStream* own = t_stream) {
    const uint32_t r = static_cast<uint32_t>(hal::CrtRand());
    const uint32_t k = own->draws++ % 16u;
    return (r >> (16 - k)) | (r << k);
  }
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
