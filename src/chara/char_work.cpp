// Work variables: every script access to a character field by number. Codes 0-291; a code with
// no meaning writes nothing and answers 0, so the expression evaluator keeps the index it
// handed in.
#include "chara/char_work.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/char_move.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "game/side_modes.h"
#include "libmisc/errorlog.h"

namespace {

constexpr float kDegIn = 0.0174533f;
constexpr float kDegOut = 57.29578f;

CharWorkHooks& WorkHooks() { return GetCharaArea().workHooks; }
CharWorkShared& Shared() { return GetCharaArea().workShared; }

ScriptValue I(int32_t i) { return WorkIntValue(i); }
ScriptValue F(float f) { return WorkFloatValue(f); }

bool CharWorkIsParty(CCharMgr* c) { return c->m_kind == 1; }

// The first word of a fire-bullet alias: where it lives, its type and whether it is an angle.
enum class Alias { kInt, kFloat, kDegrees, kFlag };
struct BulletAlias {
  int32_t code;
  Alias type;
  size_t offset;
};
#define FB_FIELD(name) offsetof(FireBulletParams, name)
const BulletAlias kBulletAliases[] = {
    {kChrWorkBulletEffectId, Alias::kInt, FB_FIELD(effectId)},
    {kChrWorkBulletOffsetX, Alias::kFloat, FB_FIELD(offset.x)},
    {kChrWorkBulletOffsetY, Alias::kFloat, FB_FIELD(offset.y)},
    {kChrWorkBulletOffsetZ, Alias::kFloat, FB_FIELD(offset.z)},
    {kChrWorkBulletYaw, Alias::kDegrees, FB_FIELD(yaw)},
    {kChrWorkBulletPitch, Alias::kDegrees, FB_FIELD(pitch)},
    {kChrWorkBulletSpeed, Alias::kFloat, FB_FIELD(speed)},
    {kChrWorkBulletAccel, Alias::kFloat, FB_FIELD(accel)},
    {kChrWorkBulletGravity, Alias::kFloat, FB_FIELD(gravity)},
    {kChrWorkBulletFlags, Alias::kInt, FB_FIELD(flags)},
    {kChrWorkBulletLifeTime, Alias::kFloat, FB_FIELD(lifeTime)},
    {kChrWorkBulletAfterTime, Alias::kFloat, FB_FIELD(afterTime)},
    {kChrWorkBulletDamageA, Alias::kFloat, FB_FIELD(damageA)},
    {kChrWorkBulletDamageB, Alias::kFloat, FB_FIELD(damageB)},
    {kChrWorkBulletDamageC, Alias::kInt, FB_FIELD(damageC)},
    {kChrWorkBulletDamageD, Alias::kInt, FB_FIELD(damageD)},
    {kChrWorkBulletDamageE, Alias::kInt, FB_FIELD(damageE)},
    {kChrWorkBulletSpin, Alias::kFloat, FB_FIELD(spin)},
    {kChrWorkBulletSpinChange, Alias::kFloat, FB_FIELD(spinChange)},
    {kChrWorkBulletChaseTurn, Alias::kFloat, FB_FIELD(chaseTurn)},
    {kChrWorkBulletChasePitchTurn, Alias::kFloat, FB_FIELD(chasePitchTurn)},
    {kChrWorkBulletChaseInterval, Alias::kFloat, FB_FIELD(chaseInterval)},
    {kChrWorkBulletChaseStart, Alias::kFloat, FB_FIELD(chaseStart)},
    {kChrWorkBulletChaseEnd, Alias::kFloat, FB_FIELD(chaseEnd)},
    {kChrWorkBulletDropA, Alias::kInt, FB_FIELD(dropA)},
    {kChrWorkBulletDropB, Alias::kInt, FB_FIELD(dropB)},
    {kChrWorkBulletDropC, Alias::kInt, FB_FIELD(dropC)},
    {kChrWorkBulletDropD, Alias::kInt, FB_FIELD(dropD)},
    {kChrWorkBulletDropE, Alias::kFloat, FB_FIELD(dropE)},
    {kChrWorkBulletRampTurnFrom, Alias::kFloat, FB_FIELD(rampTurnFrom)},
    {kChrWorkBulletRampTurnTo, Alias::kFloat, FB_FIELD(rampTurnTo)},
    {kChrWorkBulletRampPitchFrom, Alias::kFloat, FB_FIELD(rampPitchFrom)},
    {kChrWorkBulletRampPitchTo, Alias::kFloat, FB_FIELD(rampPitchTo)},
    {kChrWorkBulletRampStart, Alias::kFloat, FB_FIELD(rampStart)},
    {kChrWorkBulletRampEnd, Alias::kFloat, FB_FIELD(rampEnd)},
    {kChrWorkBulletReflectFactor, Alias::kFloat, FB_FIELD(reflectFactor)},
    {kChrWorkBulletReflectStep, Alias::kFloat, FB_FIELD(reflectStep)},
    {kChrWorkBulletReflectStopSpeed, Alias::kFloat, FB_FIELD(reflectStopSpeed)},
    {kChrWorkBulletReflectFlag, Alias::kFlag, FB_FIELD(reflectFlag)},
    {kChrWorkBulletScaleA, Alias::kFloat, FB_FIELD(scaleA)},
    {kChrWorkBulletScaleB, Alias::kFloat, FB_FIELD(scaleB)},
    {kChrWorkBulletChaseOffsetX, Alias::kFloat, FB_FIELD(chaseOffset.x)},
    {kChrWorkBulletChaseOffsetY, Alias::kFloat, FB_FIELD(chaseOffset.y)},
    {kChrWorkBulletChaseOffsetZ, Alias::kFloat, FB_FIELD(chaseOffset.z)},
    {kChrWorkBulletFixedValue, Alias::kFloat, FB_FIELD(fixedValue)},
};
#undef FB_FIELD

const BulletAlias* FindAlias(int32_t code) {
  for (const BulletAlias& a : kBulletAliases)
    if (a.code == code) return &a;
  return nullptr;
}

ScriptValue ReadAlias(const FireBulletParams& p, const BulletAlias& a) {
  const auto* base = reinterpret_cast<const uint8_t*>(&p) + a.offset;
  if (a.type == Alias::kFlag) return I(*base);
  if (a.type == Alias::kInt) {
    int32_t v;
    std::memcpy(&v, base, sizeof v);
    return I(v);
  }
  float v;
  std::memcpy(&v, base, sizeof v);
  return F(a.type == Alias::kDegrees ? v * kDegOut : v);
}

void WriteAlias(FireBulletParams& p, const BulletAlias& a, const ScriptValue* value) {
  auto* base = reinterpret_cast<uint8_t*>(&p) + a.offset;
  if (a.type == Alias::kFlag) {
    *base = WorkInt(value) != 0 ? 1 : 0;
  } else if (a.type == Alias::kInt) {
    const int32_t v = WorkInt(value);
    std::memcpy(base, &v, sizeof v);
  } else {
    float v = WorkFloat(value);
    if (a.type == Alias::kDegrees) v *= kDegIn;
    std::memcpy(base, &v, sizeof v);
  }
}

// The six register ranges: first code, first register, count, float.
struct RegisterRange {
  int32_t code, reg, count;
  bool isFloat;
};
constexpr RegisterRange kRanges[] = {
    {kChrWorkFloatRegs, 0, 16, true},  {kChrWorkIntRegs, 16, 16, false},  {kChrWorkFloatRegs2, 32, 10, true},
    {kChrWorkIntRegs2, 42, 15, false}, {kChrWorkFloatRegs3, 57, 10, true}, {kChrWorkIntRegs3, 67, 10, false},
};

const RegisterRange* FindRange(int32_t code, int32_t* reg) {
  for (const RegisterRange& r : kRanges) {
    if (code >= r.code && code < r.code + r.count) {
      *reg = r.reg + code - r.code;
      return &r;
    }
  }
  return nullptr;
}

float Wrap(float t) {
  t = ReduceWholeTurns(t, kTwoPi);
  while (t > kPi) t -= kTwoPi;
  while (t <= -kPi) t += kTwoPi;
  return t;
}

// Bearing of a point relative to the facing, in degrees.
float Bearing(CCharMgr* c, float tx, float ty) {
  const Vec4& p = *c->GetPos();
  return Wrap(SafeAtan2(tx - p.x, ty - p.y) + kPi - c->m_yaw) * kDegOut;
}

float Dist3(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool CameraPoints(Vec4* lookAt, Vec4* eye) {
  *lookAt = *eye = Vec4{};
  return WorkHooks().cameraPoints && WorkHooks().cameraPoints(CurrentScene(), lookAt, eye);
}

float CameraYaw() {
  if (WorkHooks().cameraYaw) return WorkHooks().cameraYaw(CurrentScene());
  return GetCharaArea().moveHooks.cameraYaw;
}

// The cached distance of bit b, computed once per frame.
float Cached(CCharMgr* c, int32_t bit, float (*measure)(CCharMgr*)) {
  CharWork& w = c->m_work;
  if (!(w.cacheBits & (1u << bit))) {
    w.cache[bit] = measure(c);
    w.cacheBits = static_cast<uint8_t>(w.cacheBits | (1u << bit));
  }
  return w.cache[bit];
}

float LeaderDistance(CCharMgr* c) {
  CCharMgr* leader = SceneLeader(CurrentScene());
  return !leader || leader == c ? 0.0f : Dist3(*c->GetPos(), *leader->GetPos());
}
float TargetDistance(CCharMgr* c) {
  CCharMgr* t = c->GetTarget();
  return t ? Dist3(*c->GetPos(), *t->GetPos()) : 999999.0f;
}
float LookAtDistance(CCharMgr* c) {
  Vec4 look, eye;
  CameraPoints(&look, &eye);
  return Dist3(*c->GetPos(), look);
}
float TargetDistanceXY(CCharMgr* c) {
  CCharMgr* t = c->GetTarget();
  if (!t) return 999999.0f;
  const float dx = t->GetPos()->x - c->GetPos()->x, dy = t->GetPos()->y - c->GetPos()->y;
  return std::sqrt(dx * dx + dy * dy);
}

int32_t MonsterAttrBits(const CCharMgr* c) {
  int32_t bits = 0;
  for (const CharAttrPair& a : c->m_attrPairs) {
    if (a.code == 24) bits |= 1;
    if (a.code == 25) bits |= 2;
    if (a.code == 26) bits |= 4;
    if (a.code == 67) bits |= 7;
  }
  return bits;
}

void SetMonsterAttrBits(CCharMgr* c, int32_t bits) {
  for (CharAttrPair& a : c->m_attrPairs)
    if (a.code == 24 || a.code == 25 || a.code == 26) a = CharAttrPair{0, 0.0f};
  static constexpr int32_t kIds[3] = {24, 25, 26};
  for (int32_t b = 0; b < 3; ++b) {
    if (!(bits & (1 << b))) continue;
    for (CharAttrPair& a : c->m_attrPairs) {
      if (a.code == 0 && a.value == 0.0f) {
        a = CharAttrPair{kIds[b], 100.0f};
        break;
      }
    }
  }
}

bool PlayerControlFree() { return IsPlayerControlFree(SceneContext(CurrentScene())); }

uint32_t StopWord() {
  GameContext* game = GetCharaArea().game;
  return game ? game->sceneState.load(std::memory_order_relaxed) : 0u;
}

void StoreBonus(CCharMgr* c, const LevelStatus& s) {
  c->m_statusBonus = s;
}

float LevelOf(CCharMgr* c) { return GetStatusValue(c, 0); }

}  // namespace

int32_t WorkRound(float x) {
  if (std::isnan(x)) {
    if (!GetCharaArea().workNanLogged.exchange(1, std::memory_order_relaxed)) ErrorLog("nan\n");
    return 0;
  }
  return RoundAddHalfTrunc(x);
}

int32_t WorkInt(const ScriptValue* v) { return v->isFloat ? WorkRound(v->f) : v->i; }
float WorkFloat(const ScriptValue* v) { return v->isFloat ? v->f : static_cast<float>(v->i); }
ScriptValue WorkIntValue(int32_t i) { return ScriptValue{0.0f, i, 0}; }
ScriptValue WorkFloatValue(float f) { return ScriptValue{f, 0, 1}; }

void CCharMgr::ResetFrameCache() { m_work.cacheBits = 0; }

int32_t CCharMgr::GetChrWork(ScriptValue* out, int32_t code) {
  CharWork& w = m_work;
  int32_t reg = 0;
  if (const RegisterRange* r = FindRange(code, &reg)) {
    *out = r->isFloat ? F(std::bit_cast<float>(w.reg[reg])) : I(static_cast<int32_t>(w.reg[reg]));
    return 1;
  }
  if (const BulletAlias* a = FindAlias(code)) {
    *out = ReadAlias(w.bullet, *a);
    return 1;
  }
  CharWorkHooks& h = WorkHooks();
  const Vec4& pos = *GetPos();
  auto party = [&](ScriptValue neutral) {
    ScriptValue v = neutral;
    if (CharWorkIsParty(this) && h.partyWorkGet && !h.partyWorkGet(this, code, &v)) v = neutral;
    *out = v;
    return 1;
  };
  switch (code) {
    case kChrWorkAttackAttr: return party(I(0));
    case kChrWorkBattleMode:
      if (IsPlayerClass()) {
        if (!PlayerControlFree()) m_battleMode = 0;
        *out = I(m_battleMode);
      } else if (IsMonster()) {
        *out = I(m_aiState >= 5 && m_aiState <= 9 ? 1 : 0);
      }
      return 1;
    case kChrWorkAction: *out = I(static_cast<int8_t>(m_action)); return 1;
    case kChrWorkField3: *out = I(w.field3); return 1;
    case kChrWorkFloating: *out = I((m_flags & kCharFlagFloating) ? 1 : 0); return 1;
    case kChrWorkLevel: *out = F(LevelOf(this)); return 1;
    case kChrWorkHp:
      if ((StopWord() & 3u) == 3u) {
        *out = F(ShownMaxHp(this));
        return 1;
      }
      *out = F(ShownHp(this));
      return 1;
    case kChrWorkMaxHp: *out = F(ShownMaxHp(this)); return 1;
    case kChrWorkZero8: case kChrWorkZero13: case kChrWorkZero14: *out = I(0); return 1;
    case kChrWorkPartyField9: return party(I(0));
    case kChrWorkBonusMaxHp: *out = F(BonusStatus(this).maxHp); return 1;
    case kChrWorkBonusAttack: *out = F(BonusStatus(this).attack); return 1;
    case kChrWorkBonusDefence: *out = F(BonusStatus(this).defence); return 1;
    case kChrWorkEquipWeapon: case kChrWorkEquipArmour: case kChrWorkEquipShield: case kChrWorkEquipAccessory1:
    case kChrWorkEquipAccessory2: case kChrWorkShortcut0: case kChrWorkShortcut1: case kChrWorkShortcut2:
    case kChrWorkShortcut3:
      return party(I(-1));
    case kChrWorkImmunity: *out = F(GetInvincibleTime()); return 1;
    case kChrWorkSceneWord: *out = I(Shared().work25); return 1;
    case kChrWorkWaveField0: case kChrWorkWaveField1: case kChrWorkWaveField2: case kChrWorkWaveField3:
      *out = I(w.field26[code - kChrWorkWaveField0]);
      return 1;
    case kChrWorkAnchorX: *out = F(w.anchor.x); return 1;
    case kChrWorkAnchorY: *out = F(w.anchor.y); return 1;
    case kChrWorkAnchorZ: *out = F(w.anchor.z); return 1;
    case kChrWorkRising: *out = I(!m_onGround && !m_falling && m_vSpeed > 0.0f ? 1 : 0); return 1;
    case kChrWorkFalling: *out = I(m_falling || (!m_onGround && m_vSpeed <= 0.0f) ? 1 : 0); return 1;
    case kChrWorkClassWord: *out = I(BaseStatus(this).classWord >= 2 ? 1 : 0); return 1;
    case kChrWorkPlayerWork72: *out = IsPlayerClass() ? F(w.playerWork72) : I(0); return 1;
    case kChrWorkPlayerWork73: *out = I(IsPlayerClass() ? w.playerWork73 : 0); return 1;
    case kChrWorkOnGround: *out = I(m_onGround ? 1 : 0); return 1;
    case kChrWorkVSpeed: *out = F(m_vSpeed); return 1;
    case kChrWorkFlags: *out = I(static_cast<int32_t>(m_flags)); return 1;
    case kChrWorkAttrBits: *out = I(IsMonster() ? MonsterAttrBits(this) : 0); return 1;
    case kChrWorkLeaderDistance: *out = F(Cached(this, 0, LeaderDistance)); return 1;
    case kChrWorkTargetDistance: *out = F(Cached(this, 1, TargetDistance)); return 1;
    case kChrWorkLookAtDistance: *out = F(Cached(this, 2, LookAtDistance)); return 1;
    case kChrWorkAttrOverride: return party(I(0));
    case kChrWorkAiWord: *out = I(w.aiWordA != 0 ? w.aiWordA : w.aiWordB); return 1;
    case kChrWorkDefaultMoveMode: *out = I(w.defaultMovementMode); return 1;
    case kChrWorkKillerType: *out = I(m_killerTypeId); return 1;
    case kChrWorkHasLink: *out = I(w.link ? 1 : 0); return 1;
    case kChrWorkGroundKind: *out = I(GetGroundKind(CurrentScene(), this)); return 1;
    case kChrWorkCondLevel0: case kChrWorkCondLevel1: case kChrWorkCondLevel2: case kChrWorkCondLevel3:
      case kChrWorkCondLevel4:
      *out = I(StatusValueToLevel(static_cast<uint32_t>(code - kChrWorkCondLevel0),
                                  m_conditions.condTime[code - kChrWorkCondLevel0]));
      return 1;
    case kChrWorkLeaderWord: *out = I(SceneLeader(CurrentScene()) == this ? Shared().work94 : 0); return 1;
    case kChrWorkField95: *out = I(w.field95); return 1;
    case kChrWorkField96: *out = I(w.field96); return 1;
    case kChrWorkHoverFactorA: *out = F(w.hover[0].factorA); return 1;
    case kChrWorkHoverHeightMode: *out = I(w.hover[0].heightMode); return 1;
    case kChrWorkHoverFactorB: *out = F(w.hover[0].factorB); return 1;
    case kChrWorkBattleHoverFactorA: *out = F(w.hover[1].factorA); return 1;
    case kChrWorkBattleHoverHeightMode: *out = I(w.hover[1].heightMode); return 1;
    case kChrWorkBattleHoverFactorB: *out = F(w.hover[1].factorB); return 1;
    case kChrWorkLeaderHeight: {
      CCharMgr* leader = SceneLeader(CurrentScene());
      *out = F(!leader || leader == this ? 0.0f : leader->GetPos()->z - pos.z);
      return 1;
    }
    case kChrWorkTargetHeight: {
      CCharMgr* t = GetTarget();
      Vec4 body{};
      if (t) t->GetBodyPoint(&body);
      *out = F(t ? body.z - pos.z : 0.0f);
      return 1;
    }
    case kChrWorkLookAtHeight: {
      Vec4 look, eye;
      CameraPoints(&look, &eye);
      *out = F(look.z - pos.z);
      return 1;
    }
    case kChrWorkRefHeight:
      if (!m_onGround) w.refValue = m_lastGroundPos.z - pos.z;
      *out = F(w.refValue);
      return 1;
    case kChrWorkJumpSpeed: *out = F(m_jumpSpeed); return 1;
    case kChrWorkAttackWord: *out = I(w.attackWord); return 1;
    case kChrWorkAnimWait: *out = I(w.animWait ? 1 : 0); return 1;
    case kChrWorkFlinching: *out = I(m_conditions.condTime[6] > 0.0f || m_stunAccum > 0 ? 1 : 0); return 1;
    case kChrWorkAttackParam1: case kChrWorkAttackParam2:
      *out = F(w.attackParam[code - kChrWorkAttackParam1]);
      return 1;
    case kChrWorkHeightAboveGround: {
      // Down through the same surfaces the ground probe stands on.
      const Vec4 from{pos.x, pos.y, pos.z + 0.5f, 0.0f}, down{0.0f, 0.0f, -1000.0f, 0.0f};
      Vec4 hit{};
      const bool met = MapRayTest(CurrentScene(), this, &from, &down, &hit, nullptr, MoveCollisionMask(this) & ~0x8u,
                                  nullptr) != 0;
      *out = F(met ? pos.z - hit.z : 1000.0f);
      return 1;
    }
    case kChrWorkNoticeRange: *out = F(w.perception[0]); return 1;
    case kChrWorkPerception3: *out = F(w.perception[1]); return 1;
    case kChrWorkNoticeAngle: *out = F(w.perception[2] * kDegOut); return 1;
    case kChrWorkPerception4: *out = F(w.perception[3]); return 1;
    case kChrWorkPerceptionMode: *out = I(w.perceptionMode); return 1;
    case kChrWorkTerritoryRadius: *out = F(w.perception[4]); return 1;
    case kChrWorkFlag149: *out = I(w.flag149); return 1;
    case kChrWorkFlag149Or150: *out = I(w.flag149 || w.flag150 ? 1 : 0); return 1;
    case kChrWorkAboveStoredHeight: *out = F(pos.z - std::fmax(w.height151, w.secondHeight)); return 1;
    case kChrWorkScriptFlagA: *out = I(w.scriptFlag[0]); return 1;
    case kChrWorkFlinchAttacker: *out = I(w.flinchAttacker); return 1;
    case kChrWorkScriptFlagB: *out = I(w.scriptFlag[1]); return 1;
    case kChrWorkAttackParam3: *out = F(w.attackParam[2]); return 1;
    case kChrWorkCameraFade1: case kChrWorkCameraFade2: *out = I(w.fadeFlag[code - kChrWorkCameraFade1]); return 1;
    case kChrWorkRadius158: *out = F(std::sqrt(w.radius158Sq)); return 1;
    case kChrWorkFishingPose: *out = I(SideFishing().PoseCode(GetCharaArea().game)); return 1;
    case kChrWorkTargetDistanceXY: *out = F(Cached(this, 3, TargetDistanceXY)); return 1;
    case kChrWorkMinimapHide: *out = I(w.minimapHide); return 1;
    case kChrWorkPartyField175: return party(I(0));
    case kChrWorkFallingByte: *out = I(m_falling); return 1;
    case kChrWorkMoveAngle: *out = F(w.moveAngle * kDegOut); return 1;
    case kChrWorkLeaderBearing: case kChrWorkTargetBearing: {
      CCharMgr* t = code == kChrWorkTargetBearing ? GetTarget() : nullptr;
      if (!t) t = SceneLeader(CurrentScene());
      const float f = m_yaw;
      const float tx = t ? t->GetPos()->x : pos.x + std::sin(f), ty = t ? t->GetPos()->y : pos.y - std::cos(f);
      *out = F(Bearing(this, tx, ty));
      return 1;
    }
    case kChrWorkCameraEyeBearing: {
      Vec4 look, eye;
      CameraPoints(&look, &eye);
      *out = F(Bearing(this, eye.x, eye.y));
      return 1;
    }
    case kChrWorkCameraHeading: *out = F(Wrap(-CameraYaw() - m_yaw) * kDegOut); return 1;
    case kChrWorkFactor185: *out = F(w.factor185); return 1;
    case kChrWorkLastAttackerType: *out = I(m_lastAttacker ? m_lastAttacker->m_typeId : -1); return 1;
    case kChrWorkPosX: *out = F(pos.x); return 1;
    case kChrWorkPosY: *out = F(pos.y); return 1;
    case kChrWorkPosZ: *out = F(pos.z); return 1;
    case kChrWorkFacing: *out = F(GetYaw() * kDegOut); return 1;
    case kChrWorkField191: *out = F(w.field191); return 1;
    case kChrWorkField192: *out = F(w.field192); return 1;
    case kChrWorkAttackParam4: *out = F(w.attackParam[3]); return 1;
    case kChrWorkLevelExpSpan: return party(I(0));
    case kChrWorkTypeId: *out = I(m_typeId); return 1;
    case kChrWorkHidden:
      *out = I(m_hideTime > 0.0f || (m_flags & kCharFlagHidden) || m_drawAlpha * m_visibility < 0.001f ? 1 : 0);
      return 1;
    case kChrWorkDefaultAction: *out = I(m_defaultAction); return 1;
    case kChrWorkExpScale: *out = F(1.0f); return 1;
    case kChrWorkBoostTension: {
      GameContext* game = GetCharaArea().game;
      if (SceneLeader(CurrentScene()) == this && Shared().boostFlag && game)
        *out = F(static_cast<float>(game->tensionGaugeValue()) * 0.00001f);
      else
        *out = I(0);
      return 1;
    }
    case kChrWorkScriptFlagC: case kChrWorkScriptFlagD: case kChrWorkScriptFlagE: case kChrWorkScriptFlagF:
      *out = I(w.scriptFlag[2 + code - kChrWorkScriptFlagC]);
      return 1;
    case kChrWorkField205: case kChrWorkField206: case kChrWorkField207:
      *out = F(w.field205[code - kChrWorkField205]);
      return 1;
    case kChrWorkTintClass: *out = I(GetColorClass()); return 1;
    case kChrWorkTimer209Running: *out = I(w.timer209 > 0.0f ? 1 : 0); return 1;
    case kChrWorkTimer210: *out = F(w.timer210); return 1;
    case kChrWorkTimer211: *out = F(w.timer211); return 1;
    case kChrWorkMovementMode: *out = I(w.movementMode); return 1;
    case kChrWorkPlayerFlag213: *out = I(IsPlayerClass() && w.playerFlag213 ? 1 : 0); return 1;
    case kChrWorkNumberWord: *out = I(w.numberWord); return 1;
    case kChrWorkBaseAttack: *out = F(BaseStatus(this).attack); return 1;
    case kChrWorkBaseDefence: *out = F(BaseStatus(this).defence); return 1;
    case kChrWorkPushed: *out = I(w.push.pushed); return 1;
    case kChrWorkPushSide: *out = I(w.push.side); return 1;
    case kChrWorkPusherSpeed: *out = F(w.push.pusherSpeed); return 1;
    case kChrWorkPusherPrevX: case kChrWorkPusherPrevY: case kChrWorkPusherPrevZ:
      *out = F(w.push.pusherPrev[code - kChrWorkPusherPrevX]);
      return 1;
    case kChrWorkPushPlayerContact: *out = I(w.push.playerContact); return 1;
    case kChrWorkPushCloseVertical: *out = I(w.push.closeVertical); return 1;
    case kChrWorkPusherObject: *out = I(w.push.pusherObject); return 1;
    case kChrWorkByte226: case kChrWorkByte227: case kChrWorkByte228:
      *out = I(w.workByte[code - kChrWorkByte226]);
      return 1;
    case kChrWorkPushSlowDown: *out = F(w.push.slowDown); return 1;
    case kChrWorkByte259: case kChrWorkByte260: *out = I(w.workByte[3 + code - kChrWorkByte259]); return 1;
    case kChrWorkTimer261: *out = F(w.timer261); return 1;
    case kChrWorkScriptFlagG: *out = I(w.scriptFlag[6]); return 1;
    case kChrWorkScriptFlagH: *out = I(w.scriptFlag[7]); return 1;
    case kChrWorkScale: *out = F(m_scale / 3.0f + m_sizeFactor * 2.0f / 3.0f); return 1;
    case kChrWorkNumberMiddle: *out = I(w.numberWord % 100000 / 100 * 100); return 1;
    case kChrWorkNumberHigh: *out = I(w.numberWord % 10000000 / 100000 * 100000); return 1;
    case kChrWorkNumberLow: *out = I(w.numberWord % 100); return 1;
    case kChrWorkScriptFlagI: *out = I(w.scriptFlag[8]); return 1;
    case kChrWorkHookShotTarget: {
      int32_t v = 0;
      if (IsPlayerClass() && w.hookShotState > 1 && w.hookShotTarget != 0)
        v = h.hookShotTargetFlags && (h.hookShotTargetFlags(w.hookShotTarget) & 0x400u) ? 2 : 1;
      *out = I(v);
      return 1;
    }
    default: return 0;
  }
}

int32_t CCharMgr::SetChrWork(const ScriptValue* value, int32_t code) {
  CharWork& w = m_work;
  int32_t reg = 0;
  if (const RegisterRange* r = FindRange(code, &reg)) {
    w.reg[reg] = r->isFloat ? std::bit_cast<uint32_t>(WorkFloat(value)) : static_cast<uint32_t>(WorkInt(value));
    return 1;
  }
  if (const BulletAlias* a = FindAlias(code)) {
    WriteAlias(w.bullet, *a, value);
    return 1;
  }
  CharWorkHooks& h = WorkHooks();
  auto party = [&]() {
    if (CharWorkIsParty(this) && h.partyWorkSet) h.partyWorkSet(this, code, value);
    return 1;
  };
  auto flag = [&](uint8_t& f) {
    f = WorkInt(value) != 0 ? 1 : 0;
    return 1;
  };
  const auto i8 = [&]() { return static_cast<int8_t>(WorkInt(value) & 0xFF); };
  switch (code) {
    case kChrWorkAttackAttr: return 1;
    case kChrWorkBattleMode: m_battleMode = PlayerControlFree() ? static_cast<uint8_t>(WorkInt(value)) : 0; return 1;
    case kChrWorkAction: m_action = i8(); return 1;
    case kChrWorkField3: w.field3 = WorkInt(value); return 1;
    case kChrWorkFloating: {
      bool set = WorkInt(value) != 0;
      if (IsMonster() && m_conditions.condTime[6] > 0.0f)
        for (const CharAttrPair& a : m_attrPairs)
          if (a.code == kChrWorkWaveField0) set = false;
      m_flags = set ? (m_flags | kCharFlagFloating) : (m_flags & ~kCharFlagFloating);
      return 1;
    }
    case kChrWorkLevel: SetCharLevel(CurrentScene(), this, WorkInt(value)); return 1;
    case kChrWorkHp: SetBaseHp(this, WorkFloat(value)); return 1;
    case kChrWorkMaxHp: m_baseMaxHp = WorkFloat(value); return 1;
    case kChrWorkPartyField9: return party();
    case kChrWorkBonusMaxHp: case kChrWorkBonusAttack: case kChrWorkBonusDefence: {
      LevelStatus s = BonusStatus(this);
      (code == kChrWorkBonusMaxHp ? s.maxHp : code == kChrWorkBonusAttack ? s.attack : s.defence) = WorkFloat(value);
      StoreBonus(this, s);
      return 1;
    }
    case kChrWorkImmunity: w.immunity = std::fmax(w.immunity, static_cast<float>(WorkInt(value))); return 1;
    case kChrWorkSceneWord: Shared().work25 = i8(); return 1;
    case kChrWorkWaveField0: case kChrWorkWaveField1: case kChrWorkWaveField2: case kChrWorkWaveField3:
      w.field26[code - kChrWorkWaveField0] = WorkInt(value);
      return 1;
    case kChrWorkAnchorX: w.anchor.x = WorkFloat(value); return 1;
    case kChrWorkAnchorY: w.anchor.y = WorkFloat(value); return 1;
    case kChrWorkAnchorZ: w.anchor.z = WorkFloat(value); return 1;
    case kChrWorkAttrBits: if (IsMonster()) SetMonsterAttrBits(this, WorkInt(value)); return 1;
    case kChrWorkAttrOverride: return party();
    case kChrWorkField95: w.field95 = i8(); return 1;
    case kChrWorkField96: w.field96 = i8(); return 1;
    case kChrWorkHoverFactorA: w.hover[0].factorA = WorkFloat(value); return 1;
    case kChrWorkHoverHeightMode: w.hover[0].heightMode = WorkInt(value); return 1;
    case kChrWorkHoverFactorB: w.hover[0].factorB = WorkFloat(value); return 1;
    case kChrWorkBattleHoverFactorA: w.hover[1].factorA = WorkFloat(value); return 1;
    case kChrWorkBattleHoverHeightMode: w.hover[1].heightMode = WorkInt(value); return 1;
    case kChrWorkBattleHoverFactorB: w.hover[1].factorB = WorkFloat(value); return 1;
    case kChrWorkAttackParam1: case kChrWorkAttackParam2:
      w.attackParam[code - kChrWorkAttackParam1] = WorkFloat(value);
      return 1;
    case kChrWorkNoticeRange: w.perception[0] = WorkFloat(value); return 1;
    case kChrWorkPerception3: w.perception[1] = WorkFloat(value); return 1;
    case kChrWorkNoticeAngle: w.perception[2] = WorkFloat(value) * kDegIn; return 1;
    case kChrWorkPerception4: w.perception[3] = WorkFloat(value); return 1;
    case kChrWorkPerceptionMode: w.perceptionMode = WorkInt(value); return 1;
    case kChrWorkTerritoryRadius: w.perception[4] = WorkFloat(value); return 1;
    case kChrWorkFlag149: return flag(w.flag149);
    case kChrWorkScriptFlagA: return flag(w.scriptFlag[0]);
    case kChrWorkScriptFlagB: return flag(w.scriptFlag[1]);
    case kChrWorkAttackParam3: w.attackParam[2] = WorkFloat(value); return 1;
    case kChrWorkCameraFade1: case kChrWorkCameraFade2: return flag(w.fadeFlag[code - kChrWorkCameraFade1]);
    case kChrWorkRadius158: { const float r = WorkFloat(value); w.radius158Sq = r * r; return 1; }
    case kChrWorkMinimapHide: return flag(w.minimapHide);
    case kChrWorkPartyField175: return party();
    case kChrWorkFallingByte: m_falling = static_cast<uint8_t>(WorkInt(value) & 0xFF); return 1;
    case kChrWorkFactor185: w.factor185 = WorkFloat(value); return 1;
    case kChrWorkField191: w.field191 = WorkFloat(value); return 1;
    case kChrWorkField192: w.field192 = WorkFloat(value); return 1;
    case kChrWorkAttackParam4: w.attackParam[3] = WorkFloat(value); return 1;
    case kChrWorkDefaultAction: m_defaultAction = i8(); m_action = m_defaultAction; return 1;
    case kChrWorkExpScale: {
      LevelStatus s = BaseStatus(this);
      s.exp *= WorkFloat(value);
      StoreBaseStatus(this, s);
      return 1;
    }
    case kChrWorkScriptFlagC: case kChrWorkScriptFlagD: case kChrWorkScriptFlagE: case kChrWorkScriptFlagF:
      return flag(w.scriptFlag[2 + code - kChrWorkScriptFlagC]);
    case kChrWorkField205: case kChrWorkField206: case kChrWorkField207:
      w.field205[code - kChrWorkField205] = WorkFloat(value);
      return 1;
    case kChrWorkTintClass: ApplyColorClass(WorkInt(value)); w.tintClass = WorkInt(value); return 1;
    case kChrWorkTimer210: w.timer210 = WorkFloat(value); return 1;
    case kChrWorkTimer211: w.timer211 = WorkFloat(value); return 1;
    case kChrWorkMovementMode:
      w.movementMode = WorkInt(value) == 255 ? w.defaultMovementMode : WorkInt(value);
      return 1;
    case kChrWorkNumberWord: w.numberWord = WorkInt(value); return 1;
    case kChrWorkBaseAttack: case kChrWorkBaseDefence: {
      LevelStatus s = BaseStatus(this);
      (code == kChrWorkBaseAttack ? s.attack : s.defence) = WorkFloat(value);
      StoreBaseStatus(this, s);
      return 1;
    }
    case kChrWorkRadius231: { const float r = WorkFloat(value); w.radius231Sq = r * r; return 1; }
    case kChrWorkAngle232: w.angle232 = WorkFloat(value) * kDegIn; return 1;
    case kChrWorkTimer261: w.timer261 = WorkFloat(value); return 1;
    case kChrWorkScriptFlagG: return flag(w.scriptFlag[6]);
    case kChrWorkIgnorePlayerPush: w.push.ignorePlayer = static_cast<uint8_t>(WorkInt(value) != 0 ? 1 : 0); return 1;
    case kChrWorkScriptFlagH: return flag(w.scriptFlag[7]);
    case kChrWorkScale: m_scale = m_sizeFactor = WorkFloat(value); return 1;
    case kChrWorkPlayerTimer286: if (IsPlayerClass() && m_kind == 1) w.playerTimer286 = 0.0f; return 1;
    case kChrWorkScriptFlagI: return flag(w.scriptFlag[8]);
    default: return 0;
  }
}
