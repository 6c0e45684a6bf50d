#include <gtest/gtest.h>

#include <cmath>

#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"
#include "support/capture.h"

TEST(RoundToInt, HalfAwayFromZero) {
  struct Case {
    float in;
    int32_t out;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {-0.4f, 0}, {0.4f, 0}, {1.49f, 1}, {-1.5f, -2}, {0.0f, 0},
               {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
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
