// Traps over fixed frames, on a motion set faked in the trap itself: "ANI_START" plays for a
// few frames and chains into "ANI_STOP2", "ANI_END" chains into "ANI_STOP1".
#include "fieldobj/trap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/posted_events.h"
#include "support/gimmick_world.h"

namespace trap_test {
namespace {

class FakeTrap : public CTrap {
 public:
  bool InMotion(const char* name) override { return motion == name; }
  bool PlayIfExists(const char* name) override {
    if (!hasStart && !std::strcmp(name, "ANI_START")) return false;
    motion = name;
    held = 0;
    played.push_back(std::string(name) + "@" + std::to_string(frame));
    return true;
  }
  bool HasRestingMotion() override { return true; }
  // One frame: the motion set's chain, then the trap's update.
  void Frame() {
    ++frame;
    ++held;
    if (motion == "ANI_START" && held > startFrames) motion = "ANI_STOP2";
    if (motion == "ANI_END" && held > 1) motion = "ANI_STOP1";
    Update(0, 1, 0);
  }
  std::string motion = "ANI_STOP1";
  std::vector<std::string> played;
  int32_t frame = 0, held = 0, startFrames = 2;
  bool hasStart = true;
};

TEST(Trap, PeriodAndDurationTimeline) {
  gimmickworld::World g;
  FakeTrap t;
  t.m_frameFactor = 1.0f;
  TrapSetup(&t, kTrapTimed, kTrapTimed, 2.0f, 1.0f, 0.0f, 0, 0, 0, "-", "-");
  for (int32_t f = 0; f < 200; ++f) t.Frame();
  const std::vector<std::string> want = {"ANI_START@60", "ANI_END@90",  "ANI_START@120",
                                         "ANI_END@150",  "ANI_START@180"};
  EXPECT_EQ(t.played, want);
}

TEST(Trap, HitStartsAfterItsDelayWithoutRestartingAndKeepsItsHp) {
  gimmickworld::World g;
  FakeTrap t;
  t.m_frameFactor = 1.0f;
  t.m_baseMaxHp = 7.0f;
  t.m_baseHp = 7.0f;
  TrapSetup(&t, kTrapHit, 0, 0.0f, 0.0f, 0.5f, 0, 0, 0, "", "");
  CCharMgr attacker;
  AddHPFrom(&t, -3.0f, 0, &attacker);
  EXPECT_FLOAT_EQ(t.m_baseHp, 7.0f);
  EXPECT_EQ(t.m_lastAttacker, &attacker);
  for (int32_t f = 0; f < 40; ++f) {
    if (f == 5 || f == 10) AddHPFrom(&t, -3.0f, 0, &attacker);  // hits while counting down
    t.Frame();
  }
  ASSERT_EQ(t.played.size(), 1u);
  EXPECT_EQ(t.played[0], "ANI_START@15");
  AddHPFrom(&t, 2.0f, 0, nullptr);
  EXPECT_FLOAT_EQ(t.m_baseHp, 7.0f) << "healing goes through the base, capped at the maximum";
}

TEST(Trap, EndPostedDuringTheStartIsHonouredAtTheActivePose) {
  gimmickworld::World g;
  FakeTrap t;
  t.m_frameFactor = 1.0f;
  t.startFrames = 5;
  TrapSetup(&t, kTrapPosted, kTrapPosted, 76.4f, 77.0f, 0.0f, 0, 30, 31, "ev:start", "ev:end");
  PostedEventQueue& q = *g.context()->postedEvents;
  q.Post(76);
  q.Publish();
  t.Behave();
  ASSERT_EQ(t.motion, "ANI_START");
  EXPECT_TRUE(g.Posted("ev:start", &t));
  EXPECT_EQ(t.m_running, 1);
  q.Publish();
  EXPECT_EQ(FindPostedEvent(&q, 30), 0) << "the start event, visible the next frame";
  q.Post(77);
  q.Publish();
  t.Behave();
  EXPECT_EQ(t.m_endRequested, 1);
  EXPECT_EQ(t.motion, "ANI_START");
  q.Publish();
  // The update's behaviour step carries the kept end out on the frame the active pose comes.
  for (int32_t f = 0; f < 6; ++f) t.Frame();
  const std::vector<std::string> want = {"ANI_START@0", "ANI_END@6"};
  EXPECT_EQ(t.played, want);
  EXPECT_EQ(t.m_running, 0);
  EXPECT_TRUE(g.Posted("ev:end", &t));
  q.Publish();
  EXPECT_EQ(FindPostedEvent(&q, 31), 0);
}

TEST(Trap, WithoutAStartMotionItNeverActivatesAndResetClearsTheSetup) {
  gimmickworld::World g;
  FakeTrap t;
  t.m_frameFactor = 1.0f;
  t.hasStart = false;
  TrapSetup(&t, kTrapTimed, kTrapTimed, 1.0f, 1.0f, 0.0f, 1, 0, 0, "", "");
  for (int32_t f = 0; f < 100; ++f) t.Frame();
  EXPECT_EQ(t.m_running, 0);
  EXPECT_TRUE(t.played.empty());
  t.hasStart = true;
  EXPECT_EQ(t.Reset(), 1);
  EXPECT_EQ(t.m_startMode, 0);
  for (int32_t f = 0; f < 100; ++f) t.Frame();
  EXPECT_TRUE(t.played.empty()) << "a reset trap waits for a new set-up";
  EXPECT_EQ(t.IsTrap(), 1);
}

}  // namespace
}  // namespace trap_test
