// Family Z's mixin, bone controllers, action slots and boss base, and the boss behaviour and
// death steps the other families' boss bases share.
#include "monster/family_z.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/chara_area.h"
#include "chara/char_status.h"
#include "chara/char_flags.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/attack_marker.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "player/camera.h"

namespace family_z {
namespace {

// Node flag: the node applies the controller's matrix on top of its animation.
constexpr uint32_t kNodeApplyOverOwnMatrix = 0x4000;
// Stop-flag bits under which a dead boss's registration may be released.
constexpr uint32_t kBossReleaseStates = 0x38EC137u;
constexpr float kYawLimit = 3.141594f;
constexpr int32_t kWaitActKind = 134;

void Identity(Matrix44* m) {
  *m = Matrix44{};
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void RotationY(Matrix44* m, float a) {
  Identity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[0] = c, m->m[2] = s;
  m->m[8] = -s, m->m[10] = c;
}

void RotationX(Matrix44* m, float a) {
  Identity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[5] = c, m->m[6] = -s;
  m->m[9] = s, m->m[10] = c;
}

void RotationZ(Matrix44* m, float a) {
  Identity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[0] = c, m->m[1] = -s;
  m->m[4] = s, m->m[5] = c;
}

// out = r x out (r applied first).
void PreMultiply(const Matrix44& r, Matrix44* out) {
  const Matrix44 prev = *out;
  MatrixMultiply(&r, out, &prev);
}

bool DefenceMode(GameScene* scene) { return scene && scene->interceptBattle; }

}  // namespace
}  // namespace family_z

using namespace family_z;

// ---- Bone controllers ----

void StepBoneAxis(BoneAxis* a, float step) {
  if (a->acceleration > 0.0f) {
    if (std::fabs(a->targetSpeed - a->speed) <= a->acceleration) {
      a->speed = a->targetSpeed;
      a->acceleration = 0.0f;
    } else {
      a->speed += a->targetSpeed > a->speed ? a->acceleration : -a->acceleration;
    }
  }
  const float goal = std::min(std::max(a->targetAngle, a->minAngle), a->maxAngle);
  const float d = step * a->speed;
  if (std::fabs(goal - a->angle) <= d) a->angle = goal;
  else a->angle += goal > a->angle ? d : -d;
}

bool BoneAngleController::Init(CMonster* monster, const char* name) {
  Identity(&matrix);
  owner = monster;
  node = nullptr;
  step = 1.0f;
  lastClock = monster ? ZRunningTime(monster) : 0.0f;
  enabled = 0;
  for (BoneAxis& a : axes) a = BoneAxis{};
  const bool named = name && name[0] != '\0';
  if (named && monster && monster->m_model) {
    int32_t counter = 0;
    node = name[0] == '@' ? monster->m_model->FindNodePrefix(name + 1, &counter)
                          : monster->m_model->FindNode(name, &counter);
  }
  if (node) {
    node->m_overridematrix = &matrix;
    if (enabled) node->m_flags |= kNodeApplyOverOwnMatrix;
    else node->m_flags &= ~kNodeApplyOverOwnMatrix;
  }
  return !named || node != nullptr;
}

void BoneAngleController::Update() {
  const float now = owner ? ZRunningTime(owner) : lastClock;
  step = now - lastClock;
  lastClock = now;
  StepBoneAxis(&axes[0], step);
  RotationY(&matrix, axes[0].angle);
  Matrix44 r;
  StepBoneAxis(&axes[1], step);
  RotationX(&r, axes[1].angle);
  PreMultiply(r, &matrix);
  StepBoneAxis(&axes[2], step);
  RotationZ(&r, axes[2].angle);
  PreMultiply(r, &matrix);
}

// ---- Action slots, clocks ----

void MakeZActionSlot(ZActionSlot* slot, CMonster* owner, const char* motionName, int32_t actKind) {
  const auto motionId = GetCharaArea().statusHooks.motionId;
  const int32_t id = owner && motionId ? motionId(owner, motionName) : -1;
  *slot = ZActionSlot{owner, id >= 0 ? id : -1, actKind};
}

int32_t ZCurrentMotionId(const CCharMgr* c) { return GetMainMotionIndex(const_cast<CCharMgr*>(c), -1); }

float ZRunningTime(const CCharMgr* c) { return c->m_age; }

// ---- The mixin ----

void CMonsCommon_Z::ClearZWork() {
  std::memset(m_zWork, 0, sizeof m_zWork);
  m_zLastClock = 0.0f;
  m_zFrameElapsed = 0.0f;
  std::memset(m_zWorkArea, 0, sizeof m_zWorkArea);
  std::memset(m_zSpare, 0, sizeof m_zSpare);
}

void CMonsCommon_Z::StartZClock(const CCharMgr* self) {
  m_zLastClock = ZRunningTime(self);
  m_zFrameElapsed = 0.0f;
}

void CMonsCommon_Z::StepZClock(const CCharMgr* self) {
  const float now = ZRunningTime(self);
  m_zFrameElapsed = std::max(now - m_zLastClock, 0.0f);
  m_zLastClock = now;
}

void CMonsCommon_Z::PlayActVoiceOnce(int32_t id) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  const MonsterServices& s = GetMonsterArea().services;
  const int32_t flag = s.actVoicePlayedFlag ? s.actVoicePlayedFlag(id) : -1;
  if (flag >= 1 && flag <= 19999 && context && GetFlag(context, flag) != 0) return;
  if (DefenceMode(scene)) return;
  if (s.playActVoice) s.playActVoice(id, true, -1);
}

void CMonsCommon_Z::TickActionTimers(const CCharMgr* self, int32_t current, float* timers, int32_t count) {
  if (!timers) return;
  for (int32_t i = 0; i < count; ++i)
    if (i != current && timers[i] > 0.0f) timers[i] -= self->m_frameFactor;
}

// ---- Boss steps ----

int32_t ZDifficulty() {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!scene || !context) return 0;
  const int32_t bits = GetFlag(context, 504);
  if (bits & 4) return -1;
  if (bits & 2) return 2;
  if (bits & 1) return 1;
  return 0;
}

void ZRegisterBoss(CMonster* boss) {
  if (GameContext* context = SceneContext(CurrentScene())) context->registeredBoss = boss;
}

int32_t ZBossBehave(CMonster* b, int32_t isAreaBoss, void (*outOfBattle)(CMonster*)) {
  GameScene* scene = CurrentScene();
  if (DefenceMode(scene) && monster_shared::InterceptRunning()) {
    if (b->GetHP() >= 1.0f) b->RequestMainMotion(b->m_ani.wait, -1, 1);
    return 1;
  }
  if (BeginMonsterAI(b, isAreaBoss) == 0) return 0;
  if (MonsterThink(b) == 0) return 0;
  if (b->m_ms.settings.ownAi == 1) {
    if (b->m_aiState != 6) {
      if (outOfBattle) outOfBattle(b);
      else b->m_aiState = 5;
    } else if (BossActionStep(b) == 0) {
      if (b->m_kind == 4 && b->m_aiState >= 6) {
        Vec4 p;
        b->GetBodyPoint(&p);
        if (!(b->GetMotionAttrB() & kAct2NoMarker)) MarkerSet(b->m_objectId, &p.x, b->m_markerKind);
      }
      return 0;
    }
  }
  return b->CCharMgr::Behave();
}

void ReleaseBossAtFadeRest(CMonster* boss) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (context && context->registeredBoss && boss->m_dyingTime >= 20.0f &&
      (context->sceneState.load(std::memory_order_relaxed) & kBossReleaseStates)) {
    // The fade has come to rest: at its end, or cleared in a kind that ends at 0.
    const ScreenFade& f = context->fade;
    const bool endsAtZero = f.kind == 6 || f.kind == 10;
    const bool rest = f.level == static_cast<float>(f.frames) || (f.level == 0.0f && endsAtZero);
    if (rest && ((f.level > 0.0f && f.kind != 4) || endsAtZero)) context->registeredBoss = nullptr;
  }
  if (!scene || (context && context->registeredBoss)) return;
  if (SceneCamera* cam = SceneCameraOf(scene); cam && cam->framingMode != 0) {
    CameraEndFraming(cam);
    cam->controlModeOverride = -1;
  }
}

int32_t ZBossDie(CMonster* boss) {
  ReleaseBossAtFadeRest(boss);
  const int32_t r = DieStep(boss);
  return monster_shared::InterceptRunning() ? r : 0;
}

// ---- CBossSAI_Z ----

CBossSAI_Z::CBossSAI_Z() {
  ResetMonsterAI(this);
  m_isAreaBoss = 0;
  ClearZWork();
}

int32_t CBossSAI_Z::Behave() { return ZBossBehave(this, m_isAreaBoss); }

int32_t CBossSAI_Z::Die() { return DieStepZ(); }

int32_t CBossSAI_Z::DieStepZ() { return ZBossDie(this); }

void CBossSAI_Z::SetupAfterLoad() {
  m_difficulty = ZDifficulty();
  m_mon.waitTime = 90.0f;
  m_scale = 1.0f;
  m_scaleZ = 1.0f;
  MakeZActionSlot(&m_waitSlot, this, "ANI_WAIT", kWaitActKind);
  if (m_isAreaBoss) ZRegisterBoss(this);
}

void CBossSAI_Z::TurnToTarget(float turnSpeed) {
  if (m_refDist2 == 0.0f) return;
  const float yaw = std::min(std::max(SafeAtan2(-m_toRef.x, -m_toRef.y), -kYawLimit), kYawLimit);
  m_action = 9;
  m_lookTimer = 0.0f;
  m_aiTimer = turnSpeed;
  m_prevAiTimer = turnSpeed;
  m_actionYaw = yaw;
  if (std::fabs(yaw - m_yaw) < 0.001f && ZCurrentMotionId(this) != m_waitSlot.motionId)
    RequestMainMotion(m_waitSlot.motionId, -1, 1);
}

