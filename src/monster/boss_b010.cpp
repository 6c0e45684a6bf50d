#include "monster/boss_b010.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_internal.h"

namespace boss_b010 {
namespace {

constexpr int32_t kMoveFlagWork = 46;    // CHRWORK[46]: the motion scripts may blend the walk
constexpr int32_t kPhaseWork = 47;       // CHRWORK[47]: B010Phase
constexpr int32_t kBackJumpWork = 49;    // CHRWORK[49]: 2 when a back-jump cannot go on or ends
constexpr int32_t kLookModeWork = 60;    // CHRWORK[60]: the look mode of this boss
constexpr float kRadToDeg = 57.29578f;
constexpr uint32_t kProbeMask = 3;
constexpr float kProbeLift = 10.5f;
constexpr float kProbeRadius = 10.0f;
constexpr float kDashReach = 25.0f;
constexpr float kLandingRange = 28.5f;
constexpr float kJumpSteps = 0.028571429f;  // 1/35 of the way per moving step
constexpr float kNullTurnScale = 5.817765e-05f;

enum Process : int32_t {
  kProcessCloseIn = 100,
  kProcessBackJump = 200,
  kProcessNullHold = 300,
  kProcessNullSetup = 310,
  kProcessNullTurn = 320,
  kProcessNullEnd = 330,
};

const char* const kNullNames[CMonsB010::kNulls] = {
    "Null_Latk1", "Null_Latk2", "Null_Latk3", "Null_Latk4", "Null_Latk5", "Null_Latk6", "Null_Latk7", "Null_Latk8",
    "Null_Ratk1", "Null_Ratk2", "Null_Ratk3", "Null_Ratk4", "Null_Ratk5", "Null_Ratk6", "Null_Ratk7", "Null_Ratk8"};

const int32_t kGain[CMonsB010::kActions] = {0,   600, 600, 600, 600, 500, 400, 0,  0,
                                            0,   350, 550, 500, 550, 500, 450, 650};

const int32_t kVoices[5] = {7316, 7317, 7318, 7320, 7321};

bool IsZero(const Vec4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }
bool IsZero3(const Vec4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The slot the motion script marks its process on (the one MMotionProcess reads).
void SetProcess(CCharMgr* c, int32_t p) {
  AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  slot.script.processNo = p;
}

bool CurrentIs(CCharMgr* c, const char* name) { return MFirstSlotIs(c, name); }

// Multiplies only the 3 x 3 rotation part of m on the right by r's.
void MulRotationRight(Matrix44* m, const Matrix44& r) {
  Matrix44 out = *m;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) {
      float s = 0.0f;
      for (int32_t k = 0; k < 3; ++k) s += m->m[row * 4 + k] * r.m[k * 4 + col];
      out.m[row * 4 + col] = s;
    }
  *m = out;
}

Matrix44 AxisRotation(int32_t axis, float angle) {
  Matrix44 r;
  MatrixIdentity(&r);
  const float c = std::cos(angle), s = std::sin(angle);
  const int32_t a = (axis + 1) % 3, b = (axis + 2) % 3;
  r.m[a * 4 + a] = c;
  r.m[a * 4 + b] = s;
  r.m[b * 4 + a] = -s;
  r.m[b * 4 + b] = c;
  return r;
}

void Attach(CNode* node, Matrix44* record) {
  if (!node) return;
  node->m_overridematrix = record;
  node->m_state |= kStateOverrideInner;
}

int32_t HitCountOf(CCharMgr* c) { return c->m_hit.stats.count.load(std::memory_order_relaxed); }

void CheckNan(const Vec4& v) {
  if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) ErrorLog("nan\n");
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b010

const char* B010NullName(int32_t index) {
  return index >= 0 && index < CMonsB010::kNulls ? boss_b010::kNullNames[index] : nullptr;
}

CMonsB010::CMonsB010() {
  InitMLookAtChain(m_headChain, 2);
  for (Matrix44& m : m_nullRecords) MatrixIdentity(&m);
  m_table.count = kActions;
  m_savedSpeedBase = m_speedMulDefault;
  m_hasPostStep = 1;  // the head chain's matrices go to the nodes after each matrix step
}

void CMonsB010::SetupAfterLoad() {
  using namespace boss_b010;
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  m_lastLookYaw = 0.0f;
  MSetWorkInt(this, kLookModeWork, 0);
  if (m_model) {
    static const MJointSetup kJoints[2] = {{"Bone_spine2", -1.0f, 1.0f, -1.0f, 1.0f},
                                           {"Bone_head", -45.0f, 25.0f, -65.0f, 65.0f}};
    SetupMLookAtChain(this, m_headChain, kJoints, 2);
  }
  m_savedSpeedBase = m_speedMulDefault;
  m_wallDash = m_dashStarted = 0;
  m_wallPoint = m_wallNormal = Vec4{};
  m_backJumpTarget = m_jumpStep = Vec4{};
  m_jumping = 0;
  m_jumpFrame = 0;
  m_phase = 0;
  m_dashTimer = 0.0f;
}

bool CMonsB010::FindWallContact() {
  using namespace boss_b010;
  GameScene* scene = CurrentScene();
  if (!scene) return false;
  const Vec4 centre{m_pos.x, m_pos.y, m_pos.z + kProbeLift, 0.0f};
  Vec4 hit{}, normal{};
  if (MapSphereTest(scene, this, &centre, kProbeRadius, &hit, kProbeMask, &normal) == 0) return false;
  m_wallPoint = hit;
  m_wallNormal = normal;
  return true;
}

bool CMonsB010::HasHeadroom() {
  using namespace boss_b010;
  if (m_phase < 2 || !m_target) return false;
  GameScene* scene = CurrentScene();
  if (!scene) return true;
  const Vec4 centre{m_pos.x, m_pos.y, m_pos.z + kProbeLift, 0.0f};
  return MapSphereTest(scene, this, &centre, kProbeRadius, nullptr, kProbeMask, nullptr) == 0;
}

bool CMonsB010::HasLandingSpot() {
  using namespace boss_b010;
  if (m_phase < 2 || !m_target) return false;
  GameScene* scene = CurrentScene();
  const float psi = GetYaw();
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 0.5f, 0.0f};
  const Vec4 move{100.0f * std::sin(psi), 100.0f * std::cos(psi), 0.0f, 0.0f};
  CheckNan(move);
  // No hit leaves both zero: a back-jump then knows it has no landing point.
  m_backJumpTarget = m_jumpStep = Vec4{};
  if (!scene) return false;
  Vec4 hit{}, normal{};
  if (MapRayTest(scene, this, &start, &move, &hit, &normal, kProbeMask, nullptr) == 0) return false;
  m_backJumpTarget = hit;
  m_jumpStep = normal;
  const Vec4 d{hit.x - start.x, hit.y - start.y, hit.z - start.z, 0.0f};
  return Vec3Length(&d) < kLandingRange;
}

void CMonsB010::FillChoice() {
  using namespace boss_b010;
  const int32_t L = m_bossLevel;
  const int32_t X = m_prevAction == kActLeap ? 30 : 0;
  m_table.ClearChoice();
  m_table.count = kActions;
  const int32_t waits[kActions] = {0,           10,          0,           0,           0,           30 - 15 * L,
                                   50 - 5 * L,  50 - 5 * L,  50 - 5 * L,  50 - 5 * L,  45 - 15 * L - X,
                                   60 - 15 * L - X, 120 - 15 * L - X, 150 - 15 * L, 55 - 15 * L, 75 - 15 * L - X, 0};
  const int32_t cool = 120 - 30 * L;
  const int32_t cooldowns[kActions] = {0,    0,    0,    0,    0,    cool,          cool,         cool,         cool,
                                       cool, cool, cool, 210 - 30 * L, 300 - 30 * L, cool, 150 - 30 * L, 60 - 15 * L};
  std::copy(std::begin(waits), std::end(waits), m_waits);
  std::copy(std::begin(cooldowns), std::end(cooldowns), m_cooldowns);
  m_table.waitTable = m_waits;
  m_table.cooldownTable = m_cooldowns;
  std::copy(std::begin(kGain), std::end(kGain), m_table.gain);

  const bool target = m_target != nullptr;
  const float angle = m_refBearing * kRadToDeg;
  const float d2 = m_refDist2;
  const bool aimed = target && angle <= 180.0f;
  uint8_t* e = m_table.enabled;
  e[kActWallDash] = !m_wallDash && m_dashTimer >= 5.0f && FindWallContact();
  e[kActApproach] = m_dashTimer > 5.0f;
  e[5] = aimed && d2 <= 72.25f;
  e[6] = aimed && d2 <= 64.0f;
  e[10] = aimed && d2 <= 100.0f;
  e[11] = aimed && d2 <= 1225.0f;
  e[kActBackJump] = HasLandingSpot();
  e[kActNullAttack] = m_phase == 2 && aimed && d2 <= 1225.0f;
  e[14] = aimed && d2 >= 49.0f && d2 <= 576.0f;
  e[15] = m_phase >= 1 && aimed && d2 <= 169.0f;
  e[kActLeap] = HasHeadroom();
}

void CMonsB010::Think() {
  using namespace boss_b010;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  m_prevAction = m_lastAction;
  FillChoice();
  if (m_forcedAction == kActLeap && !m_table.enabled[kActLeap]) m_forcedAction = -1;
  int32_t pick = PickWeightedAction(this, &m_table);
  m_lastAction = pick;
  m_forceCheckDone = 0;
  ResetMoveRequest(this, 1);
  m_moveScratch = 0;
  if (pick == kActWallDash || pick == kActApproach) m_dashTimer = 0.0f;
  int32_t movement = pick;
  if (pick == kActApproach) {
    CCharMgr* other = m_target ? m_target : monster_shared::Leader();
    float h = 0.0f;
    if (other) {
      const Vec4 at = MLockedPosition(other);
      h = std::hypot(at.x - m_pos.x, at.y - m_pos.y);
    }
    if (h < 10.0f) pick = kActCloseIn;
    else if (h > 20.0f) pick = kActRunIn;
    movement = pick;
    if (m_phase == 0) {
      if (hal::CrtRand() % 3 == 2 && h > 5.0f) movement = pick = kActRunIn;
    } else if (hal::CrtRand() % 5 > 2 && h > 5.0f) {
      movement = kActRunIn;  // runs at once; the choice stays what it was
    }
    m_lastAction = pick;
  }
  const char* motion = nullptr;
  // The movement commands keep the wait the pick gave.
  const float wait = m_mon.waitTime;
  switch (movement) {
    case kActWallDash:
      m_wallDash = 1;
      m_dashStarted = 0;
      MoveTimeOf(this) = 30.0f;
      break;
    case kActApproach:
      RunActCommand(this, 165, static_cast<float>(60 - 15 * L), 0.0f, 0.5f, 0.0f, 0.0f, 0.0f);
      break;
    case kActCloseIn:
      RunActCommand(this, 167, static_cast<float>(60 - 15 * L), 12.0f, 2.0f, 0.0f, 0.0f, 0.0f);
      break;
    case kActRunIn:
      RunActCommand(this, 133, static_cast<float>(60 - 15 * L), 15.0f, 0.0f, 1.2f, 0.0f, 0.0f);
      break;
    case 5:
      motion = "ANI_ATK1", m_moveScratch = 1, MoveTimeOf(this) = 30.0f;
      break;
    case 6:
    case 7:
    case 8:
    case 9: {
      static const char* const kAtk2[4] = {"ANI_ATK2", "ANI_ATK2_2", "ANI_ATK2_3", "ANI_ATK2_4"};
      motion = kAtk2[movement - 6], m_moveScratch = 3, MoveTimeOf(this) = 30.0f;
      break;
    }
    case 10:
      motion = "ANI_ATK3";
      break;
    case 11:
      motion = "ANI_ATK4", m_moveScratch = 3, MoveTimeOf(this) = 30.0f;
      break;
    case kActBackJump:
      motion = "ANI_ATK5", m_moveScratch = 7, MoveTimeOf(this) = 30.0f;
      break;
    case kActNullAttack:
      motion = "ANI_ATK6", m_moveScratch = 1, MoveTimeOf(this) = 30.0f;
      break;
    case 14:
      motion = "ANI_ATK7", m_moveScratch = 1, MoveTimeOf(this) = 30.0f;
      break;
    case 15:
      motion = "ANI_ATK8";
      break;
    case kActLeap:
      motion = "ANI_ATK9";
      break;
    default:
      RunActCommand(this, 134, static_cast<float>(30 - 15 * L), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
  }
  m_mon.waitTime = wait;
  if (m_moveScratch != 0) {
    MoveCommandOf(this) = m_moveScratch;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
  if (motion) RequestMainMotionByName(motion, -1, 1);
}

int32_t CMonsB010::AITick() {
  using namespace boss_b010;
  if (!m_mon.aiStarted) return 1;
  m_dashTimer += m_frameFactor / 30.0f;
  TickActionTimers(this, m_lastAction, m_table.cooldown, kActions);
  const float maxHp = ShownMaxHp(this);
  const float hp = ShownHp(this);
  m_phase = 0;
  if (maxHp > 0.0f && hp < maxHp * 0.6666667f) m_phase = 1;
  if (maxHp > 0.0f && hp < maxHp * 0.33333334f) m_phase = 2;
  MSetWorkInt(this, kPhaseWork, m_phase);
  HandleMotionProcess();
  PlayHurtVoice();
  const int32_t command = MoveCommandOf(this);
  if (!m_ms.busy && m_mon.waitTime > 0.0f) {
    if (command == 0) MoveModeOf(this) = 3;
    else if (command == 1 || command == 3) m_turnSpeed = 0.0f;
  }
  UpdateWallDash();
  if (!m_forceCheckDone) {
    if (m_lastAction == kActLeap && m_prevAction != kActLeap && (hal::CrtRand() & 1)) m_forcedAction = kActLeap;
    m_forceCheckDone = 1;
  }
  return 1;
}

void CMonsB010::UpdateWallDash() {
  using namespace boss_b010;
  if (!m_wallDash) return;
  if (IsZero(m_wallPoint) || IsZero(m_wallNormal)) {
    m_wallDash = 0;
    return;
  }
  m_wallPoint.z = 0.0f;
  const float dx = m_wallPoint.x - m_pos.x, dy = m_wallPoint.y - m_pos.y;
  const float d = std::hypot(dx, dy);
  if (d > 0.0f) {
    const float dot = std::clamp((dx / d) * m_wallNormal.x + (dy / d) * m_wallNormal.y, -1.0f, 1.0f);
    // A normal toward the wall is turned to point away from it.
    if (std::acos(dot) < 1.5707965f) m_wallNormal = Vec4{-m_wallNormal.x, -m_wallNormal.y, -m_wallNormal.z, 0.0f};
  }
  if (d > kDashReach) {
    m_wallDash = 0;
    return;
  }
  if (m_mon.waitTime == 0.0f) m_mon.waitTime = 10.0f;
  if (MoveTimeOf(this) == 0.0f) MoveTimeOf(this) = 10.0f;
  m_speedMul = 4.0f * m_speedMulDefault;
  m_moveInput = m_wallNormal;
  if (m_dashStarted) return;
  const int32_t walk = MMotionId(this, "ANI_WALK");
  SetMainMotion(walk, -1, 1);
  if (m_anim[0].currentMotion >= 0) {
    SetActFlagBits(this, m_anim, kAnimMainSlots, 0, 0x1000000u);
    RefreshMotionAggregates(this);
    SetActFlagBits(this, m_anim, kAnimMainSlots, 0, 0x4000000u);
    RefreshMotionAggregates(this);
  }
  MoveCommandOf(this) = 7;
  m_dashStarted = 1;
  const float reach = kDashReach - d;
  m_actionPoint = Vec4{m_pos.x + m_wallNormal.x * reach, m_pos.y + m_wallNormal.y * reach,
                       m_pos.z + m_wallNormal.z * reach, m_pos.w};
}

void CMonsB010::ResetNulls() {
  using namespace boss_b010;
  for (int32_t i = 0; i < kNulls; ++i) {
    MatrixIdentity(&m_nullRecords[i]);
    Attach(m_nullNodes[i], &m_nullRecords[i]);
  }
}

void CMonsB010::TurnNullsTowardTarget() {
  using namespace boss_b010;
  if (!m_target) return;
  Vec4 aim = MLockedPosition(m_target);
  aim.z += 1.0f;
  for (int32_t i = 0; i < kNulls; ++i) {
    CNode* node = m_nullNodes[i];
    if (!node) continue;
    const Matrix44& w = node->m_worldmatrix;
    Vec4 d{aim.x - w.m[12], aim.y - w.m[13], aim.z - w.m[14], 0.0f};
    Vec4 a{w.m[0], w.m[1], w.m[2], 0.0f};
    if (Vec3Length(&d) <= 0.0f || Vec3Length(&a) <= 0.0f) continue;
    Vec3Normalize(&d);
    Vec3Normalize(&a);
    const float between = std::acos(std::clamp(Vec3Dot(&a, &d), -1.0f, 1.0f));
    const float angle = std::min(between, m_frameFactor * m_nullTurnRate[i] * kNullTurnScale);
    Vec4 axis{};
    Vec3Cross(&axis, &a, &d);
    if (Vec3Length(&axis) > 1e-6f && angle > 0.0f) {
      Vec3Normalize(&axis);
      Vec4 q{};
      QuatFromAxisAngle(&q, &axis, angle);
      QuatNormalize(&q);
      Matrix44 r;
      QuatToMatrix(&r, &q);
      MulRotationRight(&m_nullRecords[i], r);
    }
    Attach(node, &m_nullRecords[i]);
  }
}

void CMonsB010::HandleMotionProcess() {
  using namespace boss_b010;
  const bool resting = CurrentIs(this, "ANI_INIT") || CurrentIs(this, "ANI_WALK") || CurrentIs(this, "ANI_WAIT");
  MSetWorkInt(this, kLookModeWork, resting ? 0 : 2);
  int32_t process = MMotionProcess(this);
  if (process == kProcessCloseIn) {
    MoveCommandOf(this) = 3;
    MoveTimeOf(this) = 30.0f;
    SetProcess(this, 0);
  }
  if (!CurrentIs(this, "ANI_ATK5")) MSetWorkInt(this, kBackJumpWork, 0);
  if (process == kProcessBackJump) {
    if (!m_jumping) {
      if (!IsZero3(m_backJumpTarget)) {
        m_backJumpTarget.z -= 0.5f;
        m_jumpStep = Vec4{(m_backJumpTarget.x - m_pos.x) * kJumpSteps, (m_backJumpTarget.y - m_pos.y) * kJumpSteps,
                          m_backJumpTarget.z - m_pos.z, 0.0f};
        MoveTimeOf(this) = 90.0f;
        m_pace = 1.2f;
        m_jumpFrame = 0;
        m_jumping = 1;
        MoveCommandOf(this) = 3;
      } else {
        MSetWorkInt(this, kBackJumpWork, 2);
      }
    } else if (m_jumpFrame >= 10 && m_jumpFrame <= 43) {
      const Vec4 to{m_pos.x + m_jumpStep.x, m_pos.y + m_jumpStep.y, m_pos.z + m_jumpStep.z, m_pos.w};
      SetPosV(&to);
      MoveTimeOf(this) = 90.0f;
      MoveCommandOf(this) = 3;
    } else if (m_jumpFrame >= 45) {
      m_backJumpTarget = m_jumpStep = Vec4{};
      m_jumping = 0;
      MoveTimeOf(this) = 130.0f;
      SetProcess(this, 0);
      MoveCommandOf(this) = 3;
    }
    ++m_jumpFrame;
    if (IsZero3(m_jumpStep)) MSetWorkInt(this, kBackJumpWork, 2);
  }
  for (int32_t i = 0; i < kNulls; ++i) m_nullNodes[i] = MFindNode(this, kNullNames[i]);
  if (process == kProcessNullSetup) {
    m_savedSpeedBase = m_speedMulDefault;
    for (int32_t i = 0; i < kNulls; ++i) {
      m_nullTurnRate[i] = 0.5f + 3.0f * RandomUnitFloat();
      MatrixIdentity(&m_nullRecords[i]);
      for (int32_t axis = 0; axis < 3; ++axis)
        MulRotationRight(&m_nullRecords[i], AxisRotation(axis, 2.0f * kPi * RandomUnitFloat()));
      Attach(m_nullNodes[i], &m_nullRecords[i]);
    }
    m_atk6HitsSeen = HitCountOf(this);
    SetProcess(this, kProcessNullTurn);
    process = kProcessNullTurn;
  }
  if (process == kProcessNullHold || process == kProcessNullTurn) {
    const int32_t hits = HitCountOf(this);
    if (hits > m_atk6HitsSeen) {
      m_atk6HitsSeen = hits;
      GameScene* scene = CurrentScene();
      CCharMgr* leader = monster_shared::Leader();
      if (scene && scene->timeScale < 1.0f) ++m_atk6Hits;
      else if (leader && m_leaderEngaged && m_leaderEngaged(leader)) ++m_atk6Hits;
    }
    if (m_atk6Hits > 3) {
      ResetNulls();
      m_speedMulDefault = m_savedSpeedBase;
      SetMainMotionByName("ANI_ATK6_END", -1, 1);
      m_atk6Hits = 0;
    }
    TurnNullsTowardTarget();
  }
  if (process == kProcessNullHold) {
    if (m_refDist2 < 25.0f) {
      m_pace *= 0.29289317f;
      m_speedMul = m_speedMulDefault = m_pace;
      m_turnSpeed += 0.7071068f * (0.05f - m_turnSpeed);
    } else if (m_refDist2 > 64.0f) {
      m_pace += 0.29289305f * (1.0f - m_pace);
      m_speedMul = m_speedMulDefault = m_pace;
      m_turnSpeed += 0.29289305f * (0.2f - m_turnSpeed);
    }
  }
  if (process == kProcessNullEnd) {
    ResetNulls();
    m_speedMulDefault = m_savedSpeedBase;
    m_atk6Hits = 0;
  }
  const int32_t command = MoveCommandOf(this);
  const bool walking = command == 0 || command == 3 || command == 10 || command == 12;
  MSetWorkInt(this, kMoveFlagWork, walking && !m_wallDash ? 1 : 0);
}

void CMonsB010::PlayHurtVoice() {
  using namespace boss_b010;
  m_hurtVoiceTimer += m_frameFactor / 30.0f;
  const int32_t hits = HitCountOf(this);
  if (hits > m_hurtVoiceHitsSeen && m_hurtVoiceTimer > 5.0f)
    MHurtVoice(this, kVoices, 5, &m_hurtVoiceTimer, 5.0f, &m_hurtVoiceLast);
  m_hurtVoiceHitsSeen = hits;
}

void CMonsB010::PostStep() {
  using namespace boss_b010;
  if (!BossLookAtPostStep(this, m_headChain, kLookModeWork, m_headChain[1].node, 0.0f, nullptr, &m_lastLookYaw, 0.6f,
                          false))
    CCharMgr::PostStep();
}

void InstallBossB010(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB010", boss_b010::Create<CMonsB010>);
}
