// Family M field monsters with a head look-at: the class table, the look-at set-up, the look
// mode from the playing motion and the post step that aims the head chain.
#include "monster/family_m_field.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "model/node.h"
#include "monster/monster_internal.h"

namespace family_m_field {
namespace {

constexpr float kMFieldPi = 3.1415927f;
constexpr float kRadToDeg = 57.29578f;

Vec4 NodePos(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
}

bool FirstSlotAny(CCharMgr* c, const char* const* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (MFirstSlotIs(c, names[i])) return true;
  return false;
}

const char* const kStand[] = {"ANI_WAIT", "ANI_RUN", "ANI_WALK"};
const char* const kAtk16[] = {"ANI_ATK16", "ANI_ATK16_LP", "ANI_ATK16_ED"};
const char* const kAtk6[] = {"ANI_ATK6", "ANI_ATK6_LP", "ANI_ATK6_ED"};

template <typename T>
CArrangeBase* Make() {
  return new T();
}

}  // namespace
}  // namespace family_m_field

// Joints: pitch min..max, yaw min..max in degrees.
const MLookAtClass kMLookAtClasses[kMLookAtClassCount] = {
    {"CMonsM3000", 2,
     {{"Bone_neck", -40.0f, 25.0f, -45.0f, 45.0f}, {"Bone_head", -40.0f, 25.0f, -45.0f, 45.0f}, {}},
     {"Bone_jaw", "Bone_Leye", "Bone_Reye"}, 1, MEyeRule::kEyesAhead, MLookRule::kStandAtk16},
    {"CMonsM4501", 2,
     {{"Bone_neck", -40.0f, 25.0f, -45.0f, 45.0f}, {"Bone_head", -40.0f, 25.0f, -45.0f, 45.0f}, {}},
     {"Bone_jaw", "Bone_Leye", "Bone_Reye"}, 0, MEyeRule::kEyesAheadNotAtk16, MLookRule::kStandAtk16},
    {"CMonsM3550", 2,
     {{"Bone_spine3", -40.0f, 25.0f, -45.0f, 45.0f}, {"Bone_head", -40.0f, 25.0f, -45.0f, 45.0f}, {}},
     {"Bone_jaw", "Bone_Leye", "Bone_Reye"}, 1, MEyeRule::kJawVector, MLookRule::kStand},
    {"CMonsM3001", 2,
     {{"Bone_neck", -22.5f, 15.0f, -45.0f, 45.0f}, {"Bone_head", -22.5f, 15.0f, -45.0f, 45.0f}, {}},
     {"Bone_Reyeblow", "Bone_Leyeblow", nullptr}, 1, MEyeRule::kBrows, MLookRule::kStandAtk6},
    {"CMonsM4401", 1, {{"Bone_head", -90.0f, 90.0f, -30.0f, 30.0f}, {}, {}},
     {"Bone_jaw", "Bone_Leye", "Bone_Reye"}, 0, MEyeRule::kJawVector, MLookRule::kStand},
    {"CMonsM4503", 3,
     {{"Bone_neck1", -20.0f, 10.0f, -7.0f, 7.0f},
      {"Bone_neck2", -40.0f, 10.0f, -7.0f, 7.0f},
      {"Bone_head", -20.0f, 10.0f, -7.0f, 7.0f}},
     {"Bone_jaw", "Bone_Leye", "Bone_Reye"}, 1, MEyeRule::kJawVector, MLookRule::kStand},
};

const MLookAtClass* FindMLookAtClass(const char* className) {
  if (!className) return nullptr;
  for (const MLookAtClass& c : kMLookAtClasses)
    if (std::strcmp(c.className, className) == 0) return &c;
  return nullptr;
}

CMonsMLookAt::CMonsMLookAt(const MLookAtClass* lookClass) : m_lookClass(lookClass) {
  ResetMonsterAI(this);
  InitMLookAtChain(m_headChain, 3);
  m_hasPostStep = 1;
}

void CMonsMLookAt::SetupAfterLoad() {
  CMonsSAI_M::SetupAfterLoad();
  if (m_lookClass && m_lookClass->setsThinkWait30) m_mon.waitTime = 30.0f;
  m_lastLookYaw = 0.0f;
  if (!m_model || !m_lookClass) return;
  InitMLookAtChain(m_headChain, 3);
  SetupMLookAtChain(this, m_headChain, m_lookClass->joints, m_lookClass->jointCount);
  for (int32_t i = 0; i < 3; ++i) m_featureNodes[i] = MFindNode(this, m_lookClass->features[i]);
}

int32_t CMonsMLookAt::LookMode() { return MGetWorkInt(this, m_lookModeCode); }

void CMonsMLookAt::UpdateLookMode() {
  using namespace family_m_field;
  if (!m_lookClass) return;
  bool track = FirstSlotAny(this, kStand, 3);
  if (m_lookClass->look == MLookRule::kStandAtk16) {
    track = track || FirstSlotAny(this, kAtk16, 3);
    // The turning attack gives up once the target has gone past 85 degrees to the side.
    if ((MFirstSlotIs(this, "ANI_ATK16") || MFirstSlotIs(this, "ANI_ATK16_LP")) &&
        std::fabs(m_refBearing) * kRadToDeg > 85.0f)
      MPlayMotion(this, "ANI_ATK16_ED");
  } else if (m_lookClass->look == MLookRule::kStandAtk6) {
    track = track || FirstSlotAny(this, kAtk6, 3);
  }
  MSetWorkInt(this, m_lookModeCode, track ? 0 : 2);
}

int32_t CMonsMLookAt::AITick() {
  UpdateLookMode();
  return 1;
}

void CMonsMLookAt::PostStep() {
  if (!LookAtPostStep(this)) CCharMgr::PostStep();
}

Vec4 MLookAtTargetPoint(CMonsMLookAt* m) {
  Vec4 t{};
  if (!m) return t;
  CCharMgr* target = m->m_target;
  if (m->LookMode() == 0 && target && (target->m_kind & 1)) return MLockedBodyPoint(target);
  if (CNode* end = MLookAtEndNode(&m->m_headChain[0])) {
    const float yaw = m->GetYaw();
    const Vec4 p = family_m_field::NodePos(end);
    t = Vec4{p.x - std::sin(yaw), p.y - std::cos(yaw), p.z, p.w};
  }
  return t;
}

bool MEyeCorrection(CMonsMLookAt* m, float* e, Vec4* fallback) {
  using namespace family_m_field;
  *e = 0.0f;
  *fallback = Vec4{};
  if (!m || !m->m_lookClass) return false;
  CNode* const* f = m->m_featureNodes;
  switch (m->m_lookClass->eye) {
    case MEyeRule::kEyesAhead:
    case MEyeRule::kEyesAheadNotAtk16: {
      if (!f[0] || !f[1] || !f[2]) return false;
      const Vec4 l = NodePos(f[1]), r = NodePos(f[2]);
      const float yaw = m->GetYaw();
      const Vec4 q{(l.x + r.x) * 0.5f - std::sin(yaw), (l.y + r.y) * 0.5f - std::cos(yaw), (l.z + r.z) * 0.5f, 0.0f};
      *fallback = q;
      if (m->m_lookClass->eye == MEyeRule::kEyesAheadNotAtk16 && FirstSlotAny(m, kAtk16, 3)) return true;
      *e = SafeAtan2(q.z, -std::sqrt(q.x * q.x + q.y * q.y)) - kMFieldPi;
      return true;
    }
    case MEyeRule::kJawVector: {
      if (!f[0] || !f[1] || !f[2]) return false;
      const Vec4 j = NodePos(f[0]), l = NodePos(f[1]), r = NodePos(f[2]);
      *fallback = Vec4{j.x - (l.x + r.x) * 0.5f, j.y - (l.y + r.y) * 0.5f, j.z - (l.z + r.z) * 0.5f, 0.0f};
      return true;
    }
    case MEyeRule::kBrows: {
      if (!f[0] || !f[1]) return false;
      const Vec4 a = NodePos(f[0]), b = NodePos(f[1]);
      const Vec4* p = m->GetPos();
      const Vec4 v{p->x - (a.x + b.x) * 0.5f, p->y - (a.y + b.y) * 0.5f, p->z - (a.z + b.z) * 0.5f, p->w};
      *fallback = v;
      *e = SafeAtan2(v.y, -std::sqrt(v.x * v.x + v.z * v.z)) - 2.96706f;
      if (FirstSlotAny(m, kAtk6, 3)) *e += 0.174533f;
      return true;
    }
    case MEyeRule::kNone:
      break;
  }
  return false;
}

bool LookAtPostStep(CMonsMLookAt* m) {
  using namespace family_m_field;
  if (!m || !m->m_mon.aiStarted || !m->m_lookClass) return false;
  const int32_t mode = m->LookMode();
  Vec4 t = MLookAtTargetPoint(m);
  float e = 0.0f;
  Vec4 fallback{};
  MEyeCorrection(m, &e, &fallback);
  const MEyeRule rule = m->m_lookClass->eye;
  const bool eyesAhead = rule == MEyeRule::kEyesAhead || rule == MEyeRule::kEyesAheadNotAtk16;
  float pitch = 0.0f, yaw = 0.0f;
  if (eyesAhead) pitch = e;
  else if (rule == MEyeRule::kBrows) yaw = -e;
  CNode* end = MLookAtEndNode(&m->m_headChain[0]);
  if (mode == 3) {
    // The reference is the chain's second joint (the head joint of a one-joint chain).
    const LookAtJoint& refJoint = m->m_lookClass->jointCount > 1 ? m->m_headChain[1] : m->m_headChain[0];
    Vec4 r{};
    if (refJoint.node) {
      r = NodePos(refJoint.node);
    } else {
      m->GetBodyPoint(&r);
      r.z += 3.0f;
    }
    Vec4 v = fallback;
    CCharMgr* leader = m->m_target ? nullptr : monster_shared::Leader();
    if (m->m_target || leader) {
      const Vec4 p = MLockedPosition(m->m_target ? m->m_target : leader);
      v = Vec4{p.x - r.x, p.y - r.y, p.z - r.z, 0.0f};
    }
    const float a = SafeAtan2(v.z, -std::sqrt(v.x * v.x + v.y * v.y));
    pitch = eyesAhead ? a - kMFieldPi - e : kMFieldPi - a;
    if (end) t.z = NodePos(end).z;
  }
  return UpdateHeadLookAt(m, &m->m_headChain[0], &t, yaw, pitch, mode != 2, mode == 1, &m->m_lastLookYaw, mode == 3,
                          0.6f);
}

CMonsM3000::CMonsM3000() : CMonsMLookAt(FindMLookAtClass("CMonsM3000")) {}
CMonsM3550::CMonsM3550() : CMonsMLookAt(FindMLookAtClass("CMonsM3550")) {}
CMonsM4501::CMonsM4501() : CMonsMLookAt(FindMLookAtClass("CMonsM4501")) { m_runByte = 0; }

void InstallFamilyMFieldMonsters(MonsterClassRegistrar registrar) {
  using namespace family_m_field;
  if (!registrar) return;
  registrar("CMonsM3000", &Make<CMonsM3000>);
  registrar("CMonsM3550", &Make<CMonsM3550>);
  registrar("CMonsM4501", &Make<CMonsM4501>);
}
