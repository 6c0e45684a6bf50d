// Breakable objects: the item-drop notice (script name without case, a voice only for an
// object the leader sees whole), both death timelines, and the reward of a group-less CBreakObj2.
#include "fieldobj/break_obj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game_scene.h"
#include "support/gimmick_world.h"
#include "support/leader_sight.h"
#include "support/recording_voices.h"

namespace break_obj_test {
namespace {

// Shows the motion last played by name; the test changes it as the animation would.
template <class Base>
struct Shown : Base {
  std::string shown;
  std::vector<std::string> played;
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    shown = name;
    played.emplace_back(name);
    return 1;
  }
  const char* ShownMotion() override { return shown.c_str(); }
};

struct Rig {
  gimmickworld::World g;
  RecordingVoices voices;
  LeaderSight sight;
};

TEST(BreakObj, DropNoticeByScriptName) {
  struct Case {
    const char* script;
    float hp;
    Vec4 at;
    bool voice;
    const char* what;
  } const cases[] = {
      {"system:BreakDrop", 10.0f, {3.0f, 0.0f, 0.0f, 0.0f}, true, "seen whole"},
      {"SYSTEM:BREAKDROP", 10.0f, {3.0f, 0.0f, 0.0f, 0.0f}, true, "capitals count"},
      {"system:BreakDrop2", 10.0f, {3.0f, 0.0f, 0.0f, 0.0f}, false, "another script"},
      {"system:BreakDrop", 0.0f, {3.0f, 0.0f, 0.0f, 0.0f}, false, "broken before it was seen"},
      {"system:BreakDrop", 10.0f, {40.0f, 0.0f, 0.0f, 0.0f}, false, "out of the leader's sight: waits"},
  };
  for (const Case& c : cases) {
    Rig r;
    Shown<CBreakObj> b;
    std::strcpy(b.m_placeText2, c.script);
    b.m_baseHp = c.hp;
    b.m_pos = c.at;
    b.Behave();
    const auto lines = r.voices.Take();
    EXPECT_EQ(lines.size(), c.voice ? 1u : 0u) << c.what;
    if (c.voice && !lines.empty()) { EXPECT_EQ(lines[0].second, kBreakNoticeVoice) << c.what; }
    const bool waits = std::strcmp(c.what, "out of the leader's sight: waits") == 0;
    EXPECT_EQ(b.m_notice, waits ? kBreakNoticeWaiting : kBreakNoticeDone) << c.what;
    b.Behave();
    EXPECT_TRUE(r.voices.Take().empty()) << c.what << ": one voice at most";
  }
}

TEST(BreakObj, FullAlphaWhileDeadMotionPlaysThenTenFrameFade) {
  Rig r;
  Shown<CBreakObj> b;
  b.m_frameFactor = 1.0f;
  std::strcpy(b.m_placeText2, "field:broken");
  EXPECT_EQ(b.Die(), 0);
  EXPECT_EQ(b.played, std::vector<std::string>{"ANI_DEAD"});
  EXPECT_EQ(b.m_dyingTime, 1.0f);
  EXPECT_TRUE(r.g.Posted("field:broken", &b));
  for (int32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(b.Die(), 0);
    EXPECT_EQ(b.m_fadeAlpha, 1.0f);
  }
  b.shown = "ANI_DEAD_END";
  const float alphas[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
  for (float a : alphas) {
    EXPECT_EQ(b.Die(), 0);
    EXPECT_NEAR(b.m_fadeAlpha, a, 1e-5f) << "timer " << b.m_dyingTime;
  }
  EXPECT_EQ(b.m_dyingTime, 20.0f);
  EXPECT_EQ(b.Die(), 1) << "released at 20";
}

TEST(BreakObj, SecondKindStaysAndRewardsWithoutAGroup) {
  for (int32_t group : {-1, 0, 3}) {
    Rig r;
    r.g.scene()->save.skillPoints = 0;
    Shown<CBreakObj2> b;
    b.m_frameFactor = 1.0f;
    b.m_band = group;
    std::strcpy(b.m_placeText2, "-none");
    EXPECT_EQ(b.Die(), 0);
    EXPECT_EQ(b.played, std::vector<std::string>{"ANI_DEAD"});
    EXPECT_FALSE(r.g.Posted("-none", nullptr)) << "a script beginning with '-' is not run";
    EXPECT_EQ(r.g.scene()->save.skillPoints, group < 0 ? kBreakRewardSP : 0) << group;
    for (int32_t i = 0; i < 30; ++i) {
      EXPECT_EQ(b.Die(), 0) << "never released";
      EXPECT_EQ(b.m_fadeAlpha, 1.0f);
    }
    EXPECT_GE(b.m_dyingTime, 20.0f);
  }
}

TEST(BreakObj, SecondKindStartsInItsWaitMotion) {
  Rig r;
  Shown<CBreakObj2> b;
  b.shown = "ANI_OTHER";
  b.Update(0, 0, 1);
  b.Update(0, 0, 1);
  EXPECT_EQ(b.played, std::vector<std::string>{"ANI_WAIT"});
}

}  // namespace
}  // namespace break_obj_test
