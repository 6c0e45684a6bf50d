#include "monster/mons_b102.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/atari_query.h"
#include "chara/char_atari.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_camera.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "monster/monster_internal.h"
#include "player/camera.h"
#include "table/balance.h"

namespace mons_b102 {
namespace {

constexpr float kPiB102 = 3.141593f;

Vec4 NodePos(const CNode* n) {
  return Vec4{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], 1.0f};
}

float WrapPi(float a) {
  while (a > kPiB102) a -= 6.283186f;
  while (a < -kPiB102) a += 6.283186f;
  return a;
}

// Squared 2D distance of p from the segment a-b.
float SegmentDist2(const Vec4& p, const Vec4& a, const Vec4& b) {
  const float ux = b.x - a.x, uy = b.y - a.y;
  const float len2 = ux * ux + uy * uy;
  float t = len2 > 0.0f ? ((p.x - a.x) * ux + (p.y - a.y) * uy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = p.x - (a.x + ux * t), dy = p.y - (a.y + uy * t);
  return dx * dx + dy * dy;
}

void SetIdle(CMonster* m, int32_t mode) { m->m_defaultAction = mode; }

bool PartyKind(const CCharMgr* c) { return c && c->m_kind == 1; }

}  // namespace
}  // namespace mons_b102

namespace BOSS_B102 {

CMonsB102::CMonsB102() {
  ResetLookAtJoint(&m_joint);
  m_lookMode = &m_ms.actWords[1];
}

void CMonsB102::SetupAfterLoad() {
  CBossSAI_Y::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  if (m_model) {
    // Found by its exact name: no prefix search for the head joint.
    m_joint.node = BossFindNode(this, "Bone_head");
    m_joint.tiltMin = -0.69813f;
    m_joint.tiltMax = 0.13963f;
    m_joint.turnMin = -0.7854f;
    m_joint.turnMax = 0.7854f;
    m_joint.weight = 1.0f;
    if (m_joint.node) {
      m_joint.node->m_overridematrix = &m_joint.matrix;
      m_joint.node->m_state |= kStateOverrideInner;
    }
    m_head = BossFindNode(this, "Bone_head");
    m_headCover = BossFindNode(this, "Bone_head_cover");
    m_eye = BossFindNode(this, "Null_Eye");
  }
  m_camera.request = BossCameraRequest{};
  SaveBossCamera(&m_camera);
}

void CMonsB102::Think() {
  using namespace mons_b102;
  bool low = false;
  if (!BossThinkBegin(this, kB102LowHpRatio, &low)) return;
  const int32_t d = m_difficultyLevel;
  const bool target = m_target != nullptr;
  const float a = m_refBearing;
  const float dd = m_refDistXY2;
  const float fa = std::fabs(a);

  BossActionTable t;
  t.count = kB102Actions;
  t.Set(0, false, 0, 0, 300);
  t.Set(1, false, 0, 0, 0);
  bool near1 = false;
  if (target) {
    const Vec4 ahead = BossDir(this, 0.0f);
    const Vec4 p6{m_pos.x + ahead.x * 6.0f, m_pos.y + ahead.y * 6.0f, 0.0f, 0.0f};
    const Vec4 p29{m_pos.x + ahead.x * 29.0f, m_pos.y + ahead.y * 29.0f, 0.0f, 0.0f};
    near1 = SegmentDist2(*m_target->GetPos(), p6, p29) <= 36.0f;
  }
  t.Set(2, target && ((fa <= 2.61799f && dd <= 1225.0f) || near1), low ? 600 : 400, low ? 0 : 20 - 10 * d,
        30 - 15 * d);
  t.Set(3, target && fa <= 2.61799f && dd <= 1225.0f, 300, 45 - 22 * d, 90 - 30 * d);
  t.Set(4, target && dd <= 225.0f, low ? 400 : 200, 20 - 10 * d, 90 - 45 * d);
  t.Set(5, target && (a >= 1.256637f || dd >= 144.0f) && dd <= 1225.0f, low ? 500 : 200, 30 - 15 * d, 120 - 50 * d);
  const float wa = WrapPi(a);
  t.Set(6, target && low && dd <= 1225.0f && !(wa >= 1.5708f && wa <= 2.094396f), low ? 200 : 50, 40 - 15 * d,
        300 - 100 * d);
  t.Set(7, target && fa < 2.0944f && dd <= 1225.0f, low ? 700 : 300, 22 - 11 * d, 60 - 30 * d);

  // No immediate repeat.
  if (m_act.actNo >= 0 && m_act.actNo < kB102Actions) t.eligible[m_act.actNo] = 0;
  if (low && !m_forcedOnce) {
    m_forcedAction = 6;
    m_forcedOnce = 1;
  }
  const int32_t r = BossThinkPick(this, 1, &t, &m_act, low);
  // The first and last attacks may follow themselves.
  if (r == 2 && monster_shared::Permille() < 700) m_act.actNo = 0;
  else if (r == 7 && monster_shared::Permille() < 500) m_act.actNo = 0;
  if (low) m_stepTime = (r == 0 || r == 2 || r == 3 || r == 4) ? 1.25f : 1.0f;

  if ((r == 0 && fa >= 0.5236f) || r == 1) {
    RunActCommand(this, 135, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    SetIdle(this, 3);
  } else if (r == 0) {
    RunActCommand(this, 134, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    SetIdle(this, 2);
  } else {
    char name[24];
    std::snprintf(name, sizeof name, "ANI_ATK%d", r - 1);
    BossStartNamedMotion(this, name);
    SetIdle(this, 3);
  }
  BossApplyMoveOverride(this, &m_act);
}

int32_t CMonsB102::AITick() {
  BossAITickBegin(this, &m_act, kB102Actions, 2);
  return 1;
}

bool CMonsB102::CameraInPartShapes() {
  GameScene* scene = CurrentScene();
  if (!scene) return false;
  SceneCamera* cam = SceneCameraOf(scene);
  const float fovScale = GetBalanceValue(BalanceRowId::CAMERA_DEFAULT_PARAM, 2);
  float k = 0.0f;
  if (fovScale != 0.0f) k = std::clamp(1.0f - (57.29575f / fovScale) * CameraFOV(cam), 0.0f, 1.0f);
  const float g = 0.9f * k + 0.1f;
  const Vec4& eye = cam->finishedEye;
  const Vec4& look = cam->finishedTarget;
  Vec4 p{eye.x + (look.x - eye.x) * 0.1f * g, eye.y + (look.y - eye.y) * 0.1f * g,
         eye.z + (look.z - eye.z) * 0.1f * g, eye.w + (look.w - eye.w) * 0.1f * g};
  for (float v : {p.x, p.y, p.z, p.w})
    if (std::isnan(v)) ErrorLog("nan");
  const float radius = 5.0f * g;
  CharAtariReadHold hold;
  for (int32_t i = 0; m_subParts && i < m_subPartCount; ++i) {
    CCharMgr* part = m_subParts[i];
    if (!part || part->m_subPartFactor <= 0.01f) continue;
    for (int32_t s = 0; part->m_ownShapes && s < part->m_ownShapeCount; ++s) {
      const CharAtariShape* shape = part->m_ownShapes[s];
      if (shape && (shape->flags & 0x101u) == 0x101u && CharAtariSphereTest(shape, &p, radius)) return true;
    }
  }
  return false;
}

void CMonsB102::PreStep() {
  if (StepCameraFade(this)) return;
  const bool inside = CameraInPartShapes();
  m_fadeAlpha = std::clamp(m_fadeAlpha + (inside ? -0.2f : 0.2f), 0.0f, 1.0f);
}

int32_t CMonsB102::Update(int32_t a, int32_t jobArg, int32_t forced) {
  SteerBossCamera(this, &m_camera);
  return CMonster::Update(a, jobArg, forced);
}

void CMonsB102::PostStep() {
  using namespace mons_b102;
  if (!m_mon.aiStarted) {
    CCharMgr::PostStep();
    return;
  }
  const int32_t mode = *m_lookMode;
  Vec4 look{};
  if (mode == 0 && PartyKind(m_target)) {
    m_target->GetBodyPoint(&look);
  } else {
    const CNode* end = LookAtChainRoot(&m_joint);
    const Vec4 from = end ? NodePos(end) : m_pos;
    const Vec4 ahead = BossDir(this, 0.0f);
    look = Vec4{from.x + ahead.x, from.y + ahead.y, from.z, 1.0f};
  }
  float tilt = 0.0f;
  if (m_head && m_headCover && m_eye) {
    const Vec4 h = NodePos(m_head), e = NodePos(m_eye);
    const float dx = e.x - h.x, dy = e.y - h.y, dz = e.z - h.z;
    look.x += dx;
    look.y += dy;
    look.z += dz;
    tilt = kPiB102 - SafeAtan2(dz, -std::sqrt(dx * dx + dy * dy));
  }
  if (!UpdateHeadLookAt(&m_joint, &look, 0.0f, tilt, mode != 2, mode == 1, &m_lookYaw, false, 1.0f))
    CCharMgr::PostStep();
}

}  // namespace BOSS_B102

void InstallMonsB102(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsB102", []() -> CArrangeBase* { return new BOSS_B102::CMonsB102(); });
}
