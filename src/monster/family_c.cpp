// Family C's shared operations, the joint aim controller's attach step and the camera snapshot.
#include "monster/family_c.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_camera.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "table/balance.h"

namespace family_c {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr uint32_t kNodeApplyOverOwnMatrix = 0x4000;
constexpr uint32_t kCollisionNodeBits = 0xE00;
constexpr uint32_t kSphereNodeBit = 0x400;
constexpr uint32_t kStepProbeMask = 3;

bool IsNan(float v) { return std::isnan(v); }

Vec4 NodeWorldPos(const CNode* n) {
  const float* m = n->m_worldmatrix.m;
  return Vec4{m[12], m[13], m[14], 0.0f};
}

// Children that carry collision bits first, then the node itself.
void ForCollisionSubtree(CCharMgr* owner, CNode* node, uint32_t bits, bool set, int32_t depth) {
  if (!node || depth > 64) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    CNode* child = node->m_children ? node->m_children[i] : nullptr;
    if (child && (child->m_flags & kCollisionNodeBits)) ForCollisionSubtree(owner, child, bits, set, depth + 1);
  }
  if (node->m_flags & kCollisionNodeBits) {
    if (set) CharAtariSetPartFlags(owner, node, bits);
    else CharAtariClearPartFlags(owner, node, bits);
  }
}

bool PointInSubtree(const Vec4& eye, CNode* node, const Vec4* margins, int32_t depth) {
  if (!node || depth > 64) return false;
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    CNode* child = node->m_children ? node->m_children[i] : nullptr;
    if (child && (child->m_flags & kCollisionNodeBits) && PointInSubtree(eye, child, margins, depth + 1)) return true;
  }
  if (!(node->m_flags & kCollisionNodeBits)) return false;
  const Vec4 w = NodeWorldPos(node);
  if (node->m_flags & kSphereNodeBit) {
    const float dx = eye.x - w.x, dy = eye.y - w.y, dz = eye.z - w.z;
    const float r = node->m_bsphere.w * 0.578f + 0.5f;
    return dx * dx + dy * dy + dz * dz <= r * r;
  }
  Vec4 lo{w.x + node->m_bboxmin.x, w.y + node->m_bboxmin.y, w.z + node->m_bboxmin.z, 0.0f};
  Vec4 hi{w.x + node->m_bboxmax.x, w.y + node->m_bboxmax.y, w.z + node->m_bboxmax.z, 0.0f};
  if (margins) {
    lo.x += margins[0].x, lo.y += margins[0].y, lo.z += margins[0].z;
    hi.x += margins[1].x, hi.y += margins[1].y, hi.z += margins[1].z;
  }
  return eye.x >= lo.x && eye.x <= hi.x && eye.y >= lo.y && eye.y <= hi.y && eye.z >= lo.z && eye.z <= hi.z;
}

// Reads the four values of the scene's camera into the snapshot.
void ReadCamera(CameraParamSnapshot* s) {
  GameScene* scene = s->context ? s->context->scene : nullptr;
  if (!scene) return;
  CameraGameplayState& p = scene->sceneCamera.play;
  s->camera = &p;
  s->distance = p.distance;
  s->pitch = p.basePitch;
  s->viewAngle = p.fov;
  // The camera's timed move adds its height to the default look height; take that default
  // off so that a move started with these values keeps the camera where it is.
  const BalanceTable* table = s->context->balance ? s->context->balance : GetBalanceTable();
  s->heightAdd = p.lookHeightMax - GetBalanceValue(table, static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM), 3);
}

}  // namespace
}  // namespace family_c


// ---- Angles ----

float WrapBearing(float a) {
  if (!std::isfinite(a)) return a;
  while (a > family_c::kPi) a -= family_c::kTwoPi;
  while (a < -family_c::kPi) a += family_c::kTwoPi;
  return a;
}

float HeadAimYaw(const Vec4& v, float k, float facing) {
  const float px = v.x + k * std::sin(facing);
  const float py = v.y + k * std::cos(facing);
  if (family_c::IsNan(px)) ErrorLog("nan\n");
  if (family_c::IsNan(py)) ErrorLog("nan\n");
  if (family_c::IsNan(v.z)) ErrorLog("nan\n");
  if (family_c::IsNan(v.w)) ErrorLog("nan\n");
  return WrapBearing(SafeAtan2(px, py) + family_c::kPi - facing);
}

float HeadAimPitch(const Vec4& v, float h) {
  return SafeAtan2(v.z - h, std::sqrt(v.x * v.x + v.y * v.y));
}

// ---- Joint aim controller ----

void JointAimController::Attach() {
  if (!node) return;
  node->m_overridematrix = &matrix;
  if (enabled) node->m_flags |= family_c::kNodeApplyOverOwnMatrix;
  else node->m_flags &= ~family_c::kNodeApplyOverOwnMatrix;
}

// ---- Camera snapshot ----

void CameraParamSnapshot::Capture(GameContext* gameContext) {
  context = gameContext;
  family_c::ReadCamera(this);
}

void CameraParamSnapshot::Refresh() { family_c::ReadCamera(this); }

// ---- The mixin ----

int32_t CMonsCommon_C::WorkInt(CCharMgr* m, int32_t code) {
  ScriptValue v{};
  if (!m || !m->GetChrWork(&v, code)) return 0;
  return ScriptValueToInt(&v);
}

float CMonsCommon_C::WorkFloat(CCharMgr* m, int32_t code) {
  ScriptValue v{};
  if (!m || !m->GetChrWork(&v, code)) return 0.0f;
  return ScriptValueToFloat(&v);
}

void CMonsCommon_C::SetWorkInt(CCharMgr* m, int32_t code, int32_t value) {
  if (!m) return;
  ScriptValue v{};
  v.i = value;
  v.f = static_cast<float>(value);
  m->SetChrWork(&v, code);
}

void CMonsCommon_C::SetWorkFloat(CCharMgr* m, int32_t code, float value) {
  if (!m) return;
  ScriptValue v{};
  v.f = value;
  v.i = static_cast<int32_t>(value);
  v.isFloat = 1;
  m->SetChrWork(&v, code);
}

int32_t CMonsCommon_C::GetHeadAimMode(CCharMgr* m) { return WorkInt(m, 46); }

float CMonsCommon_C::Facing(CCharMgr* m) { return m ? m->GetYaw() : 0.0f; }

float CMonsCommon_C::BearingOfPoint(CCharMgr* m, float x, float y) {
  if (!m) return 0.0f;
  const Vec4& p = m->m_pos;
  return WrapBearing(SafeAtan2(x - p.x, y - p.y) + family_c::kPi - Facing(m));
}

float CMonsCommon_C::BearingTo(CCharMgr* m, CCharMgr* other) {
  if (!m || !other) return 0.0f;
  const float* p = other->Position();
  return BearingOfPoint(m, p[0], p[1]);
}

int32_t CMonsCommon_C::ChooseFreeStepSide(CCharMgr* m, float distance) {
  if (!m) return hal::CrtRand() % 3;
  GameScene* scene = CurrentScene();
  const float base = (family_c::kPi - Facing(m));
  const float angles[3] = {base + family_c::kPi, base + family_c::kPi * 0.5f, base - family_c::kPi * 0.5f};
  const Vec4 start{m->m_pos.x, m->m_pos.y, m->m_pos.z + 1.0f, 0.0f};
  for (int32_t side = 0; side < 3; ++side) {
    const float a = angles[side];
    const Vec4 move{-std::sin(a) * distance, std::cos(a) * distance, 0.0f, 0.0f};
    if (MapRayTest(scene, m, &start, &move, nullptr, nullptr, family_c::kStepProbeMask, nullptr) != 0) continue;
    const Vec4 end{start.x + move.x, start.y + move.y, start.z, 0.0f};
    const Vec4 down{0.0f, 0.0f, 1.0f - m->m_height, 0.0f};
    if (MapRayTest(scene, m, &end, &down, nullptr, nullptr, family_c::kStepProbeMask, nullptr) == 0) continue;
    return side;
  }
  return hal::CrtRand() % 3;
}

void CMonsCommon_C::SetNodeAtariFlags(CCharMgr* m, CNode* node, uint32_t bits) {
  if (!m || !node) return;
  family_c::ForCollisionSubtree(m, node, bits, true, 0);
}

void CMonsCommon_C::ClearNodeAtariFlags(CCharMgr* m, CNode* node, uint32_t bits) {
  if (!m || !node) return;
  family_c::ForCollisionSubtree(m, node, bits, false, 0);
}

bool CMonsCommon_C::IsPointInNode(const Vec4& point, CNode* node, const Vec4* margins) {
  return family_c::PointInSubtree(point, node, margins, 0);
}

bool CMonsCommon_C::IsCameraInNode(CNode* node, const Vec4* margins) {
  GameScene* scene = CurrentScene();
  if (!scene || !node) return false;
  return family_c::PointInSubtree(scene->sceneCamera.eye, node, margins, 0);
}

void CMonsCommon_C::PlayActVoiceOnce(int32_t id) { CMonsCommon_Z::PlayActVoiceOnce(id); }

int32_t CMonsCommon_C::FieldBehave(CMonsSAI* m) {
  if (!m) return 0;
  if (!BeginMonsterAI(m, 0)) return 0;
  if (!MonsterThink(m)) return 0;
  return m->CMonsSAI::Behave();
}

bool CMonsCommon_C::PlayingMotion(CCharMgr* m, const int32_t* ids, int32_t count) {
  if (!m || !ids) return false;
  const int32_t current = GetMainMotionIndex(m, -1);
  if (current < 0) return false;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == current) return true;
  return false;
}
