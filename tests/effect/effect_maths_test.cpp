#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_maths.h"
#include "hal/crt_rand.h"

TEST(EffectMaths, SafeAtan2CorrectsTheQuadrantWithTheProgramsPi) {
  const struct {
    float y, x, expected;
  } cases[] = {
      {1.0f, -1.0f, std::atan(-1.0f) + 3.141593f},   // 3pi/4 through the +3.141593 correction
      {-1.0f, -1.0f, std::atan(1.0f) - 3.141593f},   // -3pi/4
      {1.0f, 0.00005f, std::atan2(1.0f, 0.00005f)},  // |x| below 0.0001: atan2
      {1.0f, 1.0f, std::atan(1.0f)},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeAtan2(c.y, c.x), c.expected) << c.y << ", " << c.x;
  EXPECT_NEAR(SafeAtan2(1.0f, -1.0f), 3.0 * M_PI / 4.0, 1e-6);
  EXPECT_NEAR(SafeAtan2(1.0f, 0.00005f), M_PI / 2.0, 1e-4);
}

// The result is rand() rotated left by (counter mod 16) inside 16 bits, the bits pushed out
// kept above bit 15.
TEST(EffectMaths, EffectRandRotatesTheRuntimeValueByTheCounter) {
  ResetEffectArea();
  hal::CrtSrand(77);
  uint32_t values[18];
  for (uint32_t& v : values) v = static_cast<uint32_t>(hal::CrtRand());
  hal::CrtSrand(77);
  // The first call seeds the counter with values[0], then every call draws the next value.
  bool sawPlain = false;
  for (int32_t i = 1; i < 18; ++i) {
    const uint32_t k = (values[0] + static_cast<uint32_t>(i) - 1) % 16;
    const uint32_t r = values[i];
    const uint32_t got = EffectRand();
    EXPECT_EQ(got, (r >> (16 - k)) | (r << k)) << "k " << k;
    EXPECT_LT(got, 1u << 31);
    if (k == 0) {
      EXPECT_EQ(got, r);  // k = 0 returns rand()'s value unchanged
      sawPlain = true;
    }
  }
  EXPECT_TRUE(sawPlain);
}

// Every worker draws at once: no draw may be lost from the shared counter.
TEST(EffectMaths, EffectRandCounterCountsEveryDrawOfEveryThread) {
  ResetEffectArea();
  EffectRand();
  const uint64_t before = GetEffectArea().randState.load();
  constexpr int32_t kThreads = 8, kDraws = 20000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int32_t i = 0; i < kDraws; ++i) EffectRand();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(GetEffectArea().randState.load() - before, uint64_t{kThreads} * kDraws);
}

namespace {
Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 out{};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t k = 0; k < 4; ++k) out.m[4 * r + c] += a.m[4 * r + k] * b.m[4 * k + c];
  return out;
}
}  // namespace

TEST(EffectMaths, EulerToMatrixAppliesYThenXThenZ) {
  Matrix44 m;
  EXPECT_FALSE(EulerToMatrix(&m, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(0, std::memcmp(&m, &IdentityMatrix, sizeof m));
  EXPECT_FALSE(EulerToMatrix(&m, NAN, 0.0f, -0.0f));  // NaN and -0 count as zero
  EXPECT_EQ(0, std::memcmp(&m, &IdentityMatrix, sizeof m));

  // Only z: a rotation about the up axis; (1, 0, 0) turns towards -y for row vectors.
  ASSERT_TRUE(EulerToMatrix(&m, 0.5f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(m.m[0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(m.m[1], -std::sin(0.5f));
  EXPECT_FLOAT_EQ(m.m[4], std::sin(0.5f));
  EXPECT_FLOAT_EQ(m.m[10], 1.0f);
  EXPECT_FLOAT_EQ(m.m[15], 1.0f);

  const float z = 0.7f, x = 0.5f, y = 0.3f;
  Matrix44 ry = IdentityMatrix, rx = IdentityMatrix, rz = IdentityMatrix;
  ry.m[0] = std::cos(y), ry.m[2] = std::sin(y), ry.m[8] = -std::sin(y), ry.m[10] = std::cos(y);
  rx.m[5] = std::cos(x), rx.m[6] = -std::sin(x), rx.m[9] = std::sin(x), rx.m[10] = std::cos(x);
  rz.m[0] = std::cos(z), rz.m[1] = -std::sin(z), rz.m[4] = std::sin(z), rz.m[5] = std::cos(z);
  const Matrix44 expected = Product(Product(ry, rx), rz);
  ASSERT_TRUE(EulerToMatrix(&m, z, x, y));
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected.m[i], 1e-6f) << i;
}
