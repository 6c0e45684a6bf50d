// The navigator's messages against a recording voice player, and the line flags that keep a
// line from coming back before its family has been heard.
#include "defence/intercept_navigator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/intercept_world.h"

namespace {

using Keys = std::vector<std::pair<int32_t, int32_t>>;

TEST(Navigator, MomentumLevelsSpeakOnTheirCrossingsAndAlwaysStartTheCooldown) {
  InterceptWorld w;
  w.Line(149, 60, -1);
  w.Line(149, 61, -1);
  w.Line(149, 62, -1);
  InterceptBattle* b = w.battle.get();
  struct Case {
    int32_t from, to;
    Keys said;
  } const cases[] = {
      {1, 2, {{149, 61}}},
      {2, 1, {{149, 62}}},
      {3, 4, {{149, 60}}},
      {2, 3, {}},
      {4, 3, {}},
  };
  for (const Case& c : cases) {
    w.said.clear();
    b->momentumNoticeCooldown = 0.0f;
    InterceptNotify(b, 4, c.to, c.from);
    EXPECT_EQ(w.Keys(), c.said) << c.from << " -> " << c.to;
    EXPECT_EQ(b->momentumNoticeCooldown, 150.0f) << c.from << " -> " << c.to;
  }
  // Within the cool-down a change is dropped, not queued.
  w.said.clear();
  b->momentumNoticeCooldown = 20.0f;
  InterceptNotify(b, 4, 2, 1);
  EXPECT_TRUE(w.said.empty());
  EXPECT_EQ(b->momentumNoticeCooldown, 20.0f);
}

TEST(Navigator, StunsWithinTheCooldownSpeakOnce) {
  InterceptWorld w;
  w.Line(149, 63, -1);
  InterceptBattle* b = w.battle.get();
  InterceptNotify(b, 12, 0, 0);
  b->stunNoticeCooldown -= 60.0f;  // what the main update counts down in 60 frames
  InterceptNotify(b, 12, 0, 0);
  EXPECT_EQ(w.Keys(), (Keys{{149, 63}}));
  b->stunNoticeCooldown -= 30.0f;
  InterceptNotify(b, 12, 0, 0);
  EXPECT_EQ(w.said.size(), 2u);
}

TEST(Navigator, APairPlaysItsSecondLineAfterTheFirstAndKeepsTheNavigatorBusy) {
  InterceptWorld w;
  w.Line(149, 56, -1, 3000);
  w.Line(149, 57, -1, 4000);
  InterceptBattle* b = w.battle.get();
  InterceptNotify(b, 3, 0, 0);
  ASSERT_EQ(w.Keys(), (Keys{{149, 56}, {149, 57}}));
  EXPECT_EQ(w.said[0].delayMs, 0);
  EXPECT_EQ(w.said[1].delayMs, 3000);
  EXPECT_NEAR(b->navigatorBusy, 210.0f, 0.01f);
  // A busier stretch already running is kept.
  b->navigatorBusy = 500.0f;
  InterceptNotify(b, 3, 0, 0);
  EXPECT_EQ(b->navigatorBusy, 500.0f);
  // Without lines the pair plays nothing and measures nothing.
  InterceptWorld empty;
  InterceptNotify(empty.battle.get(), 3, 0, 0);
  EXPECT_EQ(empty.battle->navigatorBusy, 0.0f);
}

TEST(Navigator, TheResultRankSpeaksBySupporterOne) {
  struct Case {
    bool joined;
    int32_t tier;
    std::vector<InterceptWorld::Said> said;  // speaker, key, delay (the line is not compared)
  } const cases[] = {
      {false, 2, {{148, 72, 500, 0}}},
      {true, 2, {{130, 79, 0, 0}, {148, 72, 3500, 0}}},
      {true, 3, {{130, 78, 0, 0}, {148, 72, 3500, 0}}},
      {true, 7, {{130, 82, 0, 0}, {148, 72, 3500, 0}}},
      {true, 0, {{130, 81, 0, 0}}},
      {true, 1, {{130, 80, 0, 0}}},
      {false, 1, {}},
      {true, -1, {{130, 82, 0, 0}}},
      {false, -1, {}},
  };
  for (const Case& c : cases) {
    InterceptWorld w;
    for (int32_t key : {78, 79, 80, 81, 82}) w.Line(130, key, -1, 3000);
    w.Line(148, 72, -1);
    if (c.joined) w.Supporter(1, 9801, 0);
    InterceptNotify(w.battle.get(), 8, c.tier, 0);
    ASSERT_EQ(w.said.size(), c.said.size()) << c.joined << " tier " << c.tier;
    for (size_t i = 0; i < c.said.size(); ++i) {
      EXPECT_EQ(w.said[i].speaker, c.said[i].speaker) << c.tier;
      EXPECT_EQ(w.said[i].key, c.said[i].key) << c.tier;
      EXPECT_EQ(w.said[i].delayMs, c.said[i].delayMs) << c.tier;
    }
  }
}

TEST(Navigator, SilencedStagesModesAndEvents) {
  InterceptWorld w;
  w.Line(148, 64, -1);
  w.Line(148, 72, -1);
  InterceptBattle* b = w.battle.get();
  w.game->modeByte = 2;
  InterceptNotify(b, 8, 2, 0);  // events 7-9 are silent in mode 2
  InterceptNotify(b, 13, 0, 0);
  EXPECT_EQ(w.Keys(), (Keys{{148, 64}}));
  w.game->modeByte = 3;
  InterceptNotify(b, 13, 0, 0);
  w.game->modeByte = 0;
  InterceptNotify(b, 14, 0, 0);
  InterceptNotify(b, -1, 0, 0);
  w.Kind(9);
  InterceptNotify(b, 13, 0, 0);
  EXPECT_EQ(w.said.size(), 1u);
}

// Two supporters without variant lines share one key: once both lines have been heard the
// family starts over, but never with the line just heard, so they alternate.
TEST(Navigator, ARefillNeverRepeatsTheLineJustHeard) {
  InterceptWorld w;
  w.Supporter(8, -1, 0);
  w.Supporter(9, -1, 0);
  const int32_t first = w.Line(149, 54, 158);
  const int32_t second = w.Line(149, 54, 159);
  InterceptBattle* b = w.battle.get();
  ASSERT_TRUE(UpdateVoiceFlags(b, true, false, false));
  EXPECT_EQ(w.Flag(158), 1);
  EXPECT_EQ(w.Flag(159), 1);
  EXPECT_EQ(b->voiceFlagCopy[158 - 150], 1);
  for (int32_t i = 0; i < 8; ++i) InterceptNotify(b, 1, 0, 0);
  ASSERT_EQ(w.said.size(), 8u);
  for (size_t i = 1; i < w.said.size(); ++i) {
    EXPECT_NE(w.said[i].line, w.said[i - 1].line) << i;
    EXPECT_TRUE(w.said[i].line == first || w.said[i].line == second) << i;
  }
  // A refill asked while a family line is still available changes nothing.
  EXPECT_FALSE(UpdateVoiceFlags(b, false, true, false));
}

TEST(Navigator, ThePartyCheckKeepsTheLinesOfLivingMembers) {
  InterceptWorld w;
  w.AddMember(1, 0, 100.0f, 100.0f);
  w.AddMember(3, 1, 0.0f, 100.0f);
  InterceptBattle* b = w.battle.get();
  w.Flag(164) = 1;  // member 1, standing
  w.Flag(166) = 1;  // member 3, fallen
  EXPECT_FALSE(UpdateVoiceFlags(b, false, false, true));
  EXPECT_EQ(w.Flag(164), 1);
  EXPECT_EQ(w.Flag(166), 0);
  // No flag kept a living member: every living member gets its flag back (member 0 only with
  // flag 1301).
  w.Flag(164) = 0;
  w.AddMember(0, 2, 100.0f, 100.0f);
  EXPECT_TRUE(UpdateVoiceFlags(b, false, false, true));
  EXPECT_EQ(w.Flag(164), 1);
  EXPECT_EQ(w.Flag(163), 0);
  EXPECT_EQ(w.Flag(166), 0);
  // Member 2 answers to flag 201 unless flag 1227 is set.
  w.AddMember(2, 3, 100.0f, 100.0f);
  w.Flag(164) = 0;
  EXPECT_TRUE(UpdateVoiceFlags(b, false, false, true));
  EXPECT_EQ(w.Flag(201), 1);
  EXPECT_EQ(w.Flag(165), 0);
}

TEST(Navigator, SupporterLineFlagsAndLineLengths) {
  InterceptWorld w;
  InterceptBattle* b = w.battle.get();
  EXPECT_FALSE(RestoreSupporterLineFlag(b, 20, 0));
  // Supporter 1 marks its call variant by its level.
  RestoreSupporterLineFlag(b, 1, 2);
  EXPECT_EQ(w.Flag(173), 1);
  w.Flag(9801) = 2;
  RestoreSupporterLineFlag(b, 1, 0);
  EXPECT_EQ(w.Flag(174), 1);
  // A used-up line flag comes back from the saved copy.
  b->voiceFlagCopy[4] = 1;
  EXPECT_FALSE(RestoreSupporterLineFlag(b, 4, 0));
  EXPECT_EQ(w.Flag(154), 1);
  EXPECT_TRUE(RestoreSupporterLineFlag(b, 4, 0));
  // Supporter 15 is party member 2: its flag, flag 201 and flag 165 come back together.
  b->voiceFlagCopy[15] = 1;
  b->voiceFlagCopy[201 - 150] = 1;
  EXPECT_FALSE(RestoreSupporterLineFlag(b, 15, 0));
  EXPECT_EQ(w.Flag(165), 1);
  EXPECT_EQ(w.Flag(201), 1);

  const int32_t timed = w.Line(149, 53, -1, 2500);
  const int32_t untimed = w.Line(149, 53, -1);
  EXPECT_EQ(GetVoiceLineLength(b, timed), 2500);
  EXPECT_EQ(GetVoiceLineLength(b, untimed), 0);
  EXPECT_EQ(GetVoiceLineLength(b, -1), 0);
  EXPECT_EQ(GetVoiceLineLength(b, 99), 0);
  // Consuming an invalid line does nothing.
  ConsumeVoiceLineFlag(b, -1);
  ConsumeVoiceLineFlag(b, 99);
}

}  // namespace
