#include "monster/boss_b030.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "game/game_scene.h"
#include "libmisc/scriptvalue.h"
#include "support/monster_world.h"

namespace boss_b030_test {
namespace {

using mapworld::P;

constexpr int32_t kKnockdownF = 77;

// The boss with its motion starts and the HP changes it is told of recorded.
class RecB030 : public CMonsB030 {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    motions.push_back(motion);
    return 1;
  }
  void OnHPAdded(float amount, int32_t revive, CCharMgr* source) override {
    if (amount > 0.0f) healed += amount, heals.push_back(amount);
    CMonsB030::OnHPAdded(amount, revive, source);
  }
  std::vector<int32_t> motions;
  std::vector<float> heals;
  double healed = 0.0;
};

class B030 : public testing::Test {
 protected:
  void SetUp() override {
    Played() = &played_;
    MonsterServices& s = GetMonsterArea().services;
    s.playActVoice = [](int32_t id, bool, int32_t) {
      Played()->push_back(id);
      return true;
    };
    s.actVoicePlayedFlag = [](int32_t) { return -1; };
    b_ = std::make_unique<RecB030>();
    b_->m_kind = 4;
    b_->m_registered = 1;
    b_->m_frameFactor = 1.0f;
    b_->m_baseMaxHp = b_->m_baseHp = 100.0f;
    const Vec4 pos = P(0, 0, 0);
    b_->SetPosV(&pos);
    b_->m_home = pos;
    b_->m_motionIndex.knockdownF = kKnockdownF;
    b_->m_anim[0].subMotionNode = &slotNode_;  // the first main slot is in use, the second not
    b_->m_anim[1].subMotionNode = nullptr;
    ASSERT_EQ(b_->Behave(), 0);  // the first behaviour step sets up
  }
  void TearDown() override {
    b_.reset();
    Played() = nullptr;
  }
  static std::vector<int32_t>*& Played() {
    static std::vector<int32_t>* played = nullptr;  // test-only: the recorder the service writes
    return played;
  }

  int32_t Work(int32_t code) {
    ScriptValue v{};
    b_->GetChrWork(&v, code);
    return ScriptValueToInt(&v);
  }
  float WorkF(int32_t code) {
    ScriptValue v{};
    b_->GetChrWork(&v, code);
    return ScriptValueToFloat(&v);
  }
  void SetRegenTime(float t) {
    ScriptValue v{};
    v.f = t;
    v.isFloat = 1;
    b_->SetChrWork(&v, 30);
  }
  bool CannotDie() const { return (b_->m_flags & kCharFlagCannotDie) != 0; }
  // A blow through the damage path every attack takes.
  void Blow(float damage) { AddHPFrom(b_.get(), -damage, 1, nullptr); }

  monworld::World w_;
  CNode slotNode_;
  std::vector<int32_t> played_;
  std::unique_ptr<RecB030> b_;
};

TEST_F(B030, SetUpGivesTwoLivesAndHoldsHpAboveZero) {
  EXPECT_EQ(b_->m_extraLives, 2);
  EXPECT_EQ(Work(48), 2);
  EXPECT_EQ(b_->m_voiceStage, CMonsB030::kNoVoice);
  EXPECT_TRUE(CannotDie());
}

TEST_F(B030, OnlyABlowThatLeavesLessThanTwoHpStartsARevive) {
  struct Case {
    const char* name;
    float hp;      // before the blow
    float damage;
    bool pending;
  };
  const std::vector<Case> cases = {
      {"left at exactly 2.0", 100.0f, 98.0f, false},
      {"left at 1.9", 100.0f, 98.1f, true},
      {"lethal: held at 1", 100.0f, 500.0f, true},
      {"a heal below 2 is no blow", 1.5f, -0.1f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b_->m_baseHp = c.hp;
    b_->m_revivePending = 0;
    Blow(c.damage);
    EXPECT_EQ(b_->m_revivePending != 0, c.pending);
    EXPECT_GE(b_->m_baseHp, 1.0f);
  }
}

TEST_F(B030, ALethalBlowCostsALifeKnocksDownAndRegeneratesExactlyTheBaseMaximum) {
  Blow(500.0f);
  b_->Update(0, 0, 1);
  EXPECT_EQ(b_->m_extraLives, 1);
  EXPECT_EQ(Work(48), 1);
  EXPECT_EQ(Work(49), 1);
  EXPECT_EQ(b_->m_revivePending.load(), 0);
  EXPECT_EQ(b_->m_regenActive, 1);
  EXPECT_EQ(b_->m_regenLeft, 100.0f);
  ASSERT_FALSE(b_->motions.empty());
  EXPECT_EQ(b_->motions.back(), kKnockdownF);
  EXPECT_NE(b_->m_anim[0].actFlags.load() & 0x400u, 0u);
  EXPECT_EQ(b_->m_anim[1].actFlags.load() & 0x400u, 0u) << "a slot not in use is left alone";
  EXPECT_TRUE(CannotDie()) << "one life left";

  // No time from the script yet: nothing comes back.
  const float hpDown = b_->m_baseHp;
  for (int i = 0; i < 3; ++i) b_->Behave();
  EXPECT_EQ(b_->m_baseHp, hpDown);
  EXPECT_TRUE(b_->heals.empty());

  // Over 30 frame units: shares of 100/30, the last one cut to what is left.
  SetRegenTime(30.0f);
  int frames = 0;
  while (b_->m_regenActive && frames < 100) {
    b_->Behave();
    ++frames;
  }
  EXPECT_EQ(b_->m_regenLeft, 0.0f);
  EXPECT_NEAR(b_->healed, 100.0, 1e-3);
  ASSERT_GE(b_->heals.size(), 2u);
  EXPECT_LT(b_->heals.back(), b_->heals.front());
  EXPECT_EQ(WorkF(30), 0.0f);
  EXPECT_EQ(Work(49), 0);
  EXPECT_EQ(b_->m_baseHp, 100.0f);

  // A time written while no regeneration runs is cleared.
  const size_t heals = b_->heals.size();
  SetRegenTime(12.0f);
  b_->Behave();
  EXPECT_EQ(WorkF(30), 0.0f);
  EXPECT_EQ(b_->heals.size(), heals);
}

TEST_F(B030, WithNoLivesLeftTheNextLethalBlowKills) {
  for (int life = 0; life < 2; ++life) {
    Blow(500.0f);
    b_->Update(0, 0, 1);
    b_->m_baseHp = 100.0f;
  }
  EXPECT_EQ(b_->m_extraLives, 0);
  EXPECT_EQ(Work(48), 0);
  EXPECT_FALSE(CannotDie());
  const size_t knockdowns = b_->motions.size();
  Blow(500.0f);
  EXPECT_LT(b_->GetHP(), 1.0f);
  b_->m_revivePending = 1;  // even a pending revive has no life to spend
  b_->m_regenLeft = 0.0f;
  b_->Update(0, 0, 1);
  EXPECT_EQ(b_->m_extraLives, 0);
  EXPECT_EQ(b_->m_regenLeft, 0.0f);
  for (size_t i = knockdowns; i < b_->motions.size(); ++i) EXPECT_NE(b_->motions[i], kKnockdownF);
}

TEST_F(B030, OneVoiceLinePerLifeAfterItsDelayAndNeverBelowOneHp) {
  EXPECT_EQ(b_->SpecialCondition1(), 1);
  EXPECT_EQ(b_->SpecialAction(1), 0);
  EXPECT_EQ(b_->SpecialCondition1(), 0) << "this life's line is scheduled";
  EXPECT_EQ(b_->m_voiceStage, 0);
  for (int i = 0; i < 29; ++i) b_->Behave();
  EXPECT_TRUE(played_.empty());
  b_->Behave();
  EXPECT_EQ(played_, std::vector<int32_t>{110});
  EXPECT_EQ(b_->m_voiceStage, CMonsB030::kNoVoice);

  // Second life: its line waits while HP is below 1.
  b_->m_extraLives = 1;
  EXPECT_EQ(b_->SpecialCondition1(), 1);
  b_->SpecialAction(1);
  EXPECT_EQ(b_->m_voiceDelay, 30.0f);
  b_->m_baseHp = 0.5f;
  for (int i = 0; i < 40; ++i) b_->Behave();
  EXPECT_EQ(played_.size(), 1u);
  EXPECT_EQ(b_->m_voiceDelay, 30.0f);
  b_->m_baseHp = 50.0f;
  for (int i = 0; i < 30; ++i) b_->Behave();
  EXPECT_EQ(played_, (std::vector<int32_t>{110, 126}));

  // The third line has the longer delay; then nothing more is scheduled.
  b_->m_extraLives = 0;
  b_->SpecialAction(1);
  EXPECT_EQ(b_->m_voiceStage, 2);
  EXPECT_EQ(b_->m_voiceDelay, 90.0f);
  EXPECT_EQ(b_->SpecialCondition1(), 0);
  b_->m_voiceStage = CMonsB030::kNoVoice;
  b_->SpecialAction(1);
  EXPECT_EQ(b_->m_voiceStage, CMonsB030::kNoVoice);
}

TEST(B030Factory, RegisteredByItsClassName) {
  static std::vector<std::string> names;
  static CArrangeBase* (*made)() = nullptr;
  names.clear();
  InstallFamilyC([](const char* name, CArrangeBase* (*create)()) {
    names.emplace_back(name);
    made = create;
    return true;
  });
  ASSERT_EQ(names, std::vector<std::string>{"CMonsB030"});
  std::unique_ptr<CArrangeBase> b(made());
  auto* boss = dynamic_cast<CMonsB030*>(b.get());
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->m_extraLives, 2);
}

}  // namespace
}  // namespace boss_b030_test
