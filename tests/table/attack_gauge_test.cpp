#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_pad.h"
#include "table/attack_gauge.h"
#include "table/calc_queries.h"

namespace {

struct GaugeCase {
  const char* what;
  int32_t duration, mode, maximum;
  float rate;               // the command's argument, in thousandths
  const char* presses;      // one character a frame: 'x' pressed, '.' not
  std::vector<int32_t> published;  // the flag after each frame; the gauge ends after the last
};

constexpr int32_t kFlag = 500;

}  // namespace

TEST(AttackGauge, ModesOverAScriptedPressSequence) {
  const GaugeCase cases[] = {
      {"mode 2 falls from half to 0", 100, 2, 100, 100, "......", {400, 300, 200, 100, 0}},
      {"mode 1 with a negative rate climbs to the goal", 100, 1, 10, -500, "...", {500, 1000}},
      {"mode 1 reaches the goal by presses", 100, 1, 3, 0, "x.xx", {333, 333, 666, 1000}},
      {"mode 2 pushed to the goal", 100, 2, 4, 0, "xx", {750, 1000}},
      {"mode 0 is capped and runs its time", 5, 0, 4, 0, "xxxxx", {250, 500, 750, 1000, 1000}},
      {"mode 0 loses its rate", 3, 0, 10, 500, "xxx", {50, 75, 87}},
      {"another mode only counts presses", 3, 7, 4, 0, "x.x", {250, 250, 500}},
      {"a duration of 0 runs one frame", 0, 0, 4, 0, "x", {250}},
      {"a duration of 1 runs one frame", 1, 2, 4, 0, ".", {500}},
      // No maximum: nothing to divide by; 0 is published.
      {"maximum 0", 3, 7, 0, 0, "xxx", {0, 0, 0}},
      {"negative maximum", 2, 0, -5, 0, "xx", {0, 0}},
      {"mode 1 and maximum 0 end at once", 9, 1, 0, 0, "x", {0}},
      // A rate far beyond any event's still publishes a clamped integer.
      {"runaway value", 2, 0, 1, -1e12f, "xx", {2147483647, 2147483647}},
  };
  for (const GaugeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> flags(kGameFlagCount, -7);
    ScriptedPad pad;
    EventAttackGauge gauge{};
    StartEventAttackGauge(&gauge, c.duration, c.mode, kFlag, c.maximum, c.rate);
    std::vector<int32_t> published;
    for (const char* p = c.presses; *p && gauge.duration > 0; ++p) {
      pad.Frame(*p == 'x');
      StepEventAttackGauge(&gauge, flags.data(), &pad.bindings());
      published.push_back(flags[kFlag]);
    }
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(gauge.duration, 0);  // ended and cleared
    EXPECT_EQ(flags[kFlag - 1], -7);
    EXPECT_EQ(flags[kFlag + 1], -7);
  }
}

TEST(AttackGauge, FlagsOutsideTheTablePublishNothingButTheGaugeRuns) {
  std::vector<int32_t> flags(kGameFlagCount, -7);
  for (int32_t flag : {-1, kGameFlagCount}) {
    EventAttackGauge gauge{};
    StartEventAttackGauge(&gauge, 2, 2, flag, 100, 100);
    StepEventAttackGauge(&gauge, flags.data(), nullptr);
    EXPECT_EQ(gauge.elapsed, 1);
    EXPECT_FLOAT_EQ(gauge.value, 40.0f);
    StepEventAttackGauge(&gauge, flags.data(), nullptr);
    EXPECT_EQ(gauge.duration, 0);
  }
  EXPECT_EQ(flags.front(), -7);
  EXPECT_EQ(flags.back(), -7);
  // An inactive gauge does nothing.
  EventAttackGauge idle{};
  StepEventAttackGauge(&idle, flags.data(), nullptr);
  EXPECT_EQ(idle.elapsed, 0);
}
