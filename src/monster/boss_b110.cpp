// Boss B110: set-up, the action choice with its clear-direction probes, the streak limit and
// the wall check, the per-step update (phases, the walk to the centre, the distance camera,
// the idle epilogue, the look mode) and the head and arm look-at.
#include "monster/boss_b110.h"

#include <algorithm>
#include <cmath>

#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_internal.h"

namespace boss_b110 {
namespace {

constexpr uint32_t kProbeMask = 11;
constexpr uint32_t kRayMask = 8;
constexpr float kDeg = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfSecond = 0.033333335f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr int32_t kCentreRays = 12;
constexpr float kCentreRayLength = 100.0f;
constexpr float kNear2 = 36.0f;         // closer than 6 units: step back
constexpr float kFar2 = 225.0f;         // farther than 15 units: approach
constexpr float kCameraFar2 = 144.0f;   // beyond 12 units: the far framing
constexpr float kCentreWallTime = 10.0f;
constexpr int32_t kArmAimProcess = 500;
constexpr int32_t kStandCode = 134;
constexpr int32_t kApproachCode = 133;

struct ActionRow {
  const char* motion;  // null: no named motion
  int32_t gain;
  int32_t wait, cooldown;  // at level 0; both fall by 15 and 30 per level
  float moveTime;          // with move command 1; 0: none
};

constexpr ActionRow kRows[BOSS_B110::kB110Actions] = {
    {nullptr, 0, 0, 0, 0.0f},             // 0 stand
    {nullptr, 0, 0, 0, 0.0f},             // 1 walk to the centre
    {"ANI_STEP_B", 0, 0, 0, 0.0f},        // 2
    {"ANI_STEP_R", 0, 0, 0, 0.0f},        // 3
    {"ANI_STEP_L", 0, 0, 0, 10.0f},       // 4
    {nullptr, 0, 0, 0, 0.0f},             // 5 approach
    {"ANI_ATK1", 500, 120, 180, 30.0f},   // 6
    {"ANI_ATK2", 500, 120, 180, 30.0f},   // 7
    {"ANI_ATK3", 500, 120, 180, 30.0f},   // 8
    {"ANI_ATK4", 450, 180, 240, 30.0f},   // 9
    {"ANI_ATK5", 550, 60, 180, 30.0f},    // 10
    {"ANI_ATK6", 550, 120, 180, 30.0f},   // 11
    {"ANI_ATK7", 500, 180, 240, 60.0f},   // 12
    {"ANI_ATK8", 400, 180, 240, 120.0f},  // 13
};

// A move request through the act commands: 60 frames, the code and the distance.
void ActRequest(CMonster* m, int32_t code, float distance) {
  MonsterActEntry r{};
  r.actKind = code;
  r.duration = 60;
  ChooseMonsterAttack(m, &r, 1, distance, 0.0f, 0.0f, 0.0f, 0.0f);
}

float WrapAngle(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a <= -kPi) a += 2.0f * kPi;
  return a;
}

Vec4 NodePosition(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
}

// The look point: the party target's body point in mode 0, else one unit ahead of the head
// chain's end node along the facing.
Vec4 LookPoint(CMonsB110* b, int32_t mode) {
  CCharMgr* target = b->m_target;
  if (mode == 0 && target && (target->m_kind & 1)) return MLockedBodyPoint(target);
  CNode* end = MLookAtEndNode(b->m_headChain);
  if (!end) return Vec4{};
  const float f = b->GetYaw();
  Vec4 p = NodePosition(end);
  p.x -= std::sin(f);
  p.y -= std::cos(f);
  return p;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b110

namespace BOSS_B110 {

CMonsB110::CMonsB110() {
  InitMLookAtChain(m_headChain, 2);
  InitMLookAtChain(m_armChain, 3);
  GameScene* scene = CurrentScene();
  m_cameraPreset.context = scene ? SceneContext(scene) : nullptr;
  RefreshMapRef(&m_cameraPreset);
  MStartCameraPreset(&m_cameraPreset, 30.0f, 1, 8.0f, 60.0f, 0.0f, 0.0f);
}

int32_t CMonsB110::Die() { return CBossSAI_M::Die(); }

void CMonsB110::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  m_previousAction = 0;
  m_attackStreak = 0;
  m_lastLookYaw = 0.0f;
  if (m_model) {
    // The spine never turns; the head a little. The twist joint only carries the chain.
    static constexpr MJointSetup kHead[2] = {{"Bone_spine", 0.0f, 0.0f, 0.0f, 0.0f},
                                             {"Bone_head", -5.0f, 10.0f, -10.0f, 10.0f}};
    static constexpr MJointSetup kArm[3] = {{"Bone_Larm", -180.0f, 180.0f, -180.0f, 180.0f},
                                            {"Bone_Lforearm", -180.0f, 180.0f, -180.0f, 180.0f},
                                            {"Bone_Lforearm_twist", 0.0f, 0.0f, 0.0f, 0.0f}};
    InitMLookAtChain(m_headChain, 2);
    SetupMLookAtChain(this, m_headChain, kHead, 2);
    InitMLookAtChain(m_armChain, 3);
    SetupMLookAtChain(this, m_armChain, kArm, 3);
    for (LookAtJoint& j : m_headChain)
      if (j.node) j.node->m_flags |= 0x4000;
    for (LookAtJoint& j : m_armChain)
      if (j.node) j.node->m_flags |= 0x4000;
    m_forearmNode = MFindNode(this, "Bone_Lforearm");
    m_twistNode = MFindNode(this, "Bone_Lforearm_twist");
  }
  m_phase = 0;
}

float CMonsB110::TargetBearing(float* dist2) {
  const float x = m_toRef.x, y = m_toRef.y;
  if (dist2) *dist2 = x * x + y * y;
  Vec4 v{x, y, 0.0f, 0.0f}, n{};
  Vec3Normalized(&n, &v);
  return boss_b110::WrapAngle(SafeAtan2(n.x, n.y) + kPi - GetYaw());
}

bool CMonsB110::Within(float deg, float range) {
  float d2 = 0.0f;
  const float bearing = TargetBearing(&d2);
  return std::fabs(bearing) * boss_b110::kRadToDeg < deg && d2 < range * range;
}

bool CMonsB110::ProbeClear(float a, float len) {
  const float r = m_radius, c = m_footHeight, s = m_scaleZ;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + r * s + c, 0.0f};
  const Vec4 to{m_pos.x - len * std::sin(a), m_pos.y + len * std::cos(a), m_pos.z + (2.0f * r + c) * (s + 1.0f), 0.0f};
  return MCapsuleProbeFree(this, &from, &to, r * 0.5f);
}

bool CMonsB110::PickClearDirection(int32_t* dir) {
  using namespace boss_b110;
  const float f = GetYaw();
  const bool clear[4] = {false, ProbeClear(-f, 13.0f), ProbeClear(-f - kQuarterTurn, 11.0f),
                         ProbeClear(kQuarterTurn - f, 11.0f)};
  if (!clear[1] && !clear[2] && !clear[3]) return false;
  int32_t d = 0;
  do d = hal::CrtRand() % 3 + 1;
  while (!clear[d]);
  *dir = d;
  return true;
}

void CMonsB110::Think() {
  using namespace boss_b110;
  if (!m_mon.aiStarted) return;
  const int32_t level = m_bossLevel;
  const bool target = m_target != nullptr;
  const bool walking = m_centreMoveActive != 0;

  std::fill(std::begin(m_enabled), std::end(m_enabled), uint8_t{0});
  for (int32_t i = 0; i < kB110Actions; ++i) {
    m_gain[i] = kRows[i].gain;
    m_waitTable[i] = kRows[i].gain ? kRows[i].wait - 15 * level : 0;
    m_cooldownTable[i] = kRows[i].gain ? kRows[i].cooldown - 30 * level : 0;
  }
  // Each eligible attack that needs a clear direction leaves its own in CHRWORK[46].
  auto clearAnd = [&](int32_t action, bool before, float deg, float range) {
    int32_t dir = 0;
    if (before && PickClearDirection(&dir) && Within(deg, range)) {
      m_enabled[action] = 1;
      MSetWorkInt(this, kB110DirectionWork, dir);
    }
  };
  clearAnd(6, !walking && target, 100.0f, 18.0f);
  clearAnd(7, !walking && target, 100.0f, 28.0f);
  clearAnd(8, !walking && target, 180.0f, 28.0f);
  m_enabled[9] = target && Within(70.0f, 24.0f);
  clearAnd(10, target, 180.0f, 20.0f);
  clearAnd(11, target, 80.0f, 18.0f);
  m_enabled[12] = target && m_phase >= 1 && Within(140.0f, 100.0f);
  m_enabled[13] = target && m_phase == 2 && Within(140.0f, 100.0f);

  m_previousAction = m_currentAction;
  m_currentAction = PickWeightedAction(this, nullptr, m_sums, m_actionDesire, m_gain, m_enabled, m_actionCooldown,
                                       m_waitTable, m_cooldownTable, kB110Actions);
  ResetMoveRequest(this, 1);
  m_pendingMoveCommand = 0;

  // A streak of basic attacks beyond the level's limit becomes a pause; so does a pick of 0.
  const int32_t limit = 8 - 2 * level;
  bool overridden = false;
  if (m_attackStreak > limit) {
    m_currentAction = kB110ActionStand;
    m_attackStreak = 0;
  }
  if (m_currentAction == kB110ActionStand) {
    const float d2 = m_refDistXY2;
    const int32_t pause = d2 > kFar2 ? kB110ActionApproach : d2 < kNear2 ? kB110ActionStepBack : kB110ActionStand;
    overridden = pause != kB110ActionStand;
    m_currentAction = pause;
  }
  if (!overridden && m_currentAction >= 6 && m_currentAction <= 8) ++m_attackStreak;

  if (!m_centreMoveActive && m_centreTimer >= kCentreWallTime) {
    GameScene* scene = CurrentScene();
    const Vec4 centre{m_pos.x, m_pos.y, m_pos.z + m_radius + 1.0f, 0.0f};
    if (scene && MapSphereTest(scene, this, &centre, m_radius, &m_wallContactPoint, kProbeMask,
                               &m_wallContactNormal) != 0) {
      m_centreTimer = 0.0f;
      m_currentAction = kB110ActionCentre;
    }
  }

  const int32_t a = m_currentAction;
  const ActionRow& row = kRows[a];
  switch (a) {
    case kB110ActionStand:
      ActRequest(this, kStandCode, 0.0f);
      break;
    case kB110ActionCentre:
      m_centreMoveActive = 1;
      m_centreComputed = 0;
      MoveTimeOf(this) = 30.0f;
      break;
    case 2:
    case 3:
      MSetWorkInt(this, kB110StepWork, 1);
      break;
    case 4:
      MSetWorkInt(this, kB110StepWork, 1);
      m_pendingMoveCommand = 1;
      MoveTimeOf(this) = row.moveTime;
      break;
    case kB110ActionApproach:
      ActRequest(this, kApproachCode, 10.0f);
      break;
    default:
      m_pendingMoveCommand = 1;
      MoveTimeOf(this) = row.moveTime;
      break;
  }
  if (row.motion) RequestMainMotionByName(row.motion, -1, 1);
  if (m_pendingMoveCommand != 0) {
    MoveCommandOf(this) = m_pendingMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
}

void CMonsB110::UpdateCentreMove() {
  using namespace boss_b110;
  if (!m_centreMoveActive) return;
  m_speedMul = m_speedMulDefault;
  if (!m_centreComputed) {
    MoveCommandOf(this) = 7;
    // The centre: the mean of the wall points a ring of segments meets, at the body's height.
    GameScene* scene = CurrentScene();
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 1.0f, 0.0f};
    Vec4 sum{};
    int32_t hits = 0;
    for (int32_t i = 0; scene && i < kCentreRays; ++i) {
      const float t = static_cast<float>(i * 30) * kDeg;
      const Vec4 move{kCentreRayLength * std::sin(t), -kCentreRayLength * std::cos(t), 0.0f, 0.0f};
      Vec4 hit{};
      if (MapRayTest(scene, this, &from, &move, &hit, nullptr, kRayMask, nullptr) == 0) continue;
      sum.x += hit.x, sum.y += hit.y, sum.z += hit.z, sum.w += hit.w;
      ++hits;
    }
    if (hits > 0) {
      const float n = static_cast<float>(hits);
      m_actionPoint = Vec4{sum.x / n, sum.y / n, m_pos.z, sum.w / n};
    } else {
      // No wall in reach: there is no centre to walk to, so it stays and the walk ends.
      m_actionPoint = m_pos;
      MoveCommandOf(this) = 0;
    }
    m_centreComputed = 1;
  }
  if (MoveCommandOf(this) == 7) {
    if (m_mon.waitTime == 0.0f) m_mon.waitTime = 10.0f;
    if (MoveTimeOf(this) == 0.0f) MoveTimeOf(this) = 10.0f;
  } else {
    m_centreMoveActive = 0;
  }
}

void CMonsB110::Framing(float out[4]) const {
  using namespace boss_b110;
  const float t = m_refDistXY2;
  if (t > kCameraFar2) {
    out[0] = 8.0f, out[1] = 60.0f, out[2] = 0.0f, out[3] = 0.0f;
    return;
  }
  const float s = std::sqrt(t);
  out[0] = (12.0f - s) * 0.44444445f + 8.0f;
  out[1] = 60.0f;
  out[2] = (s - 12.0f) * 0.5f;
  out[3] = (12.0f - s) * 0.11111111f;
}

int32_t CMonsB110::AITick() {
  using namespace boss_b110;
  if (!m_mon.aiStarted) return 1;
  m_centreTimer += m_frameFactor * kHalfSecond;
  TickActionTimers(this, m_currentAction, m_actionCooldown, kB110Actions);

  float hp = 0.0f, maxHp = 0.0f;
  HpValues(&hp, nullptr, &maxHp);
  m_phase = 0;
  if (hp < maxHp * 0.5f) m_phase = 1;
  if (hp < maxHp * 0.25f) m_phase = 2;

  UpdateCentreMove();

  if (m_centreTimer >= 1.0f) {
    float f[4];
    Framing(f);
    MStartCameraPreset(&m_cameraPreset, 0.0f, 1, f[0], f[1], f[2], f[3]);
  }

  const bool idle = m_ms.busy == 0 && m_mon.waitTime > 0.0f;
  const int32_t cmd = MoveCommandOf(this);
  if (idle && cmd == 0) MoveModeOf(this) = 2;
  else if (idle && (cmd == 1 || cmd == 3)) m_turnRate = 0.0f;

  const bool moving = MFirstSlotIs(this, "ANI_WAIT") || MFirstSlotIs(this, "ANI_RUN") || MFirstSlotIs(this, "ANI_WALK");
  MSetWorkInt(this, kMLookModeWork, moving ? 0 : 2);
  return 1;
}

void CMonsB110::PostStep() {
  if (!BossLookAtPostStep(this, &m_headChain[0], kMLookModeWork, m_headChain[1].node, 0.0f, nullptr, &m_lastLookYaw,
                          0.6f, false))
    CBossSAI_M::PostStep();
  ArmStep();
}

void CMonsB110::ArmStep() {
  using namespace boss_b110;
  const bool aim = MMotionProcess(this) == kArmAimProcess && std::fabs(m_refBearing) * kRadToDeg < 90.0f;
  MSetWorkInt(this, kB110ArmModeWork, aim ? 0 : 2);
  if (!m_mon.aiStarted) return;
  const int32_t mode = MGetWorkInt(this, kB110ArmModeWork);
  Vec4 t = LookPoint(this, mode);

  // The forearm's own pitch, from the forearm to a point 2.5 units out along the twist axis.
  float c = 0.0f, yawOffset = -0.0f;
  Vec4 v{};
  if (m_forearmNode && m_twistNode) {
    const Matrix44& tw = m_twistNode->m_worldmatrix;
    const Vec4 f = NodePosition(m_forearmNode);
    v = Vec4{tw.m[12] + 2.5f * tw.m[0] - f.x, tw.m[13] + 2.5f * tw.m[1] - f.y, tw.m[14] + 2.5f * tw.m[2] - f.z, 0.0f};
    c = SafeAtan2(v.z, -std::sqrt(v.x * v.x + v.y * v.y)) + kPi;
    yawOffset = -0.26179942f;
  }
  if (mode == 3) {
    Vec4 r{};
    CNode* ref = m_armChain[1].node;
    if (ref) {
      r = NodePosition(ref);
    } else {
      GetBodyPoint(&r);
      r.z += 3.0f;
    }
    CCharMgr* other = m_target ? m_target : monster_shared::Leader();
    Vec4 d = v;
    if (other) {
      const Vec4 p = MLockedPosition(other);
      d = Vec4{p.x - r.x, p.y - r.y, p.z - r.z, 0.0f};
    }
    c = SafeAtan2(d.z, -std::sqrt(d.x * d.x + d.y * d.y)) - kPi - c;
    if (CNode* end = MLookAtEndNode(m_armChain)) t.z = end->m_worldmatrix.m[14];
  }
  UpdateHeadLookAt(this, m_armChain, &t, yawOffset, -c, mode != 2, mode == 1, &m_armLastYaw, mode == 3, 1.5f, false);
}

}  // namespace BOSS_B110

void InstallBossB110(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB110", boss_b110::Create<CMonsB110>);
}
