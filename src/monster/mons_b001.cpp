#include "monster/mons_b001.h"

#include <algorithm>
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/monster_internal.h"
#include "player/camera.h"

namespace mons_b001 {
namespace {

constexpr int32_t kDefault = 0;
constexpr float kLowHpRatio = 0.51f;
constexpr float kNoHit = 1e8f;
constexpr float kRay = 999.0f;
constexpr uint32_t kRayMask = 11;

const char* const kLaserNames[BOSS_B001::kB001Lasers] = {
    "Null_L_lezer1",   "Null_R_lezer1",   "Null_L_lezer2_1", "Null_L_lezer2_2",
    "Null_L_lezer2_3", "Null_R_lezer2_1", "Null_R_lezer2_2", "Null_R_lezer2_3"};

// The act command of each action: kind, duration and P1-P3.
struct B001Act {
  int32_t kind;
  float duration, p1, p2, p3;
  int32_t idleMode;
};
constexpr B001Act kActs[BOSS_B001::kB001Actions] = {
    {0, 0, 0, 0, 0, 2},     {135, 30, 1, 0, 0, 3}, {133, 30, 0, 0, 0, 1}, {11, 0, 0, 0, 0, 3},
    {128, 0, 0, 0, 0, 1},   {12, 0, 0, 0, 0, 3},   {13, 0, 0, 0, 0, 3},   {1, 0, 0, 0, 0, 1},
    {2, 0, 0, 0, 0, 1},     {3, 0, 0, 0, 0, 1},    {4, 0, 0, 0, 0, 1},    {5, 0, 0, 0, 0, 1},
    {6, 0, 0, 0, 0, 1},     {8, 0, 0, 0, 0, 1},    {9, 0, 0, 0, 0, 1},    {100, 0, 0, 0, 0, 2},
    {101, 0, 0, 0, 0, 2},   {110, 0, 0, 0, 0, 2},  {111, 0, 0, 0, 0, 2}};

Vec4 Normalised(Vec4 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (l > 0.0f) v.x /= l, v.y /= l, v.z /= l;
  v.w = 0.0f;
  return v;
}

float HpRatio(CCharMgr* c) {
  const float max = ShownMaxHp(c);
  return max > 0.0f ? ShownHp(c) / max : 0.0f;
}


}  // namespace
}  // namespace mons_b001

namespace BOSS_B001 {

using namespace mons_b001;

CMonsB001::CMonsB001() { m_actWord2 = &m_ms.actWords[1]; }

void CMonsB001::SetupAfterLoad() {
  CBossSAI_Y::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  if (m_model) {
    for (int32_t i = 0; i < kB001Lasers; ++i) {
      CNode* n = BossFindNode(this, kLaserNames[i]);
      m_laserNodes[i] = n;
      if (!n) continue;
      m_laserMatrices[i] = IdentityMatrix;
      n->m_overridematrix = &m_laserMatrices[i];
      n->m_state |= kStateOverrideInner;
    }
  }
  SaveBossCamera(&m_camera);
}

B001Space CMonsB001::B001MeasureSpace() {
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 5.0f, m_pos.w};
  auto ray = [&](float u, float v) {
    const Vec4 move = BossLocalOffset(this, u, v);
    Vec4 hit{};
    if (MapRayTest(CurrentScene(), this, &start, &move, &hit, nullptr, kRayMask, nullptr) == 0) return kNoHit;
    const float dx = hit.x - start.x, dy = hit.y - start.y;
    return dx * dx + dy * dy;
  };
  return B001Space{ray(0.0f, -kRay), ray(0.0f, kRay), ray(-kRay, 0.0f), ray(kRay, 0.0f)};
}

void CMonsB001::Think() {
  bool lowHp = false;
  if (!BossThinkBegin(this, kLowHpRatio, &lowHp)) return;
  const B001Space sp = B001MeasureSpace();
  const float Fa = sp.ahead, Be = sp.behind, Lp = sp.sidePlus, Rm = sp.sideMinus;
  const int32_t d = m_difficultyLevel;
  const bool t = m_target != nullptr;
  const float D = m_refDistXY2, a = m_refBearing, absA = std::fabs(a);
  const bool w1 = *m_actWord2 == 1;
  const bool open = Fa >= 256.0f && Be >= 256.0f && Lp >= 256.0f && Rm >= 256.0f;

  BossActionTable tab;
  tab.count = kB001Actions;
  tab.Set(0, false, 0, 0, 0);
  tab.Set(1, false, w1 ? 200 : 100, 0, 0);
  tab.Set(2, t && D >= 676.0f, w1 ? 200 : 100, 0, 0);
  tab.Set(3, t && Fa >= 1024.0f && (D >= 1024.0f || Be <= 256.0f), w1 ? 50 : 300, 0, 120 - 60 * d);
  tab.Set(4, t && Be >= 576.0f && (D <= 256.0f || Fa <= 256.0f), w1 ? 50 : 300, 0, 120 - 60 * d);
  tab.Set(5, t && Rm >= 576.0f && ((D <= 256.0f && a >= -0.34907f) || Lp <= 256.0f), w1 ? 50 : 300, 0, 120 - 60 * d);
  tab.Set(6, t && Lp >= 576.0f && ((D <= 256.0f && a <= 0.34907f) || Rm <= 256.0f), w1 ? 50 : 300, 0, 120 - 60 * d);
  tab.Set(7, t && absA <= 1.5708f && D >= 256.0f && D <= 484.0f, w1 ? 400 : 200, 0, 60 - 25 * d);
  tab.Set(8, t && absA <= 1.5708f && D >= 25.0f && D <= 256.0f, w1 ? 400 : 200, 0, 60 - 25 * d);
  tab.Set(9, t && D <= 2500.0f && (absA >= 0.7854f || Fa >= 256.0f), w1 ? 50 : 200, 0, 240 - 75 * d);
  tab.Set(10, t && D <= 900.0f && !(w1 && absA > 2.0944f), 100, 0, 120 - 40 * d);
  tab.Set(11, t && open && HpRatio(this) <= 0.8f, w1 ? 100 : 200, 0, 360 - 150 * d);
  tab.Set(12, t && open, 200, 0, 300 - 100 * d);
  tab.Set(13, t && !w1 && D <= 729.0f && absA <= 1.0472f, w1 ? 100 : 200, 0, 400 - 150 * d);
  tab.Set(14, t && absA <= 1.5708f && D <= 729.0f, w1 ? 0 : 200, 0, 150 - 50 * d);
  tab.Set(15, false, 0, 0, 0);
  tab.Set(16, t && D <= 400.0f, w1 ? 400 : 200, 0, 300 - 120 * d);
  tab.Set(17, false, 0, 0, 0);
  tab.Set(18, false, 0, 0, 0);

  // No immediate repeat, except that the approach (#2) may run again.
  if (m_act.actNo == 2) m_act.actNo = 0;
  else if (m_act.actNo >= 0 && m_act.actNo < kB001Actions) tab.eligible[m_act.actNo] = 0;

  if (lowHp && (!m_rageQueued || *m_actWord2 != 0)) {
    if (Fa > 324.0f && Be > 144.0f && Lp > 144.0f && Rm > 144.0f) {
      m_actionQueue[0] = 15;
      m_actionQueue[1] = 11;
      m_queueCount = 2;
      m_rageQueued = 1;
    } else {
      // Escape from the nearest wall.
      int32_t escape;
      if (std::min(Lp, Rm) <= std::min(Fa, Be)) escape = Lp < Rm ? 5 : 6;
      else escape = Fa < Be ? 4 : 3;
      m_actionQueue[0] = escape;
      m_queueCount = 1;
    }
  }

  const int32_t chosen = BossThinkPick(this, kDefault, &tab, &m_act, lowHp);
  const int32_t action = chosen >= 0 && chosen < kB001Actions ? chosen : kDefault;
  if (action == kDefault) {
    if (std::fabs(a) >= 0.2618f) {
      RunActCommand(this, 135, 30.0f, 1.0f, 0, 0, 0, 0);
      m_defaultAction = 3;
    } else {
      RunActCommand(this, 134, 30.0f, 0, 0, 0, 0, 0);
      m_defaultAction = 2;
    }
  } else if (action == 2 && D > 900.0f) {
    RunActCommand(this, 175, 30.0f, 0.0f, 3.0f, 2.0f, 0, 0);
    m_defaultAction = kActs[2].idleMode;
  } else {
    const B001Act& act = kActs[action];
    RunActCommand(this, act.kind, act.duration, act.p1, act.p2, act.p3, 0, 0);
    m_defaultAction = act.idleMode;
  }
  BossApplyMoveOverride(this, &m_act);
}

void CMonsB001::B001AimLasers() {
  CCharMgr* aim = m_target ? m_target : monster_shared::Leader();
  if (!aim) return;
  const float t = m_difficultyLevel <= 0 ? 0.04f : (m_difficultyLevel == 1 ? 0.07f : 0.1f);
  for (int32_t i = 0; i < kB001Lasers; ++i) {
    CNode* n = m_laserNodes[i];
    if (!n) continue;
    Matrix44& o = m_laserMatrices[i];
    const float* w = n->m_worldmatrix.m;
    const Vec4 v = Normalised(Vec4{-w[4], -w[5], -w[6], 0.0f});
    const Vec4 g = Normalised(Vec4{aim->m_pos.x - w[12], aim->m_pos.y - w[13], aim->m_pos.z + 1.5f - w[14], 0.0f});
    const Vec4 axis{v.y * g.z - v.z * g.y, v.z * g.x - v.x * g.z, v.x * g.y - v.y * g.x, 0.0f};
    const float cosine = std::clamp(v.x * g.x + v.y * g.y + v.z * g.z, -1.0f, 1.0f);
    if (std::fabs(axis.x) > 0.01f || std::fabs(axis.y) > 0.01f || std::fabs(axis.z) > 0.01f) {
      Vec4 q0{}, r{}, q1{}, q{};
      QuatFromMatrix(&q0, &o);
      QuatNormalize(&q0);
      const Vec4 unit = Normalised(axis);
      QuatFromAxisAngle(&r, &unit, -std::acos(cosine));
      Matrix44 rm{}, turned{};
      QuatToMatrix(&rm, &r);
      MatrixMultiply(&o, &turned, &rm);
      QuatFromMatrix(&q1, &turned);
      QuatNormalize(&q1);
      QuatSlerp(&q, &q0, &q1, t);
      Matrix44 rot{};
      QuatToMatrix(&rot, &q);
      for (int32_t k = 0; k < 12; ++k) o.m[k] = rot.m[k];
    } else if (cosine < 0.0f) {
      Matrix44 flip = IdentityMatrix;
      flip.m[0] = flip.m[5] = flip.m[10] = -1.0f;
      Matrix44 out{};
      MatrixMultiply(&o, &out, &flip);
      o = out;
    }
    // Keep the rotation orthonormal: rebuild it from its Euler angles.
    Vec4 e{};
    MatrixToEuler(&e, &o);
    Matrix44 clean{};
    MatrixFromEuler(&clean, &e);
    for (int32_t k = 0; k < 12; ++k) o.m[k] = clean.m[k];
  }
}

int32_t CMonsB001::AITick() {
  if (!BossAITickBegin(this, &m_act, kB001Actions, 3)) return 1;
  B001AimLasers();
  return 1;
}

void CMonsB001::PreStep() { BossPreStepFade(this, true, false); }

int32_t CMonsB001::Update(int32_t a, int32_t jobArg, int32_t forced) {
  SteerBossCamera(this, &m_camera);
  return CMonster::Update(a, jobArg, forced);
}

}  // namespace BOSS_B001

CArrangeBase* CreateMonsB001() { return new CMonsB001(); }
