#include "monster/b100_planner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "monster/boss_b100.h"

namespace b100_planner {
namespace {

constexpr float kBehind = 2.0943959f;     // 120 degrees
constexpr float kOpenerSide = 1.5707970f;  // 90 degrees
constexpr float kNearDist2 = 144.0f;
constexpr float kFarDist2 = 400.0f;
constexpr float kFarApproachDist2 = 484.0f;
constexpr float kTurnInPlaceDist2 = 81.0f;
constexpr float kCloseDecisionDist2 = 169.0f;
constexpr int32_t kPassLimit = 32;         // a think never needs more passes than this

using S = B100Planner::State;

// The action a state starts: its angle limit (0: none) and the factor of its drawn wait.
struct ActionRow {
  float angleLimit;
  int32_t waitFactor;
  int32_t randomMask;
};
ActionRow RowOf(int32_t state) {
  switch (state) {
    case S::kAttack1: return {0.0f, 4, 3};
    case S::kAttack2: return {0.5235990f, 4, 3};
    case S::kArms: return {1.0471979f, 3, 3};
    case S::kAttack5: return {0.2617995f, 5, 3};
    case S::kAttack6: return {0.0f, 7, 3};
    case S::kAttack7: return {0.5235990f, 10, 7};
    default: return {0.0f, 3, 3};  // the step
  }
}

void Push(B100Planner* p, int32_t kind, int32_t p1 = 3, int32_t p2 = 2, int32_t p3 = 1) {
  if (p->queueCount >= kB100QueueCapacity) return;
  p->queueKinds[p->queueCount] = kind;
  p->queue[p->queueCount] = B100QueueEntry{Vec4{}, 0u, p1, p2, p3};
  ++p->queueCount;
}

// Action mode with its duration, facing mode with its time.
void SetAction(CCharMgr* c, int32_t mode, float duration, int32_t facingMode, float facingTime) {
  c->m_action = mode;
  c->m_aiTimer = duration;
  c->m_lookKind = facingMode;
  c->m_lookTimer = facingTime;
}

int32_t Rand() { return hal::CrtRand(); }

}  // namespace
}  // namespace b100_planner

B100Zone B100ZoneOf(float bearing, float distXY2) {
  using namespace b100_planner;
  if (std::fabs(bearing) > kBehind) return B100Zone::kBehind;
  if (distXY2 <= kNearDist2) return B100Zone::kNear;
  if (distXY2 > kFarDist2) return B100Zone::kFar;
  return B100Zone::kMiddle;
}

int32_t B100Candidates(B100Zone zone, bool low, int32_t* out) {
  static constexpr int32_t kBehindCodes[] = {0, 1, 6, 7, 11, 12, 14};
  static constexpr int32_t kNearCodes[] = {2, 2, 4, 4, 5, 6, 7, 12, 14};
  static constexpr int32_t kMiddleCodes[] = {8, 11, 12, 13, 14};
  static constexpr int32_t kFarCodes[] = {8, 9, 13, 14};
  int32_t n = 0;
  auto add = [&](const int32_t* codes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[n++] = codes[i];
  };
  switch (zone) {
    case B100Zone::kBehind:
      add(kBehindCodes, 7);
      if (low) out[n++] = 15;
      break;
    case B100Zone::kNear:
      add(kNearCodes, 9);
      if (low) out[n++] = 3, out[n++] = 15;
      break;
    case B100Zone::kMiddle:
      add(kMiddleCodes, 5);
      if (low) out[n++] = 15;
      break;
    case B100Zone::kFar:
      add(kFarCodes, 4);
      if (low) out[n++] = 10;
      break;
  }
  return n;
}

void B100QueuePlan(B100Planner* p, int32_t code, int32_t d, int32_t firstSide) {
  using b100_planner::Push;
  using S = B100Planner::State;
  p->queueCount = 0;
  switch (code) {
    case 0: Push(p, S::kAttack1), Push(p, S::kStep); break;
    case 1: Push(p, S::kAttack1), Push(p, S::kAttack6); break;
    case 2: Push(p, S::kAttack2), Push(p, S::kDecideBehind); break;
    case 3: Push(p, S::kAttack2), Push(p, S::kAttack2), Push(p, S::kAttack7); break;
    case 4: Push(p, S::kArms, 3, 2), Push(p, S::kArms, 3, 3); break;
    case 5: Push(p, S::kArms, 3, 2), Push(p, S::kArms, 3, 3), Push(p, S::kStep); break;
    case 6: Push(p, S::kStep), Push(p, S::kDecideBehind); break;
    case 7: Push(p, S::kStep), Push(p, S::kStep), Push(p, S::kDecideNear); break;
    case 8: Push(p, S::kAttack5, 3, 2, 1), Push(p, S::kAttack6); break;
    case 9: Push(p, S::kAttack5, 3, 2, d), Push(p, S::kAttack6); break;
    case 10: Push(p, S::kAttack5, 3, 2, d), Push(p, S::kAttack7); break;
    case 11:
      // Side steps away from the freer side first.
      if (firstSide == 2) Push(p, S::kStep, 1), Push(p, S::kStep, 2);
      else Push(p, S::kStep, 2), Push(p, S::kStep, 1);
      Push(p, S::kDecideNear);
      break;
    case 12: Push(p, S::kStep), Push(p, S::kAttack6); break;
    case 13: Push(p, S::kStep), Push(p, S::kAttack5, 3, 2, 1); break;
    case 14: Push(p, S::kStep), Push(p, S::kStep), Push(p, S::kAttack5, 3, 2, d); break;
    case 15: Push(p, S::kAttack7); break;
    default: break;
  }
}

int32_t B100Attack5Difficulty() {
  GameContext* context = SceneContext(CurrentScene());
  if (!context) return 3;
  const int32_t bits = GetFlag(context, 504);
  if (bits & 4) return 2;
  if (bits & 2) return 5;
  if (bits & 1) return 4;
  return 3;
}

void CMonsB100::Think() {
  using namespace b100_planner;
  B100Planner& p = planner;
  for (int32_t pass = 0; pass < kPassLimit; ++pass) {
    if (p.state != S::kWait) m_speedMul = 1.0f;
    const float bearing = m_refBearing;
    switch (p.state) {
      case S::kIdle:
      case S::kApproach:
        p.state = S::kPlan;
        return;
      case S::kStart:
        SetAction(this, 2, 90.0f, 1, 90.0f);
        p.state = S::kPlan;
        return;
      case S::kPlan:
        m_mon.comboCount = 0;
        m_mon.comboIndex = 0;
        std::memset(static_cast<void*>(m_mon.combo), 0, sizeof m_mon.combo);
        p.state = S::kIdle;
        m_planCursor = 0;
        m_stateEntered = 0;
        p.returnState = S::kPlan;
        p.nextState = S::kPlan;
        p.forcedWait = -1;
        Plan();
        continue;
      case S::kWait:
        if (p.waitTime > 0.0f) {
          p.waitEnd = p.waitTime + m_aiClock;
          p.waitTime = 0.0f;
        }
        m_speedMul = p.waitSpeed;
        TurnToTarget(static_cast<float>(15 + (Rand() & 7)));
        if (m_aiClock >= p.waitEnd) p.state = p.returnState;
        return;
      case S::kAttack1:
      case S::kAttack2:
      case S::kArms:
      case S::kAttack5:
      case S::kAttack6:
      case S::kAttack7:
      case S::kStep:
        StartAction(p.state);
        return;
      case S::kQueue:
        RunQueue();
        continue;
      case S::kDecideBehind:
        if (std::fabs(bearing) > kBehind) {
          p.state = S::kAttack1;
        } else {
          p.armChoice = 2;
          p.state = S::kArms;
        }
        continue;
      case S::kDecideNear:
        if (m_refDistXY2 < kCloseDecisionDist2) p.state = std::fabs(bearing) > kBehind ? S::kAttack1 : S::kAttack2;
        else p.state = S::kAttack6;
        continue;
      default:
        p.waitTime = 0.0f;
        p.state = S::kWait;
        p.waitSpeed = 1.0f;
        p.returnState = S::kPlan;
        return;
    }
  }
  ErrorLog("arien\n");
}

void CMonsB100::StartAction(int32_t state) {
  using namespace b100_planner;
  B100Planner& p = planner;
  const ActionRow row = RowOf(state);
  const float bearing = m_refBearing;
  if (row.angleLimit > 0.0f) {
    if (m_stateEntered == 0) {
      m_stateEntered = 1;
      // Out of the attack's reach: turn toward the target first, then come back here.
      if (std::fabs(bearing) > row.angleLimit) {
        p.waitTime = 0.0f;
        p.state = S::kWait;
        p.waitSpeed = 1.0f;
        p.returnState = state;
        return;
      }
    }
    if (m_stateEntered != 1) return;
  }
  int32_t entry = 1;
  switch (state) {
    case S::kAttack1: entry = 1; break;
    case S::kAttack2: entry = 2; break;
    case S::kAttack6: entry = 6; break;
    case S::kAttack7: entry = 7; break;
    case S::kAttack5:
      entry = 5;
      SetWorkInt(this, 48, p.attack5Value);
      break;
    case S::kArms:
      switch (p.armChoice) {
        case 0: entry = 3, p.lastArm = 0; break;
        case 1: entry = 4, p.lastArm = 1; break;
        case 3:
          entry = p.lastArm == 1 ? 3 : 4;
          p.lastArm = p.lastArm == 1 ? 0 : 1;
          break;
        default:  // 2 and 4: the arm on the target's side
          if (bearing < 0.0f) entry = 4, p.lastArm = 1;
          else entry = 3, p.lastArm = 0;
          break;
      }
      break;
    default:  // the step
      switch (p.stepChoice) {
        case 0: entry = kEntryStepBack; break;
        case 1: entry = kEntryStepLeft; break;
        case 2: entry = kEntryStepRight; break;
        default: {
          const int32_t side = ChooseStepDirection(10.0f);
          entry = side == 2 ? kEntryStepLeft : side == 3 ? kEntryStepRight : kEntryStepBack;
          break;
        }
      }
      break;
  }
  int32_t n = p.forcedWait;
  if (n < 0) n = (Rand() & row.randomMask) + row.waitFactor * (2 - m_difficulty);
  const BossMotionEntry& e = actionEntries[entry];
  CCharMgr* owner = e.owner ? e.owner : this;
  if (owner->SetMainMotion(e.motionId, -1, 1) != 0 && n > 0) m_mon.waitTime = static_cast<float>(n);
  p.state = p.nextState;
  p.forcedWait = -1;
}

void CMonsB100::RunQueue() {
  using namespace b100_planner;
  B100Planner& p = planner;
  const int32_t c = m_planCursor;
  if (c >= 0 && c < p.queueCount) {
    p.nextState = S::kQueue;
    p.state = p.queueKinds[c];
    const B100QueueEntry& e = p.queue[c];
    switch (p.state) {
      case S::kApproach: {
        const float t = static_cast<float>(e.p0);
        if (m_refDistXY2 <= kTurnInPlaceDist2) TurnToTarget(t);
        else SetAction(this, 1, t, 0, t);
        break;
      }
      case S::kWait: p.waitTime = static_cast<float>(e.p0); break;
      case S::kStep: p.stepChoice = e.p1; break;
      case S::kArms: p.armChoice = e.p2; break;
      case S::kAttack5: p.attack5Value = e.p3; break;
      default: break;
    }
    // Only the last entry of a queue sets a wait before the next decision.
    p.forcedWait = c + 1 < p.queueCount ? 0 : -1;
  } else {
    p.state = S::kIdle;
  }
  m_stateEntered = 0;
  m_planCursor = c + 1;
}

int32_t CMonsB100::Plan() {
  using namespace b100_planner;
  B100Planner& p = planner;
  const float bearing = m_refBearing, d2 = m_refDistXY2;
  int32_t hpPercent = 0;
  if (m_baseMaxHp >= 1.0f) {
    const float m = GetHP() * 100.0f / m_baseMaxHp;
    hpPercent = std::clamp(static_cast<int32_t>(std::max(std::min(m, 1000.0f), -1000.0f)), 0, 100);
  }
  if (p.farApproachCount < 3 && d2 > kFarApproachDist2) {
    p.farApproachCount += 1;
    if (p.farApproachCount == 3) p.farApproachCount = 5;  // three in a row: three plans rest
    p.state = S::kApproach;
    SetAction(this, 1, 15.0f, 0, 15.0f);
  } else if (p.farApproachCount > 0) {
    p.farApproachCount -= 1;
  }
  if (p.state == S::kIdle && hpPercent <= 25 * (2 - p.lowHpOpenerCount)) {
    p.queueCount = 0;
    if (std::fabs(bearing) > kOpenerSide || d2 < kNearDist2) Push(&p, S::kStep, 3);
    Push(&p, S::kAttack7);
    p.state = S::kQueue;
    p.lowHpOpenerCount += 1;
  }
  if (p.state == S::kIdle) {
    int32_t codes[16];
    const int32_t n = B100Candidates(B100ZoneOf(bearing, d2), hpPercent <= 50, codes);
    const int32_t code = codes[Rand() % n];
    const int32_t side = code == 11 ? ChooseStepDirection(0.0f) : 0;
    B100QueuePlan(&p, code, B100Attack5Difficulty(), side);
    if (p.queueCount > 0) p.state = S::kQueue;
  }
  if (p.state == S::kIdle) {
    p.state = S::kApproach;
    if (d2 <= kTurnInPlaceDist2) TurnToTarget(10.0f);
    else SetAction(this, 1, 10.0f, 0, 10.0f);
  }
  return 1;
}
