#include <gtest/gtest.h>

#include <cmath>

#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"
#include "support/capture.h"

// Each float rule on the same inputs: where the float sum of add-half lands on a whole number
// (0.49999997, odd floats from 2^23), where the pinned rule gives the limits early, and the
// limits, infinities and NaN.
TEST(Rounding, FloatRulesSideBySide) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    float in;
    int32_t halfAway, pinLargest, addHalfTrunc, addHalfTruncDouble;
  } cases[] = {
      {0.0f, 0, 0, 0, 0},
      {-0.0f, 0, 0, 0, 0},
      {0.4f, 0, 0, 0, 0},
      {-0.4f, 0, 0, 0, 0},
      {0.5f, 1, 1, 1, 1},
      {-0.5f, -1, -1, -1, -1},
      {1.49f, 1, 1, 1, 1},
      {1.5f, 2, 2, 2, 2},
      {-1.5f, -2, -2, -2, -2},
      {2.5f, 3, 3, 3, 3},
      {-2.5f, -3, -3, -3, -3},
      {0.49999997f, 0, 0, 1, 0},
      {-0.49999997f, 0, 0, -1, 0},
      {4194304.5f, 4194305, 4194305, 4194305, 4194305},
      {8388609.0f, 8388609, 8388609, 8388610, 8388609},
      {-8388609.0f, -8388609, -8388609, -8388610, -8388609},
      {8388610.0f, 8388610, 8388610, 8388610, 8388610},
      {16777217.0f, 16777216, 16777216, 16777216, 16777216},  // the float is 2^24
      {2147483520.0f, 2147483520, kMax, 2147483520, 2147483520},
      {-2147483520.0f, -2147483520, kMin, -2147483520, -2147483520},
      {2147483648.0f, kMax, kMax, kMax, kMax},
      {-2147483648.0f, kMin, kMin, kMin, kMin},
      {3e9f, kMax, kMax, kMax, kMax},
      {-3e9f, kMin, kMin, kMin, kMin},
      {INFINITY, kMax, kMax, kMax, kMax},
      {-INFINITY, kMin, kMin, kMin, kMin},
      {NAN, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
    EXPECT_EQ(RoundHalfAway(c.in), c.halfAway);
    EXPECT_EQ(RoundHalfAwayPinLargest(c.in), c.pinLargest);
    EXPECT_EQ(RoundAddHalfTrunc(c.in), c.addHalfTrunc);
    EXPECT_EQ(RoundAddHalfTruncDouble(c.in), c.addHalfTruncDouble);
  }
}

TEST(Rounding, DoubleRules) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    double in;
    int64_t halfAway64;
    int32_t addHalfTruncDouble;
  } cases[] = {
      {0.5, 1, 1},
      {-2.5, -3, -3},
      {0.49999999999999994, 0, 1},
      {-0.49999999999999994, 0, -1},
      {2147483647.4, 2147483647, kMax},
      {2147483647.5, 2147483648, kMax},
      {-2147483647.5, -2147483648, kMin},
      {-2147483648.5, -2147483649, kMin},
      {1e10, 10000000000, kMax},
      {-1e10, -10000000000, kMin},
      {4503599627370497.0, 4503599627370497, kMax},  // 2^52 + 1: each whole double is itself
      {9.3e18, INT64_MAX, kMax},
      {-9.3e18, INT64_MIN, kMin},
      {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
    EXPECT_EQ(RoundHalfAway64(c.in), c.halfAway64);
    EXPECT_EQ(RoundAddHalfTruncDouble(c.in), c.addHalfTruncDouble);
  }
}

TEST(ScriptValue, ConvertsBetweenIntAndFloat) {
  ScriptValue v{1.0f, 5, 1};
  ValueReset(&v);
  EXPECT_EQ(v.f, 0.0f);
  EXPECT_EQ(v.i, 0);
  EXPECT_EQ(v.isFloat, 0);
  ScriptValue f{-1.5f, 99, 1};
  EXPECT_EQ(ScriptValueToInt(&f), -2);
  EXPECT_FLOAT_EQ(ScriptValueToFloat(&f), -1.5f);
  ScriptValue i{7.9f, -12, 0};
  EXPECT_EQ(ScriptValueToInt(&i), -12);
  EXPECT_FLOAT_EQ(ScriptValueToFloat(&i), -12.0f);
}

TEST(SafeAtan2, QuadrantsAndTheSmallXFallback) {
  const float kPi = 3.141593f;
  EXPECT_FLOAT_EQ(SafeAtan2(1.0f, 1.0f), std::atan(1.0f));
  EXPECT_FLOAT_EQ(SafeAtan2(1.0f, -1.0f), std::atan(-1.0f) + kPi);
  EXPECT_FLOAT_EQ(SafeAtan2(-1.0f, -1.0f), std::atan(1.0f) - kPi);
  EXPECT_FLOAT_EQ(SafeAtan2(0.0f, -2.0f), kPi);  // y >= 0 on the negative axis
  EXPECT_FLOAT_EQ(SafeAtan2(1.0f, 0.00005f), std::atan2(1.0f, 0.00005f));
  EXPECT_FLOAT_EQ(SafeAtan2(-1.0f, 0.0f), std::atan2(-1.0f, 0.0f));
}

TEST(ErrorLog, PrefixMessageAndNewline) {
  EXPECT_EQ(CaptureStdout([] { ErrorLog("value %d of %s", 3, "x"); }), "!Err! value 3 of x\n");
  std::string longText(2000, 'a');
  EXPECT_EQ(CaptureStdout([&] { ErrorLog("%s", longText.c_str()); }), "!Err! " + longText + "\n");
}
