// Act commands: one command starts an attack, unique or death-attack motion, a step or guard,
// sets up a move mode for the behaviour step, switches the target, or changes facing and
// action flags. Also the inline expressions of the act records.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_ai.h"
#include "chara/char_bind.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "libmisc/maths.h"
#include "monster/action_table.h"
#include "monster/monster.h"
#include "monster/monster_internal.h"
#include "table/calc_text.h"

namespace act_command {
namespace {

using namespace monster_shared;

constexpr float kDeg = 0.0174533f;
constexpr float kHalfTurn = 3.141593f;

float Facing(const CCharMgr* c) { return c->m_useAltYaw ? c->m_yawTarget : c->m_yaw; }

// The act target: the monster's target, else the leader.
CCharMgr* ActTarget(CMonster* m) { return m->m_target ? m->m_target : Leader(); }

void ResetSpeedFactors(CMonster* m) {
  m->m_speedMul = m->m_speedMulDefault;
  m->m_turnRate = m->m_turnRateDefault;
}

void ClearMoveParams(CMonster* m) { m->m_actionRange = m->m_orbitAngle = m->m_actionParam = m->m_actionTurn = 0.0f; }

void SpeedFactors(CMonster* m, float p4, float p5) {
  if (p4 != 0.0f) m->m_speedMul *= p4;
  if (p5 != 0.0f) m->m_turnRate *= p5;
}

void MoveFlagsAs133(CMonster* m) {
  m->m_moveFlags |= kCharMoveForward;
  if (m->m_walk) m->m_moveFlags &= ~kCharMoveRun;
  else m->m_moveFlags |= kCharMoveRun;
}

void CheckNan(const Vec4& v) {
  if (std::isnan(v.x)) ErrorLog("nan");
  if (std::isnan(v.y)) ErrorLog("nan");
  if (std::isnan(v.z)) ErrorLog("nan");
}

uint32_t CapsuleMask(CMonster* m) {
  return ((m->m_ms.behaviourFlags & 0x1040u) || (m->m_flags & 0x800000u)) ? 1u : 11u;
}

void StartWarp(CMonster* m, float duration, const Vec4& point) {
  m->m_action = 8;
  m->m_aiTimer = duration;
  m->m_actionPoint = point;
  m->m_warpFade = 1.0f;
  m->m_warpFadeRate = duration != 0.0f ? 2.0f / duration : 2.0f;
}

// The segment from the monster toward the point, extended by twice the radius beyond it;
// true when it hits the map.
bool RayBlocked(CMonster* m, const Vec4& point, uint32_t mask) {
  Vec4 move{point.x - m->m_pos.x, point.y - m->m_pos.y, point.z - m->m_pos.z, 0.0f};
  const float len = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
  if (len > 0.0f) {
    const float k = (len + 2.0f * m->m_radius) / len;
    move.x *= k, move.y *= k, move.z *= k;
  }
  CheckNan(move);
  return MapRayTest(CurrentScene(), m, &m->m_pos, &move, nullptr, nullptr, mask, nullptr) != 0;
}

// A point beside a character: angle = P2 degrees (P2 < 0: a random share of -P2) minus its
// facing, distance P1.
Vec4 PointBeside(const CCharMgr* c, float p1, float p2) {
  const float deg = p2 < 0.0f ? RandomUnitFloat() * -p2 : p2;
  const float a = deg * kDeg - Facing(c);
  const Vec4& at = c->m_pos;
  return Vec4{at.x - std::sin(a) * p1, at.y + std::cos(a) * p1, at.z, at.w};
}

// Act kinds 146-151, 158-160: a new target held for the duration.
void HoldTarget(CMonster* m, CCharMgr* target, float duration) {
  m->m_target = target;
  m->m_mon.targetHoldTime = duration;
}

CCharMgr* MemberByHp(bool highest) {
  CCharMgr* best = nullptr;
  float bestHp = 0.0f;
  for (int32_t r = 0; r < 20; ++r) {
    CCharMgr* c = MemberRecordChr(r);
    if (!c) continue;
    const float hp = c->GetHP();
    if (highest ? hp <= 0.0f : hp >= 999999.0f) continue;
    if (!best || (highest ? hp > bestHp : hp < bestHp)) best = c, bestHp = hp;
  }
  return best;
}

// Runs the kind; false when the command did not start.
bool RunKind(CMonster* m, int32_t kind, float duration, float p1, float p2, float p3, float p4, float p5) {
  char name[32];
  CCharMgr* target = ActTarget(m);
  if (kind == 0 || kind == 156 || kind == 157) return true;
  if (kind >= 1 && kind <= 99) {
    std::snprintf(name, sizeof name, "ANI_ATK%d", kind);
    return RequestMotion(m, name);
  }
  if (kind >= 100 && kind <= 119) {
    std::snprintf(name, sizeof name, "ANI_UNI%d", kind - 99);
    return RequestMotion(m, name);
  }
  if (kind >= 120 && kind <= 127) {
    const int32_t n = kind - 119;
    std::snprintf(name, sizeof name, "ANI_DEATHATK%d_S", n);
    if (!RequestMotion(m, name)) return false;
    DeathAttackSlot& slot = m->m_mon.deathAttacks[n - 1];
    slot.active = 1;
    slot.remaining = slot.startDuration = duration;
    slot.damageThreshold = static_cast<int32_t>(p2);
    slot.hitThreshold = static_cast<int16_t>(static_cast<int32_t>(p3));
    slot.bodyPart = static_cast<int8_t>(static_cast<int32_t>(p1));
    // A part the monster does not have reads -1 when tested: nothing to clear.
    CCharMgr* counted = slot.bodyPart < 0 ? static_cast<CCharMgr*>(m) : GetSubPart(m, slot.bodyPart);
    if (counted) {
      counted->m_hit.stats.count.store(0);
      counted->m_hit.stats.total.store(0.0f);
    }
    m->m_mon.pendingDeathAttack = &slot;
    return true;
  }
  static const char* const kSteps[4] = {"ANI_STEP_B", "ANI_STEP_F", "ANI_STEP_R", "ANI_STEP_L"};
  if (kind >= 128 && kind <= 131) return RequestMotion(m, kSteps[kind - 128]);
  switch (kind) {
    case 132:
      return RequestMotion(m, "ANI_GUARD");
    case 133:
      MoveFlagsAs133(m);
      m->m_aiTimer = duration;
      m->m_action = 1;
      SetupMonsterMove(m, 1, p1, p2, p3, p4, p5);
      return true;
    case 134:
      m->m_moveFlags &= ~(kCharMoveRun | kCharMoveForward | kCharMoveTurn);
      m->m_aiTimer = duration;
      m->m_action = 2;
      SetupMonsterMove(m, 2, p1, p2, p3, p4, p5);
      return true;
    case 135:
      m->m_moveFlags = (m->m_moveFlags & ~kCharMoveRun) | kCharMoveTurn;
      m->m_aiTimer = duration;
      m->m_action = 3;
      SetupMonsterMove(m, 3, p1, p2, p3, p4, p5);
      return true;
    case 136:
    case 142:
    case 174:
    case 176: {
      const int32_t mode = kind == 136 ? 4 : kind == 142 ? 7 : kind == 174 ? 13 : 14;
      m->m_aiTimer = duration;
      m->m_action = mode;
      SetupMonsterMove(m, mode, p1, p2, p3, p4, p5);
      return true;
    }
    case 137:
    case 138:
      m->m_aiTimer = duration;
      m->m_action = 9;
      SetupMonsterMove(m, 9, kind == 137 ? p1 : p1 + Facing(m) * 57.29578f, p2, p3, p4, p5);
      return true;
    case 139: {
      if (!target) return false;
      const Vec4 point = PointBeside(target, p1, p2);
      const float radius = m->m_scale * m->m_radius + 0.1f;
      const Vec4 to{point.x, point.y, point.z, 0.0f};
      CheckNan(Vec4{point.x - m->m_pos.x, point.y - m->m_pos.y, point.z - m->m_pos.z, 0.0f});
      if (MapCapsuleTest(CurrentScene(), m, &m->m_pos, &to, radius, m, CapsuleMask(m), nullptr, nullptr, 0, 0) != 0)
        return false;
      StartWarp(m, duration, point);
      return true;
    }
    case 140: {
      const Vec4 point{p1, p2, p3, 0.0f};
      const bool free = (m->m_ms.behaviourFlags & (0x1040u | 0x4000u)) || (m->m_flags & 0x800000u) ||
                        (m->m_flags3 & 0x80000u);
      if (!free && RayBlocked(m, point, (m->m_flags & 0x800000u) ? 1u : 11u)) return false;
      StartWarp(m, duration, point);
      m->m_actionRange = p4;
      if (p5 != 0.0f) RequestMotion(m, "ANI_WARP");
      return true;
    }
    case 141: {
      const Vec4 point = PointBeside(m, p1, p2);
      if (RayBlocked(m, point, CapsuleMask(m))) return false;
      StartWarp(m, duration, point);
      return true;
    }
    case 143:
    case 144:
    case 145:
    case 177: {
      m->m_action = 7;
      m->m_aiTimer = duration;
      if (kind == 143) {
        m->m_actionPoint = Vec4{p1, p2, 0.0f, 0.0f};
        if (p3 != 0.0f) m->m_actionRange = p3;
      } else if (kind == 144) {
        const float a = p2 * kDeg - Facing(m);
        m->m_actionPoint = Vec4{m->m_pos.x - std::sin(a) * p1, m->m_pos.y + std::cos(a) * p1, m->m_pos.z, 0.0f};
      } else if (kind == 145) {
        m->m_actionPoint = Vec4{m->m_pos.x + p1, m->m_pos.y + p2, m->m_pos.z + p3, 0.0f};
      } else {
        const float deg = p2 + RandomUnitFloat() * 2.0f * p3 - p3;
        Vec4 base{};
        float a;
        if (target && target != Leader()) {
          base = target->m_pos;
          a = deg * kDeg - Facing(target);
        } else {
          const CharWorkHooks& h = GetCharaArea().workHooks;
          Vec4 eye{};
          if (!(h.cameraPoints && h.cameraPoints(CurrentScene(), &base, &eye)) && target) base = target->m_pos;
          const float yaw = h.cameraYaw ? h.cameraYaw(CurrentScene()) : GetCharaArea().moveHooks.cameraYaw;
          a = deg * kDeg + yaw;
        }
        m->m_actionPoint = Vec4{base.x - std::sin(a) * p1, base.y + std::cos(a) * p1, base.z, 0.0f};
      }
      SpeedFactors(m, p4, p5);
      return true;
    }
    case 146:
    case 152:
    case 147:
    case 148:
    case 149:
    case 150:
    case 151: {
      const int32_t record = kind == 146 || kind == 152 ? 0 : kind == 147 ? 2 : kind == 148 ? 1 : kind - 146;
      CCharMgr* c = MemberRecordChr(record);
      HoldTarget(m, c ? c : Leader(), duration);
      return true;
    }
    case 158:
      HoldTarget(m, LeaderOrFirstMember(), duration);
      return true;
    case 159:
    case 160:
      HoldTarget(m, MemberByHp(kind == 160), duration);
      return true;
    case 161:
      m->m_lookKind = 1;
      m->m_lookTimer = duration != 0.0f ? duration : 999999.0f;
      return true;
    case 162:
      m->m_yaw = m->m_yawGoal = m->m_yawTarget;
      m->m_lookKind = 0;
      m->m_lookTimer = 30.0f;
      return true;
    case 163:
      if (target) target->m_hit.stats.perHit.store(0);
      return true;
    case 164:
      m->SetPos(p1, p2, p3);
      return true;
    case 165:
    case 166:
      MoveFlagsAs133(m);
      m->m_aiTimer = duration;
      m->m_action = kind == 165 ? 10 : 11;
      SetupMonsterMove(m, m->m_action, p1, p2, p3, p4, p5);
      if (kind == 165) {
        m->m_lookKind = 2;
        m->m_lookTimer = duration + 1.0f;
      }
      return true;
    case 167:
      m->m_moveFlags |= kCharMoveRun | kCharMoveForward;
      m->m_aiTimer = duration;
      m->m_action = 12;
      SetupMonsterMove(m, 12, p1, p2, p3, p4, p5);
      m->m_lookKind = 2;
      m->m_lookTimer = duration + 1.0f;
      return true;
    case 168:
      m->m_walk = 1;
      return true;
    case 169:
      m->m_walk = 0;
      return true;
    case 170:
    case 171:
    case 172:
    case 173:
      m->m_specialAction = kind - 169;
      m->m_actionRange = duration;
      m->m_orbitAngle = p1;
      m->m_actionParam = p2;
      m->m_actionTurn = p3;
      return true;
    case 175:
      m->m_moveFlags |= kCharMoveRun | kCharMoveForward;
      m->m_aiTimer = duration != 0.0f ? duration : 99999.0f;
      m->m_action = 1;
      SetupMonsterMove(m, 1, p1, p2, p3, p4, p5);
      m->m_orbitAngle = 1.0f;
      if (p2 != 0.0f) m->m_speedMul *= p2;
      if (p3 != 0.0f) m->m_turnRate *= p3;
      return true;
    default:
      ErrorLog("Error!! act_command miss\n");
      return true;
  }
}

// Codes that carry an operand after them, and its size.
int32_t OperandBytes(uint16_t code, const uint8_t* at, const uint8_t* end) {
  switch (code) {
    case kCalcInt:
    case kCalcFloat:
      return 4;
    case kCalcSymbol:
    case kCalcSelectChara:
    case kCalcIsExistAnime:
    case kCalcIsMapName:
    case kCalcIsExistChara:
      if (end - at < 4) return 4;
      return static_cast<int32_t>(std::min<uint32_t>(ReadLeU32(at), 0x10000u)) + 4;
    default:
      return 0;
  }
}

// The program ends within the field's codes.
bool EndsInField(const uint8_t* expr) {
  const uint8_t* pc = expr;
  const uint8_t* end = expr + kActExprBytes;
  while (end - pc >= 2) {
    const uint16_t code = ReadLeU16(pc);
    pc += 2;
    if (code == kCalcEnd) return true;
    pc += OperandBytes(code, pc, end);
  }
  return false;
}

}  // namespace
}  // namespace act_command

bool ActExpressionFits(const uint8_t* expr) { return !expr || expr[0] == 0 || act_command::EndsInField(expr); }

float EvalActExpression(CMonster* m, const uint8_t* expr) {
  if (!expr || expr[0] == 0) return 0.0f;
  if (!act_command::EndsInField(expr)) {
    ErrorLog("act expression runs past its field\n");
    return 0.0f;
  }
  ScriptValue v{};
  CalcText::Exec(&v, expr, nullptr, nullptr, m, CalcSymbolValue, nullptr, kActExprBytes);
  return v.isFloat ? v.f : static_cast<float>(v.i);
}

void ChooseMonsterAttack(CMonster* m, const MonsterActEntry* r, int32_t direct, float p1, float p2, float p3, float p4,
                         float p5) {
  using namespace act_command;
  if (!m || !r) return;
  m->m_mon.waitTime = static_cast<float>(r->waitTime);
  const float duration = static_cast<float>(r->duration);
  ClearMoveParams(m);
  ResetSpeedFactors(m);
  if (!direct) {
    p1 = EvalActExpression(m, r->expr[0]);
    p2 = EvalActExpression(m, r->expr[1]);
    p3 = EvalActExpression(m, r->expr[2]);
    p4 = p5 = 0.0f;
  }
  m->m_ms.actKind = r->actKind;
  const bool started = RunKind(m, r->actKind, duration, p1, p2, p3, p4, p5);
  if (m->m_ms.reportByte == 1) m->m_ms.reportByte = started ? 2 : 0;
  m->m_ms.prevMoveParams[0] = m->m_actionRange;
  m->m_ms.prevMoveParams[1] = m->m_orbitAngle;
  m->m_ms.prevMoveParams[2] = m->m_actionParam;
  m->m_ms.prevMoveParams[3] = m->m_actionTurn;
  m->m_ms.prevAction = m->m_action;
  SettleMotionSlots(m, 0.0f);
}

void RunActCommand(CMonster* m, int32_t actKind, float duration, float p1, float p2, float p3, float p4, float p5) {
  MonsterActEntry r{};
  r.actKind = actKind;
  r.duration = static_cast<int32_t>(duration);
  ChooseMonsterAttack(m, &r, 1, p1, p2, p3, p4, p5);
}

void SetupMonsterMove(CMonster* m, int32_t mode, float p1, float p2, float p3, float p4, float p5) {
  using namespace act_command;
  CCharMgr* ref = ActTarget(m);
  ClearMoveParams(m);
  ResetSpeedFactors(m);
  switch (mode) {
    case 1:
      m->m_actionRange = p1;
      SpeedFactors(m, p4, p5);
      break;
    case 2:
      m->m_actionYaw = p1;
      break;
    case 3:
      m->m_actionRange = p1;
      m->m_actionTurn = m->m_turnRate * (p5 != 0.0f ? p5 : 1.0f);
      break;
    case 4:
      m->m_actionRange = p1;
      break;
    case 7:
      if (ref) {
        const float a = p2 * kDeg - Facing(ref);
        m->m_actionPoint = Vec4{ref->m_pos.x - std::sin(a) * p1, ref->m_pos.y + std::cos(a) * p1, ref->m_pos.z, 0.0f};
      } else {
        m->m_actionPoint = m->m_pos;
      }
      SpeedFactors(m, p4, p5);
      break;
    case 9:
      m->m_actionYaw = WrapYaw(p1 * kDeg);
      m->m_actionTurn = m->m_turnRate * (p5 != 0.0f ? p5 : 1.0f);
      break;
    case 10:
    case 11: {
      m->m_orbitStep = 0;
      m->m_orbitAngle = 0.0f;
      const int32_t prevDir = static_cast<int32_t>(m->m_ms.prevMoveParams[2]);
      const bool circling = (m->m_action == 10 || m->m_action == 11) &&
                            (m->m_ms.prevAction == 10 || m->m_ms.prevAction == 11);
      if (p1 != 0.0f) {
        m->m_actionParam = p1 > 0.0f ? 1.0f : -1.0f;
      } else if (circling && prevDir != 0 && Permille() < 900) {
        m->m_actionParam = static_cast<float>(prevDir);
      } else {
        m->m_actionParam = (hal::CrtRand() & 1) ? 1.0f : -1.0f;
      }
      if (p2 != 0.0f) m->m_speedMul *= p2;
      if (p3 != 0.0f) m->m_turnRate *= p3;
      if (ref) {
        const float dx = ref->m_pos.x - m->m_pos.x, dy = ref->m_pos.y - m->m_pos.y;
        m->m_actionRange = -kHalfTurn - SafeAtan2(dx, dy);
        m->m_actionTurn = std::sqrt(dx * dx + dy * dy);
      } else {
        m->m_actionRange = -kHalfTurn;
        m->m_actionTurn = std::sqrt(m->m_refDistXY2);
      }
      if (mode == 10) {
        m->m_lookKind = 2;
        m->m_lookTimer = 1.0f;
      }
      break;
    }
    case 12: {
      float dist = 0.0f;
      if (ref) {
        const float dx = ref->m_pos.x - m->m_pos.x, dy = ref->m_pos.y - m->m_pos.y, dz = ref->m_pos.z - m->m_pos.z;
        dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      m->m_actionRange = p1 != 0.0f ? p1 : dist;
      m->m_orbitAngle = p2 != 0.0f ? p2 : 0.5f;
      m->m_actionParam = m->m_speedMul * (p3 != 0.0f ? p3 : 1.0f);
      m->m_actionTurn = m->m_turnRate * (p5 != 0.0f ? p5 : 1.0f);
      break;
    }
    case 13:
    case 14:
      if (p1 != 0.0f) {
        m->m_speedMul *= p1;
        m->m_turnRate *= p1;
      }
      break;
    default:
      break;
  }
}
