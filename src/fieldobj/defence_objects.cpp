#include "fieldobj/defence_objects.h"

#include <algorithm>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/color_envelope.h"
#include "chara/scene_access.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/obj_char.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "player/camera.h"
#include "sound/sound.h"

namespace defence_objects {
namespace {

constexpr uint32_t kItcAtariSolid = 0x1;

float MaxHp(CCharMgr* c) { return ShownMaxHp(c); }

// The HP a revived structure gets: its status maximum (9999 at most for a party kind).
float FullHp(CCharMgr* c) {
  const float v = GetStatusValue(c, 30) + GetStatusValue(c, 33);
  return c->m_kind == 1 ? std::min(v, kPartyStatusCap) : v;
}

}  // namespace
}  // namespace defence_objects

using namespace defence_objects;

int32_t DefenceLevel(int32_t word, int32_t firstBit) {
  GameContext* c = SceneContext(CurrentScene());
  if (!c) return 0;
  return static_cast<int32_t>((static_cast<uint32_t>(c->gameFlags[word]) >> firstBit) & 0xFu);
}

void UpdateDamageStage(CItcObj_Base* o) {
  const float m = MaxHp(o) / 3.0f;
  const float hp = ShownHp(o);
  int32_t stage = o->m_stage;
  if (o->m_stage <= 1 && hp <= m)
    stage = 2;
  else if (o->m_stage <= 0 && hp <= 2.0f * m)
    stage = 1;
  if (stage == o->m_stage) return;
  o->m_stage = stage;
  if (GameScene* scene = CurrentScene()) CameraShakeParams(&scene->sceneCamera, 10.0f, 0.25f, 0.15f);
  PlaySE3D(kStageShakeSe, 100);
}

int32_t CItcObj_Base::BaseAddHP(float amount, int32_t flags, CCharMgr* attacker) {
  if (m_destroyed) return 0;
  if (amount > 0.0f) {
    const float hp = ShownHp(this);
    if (hp < 1.0f) return 0;
    // A damaged structure is repaired only up to the edge of its stage.
    const float m = MaxHp(this) / 3.0f;
    if (m_stage == 1) amount = std::min(amount, 2.0f * m - hp);
    if (m_stage == 2) amount = std::min(amount, m - hp);
    if (amount <= 0.0f) return 0;
  }
  CCharMgr::AddHPWith(amount, flags, attacker);
  UpdateDamageStage(this);
  return 0;
}

int32_t CItcObj_Base::AddHPWith(float amount, int32_t flags, CCharMgr* attacker) {
  if (m_destroyed) return 0;
  if (IsItcDecoy()) return CCharMgr::AddHPWith(amount, flags, attacker);
  return BaseAddHP(amount, flags, attacker);
}

int32_t CItcObj_Base::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (!IsItcDecoy()) UpdateDamageStage(this);
  return CCharMgr::Update(a, jobArg, forced);
}

int32_t CItcObj_Base::Die() {
  if (CCharMgr::Die() && !m_destroyed) {
    CharAtariClearFlags(this, kItcAtariSolid);
    m_destroyed = 1;
  }
  if (ShownHp(this) < 1.0f) return 0;
  // The wave-defence mode restored the HP while the structure was down: it stands again.
  ClearConditions();
  ColorEnvelope& e = m_colorTint;
  if (m_deathFade <= 0.001f) {
    SetColorEnvelopeRGBA(&e, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0);
    e.current = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    e.fullRange = 1;
  } else {
    const float k = e.fullRange ? 1.0f : 0.75f;
    const float v = e.fullRange ? 1.0f : 0.75f;
    SetColorEnvelopeRGBA(&e, e.current.x * k, e.current.y * k, e.current.z * k, e.current.w, v, v, v, 1.0f, 20.0f,
                         0.0f, 0.0f);
  }
  m_colorTint.running = 1;
  SetMainMotionByName("ANI_RESURRECT", 0, 1);
  AdvanceSlotMotion(m_frameFactor, m_frameFactor, 0);
  m_dyingTime = 0.0f;
  m_deathFade = 0.0f;
  m_vSpeed = 0.0f;
  SetCurrentHp(this, FullHp(this));
  CharAtariSetFlags(this, kItcAtariSolid);
  m_destroyed = 0;
  return 0;
}

CItcObj_Decoy::CItcObj_Decoy() { m_decoyLevel = DefenceLevel(kDefenceLevelWordA, 16); }

int32_t CItcObj_Crystal::Update(int32_t a, int32_t jobArg, int32_t forced) {
  return CItcObj_Base::Update(a, jobArg, forced);
}

int32_t CItcObj_Crystal::AddHPWith(float amount, int32_t flags, CCharMgr* attacker) {
  if (amount < 0.0f) {
    // Every hit takes the battle's fixed amount, whatever the attack.
    const DefenceView battle = SideDefence().View(CurrentScene());
    if (!battle.exists || battle.stageKind == 9 || !battle.activeInWave) return 0;
    if (battle.crystalDamage == 0.0f) return 0;
    amount = std::min(battle.crystalDamage * -1.00001f, -1.00001f);
  }
  return CCharMgr::AddHPWith(amount, flags, attacker);
}

int32_t CItcObj_Crystal::Die() {
  if (m_dyingTime == 0.0f && m_battleNotice) {
    SideDefence().CrystalDown(CurrentScene());
    m_battleNotice = 0;
  }
  return CItcObj_Base::Die();
}

int32_t CItcObj_Crystal::GetColorClass() { return ObjColorClass(this, 2); }

bool IsTargetableByParty(CCharMgr* c) {
  if (!dynamic_cast<CItcObj_Base*>(c)) return true;
  // The gong rings when struck, party swings push the bomb along its rail and a crystal stage is
  // won by breaking the crystals: those the party strikes; the rest it defends.
  return c->IsItcGong() || c->IsItcCarryBomb() || c->IsItcCrystal();
}

bool IsHittableObject(CCharMgr* c) { return c && c->IsTargetObject() != 0; }

void DefenceObjectsInstall() {
  // The party's searches and swings pass by the structures it defends.
  CharSearchHooks& search = GetCharaArea().searchHooks;
  search.isTargetableByParty = IsTargetableByParty;
  search.isHittableObject = IsHittableObject;
  RegisterCharClass("CItcObj_Base", []() -> CArrangeBase* { return new CItcObj_Base(); });
  RegisterCharClass("CItcObj_BaseFence", []() -> CArrangeBase* { return new CItcObj_BaseFence(); });
  RegisterCharClass("CItcObj_Decoy", []() -> CArrangeBase* { return new CItcObj_Decoy(); });
  RegisterCharClass("CItcObj_Crystal", []() -> CArrangeBase* { return new CItcObj_Crystal(); });
}
