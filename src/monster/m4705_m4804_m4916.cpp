#include "monster/m4705_m4804_m4916.h"

#include <cmath>
#include <initializer_list>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/motion_play.h"
#include "model/node.h"
#include "monster/monster_internal.h"

namespace m4705_m4804_m4916 {

constexpr int32_t kFlinchWork = kChrWorkIntRegs + 4;  // CHRWORK[50]
constexpr float kFlinchShare = 0.1f;

Vec4 NodePos(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
}

// The playing motion (the second main slot while it is in use) is one of the names.
bool CurrentAny(CCharMgr* c, std::initializer_list<const char*> names) {
  const int32_t current = GetMainMotionIndex(c, -1);
  for (const char* n : names) {
    const int32_t id = MMotionId(c, n);
    if (id >= 0 && id == current) return true;
  }
  return false;
}

bool Standing(CCharMgr* c) { return CurrentAny(c, {"ANI_WAIT", "ANI_RUN", "ANI_WALK"}); }

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace m4705_m4804_m4916

// The neck is aimed from its middle joint; its line from the lower body to the neck's base is the
// mode-3 fall-back (the jaw rule with both "eyes" at "Bone_neck01").
const MLookAtClass kM4705LookAt = {
    "CMonsM4705", 3,
    {{"Bone_neck02", -30.0f, 5.0f, -30.0f, 30.0f},
     {"Bone_neck03", -40.0f, 40.0f, -30.0f, 30.0f},
     {"Bone_head", -40.0f, 10.0f, -5.0f, 5.0f}},
    {"Bone_lowerbody", "Bone_neck01", "Bone_neck01"}, 1, MEyeRule::kJawVector, MLookRule::kStand};

const MLookAtClass kM4804LookAt = {
    "CMonsM4804", 3,
    {{"Bone_spine5", -30.0f, 10.0f, -30.0f, 30.0f},
     {"Bone_neck", -40.0f, 10.0f, -30.0f, 30.0f},
     {"Bone_head", -40.0f, 10.0f, -5.0f, 5.0f}},
    {"Bone_head", "Bone_mouth", nullptr}, 1, MEyeRule::kNone, MLookRule::kStand};

// The head never pitches and the neck never turns.
const MLookAtClass kM4916HeadLookAt = {
    "CMonsM4916", 2,
    {{"Bone_neck", 0.0f, 0.0f, 0.0f, 0.0f}, {"Bone_head", 0.0f, 0.0f, -90.0f, 90.0f}, {}},
    {"Bone_mouth_root", "Bone_Cmouth_up", nullptr}, 1, MEyeRule::kNone, MLookRule::kStand};

const MJointSetup kM4916BodyJoints[2] = {{"Bone_spine1", 0.0f, 0.0f, -30.0f, 30.0f},
                                         {"Bone_spine2", 0.0f, 0.0f, 0.0f, 0.0f}};

bool MouthLineLookStep(CMonster* m, LookAtJoint* root, CNode* referenceNode, int32_t modeCode, float* lastYaw,
                       bool haveLine, const Vec4& line) {
  using namespace m4705_m4804_m4916;
  if (!m || !m->m_mon.aiStarted) return false;
  const int32_t mode = MGetWorkInt(m, modeCode);
  CNode* end = MLookAtEndNode(root);
  CCharMgr* target = m->m_target;
  Vec4 t{};
  if (mode == 0 && target && (target->m_kind & 1)) {
    t = MLockedBodyPoint(target);
  } else if (end) {
    const float yaw = m->GetYaw();
    const Vec4 p = NodePos(end);
    t = Vec4{p.x - std::sin(yaw), p.y - std::cos(yaw), p.z, p.w};
  }
  Vec4 d{};
  float e = 0.0f;
  if (haveLine) {
    d = Vec4{line.x, line.y, line.z, 0.0f};
    e = SafeAtan2(d.z, -std::sqrt(d.x * d.x + d.y * d.y)) - kPi;
  }
  float pitch = -e;
  if (mode == 3) {
    Vec4 r{};
    if (referenceNode) {
      r = NodePos(referenceNode);
    } else {
      m->GetBodyPoint(&r);
      r.z += 3.0f;
    }
    Vec4 v = d;
    CCharMgr* toward = target ? target : monster_shared::Leader();
    if (toward) {
      const Vec4 p = MLockedPosition(toward);
      v = Vec4{p.x - r.x, p.y - r.y, p.z - r.z, 0.0f};
    }
    const float a = SafeAtan2(v.z, -std::sqrt(v.x * v.x + v.y * v.y));
    pitch = kPi - a + e;
    if (end) t.z = NodePos(end).z;
  }
  return UpdateHeadLookAt(m, root, &t, 0.0f, pitch, mode != 2, mode == 1, lastYaw, mode == 3, 0.6f);
}

// ---- M4705 ----

CMonsM4705::CMonsM4705() : CMonsMLookAt(&kM4705LookAt) {}

int32_t CMonsM4705::AITick() {
  MSetWorkInt(this, m_lookModeCode, m4705_m4804_m4916::Standing(this) ? 0 : 2);
  return 1;
}

// ---- M4804 ----

CMonsM4804::CMonsM4804() : CMonsMLookAt(&kM4804LookAt) {}

bool CMonsM4804::MouthLine(Vec4* line) {
  using m4705_m4804_m4916::NodePos;
  CNode* head = m_featureNodes[0];
  CNode* mouth = m_featureNodes[1];
  CNode* base = m_headChain[0].node;
  if (!head || !mouth || !base) return false;
  const Vec4 a = NodePos(mouth), b = NodePos(base);
  *line = Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
  return true;
}

int32_t CMonsM4804::AITick() {
  using namespace m4705_m4804_m4916;
  const bool track = Standing(this) || CurrentAny(this, {"ANI_ATK1", "ANI_ATK3"});
  MSetWorkInt(this, m_lookModeCode, track ? 0 : 2);
  return 1;
}

void CMonsM4804::PostStep() {
  Vec4 line{};
  const bool have = MouthLine(&line);
  if (!MouthLineLookStep(this, &m_headChain[0], m_headChain[1].node, m_lookModeCode, &m_lastLookYaw, have, line))
    CCharMgr::PostStep();
}

// ---- M4916 ----

CMonsM4916::CMonsM4916() : CMonsMLookAt(&kM4916HeadLookAt) { InitMLookAtChain(m_bodyChain, 2); }

void CMonsM4916::SetupAfterLoad() {
  CMonsMLookAt::SetupAfterLoad();
  if (!m_model) return;
  InitMLookAtChain(m_bodyChain, 2);
  SetupMLookAtChain(this, m_bodyChain, kM4916BodyJoints, 2);
}

bool CMonsM4916::MouthLine(Vec4* line) {
  using m4705_m4804_m4916::NodePos;
  CNode* root = m_featureNodes[0];
  CNode* up = m_featureNodes[1];
  if (!root || !up) return false;
  const Vec4 a = NodePos(root), b = NodePos(up);
  *line = Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
  return true;
}

void CMonsM4916::FlinchRule() {
  using namespace m4705_m4804_m4916;
  const float damage = m_hit.stats.total.load(std::memory_order_relaxed);
  if (!CurrentAny(this, {"ANI_ATK4"})) {
    m_damageMark = damage;
    return;
  }
  if (damage - m_damageMark > ShownMaxHp(this) * kFlinchShare) {
    MSetWorkInt(this, kFlinchWork, 1);
    MPlayMotion(this, "ANI_DAMAGE_F");
  }
}

int32_t CMonsM4916::AITick() {
  using namespace m4705_m4804_m4916;
  FlinchRule();
  MSetWorkInt(this, m_lookModeCode, Standing(this) ? 0 : 2);
  MSetWorkInt(this, m_bodyLookModeCode, CurrentAny(this, {"ANI_UNI1"}) ? 0 : 2);
  Vec4 line{};
  const bool have = MouthLine(&line);
  MouthLineLookStep(this, &m_bodyChain[0], m_bodyChain[1].node, m_bodyLookModeCode, &m_bodyLastLookYaw, have, line);
  return 1;
}

void CMonsM4916::PostStep() {
  Vec4 line{};
  const bool have = MouthLine(&line);
  if (!MouthLineLookStep(this, &m_headChain[0], m_headChain[1].node, m_lookModeCode, &m_lastLookYaw, have, line))
    CCharMgr::PostStep();
}

void InstallM4705M4804M4916(MonsterClassRegistrar registrar) {
  using namespace m4705_m4804_m4916;
  if (!registrar) return;
  registrar("CMonsM4705", Create<CMonsM4705>);
  registrar("CMonsM4804", Create<CMonsM4804>);
  registrar("CMonsM4916", Create<CMonsM4916>);
}
