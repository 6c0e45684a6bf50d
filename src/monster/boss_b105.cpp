// Boss B105: set-up, per-frame steps (time pair, camera, fade near the camera), the think
// states and the weighted decide step with its low-health focus-pulse attack.
#include "monster/boss_b105.h"

#include <algorithm>
#include <cmath>

#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/scriptvalue.h"
#include "monster/monster_area.h"
#include "player/camera.h"
#include "table/balance.h"

namespace boss_b105 {
namespace {

constexpr float kPartyCap = 9999.0f;
constexpr int32_t kSlotUni3 = 9;
constexpr int32_t kFadeEffect = 100000;
// The turn-check limits of the attack states.
constexpr float kTurnNarrow = 0.2618f;
constexpr float kTurnWide = 0.5236f;
constexpr float kFront = 2.0944f;

int32_t Rand() { return hal::CrtRand(); }

void SetWorkInt(CCharMgr* c, int32_t code, int32_t v) {
  ScriptValue s{};
  s.i = v;
  s.f = static_cast<float>(v);
  c->SetChrWork(&s, code);
}

bool ShapeInSphere(const CharAtariShape* s, const Vec4* p, float r) {
  return s && (s->flags & 0x101u) == 0x101u && CharAtariSphereTest(s, p, r);
}

bool PartShapesInSphere(CCharMgr* part, const Vec4* p, float r) {
  if (!part || !part->m_ownShapes) return false;
  for (int32_t i = 0; i < part->m_ownShapeCount; ++i)
    if (ShapeInSphere(part->m_ownShapes[i], p, r)) return true;
  return false;
}

// The wait w and cooldown base c of each action, drawn at the moment of the choice.
int32_t ActionWait(int32_t a, int32_t d) {
  switch (a) {
    case 0:
    case 1: return Rand() % 30 + (2 - d) * 5;
    case 2: return Rand() % 60 + (2 - d) * 15;
    case 3: return Rand() % 30 + (2 - d) * 10;
    case 4: return Rand() % 90 + (3 - d) * 20;
    case 5: return Rand() % 60 + (2 - d) * 15;
    case 6: return Rand() % 60 + (2 - d) * 30;
    case 7: return Rand() % 90 + (2 - d) * 30;
    case 8: return Rand() % 80 + (2 - d) * 40;
    default: return 0;
  }
}

int32_t ActionCooldown(int32_t a, int32_t d) {
  switch (a) {
    case 0:
    case 1: return Rand() % 10 + (3 - d) * 10;
    case 2: return Rand() % 20 + (2 - d) * 30;
    case 3: return Rand() % 30 + (2 - d) * 20;
    case 4: return Rand() % 30 + 160 - 30 * d;
    case 5: return Rand() % 30 + (3 - d) * 20;
    case 6:
    case 7: return Rand() % 10 + (3 - d) * 10;
    case 8: return Rand() % 30 + (2 - d) * 20;
    default: return 0;
  }
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b105

// ---- Shared with B111 ----

void ZTakeCameraRequest(ZBossCamera* cam, ZCameraRequest* request) {
  if (!(request->time > 0.0f)) return;
  ZBossCameraStartOverride(cam, request->time, request->pitch, request->lookMax, request->lookMin);
  request->time = 0.0f;
}

float ZCapHealth(CCharMgr* boss) {
  const float m = GetStatusValue(boss, 30) + GetStatusValue(boss, 33);
  LevelStatus base = BaseStatus(boss);
  if (base.hp > m) {
    base.hp = m;
    StoreBaseStatus(boss, base);
  }
  return m;
}

bool ZHalfHealth(CCharMgr* boss) {
  using namespace boss_b105;
  const float before = BaseStatus(boss).hp;
  const float m = ZCapHealth(boss);
  float hp = before + boss->m_bonusHp;
  float limit = 0.5f * m;
  if (boss->m_kind == 1) hp = std::min(hp, kPartyCap), limit = std::min(limit, kPartyCap);
  return hp <= limit;
}

namespace BOSS_B105 {

using namespace boss_b105;

void CMonsB105::SetupAfterLoad() {
  CBossSAI_Z::SetupAfterLoad();
  m_state = kB105OpeningTurn;
  m_lastAction = 12;
  m_nextState = kB105Decide;
  m_returnState = kB105Decide;
  m_waitOverride = -1;
  m_turnEndTime = m_turnTimeLimit = 0.0f;
  m_stepCounter = m_stepValue = 0;
  for (int32_t& v : m_desire) v = 0;
  for (float& v : m_cooldown) v = 0.0f;
  m_lowHealth = 0;
  m_turnFactor = 1.0f;
  ZBossCameraSetup(&m_camera);
  m_cameraRequest = ZCameraRequest{};
  m_waitSlotCopy = m_waitSlot;
  static const char* const kNames[kB105Table] = {"ANI_ATK1", "ANI_ATK2", "ANI_ATK3", "ANI_ATK4", "ANI_ATK5",
                                                 "ANI_ATK6", "ANI_ATK7", "ANI_ATK8", "ANI_ATK9", "ANI_UNI3"};
  for (int32_t i = 0; i < kB105Table; ++i) MakeZActionSlot(&m_table[i], this, kNames[i], i < 9 ? i + 1 : 102);
  StartZClock(this);
  m_walk = 1;
}

int32_t CMonsB105::AITick() {
  TickActionTimers(this, m_lastAction, m_cooldown, kB105Actions);
  return 1;
}

int32_t CMonsB105::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    StepZClock(this);
    if (ZBossCameraActive(this, &m_camera)) ZTakeCameraRequest(&m_camera, &m_cameraRequest);
    ZBossCameraStep(this, &m_camera);
  }
  return CMonster::Update(a, jobArg, forced);
}

void CMonsB105::PreStep() {
  if (StepCameraFade(this)) return;
  m_fadeAlpha = std::clamp(m_fadeAlpha + (IsCameraInPartShapes() ? -0.2f : 0.2f), 0.0f, 1.0f);
}

int32_t CMonsB105::Die() {
  if (m_dyingTime == 0.0f) {
    const MonsterServices& s = GetMonsterArea().services;
    if (s.stopBoundEffect) s.stopBoundEffect(this, kFadeEffect, this);
  }
  return CBossSAI_Z::Die();
}

bool CMonsB105::IsCameraInPartShapes() {
  SceneCamera* cam = SceneCameraOf(CurrentScene());
  if (!cam) return false;
  // Column 2 of the camera row: the default field of view in degrees (0 when the row is short).
  const float defaultFov = GetBalanceValue(BalanceRowId::CAMERA_DEFAULT_PARAM, 2);
  const float f = CameraFOV(cam) * 57.295757f / defaultFov;
  const float g = 0.9f * std::clamp(1.0f - f, 0.0f, 1.0f) + 0.1f;
  const Vec4& eye = cam->finishedEye;
  const Vec4& to = cam->finishedTarget;
  const Vec4 p{eye.x + (to.x - eye.x) * 0.1f * g, eye.y + (to.y - eye.y) * 0.1f * g,
               eye.z + (to.z - eye.z) * 0.1f * g, eye.w + (to.w - eye.w) * 0.1f * g};
  for (const float v : {p.x, p.y, p.z, p.w})
    if (std::isnan(v)) ErrorLog("nan");
  const float radius = 5.0f * g;
  CharAtariReadHold hold;
  for (int32_t i = 0; i < m_subPartCount; ++i)
    if (PartShapesInSphere(GetSubPart(this, i), &p, radius)) return true;
  return false;
}

void CMonsB105::Think() {
  // Health: the focus-pulse attack once each time the health falls below half.
  if (ZHealthPercent(this) >= 50) {
    m_lowHealth = 0;
  } else if (m_lowHealth != 1 && m_stunTime == 0.0f) {
    m_state = kB105LowHealth;
    m_lowHealth = 1;
  }
  m_speedMul = m_speedMulDefault;
  m_turnRate = 1.0f;
  m_walk = 1;
  m_lookKind = 2;
  m_action = 2;
  m_aiTimer = 0.0f;
  // Room behind the boss.
  const float behind = ZProbeRay(this, 0.0f, m_radius + 3.0f, 0xB);
  SetWorkInt(this, 56, behind >= 1e8f ? 1 : 0);
  RunState(0);
}

void CMonsB105::StartTurn(float timeLimit, float rate, int32_t returnTo) {
  m_state = kB105Turn;
  m_turnTimeLimit = timeLimit;
  m_turnFactor = rate;
  m_returnState = returnTo;
}

void CMonsB105::QueueSlot(int32_t slot, int32_t formulaWait, int32_t idleModeOverride) {
  const int32_t w = m_waitOverride >= 0 ? m_waitOverride : formulaWait;
  ZQueueAttack(this, m_table[slot].actKind, w, idleModeOverride);
  m_state = m_nextState;
  m_waitOverride = -1;
  m_lookKind = 3;
}

void CMonsB105::RunState(int32_t depth) {
  if (depth > 3) return;
  const int32_t d = m_difficulty;
  // The formula waits draw only when no override is set.
  auto wait = [this](int32_t range, int32_t base) { return m_waitOverride >= 0 ? 0 : Rand() % range + base; };
  const int32_t state = m_state;
  switch (state) {
    case 0: QueueSlot(0, wait(30, (2 - d) * 5), 3); break;
    case 1:
    case 5:
    case 8:
    case 2: {
      const float limit = state == 2 ? kTurnWide : kTurnNarrow;
      if (m_stepValue == 0) {
        m_stepValue = 1;
        if (std::fabs(m_refBearing) > limit) {
          StartTurn(0.0f, 1.0f, state);
          break;
        }
      }
      if (m_stepValue != 1) break;
      if (state == 1) QueueSlot(1, wait(30, (2 - d) * 5), 3);
      else if (state == 2) QueueSlot(2, wait(60, (2 - d) * 15), 3);
      else if (state == 5) QueueSlot(5, wait(60, (2 - d) * 15), 3);
      else QueueSlot(8, wait(80, (2 - d) * 40), 3);
      break;
    }
    case 3: QueueSlot(3, wait(30, (2 - d) * 10), 3); break;
    case 4: QueueSlot(4, wait(90, (3 - d) * 20), 3); break;
    case 6: QueueSlot(6, wait(60, (2 - d) * 30), 3); break;
    case 7: QueueSlot(7, wait(90, (2 - d) * 30), 3); break;
    case kB105Approach:
      m_state = kB105ApproachDone;
      if (m_refDist2 > 15.0f) {
        m_action = 1;
        m_aiTimer = m_prevAiTimer = 60.0f;
        m_lookTimer = 0.0f;
      } else {
        TurnToTarget(60.0f);
      }
      RunState(depth + 1);
      break;
    case kB105LowHealth:
      if (m_stepValue == 0) {
        m_stepValue = 1;
        if (std::fabs(m_refBearing) > kTurnWide) StartTurn(0.0f, 2.0f, kB105LowHealth);
      } else if (m_stepValue == 1) {
        m_stepValue = 2;
        GameScene* scene = CurrentScene();
        CCharMgr* part = GetSubPart(this, kB105FocusPart);
        if (SceneCamera* cam = SceneCameraOf(scene); cam && part)
          CameraZoomFOV(cam, part, 100.0f, 1.0472f, 1.0f, 1, 20.0f, 0.0f, 0.0f, 0.0f);
        if (scene) scene->lockOnTarget = this;
      } else if (m_stepValue == 2) {
        QueueSlot(kSlotUni3, m_waitOverride >= 0 ? m_waitOverride : 50, 0);
      }
      break;
    case kB105Idle:
    case kB105ApproachDone: m_state = kB105Decide; break;
    case kB105OpeningTurn: StartTurn(90.0f, 1.0f, kB105Decide); break;
    case kB105Decide: Decide(depth); break;
    case kB105Turn:
      if (m_turnTimeLimit > 0.0f) {
        m_turnEndTime = m_aiClock + m_turnTimeLimit;
        m_turnTimeLimit = 0.0f;
      }
      if (ZTurnStateStep(this, 15, m_turnEndTime)) m_state = m_returnState;
      break;
    default: break;
  }
}

void CMonsB105::Decide(int32_t depth) {
  m_mon.comboCount = 0;
  m_mon.comboIndex = 0;
  std::fill(std::begin(m_mon.combo), std::end(m_mon.combo), MonsterComboStep{});
  m_state = kB105Idle;
  m_stepCounter = m_stepValue = 0;
  m_returnState = m_nextState = kB105Decide;
  m_waitOverride = -1;
  const bool half = ZHalfHealth(this);
  const float s = m_refDist2;
  const float angle = std::fabs(m_refBearing);
  const bool front = angle < kFront;
  const bool facing = angle <= kFront;
  const bool low = m_lowHealth != 0;
  const bool far = s > 1230.0f;
  int32_t weight[kB105Actions] = {};
  uint8_t eligible[kB105Actions] = {};
  weight[0] = half ? 200 : 150;
  eligible[0] = s <= 250.0f && facing;
  weight[1] = half ? 300 : 150;
  eligible[1] = s >= 15.0f && s <= 1230.0f && facing;
  weight[2] = 150 + (far ? 30 : 0);
  eligible[2] = s >= 100.0f && facing;
  weight[3] = 200 + (front ? 30 : 0) + (far ? 30 : 0);
  eligible[3] = s <= 1230.0f && ZProbeRay(this, 0.0f, -(4.0f + m_radius), 0xB) >= 1e8f;
  weight[4] = (s > 360.0f ? 90 : 120) + (front ? 80 : 0);
  eligible[4] = s <= 360.0f;
  weight[5] = 160 - (s <= 170.0f ? 50 : 0) + (far ? 30 : 0);
  eligible[5] = s >= 20.0f && s <= 1230.0f && facing;
  weight[6] = 200 + (front ? 30 : 0) + (s > 360.0f ? 30 : 0);
  eligible[6] = low && s <= 360.0f;
  weight[7] = (front ? 350 : 300) + (s > 360.0f ? 30 : 0);
  eligible[7] = low && s <= 1230.0f;
  weight[8] = 300 - (s <= 170.0f ? 50 : 0) + (far ? 50 : 0);
  eligible[8] = low && s >= 64.0f && facing;
  weight[9] = 100 + (far ? 50 : 0);
  eligible[9] = s >= 360.0f;
  const int32_t chosen = ZWeightedChoice(m_desire, weight, eligible, m_cooldown, kB105Actions);
  if (chosen < 0) {
    m_state = kB105Approach;
    m_lastAction = kB105Approach;
  } else {
    const int32_t d = m_difficulty;
    m_state = chosen;
    m_lastAction = chosen;
    const int32_t w = std::max(ActionWait(chosen, d), 0);
    m_waitOverride = half ? ZShiftByDifficulty(w, d) : w;
    m_cooldown[chosen] = static_cast<float>(ZShiftByDifficulty(ActionCooldown(chosen, d), d));
  }
  RunState(depth + 1);
}

}  // namespace BOSS_B105

void InstallBossB105(ZMonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB105", boss_b105::Create<CMonsB105>);
}
