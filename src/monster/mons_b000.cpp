#include "monster/mons_b000.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "hal/crt_rand.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/mons_b001.h"
#include "monster/monster_internal.h"

namespace mons_b000 {
namespace {

constexpr float kPi = 3.141593f;
constexpr int32_t kDefault = 0;
constexpr float kLowHpRatio = 0.65f;
constexpr int32_t kSignalRaise = 50;
constexpr int32_t kSignalSmash = 55;
constexpr int32_t kSignalIdle = 10;
constexpr uint32_t kSweepMask = 11;

// The boss's body size and base height, which the wall and sweep tests scale with.
float Size(const CCharMgr* c) { return c->m_sizeFactor; }
float BaseHeight(const CCharMgr* c) { return c->m_footHeight; }

Vec4 Along(const CCharMgr* c, float x, float length, float up) {
  const Vec4 d = BossDir(c, x);
  return Vec4{c->m_pos.x + d.x * length, c->m_pos.y + d.y * length, c->m_pos.z + up, c->m_pos.w};
}

float Dist2D2(float ax, float ay, float bx, float by) {
  const float dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// Squared 2D distance of p from the segment a-b.
float SegmentDist2(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0.0f ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return Dist2D2(px, py, ax + vx * t, ay + vy * t);
}

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

// A map sweep of the boss's half size from its middle by the local offset; true when free.
bool SweepFree(CMonsB000* b, float u, float v) {
  const float s = Size(b);
  const Vec4 from{b->m_pos.x, b->m_pos.y, b->m_pos.z + 0.75f * s + BaseHeight(b), b->m_pos.w};
  const Vec4 off = BossLocalOffset(b, u, v);
  const Vec4 to{from.x + off.x, from.y + off.y, from.z, from.w};
  return MapCapsuleTest(CurrentScene(), b, &from, &to, 0.5f * s, nullptr, kSweepMask, nullptr, nullptr, 0, 0) == 0;
}

bool WallStanding(const CCharMgr* w) { return w && (w->m_flags & kCharFlagHidden) == 0; }

int32_t WallMotion(CCharMgr* w) { return GetMainMotionIndex(w, 0); }

bool WallPlays(CCharMgr* w, const char* name) {
  const int32_t id = BossFindMotion(w, name);
  return id >= 0 && WallMotion(w) == id;
}

// The angle of the line from a to b against the horizontal, the way the jaw angle reads it.
float PitchOf(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return SafeAtan2(dz, -std::sqrt(dx * dx + dy * dy)) - kPi;
}

Vec4 NodePos(const CNode* n) {
  const float* m = &n->m_worldmatrix.m[12];
  return Vec4{m[0], m[1], m[2], 1.0f};
}

bool AiRuns(const CMonsB000* b) { return b->m_mon.aiStarted != 0; }

}  // namespace
}  // namespace mons_b000

namespace BOSS_B000 {

using namespace mons_b000;

CMonsB000::CMonsB000() {
  ResetLookAtJoint(&m_neck);
  ResetLookAtJoint(&m_head);
  m_actWords = m_ms.actWords;
}

void CMonsB000::SetupAfterLoad() {
  CBossSAI_Y::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  if (m_model) {
    LookAtJoint* joints[2] = {&m_neck, &m_head};
    const char* names[2] = {"Bone_neck1", "Bone_head"};
    for (int32_t i = 0; i < 2; ++i) {
      LookAtJoint* j = joints[i];
      j->node = BossFindNode(this, names[i]);
      // The low tilt limit is -6.9813, not -0.69813: the neck may look far down.
      j->tiltMin = -6.9813f;
      j->tiltMax = 0.13963f;
      j->turnMin = -0.05236f;
      j->turnMax = 0.20944f;
      j->weight = 1.0f;
      if (j->node) {
        j->node->m_overridematrix = &j->matrix;
        j->node->m_state |= kStateOverrideInner;
      }
    }
    m_neck.next = &m_head;
    m_jawTop = BossFindNode(this, "Bone_jaw_top");
    m_jaw = BossFindNode(this, "Bone_jaw");
  }
  static const char* const kNames[kB000MotionCount] = {"ANI_ATK1", "ANI_ATK2", "ANI_ATK3",  "ANI_ATK4",
                                                        "ANI_ATK6", "ANI_ATK7", "ANI_ATK12", "ANI_DEAD"};
  for (int32_t& id : m_motionIds) id = -1;
  for (int32_t i = 0; i < kB000MotionCount; ++i) m_motionIds[i] = BossFindMotion(this, kNames[i]);

  // The arena walls: characters named after the boss with "wall" appended.
  // Formatted into 32 characters: a long boss name cuts the suffix short.
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%.31swall", m_name);
  prefix[31] = 0;
  const size_t len = std::strlen(prefix);
  m_wallCount = 0;
  for (CCharMgr*& w : m_walls) w = nullptr;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count && m_wallCount < kB000Walls; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || c == this || !(c->m_kind & 8) || !c->m_model || std::strncmp(c->m_name, prefix, len) != 0) continue;
    m_walls[m_wallCount++] = c;
    c->m_flags |= kB000WallDown;
    c->m_owner = this;
    const int32_t dead2 = BossFindMotion(c, "ANI_DEAD2");
    if (dead2 >= 0) c->SetMainMotion(dead2, 0, 1);
  }
}

bool CMonsB000::B000WallTest(const Vec4& point, float radius, bool knock) {
  bool any = false;
  for (int32_t i = 0; i < kB000Walls; ++i) {
    CCharMgr* w = m_walls[i];
    if (!WallStanding(w) || !w->m_model) continue;
    CNode* root = w->m_model;
    const float yaw = w->GetYaw();
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    // Into the wall's frame: the inverse of the turn its yaw gives a local offset.
    auto local = [&](const Vec4& p) {
      const float x = p.x - w->m_pos.x, y = p.y - w->m_pos.y;
      return Vec4{x * cy - y * sy, x * sy + y * cy, p.z - w->m_pos.z, 0.0f};
    };
    const Vec4 lp = local(point);
    bool touched = false;
    for (int32_t k = 0; k < root->m_nodelistcount && root->m_nodelist && !touched; ++k) {
      CNode* n = root->m_nodelist[k];
      if (!n || !n->IsHiddenNode()) continue;
      const Vec4 lo = n->m_bboxmin, hi = n->m_bboxmax;
      const Vec4 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
      const float half[3] = {std::fabs(hi.x - lo.x) * 0.5f, std::fabs(hi.y - lo.y) * 0.5f,
                             std::fabs(hi.z - lo.z) * 0.5f};
      Vec4 wc{};
      Vec3Project(&wc, &centre, &n->m_worldmatrix);
      const Vec4 lc = local(wc);
      const float off[3] = {lp.x - lc.x, lp.y - lc.y, lp.z - lc.z};
      bool far = false;
      float outside2 = 0.0f;
      for (int32_t a = 0; a < 3; ++a) {
        const float o = std::fabs(off[a]);
        if (o > half[a] + radius) far = true;
        const float beyond = std::max(o - half[a], 0.0f);
        outside2 += beyond * beyond;
      }
      if (far) continue;
      if (std::sqrt(outside2) < radius || outside2 == 0.0f) touched = true;
    }
    if (!touched) continue;
    any = true;
    if (knock) B000LowerWall(i);
  }
  return any;
}

void CMonsB000::B000LowerWall(int32_t index) {
  if (index == -1) {
    for (int32_t i = 0; i < kB000Walls; ++i) B000LowerWall(i);
    return;
  }
  if (index < 0 || index >= kB000Walls) return;
  CCharMgr* w = m_walls[index];
  if (!WallStanding(w)) return;
  if (WallPlays(w, "ANI_DEAD") || WallPlays(w, "ANI_DEAD2")) return;
  const int32_t dead = BossFindMotion(w, "ANI_DEAD");
  if (dead >= 0) w->SetMainMotion(dead, 0, 1);
}

void CMonsB000::B000RaiseWall(const Vec4& point, float angle) {
  for (CCharMgr* w : m_walls) {
    if (!w || WallStanding(w)) continue;
    w->SetPos(point.x, point.y, point.z - 2.0f * RandomUnitFloat());
    const float yaw = GetYaw() + angle;
    w->m_yaw = w->m_yawTarget = w->m_yawGoal = yaw;
    w->SetMainMotionByName("ANI_APPEAR", 0, 1);
    w->m_flags &= ~kB000WallDown;
    return;
  }
}

void CMonsB000::B000WallEvents() {
  for (CCharMgr* w : m_walls)
    if (WallStanding(w) && WallPlays(w, "ANI_DEAD2")) w->m_flags |= kB000WallDown;

  const int32_t signal = m_motionSignal;
  if (signal != kSignalRaise && signal != kSignalSmash) return;
  const int32_t current = GetMainMotionIndex(this, 0);
  int32_t which = -1;
  for (int32_t i = 0; i < kB000MotionCount && which < 0; ++i)
    if (m_motionIds[i] >= 0 && m_motionIds[i] == current) which = i;
  const int32_t word2 = m_actWords[1];
  const bool wallsOn = m_actWords[5] != 0;

  if (signal == kSignalRaise) {
    if (which == kB000Atk6) {
      int32_t n = m_levelSigned + 2;
      if (n == 4 && (hal::CrtRand() & 2)) n = 5;
      const bool odd = (n & 1) != 0;
      if (odd) B000RaiseWall(m_pos, 0.0f);
      const float first = odd ? 0.34906f : 0.17453f;
      float last[2] = {0.0f, 0.0f};
      bool started[2] = {false, false};
      for (int32_t k = 0; k < n - (odd ? 1 : 0); ++k) {
        const int32_t side = k & 1;  // 0 positive, 1 negative
        const float lo = started[side] ? last[side] + 0.34906f : first;
        const float a = lo + (1.39626f - lo) * RandomUnitFloat();
        last[side] = a;
        started[side] = true;
        B000RaiseWall(m_pos, side == 0 ? a : -a);
      }
    } else if (which == kB000Atk7 && wallsOn) {
      if (word2 == 0) B000RaiseWall(m_pos, 0.7853982f);
      else if (word2 == 1) B000RaiseWall(m_pos, -0.7853982f);
    }
  } else {
    switch (which) {
      case kB000Atk1: B000WallTest(Along(this, 0.0f, 8.0f, 2.0f), 4.0f, true); break;
      case kB000Atk2:
        for (float x = -1.0472f; x < 1.0472f - 1e-4f; x += 0.5236f) B000WallTest(Along(this, x, 8.0f, 4.0f), 8.0f, true);
        break;
      case kB000Atk3: B000WallTest(Along(this, 1.0472f, 2.5f, 2.0f), 4.0f, true); break;
      case kB000Atk4: B000WallTest(Along(this, -1.0472f, 2.5f, 2.0f), 4.0f, true); break;
      case kB000Atk7:
        if (word2 == 0) B000WallTest(Along(this, -0.34907f, 2.5f, 2.0f), 4.0f, true);
        else if (word2 == 1) B000WallTest(Along(this, 0.34907f, 2.5f, 2.0f), 4.0f, true);
        else if (word2 == 2 || word2 == 3)
          for (float x = -1.0472f; x < 1.0472f - 1e-4f; x += 0.5236f) B000WallTest(Along(this, x, 8.0f, 4.0f), 8.0f, true);
        break;
      case kB000Atk12: B000WallTest(m_pos, 12.0f, true); break;
      case kB000Dead: B000LowerWall(-1); break;
      default: break;  // "ANI_ATK6" and the rest smash nothing
    }
  }
  m_motionSignal = kSignalIdle;
}

void CMonsB000::Think() {
  bool lowHp = false;
  if (!BossThinkBegin(this, kLowHpRatio, &lowHp)) return;
  const int32_t d = m_difficultyLevel;
  const float D = m_refDistXY2, a = m_refBearing;
  const bool target = m_target != nullptr;
  const float s = Size(this);
  const bool W = B000WallTest(Along(this, 0.0f, 4.0f, s + BaseHeight(this)), s, false);
  // The target relative to the boss, in the ground plane.
  float tx = 0.0f, ty = 0.0f;
  if (m_target) tx = m_target->m_pos.x - m_pos.x, ty = m_target->m_pos.y - m_pos.y;
  auto nearPoint = [&](float x, float length, float r2) {
    if (!target) return false;
    const Vec4 dv = BossDir(this, x);
    return Dist2D2(tx, ty, dv.x * length, dv.y * length) <= r2;
  };
  const Vec4 ahead = BossDir(this, 0.0f);
  const bool onLine = target && SegmentDist2(tx, ty, ahead.x * 4.0f, ahead.y * 4.0f, ahead.x * 16.0f,
                                             ahead.y * 16.0f) < 16.0f;
  const bool sideFree = SweepFree(this, -12.0f, 0.0f);
  const bool sideFree2 = SweepFree(this, -12.0f, 0.0f);
  const bool rearFree = SweepFree(this, 0.0f, 12.0f);
  const bool walls6 = m_actWords[5] != 0;

  BossActionTable t;
  t.count = kB000Actions;
  t.Set(0, false, 0, 0, 0);
  t.Set(1, false, 0, 0, 0);
  t.Set(2, false, 0, 0, 0);
  t.Set(3, target && D >= 64.0f && ((std::fabs(a) < 0.7854f && D < 400.0f) || onLine), 400, 40 - 15 * d, 60 - 30 * d);
  t.Set(4, W || (target && D <= 225.0f && InRange(a, -2.44346f, 1.91986f)), 200, 40 - 20 * d, 30 - 15 * d);
  t.Set(5, W || nearPoint(-1.22173f, 2.2f, 72.25f), 300, 20 - 10 * d, 20 - 15 * d);
  t.Set(6, W || nearPoint(0.87266f, 1.5f, 64.0f), 300, 20 - 10 * d, 20 - 15 * d);
  t.Set(7, InRange(a, -0.87266f, 0.87266f) && InRange(D, 144.0f, 1369.0f), 100, 60 - 25 * d, 90 - 60 * d);
  t.Set(8, walls6 && InRange(a, -1.74533f, 1.74533f) && D <= 1600.0f, 800, 30 - 15 * d, 90 - 60 * d);
  t.Set(9, W || (InRange(a, -1.5708f, 1.5708f) && D <= 900.0f), 200, 60 - 15 * d, 450 - 50 * d);
  t.Set(10, W || (std::fabs(a) > 1.22173f && D < 100.0f) || (InRange(a, -1.0472f, 1.0472f) && D <= 441.0f), 200,
        60 - 25 * d, 120 - 45 * d);
  t.Set(11, sideFree, 50, 30 - 15 * d, 90 - 45 * d);
  t.Set(12, sideFree2, 50, 30 - 15 * d, 90 - 45 * d);
  t.Set(13, rearFree, 50, 30 - 15 * d, 90 - 45 * d);
  t.Set(14, D <= 144.0f, 100, 30 - 15 * d, 150 - 45 * d);
  const bool rage = lowHp && m_actWords[5] == 0;
  t.Set(15, rage, 100, 45 - 15 * d, 75 - 25 * d);
  if (rage) m_forcedAction = 15;

  const int32_t chosen = BossThinkPick(this, kDefault, &t, &m_act, lowHp);
  static const char* const kNamed[kB000Actions] = {nullptr,     nullptr,     nullptr,     "ANI_ATK1",
                                                   "ANI_ATK2",  "ANI_ATK3",  "ANI_ATK4",  "ANI_ATK5",
                                                   "ANI_ATK6",  "ANI_ATK7",  "ANI_ATK12", "ANI_ATK13",
                                                   "ANI_ATK14", "ANI_ATK15", "ANI_UNI1",  "ANI_UNI2"};
  const int32_t action = chosen >= 0 && chosen < kB000Actions ? chosen : kDefault;
  if (action >= 3) {
    BossStartNamedMotion(this, kNamed[action]);
    m_defaultAction = 1;
  } else if (action == 1) {
    RunActCommand(this, 135, 90.0f, 0, 0, 0, 0, 0);
    m_defaultAction = 3;
  } else if (action == 2) {
    RunActCommand(this, 133, 60.0f, 0, 0, 0, 0, 0);
    m_defaultAction = 1;
  } else if (!W && std::fabs(a) < 1.0472f && m_refDist2 > 144.0f) {
    RunActCommand(this, 133, 60.0f, 0, 0, 0, 0, 0);
    m_defaultAction = 1;
  } else if (std::fabs(a) >= 0.34907f) {
    RunActCommand(this, 135, 90.0f, 0, 0, 0, 0, 0);
    m_defaultAction = 3;
  } else {
    RunActCommand(this, 134, 30.0f, 0, 0, 0, 0, 0);
    m_defaultAction = 2;
  }
  BossApplyMoveOverride(this, &m_act);
}

int32_t CMonsB000::AITick() {
  if (!BossAITickBegin(this, &m_act, kB000Actions, 2)) return 1;
  B000WallEvents();
  return 1;
}

void CMonsB000::PreStep() { BossPreStepFade(this, true, false); }

void CMonsB000::PostStep() {
  bool drove = false;
  if (AiRuns(this)) {
    CCharMgr* target = m_target;
    const int32_t look = m_actWords[0];
    Vec4 point{};
    CNode* end = LookAtChainRoot(&m_neck);
    if (m_aiState == 6 && look == 0 && target && (target->m_kind & 1)) {
      target->GetBodyPoint(&point);
    } else {
      const Vec4 from = end ? NodePos(end) : m_pos;
      const Vec4 dv = BossDir(this, 0.0f);
      point = Vec4{from.x + dv.x, from.y + dv.y, from.z, 1.0f};
    }
    const float jaw = m_jaw && m_jawTop ? PitchOf(NodePos(m_jaw), NodePos(m_jawTop)) : 0.0f;
    float tilt = -jaw;
    if (look == 3) {
      Vec4 from{};
      if (m_head.node) {
        from = NodePos(m_head.node);
      } else {
        GetBodyPoint(&from);
        from.z += 3.0f;
      }
      CCharMgr* aim = target ? target : monster_shared::Leader();
      const Vec4 to = aim ? aim->m_pos : from;
      tilt = -(PitchOf(from, to) - jaw);
      if (end) point.z = NodePos(end).z;
    }
    drove = UpdateHeadLookAt(&m_neck, &point, 0.0f, tilt, look != 2, look == 1, &m_lookYaw, look == 3, 1.0f);
  }
  if (!drove) CCharMgr::PostStep();
}

void CMonsB000::GetAimPoint(Vec4* out) {
  CCharMgr::GetAimPoint(out);
  if (!AiRuns(this)) return;
  bool standing = false;
  for (const CCharMgr* w : m_walls) standing = standing || WallStanding(w);
  CCharMgr* leader = monster_shared::Leader();
  if (!standing || !leader) return;
  const float h = leader->m_followPrevZ;
  out->z = out->z + 2.0f * (h + 1.5f - out->z);
}

int32_t CMonsB000::Die() {
  if (AiRuns(this) && m_deathFade > 0.0f) B000WallEvents();
  return CBossSAI_Y::Die();
}

}  // namespace BOSS_B000

CArrangeBase* CreateMonsB000() { return new CMonsB000(); }

void InstallMonsB000B001(bool (*registrar)(const char* name, CArrangeBase* (*create)())) {
  if (!registrar) return;
  registrar("CMonsB000", CreateMonsB000);
  registrar("CMonsB001", CreateMonsB001);
}
