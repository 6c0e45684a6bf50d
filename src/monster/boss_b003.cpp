// Boss B003: set-up, the AI tick and the think step with its decide state and weighted choice;
// and the steps the family Z bosses with numbered think states share (camera override, turn
// state, weighted draw, probes).
#include "monster/boss_b003.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/jobs.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"
#include "monster/monster_area.h"
#include "player/camera.h"

namespace boss_b003 {
namespace {

constexpr float kNoHit = 1e8f;
constexpr float kProbe = 999.0f;
constexpr uint32_t kCameraStopBits = 0x400005u;

// The local vector (u, v) rotated by minus the yaw: (0, -v) ahead.
Vec4 LocalToWorld(float yaw, float u, float v) {
  const float y = -yaw;
  return Vec4{u * std::cos(y) - v * std::sin(y), u * std::sin(y) + v * std::cos(y), 0.0f, 0.0f};
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b003

// ---- Shared steps ----

void ZBossCameraSetup(ZBossCamera* cam) {
  cam->override = ZCameraOverride{};
  cam->defaults = ZCameraValues{};
  if (SceneCamera* sc = SceneCameraOf(CurrentScene()))
    cam->defaults = ZCameraValues{sc->play.basePitch, sc->play.lookHeightMax, sc->play.lookHeightMin};
}

void ZBossCameraStartOverride(ZBossCamera* cam, float time, float pitch, float lookMax, float lookMin) {
  cam->override = ZCameraOverride{time, ZCameraValues{pitch, lookMax, lookMin}};
}

bool ZBossCameraActive(CMonster* boss, const ZBossCamera* cam) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!context || !SceneCameraOf(scene) || context->registeredBoss != boss || !boss->m_mon.aiStarted) return false;
  if (context->sceneState.load(std::memory_order_relaxed) & boss_b003::kCameraStopBits) return false;
  // Without values taken at set-up there is nothing to ease back to.
  return cam->defaults.pitch > 0.0f;
}

void ZBossCameraStep(CMonster* boss, ZBossCamera* cam) {
  if (!ZBossCameraActive(boss, cam)) return;
  GameScene* scene = CurrentScene();
  SceneCamera* sc = SceneCameraOf(scene);
  const float step = scene->frameStep;
  ZCameraValues goal = cam->defaults;
  if (cam->override.time > 0.0f) {
    const ZCameraValues& o = cam->override.values;
    goal = ZCameraValues{o.pitch, o.lookMax + 2.5f, o.lookMin + 2.2f};
    cam->override.time -= step;
  }
  auto ease = [step](float& value, float to, float rate) {
    if (std::fabs(to - value) > 0.001f) value += (to - value) * step * rate;
  };
  ease(sc->play.basePitch, goal.pitch, 0.15f);
  ease(sc->play.lookHeightMax, goal.lookMax, 0.03f);
  ease(sc->play.lookHeightMin, goal.lookMin, 0.03f);
  sc->play.zoomOutDelay = -1.0f;
  CameraSnapToIdeal(sc, 1);
}

int32_t ZDrawBelow(int32_t sum) {
  if (sum <= 0) return -1;
  if (sum <= hal::kCrtRandMax) return hal::CrtRand() % sum;
  return RandomInt() % sum;
}

int32_t ZWeightedChoice(int32_t* desire, const int32_t* weights, const uint8_t* eligible, const float* cooldown,
                        int32_t count) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    desire[i] = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(desire[i]) + weights[i], kZDesireCap));
    if (eligible[i] && cooldown[i] <= 0.0f && desire[i] >= 1) sum += desire[i];
  }
  const int32_t r = ZDrawBelow(sum);
  if (r < 0) return -1;
  int32_t running = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!(eligible[i] && cooldown[i] <= 0.0f && desire[i] >= 1)) continue;
    running += desire[i];
    if (running > r) {
      desire[i] >>= 2;
      return i;
    }
  }
  return -1;
}

int32_t ZShiftByDifficulty(int32_t value, int32_t difficulty) {
  return difficulty <= -1 ? value : value >> (difficulty + 1);
}

bool ZTurnStateStep(CBossSAI_Z* boss, int32_t speedBase, float endTime) {
  boss->m_turnRate = boss->m_turnFactor;
  boss->TurnToTarget(static_cast<float>((hal::CrtRand() & 7) + speedBase));
  return boss->m_aiClock >= endTime;
}

float ZProbeRay(CMonster* boss, float u, float v, uint32_t mask) {
  const Vec4& p = *boss->GetPos();
  const Vec4 start{p.x, p.y, p.z + 5.0f, p.w};
  const Vec4 move = boss_b003::LocalToWorld(boss->GetYaw(), u, v);
  Vec4 hit{};
  if (MapRayTest(CurrentScene(), boss, &start, &move, &hit, nullptr, mask, nullptr) == 0) return boss_b003::kNoHit;
  const float dx = hit.x - start.x, dy = hit.y - start.y;
  return dx * dx + dy * dy;
}

ZProbes ZProbeAround(CMonster* boss) {
  return ZProbes{ZProbeRay(boss, 0.0f, -boss_b003::kProbe, 0xB), ZProbeRay(boss, 0.0f, boss_b003::kProbe, 0xB),
                 ZProbeRay(boss, -boss_b003::kProbe, 0.0f, 0xB), ZProbeRay(boss, boss_b003::kProbe, 0.0f, 0xB)};
}

int32_t ZTargetSide(const CMonster* boss) {
  const float a = std::fabs(boss->m_refBearing);
  if (a < 0.69813f) return 0;
  if (a > 2.53073f) return 3;
  return 2;
}

int32_t ZHealthPercent(const CCharMgr* c) {
  const float maxHp = c->m_baseMaxHp;
  if (maxHp < 1.0f) return 0;
  return static_cast<int32_t>(100.0f / maxHp * c->GetHP());
}

void ZQueueAttack(CMonster* boss, int32_t actKind, int32_t wait, int32_t idleModeOverride) {
  AddComboStep(boss, actKind, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, idleModeOverride, 0);
  boss->m_mon.restAfterCombo = wait;
}

// ---- CMonsB003: set-up, AI tick, think ----

namespace BOSS_B003 {

namespace {

constexpr int32_t kWaitActKind = 134;
constexpr int32_t kNoAction = 18;

int32_t Rand() { return hal::CrtRand(); }

// Wait and cooldown formulas of the weighted actions: rand % mod + (k - d) x mul.
struct Formula {
  int32_t mod, k, mul;
  int32_t Draw(int32_t d) const { return mod > 0 ? Rand() % mod + (k - d) * mul : mul; }
};
constexpr Formula kActionWait[kB003Actions] = {
    {30, 2, 5}, {30, 2, 5}, {30, 2, 30}, {15, 2, 20}, {15, 2, 20}, {15, 2, 10},
    {30, 2, 20}, {30, 2, 30}, {30, 2, 30}, {45, 2, 45}, {45, 2, 30}, {0, 0, 0}};
constexpr Formula kActionCooldown[kB003Actions] = {
    {5, 2, 10}, {5, 2, 10}, {10, 2, 40}, {10, 2, 15}, {5, 2, 10}, {10, 2, 10},
    {10, 2, 20}, {10, 3, 10}, {30, 2, 50}, {10, 2, 40}, {30, 2, 30}, {0, 0, 50}};
constexpr int32_t kWeights[3][kB003Actions] = {
    {200, 200, 150, 180, 100, 0, 0, 150, 0, 0, 0, 50},
    {120, 120, 180, 180, 0, 0, 200, 160, 0, 200, 160, 50},
    {50, 50, 50, 200, 0, 0, 120, 0, 200, 150, 180, 50},
};

}  // namespace

CMonsB003::CMonsB003() = default;

void CMonsB003::SetupAfterLoad() {
  CBossSAI_Z::SetupAfterLoad();
  m_mon.waitTime = 0.0f;
  m_state = kStateOpeningTurn;
  m_lastAction = kNoAction;
  m_nextState = m_returnState = kStateDecide;
  m_waitOverride = -1;
  m_turnEndTime = m_turnTimeLimit = 0.0f;
  m_turnFactor = 1.0f;
  m_stepCounter = m_stepValue = 0;
  m_healthPhase = 0;
  for (int32_t i = 0; i < kB003Actions; ++i) m_desire[i] = 0, m_cooldown[i] = 0.0f;
  m_crystalPhase = 0;
  for (ZWorkValue& v : m_zWork) v.i = 0;
  StartZClock(this);
  MakeZActionSlot(&m_waitSlot, this, "ANI_WAIT", kWaitActKind);
  m_waitSlotCopy = m_waitSlot;
  char name[24];
  for (int32_t i = 0; i < 13; ++i) {
    std::snprintf(name, sizeof name, "ANI_ATK%d", i + 1);
    MakeZActionSlot(&m_table[kSlotAtk1 + i], this, name, i + 1);
  }
  MakeZActionSlot(&m_table[kSlotUni1], this, "ANI_UNI1", 100);
  MakeZActionSlot(&m_table[kSlotSecondBattle], this, "ANI_SECOND_BATTLE", 101);
  MakeZActionSlot(&m_table[kSlotRevival], this, "ANI_REVIVAL_CRISTAL_ALL", 102);
  ZBossCameraSetup(&m_camera);
  SetupBones();
  for (int32_t k = 0; k < kB003Crystals; ++k) {
    m_crystals[k] = nullptr;
    m_crystalBroken[k] = 0;
    CCharMgr* part = GetSubPart(this, k);
    if (!part) continue;
    m_crystals[k] = part;
    part->m_flags2 |= kCrystalFlags;
    m_crystalHP[k] = part->m_baseHp;
  }
  m_crystalsActive = 1;
  m_revivalRequested = 0;
  m_crystalsLeft = kB003Crystals;
  m_voice59Played = m_voice60Played = 0;
  m_crystalHits = m_closeAttackCount = 0;
  m_homePosition = m_pos;
  if (CurrentGameFlag(592) != 0) SetWorkInt(kWorkSecondBattleReady, 1);
}

int32_t CMonsB003::AITick() {
  TickActionTimers(this, m_lastAction, m_cooldown, kB003Actions);
  const int32_t m = ZCurrentMotionId(this);
  auto playing = [&](int32_t slot) { return m >= 0 && m == m_table[slot].motionId; };
  if (m_state == 4) LeapAtk5();
  if (playing(kSlotAtk1 + 9)) LeapAtk10();
  if (playing(kSlotAtk1 + 8)) GroundBullets();
  if (playing(kSlotUni1)) {
    if (m_nextState == kStateSecondBattle) RoarPush(0.15f, 20.0f, 40.0f);
    else RoarPush(0.2f, 10.0f, 20.0f);
  }
  return 1;
}

void CMonsB003::Think() {
  m_lookKind = 2;
  m_action = 2;
  m_aiTimer = 0.0f;
  m_speedMul = m_speedMulDefault;
  m_turnRate = 1.0f;
  RunState();
}

void CMonsB003::CommonEnd() {
  m_state = m_nextState;
  m_waitOverride = -1;
  m_lookKind = 3;
}

int32_t CMonsB003::WaitOr(int32_t mod, int32_t base) const {
  return m_waitOverride >= 0 ? m_waitOverride : Rand() % mod + base;
}

void CMonsB003::QueueSlot(int32_t slot, int32_t wait) {
  ZQueueAttack(this, m_table[slot].actKind, wait, 3);
}

void CMonsB003::StartTurn(float timeLimit, float rate, int32_t returnTo) {
  m_state = kStateTurn;
  m_turnTimeLimit = timeLimit;
  m_turnFactor = rate;
  m_returnState = returnTo;
}

void CMonsB003::Roar() {
  const int32_t w = WaitOr(25, 25);
  m_action = 2;
  m_aiTimer = 0.0f;
  const int32_t id = m_table[kSlotUni1].motionId;
  if (id >= 0 && SetMainMotion(id, -1, 1) != 0 && w > 0) m_mon.waitTime = static_cast<float>(w);
}

void CMonsB003::RunState() {
  const int32_t d = m_difficulty;
  switch (m_state) {
    case 0:
    case 1: {
      if (m_stepCounter < 2) {
        if (std::fabs(m_refBearing) > 0.2618f) {
          ++m_stepCounter;
          StartTurn(0.0f, 1.0f, m_state);
          return;
        }
        m_stepCounter = 2;
      }
      if (m_stepCounter > 2) return;
      const int32_t slot = (m_targetSide == 2 || m_state == 1) ? kSlotAtk1 + 1 : kSlotAtk1;
      QueueSlot(slot, WaitOr(30, (2 - d) * 5));
      ++m_closeAttackCount;
      CommonEnd();
      return;
    }
    case 2: QueueSlot(kSlotAtk1 + 2, WaitOr(30, (2 - d) * 30)); CommonEnd(); return;
    case 3: QueueSlot(kSlotAtk1 + 3, WaitOr(15, (2 - d) * 20)); CommonEnd(); return;
    case 4:
      if (m_stepValue == 0) {
        QueueSlot(kSlotAtk1 + 4, WaitOr(15, (2 - d) * 20));
      } else if (m_stepValue == 999) {
        CommonEnd();
      }
      return;
    case 5:
      if (m_stepValue == 0) {
        QueueSlot(kSlotAtk1 + 5, WaitOr(15, (2 - d) * 10));
        m_stepValue = 20;
        CommonEnd();
      }
      return;
    case 6: QueueSlot(kSlotAtk1 + 6, WaitOr(30, (2 - d) * 20)); CommonEnd(); return;
    case 7: QueueSlot(kSlotAtk1 + 7, WaitOr(30, (2 - d) * 30)); CommonEnd(); return;
    case 8: QueueSlot(kSlotAtk1 + 8, WaitOr(30, (2 - d) * 30)); CommonEnd(); return;
    case 9: QueueSlot(kSlotAtk1 + 9, WaitOr(45, (2 - d) * 45)); CommonEnd(); return;
    case 10: QueueSlot(kSlotAtk1 + 10, WaitOr(45, (2 - d) * 30)); CommonEnd(); return;
    case 13:
      m_state = kStateApproachDone;
      if (m_refDist2 <= 180.0f) {
        TurnToTarget(60.0f);
      } else {
        m_action = 1;
        m_aiTimer = m_prevAiTimer = 60.0f;
        m_lookTimer = 0.0f;
      }
      m_state = kStateDecide;  // state 22, run at once
      return;
    case kStateSideR: QueueSlot(kSlotAtk1 + 11, WaitOr(25, 25)); CommonEnd(); return;
    case kStateSideL: QueueSlot(kSlotAtk1 + 12, WaitOr(25, 25)); CommonEnd(); return;
    case kStateRoarOpening:
      if (m_stepCounter == 0) {
        FocusPulse(GetSubPart(this, 0), 110.0f, 0, 20.0f, 0.0f, 0.0f, 0.0f);
        SetLockOnTarget(this);
        m_stepCounter = 1;
      } else if (m_stepCounter == 1) {
        Roar();
        m_stepCounter = 2;
        CommonEnd();
      }
      return;
    case kStateIdle:
    case kStateApproachDone: m_state = kStateDecide; return;
    case kStateOpeningTurn: StartTurn(90.0f, 1.0f, kStateRoarOpening); return;
    case kStateDecide: {
      Decide();
      // The choice runs at once; a state that leads back here waits for the next think.
      if (m_state != kStateDecide && m_state != kStateIdle) RunState();
      return;
    }
    case kStateTurn:
      if (ZTurnStateStep(this, 10, m_turnTimeLimit)) m_state = m_returnState;
      return;
    case kStateSecondBattle: SecondBattleStep(); return;
    case kStateRevival:
      if (m_stepValue == 0) {
        m_waitOverride = -1;
        m_lookKind = 3;
      } else if (m_stepValue == 99) {
        CommonEnd();
      }
      return;
    default: return;
  }
}

void CMonsB003::Decide() {
  const int32_t d = m_difficulty;
  if (!m_voice59Played && m_crystalHits > 5) {
    PlayVoice(59);
    m_voice59Played = 1;
    m_crystalHits = 0;
  }
  if (!m_voice60Played && m_healthPhase > 2) {
    PlayVoice(60);
    m_voice60Played = 1;
  }
  m_state = kStateIdle;
  m_stepCounter = m_stepValue = 0;
  m_returnState = m_nextState = kStateDecide;
  m_waitOverride = -1;

  if (m_stunTime == 0.0f) {
    const int32_t p = ZHealthPercent(this);
    if (p > 84) {
      m_healthPhase = 0;
    } else if (p >= 75) {
      m_healthPhase = 1;
    } else if (p >= 50) {
      m_healthPhase = 2;
    } else if (GetWorkInt(kWorkSecondBattleBegun) == 1) {
      m_healthPhase = p <= 40 ? 4 : 3;
    } else if (m_healthPhase < 3) {
      m_state = kStateSecondBattle;
      m_revivalRequested = 0;
    }
  }
  m_targetSide = ZTargetSide(this);

  SetWorkFloat(kWorkRoomBehind, 0.0f);
  const ZProbes probes = ZProbeAround(this);
  const float A = probes.ahead, B = probes.behind, Q = probes.sideQ, R = probes.sideR;
  SetWorkFloat(kWorkRoomBehind, B - m_radius);

  if (Q < 50.0f && R > 380.0f && Rand() % 100 < 33) m_state = kStateSideL;
  if (R < 50.0f && Q > 380.0f && Rand() % 100 < 33) m_state = kStateSideR;

  if (m_revivalRequested && m_crystalsActive) {
    m_state = kStateRevival;
    m_crystalPhase = 3;
    m_revivalRequested = 0;
  } else if (!m_crystalsActive && m_state == kStateRevival) {
    m_state = kStateIdle;
  }

  const bool target = m_target != nullptr;
  const float s = m_refDist2;
  const int32_t phase = m_healthPhase;
  if (m_state == kStateIdle && (phase == 1 || phase == 2)) {
    const bool far = target && s > 625.0f && A > 625.0f && B > 25.0f && ChargeCooldown() == 0.0f;
    const bool band = s > 1600.0f && s < 2100.0f && B > 25.0f && A > 625.0f && ChargeCooldown() < 300.0f;
    if (far || band) {
      m_state = 7;
      ChargeCooldown() = 1800.0f;
    }
  }
  if (m_state != kStateIdle) return;

  if (phase > 1 && ((target && s < 1600.0f && LeapCooldown() == 0.0f) ||
                    (s < 64.0f && LeapCooldown() < 300.0f && A <= 7.0f))) {
    m_state = 5;
    LeapCooldown() = 1800.0f;
    return;
  }
  if (phase > 3 && s < 400.0f && BulletCooldown() == 0.0f && target) {
    m_state = 8;
    BulletCooldown() = 3600.0f;
    return;
  }

  uint8_t eligible[kB003Actions] = {};
  if (phase < 4 && s <= 150.0f) {
    // Two close attacks in a row: the third decision leaves action 0 out and starts counting anew.
    if (m_closeAttackCount >= 2) m_closeAttackCount = 0;
    else eligible[0] = 1;
  }
  eligible[1] = phase < 4 && s <= 150.0f;
  eligible[2] = phase < 3 && B - m_radius >= 225.0f && !(m_lastAction == 13 && s < 150.0f);
  eligible[3] = phase >= 1 && s >= 150.0f;
  eligible[4] = phase < 3 && target && s <= 1600.0f;
  eligible[6] = phase >= 3 && s <= 780.0f;
  eligible[9] = phase >= 3 && target && A >= 625.0f;
  eligible[10] = phase >= 3;
  eligible[11] = 1;
  const int32_t* weights = kWeights[phase <= 2 ? 0 : phase - 2];
  const int32_t chosen = ZWeightedChoice(m_desire, weights, eligible, m_cooldown, kB003Actions);
  if (chosen < 0) {
    StartTurn(10.0f, 1.0f, kStateDecide);
    return;
  }
  const int32_t w = kActionWait[chosen].Draw(d);
  const int32_t c = kActionCooldown[chosen].Draw(d);
  m_waitOverride = std::max(w, 0);
  int32_t next = chosen;
  if (chosen == 11) {
    const float reach = m_targetSide == 0 ? 36.0f : 24.0f;
    if (s >= reach) next = 13;
    else if (Q > 250.0f) next = kStateSideR;
    else if (R > 250.0f) next = kStateSideL;
    else next = kStateTurn;
  }
  m_state = next;
  m_lastAction = next;
  m_cooldown[chosen] = static_cast<float>(ZShiftByDifficulty(c, d));
}

void CMonsB003::PlayVoice(int32_t id) {
  const MonsterServices& s = GetMonsterArea().services;
  if (s.playActVoice) s.playActVoice(id, true, -1);
}

int32_t CMonsB003::GetWorkInt(int32_t code) {
  ScriptValue v{};
  GetChrWork(&v, code);
  return ScriptValueToInt(&v);
}

float CMonsB003::GetWorkFloat(int32_t code) {
  ScriptValue v{};
  GetChrWork(&v, code);
  return ScriptValueToFloat(&v);
}

void CMonsB003::SetWorkInt(int32_t code, int32_t value) {
  ScriptValue v{};
  v.i = value;
  v.f = static_cast<float>(value);
  SetChrWork(&v, code);
}

void CMonsB003::SetWorkFloat(int32_t code, float value) {
  ScriptValue v{};
  v.f = value;
  v.isFloat = 1;
  SetChrWork(&v, code);
}

}  // namespace BOSS_B003

CArrangeBase* CreateMonsB003() { return new CMonsB003(); }

void InstallBossB003(ZMonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB003", boss_b003::Create<CMonsB003>);
}
