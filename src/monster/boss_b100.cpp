#include "monster/boss_b100.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "player/camera.h"
#include "table/object_set.h"

namespace boss_b100 {
namespace {

constexpr float kPi = 3.141593f;
constexpr uint32_t kArmAtariBits = 0x2900;
constexpr uint32_t kCameraEventStateBits = 0x400004u;  // no camera mode while an event holds it
constexpr uint32_t kFadeInStateBit = 0x8000u;
constexpr float kFadeStep = 0.2f;
constexpr float kHeadYawLimit = 0.6981317f;  // 40 degrees
constexpr float kHeadYawSpeed = 0.0523599f;  // 3 degrees per frame
constexpr float kHeadAimAhead = 0.1f;
constexpr float kCameraMoveFrames = 30.0f;
constexpr int32_t kCameraMoveEase = 1;

const char* const kAtariNames[CMonsB100::kAtariCount] = {"atari1",     "atari2",     "atari3",    "atari_Rarm",
                                                         "atari_Larm", "atari_Rleg", "atari_Lleg"};

// Camera modes 0-3: distance, field of view, pitch, height add.
struct CameraValues {
  float distance, fov, pitch, heightAdd;
};
constexpr CameraValues kCameraModes[4] = {
    {6.0f, 60.0f, 1.0f, -0.2f}, {8.0f, 60.0f, 4.0f, 0.0f}, {8.0f, 60.0f, -2.0f, 0.0f}, {9.5f, 60.0f, 8.0f, 0.0f}};

// The body volumes' margins for the camera test (low corner, high corner); the limbs have none.
const Vec4 kMarginAtari1[2] = {{-0.5f, -0.5f, 0.75f, 0.0f}, {0.5f, 0.5f, -0.75f, 0.0f}};
const Vec4 kMarginAtari2[2] = {{-0.5f, -0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}};
const Vec4 kMarginAtari3[2] = {{-0.5f, -0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, -0.5f, 0.0f}};

bool IsMotion(int32_t current, const BossMotionEntry& e) { return current >= 0 && current == e.motionId; }

CArrangeBase* Create() { return new CMonsB100(); }

}  // namespace
}  // namespace boss_b100

CMonsB100::CMonsB100() = default;

void CMonsB100::SetupAfterLoad() {
  using namespace boss_b100;
  ResetBossState();
  planner = B100Planner{};
  headAim.Bind(this, "Bone_head");
  AngleChannel& yaw = headAim.zAngle();
  yaw.minAngle = -kHeadYawLimit;
  yaw.maxAngle = kHeadYawLimit;
  yaw.speed = kHeadYawSpeed;
  actionEntries[kEntryWait] = m_waitEntry;
  for (int32_t i = 1; i <= 7; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ANI_ATK%d", static_cast<int>(i));
    MakeBossMotionEntry(&actionEntries[i], this, name, i);
  }
  MakeBossMotionEntry(&actionEntries[kEntryStepBack], this, "ANI_STEP_B", 128);
  MakeBossMotionEntry(&actionEntries[kEntryStepRight], this, "ANI_STEP_R", 130);
  MakeBossMotionEntry(&actionEntries[kEntryStepLeft], this, "ANI_STEP_L", 131);
  ComputePoints();
  for (int32_t i = 0; i < kAtariCount; ++i) {
    atariNodes[i] = nullptr;
    if (!m_model) continue;
    int32_t counter = 0;
    const char* name = kAtariNames[i];
    atariNodes[i] = name[0] == '@' ? m_model->FindNodePrefix(name + 1, &counter) : m_model->FindNode(name, &counter);
  }
  cameraSnapshot.Capture(SceneContext(CurrentScene()));
  cameraMode = kCameraNone;
  m_hasPostStep = 1;  // the step job hands the head aim's matrix to the node after each matrix step
}

void CMonsB100::ComputePoints() {
  CCharMgr::GetBodyPoint(&bodyPoint);
  bodyPoint.w = 0.0f;
  Vec4 at = bodyPoint;
  if (m_aimNode) {
    const float* m = m_aimNode->m_worldmatrix.m;
    at = Vec4{m[12], m[13], m[14], 0.0f};
  }
  const float theta = boss_b100::kPi - Facing(this);
  const float c = std::cos(theta), s = std::sin(theta);
  const Vec4& o = m_aimOffset;
  aimPoint = Vec4{at.x + o.x * c - o.y * s, at.y + o.x * s + o.y * c, at.z + o.z, 0.0f};
}

void CMonsB100::GetBodyPoint(Vec4* out) {
  if (!m_mon.aiStarted) return CCharMgr::GetBodyPoint(out);
  *out = Vec4{bodyPoint.x, bodyPoint.y, bodyPoint.z, 0.0f};
}

void CMonsB100::GetAimPoint(Vec4* out) {
  if (!m_mon.aiStarted) return CCharMgr::GetAimPoint(out);
  *out = Vec4{aimPoint.x, aimPoint.y, aimPoint.z, 0.0f};
}

bool CMonsB100::StopMoveUnlessLocomotion() {
  if (m_mon.aiStarted) {
    const int32_t steps[3] = {actionEntries[kEntryStepBack].motionId, actionEntries[kEntryStepRight].motionId,
                              actionEntries[kEntryStepLeft].motionId};
    if (PlayingMotion(this, steps, 3)) return false;
  }
  return CCharMgr::StopMoveUnlessLocomotion();
}

// Tracks the target with the head's yaw (the pitch stays level); holds or looks ahead by mode.
void CMonsB100::AimHead() {
  AngleChannel& yaw = headAim.zAngle();
  AngleChannel& pitch = headAim.xAngle();
  switch (GetHeadAimMode()) {
    case 1: {
      const Vec4 v{m_targetPos.x - m_pos.x, m_targetPos.y - m_pos.y, m_targetPos.z - m_pos.z, 0.0f};
      yaw.targetAngle = HeadAimYaw(v, boss_b100::kHeadAimAhead, Facing(this));
      pitch.targetAngle = 0.0f;
      break;
    }
    case 2:
      yaw.targetAngle = yaw.angle;
      pitch.targetAngle = pitch.angle;
      break;
    default:
      yaw.targetAngle = 0.0f;
      pitch.targetAngle = 0.0f;
      break;
  }
  headAim.Update();
}

// Attack 3 swings the left arm, attack 4 the right: the resting arm stops hitting.
void CMonsB100::SwitchArms() {
  const int32_t motion = GetMainMotionIndex(this, -1);
  const int32_t state = boss_b100::IsMotion(motion, actionEntries[3]) ? 1
                        : boss_b100::IsMotion(motion, actionEntries[4]) ? 2
                                                                          : 0;
  if (state == planner.armState) return;
  CNode* right = atariNodes[kAtariRarm];
  CNode* left = atariNodes[kAtariLarm];
  const uint32_t bits = boss_b100::kArmAtariBits;
  if (state == 1) {
    ClearNodeAtariFlags(this, right, bits);
    SetNodeAtariFlags(this, left, bits);
  } else if (state == 2) {
    SetNodeAtariFlags(this, right, bits);
    ClearNodeAtariFlags(this, left, bits);
  } else {
    SetNodeAtariFlags(this, right, bits);
    SetNodeAtariFlags(this, left, bits);
  }
  planner.armState = state;
}

// The camera backs off as the target goes away and for the wide attacks; it never comes closer
// than the distance asks for, and never stays farther than it needs.
void CMonsB100::StepCameraMode() {
  GameContext* context = SceneContext(CurrentScene());
  if (!context || context->registeredBoss != static_cast<SceneObject*>(this)) return;
  if (context->sceneState.load(std::memory_order_relaxed) & boss_b100::kCameraEventStateBits) return;
  const int32_t motion = GetMainMotionIndex(this, -1);
  const char* name = GetMainMotionEntry(this, -1)->name;
  const bool attack6 = std::strncmp(name, "ANI_ATK6", 8) == 0 || boss_b100::IsMotion(motion, actionEntries[6]);
  int32_t high, low;
  if (attack6 && m_anim[0].script.processNo <= 0) {
    high = low = 2;
  } else if (boss_b100::IsMotion(motion, actionEntries[7])) {
    high = low = 3;
  } else {
    high = m_refDist2 > 64.0f ? 1 : 0;
    low = m_refDist2 > 144.0f ? 1 : 0;
  }
  SetCameraMode(std::max(std::min(cameraMode, high), low));
}

void CMonsB100::SetCameraMode(int32_t mode) {
  if (mode == cameraMode) return;
  cameraMode = mode;
  if (mode >= 0 && mode <= 3) {
    const boss_b100::CameraValues& v = boss_b100::kCameraModes[mode];
    cameraSnapshot.distance = v.distance;
    cameraSnapshot.viewAngle = v.fov;
    cameraSnapshot.pitch = v.pitch;
    cameraSnapshot.heightAdd = v.heightAdd;
  } else if (mode == 4) {
    cameraSnapshot.Refresh();
  } else {
    return;
  }
  GameScene* scene = CurrentScene();
  if (!scene) return;
  CameraStartMove(&scene->sceneCamera, boss_b100::kCameraMoveFrames, boss_b100::kCameraMoveEase,
                  cameraSnapshot.distance, cameraSnapshot.viewAngle, cameraSnapshot.pitch, cameraSnapshot.heightAdd);
}

int32_t CMonsB100::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    ComputePoints();
    AimHead();
    SwitchArms();
    StepCameraMode();
  }
  return CBossSAI_C::Update(a, jobArg, forced);
}

// A fixed 0.2 per call, whatever the time step: the fade completes in five frames.
void CMonsB100::PreStep() {
  using namespace boss_b100;
  bool inside = false;
  const bool risingOnly = !m_mon.aiStarted || (GetCharaArea().moveHooks.contextFlags & kFadeInStateBit);
  if (!risingOnly) {
    const Vec4* margins[kAtariCount] = {kMarginAtari1, kMarginAtari2, kMarginAtari3, nullptr,
                                        nullptr,       nullptr,       nullptr};
    for (int32_t i = 0; i < kAtariCount && !inside; ++i)
      if (atariNodes[i] && IsCameraInNode(atariNodes[i], margins[i])) inside = true;
  }
  m_fadeAlpha = std::min(std::max(m_fadeAlpha + (inside ? -kFadeStep : kFadeStep), 0.0f), 1.0f);
}

void CMonsB100::PostStep() {
  if (m_aiState < 5) {
    CCharMgr::PostStep();
    return;
  }
  headAim.Attach();
}

void InstallMonsB100(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB100", boss_b100::Create);
}
