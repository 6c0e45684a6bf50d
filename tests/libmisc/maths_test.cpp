// Vectors, easing, the random float and the 2D vertex fills.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "hal/crt_rand.h"
#include "libmisc/maths.h"
#include "support/capture.h"
#include "libmisc/maths_expect.h"

TEST(Vec4, SettersFillTheRestWithZeroAndKeepRawW) {
  Vec4 v{9, 9, 9, 9};
  Vec4Set2(&v, 1, 2);
  ExpectVec4Near(v, {1, 2, 0, 0}, 0);
  Vec4Set3(&v, 1, 2, 3);
  ExpectVec4Near(v, {1, 2, 3, 0}, 0);
  Vec4Zero(&v);
  ExpectVec4Near(v, {0, 0, 0, 0}, 0);

  const uint32_t payload = 0x7FA00001u;  // a NaN with a payload must come through untouched
  EXPECT_EQ(Vec4Set4(&v, 1, 2, 3, std::bit_cast<float>(payload)), payload);
  EXPECT_EQ(std::bit_cast<uint32_t>(v.w), payload);
  Vec4Set(&v, 4, 5, 6, std::bit_cast<float>(payload));
  EXPECT_EQ(std::bit_cast<uint32_t>(v.w), payload);
  EXPECT_EQ(v.z, 6.0f);

  int32_t i = -7;
  Vec4SetAllInt(&v, &i);
  ExpectVec4Near(v, {-7, -7, -7, -7}, 0);
}

TEST(Vec4, InPlaceArithmeticReportsEachNanComponentAndKeepsIt) {
  Vec4 a{1, 2, 3, 4};
  const Vec4 b{NAN, 1, NAN, 1};
  EXPECT_EQ(CaptureStdout([&] { Vec4AddAssign(&a, &b); }), "!Err! nan\n!Err! nan\n");
  EXPECT_TRUE(std::isnan(a.x));
  EXPECT_EQ(a.y, 3.0f);

  Vec4 c{1, 2, 3, 4};
  const Vec4 d{1, 1, 1, 1};
  EXPECT_EQ(CaptureStdout([&] { Vec4SubAssign(&c, &d); }), "");
  ExpectVec4Near(c, {0, 1, 2, 3}, 0);
  const Vec4 e{2, 3, 4, 5};
  Vec4MulAssign(&c, &e);
  ExpectVec4Near(c, {0, 3, 8, 15}, 0);
  float s = 0.5f;
  Vec4ScaleAssign(&c, &s);
  ExpectVec4Near(c, {0, 1.5f, 4, 7.5f}, 0);

  float nan = NAN;
  Vec4 f;
  EXPECT_EQ(CaptureStdout([&] { Vec4SetAll(&f, &nan); }),
            "!Err! nan\n!Err! nan\n!Err! nan\n!Err! nan\n");
  // The three-operand forms do not check.
  Vec4 g;
  EXPECT_EQ(CaptureStdout([&] { Vec4Scale(&f, &g, &s); }), "");
}

TEST(Vec4, OutOfPlaceArithmeticAndProducts) {
  const Vec4 a{1, 2, 3, 4}, b{5, 7, 11, 13};
  Vec4 r;
  Vec4Add(&a, &r, &b);
  ExpectVec4Near(r, {6, 9, 14, 17}, 0);
  Vec4Sub(&a, &r, &b);
  ExpectVec4Near(r, {-4, -5, -8, -9}, 0);
  float s = 2;
  Vec4Scale(&a, &r, &s);
  ExpectVec4Near(r, {2, 4, 6, 8}, 0);
  EXPECT_EQ(Vec3Dot(&a, &b), 5 + 14 + 33);
  const Vec4 x{1, 0, 0, 9}, y{0, 1, 0, 9};
  Vec3Cross(&r, &x, &y);
  ExpectVec4Near(r, {0, 0, 1, 0}, 0);
  const Vec4 v{3, 4, 12, 100};
  EXPECT_EQ(Vec3Length(&v), 13.0f);
  EXPECT_EQ(Vec2Length(&v), 5.0f);
  EXPECT_EQ(Vec2LengthSq(&v), 25.0f);
}

TEST(Vec3Normalize, UnitLengthAndDegenerateVectors) {
  Vec4 v{3, 0, 4, 7};
  Vec3Normalize(&v);
  ExpectVec4Near(v, {0.6f, 0, 0.8f, 7});
  Vec4 zero{0, 0, 0, 7};
  Vec3Normalize(&zero);
  ExpectVec4Near(zero, {0, 0, 0, 7}, 0);
  Vec4 nan{NAN, 1, 1, 7};
  Vec3Normalize(&nan);
  ExpectVec4Near(nan, {0, 0, 0, 7}, 0);

  // Vec3Normalized changes its input too; a zero vector loses its w as well.
  Vec4 in{0, 3, 4, 2}, out;
  Vec3Normalized(&out, &in);
  ExpectVec4Near(in, {0, 0.6f, 0.8f, 2});
  ExpectVec4Near(out, in, 0);
  Vec4 z{0, 0, 0, 2};
  Vec3Normalized(&out, &z);
  ExpectVec4Near(z, {0, 0, 0, 0}, 0);
  ExpectVec4Near(out, {0, 0, 0, 0}, 0);

  Vec3 p{0, 0, -5};
  EXPECT_EQ(Vec3NormalizeLength(&p), 5.0f);
  EXPECT_EQ(p.z, -1.0f);
  Vec3 q{0, 0, 0};
  EXPECT_EQ(Vec3NormalizeLength(&q), 0.0f);
  Vec3 n{NAN, 0, 0};
  EXPECT_EQ(Vec3NormalizeLength(&n), 0.0f);
  EXPECT_EQ(n.x, 0.0f);
}

TEST(Vec4, RotationsAboutZ) {
  Vec4 v{1, 0, 5, 9};
  Vec2Rotate(&v, kHalfPi);  // counter-clockwise
  ExpectVec4Near(v, {0, 1, 5, 9});

  // The quaternion matrix turns row vectors the other way round.
  Vec4 p{1, 0, 0, 9};
  const Vec4 axis{0, 0, 1, 0};
  Vec3RotateAxisAngle(&p, &axis, kHalfPi);
  ExpectVec4Near(p, {0, -1, 0, 9});
  // The axis is not normalised first: a longer axis turns further (here by 2 atan 2).
  Vec4 q{1, 0, 0, 9};
  const Vec4 longAxis{0, 0, 2, 0};
  Vec3RotateAxisAngle(&q, &longAxis, kHalfPi);
  ExpectVec4Near(q, {-0.6f, -0.8f, 0, 9});
}

TEST(Vec4NearlyEqual, ToleranceRules) {
  struct Case {
    float a, b;
    bool pass;
  } cases[] = {
      {100.009f, 100.0f, true},     // |b| x 0.01 capped at 0.01
      {100.02f, 100.0f, false},
      {0.5011f, 0.5f, false},       // 0.001 below 1
      {0.5009f, 0.5f, true},
      {0.0f, 0.0005f, false},       // a = 0: |b| x 0.01
      {0.0f, 0.0f, true},
      {-2.015f, -2.0f, false},
      {-2.009f, -2.0f, true},
  };
  for (const Case& c : cases) {
    Vec4 a{c.a, 1, 1, 1}, b{c.b, 1, 1, 1};
    EXPECT_EQ(Vec4NearlyEqual(&a, &b), c.pass) << c.a << " vs " << c.b;
    Vec4 a2{1, 1, 1, c.a}, b2{1, 1, 1, c.b};
    EXPECT_EQ(Vec4NearlyEqual(&a2, &b2), c.pass) << "w: " << c.a << " vs " << c.b;
  }
}

TEST(PointInBox, InclusiveInThreeAxes) {
  const Vec4Box box{{0, 0, 0, 0}, {1, 2, 3, 0}};
  const Vec4 inside{1, 2, 3, 99}, out{0.5f, 0.5f, 3.01f, 0}, corner{0, 0, 0, -5};
  EXPECT_TRUE(PointInBox(&inside, &box));
  EXPECT_TRUE(PointInBox(&corner, &box));
  EXPECT_FALSE(PointInBox(&out, &box));
}

TEST(EaseValue, CurvesAndClamping) {
  EXPECT_NEAR(EaseValue(2, 0, 10, 0.5f), 5.0f, 1e-5f);
  EXPECT_NEAR(EaseValue(3, 0, 10, 0.5f), 10 * (1 - std::sqrt(0.5f)), 1e-5f);
  EXPECT_NEAR(EaseValue(4, 0, 10, 0.5f), 10 * std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(EaseValue(1, 0, 10, 0.25f), 2.5f, 1e-6f);
  EXPECT_NEAR(EaseValue(99, 0, 10, 0.25f), 2.5f, 1e-6f);
  EXPECT_NEAR(EaseValue(4, 10, 20, 0.25f), 10 + 10 * std::sin(kPi / 8), 1e-5f);
  for (int type : {0, 1, 2, 3, 4, 7}) {
    EXPECT_NEAR(EaseValue(type, 3, -5, 2.0f), -5.0f, 1e-5f) << type;
    EXPECT_EQ(EaseValue(type, 3, -5, -1.0f), 3.0f) << type;
    EXPECT_NEAR(EaseValue(type, 3, -5, NAN), -5.0f, 1e-5f) << type;  // NaN counts as the end
  }
  EXPECT_EQ(Lerp(2, 4, 0.25f), 2.5f);
}

TEST(Vec4TweenGet, EasesOnlyWithDurationAndType) {
  Vec4Tween tw{{0, 0, 0, 0}, {10, 20, -10, 4}, 2.0f, 1.0f, 2};
  Vec4 out;
  EXPECT_TRUE(Vec4TweenGet(&tw, &out));
  ExpectVec4Near(out, {5, 10, -5, 2});
  tw.elapsed = 5;
  EXPECT_TRUE(Vec4TweenGet(&tw, &out));
  ExpectVec4Near(out, tw.end);

  Vec4Tween noType = tw;
  noType.type = 0;
  noType.elapsed = 1;
  EXPECT_FALSE(Vec4TweenGet(&noType, &out));
  ExpectVec4Near(out, tw.end, 0);
  Vec4Tween noTime = tw;
  noTime.duration = 0.0009f;
  noTime.elapsed = 0;
  EXPECT_FALSE(Vec4TweenGet(&noTime, &out));
  ExpectVec4Near(out, tw.end, 0);
}

TEST(RandomUnitFloat, BuildsTheFloatFromTwoDrawsAfterTheDiscards) {
  // From seed 1 the runtime draws 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962,
  // 24464, 5705, 28145: 41 gives the low bits, then the counts 3, 4, 4, 6, 0 discard four
  // draws, 5705 gives the high bits, and 28145 is left for the next caller.
  hal::CrtSrand(1);
  float f = RandomUnitFloat();
  EXPECT_EQ(f, std::bit_cast<float>(0x3FC90029u) - 1.0f);
  EXPECT_EQ(hal::CrtRand(), 28145);
}

TEST(RandomUnitFloat, StaysBelowOne) {
  hal::CrtSrand(12345);
  float lo = 1, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    float f = RandomUnitFloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    lo = std::fmin(lo, f);
    hi = std::fmax(hi, f);
  }
  EXPECT_LT(lo, 0.01f);
  EXPECT_GT(hi, 0.99f);
}

TEST(VertexFills, ByteLayout) {
  TexturedVertex2D t;
  std::memset(&t, 0xAB, sizeof t);
  SetTexturedVertex2D(&t, 10, 20, 1, 2, 3, 4, 0.25f, 0.5f);
  unsigned char bytes[24];
  std::memcpy(bytes, &t, sizeof bytes);
  float f;
  std::memcpy(&f, bytes + 0, 4);
  EXPECT_EQ(f, 0.25f);
  std::memcpy(&f, bytes + 4, 4);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(bytes[11], 4);
  std::memcpy(&f, bytes + 12, 4);
  EXPECT_EQ(f, 10.0f);
  std::memcpy(&f, bytes + 16, 4);
  EXPECT_EQ(f, 20.0f);
  EXPECT_EQ(bytes[20], 0xFF);
  EXPECT_EQ(bytes[21], 0xFF);

  ColorVertex2D c;
  SetColorVertex2D(&c, 1, 2, 0, 5, 6, 7, 8);
  EXPECT_EQ(c.r, 5);
  EXPECT_EQ(c.a, 8);
  EXPECT_EQ(c.x, 1.0f);
  EXPECT_EQ(c.y, 2.0f);
  EXPECT_EQ(c.mark, 0xFFFF);
  SetColorVertex2D(&c, 1, 2, 0x12, 5, 6, 7, 8);
  EXPECT_EQ(c.mark, 0xFFED);
}
