#include "monster/m4601_m4602.h"

#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"

namespace m4601_m4602 {

constexpr float kDeg = 0.0174533f;
constexpr int32_t kAimProcess = 100;
constexpr int32_t kRightArmProcess = 100;
constexpr int32_t kLeftArmProcess = 200;
constexpr uint32_t kProbeMask = 11;
constexpr uint32_t kNoWalkGround = 0x2000000;
constexpr uint32_t kPushGroundMask = 1;
constexpr uint32_t kActNoGravityBit = 0x200000;
constexpr uint32_t kHovering = 0x80;
constexpr float kHoldFrames = 60.0f;
constexpr int32_t kMoveWalk = 1;
constexpr int32_t kMoveStand = 3;
constexpr int32_t kTurnToTarget = 2;

Vec4 NodePos(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
}

float Wrap(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a <= -kPi) a += 2.0f * kPi;
  return a;
}

// (0, -1, 0) turned about the vertical by t, scaled to length.
Vec4 Probe(float t, float length) { return Vec4{std::sin(t) * length, -std::cos(t) * length, 0.0f, 0.0f}; }

// One unit ahead of the chain's end node along the facing (zero without a node).
Vec4 AheadPoint(CCharMgr* c, LookAtJoint* root) {
  CNode* end = MLookAtEndNode(root);
  if (!end) return Vec4{};
  const float yaw = c->GetYaw();
  const Vec4 p = NodePos(end);
  return Vec4{p.x - std::sin(yaw), p.y - std::cos(yaw), p.z, p.w};
}

bool PartyTarget(CCharMgr* c) { return c->m_target && (c->m_target->m_kind & 1); }

void Aim(CMonster* m, LookAtJoint* root, const Vec4& point, float* lastYaw) {
  UpdateHeadLookAt(m, root, &point, 0.0f, 0.0f, true, false, lastYaw, false, 1.0f);
}

// The target's model root plus its body-point offset, read under its lock.
Vec4 ArmTargetPoint(CCharMgr* target) {
  ArrangeLockGuard hold(target);
  const Vec4 base = target->m_model ? NodePos(target->m_model) : *target->GetPos();
  const Vec4& o = target->m_bodyOffset;
  return Vec4{base.x + o.x, base.y + o.y, base.z + o.z, base.w};
}

bool Ray(CCharMgr* c, const Vec4& from, const Vec4& move, uint32_t mask) {
  return MapRayTest(CurrentScene(), c, &from, &move, nullptr, nullptr, mask, nullptr) != 0;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace m4601_m4602

const MJointSetup kM4601MouthJoints[3] = {{"Bone_mouth1", -15.0f, 15.0f, -15.0f, 15.0f},
                                          {"Bone_mouth2", -15.0f, 15.0f, -15.0f, 15.0f},
                                          {"Null_mouth", -15.0f, 15.0f, -15.0f, 15.0f}};
const MJointSetup kM4602RightArmJoints[2] = {{"Bone_Rarm2", -30.0f, 30.0f, -30.0f, 30.0f},
                                             {"Bone_Rforearm", -60.0f, 60.0f, -60.0f, 60.0f}};
const MJointSetup kM4602LeftArmJoints[2] = {{"Bone_Larm2", -30.0f, 30.0f, -30.0f, 30.0f},
                                            {"Bone_Lforearm", -60.0f, 60.0f, -60.0f, 60.0f}};

// ---- M4601 ----

CMonsM4601::CMonsM4601() : m_probe(MapCharProbe) {
  InitMLookAtChain(m_mouthChain, 3);
}

void CMonsM4601::SetupAfterLoad() {
  if (m_model) {
    InitMLookAtChain(m_mouthChain, 3);
    SetupMLookAtChain(this, m_mouthChain, kM4601MouthJoints, 3);
  }
  MSetWorkInt(this, kChrWorkIntRegs, 0);
  CMonsSAI_M::SetupAfterLoad();
}

bool CMonsM4601::LedgeGuard() {
  using namespace m4601_m4602;
  const uint8_t probeFlag = !m_onGround || (GetMotionAttrA() & kActNoGravityBit) || (m_flags & kHovering) ? 1 : 0;
  Vec4 o{m_pos.x, m_pos.y, m_pos.z + 0.5f, m_pos.w};
  const float yaw = GetYaw();
  const Vec4 a = Probe(1.0f * kDeg - yaw, m_radius + 1.0f);
  const Vec4 b = Probe(-yaw - 1.0f * kDeg, m_radius + 1.0f);
  const Vec4 c = Probe(-yaw, m_radius + 3.5f);
  const int32_t ra = m_probe(this, &o, &a, m_stepDown, 0, probeFlag);
  const int32_t rb = m_probe(this, &o, &b, m_stepDown, 0, probeFlag);
  const int32_t rc = m_probe(this, &o, &c, m_stepDown, 0, probeFlag);
  o.z += 0.06f;
  bool stop = (rc & kProbeWall) || (ra & kProbeWall) || (rb & kProbeWall);
  if (!stop) {
    // Walking straight into something too high for the probe's step: no jump, stand.
    const float heading = Wrap(GetYaw() - SafeAtan2(m_moveInput.x, m_moveInput.y) + kPi);
    if (m_blockedTime > 2.0f && m_stepDown > 0.5f && std::fabs(heading) < 0.01f && !Ray(this, o, c, kProbeMask))
      stop = true;
  }
  if (!stop && !(std::fabs(c.x) < 0.01f && std::fabs(c.y) < 0.01f && std::fabs(c.z) < 0.01f)) {
    // The ground half a unit ahead, down to 3 units below the feet.
    Vec4 dir = c;
    const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    dir = Vec4{c.x / len, c.y / len, c.z / len, 0.0f};
    const Vec4 p{o.x + dir.x * 0.5f, o.y + dir.y * 0.5f, o.z + dir.z * 0.5f, o.w};
    const Vec4 down{0.0f, 0.0f, (m_pos.z - 3.0f) - p.z, 0.0f};
    if (Ray(this, p, down, kNoWalkGround) || !Ray(this, p, down, kProbeMask)) stop = true;
  }
  if (stop) {
    m_ledgeStop = 1;
    m_moveSpeed = 0.0f;
    MoveCommandOf(this) = kMoveStand;
    m_lookKind = kTurnToTarget;
    MoveTimeOf(this) = kHoldFrames;
    m_lookTimer = kHoldFrames;
    m_moveBlocked = 1;
  } else {
    m_ledgeStop = 0;
    m_moveBlocked = 0;
  }
  // A push that would carry the monster over an edge turns back; on the ground it stops.
  const Vec4 push = m_knockBack;
  const Vec4 from{m_pos.x + push.x, m_pos.y + push.y, m_pos.z + 1.0f + push.z, m_pos.w};
  const Vec4 drop{0.0f, 0.0f, -50.0f, 0.0f};
  Vec4 now = push;
  if (!Ray(this, from, drop, kPushGroundMask)) now = Vec4{-push.x, -push.y, -push.z, push.w};
  if (m_onGround && (now.x != 0.0f || now.y != 0.0f || now.z != 0.0f)) now = Vec4{};
  m_knockBack = now;
  return stop;
}

int32_t CMonsM4601::AITick() {
  using namespace m4601_m4602;
  if (MoveCommandOf(this) == kMoveWalk && m_mon.aiStarted) LedgeGuard();
  if (!m_mon.aiStarted) return 1;
  if (m_ledgeStop) {
    m_moveSpeed = 0.0f;
    MoveCommandOf(this) = kMoveStand;
  }
  m_moveBlocked = MoveCommandOf(this) == kMoveStand ? 1 : 0;
  const bool aimed = MMotionProcess(this) == kAimProcess && PartyTarget(this);
  const Vec4 point = aimed ? MLockedBodyPoint(m_target) : AheadPoint(this, m_mouthChain);
  Aim(this, m_mouthChain, point, &m_lastLookYaw);
  return 1;
}

// ---- M4602 ----

CMonsM4602::CMonsM4602() {
  InitMLookAtChain(m_rightArmChain, 2);
  InitMLookAtChain(m_leftArmChain, 2);
}

void CMonsM4602::SetupAfterLoad() {
  if (m_model) {
    InitMLookAtChain(m_rightArmChain, 2);
    SetupMLookAtChain(this, m_rightArmChain, kM4602RightArmJoints, 2);
    InitMLookAtChain(m_leftArmChain, 2);
    SetupMLookAtChain(this, m_leftArmChain, kM4602LeftArmJoints, 2);
    m_lastLookYawRight = 0.0f;
    m_lastLookYawLeft = 0.0f;
  }
  CMonsSAI_M::SetupAfterLoad();
}

int32_t CMonsM4602::AITick() {
  using namespace m4601_m4602;
  if (!m_mon.aiStarted || !MFirstSlotIs(this, "ANI_ATK2")) return 1;
  const int32_t process = MMotionProcess(this);
  if (process == kRightArmProcess) {
    const Vec4 p = PartyTarget(this) ? ArmTargetPoint(m_target) : AheadPoint(this, m_rightArmChain);
    Aim(this, m_rightArmChain, p, &m_lastLookYawRight);
  } else if (process == kLeftArmProcess) {
    const Vec4 p = PartyTarget(this) ? ArmTargetPoint(m_target) : AheadPoint(this, m_leftArmChain);
    Aim(this, m_leftArmChain, p, &m_lastLookYawLeft);
  } else {
    Aim(this, m_leftArmChain, AheadPoint(this, m_leftArmChain), &m_lastLookYawLeft);
    Aim(this, m_rightArmChain, AheadPoint(this, m_rightArmChain), &m_lastLookYawRight);
  }
  return 1;
}

void InstallM4601M4602(MonsterClassRegistrar registrar) {
  using namespace m4601_m4602;
  if (!registrar) return;
  registrar("CMonsM4601", Create<CMonsM4601>);
  registrar("CMonsM4602", Create<CMonsM4602>);
}
