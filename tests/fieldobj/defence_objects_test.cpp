// The wave-defence structures: damage stages and capped repairs, the decoy without stages, the
// crystal's fixed damage, and a structure that comes back when its HP is restored while down.
#include <gtest/gtest.h>

#include <memory>

#include "defence/intercept_battle.h"
#include "chara/chara_area.h"
#include "fieldobj/carry_bomb.h"
#include "fieldobj/defence_objects.h"
#include "fieldobj/defence_weapons.h"
#include "fieldobj/event_objects.h"
#include "fieldobj/obj_char.h"
#include "fieldobj/rock_field.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "support/player_world.h"
#include "support/side_modes.h"
#include "support/sound_trace.h"

namespace defence_objects_test {
namespace {

struct Rig {
  playerworld::World w;
  SoundTraceEngine sound;
  template <class T>
  std::unique_ptr<T> Make(float maxHp, float hp) {
    auto o = std::make_unique<T>();
    o->m_kind = 2;
    o->m_frameFactor = 1.0f;
    o->m_baseMaxHp = maxHp;
    o->m_baseHp = hp;
    return o;
  }
  static int32_t Shakes() {
    int32_t n = 0;
    for (int32_t id : SoundTraceEngine::Numbers(kSoundCallPlaySE3D)) n += id == kStageShakeSe;
    return n;
  }
};

TEST(DefenceObjects, RepairsStopAtTheEdgeOfTheirStage) {
  const struct {
    float hp, repair, after;
    int32_t stage;
  } cases[] = {{60, 50, 60, 1}, {50, 5, 55, 1}, {20, 50, 30, 2}, {30, 50, 30, 2}, {90, 5, 90, 0}, {80, 5, 85, 0}};
  for (const auto& c : cases) {
    Rig r;
    auto o = r.Make<CItcObj_BaseFence>(90, c.hp);
    UpdateDamageStage(o.get());
    EXPECT_EQ(o->m_stage, c.stage) << c.hp;
    o->AddHPWith(c.repair, 0, nullptr);
    EXPECT_FLOAT_EQ(ShownHp(o.get()), c.after) << c.hp << " + " << c.repair;
  }
}

TEST(DefenceObjects, AHitFromFullToBelowAThirdIsOneStageJump) {
  Rig r;
  auto o = r.Make<CItcObj_Base>(90, 90);
  o->AddHPWith(-65, 0, nullptr);
  EXPECT_EQ(o->m_stage, 2);
  EXPECT_EQ(Rig::Shakes(), 1);
  EXPECT_EQ(r.w.scene()->sceneCamera.shakeTime, 10.0f);
  o->AddHPWith(-5, 0, nullptr);
  EXPECT_EQ(Rig::Shakes(), 1) << "no further stage";
  // Once down for good, it takes neither hits nor repairs.
  o->m_destroyed = 1;
  o->AddHPWith(-5, 0, nullptr);
  o->AddHPWith(5, 0, nullptr);
  EXPECT_FLOAT_EQ(ShownHp(o.get()), 20.0f);
}

TEST(DefenceObjects, TheDecoyHasNoStages) {
  Rig r;
  auto d = r.Make<CItcObj_Decoy>(90, 20);
  d->Update(0, 0, 1);
  EXPECT_EQ(d->m_stage, 0);
  d->AddHPWith(50, 0, nullptr);
  EXPECT_FLOAT_EQ(ShownHp(d.get()), 70.0f);
  EXPECT_EQ(d->m_stage, 0);
  EXPECT_EQ(Rig::Shakes(), 0);
  EXPECT_EQ(d->IsItcDecoy(), 1);
}

TEST(DefenceObjects, ACrystalHitTakesTheBattleValue) {
  Rig r;
  auto c = r.Make<CItcObj_Crystal>(100, 100);
  c->AddHPWith(-500, 0, nullptr);
  EXPECT_FLOAT_EQ(ShownHp(c.get()), 100.0f) << "no battle: no damage";
  InterceptBattle battle{};
  battle.state = kInterceptFighting;
  battle.waveNumber = 0;
  WaveRecord wave{};
  battle.waveScript.waves = &wave;
  battle.waveScript.waveCount = 1;
  r.w.scene()->interceptBattle = &battle;
  InstallSideModes();
  c->AddHPWith(-500, 0, nullptr);
  EXPECT_FLOAT_EQ(ShownHp(c.get()), 100.0f) << "no damage value";
  battle.crystalDamage = 7.0f;
  c->AddHPWith(-500, 0, nullptr);
  c->AddHPWith(-1, 0, nullptr);
  EXPECT_NEAR(ShownHp(c.get()), 100.0f - 2 * 7.00007f, 1e-3f);
  battle.crystalDamage = 0.5f;
  c->AddHPWith(-500, 0, nullptr);
  EXPECT_NEAR(ShownHp(c.get()), 100.0f - 2 * 7.00007f - 1.00001f, 1e-3f) << "at least 1";
  battle.state = 0;
  c->AddHPWith(-500, 0, nullptr);
  EXPECT_NEAR(ShownHp(c.get()), 100.0f - 2 * 7.00007f - 1.00001f, 1e-3f) << "no running battle";
  c->AddHPWith(2, 0, nullptr);
  EXPECT_NEAR(ShownHp(c.get()), 100.0f - 2 * 7.00007f + 0.99999f, 1e-3f) << "repairs pass";
  EXPECT_EQ(c->m_stage, 0);
  EXPECT_EQ(c->GetColorClass(), 2);
  EXPECT_EQ(c->IsMonster(), 0);
  // Going down tells the battle once.
  c->m_battleNotice = 1;
  SetCurrentHp(c.get(), 0.0f);
  c->Die();
  c->Die();
  EXPECT_EQ(battle.waveTimeBonus[0], 900.0f);
  r.w.scene()->interceptBattle = nullptr;
  RemoveSideModes();
}

TEST(DefenceObjects, ADownStructureRevivesWhenItsHpIsRestored) {
  Rig r;
  auto o = r.Make<CItcObj_BaseFence>(90, 0);
  o->m_destroyed = 1;
  o->m_deathFade = 1.0f;
  EXPECT_EQ(o->Die(), 0);
  EXPECT_EQ(o->m_destroyed, 1) << "HP 0 stays down";
  SetCurrentHp(o.get(), 1.0f);
  EXPECT_EQ(o->Die(), 0);
  EXPECT_EQ(o->m_destroyed, 0);
  EXPECT_FLOAT_EQ(ShownHp(o.get()), 90.0f);
  EXPECT_EQ(o->m_deathFade, 0.0f);
  EXPECT_EQ(o->m_dyingTime, 0.0f);
}

// Which characters the party may fight and which objects take hits with a gauge, by class; the
// install puts both answers where the searches and the hits ask.
TEST(DefenceObjects, ThePartyStrikesNoneOfTheStructuresItDefends) {
  playerworld::World w;
  struct Case {
    const char* name;
    std::unique_ptr<CCharMgr> chr;
    bool targetable, hittable;
  };
  Case cases[] = {
      {"base", std::make_unique<CItcObj_Base>(), false, false},
      {"fence", std::make_unique<CItcObj_BaseFence>(), false, false},
      {"decoy", std::make_unique<CItcObj_Decoy>(), false, false},
      {"pentacle", std::make_unique<CItcObj_Pentacle>(), false, false},
      {"musket", std::make_unique<CItcObj_Musket>(), false, false},
      {"gong, rung by a swing", std::make_unique<CItcObj_Gong>(), true, false},
      {"carried bomb, pushed by a swing", std::make_unique<CItcObj_CarryBomb>(), true, false},
      {"crystal, broken for the goal", std::make_unique<CItcObj_Crystal>(), true, false},
      {"plain object", std::make_unique<CBasicObj>(), true, false},
      {"plain character", std::make_unique<CCharMgr>(), true, false},
      {"event collision", std::make_unique<CEventAtariObj>(), true, true},
      {"rock field", std::make_unique<CGim_RockMgrObj>(), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTargetableByParty(c.chr.get()), c.targetable) << c.name;
    EXPECT_EQ(IsHittableObject(c.chr.get()), c.hittable) << c.name;
  }
  CharSearchHooks& search = GetCharaArea().searchHooks;
  const CharSearchHooks kept = search;
  DefenceObjectsInstall();
  EXPECT_EQ(search.isTargetableByParty, &IsTargetableByParty);
  EXPECT_EQ(search.isHittableObject, &IsHittableObject);
  search = kept;
}

}  // namespace
}  // namespace defence_objects_test
