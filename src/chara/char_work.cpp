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
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/fishing_system.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "game/scene_state.h"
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
    {113, Alias::kInt, FB_FIELD(effectId)},         {114, Alias::kFloat, FB_FIELD(offset.x)},
    {115, Alias::kFloat, FB_FIELD(offset.y)},       {116, Alias::kFloat, FB_FIELD(offset.z)},
    {117, Alias::kDegrees, FB_FIELD(yaw)},          {118, Alias::kDegrees, FB_FIELD(pitch)},
    {119, Alias::kFloat, FB_FIELD(speed)},          {120, Alias::kFloat, FB_FIELD(accel)},
    {121, Alias::kFloat, FB_FIELD(gravity)},        {122, Alias::kInt, FB_FIELD(flags)},
    {123, Alias::kFloat, FB_FIELD(lifeTime)},       {124, Alias::kFloat, FB_FIELD(afterTime)},
    {125, Alias::kFloat, FB_FIELD(damageA)},        {126, Alias::kFloat, FB_FIELD(damageB)},
    {127, Alias::kInt, FB_FIELD(damageC)},          {128, Alias::kInt, FB_FIELD(damageD)},
    {129, Alias::kInt, FB_FIELD(damageE)},          {130, Alias::kFloat, FB_FIELD(spin)},
    {131, Alias::kFloat, FB_FIELD(spinChange)},     {132, Alias::kFloat, FB_FIELD(chaseTurn)},
    {133, Alias::kFloat, FB_FIELD(chasePitchTurn)}, {134, Alias::kFloat, FB_FIELD(chaseInterval)},
    {135, Alias::kFloat, FB_FIELD(chaseStart)},     {136, Alias::kFloat, FB_FIELD(chaseEnd)},
    {137, Alias::kInt, FB_FIELD(dropA)},            {138, Alias::kInt, FB_FIELD(dropB)},
    {139, Alias::kInt, FB_FIELD(dropC)},            {140, Alias::kInt, FB_FIELD(dropD)},
    {141, Alias::kFloat, FB_FIELD(dropE)},          {161, Alias::kFloat, FB_FIELD(rampTurnFrom)},
    {162, Alias::kFloat, FB_FIELD(rampTurnTo)},     {163, Alias::kFloat, FB_FIELD(rampPitchFrom)},
    {164, Alias::kFloat, FB_FIELD(rampPitchTo)},    {165, Alias::kFloat, FB_FIELD(rampStart)},
    {166, Alias::kFloat, FB_FIELD(rampEnd)},        {167, Alias::kFloat, FB_FIELD(reflectFactor)},
    {168, Alias::kFloat, FB_FIELD(reflectStep)},    {169, Alias::kFloat, FB_FIELD(reflectStopSpeed)},
    {170, Alias::kFlag, FB_FIELD(reflectFlag)},     {173, Alias::kFloat, FB_FIELD(scaleA)},
    {174, Alias::kFloat, FB_FIELD(scaleB)},         {182, Alias::kFloat, FB_FIELD(chaseOffset.x)},
    {183, Alias::kFloat, FB_FIELD(chaseOffset.y)},  {184, Alias::kFloat, FB_FIELD(chaseOffset.z)},
    {193, Alias::kFloat, FB_FIELD(fixedValue)},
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
    {30, 0, 16, true}, {46, 16, 16, false}, {233, 32, 10, true},
    {243, 42, 15, false}, {265, 57, 10, true}, {275, 67, 10, false},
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

int32_t FishingPose() {
  GameContext* game = GetCharaArea().game;
  if (!game) return 0;
  const FishingSystem& f = game->fishing;
  const int32_t state = f.fishingState.load(std::memory_order_relaxed);
  // The running game's phase, stage, step, catch flags and result word are not kept by the
  // fishing record yet; they read 0.
  constexpr int32_t phase = 0, stage = 0, step = 0, catchFlags = 0, result = 0;
  static constexpr int32_t kPhaseCodes[8] = {1, 3, 4, 2, 13, 14, 15, 16};
  if (state == 14 || state == 15 || state == 16) return kPhaseCodes[phase];
  if (state == 17 || state == 19) {
    if (f.mode == 1) return stage == 3 ? 12 : step == 0 ? 5 : step == 1 ? 6 : 7;
    if (f.mode == 2) return (catchFlags & 2) ? 18 : 9;
    if (f.mode == 3) return 11;
    return 0;
  }
  if ((state == 12 || state == 18) && result == 7) return 17;
  return 0;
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
  std::memcpy(c->m_statusBonus, &s, sizeof s);
  c->m_bonusHp = s.hp;
}

float LevelOf(CCharMgr* c) { return GetStatusValue(c, 0); }

}  // namespace

int32_t WorkRound(float x) {
  if (std::isnan(x)) {
    if (!GetCharaArea().workNanLogged.exchange(1, std::memory_order_relaxed)) ErrorLog("nan\n");
    return 0;
  }
  return RoundToInt(x);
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
    case 0: return party(I(0));
    case 1:
      if (IsPlayerClass()) {
        if (!PlayerControlFree()) w.battleMode = 0;
        *out = I(w.battleMode);
      } else if (IsMonster()) {
        *out = I(m_aiState >= 5 && m_aiState <= 9 ? 1 : 0);
      }
      return 1;
    case 2: *out = I(static_cast<int8_t>(m_action)); return 1;
    case 3: *out = I(w.field3); return 1;
    case 4: *out = I((m_flags & 0x80u) ? 1 : 0); return 1;
    case 5: *out = F(LevelOf(this)); return 1;
    case 6:
      if ((StopWord() & 3u) == 3u) {
        *out = F(ShownMaxHp(this));
        return 1;
      }
      *out = F(ShownHp(this));
      return 1;
    case 7: *out = F(ShownMaxHp(this)); return 1;
    case 8: case 13: case 14: *out = I(0); return 1;
    case 9: return party(I(0));
    case 10: *out = F(BonusStatus(this).maxHp); return 1;
    case 11: *out = F(BonusStatus(this).attack); return 1;
    case 12: *out = F(BonusStatus(this).defence); return 1;
    case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: return party(I(-1));
    case 24: *out = F(GetInvincibleTime()); return 1;
    case 25: *out = I(Shared().work25); return 1;
    case 26: case 27: case 28: case 29: *out = I(w.field26[code - 26]); return 1;
    case 66: *out = F(w.anchor.x); return 1;
    case 67: *out = F(w.anchor.y); return 1;
    case 68: *out = F(w.anchor.z); return 1;
    case 69: *out = I(!m_onGround && !m_falling && m_vSpeed > 0.0f ? 1 : 0); return 1;
    case 70: *out = I(m_falling || (!m_onGround && m_vSpeed <= 0.0f) ? 1 : 0); return 1;
    case 71: *out = I(BaseStatus(this).classWord >= 2 ? 1 : 0); return 1;
    case 72: *out = IsPlayerClass() ? F(w.playerWork72) : I(0); return 1;
    case 73: *out = I(IsPlayerClass() ? w.playerWork73 : 0); return 1;
    case 74: *out = I(m_onGround ? 1 : 0); return 1;
    case 75: *out = F(m_vSpeed); return 1;
    case 76: *out = I(static_cast<int32_t>(m_flags)); return 1;
    case 77: *out = I(IsMonster() ? MonsterAttrBits(this) : 0); return 1;
    case 78: *out = F(Cached(this, 0, LeaderDistance)); return 1;
    case 79: *out = F(Cached(this, 1, TargetDistance)); return 1;
    case 80: *out = F(Cached(this, 2, LookAtDistance)); return 1;
    case 81: return party(I(0));
    case 82: *out = I(w.aiWordA != 0 ? w.aiWordA : w.aiWordB); return 1;
    case 83: *out = I(w.defaultMovementMode); return 1;
    case 84: *out = I(m_killerTypeId); return 1;
    case 85: *out = I(w.link ? 1 : 0); return 1;
    case 86: *out = I(h.groundKind ? h.groundKind(this) : 0); return 1;
    case 87: case 88: case 89: case 90: case 91:
      *out = I(StatusValueToLevel(static_cast<uint32_t>(code - 87), m_conditions.condTime[code - 87]));
      return 1;
    case 94: *out = I(SceneLeader(CurrentScene()) == this ? Shared().work94 : 0); return 1;
    case 95: *out = I(w.field95); return 1;
    case 96: *out = I(w.field96); return 1;
    case 97: *out = F(w.hover[0].factorA); return 1;
    case 98: *out = I(w.hover[0].heightMode); return 1;
    case 99: *out = F(w.hover[0].factorB); return 1;
    case 100: *out = F(w.hover[1].factorA); return 1;
    case 101: *out = I(w.hover[1].heightMode); return 1;
    case 102: *out = F(w.hover[1].factorB); return 1;
    case 103: {
      CCharMgr* leader = SceneLeader(CurrentScene());
      *out = F(!leader || leader == this ? 0.0f : leader->GetPos()->z - pos.z);
      return 1;
    }
    case 104: {
      CCharMgr* t = GetTarget();
      Vec4 body{};
      if (t) t->GetBodyPoint(&body);
      *out = F(t ? body.z - pos.z : 0.0f);
      return 1;
    }
    case 105: {
      Vec4 look, eye;
      CameraPoints(&look, &eye);
      *out = F(look.z - pos.z);
      return 1;
    }
    case 106:
      if (!m_onGround) w.refValue = m_lastGroundPos.z - pos.z;
      *out = F(w.refValue);
      return 1;
    case 107: *out = F(m_jumpSpeed); return 1;
    case 108: *out = I(w.attackWord); return 1;
    case 109: *out = I(w.animWait ? 1 : 0); return 1;
    case 110: *out = I(m_conditions.condTime[6] > 0.0f || m_stunAccum > 0 ? 1 : 0); return 1;
    case 111: case 112: *out = F(w.attackParam[code - 111]); return 1;
    case 142: {
      const Vec4 from{pos.x, pos.y, pos.z + 0.5f, 0.0f}, to{pos.x, pos.y, pos.z + 0.5f - 1000.0f, 0.0f};
      Vec4 hit{};
      *out = F(h.mapRayTest && h.mapRayTest(this, &from, &to, &hit) ? pos.z - hit.z : 1000.0f);
      return 1;
    }
    case 143: *out = F(w.perception[0]); return 1;
    case 144: *out = F(w.perception[1]); return 1;
    case 145: *out = F(w.perception[2] * kDegOut); return 1;
    case 146: *out = F(w.perception[3]); return 1;
    case 147: *out = I(w.perceptionMode); return 1;
    case 148: *out = F(w.perception[4]); return 1;
    case 149: *out = I(w.flag149); return 1;
    case 150: *out = I(w.flag149 || w.flag150 ? 1 : 0); return 1;
    case 151: *out = F(pos.z - std::fmax(w.height151, w.secondHeight)); return 1;
    case 152: *out = I(w.scriptFlag[0]); return 1;
    case 153: *out = I(w.flinchAttacker); return 1;
    case 154: *out = I(w.scriptFlag[1]); return 1;
    case 155: *out = F(w.attackParam[2]); return 1;
    case 156: case 157: *out = I(w.fadeFlag[code - 156]); return 1;
    case 158: *out = F(std::sqrt(w.radius158Sq)); return 1;
    case 159: *out = I(FishingPose()); return 1;
    case 171: *out = F(Cached(this, 3, TargetDistanceXY)); return 1;
    case 172: *out = I(w.minimapHide); return 1;
    case 175: return party(I(0));
    case 176: *out = I(m_falling); return 1;
    case 177: *out = F(w.moveAngle * kDegOut); return 1;
    case 178: case 179: {
      CCharMgr* t = code == 179 ? GetTarget() : nullptr;
      if (!t) t = SceneLeader(CurrentScene());
      const float f = m_yaw;
      const float tx = t ? t->GetPos()->x : pos.x + std::sin(f), ty = t ? t->GetPos()->y : pos.y - std::cos(f);
      *out = F(Bearing(this, tx, ty));
      return 1;
    }
    case 180: {
      Vec4 look, eye;
      CameraPoints(&look, &eye);
      *out = F(Bearing(this, eye.x, eye.y));
      return 1;
    }
    case 181: *out = F(Wrap(-CameraYaw() - m_yaw) * kDegOut); return 1;
    case 185: *out = F(w.factor185); return 1;
    case 186: *out = I(m_lastAttacker ? m_lastAttacker->m_typeId : -1); return 1;
    case 187: *out = F(pos.x); return 1;
    case 188: *out = F(pos.y); return 1;
    case 189: *out = F(pos.z); return 1;
    case 190: *out = F(GetYaw() * kDegOut); return 1;
    case 191: *out = F(w.field191); return 1;
    case 192: *out = F(w.field192); return 1;
    case 194: *out = F(w.attackParam[3]); return 1;
    case 195: return party(I(0));
    case 196: *out = I(m_typeId); return 1;
    case 197:
      *out = I(m_hideTime > 0.0f || (m_flags & 0x4u) || m_drawAlpha * m_visibility < 0.001f ? 1 : 0);
      return 1;
    case 198: *out = I(m_defaultAction); return 1;
    case 199: *out = F(1.0f); return 1;
    case 200: {
      GameContext* game = GetCharaArea().game;
      if (SceneLeader(CurrentScene()) == this && Shared().boostFlag && game)
        *out = F(static_cast<float>(GetFlag(game, 545)) * 0.00001f);
      else
        *out = I(0);
      return 1;
    }
    case 201: case 202: case 203: case 204: *out = I(w.scriptFlag[2 + code - 201]); return 1;
    case 205: case 206: case 207: *out = F(w.field205[code - 205]); return 1;
    case 208: *out = I(GetColorClass()); return 1;
    case 209: *out = I(w.timer209 > 0.0f ? 1 : 0); return 1;
    case 210: *out = F(w.timer210); return 1;
    case 211: *out = F(w.timer211); return 1;
    case 212: *out = I(w.movementMode); return 1;
    case 213: *out = I(IsPlayerClass() && w.playerFlag213 ? 1 : 0); return 1;
    case 214: *out = I(w.numberWord); return 1;
    case 215: *out = F(BaseStatus(this).attack); return 1;
    case 216: *out = F(BaseStatus(this).defence); return 1;
    case 217: *out = I(w.push.pushed); return 1;
    case 218: *out = I(w.push.side); return 1;
    case 219: *out = F(w.push.pusherSpeed); return 1;
    case 220: case 221: case 222: *out = F(w.push.pusherPrev[code - 220]); return 1;
    case 223: *out = I(w.push.playerContact); return 1;
    case 224: *out = I(w.push.closeVertical); return 1;
    case 225: *out = I(w.push.pusherObject); return 1;
    case 226: case 227: case 228: *out = I(w.workByte[code - 226]); return 1;
    case 258: *out = F(w.push.slowDown); return 1;
    case 259: case 260: *out = I(w.workByte[3 + code - 259]); return 1;
    case 261: *out = F(w.timer261); return 1;
    case 262: *out = I(w.scriptFlag[6]); return 1;
    case 264: *out = I(w.scriptFlag[7]); return 1;
    case 285: *out = F(m_scale / 3.0f + m_sizeFactor * 2.0f / 3.0f); return 1;
    case 287: *out = I(w.numberWord % 100000 / 100 * 100); return 1;
    case 288: *out = I(w.numberWord % 10000000 / 100000 * 100000); return 1;
    case 289: *out = I(w.numberWord % 100); return 1;
    case 290: *out = I(w.scriptFlag[8]); return 1;
    case 291: {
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
    case 0: return 1;
    case 1: w.battleMode = PlayerControlFree() ? static_cast<uint8_t>(WorkInt(value)) : 0; return 1;
    case 2: m_action = i8(); return 1;
    case 3: w.field3 = WorkInt(value); return 1;
    case 4: {
      bool set = WorkInt(value) != 0;
      if (IsMonster() && m_conditions.condTime[6] > 0.0f)
        for (const CharAttrPair& a : m_attrPairs)
          if (a.code == 26) set = false;
      m_flags = set ? (m_flags | 0x80u) : (m_flags & ~0x80u);
      return 1;
    }
    case 5: SetCharLevel(CurrentScene(), this, WorkInt(value)); return 1;
    case 6: SetBaseHp(this, WorkFloat(value)); return 1;
    case 7: m_baseMaxHp = WorkFloat(value); return 1;
    case 9: return party();
    case 10: case 11: case 12: {
      LevelStatus s = BonusStatus(this);
      (code == 10 ? s.maxHp : code == 11 ? s.attack : s.defence) = WorkFloat(value);
      StoreBonus(this, s);
      return 1;
    }
    case 24: w.immunity = std::fmax(w.immunity, static_cast<float>(WorkInt(value))); return 1;
    case 25: Shared().work25 = i8(); return 1;
    case 26: case 27: case 28: case 29: w.field26[code - 26] = WorkInt(value); return 1;
    case 66: w.anchor.x = WorkFloat(value); return 1;
    case 67: w.anchor.y = WorkFloat(value); return 1;
    case 68: w.anchor.z = WorkFloat(value); return 1;
    case 77: if (IsMonster()) SetMonsterAttrBits(this, WorkInt(value)); return 1;
    case 81: return party();
    case 95: w.field95 = i8(); return 1;
    case 96: w.field96 = i8(); return 1;
    case 97: w.hover[0].factorA = WorkFloat(value); return 1;
    case 98: w.hover[0].heightMode = WorkInt(value); return 1;
    case 99: w.hover[0].factorB = WorkFloat(value); return 1;
    case 100: w.hover[1].factorA = WorkFloat(value); return 1;
    case 101: w.hover[1].heightMode = WorkInt(value); return 1;
    case 102: w.hover[1].factorB = WorkFloat(value); return 1;
    case 111: case 112: w.attackParam[code - 111] = WorkFloat(value); return 1;
    case 143: w.perception[0] = WorkFloat(value); return 1;
    case 144: w.perception[1] = WorkFloat(value); return 1;
    case 145: w.perception[2] = WorkFloat(value) * kDegIn; return 1;
    case 146: w.perception[3] = WorkFloat(value); return 1;
    case 147: w.perceptionMode = WorkInt(value); return 1;
    case 148: w.perception[4] = WorkFloat(value); return 1;
    case 149: return flag(w.flag149);
    case 152: return flag(w.scriptFlag[0]);
    case 154: return flag(w.scriptFlag[1]);
    case 155: w.attackParam[2] = WorkFloat(value); return 1;
    case 156: case 157: return flag(w.fadeFlag[code - 156]);
    case 158: { const float r = WorkFloat(value); w.radius158Sq = r * r; return 1; }
    case 172: return flag(w.minimapHide);
    case 175: return party();
    case 176: m_falling = static_cast<uint8_t>(WorkInt(value) & 0xFF); return 1;
    case 185: w.factor185 = WorkFloat(value); return 1;
    case 191: w.field191 = WorkFloat(value); return 1;
    case 192: w.field192 = WorkFloat(value); return 1;
    case 194: w.attackParam[3] = WorkFloat(value); return 1;
    case 198: m_defaultAction = i8(); m_action = m_defaultAction; return 1;
    case 199: {
      LevelStatus s = BaseStatus(this);
      s.exp *= WorkFloat(value);
      StoreBaseStatus(this, s);
      return 1;
    }
    case 201: case 202: case 203: case 204: return flag(w.scriptFlag[2 + code - 201]);
    case 205: case 206: case 207: w.field205[code - 205] = WorkFloat(value); return 1;
    case 208: ApplyColorClass(WorkInt(value)); w.tintClass = WorkInt(value); return 1;
    case 210: w.timer210 = WorkFloat(value); return 1;
    case 211: w.timer211 = WorkFloat(value); return 1;
    case 212: w.movementMode = WorkInt(value) == 255 ? w.defaultMovementMode : WorkInt(value); return 1;
    case 214: w.numberWord = WorkInt(value); return 1;
    case 215: case 216: {
      LevelStatus s = BaseStatus(this);
      (code == 215 ? s.attack : s.defence) = WorkFloat(value);
      StoreBaseStatus(this, s);
      return 1;
    }
    case 231: { const float r = WorkFloat(value); w.radius231Sq = r * r; return 1; }
    case 232: w.angle232 = WorkFloat(value) * kDegIn; return 1;
    case 261: w.timer261 = WorkFloat(value); return 1;
    case 262: return flag(w.scriptFlag[6]);
    case 263: w.push.ignorePlayer = static_cast<uint8_t>(WorkInt(value) != 0 ? 1 : 0); return 1;
    case 264: return flag(w.scriptFlag[7]);
    case 285: m_scale = m_sizeFactor = WorkFloat(value); return 1;
    case 286: if (IsPlayerClass() && m_kind == 1) w.playerTimer286 = 0.0f; return 1;
    case 290: return flag(w.scriptFlag[8]);
    default: return 0;
  }
}
