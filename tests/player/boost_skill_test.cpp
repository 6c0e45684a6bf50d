// Boost, burst and skill use on the real player core: the gauge, the SP pool, the mastery
// levels, the sounds, voices and popups they give.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "../support/balance_rows.h"
#include "../support/player_world.h"
#include "../support/pressed_actions.h"
#include "../support/sound_trace.h"
#include "chara/char_status.h"
#include "game/game_area.h"
#include "party/party_skills.h"
#include "platform/input.h"
#include "table/skill_equip.h"

namespace boost_skill_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

struct Recorded {
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> popups;
  std::vector<std::pair<int32_t, int32_t>> voices;
};
Recorded*& Rec() {
  static Recorded* r = nullptr;  // test-only: where the hooks write
  return r;
}

class BoostSkill : public ::testing::Test {
 protected:
  BoostSkill() {
    Rec() = &rec;
    savedVoice_ = GetCharaArea().statusHooks.voice;
    GetCharaArea().statusHooks.voice = [](GameScene*, int32_t member, int32_t situation) {
      Rec()->voices.push_back({member, situation});
      return true;
    };
    GetPlayerArea().services.addPopupWindow = [](int32_t kind, int32_t subject, int32_t detail, int32_t sub) {
      Rec()->popups.push_back({kind, subject, detail, sub});
      return 1;
    };
    BoostSkillInstall();
    GameContext* c = world.context();
    for (int32_t& a : c->achievements) a = -1;
    for (int32_t i = 0; i < kSkillCount; ++i) {
      SkillEntry& e = c->skills->entries[i];
      e.id = i, e.id2 = e.id3 = -1;
    }
    for (PartyMemberRecord& r : world.scene()->save.members) {
      for (MemberSkillSlot& s : r.skillSlots) s = MemberSkillSlot{-1, 0, 0, 0.0f, 0};
      for (int16_t& k : r.shortcuts) k = -1;
    }
    c->spMax = 200;
    savedPartyScene_ = GetGameArea().partyScene;
    GetGameArea().partyScene = world.scene();
    leader = world.AddLeader(Vec4{0, 0, 0, 0});
    leader->m_typeId = 1;  // member 0
  }
  ~BoostSkill() override {
    GetCharaArea().statusHooks.voice = savedVoice_;
    GetGameArea().partyScene = savedPartyScene_;
    Rec() = nullptr;
  }

  void Row(BalanceRowId row, float value) { rows.Set(static_cast<int32_t>(row), {value, value, value, value}); }
  SkillEntry& Skill(int32_t id) { return world.context()->skills->entries[id]; }
  MemberSkillSlot& Slot(int32_t member, int32_t slot) { return world.scene()->save.members[member].skillSlots[slot]; }
  int32_t Gauge() { return world.context()->tensionGauge().load(); }
  void SetGauge(int32_t v) {
    world.context()->tensionGauge().store(v);
  }
  int32_t& Pool() { return world.scene()->save.skillPoints; }
  // Presses the boost key on the keyboard and runs the input step.
  int32_t PressBoost() {
    keys.Press({131});
    GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
    return leader->BoostAndSkillInput();
  }
  static std::vector<int32_t> PlacedSounds() { return SoundTraceEngine::Numbers(kSoundCallPlayRanged); }
  static std::vector<int32_t> PlainSounds() { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }

  World world;
  ScopedBalanceRows rows;
  SoundTraceEngine sounds;
  PressedActions keys;
  Recorded rec;
  TestPlayer* leader = nullptr;

 private:
  bool (*savedVoice_)(GameScene*, int32_t, int32_t) = nullptr;
  GameScene* savedPartyScene_ = nullptr;
};

TEST_F(BoostSkill, BoostStartsDrainsAndEndsOnlyAfterLanding) {
  Row(BalanceRowId::BOOST_CAN_TENSION_RATIO, 0.5f);
  Row(BalanceRowId::BOOST_MAX_TIME, 10.0f);
  GameScene* scene = world.scene();
  world.context()->boostUnlock = 1;

  SetGauge(4999999);  // below half: the gauge is too low
  EXPECT_EQ(PressBoost(), 0);
  EXPECT_EQ(scene->boostActive, 0);
  EXPECT_EQ(PlainSounds(), std::vector<int32_t>{1854});

  SetGauge(kTensionFull);
  EXPECT_EQ(PressBoost(), 0);
  EXPECT_EQ(scene->boostActive, 1);
  EXPECT_EQ(scene->player.boostTransition, 2);
  EXPECT_EQ(leader->BoostMotionState, 3);
  EXPECT_EQ(leader->motions.back(), "ANI_BOOST_START@-1");

  // 333333.34 / 10 per tick of one frame.
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), kTensionFull - 33333);

  // Emptied in the air after a jump: the boost holds until the first tick on the ground.
  SetGauge(100);
  leader->m_jumpActive = 1;
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), 0);
  EXPECT_EQ(scene->boostActive, 1);
  leader->BoostGaugeStep();
  EXPECT_EQ(scene->boostActive, 1);
  leader->m_jumpActive = 0;
  leader->motions.clear();
  leader->BoostGaugeStep();
  EXPECT_EQ(scene->boostActive, 0);
  EXPECT_EQ(leader->motions, std::vector<std::string>{"ANI_BOOST_END@-1"});

  // A pause holds the gauge.
  SetGauge(kTensionFull);
  scene->boostActive = 1;
  scene->player.boostPause = 1;
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), kTensionFull);
}

TEST_F(BoostSkill, BoostUseCounterStopsAt9999AndQueuesItsUnlockOnce) {
  Row(BalanceRowId::BOOST_CAN_TENSION_RATIO, 0.5f);
  GameContext* c = world.context();
  c->boostUses = 99;
  for (int32_t round = 0; round < 2; ++round) {
    SetGauge(kTensionFull);
    world.scene()->boostActive = 0;
    PressBoost();
    ASSERT_EQ(world.scene()->boostActive, 1);
  }
  EXPECT_EQ(c->boostUses, 101);
  EXPECT_EQ(c->achievements[0], 26);
  EXPECT_EQ(c->achievements[1], -1);

  c->boostUses = 9999;
  world.scene()->boostActive = 0;
  PressBoost();
  EXPECT_EQ(c->boostUses, 9999);
}

TEST_F(BoostSkill, BurstCostRoundsUpAndEndsTheBoost) {
  struct Case {
    float share;
    int32_t gauge, after;
  } cases[] = {
      {1.0f, kTensionFull, 0},
      {0.61f, 20, 7},  // 12.2 takes 13
      {0.5f, 20, 10},  // a whole cost stays
  };
  world.context()->burstUnlock = 1;
  for (const Case& k : cases) {
    Row(BalanceRowId::BURST_TENSION, k.share);
    SetGauge(k.gauge);
    world.scene()->boostActive = 1;
    PressBoost();
    EXPECT_EQ(Gauge(), k.after) << k.share;
    EXPECT_EQ(world.scene()->boostActive, 0);
    EXPECT_EQ(world.scene()->player.boostTransition, 2);
  }
  EXPECT_EQ(world.context()->burstUses, 3);
}

TEST_F(BoostSkill, ShortcutUsesItsSlotsSkillOrComplainsWithoutSp) {
  Skill(40).spCost = 5;
  Slot(0, 2) = MemberSkillSlot{40, 0, 0, 1.0f, 0};
  world.scene()->save.members[0].shortcuts[1] = 2;
  auto press = [&] {
    keys.Press({128});  // shortcut 1
    GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
    return leader->BoostAndSkillInput();
  };
  Pool() = 100;
  EXPECT_EQ(press(), 0);
  EXPECT_EQ(PlainSounds(), std::vector<int32_t>{1854});
  world.scene()->leaderHeld = 1;  // the control lock keeps it silent
  EXPECT_EQ(press(), 0);
  EXPECT_EQ(PlainSounds().size(), 1u);
  world.scene()->leaderHeld = 0;

  Pool() = 1000;
  EXPECT_EQ(press(), 1);
  EXPECT_EQ(Pool(), 500);
  EXPECT_EQ(world.scene()->player.shortcutHud[1][0], 10.0f);
  EXPECT_EQ(world.scene()->player.shortcutHud[1][1], 32.0f);
  EXPECT_NE(leader->GetMotionAttrA() & kActNoSkillStart, 0u);
  EXPECT_EQ(world.scene()->player.combatHoldTime, 150.0f);
}

TEST_F(BoostSkill, IdleGaugeDecaysAlongAQuarticCurveAfterTheWait) {
  Row(BalanceRowId::TENSION_REDUCE_TIME, 1.0f);   // W = 30 frames
  Row(BalanceRowId::TENSION_REDUCE_SPEED, 2.0f);  // empties in 60 frames after the wait
  SetGauge(kTensionFull);
  for (int32_t t = 0; t < 30; ++t) leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), kTensionFull);  // b = 0 at the wait's end
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), kTensionFull - 1);  // (1/60)^4 of the gauge, rounded
  for (int32_t t = 0; t < 58; ++t) leader->BoostGaugeStep();
  const int32_t before = Gauge();
  leader->BoostGaugeStep();  // the last step: from 59/60 to 1
  EXPECT_NEAR(before - Gauge(), (1.0 - std::pow(59.0 / 60.0, 4)) * kTensionFull, 20.0);  // float steps
  EXPECT_NEAR(Gauge(), 0, 60);  // one rounding per tick at most

  // A gain resets the wait.
  SetGauge(kTensionFull / 2);
  world.context()->tensionUnlock = 1;
  AddEXGauge(world.scene(), 10, leader, nullptr, true, true);
  EXPECT_EQ(leader->m_tensionIdle, 0.0f);
}

TEST_F(BoostSkill, MissingBalanceRowsEmptyTheGaugeInsteadOfDividingByZero) {
  // No BOOST_MAX_TIME: the boost lasts nothing and ends as when it runs out.
  SetGauge(kTensionFull / 2);
  world.scene()->boostActive = 1;
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), 0);
  EXPECT_EQ(world.scene()->boostActive, 0);
  EXPECT_EQ(leader->motions.back(), "ANI_BOOST_END@-1");

  // No TENSION_REDUCE_SPEED: the whole gauge goes on the first tick after the wait.
  Row(BalanceRowId::TENSION_REDUCE_TIME, 1.0f);
  SetGauge(kTensionFull);
  leader->m_tensionIdle = 0.0f;
  for (int32_t t = 0; t < 29; ++t) leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), kTensionFull);
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), 0);
  Row(BalanceRowId::TENSION_REDUCE_SPEED, -1.0f);
  SetGauge(kTensionFull);
  leader->BoostGaugeStep();
  EXPECT_EQ(Gauge(), 0);
}

TEST_F(BoostSkill, UsesRaiseMasteryWithPopupsVoicesAndSound) {
  SkillEntry& e = Skill(10);
  e.levelUp[0] = 2, e.levelUp[1] = 4, e.levelUp[2] = 6;
  e.damageMultiplier = 0.5f;
  Slot(0, 3) = MemberSkillSlot{10, 0, 0, 0.0f, 0};
  using Popup = std::tuple<int32_t, int32_t, int32_t, int32_t>;

  UseSkill(leader, 10, nullptr);
  EXPECT_TRUE(rec.popups.empty());
  UseSkill(leader, 10, nullptr);
  EXPECT_EQ(Slot(0, 3).rank, 1.0f);
  EXPECT_EQ(rec.popups, (std::vector<Popup>{{1, 0, 3, 1}}));
  EXPECT_EQ(rec.voices, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}}));
  EXPECT_EQ(PlacedSounds(), std::vector<int32_t>{1055});
  EXPECT_EQ(leader->AttackPowerScale, 1.0f);

  for (int32_t i = 0; i < 4; ++i) UseSkill(leader, 10, nullptr);
  EXPECT_EQ(Slot(0, 3).rank, 3.0f);
  EXPECT_EQ(rec.popups, (std::vector<Popup>{{1, 0, 3, 1}, {1, 0, 3, 2}, {1, 0, 3, 3}}));
  EXPECT_EQ(rec.voices, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {0, 7}, {0, 7}}));
  EXPECT_EQ(leader->AttackPowerScale, 2.0f);

  // Level 3 is the last; the count stops at 99999.
  Slot(0, 3).shortcutWord = 99999;
  UseSkill(leader, 10, nullptr);
  EXPECT_EQ(Slot(0, 3).shortcutWord, 99999);
  EXPECT_EQ(Slot(0, 3).rank, 3.0f);
  EXPECT_EQ(rec.popups.size(), 3u);
}

TEST_F(BoostSkill, LeaderPaysFromTheSpPoolAndGainsUpToTheMaximum) {
  Skill(11).spCost = 5;   // 500 hundredths
  Skill(12).spCost = -3;  // a gain of 300
  Pool() = 800;
  UseSkill(leader, 11, nullptr);
  EXPECT_EQ(Pool(), 300);
  EXPECT_EQ(leader->SkillHitValue, 500);
  EXPECT_EQ(leader->SkillSpRefund, 250);
  EXPECT_EQ(leader->SkillWaitFrames, 500 / 15 + 30);
  EXPECT_EQ(UseSkill(leader, 11, nullptr), 0);  // too little SP: nothing changes
  EXPECT_EQ(Pool(), 300);

  world.context()->spMax = 250;  // repaired to 200: the cap is 20000
  Pool() = 19900;
  UseSkill(leader, 12, nullptr);
  EXPECT_EQ(Pool(), 20000);
  EXPECT_EQ(world.context()->spMax.load(), 200);
  EXPECT_EQ(world.scene()->spGaugeTimer.load(), 10.0f);

  world.context()->gameFlags[575] = 1;  // locked: a gain does nothing
  Pool() = 100;
  UseSkill(leader, 12, nullptr);
  EXPECT_EQ(Pool(), 100);

  // A follower's skill costs the pool nothing.
  TestPlayer* f = world.Add(1, 2, 1, Vec4{2, 0, 0, 0});
  f->m_typeId = 2;
  UseSkill(f, 11, nullptr);
  EXPECT_EQ(Pool(), 100);
}

TEST_F(BoostSkill, SpRegeneratesAfterTheWaitFasterInTheBoostAndStopsAtTheCap) {
  Row(BalanceRowId::STAMINA_REGAIN_TIME, 2.0f);
  Row(BalanceRowId::STAMINA_REGAIN_SPEED, 3.0f);  // 10 per frame
  Row(BalanceRowId::BOOST_STAMINA_REGAIN_MUL, 2.0f);
  Pool() = 0;
  leader->StaminaRegenStep();
  EXPECT_EQ(Pool(), 0);
  leader->StaminaRegenStep();
  EXPECT_EQ(Pool(), 10);
  world.scene()->boostActive = 1;
  leader->StaminaRegenStep();
  EXPECT_EQ(Pool(), 30);
  // A talent holds the wait at its end while the boost runs.
  leader->GlideState = 1;
  leader->StaminaRegenStep();
  EXPECT_EQ(leader->StaminaIdleTime, 2.0f);
  leader->GlideState = 0;
  Pool() = 19995;
  leader->StaminaRegenStep();
  EXPECT_EQ(Pool(), 20000);
}

TEST_F(BoostSkill, KillLearningUsesTheSkillFreeAndLeavesAFollowersPoolAlone) {
  SkillEntry& e = Skill(20);
  e.learnLevel = 1;
  e.levelUp[0] = 5, e.levelUp[1] = 9, e.levelUp[2] = 12;
  e.spCost = 5;
  world.context()->gameFlags[661] = 1;  // a forced try always learns

  TestPlayer* f = world.Add(1, 2, 1, Vec4{2, 0, 0, 0});
  f->m_typeId = 2;  // member 1
  Slot(1, 0) = MemberSkillSlot{20, 0, 0, 0.0f, 0};
  Pool() = 700;
  f->TrySkillOnKill(3, true, 0);
  EXPECT_EQ(Pool(), 700);
  EXPECT_EQ(Slot(1, 0).rank, 1.0f);
  EXPECT_EQ(Slot(1, 0).shortcutWord, 5 + 1);  // learned, then used once
  EXPECT_EQ(f->CurrentSkillId, 20);
  EXPECT_EQ(f->SkillMode, 0);
  EXPECT_EQ(rec.popups.front(), std::make_tuple(1, 1, 0, 1));
  EXPECT_EQ(rec.voices.front(), std::make_pair(1, 5));
  EXPECT_EQ(world.context()->gameFlags[661], 0);

  // The leader's pool is topped up by the cost, so paying leaves it as it was.
  world.context()->gameFlags[661] = 1;
  Slot(0, 0) = MemberSkillSlot{20, 0, 0, 0.0f, 0};
  leader->TrySkillOnKill(3, true, 0);
  EXPECT_EQ(Pool(), 700);
  EXPECT_EQ(leader->SkillMode, 3);
  EXPECT_EQ(world.scene()->player.extraSkill, 1);
  EXPECT_EQ(PlacedSounds().back(), 1056);

  // Without force only every 32nd kill tries.
  Slot(0, 1) = MemberSkillSlot{20, 0, 0, 0.0f, 0};
  world.context()->gameFlags[661] = 0;
  for (int32_t i = 0; i < 31; ++i) leader->TrySkillOnKill(1, false, 0);
  EXPECT_EQ(leader->KillCounter, 31);
}

TEST_F(BoostSkill, AllySkillChoiceSkipsASkillNoSlotResolves) {
  TestPlayer* f = world.Add(1, 2, 1, Vec4{2, 0, 0, 0});
  f->m_typeId = 2;
  TestPlayer enemy;
  enemy.m_kind = 4;
  f->m_target = &enemy;
  GameContext* c = world.context();
  c->gameOptions[24] = 1;  // shortcut skills only
  PlayerSceneState& w = world.scene()->player;
  Skill(kCommonSkill).spCost = 5;
  world.scene()->save.members[1].shortcuts[0] = kCommonSkill;
  w.aiSkillCount = 1;
  w.aiSkills[0][0] = kCommonSkill, w.aiSkills[0][1] = 5;
  EXPECT_EQ(ChooseAllySkill(f, 2, 100000), 0);
  EXPECT_EQ(f->PendingSkillId, 0);

  Skill(30).spCost = 5;
  Slot(1, 2) = MemberSkillSlot{30, 0, 0, 1.0f, 0};
  world.scene()->save.members[1].shortcuts[1] = 2;
  w.aiSkills[0][0] = 30;
  EXPECT_EQ(ChooseAllySkill(f, 2, 100000), 1);
  EXPECT_EQ(f->PendingSkillId, 30);
  EXPECT_EQ(f->AiAction, kAiSkill);
  c->gameOptions[24] = 2;  // never
  f->PendingSkillId = 0;
  EXPECT_EQ(ChooseAllySkill(f, 2, 100000), 0);
}

}  // namespace
}  // namespace boost_skill_test
