// A character's per-frame update and matrix step: the activity range by "DrawDistance", the
// fall death of monsters far below the map, culled characters losing their conditions, and the
// reset that keeps the model and the sub-parts.
#include <gtest/gtest.h>

#include <vector>

#include "chara/char_update.h"
#include "chara/color_tint.h"
#include "chara/chara_area.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "support/status_world.h"

namespace char_update_test {
namespace {

using statusworld::TestChr;
using statusworld::World;

class CharUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetSettings().drawDistance;
    leader_ = world_.AddMember(0, 0, 100.0f, 100.0f);
  }
  void TearDown() override {
    GetSettings().drawDistance = saved_;
    GetCharaArea().updateHooks = CharUpdateHooks{};
  }
  TestChr* At(float x, float y, float z, int32_t kind = 8) {
    TestChr* c = world_.Add(kind, 100.0f, 100.0f);
    c->SetPos(x, y, z);
    c->m_unseenTime = 0.0f;
    return c;
  }

  World world_;
  TestChr* leader_ = nullptr;
  float saved_ = 1.0f;
};

TEST_F(CharUpdateTest, AnActiveCharacterAdvancesBothMainSlotsOnceByItsStep) {
  GetSettings().drawDistance = 2.0f;
  TestChr* chr = At(10.0f, 0.0f, 0.0f);
  chr->Update(0, 0, 0);
  ASSERT_EQ(chr->advances.size(), 1u);
  EXPECT_EQ(chr->advances[0].which, -1);
  EXPECT_FLOAT_EQ(chr->advances[0].time, chr->m_frameFactor);
  EXPECT_FLOAT_EQ(chr->advances[0].time2, chr->m_frameFactor);
}

// The motions of an active character play on while it lives, in its corpse time and while its
// death runs (so a death motion can hand over to the next), and stand still on a dead body whose
// death has not started.
TEST_F(CharUpdateTest, MotionsAdvanceWhileAliveInTheCorpseTimeOrDying) {
  GetSettings().drawDistance = 2.0f;
  struct Case {
    float hp, corpseTime, dyingTime;
    bool advances;
  } cases[] = {
      {100.0f, 0.0f, 0.0f, true},
      {0.0f, 5.0f, 0.0f, true},
      {0.0f, 0.0f, 5.0f, true},
      {0.0f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    TestChr* chr = At(10.0f, 0.0f, 0.0f);
    chr->m_baseHp = c.hp;
    chr->m_corpseTime = c.corpseTime;
    chr->m_dyingTime = c.dyingTime;
    chr->Update(0, 0, 0);
    EXPECT_EQ(!chr->advances.empty(), c.advances) << c.hp << " " << c.corpseTime << " " << c.dyingTime;
  }
}

TEST_F(CharUpdateTest, TheActivityRangeFollowsDrawDistanceAndTheQuery) {
  struct Case {
    float drawDistance, x;
    bool visible, active;
  } cases[] = {
      {2.0f, 119.0f, false, true},   // inside 120
      {2.0f, 121.0f, true, false},   // out of range at 100 or more: the query does not matter
      {1.0f, 80.0f, true, true},     // out of range, below 100, seen by the query
      {1.0f, 80.0f, false, false},   // unseen and off screen
  };
  for (const Case& c : cases) {
    GetSettings().drawDistance = c.drawDistance;
    TestChr* chr = At(c.x, 0.0f, 0.0f);
    chr->forceVisible = c.visible ? 1 : 0;
    chr->Update(0, 0, 0);
    EXPECT_EQ(chr->m_hideTime == 0.0f, c.active) << c.drawDistance << " " << c.x << " " << c.visible;
  }
  // A forced update skips the range test.
  GetSettings().drawDistance = 1.0f;
  TestChr* far = At(500.0f, 0.0f, 0.0f);
  far->forceVisible = 0;
  far->Update(0, 0, 1);
  EXPECT_EQ(far->m_hideTime, 0.0f);
}

TEST_F(CharUpdateTest, AMonsterFarBelowItsGroundDiesWithinSixteenFrames) {
  // The unmapped floor probe puts the ground 2000 below: more than 1500.
  for (float z : {-1200.0f, -900.0f}) {
    leader_->SetPos(0.0f, 0.0f, z);
    TestChr* monster = At(0.0f, 0.0f, z, 4);
    for (int32_t frame = 0; frame < 16 && monster->m_baseHp >= 1.0f; ++frame) {
      monster->SetPos(0.0f, 0.0f, z);  // held at the height under test
      monster->Update(0, 0, 0);
    }
    EXPECT_EQ(monster->m_baseHp < 1.0f, z < -1000.0f) << z;
  }
}

// The brain's timers: the action timer counts down and stops at 0, a negative one keeps falling,
// the brain clock counts up; the previous values are what the frame before left. Flag 506 and a
// culled character hold them.
TEST_F(CharUpdateTest, TheBrainTimersAdvanceOnlyWhileActive) {
  struct Case {
    const char* name;
    float timer;
    bool culled, flag506;
    float timerAfter, clockAfter;
  } cases[] = {
      {"counts down", 10.0f, false, false, 7.0f, 3.0f},
      {"stops at 0", 2.5f, false, false, 0.0f, 3.0f},
      {"a negative timer keeps falling", -1.0f, false, false, -4.0f, 3.0f},
      {"0 stays 0", 0.0f, false, false, 0.0f, 3.0f},
      {"flag 506 holds both", 10.0f, false, true, 10.0f, 0.0f},
      {"culled holds both", 10.0f, true, false, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_.context->gameFlags[506] = c.flag506 ? 1 : 0;
    TestChr* chr = At(c.culled ? 500.0f : 10.0f, 0.0f, 0.0f);
    chr->forceVisible = 0;
    chr->m_aiTimer = c.timer;
    chr->m_aiClock = 0.0f;
    chr->m_lookTimer = 5.0f;
    float before = 0.0f;
    for (int32_t frame = 0; frame < 3; ++frame) {
      before = chr->m_aiTimer;
      chr->Update(0, 0, 0);
    }
    EXPECT_FLOAT_EQ(chr->m_aiTimer, c.timerAfter);
    EXPECT_FLOAT_EQ(chr->m_aiClock, c.clockAfter);
    EXPECT_FLOAT_EQ(chr->m_prevAiTimer, before);
    EXPECT_FLOAT_EQ(chr->m_prevAiClock, c.clockAfter > 0.0f ? c.clockAfter - 1.0f : 0.0f);
  }
  world_.context->gameFlags[506] = 0;
}

TEST_F(CharUpdateTest, ACulledCharacterLosesItsConditions) {
  TestChr* poisoned = At(500.0f, 0.0f, 0.0f);
  poisoned->forceVisible = 0;
  poisoned->m_conditions.condTime[0] = 300.0f;
  poisoned->Update(0, 0, 0);
  EXPECT_GE(poisoned->m_hideTime, 1.0f);
  EXPECT_EQ(poisoned->m_conditions.condTime[0], 0.0f);
}

TEST_F(CharUpdateTest, ResetKeepsTheModelAndTheSubParts) {
  TestChr* body = At(0.0f, 0.0f, 0.0f);
  TestChr* part = At(0.0f, 0.0f, 0.0f);
  part->m_owner = body;
  auto* model = reinterpret_cast<CNode*>(0x1000);
  body->m_model = model;
  auto** parts = static_cast<CCharMgr**>(MemCalloc(1, sizeof(CCharMgr*)));
  parts[0] = part;
  body->m_subParts = parts;
  body->m_subPartCount = 1;
  body->m_unseenTime = 3.0f;
  EXPECT_EQ(body->Reset(), 1);
  EXPECT_EQ(body->m_model, model);
  EXPECT_EQ(body->m_subParts, parts);
  EXPECT_EQ(body->m_subPartCount, 1);
  EXPECT_EQ(part->m_owner, body);
  EXPECT_EQ(body->m_unseenTime, 10.0f);
  body->m_model = nullptr;
  body->m_subParts = nullptr;
  body->m_subPartCount = 0;
  MemFree(parts);
}

TEST_F(CharUpdateTest, ACulledCharacterSkipsItsMatrixStepUnlessDrawnWhileCulled) {
  TestChr* c = At(0.0f, 0.0f, 0.0f);
  c->m_hideTime = 1.0f;
  EXPECT_EQ(c->StepMatrix(0), 0);
  c->m_hideTime = 0.0f;
  EXPECT_EQ(c->StepMatrix(0), 1);
}

}  // namespace

// The colour tint a Color command starts runs with the character's frames: up to its peak, back,
// and off; while it runs it adds to the drawn colour (multiplies it at full range).
TEST_F(CharUpdateTest, TheColourTintStepsWithTheCharacter) {
  TestChr* chr = At(1.0f, 0.0f, 0.0f);
  CCharMgr::ColorTint& t = chr->m_colorTint;
  t.base = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  t.peak = Vec4{0.6f, 0.3f, 0.0f, 0.0f};
  t.fadeIn = 2.0f, t.hold = 1.0f, t.fadeOut = 2.0f;
  t.running = 1;
  std::vector<float> red;
  for (int32_t frame = 0; frame < 8; ++frame) {
    chr->Update(0, 0, 0);
    red.push_back(t.running ? t.current.x : -1.0f);
  }
  const std::vector<float> expected = {0.3f, 0.6f, 0.6f, 0.3f, -1.0f, -1.0f, -1.0f, -1.0f};
  ASSERT_EQ(red.size(), expected.size());
  for (size_t i = 0; i < red.size(); ++i) EXPECT_NEAR(red[i], expected[i], 1e-5f) << "frame " << i;

  Vec4 colour{1.0f, 1.0f, 1.0f, 1.0f}, added{};
  CharColorTintApply(t, &colour, &added);  // ended: nothing changes
  EXPECT_EQ(added.x, 0.0f);
  t.running = 1;
  t.current = Vec4{0.5f, 0.25f, 0.0f, 0.0f};
  CharColorTintApply(t, &colour, &added);
  EXPECT_FLOAT_EQ(added.x, 0.5f);
  EXPECT_FLOAT_EQ(colour.x, 1.0f);
  t.fullRange = 1;
  CharColorTintApply(t, &colour, &added);
  EXPECT_FLOAT_EQ(colour.x, 0.5f);
  EXPECT_FLOAT_EQ(colour.w, 0.0f);
}
}  // namespace char_update_test
