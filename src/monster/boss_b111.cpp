// Boss B111: set-up, the per-frame steps (time pair, counter timers, camera), the think states
// with the counter gauge, the side steps and the weighted decide step, and the drain heal.
#include "monster/boss_b111.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "table/balance.h"

namespace boss_b111 {
namespace {

constexpr float kPartyCap = 9999.0f;
constexpr int32_t kSlotStepRight = 9;  // then STEP_L, STEP_B
constexpr int32_t kDrainSignal = 10;
constexpr int32_t kDrainDone = 20;
constexpr int32_t kMarkerKind = 8;

int32_t Rand() { return hal::CrtRand(); }
int32_t Draw() { return Rand() % 1000; }

void SetWork(CCharMgr* c, int32_t code, int32_t i, float f, bool isFloat) {
  ScriptValue s{};
  s.i = i;
  s.f = f;
  s.isFloat = isFloat ? 1 : 0;
  c->SetChrWork(&s, code);
}

int32_t ActionWait(int32_t a, int32_t d) {
  switch (a) {
    case 0:
    case 1: return Rand() % 10 + (2 - d) * 10;
    case 2: return Rand() % 20 + (2 - d) * 15;
    case 3: return Rand() % 5 + (2 - d) * 10;
    case 4: return Rand() % 10 + (2 - d) * 10;
    case 5: return Rand() % 30 + (2 - d) * 20;
    case 6: return Rand() % 40 + (2 - d) * 20;
    case 7: return Rand() % 10 + (3 - d) * 10;
    case 8: return Rand() % 5 + (2 - d) * 10;
    default: return 0;
  }
}

int32_t ActionCooldown(int32_t a, int32_t d) {
  switch (a) {
    case 0:
    case 1: return Rand() % 10 + (2 - d) * 20;
    case 2: return Rand() % 20 + (2 - d) * 15;
    case 3: return Rand() % 10 + (2 - d) * 10;
    case 4: return Rand() % 20 + (3 - d) * 20;
    case 5: return Rand() % 60 + (2 - d) * 15;
    case 6: return Rand() % 30 + (2 - d) * 30;
    case 7: return Rand() % 15 + (2 - d) * 20;
    case 8: return Rand() % 40 + (2 - d) * 40;
    default: return 0;
  }
}

// The heal effect of the drain on the boss's root bone.
void SpawnHealEffect(CMonster* boss) {
  const MonsterServices& s = GetMonsterArea().services;
  if (!s.spawnAttackEffect) return;
  const int32_t id = static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_ITEM_ALLHEAL, 0));
  AttackEffectDesc d{};
  d.owner = boss;
  d.dataHandle = ResolveEffectSet("THIS", id, boss);
  d.effectId = id;
  d.side = (boss->m_kind & 0x4) ? 3 : 14;
  d.reactionBits = 8;
  d.reactionExtra = 0x10000;
  d.orientationMode = 520;
  const Matrix44* root = boss->m_model ? &boss->m_model->m_worldmatrix : &boss->m_world;
  const Matrix44* node = boss->GetNodeMatrix("Bone_root");
  d.followMatrix = node ? node : root;
  d.secondMatrix = root;
  d.targets[0] = d.targets[1] = boss;
  d.sizeOverride = 1.0f;
  s.spawnAttackEffect(&d);
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b111

BossMarkerHooks& GetBossMarkerHooks() { return GetMonsterArea().bossMarkers; }

namespace BOSS_B111 {

using namespace boss_b111;

void CMonsB111::SetupAfterLoad() {
  CBossSAI_Z::SetupAfterLoad();
  m_state = kB111Decide;
  m_lastAction = 11;
  m_nextState = m_returnState = kB111Decide;
  m_waitOverride = -1;
  m_turnEndTime = m_turnTimeLimit = 0.0f;
  m_stepCounter = 0;
  m_turnFactor = 1.0f;
  for (int32_t& v : m_desire) v = 0;
  for (float& v : m_cooldown) v = 0.0f;
  ZBossCameraSetup(&m_camera);
  m_cameraRequest = ZCameraRequest{};
  m_waitSlotCopy = m_waitSlot;
  static const char* const kNames[kB111Table] = {"ANI_ATK1", "ANI_ATK2", "ANI_ATK3", "ANI_ATK4",
                                                 "ANI_ATK5", "ANI_ATK6", "ANI_ATK7", "ANI_ATK8",
                                                 "ANI_ATK9", "ANI_STEP_R", "ANI_STEP_L", "ANI_STEP_B"};
  static const int32_t kKinds[3] = {130, 131, 128};
  for (int32_t i = 0; i < kB111Table; ++i) MakeZActionSlot(&m_table[i], this, kNames[i], i < 9 ? i + 1 : kKinds[i - 9]);
  CounterGauge() = CounterHoldTime() = 0.0f;
  StartZClock(this);
}

int32_t CMonsB111::AITick() {
  TickActionTimers(this, m_lastAction, m_cooldown, kB111Actions);
  if (m_table[3].motionId >= 0 && ZCurrentMotionId(this) == m_table[3].motionId) DrainStep();
  return 1;
}

int32_t CMonsB111::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    StepZClock(this);
    CounterGauge() = std::max(CounterGauge() - m_zFrameElapsed, 0.0f);
    CounterHoldTime() = std::max(CounterHoldTime() - m_zFrameElapsed, 0.0f);
    if (ZBossCameraActive(this, &m_camera)) ZTakeCameraRequest(&m_camera, &m_cameraRequest);
    ZBossCameraStep(this, &m_camera);
  }
  return CMonster::Update(a, jobArg, forced);
}

void CMonsB111::DrainStep() {
  if (GetHP() < 1.0f) return;
  float m = ZCapHealth(this);
  if (m_kind == 1) m = std::min(m, kPartyCap);
  CCharMgr* target = m_target;
  if (BaseStatus(this).hp == m || !target || m_motionSignal != kDrainSignal) return;
  float g, h;
  {
    ArrangeLockGuard lock(target);
    g = target->m_hit.stats.total.load();
    h = target->m_hit.stats.last.load();
  }
  if (g != m_targetDamageMark) {
    ZCapHealth(this);
    h = std::min(h, 0.01f * m);
    // A small latest hit must not turn the heal into damage.
    const float v = std::max(static_cast<float>(Rand() % 40) + h - 20.0f, 0.0f);
    AddHP(v, 0);
    SpawnHealEffect(this);
    const BossMarkerHooks& hooks = GetBossMarkerHooks();
    if (hooks.setCharMarker)
      hooks.setCharMarker(hooks.table, kMarkerKind, static_cast<int32_t>(std::lround(v)), 0.0f, 0.0f, 3.0f, 0.375f,
                          &m_pos, this);
  }
  m_motionSignal = kDrainDone;
}

void CMonsB111::Think() {
  m_speedMul = m_speedMulDefault;
  m_turnRate = 1.0f;
  m_lookKind = 2;
  m_action = 2;
  m_aiTimer = 0.0f;
  RunState(0);
}

void CMonsB111::StartTurn(float timeLimit, float rate, int32_t returnTo) {
  m_state = kB111Turn;
  m_turnTimeLimit = timeLimit;
  m_turnFactor = rate;
  m_returnState = returnTo;
}

void CMonsB111::QueueSlot(int32_t slot, int32_t formulaWait, int32_t idleModeOverride) {
  const int32_t w = m_waitOverride >= 0 ? m_waitOverride : formulaWait;
  ZQueueAttack(this, m_table[slot].actKind, w, idleModeOverride);
  m_lookKind = 3;
  m_waitOverride = -1;
  m_state = m_nextState;
}

void CMonsB111::RunState(int32_t depth) {
  if (depth > 3) return;
  const int32_t d = m_difficulty;
  auto wait = [this](int32_t range, int32_t base) { return m_waitOverride >= 0 ? 0 : Rand() % range + base; };
  switch (m_state) {
    case 0: QueueSlot(0, wait(10, (2 - d) * 10), 3); break;
    case 1: QueueSlot(1, wait(10, (2 - d) * 10), 1); break;
    case 2: QueueSlot(2, wait(20, (2 - d) * 15), 1); break;
    case 3:
      if (CCharMgr* target = m_target) {
        ArrangeLockGuard lock(target);
        m_targetDamageMark = target->m_hit.stats.total.load();
      }
      QueueSlot(3, wait(5, (2 - d) * 10), 3);
      break;
    case 4: QueueSlot(4, wait(10, (2 - d) * 10), 3); break;
    case 5: QueueSlot(5, wait(30, (2 - d) * 20), 3); break;
    case 6: QueueSlot(6, wait(40, (2 - d) * 20), 1); break;
    case 7: QueueSlot(7, wait(10, (3 - d) * 10), 3); break;
    case kB111Counter:
      m_counterHold = 1;
      CounterGauge() = kCounterGaugeFull;
      CounterHoldTime() = kCounterHoldTime;
      QueueSlot(8, wait(5, (2 - d) * 10), 1);
      break;
    case kB111Approach:
      m_state = kB111ApproachDone;
      if (m_refDist2 <= 64.0f) {
        TurnToTarget(60.0f);
      } else {
        m_action = 1;
        m_aiTimer = m_prevAiTimer = 60.0f;
        m_lookTimer = 0.0f;
      }
      RunState(depth + 1);
      break;
    case kB111Idle:
    case kB111ApproachDone: m_state = kB111Decide; break;
    case kB111OpeningTurn: StartTurn(90.0f, 1.0f, kB111Decide); break;
    case kB111Decide: Decide(depth); break;
    case kB111Turn:
      if (m_turnTimeLimit > 0.0f) {
        m_turnEndTime = m_aiClock + m_turnTimeLimit;
        m_turnTimeLimit = 0.0f;
      }
      if (ZTurnStateStep(this, 15, m_turnEndTime)) m_state = m_returnState;
      break;
    case kB111StepRight:
    case kB111StepLeft:
    case kB111StepBack: {
      const int32_t motion = m_table[kSlotStepRight + (m_state - kB111StepRight)].motionId;
      if (SetMainMotion(motion, -1, 1) != 0) {
        const int32_t e = (Rand() & 1) + 4 - 2 * d;
        if (e > 0) m_mon.waitTime = static_cast<float>(e);
      }
      m_lookKind = 3;
      m_waitOverride = -1;
      m_state = m_nextState;
      break;
    }
    default: break;
  }
}

void CMonsB111::Decide(int32_t depth) {
  m_mon.comboCount = 0;
  m_mon.comboIndex = 0;
  std::fill(std::begin(m_mon.combo), std::end(m_mon.combo), MonsterComboStep{});
  m_state = kB111Idle;
  m_stepCounter = 0;
  m_returnState = m_nextState = kB111Decide;
  m_waitOverride = -1;
  const bool half = ZHalfHealth(this);
  m_targetSide = ZTargetSide(this);
  SetWork(this, 34, 0, 0.0f, true);
  const ZProbes p = ZProbeAround(this);
  SetWork(this, 56, p.behind > 100.0f ? 1 : 0, p.behind > 100.0f ? 1.0f : 0.0f, false);
  const float s = m_refDist2;
  const float maxHp = m_baseMaxHp;

  // The counter gauge: drained by every new hit of at least 1 % of the maximum HP.
  if (m_counterHold && CounterHoldTime() == 0.0f) m_counterHold = 0;
  const float damage = m_hit.stats.total.load();
  const float latest = m_hit.stats.last.load();
  if (damage != m_damageMark && latest >= 0.01f * maxHp) {
    CounterGauge() = std::max(CounterGauge() - kCounterDrain, 0.0f);
    m_damageMark = damage;
  }

  // Hit reaction.
  if (latest != 0.0f) {
    if (CounterGauge() == 0.0f) {
      m_state = kB111Counter;
    } else if (m_targetSide == 0 && p.ahead < 100.0f && Draw() < 700) {
      m_state = kB111StepBack;
    } else if (m_counterHold && s < 100.0f && Draw() < 800) {
      if (p.behind > 64.0f) m_state = kB111StepBack;
      else if (p.sideQ > 64.0f && Draw() < 500) m_state = kB111StepRight;
      else if (p.sideR > 64.0f) m_state = kB111StepLeft;
    } else if (Draw() < 100) {
      if (p.behind > 100.0f && Draw() < 300 && s < 100.0f) m_state = kB111StepBack;
      else if (p.sideQ > 100.0f && (Rand() & 1)) m_state = kB111StepRight;
      else if (p.sideR > 100.0f) m_state = kB111StepLeft;
    }
  }

  if (m_state == kB111Idle) {
    const float hp = BaseStatus(this).hp;
    const bool hold = m_counterHold != 0;
    static const int32_t kWeights[kB111Actions] = {200, 180, 180, 200, 300, 160, 200, 200, 0, 100};
    uint8_t eligible[kB111Actions] = {};
    eligible[0] = s <= 500.0f && std::fabs(m_refBearing) <= 2.53073f;
    eligible[1] = eligible[2] = eligible[6] = 1;
    eligible[3] = !hold && s <= 100.0f;
    eligible[4] = s <= 100.0f;
    eligible[5] = hp <= 0.5f * maxHp && s <= 300.0f;
    eligible[7] = s <= 300.0f;
    eligible[8] = !hold;
    eligible[9] = s >= 300.0f;
    const int32_t chosen = ZWeightedChoice(m_desire, kWeights, eligible, m_cooldown, kB111Actions);
    if (chosen >= 0) {
      const int32_t d = m_difficulty;
      m_state = chosen;
      int32_t w = std::max(ActionWait(chosen, d), 0);
      if (hold) w += 30 - 10 * d;
      m_waitOverride = half ? ZShiftByDifficulty(w, d) : w;
      m_lastAction = chosen;
      m_cooldown[chosen] = static_cast<float>(ZShiftByDifficulty(ActionCooldown(chosen, d), d));
    } else if (m_targetSide != 0 || p.ahead >= 100.0f || Draw() >= 700) {
      if (Draw() >= 600) m_state = kB111Approach;
      else if (p.behind > 100.0f && Draw() < 300 && s < 100.0f) m_state = kB111StepBack;
      else if (p.sideQ > 100.0f && (Rand() & 1)) m_state = kB111StepRight;
      else if (p.sideR > 100.0f) m_state = kB111StepLeft;
      else m_state = kB111Approach;
      if (m_state == kB111Approach) m_lastAction = kB111Approach;
    } else {
      m_state = kB111StepBack;
    }
  }
  RunState(depth + 1);
}

}  // namespace BOSS_B111

void InstallBossB111(ZMonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB111", boss_b111::Create<CMonsB111>);
}
