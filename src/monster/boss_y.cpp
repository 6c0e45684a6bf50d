// The family Y boss base: difficulty, boss registration, the behaviour and death steps, the
// weighted action picker, the action timers, the head look-at and the camera-in-sphere test.
#include "monster/boss_y.h"

#include <algorithm>
#include <cmath>

#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/attack_marker.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "libmisc/errorlog.h"
#include "libmisc/jobs.h"
#include "model/node.h"
#include "player/camera.h"
#include "table/balance.h"
#include "monster/family_z.h"
#include "monster/monster_internal.h"

namespace boss_y {
namespace {

constexpr float kBossPi = 3.1415927f;

float Wrap(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (std::fabs(a) > 400.0f) a = std::fmod(a, 2.0f * kBossPi);
  while (a > kBossPi) a -= 2.0f * kBossPi;
  while (a <= -kBossPi) a += 2.0f * kBossPi;
  return a;
}

// The shift that difficulty applies to waits and cooldowns: level + 1 for 0-2, none for -1.
int32_t LevelShift(const CBossSAI_Y* boss) {
  const int32_t s = boss ? boss->m_difficultyLevel + 1 : 0;
  return s > 0 ? s : 0;
}

bool ShapeInSphere(const CharAtariShape* s, const Vec4* p, float r) {
  return s && (s->flags & 0x101u) == 0x101u && CharAtariSphereTest(s, p, r);
}

bool OwnShapesInSphere(const CCharMgr* c, const Vec4* p, float r) {
  if (!c || !c->m_ownShapes) return false;
  for (int32_t i = 0; i < c->m_ownShapeCount; ++i)
    if (ShapeInSphere(c->m_ownShapes[i], p, r)) return true;
  return false;
}

Vec4 BodyRotation(float facing) {
  const Vec4 axis{0.0f, 0.0f, 1.0f, 0.0f};
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, facing - kBossPi);
  return q;
}

}  // namespace
}  // namespace boss_y

CBossSAI_Y::CBossSAI_Y() {
  m_registeredBoss = 0;
  ComputeDifficulty();
  m_forcedAction = -1;
}

void CBossSAI_Y::ComputeDifficulty() {
  int32_t level = 0;
  GameScene* scene = CurrentScene();
  GameContext* context = scene ? SceneContext(scene) : nullptr;
  if (context) {
    const int32_t bits = context->gameFlags[504];
    level = (bits & 4) ? -1 : (bits & 2) ? 2 : (bits & 1) ? 1 : 0;
  }
  m_difficultyLevel = level;
  m_levelNonNeg = std::max(level, 0);
  m_levelClamped = std::clamp(level, 0, 2);
  m_levelSigned = std::clamp(level, -1, 2);
}

void CBossSAI_Y::SetupAfterLoad() {
  m_mon.waitTime = 90.0f;
  m_scale = 1.0f;
  m_scaleZ = 1.0f;
  m_motionSignal = -1;
  if (m_registeredBoss) {
    if (GameContext* context = SceneContext(CurrentScene())) context->registeredBoss = this;
  }
  ComputeDifficulty();
  std::fill(std::begin(m_actionQueue), std::end(m_actionQueue), 0);
  m_queueCount = 0;
}

int32_t CBossSAI_Y::Behave() {
  using namespace monster_shared;
  if (InterceptRunning()) {
    if (Alive(this)) RequestMainMotion(m_ani.wait, -1, 1);
    return 1;
  }
  if (!BeginMonsterAI(this, m_registeredBoss)) return 0;
  if (!MonsterThink(this)) return 0;
  if (m_ms.settings.ownAi == 1 && m_aiState == 6) {
    if (!BossActionStep(this)) {
      if ((m_kind & 4) && m_aiState >= 6) {
        Vec4 p;
        GetBodyPoint(&p);
        if (!(GetMotionAttrB() & kAct2NoMarker)) MarkerSet(m_objectId, &p.x, m_markerKind);
      }
      return 0;
    }
  }
  return CCharMgr::Behave();
}

int32_t CBossSAI_Y::Die() { return DieStepBossY(); }

int32_t CBossSAI_Y::DieStepBossY() {
  ReleaseBossAtFadeRest(this);
  const int32_t result = DieStep(this);
  return monster_shared::BossBattle(0xFF) ? 0 : result;
}

bool CBossSAI_Y::UpdateHeadLookAt(LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset,
                                  bool enable, bool hold, float* turnMemory, bool noTurn, float axisEase) {
  return DriveHeadLookAt(this, joint, target, turnOffset, tiltOffset, enable, hold, turnMemory, noTurn, axisEase);
}

bool DriveHeadLookAt(CMonster* m, LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset,
                     bool enable, bool hold, float* turnMemory, bool noTurn, float axisEase,
                     const HeadLookAtDrive& drive) {
  using namespace boss_y;
  if (!m || !m->m_mon.aiStarted || !joint) return false;
  CNode* root = drive.measureFrom ? drive.measureFrom : LookAtChainRoot(joint);
  if (!root) return false;
  const float facing = m->GetYaw() + (drive.flipFacing ? kBossPi : 0.0f);
  const Vec4 body = BodyRotation(facing);
  const float step = m->m_frameFactor;
  GameContext* context = SceneContext(CurrentScene());
  const uint32_t state = context ? context->sceneState.load() : 0u;
  if (!enable || (state & 0x401u) || m->m_aiState != 6) {
    SetLookAtChainActive(joint, 0);
    if (joint->blend < 0.0001f) {
      MarkLookAtChain(joint, false);
      return false;
    }
    float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    DistributeLookAtAngles(joint, angles, step * 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (turnMemory) *turnMemory = 0.0f;
    ApplyLookAtJoint(joint, step * 0.05f, &body, axisEase);
    MarkLookAtChain(joint, true);
    return true;
  }
  SetLookAtChainActive(joint, 1);
  if (!hold && target) {
    const Matrix44& w = root->m_worldmatrix;
    Vec4 d{target->x - w.m[12], target->y - w.m[13], target->z - w.m[14], 0.0f};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0.0f) d.x /= len, d.y /= len, d.z /= len;
    const float s = std::sin(facing), c = std::cos(facing);
    const float a = s * d.x + c * d.y, b = c * d.x - s * d.y;
    float turn = SafeAtan2(b, a) + turnOffset - kBossPi;
    float tilt = SafeAtan2(d.z, std::cos(turn) * a + std::sin(turn) * b) + tiltOffset - kBossPi;
    turn = std::clamp(Wrap(turn) * 1.1f, -3.141583f, 3.141593f);
    tilt = std::clamp(Wrap(tilt) * 1.1f, -3.141583f, 3.141593f);
    if (noTurn) turn = 0.0f;
    if (turnMemory) {
      // Near straight behind the head keeps its side until the target is clearly across.
      if (*turnMemory * turn >= 0.0f || std::fabs(Wrap(*turnMemory - turn)) >= 0.3141593f) *turnMemory = turn;
      else turn = *turnMemory;
    }
    float angles[4] = {tilt, 0.0f, turn, 0.0f};
    DistributeLookAtAngles(joint, angles, step * drive.angleEase, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  ApplyLookAtJoint(joint, step * drive.applyEase, &body, axisEase);
  MarkLookAtChain(joint, true);
  return true;
}

int32_t PickWeightedAction(CBossSAI_Y* boss, int32_t defaultAction, int32_t* result, int32_t* sums, int32_t* desire,
                           const int32_t* increments, const uint8_t* enabled, float* cooldownTimers,
                           const int32_t* waits, const int32_t* cooldowns, int32_t count, bool scaleWait) {
  using namespace boss_y;
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t raised = static_cast<int64_t>(desire[i]) + increments[i];
    desire[i] = static_cast<int32_t>(std::min<int64_t>(raised, kBossDesireCap));
    const bool ready = enabled[i] && cooldownTimers[i] <= 0.0f && desire[i] > 0;
    total += ready ? desire[i] : 0;
    sums[i] = total;
  }
  const int32_t r = (total > 0 && count > 0) ? RandomInt() % total : kBossEmptyDraw;
  int32_t candidate = defaultAction;
  for (int32_t i = 0; i < count; ++i) {
    if (sums[i] > r) {
      candidate = i;
      break;
    }
  }
  int32_t w = (candidate >= 0 && candidate < count) ? waits[candidate] : 0;
  int32_t chosen = candidate;
  if (boss && boss->m_forcedAction >= 0) {
    chosen = boss->m_forcedAction;
  } else if (boss && boss->m_queueCount > 0) {
    const int32_t n = std::min(boss->m_queueCount, 16);
    chosen = boss->m_actionQueue[0];
    std::copy(boss->m_actionQueue + 1, boss->m_actionQueue + n, boss->m_actionQueue);
    boss->m_actionQueue[n - 1] = 0;
    boss->m_queueCount = n - 1;
    if (boss->m_queueCount > 0) w = 0;
  }
  if (boss) boss->m_forcedAction = -1;
  if (chosen < 0 || chosen >= count) chosen = defaultAction;
  const int32_t shift = LevelShift(boss);
  w = std::max(w, 0);
  if (scaleWait) w >>= shift;
  if (boss) boss->m_mon.waitTime = static_cast<float>(w);
  if (chosen >= 0 && chosen < count) {
    desire[chosen] >>= 2;
    cooldownTimers[chosen] = static_cast<float>(cooldowns[chosen] >> shift);
  }
  if (result) *result = chosen;
  return chosen;
}

void TickActionTimers(CBossSAI_Y* boss, int32_t currentAction, float* cooldownTimers, int32_t count) {
  if (!boss || !cooldownTimers) return;
  for (int32_t i = 0; i < count; ++i)
    if (i != currentAction && cooldownTimers[i] > 0.0f) cooldownTimers[i] -= boss->m_frameFactor;
}

bool IsCameraInHitSphere(CBossSAI_Y* boss, bool ownShapes, bool partShapes) {
  using namespace boss_y;
  if (!boss || boss->m_fadeRadius <= 0.001f) return false;
  SceneCamera* cam = SceneCameraOf(CurrentScene());
  if (!cam) return false;
  const float fov = CameraFOV(cam);
  // Column 2 of the camera row (0 while the row is shorter).
  const float d = GetBalanceValue(BalanceRowId::CAMERA_DEFAULT_PARAM, 2);
  const float k = d != 0.0f ? std::clamp(1.0f - (57.29575f / d) * fov, 0.0f, 1.0f) : 0.0f;
  const float l = 0.9f * k + 0.1f;
  const Vec4& eye = cam->finishedEye;
  const Vec4& to = cam->finishedTarget;
  Vec4 p{eye.x + (to.x - eye.x) * 0.1f * l, eye.y + (to.y - eye.y) * 0.1f * l, eye.z + (to.z - eye.z) * 0.1f * l,
         eye.w + (to.w - eye.w) * 0.1f * l};
  const float* comps = &p.x;
  for (int32_t i = 0; i < 4; ++i)
    if (std::isnan(comps[i])) ErrorLog("nan");
  const float radius = 5.0f * l * boss->m_fadeRadius;
  CharAtariReadHold hold;
  bool hit = ownShapes && OwnShapesInSphere(boss, &p, radius);
  if (partShapes && !hit) {
    for (int32_t i = 0; i < boss->m_subPartCount && !hit; ++i) hit = OwnShapesInSphere(GetSubPart(boss, i), &p, radius);
  }
  return hit;
}
