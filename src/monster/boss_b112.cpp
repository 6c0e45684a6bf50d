// Boss B112: set-up, the action choice with its wall probes, the per-step update (HP stages,
// the dive, the distance camera, the hiding act flags, the idle epilogue, the look mode) and
// the head look-at.
#include "monster/boss_b112.h"

#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"

namespace boss_b112 {
namespace {

constexpr uint32_t kProbeMask = 11;
constexpr uint32_t kRayMask = 8;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kDeg = 0.017453292f;
constexpr float kHalfSecond = 0.033333335f;
constexpr int32_t kRays = 12;
constexpr float kRayLength = 100.0f;
constexpr float kSurfaceFar2 = 225.0f;  // a stand beyond 15 units becomes an approach
constexpr float kCameraFar2 = 324.0f;
constexpr int32_t kProcessCameraIn = 100;
constexpr int32_t kProcessCameraHold = 110;
constexpr int32_t kProcessHide = 200;
constexpr uint32_t kActHidden = 0x4000u | 0x8000u;
constexpr uint32_t kActBurrowed = 0x40000u | kActHidden;
constexpr uint32_t kBodyShapeFlags = 0x201u;
constexpr int32_t kEffectSlot = 8;
constexpr int32_t kStandCode = 134;
constexpr int32_t kApproachCode = 133;

struct ActionRow {
  const char* motion;  // null: no named motion
  int32_t gain;
  int32_t wait, waitPerLevel;          // wait - waitPerLevel x L
  int32_t cooldown, cooldownPerLevel;  // likewise
  int32_t moveCommand;
  float moveTime;  // 0: left as it is
};

constexpr ActionRow kRows[BOSS_B112::kB112Actions] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0.0f},               // 0 stand
    {nullptr, 0, 0, 0, 0, 0, 0, 0.0f},               // 1 dive without motion
    {"ANI_ATK11", 500, 0, 0, 0, 0, 0, 0.0f},         // 2 behind clear
    {"ANI_ATK12", 500, 0, 0, 0, 0, 0, 0.0f},         // 3 facing + 90 clear
    {"ANI_ATK13", 500, 0, 0, 0, 0, 1, 10.0f},        // 4 facing - 90 clear
    {nullptr, 0, 0, 0, 0, 0, 0, 0.0f},               // 5 approach
    {"ANI_ATK1", 500, 45, 15, 60, 15, 1, 30.0f},     // 6
    {"ANI_ATK2", 500, 60, 15, 75, 15, 1, 30.0f},     // 7
    {"ANI_ATK3", 500, 90, 15, 105, 15, 1, 30.0f},    // 8
    {"ANI_ATK4", 450, 75, 15, 90, 15, 1, 30.0f},     // 9
    {"ANI_ATK5", 550, 120, 15, 135, 15, 1, 30.0f},   // 10
    {"ANI_ATK6", 550, 30, 15, 150, 15, 1, 30.0f},    // 11
    {"ANI_ATK7", 0, 90, 15, 120, 15, 1, 30.0f},      // 12 (forced at half HP)
    {"ANI_ATK8", 400, 105, 15, 120, 15, 1, 30.0f},   // 13
    {"ANI_ATK9", 400, 30, 15, 150, 15, 1, 30.0f},    // 14
    {"ANI_ATK10_1", 300, 0, 0, 0, 0, 1, 30.0f},      // 15 dive start
    {"ANI_ATK10_2", 0, 60, 15, 0, 0, 0, 0.0f},       // 16 surfacing
};

// A move request through the act commands: the frame count, the code and the distance given
// directly, both speed factors 0.
void ActRequest(CMonster* m, int32_t code, float distance) {
  MonsterActEntry r{};
  r.actKind = code;
  r.duration = 60;
  ChooseMonsterAttack(m, &r, 1, distance, 0.0f, 0.0f, 0.0f, 0.0f);
}

void SetMainActFlags(CCharMgr* c, uint32_t bits) {
  // Each bit with its own refresh of the cached word, in the order asked.
  for (uint32_t bit = 1; bit != 0 && bit <= bits; bit <<= 1) {
    if (!(bits & bit)) continue;
    c->m_anim[0].actFlags.fetch_or(bit, std::memory_order_relaxed);
    RefreshMotionAggregates(c);
  }
}

bool MainSlotPlays(const CCharMgr* c) { return c->m_anim[0].currentMotion >= 0; }

// Written where the process is read: the sub slot while it runs a node, else the main slot.
void SetMotionProcess(CCharMgr* c, int32_t p) {
  AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  slot.script.processNo = p;
}

// Own flag 1 of the first part and the body's shape flags: the dive takes the boss out of
// the targets and puts it back.
void SetTargetable(CCharMgr* c, bool on) {
  CCharMgr* part = c->m_subParts && c->m_subPartCount > 0 ? c->m_subParts[0] : nullptr;
  if (on) {
    if (part) CharAtariSetOwnFlags(part, 1u);
    CharAtariSetFlags(c, kBodyShapeFlags);
  } else {
    if (part) CharAtariClearOwnFlags(part, 1u);
    CharAtariClearFlags(c, kBodyShapeFlags);
  }
}

void PlayEffectSlot(CCharMgr* c, const char* name) { c->SetSlotMotionByName(&c->m_anim[kEffectSlot], 1, name, 0, 1); }

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b112

namespace BOSS_B112 {

CMonsB112::CMonsB112() {
  InitMLookAtChain(m_headChain, 2);
  GameScene* scene = CurrentScene();
  m_cameraPreset.context = scene ? SceneContext(scene) : nullptr;
  RefreshMapRef(&m_cameraPreset);
  // The far framing; the camera moves to it when a scene exists.
  MStartCameraPreset(&m_cameraPreset, 30.0f, 1, 8.0f, 60.0f, -5.0f, 0.0f);
}

int32_t CMonsB112::Die() { return CBossSAI_M::Die(); }

void CMonsB112::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  m_previousAction = 0;
  m_lastLookYaw = 0.0f;
  if (m_model) {
    // The spine never turns; the head turns a little in pitch and widely in yaw.
    static constexpr MJointSetup kChain[2] = {{"Bone_spine", 0.0f, 0.0f, 0.0f, 0.0f},
                                              {"Bone_head", -5.0f, 10.0f, -40.0f, 40.0f}};
    InitMLookAtChain(m_headChain, 2);
    SetupMLookAtChain(this, m_headChain, kChain, 2);
    for (LookAtJoint& j : m_headChain)
      if (j.node) j.node->m_flags |= 0x4000;
  }
  m_hpStage = 0;
  m_atk7Used = 0;
}

bool CMonsB112::ProbeFree(float dist, float angleOffset) {
  const float r = m_radius, h = m_footHeight, s = m_scaleZ;
  const float a = GetYaw() + angleOffset;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + r * s + h, 0.0f};
  const Vec4 to{m_pos.x - std::sin(a) * dist, m_pos.y - std::cos(a) * dist, m_pos.z + (2.0f * r + h) * (s + 1.0f),
                0.0f};
  return MCapsuleProbeFree(this, &from, &to, r);
}

bool CMonsB112::SphereTouches(float radius, float lift) {
  using namespace boss_b112;
  GameScene* scene = CurrentScene();
  if (!scene) return false;
  const Vec4 centre{m_pos.x, m_pos.y, m_pos.z + lift, 0.0f};
  Vec4 point{}, normal{};
  if (MapSphereTest(scene, this, &centre, radius, &point, kProbeMask, &normal) == 0) return false;
  m_contactPoint = point;
  m_contactNormal = normal;
  return true;
}

void CMonsB112::BeginDive() {
  m_burrowed = 1;
  m_burrowInit = 0;
}

void CMonsB112::Think() {
  using namespace boss_b112;
  if (!m_mon.aiStarted) return;
  const int32_t level = m_bossLevel;
  CCharMgr* target = m_target;
  const float dist2 = m_refDistXY2;

  // Wall probes; they decide the side and back attacks even while burrowed.
  const bool behindFree = ProbeFree(17.0f, kPi);
  const bool leftFree = ProbeFree(18.0f, kQuarterTurn);
  const bool rightFree = ProbeFree(18.0f, -kQuarterTurn);

  std::fill(std::begin(m_enabled), std::end(m_enabled), uint8_t{0});
  for (int32_t i = 0; i < kB112Actions; ++i) {
    m_gain[i] = kRows[i].gain;
    m_waitTable[i] = kRows[i].wait - kRows[i].waitPerLevel * level;
    m_cooldownTable[i] = kRows[i].cooldown - kRows[i].cooldownPerLevel * level;
  }
  m_enabled[2] = behindFree;
  m_enabled[3] = leftFree;
  m_enabled[4] = rightFree;
  if (!m_burrowed && target) {
    m_enabled[6] = dist2 < 225.0f;
    m_enabled[7] = dist2 < 1444.0f;
    m_enabled[8] = dist2 < 2025.0f && ProbeFree(28.0f, kPi);
    const float yaw = GetYaw();
    const Vec4 ref{m_pos.x - std::sin(yaw) * kB112Atk4RefAhead, m_pos.y - std::cos(yaw) * kB112Atk4RefAhead, m_pos.z,
                   0.0f};
    const Vec4 t = MLockedPosition(target);
    const float dx = t.x - ref.x, dy = t.y - ref.y, dz = t.z - ref.z;
    m_enabled[9] = dx * dx + dy * dy + dz * dz < kB112Atk4Reach * kB112Atk4Reach;
    m_enabled[10] = m_hpStage == 2 && dist2 < 10000.0f;
    m_enabled[11] = dist2 < 600.25f;
    m_enabled[12] = dist2 < 600.25f;
    m_enabled[13] = dist2 < 10000.0f;
    m_enabled[14] = dist2 < 10000.0f;
  }
  if (!m_burrowed && m_wallTimer >= 10.0f && SphereTouches(m_radius, m_radius + 1.0f)) {
    m_wallTimer = 0.0f;
    m_enabled[kB112ActionDiveStart] = 1;
  }

  m_previousAction = m_currentAction;
  m_currentAction = PickWeightedAction(this, nullptr, m_sums, m_actionDesire, m_gain, m_enabled, m_actionCooldown,
                                       m_waitTable, m_cooldownTable, kB112Actions);
  ResetMoveRequest(this, 1);
  m_actionMoveCommand = 0;
  if (m_currentAction == 0 && dist2 > kSurfaceFar2) m_currentAction = kB112ActionApproach;
  if (!m_burrowed && SphereTouches(10.0f, 12.0f)) m_currentAction = kB112ActionDiveStart;

  const int32_t a = m_currentAction;
  const ActionRow& row = kRows[a];
  switch (a) {
    case 0:
      ActRequest(this, kStandCode, 0.0f);
      break;
    case kB112ActionDive:
      BeginDive();
      MoveTimeOf(this) = 30.0f;
      break;
    case kB112ActionApproach:
      ActRequest(this, kApproachCode, 10.0f);
      break;
    case kB112ActionAtk7:
      m_atk7Used = 1;
      break;
    case kB112ActionDiveStart:
      BeginDive();
      break;
    default:
      break;
  }
  if (row.moveCommand) {
    m_actionMoveCommand = row.moveCommand;
    MoveTimeOf(this) = row.moveTime;
  }
  if (m_actionMoveCommand != 0) {
    MoveCommandOf(this) = m_actionMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
  if (row.motion) RequestMainMotionByName(row.motion, -1, 1);
}

void CMonsB112::DiveStep() {
  using namespace boss_b112;
  if (!m_burrowed) return;
  if (m_fadeAlpha == 0.0f) {
    if (!MFirstSlotIs(this, "ANI_RUN")) RequestMainMotionByName("ANI_RUN", -1, 1);
    m_speedMul = 10.0f * m_savedSpeed;
  }
  if (!m_burrowInit) {
    MoveCommandOf(this) = 7;
    // The destination: the mean of the wall points a ring of rays meets, at the body's height.
    GameScene* scene = CurrentScene();
    const Vec4 from{m_pos.x, m_pos.y, m_pos.z + 1.0f, 0.0f};
    float sx = 0.0f, sy = 0.0f;
    int32_t hits = 0;
    for (int32_t i = 0; scene && i < kRays; ++i) {
      const float t = static_cast<float>(i * 30) * kDeg;
      const Vec4 move{kRayLength * std::sin(t), -kRayLength * std::cos(t), 0.0f, 0.0f};
      Vec4 hit{};
      if (MapRayTest(scene, this, &from, &move, &hit, nullptr, kRayMask, nullptr) == 0) continue;
      sx += hit.x;
      sy += hit.y;
      ++hits;
    }
    if (hits > 0) {
      m_actionPoint = Vec4{sx / static_cast<float>(hits), sy / static_cast<float>(hits), m_pos.z, 0.0f};
    } else {
      // No wall anywhere: nowhere to travel to, so it comes up where it is.
      m_actionPoint = m_pos;
      MoveCommandOf(this) = 0;
    }
    m_burrowInit = 1;
    SetTargetable(this, false);
    PlayEffectSlot(this, "ANI_SUB_STOPEFX");
    m_savedSpeed = m_speedMulDefault;
  }
  if (MainSlotPlays(this)) SetMainActFlags(this, kActBurrowed);
  if (MoveCommandOf(this) == 7) {
    if (m_mon.waitTime == 0.0f) m_mon.waitTime = 10.0f;
    if (MoveTimeOf(this) == 0.0f) MoveTimeOf(this) = 10.0f;
    m_moveInput = m_contactNormal;
    return;
  }
  m_forcedAction = kB112ActionSurface;
  SetTargetable(this, true);
  m_speedMul = m_savedSpeed;
  m_mon.waitTime = 0.0f;
  if (m_atk7Used) PlayEffectSlot(this, "ANI_SUB_EFX");
  m_burrowed = 0;
}

void CMonsB112::Framing(float out[4]) const {
  using namespace boss_b112;
  if (m_refDistXY2 > kCameraFar2) {
    out[0] = 8.0f, out[1] = 60.0f, out[2] = -5.0f, out[3] = 0.0f;
    return;
  }
  const float c = 18.0f - std::sqrt(m_refDistXY2);
  out[0] = 8.0f + c / 6.0f;
  out[1] = 60.0f;
  out[2] = c / 6.0f - 5.0f;
  out[3] = 0.1f * c;
}

void CMonsB112::CameraStep() {
  using namespace boss_b112;
  if (m_camTimer < 1.0f) return;
  const int32_t process = MMotionProcess(this);
  if (process == kProcessCameraIn) {
    MStartCameraPreset(&m_cameraPreset, 30.0f, 1, 12.0f, 60.0f, 10.0f, 0.0f);
    SetMotionProcess(this, kProcessCameraHold);
    return;
  }
  if (process == kProcessCameraHold) {
    m_camPending = 1;
    return;
  }
  float f[4];
  Framing(f);
  if (m_camPending) {
    MStartCameraPreset(&m_cameraPreset, 30.0f, 1, f[0], f[1], f[2], f[3]);
    m_camPending = 0;
    m_camTimer = 0.0f;
  } else {
    MStartCameraPreset(&m_cameraPreset, 0.0f, 1, f[0], f[1], f[2], f[3]);
  }
}

int32_t CMonsB112::AITick() {
  using namespace boss_b112;
  if (!m_mon.aiStarted) return 1;
  m_wallTimer += m_frameFactor * kHalfSecond;
  m_camTimer += m_frameFactor * kHalfSecond;
  TickActionTimers(this, m_currentAction, m_actionCooldown, kB112Actions);

  float hp = 0.0f, maxHp = 0.0f;
  HpValues(&hp, nullptr, &maxHp);
  m_hpStage = 0;
  if (hp < maxHp * 0.5f) {
    if (m_atk7Used) MSetWorkInt(this, kB112HalfHpWork, 1);
    m_hpStage = 1;
  }
  if (hp < maxHp * 0.25f) m_hpStage = 2;
  if (hp < maxHp * 0.5f && !m_atk7Used) m_forcedAction = kB112ActionAtk7;

  DiveStep();
  CameraStep();

  if (MMotionProcess(this) == kProcessHide && m_fadeAlpha <= 0.3f && MainSlotPlays(this))
    SetMainActFlags(this, kActHidden);

  const bool idle = m_ms.busy == 0 && m_mon.waitTime > 0.0f;
  if (idle && MoveCommandOf(this) == 0) MoveModeOf(this) = 2;
  else if (idle && MoveCommandOf(this) == 3) m_turnRate = 0.0f;

  const bool moving = MFirstSlotIs(this, "ANI_WAIT") || MFirstSlotIs(this, "ANI_RUN") || MFirstSlotIs(this, "ANI_WALK");
  MSetWorkInt(this, kMLookModeWork, moving ? 0 : 2);
  return 1;
}

void CMonsB112::PostStep() {
  CNode* head = m_headChain[1].node;
  if (m_mon.aiStarted &&
      BossLookAtPostStep(this, &m_headChain[0], kMLookModeWork, head, 0.0f, nullptr, &m_lastLookYaw, 0.6f, false))
    return;
  CBossSAI_M::PostStep();
}

}  // namespace BOSS_B112

void InstallBossB112(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB112", boss_b112::Create<CMonsB112>);
}
