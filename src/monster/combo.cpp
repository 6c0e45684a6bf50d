// The combo queue bosses fill and run one step per idle moment, and the death attacks:
// charged attacks that fire when their time runs out unless the players break them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_ai.h"
#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "monster/monster.h"
#include "monster/monster_area.h"

namespace combo {
namespace {

// Ends the current facing mode when asked and takes the override, the facing time at least 2.
void ApplyFacingOverride(CMonster* m, int32_t mode, bool endFirst) {
  if (mode == 0) return;
  if (endFirst) LookModeReset(m);
  m->m_lookKind = mode;
  m->m_lookTimer = std::max(m->m_lookTimer, 2.0f);
}

void ApplyIdleOverride(CMonster* m, int32_t mode) {
  if (mode == 0) return;
  m->m_defaultAction = mode;
  m->m_aiTimer = std::max(m->m_aiTimer, 2.0f);
}

bool Idle(CMonster* m) { return m->m_action == 0 && m->m_ms.busy == 0; }

bool Paused() {
  GameScene* scene = CurrentScene();
  return scene && (scene->pauseBits & 0x68u) != 0;
}

// The part's hit count and damage: -1 and -1 for a part the monster does not have.
void Counters(CMonster* m, int32_t part, int32_t* hits, float* damage) {
  CCharMgr* c = part < 0 ? static_cast<CCharMgr*>(m) : GetSubPart(m, part);
  if (!c) {
    *hits = -1;
    *damage = -1.0f;
    return;
  }
  *hits = c->m_hit.stats.count.load();
  *damage = c->m_hit.stats.total.load();
}

void Gauge(CMonster* m, int32_t part, int32_t kind, int32_t needed, int32_t threshold, int32_t remaining) {
  MonsterCharState& s = m->m_ms;
  if (part < 0) {
    s.chargeGaugeTime = kind == 0 ? 90.0f : 0.0f;
    s.firedGaugeTime = kind == 1 ? 90.0f : 0.0f;
    s.breakGaugeTime = kind == 2 ? 90.0f : 0.0f;
    if (kind == 0) s.gaugeNeeded = needed, s.gaugeThreshold = threshold, s.gaugeRemaining = remaining;
    return;
  }
  const MonsterServices& svc = GetMonsterArea().services;
  if (svc.partGauge) svc.partGauge(m, part, kind, needed, threshold, remaining);
}

void Marker(CMonster* m, int32_t part) {
  const MonsterServices& svc = GetMonsterArea().services;
  if (!svc.addTargetSight) return;
  CCharMgr* c = part < 0 ? static_cast<CCharMgr*>(m) : GetSubPart(m, part);
  svc.addTargetSight("deathatk", c ? &c->m_pos : &m->m_pos, 1, 11, 0, 0);
}

}  // namespace
}  // namespace combo

int32_t AddComboStep(CMonster* m, int32_t actKind, float duration, float p1, float p2, float p3, float p4, float p5,
                     int32_t idleModeOverride, int32_t facingModeOverride) {
  (void)p3, (void)p4;
  MonsterBlock& b = m->m_mon;
  if (b.comboCount >= kComboCapacity) {
    ErrorLog("Error!! combo over\n");
    return -1;
  }
  MonsterComboStep& s = b.combo[b.comboCount];
  s = MonsterComboStep{};
  s.record.actKind = actKind;
  s.record.duration = static_cast<int32_t>(duration);
  s.p[0] = p1;
  s.p[1] = p2;
  s.p[2] = 0.0f;
  s.p[3] = 0.0f;
  s.p[4] = p5;
  s.idleModeOverride = idleModeOverride;
  s.facingModeOverride = facingModeOverride;
  return ++b.comboCount;
}

int32_t BossActionStep(CMonster* m) {
  using namespace combo;
  if (UpdateDeathAttacks(m)) return 0;
  MonsterBlock& b = m->m_mon;
  const float step = m->m_frameFactor;
  for (float& t : b.actionTimers)
    if (t > 0.0f) t = std::max(0.0f, t - step);
  if (Idle(m)) {
    if (b.comboCount > 0 && b.comboIndex > 0) {
      const MonsterComboStep& prev = b.combo[b.comboIndex - 1];
      ApplyIdleOverride(m, prev.idleModeOverride);
      ApplyFacingOverride(m, prev.facingModeOverride, true);
    }
    if (b.comboIndex < b.comboCount) {
      MonsterComboStep& s = b.combo[b.comboIndex];
      ChooseMonsterAttack(m, &s.record, 1, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4]);
      if (s.idleModeOverride != 0) {
        // The following step puts the idle mode back.
        const int32_t previous = m->m_defaultAction;
        m->m_defaultAction = s.idleModeOverride;
        m->m_aiTimer = std::max(m->m_aiTimer, 2.0f);
        s.idleModeOverride = previous;
      }
      ApplyFacingOverride(m, s.facingModeOverride, true);
      m->OnComboStep();
      ++b.comboIndex;
      return 0;
    }
    if (b.comboCount > 0) {
      m->OnComboEnd(b.comboCount);
      b.waitTime = static_cast<float>(b.restAfterCombo);
      b.comboCount = 0;
      b.comboIndex = 0;
      std::memset(static_cast<void*>(b.combo), 0, sizeof(b.combo));
    }
    const bool wasDue = b.waitTime <= 0.0f;
    if (!wasDue) b.waitTime = std::max(0.0f, b.waitTime - step);
    if (wasDue || b.waitTime == 0.0f) m->Think();
    return 1;
  }
  if (b.comboCount > 0 && b.comboIndex > 0) {
    const int32_t mode = b.combo[b.comboIndex - 1].facingModeOverride;
    if (mode != 0) ApplyFacingOverride(m, mode, m->m_lookKind != mode);
  }
  return 1;
}

int32_t UpdateDeathAttacks(CMonster* m) {
  using namespace combo;
  MonsterBlock& b = m->m_mon;
  for (int32_t i = 0; i < kDeathAttackSlots; ++i) {
    DeathAttackSlot& slot = b.deathAttacks[i];
    if (!slot.active) continue;
    const int32_t part = slot.bodyPart;
    if (slot.remaining <= 0.0f) {
      Gauge(m, part, 1, 0, 0, 0);
      slot = DeathAttackSlot{};
      if (b.firedDeathAttacks < 255) ++b.firedDeathAttacks;
      b.pendingDeathAttack = nullptr;
      char name[24];
      std::snprintf(name, sizeof name, "ANI_DEATHATK%d", i + 1);
      m->RequestMainMotionByName(name, -1, 1);
      m->OnDeathAttack(i + 1);
      return 1;
    }
    if (!Paused()) slot.remaining -= m->m_stepTime > 0.0f ? m->m_stepTime : m->m_frameFactor;
    int32_t hits;
    float damage;
    Counters(m, part, &hits, &damage);
    const bool broken = m->m_ms.breakImmunity > 0.0f ||
                        (damage > static_cast<float>(slot.damageThreshold) && hits >= slot.hitThreshold);
    if (broken) {
      Gauge(m, part, 2, 0, 0, 0);
      slot = DeathAttackSlot{};
      b.pendingDeathAttack = nullptr;
      PlaySwoon(m, m->m_ms.swoonValue, false);
    } else {
      Gauge(m, part, 0, slot.damageThreshold - static_cast<int32_t>(damage), slot.damageThreshold,
            static_cast<int32_t>(slot.remaining));
    }
    Marker(m, part);
  }
  return 0;
}
