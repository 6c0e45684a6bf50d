#include "monster/boss_b012.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "game/game_scene.h"
#include "libmisc/scriptvalue.h"
#include "support/monster_world.h"

namespace boss_b012_test {
namespace {

using BOSS_B012::CMonsB012;
using mapworld::P;

// The talking boss on the monster world with a recorder of the battle lines, a played-flag
// table that knows no line and a voice chatter the test makes busy or idle.
class B012 : public testing::Test {
 protected:
  void SetUp() override {
    Played() = &played_;
    MonsterServices& s = GetMonsterArea().services;
    s.playActVoice = [](int32_t id, bool, int32_t) {
      Played()->push_back(id);
      return true;
    };
    s.actVoicePlayedFlag = [](int32_t) { return -1; };
    b_ = std::make_unique<CMonsB012>();
    b_->m_kind = 4;
    b_->m_registered = 1;
    b_->m_frameFactor = 1.0f;
    b_->m_baseMaxHp = b_->m_baseHp = 100.0f;
    const Vec4 pos = P(0, 0, 0);
    b_->SetPosV(&pos);
    b_->m_home = pos;
  }
  void TearDown() override {
    b_.reset();
    Played() = nullptr;
  }
  static std::vector<int32_t>*& Played() {
    static std::vector<int32_t>* played = nullptr;  // test-only: the recorder the service writes
    return played;
  }

  void Busy(bool busy) { w_.scene()->voiceChatter.active = busy ? 3 : 0; }
  void Step() { b_->Update(0, 0, 1); }
  bool CannotDie() const { return (b_->m_flags & kCharFlagCannotDie) != 0; }
  int32_t LineWork() {
    ScriptValue v{};
    b_->GetChrWork(&v, 46);
    return ScriptValueToInt(&v);
  }
  // A hit while the chatter is idle, taken up by the action table's condition 27 and act
  // kind 170: the next line is scheduled.
  void HitAndSchedule(float damage) {
    b_->m_baseHp -= damage;
    Step();
    ASSERT_EQ(b_->SpecialCondition1(), 1);
    EXPECT_EQ(b_->m_hitPending, 0);
    EXPECT_EQ(b_->SpecialAction(1), 0);
  }

  monworld::World w_;
  std::vector<int32_t> played_;
  std::unique_ptr<CMonsB012> b_;
};

TEST_F(B012, SixLinesOnScheduleThenHeldAtOneUntilTheLastLineIsTakenUp) {
  w_.scene()->status.hudOpacity = 0.25f;
  Step();  // before the AI starts nothing of its own runs; the update's behaviour step sets up
  EXPECT_EQ(w_.scene()->status.hudOpacity, 0.25f);
  EXPECT_EQ(b_->m_mon.aiStarted, 1);
  EXPECT_TRUE(CannotDie());
  EXPECT_EQ(b_->m_voiceStage, CMonsB012::kNoLine);
  EXPECT_EQ(b_->m_lastHP, 100.0f);
  Busy(false);

  for (int32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    w_.scene()->status.hudOpacity = 0.0f;
    HitAndSchedule(20.0f);
    EXPECT_EQ(w_.scene()->status.hudOpacity, 1.0f);
    EXPECT_EQ(b_->m_voiceDone[k], 1);
    EXPECT_EQ(b_->m_voiceStage, k);
    EXPECT_EQ(LineWork(), k + 1);
    EXPECT_EQ(played_.size(), static_cast<size_t>(k));  // not before the next update
    Step();
    ASSERT_EQ(played_.size(), static_cast<size_t>(k + 1));
    EXPECT_EQ(played_.back(), 190 + k);
    EXPECT_EQ(b_->m_voicePlayed, 1);
    EXPECT_EQ(b_->m_voiceStage, CMonsB012::kNoLine);
    // The hit is seen a second time (HP back at the maximum); no line is scheduled while
    // the started one has not been taken up.
    EXPECT_EQ(b_->m_hitPending, k < 5 ? 1 : 0);
    EXPECT_EQ(b_->SpecialCondition1(), 0);
    if (k < 5) {
      EXPECT_EQ(b_->m_baseHp, 100.0f);
      EXPECT_TRUE(CannotDie());
    } else {
      EXPECT_EQ(b_->m_baseHp, 1.0f);
    }
    Busy(true);
    Step();
    EXPECT_EQ(b_->m_voicePlayed, 0);
    EXPECT_EQ(b_->m_hitPending, 0);
    EXPECT_EQ(b_->m_chatterIdle, 0);
    EXPECT_TRUE(CannotDie());  // held while the chatter is busy
    Busy(false);
  }
  // Every line done: nothing more is scheduled.
  b_->m_hitPending = 1;
  EXPECT_EQ(b_->SpecialCondition1(), 0);
  EXPECT_EQ(b_->SpecialAction(1), 0);
  EXPECT_EQ(LineWork(), 6);
  EXPECT_EQ(b_->m_voiceStage, CMonsB012::kNoLine);
  b_->m_hitPending = 0;

  Step();  // idle again: vulnerable, at 1 HP
  EXPECT_FALSE(CannotDie());
  EXPECT_EQ(b_->m_baseHp, 1.0f);
  b_->m_baseHp = 0.5f;  // a blow below 1 HP is undone
  Step();
  EXPECT_EQ(b_->m_baseHp, 1.0f);
  EXPECT_EQ(b_->m_hitPending, 0);
  b_->m_baseHp = 0.0f;  // the next full blow stays
  Step();
  EXPECT_EQ(b_->m_baseHp, 0.0f);
  EXPECT_EQ(played_, (std::vector<int32_t>{190, 191, 192, 193, 194, 195}));
}

TEST_F(B012, HitsWhileTheChatterIsBusyAreAbsorbedWithoutAPendingHit) {
  EXPECT_EQ(b_->Behave(), 0);  // the first behaviour step sets up
  Busy(true);
  b_->m_baseHp = 60.0f;
  Step();
  EXPECT_EQ(b_->m_hitPending, 0);
  EXPECT_EQ(b_->m_lastHP, 60.0f);  // follows the HP all the same
  EXPECT_EQ(b_->m_baseHp, 100.0f);
  // Idle again: the restored HP reads as a rise, which counts like a hit.
  Busy(false);
  Step();
  EXPECT_EQ(b_->m_hitPending, 1);
  EXPECT_EQ(b_->m_lastHP, 100.0f);
}

TEST_F(B012, AWaitingLineStartsOnlyWithOneHpOrMore) {
  EXPECT_EQ(b_->Behave(), 0);  // the first behaviour step sets up
  Busy(false);
  HitAndSchedule(10.0f);
  b_->m_baseHp = 0.5f;
  Step();
  EXPECT_TRUE(played_.empty());
  EXPECT_EQ(b_->m_voiceStage, 0);  // still waiting
  EXPECT_EQ(b_->m_baseHp, 100.0f);
  Step();
  EXPECT_EQ(played_, (std::vector<int32_t>{190}));
}

TEST_F(B012, ALineThatDoesNotPlayStillBlocksTheNextUntilTheChatterRuns) {
  EXPECT_EQ(b_->Behave(), 0);  // the first behaviour step sets up
  Busy(false);
  w_.StartWave(2);  // the wave-defence mode: the line is refused
  HitAndSchedule(10.0f);
  Step();
  EXPECT_TRUE(played_.empty());
  EXPECT_EQ(b_->m_voicePlayed, 1);
  b_->m_baseHp -= 5.0f;
  Step();
  EXPECT_EQ(b_->m_hitPending, 1);
  EXPECT_EQ(b_->SpecialCondition1(), 0);
  Busy(true);
  Step();
  Busy(false);
  b_->m_baseHp -= 5.0f;
  Step();
  EXPECT_EQ(b_->SpecialCondition1(), 1);
}

TEST(B012Factory, TheBossIsRegisteredByItsClassName) {
  static std::vector<std::string> names;  // test-only: what the registrar was given
  static CArrangeBase* (*create)() = nullptr;
  names.clear();
  InstallFamilyZBosses([](const char* name, CArrangeBase* (*ctor)()) {
    names.emplace_back(name);
    create = ctor;
    return true;
  });
  ASSERT_EQ(names, (std::vector<std::string>{"CMonsB012"}));
  std::unique_ptr<CArrangeBase> made(create());
  EXPECT_NE(dynamic_cast<CMonsB012*>(made.get()), nullptr);
}

}  // namespace
}  // namespace boss_b012_test
