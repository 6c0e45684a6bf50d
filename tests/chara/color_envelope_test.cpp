#include "chara/color_envelope.h"

#include <gtest/gtest.h>

namespace color_envelope_test {
namespace {

// Fade-in 10, hold 5, fade-out 10 from S = (0.2, 0.4, 0.6, 0.5) to P = (1, 0, 0.8, 1), steps of 1:
// the colour after the step that reaches each time.
TEST(ColorEnvelope, FadeInHoldFadeOutAndEnd) {
  const struct {
    float time;
    float r, g, b, a;  // full-colour mode; mode 0 scales r, g, b by 0.75 and reads alpha 0
    bool ended;
  } cases[] = {
      {5, 0.6f, 0.2f, 0.7f, 0.75f, false},    // halfway in
      {10, 1.0f, 0.0f, 0.8f, 1.0f, false},    // the peak at the end of the fade-in
      {14, 1.0f, 0.0f, 0.8f, 1.0f, false},    // still held
      {15, 1.0f, 0.0f, 0.8f, 1.0f, false},    // the fade-out starts at the peak
      {20, 0.6f, 0.2f, 0.7f, 0.75f, false},   // halfway back
      {24, 0.28f, 0.36f, 0.62f, 0.55f, false},
      {25, 1.0f, 1.0f, 1.0f, 1.0f, true},     // the end: white, or black in mode 0
  };
  for (int32_t full = 0; full < 2; ++full) {
    ColorEnvelope e;
    e.fullRange = full;
    SetColorEnvelopeRGBA(&e, 0.2f, 0.4f, 0.6f, 0.5f, 1.0f, 0.0f, 0.8f, 1.0f, 10.0f, 5.0f, 10.0f);
    float t = 0.0f;
    for (const auto& c : cases) {
      bool ended = false;
      while (t < c.time) {
        ended = StepColorEnvelope(&e, 1.0f);
        t += 1.0f;
      }
      const float k = full ? 1.0f : 0.75f;
      const float end = full ? 1.0f : 0.0f;
      EXPECT_EQ(ended, c.ended) << c.time;
      EXPECT_NEAR(e.current.x, c.ended ? end : c.r * k, 1e-5f) << full << " at " << c.time;
      EXPECT_NEAR(e.current.y, c.ended ? end : c.g * k, 1e-5f) << full << " at " << c.time;
      EXPECT_NEAR(e.current.z, c.ended ? end : c.b * k, 1e-5f) << full << " at " << c.time;
      EXPECT_NEAR(e.current.w, full ? (c.ended ? 1.0f : c.a) : 0.0f, 1e-5f) << full << " at " << c.time;
    }
    // The end is kept past its time, and later steps stay ended.
    EXPECT_FLOAT_EQ(e.time, 26.0f);
    EXPECT_TRUE(StepColorEnvelope(&e, 1.0f));
    EXPECT_FLOAT_EQ(e.time, 26.0f);
  }
}

TEST(ColorEnvelope, SetUpScalesInModeZeroAndZeroFadeInHolds) {
  ColorEnvelope e;
  SetColorEnvelope(&e, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 3.0f, 2.0f);
  EXPECT_FLOAT_EQ(e.base.x, 0.75f);
  EXPECT_FLOAT_EQ(e.peak.x, 0.75f);
  EXPECT_FLOAT_EQ(e.peak.y, 0.0f);
  EXPECT_FLOAT_EQ(e.base.w, 1.0f);  // alphas are not scaled
  EXPECT_FLOAT_EQ(e.time, 0.0f);
  // No fade-in: straight to the held peak, no division by zero.
  EXPECT_FALSE(StepColorEnvelope(&e, 0.0f));
  EXPECT_FLOAT_EQ(e.current.x, 0.75f);
  EXPECT_FLOAT_EQ(e.current.w, 0.0f);
  // A zero-length envelope ends at its first step.
  ColorEnvelope z;
  z.fullRange = 1;
  SetColorEnvelope(&z, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(StepColorEnvelope(&z, 0.0f));
  EXPECT_FLOAT_EQ(z.time, 1.0f);
  EXPECT_FLOAT_EQ(z.current.w, 1.0f);
}

}  // namespace
}  // namespace color_envelope_test
