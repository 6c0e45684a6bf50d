#include "monster/boss_b150.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/attack_marker.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "monster/family_z.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace boss_b150 {

constexpr float kRadToDeg = 57.29578f;
constexpr float kHopDistance = 18.0f;
constexpr float kRearProbeDistance = 17.8f;
constexpr float kVariantFar2 = 900.0f;  // 30 units
constexpr float kRepeatRange2 = 353.43997f;
constexpr uint32_t kRayMask = 11;
constexpr const char kVariantPrefix[] = "b150_a";

// Actions.
constexpr int32_t kActMove = 5;
constexpr int32_t kActClose = 6;

constexpr const char* kMotionOf[kB150Actions] = {nullptr,    "ANI_ATK10", "ANI_ATK11", "ANI_ATK12", "ANI_ATK13",
                                                 nullptr,    "ANI_ATK1",  "ANI_ATK2",  "ANI_ATK3",  "ANI_ATK4"};
constexpr float kMoveTimeOf[kB150Actions] = {0.0f, 20.0f, 20.0f, 20.0f, 20.0f, 0.0f, 10.0f, 30.0f, 10.0f, 10.0f};

CArrangeBase* Create() { return new CMonsB150(); }

// The map lies between the boss (raised by `lift`) and the target in the ground plane.
bool RayToTargetHits(CMonsB150* b, float lift) {
  GameScene* scene = CurrentScene();
  if (!scene) return false;
  const Vec4 start{b->m_pos.x, b->m_pos.y, b->m_pos.z + lift, 0.0f};
  const Vec4 move{b->m_toRef.x, b->m_toRef.y, 0.0f, 0.0f};
  return MapRayTest(scene, b, &start, &move, nullptr, nullptr, kRayMask, nullptr) != 0;
}

bool InFreeMode(int32_t mode) { return mode == 1 || mode == 2 || mode == 3; }

}  // namespace boss_b150

CMonsB150::CMonsB150() {
  InitMLookAtChain(m_lookChain, 2);
  m_actions.count = kB150Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
}

bool CMonsB150::IsDisengagingVariant() {
  // The id text is the lower-cased name of the character's status row; without a row there is
  // none.
  const MonsterServices& s = GetMonsterArea().services;
  if (!s.findStatusRecord || !s.findStatusRecord(m_name)) return false;
  for (size_t i = 0; i + 1 < sizeof boss_b150::kVariantPrefix; ++i) {
    const unsigned char c = static_cast<unsigned char>(m_name[i]);
    if (c == 0 || std::tolower(c) != boss_b150::kVariantPrefix[i]) return false;
  }
  return true;
}

void CMonsB150::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  m_previousAction = 0;
  if (m_model) {
    static constexpr MJointSetup kJoints[2] = {{"Bone_neck", -10.0f, 10.0f, -10.0f, 10.0f},
                                               {"Bone_head", -10.0f, 10.0f, -10.0f, 10.0f}};
    SetupMLookAtChain(this, m_lookChain, kJoints, 2);
    for (LookAtJoint& j : m_lookChain)
      if (j.node) j.node->m_flags |= 0x4000;
  }
  m_hpStage = 0;
  m_repeatCount = 0;
}

bool CMonsB150::HopProbeFree(float dx, float dy, float dist) {
  const float r = m_radius, h = m_footHeight, s = m_scaleZ;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + r * s + h, 0.0f};
  const Vec4 to{m_pos.x + dx * dist, m_pos.y + dy * dist, m_pos.z + (2.0f * r + h) * (s + 1.0f), 0.0f};
  return MCapsuleProbeFree(this, &from, &to, r);
}

float CMonsB150::TargetBearingDegrees() const { return std::fabs(m_refBearing) * boss_b150::kRadToDeg; }

bool CMonsB150::RearAttackReady() {
  if (m_hpStage != 2 || !m_target) return false;
  const float f = GetYaw();
  return HopProbeFree(-std::sin(f), -std::cos(f), boss_b150::kRearProbeDistance) && TargetBearingDegrees() > 100.0f;
}

void CMonsB150::Think() {
  using namespace boss_b150;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  const float f = GetYaw(), sf = std::sin(f), cf = std::cos(f);
  const int32_t prev = m_currentAction;
  const bool target = m_target != nullptr;
  const float angle = TargetBearingDegrees();
  const float d2 = m_refDistXY2;
  const bool staged = m_hpStage != 0;
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const int32_t hopWait = 15 - 5 * L, hopCool = 60 - 15 * L, atkWait = 60 - 15 * L, atkCool = 90 - 30 * L;
  const Row rows[kB150Actions] = {
      {0, 0, 0, false},
      {600, hopWait, hopCool, prev != 1 && HopProbeFree(-sf, -cf, kHopDistance)},
      {600, hopWait, hopCool, staged && prev != 2 && HopProbeFree(sf, cf, kHopDistance)},
      {600, hopWait, hopCool, staged && prev != 3 && HopProbeFree(-cf, sf, kHopDistance)},
      {600, hopWait, hopCool, staged && prev != 4 && HopProbeFree(cf, -sf, kHopDistance)},
      {0, 0, 0, false},
      {500, atkWait, atkCool, target && angle < 30.0f && d2 <= 353.43997f},
      {400, atkWait, atkCool, target && angle < 180.0f && d2 <= 36.0f},
      {300, atkWait, atkCool, target && angle < 30.0f && d2 > 20.25f && d2 < 324.0f},
      {500, hopWait, atkCool, RearAttackReady()},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB150Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  m_previousAction = prev;
  m_currentAction = PickWeightedAction(this, &t);

  ResetMoveRequest(this, 2);
  m_pendingMoveCommand = 0;
  int32_t result = m_currentAction;
  if (result == 0) {
    if (!IsDisengagingVariant()) {
      result = kActMove;
    } else {
      if (m_refDist2 < kVariantFar2) result = kActMove;
      if (RayToTargetHits(this, 1.0f) && !InFreeMode(m_aiState)) m_aiState = 2;
    }
  }
  auto command = [&](int32_t kind, int32_t frames, float value) {
    MonsterActEntry record{};
    record.actKind = kind;
    record.duration = frames;
    ChooseMonsterAttack(this, &record, 1, value, 0.0f, 0.0f, 0.0f, 0.0f);
  };
  if (result >= 0 && result < kB150Actions && kMotionOf[result]) {
    m_pendingMoveCommand = 1;
    MoveTimeOf(this) = kMoveTimeOf[result];
    RequestMainMotionByName(kMotionOf[result], -1, 1);
  } else if (result == kActMove) {
    command(133, 60, 8.0f);
  } else {
    command(134, 30, 0.0f);
  }
  if (m_pendingMoveCommand != 0) {
    MoveCommandOf(this) = m_pendingMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
}

int32_t CMonsB150::AITick() {
  using namespace boss_b150;
  if (!m_mon.aiStarted) return 1;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB150Actions);
  const float hp = ShownHp(this), maxHp = ShownMaxHp(this);
  m_hpStage = hp < maxHp * 0.5f ? 2 : hp < maxHp * 0.75f ? 1 : 0;

  const bool idle = m_ms.busy == 0 && m_mon.waitTime > 0.0f;
  const int32_t command = MoveCommandOf(this);
  if (command == 0 && idle) MoveModeOf(this) = 2;
  else if ((command == 1 || command == 3) && idle) m_turnSpeed = 0.0f;

  const int32_t now = MFirstSlotMotion(this);
  const bool plain = now >= 0 && (now == m_ani.wait || now == m_ani.run || now == m_ani.walk);
  MSetWorkInt(this, kMLookModeWork, plain ? 0 : 2);

  if (m_hpStage > 0) {
    if (m_repeatCount < m_hpStage) {
      // Only in the step right after the close attack was chosen (ThinkWait not yet counting).
      if (m_currentAction == kActClose && m_mon.waitTime == 0.0f && TargetBearingDegrees() < 30.0f &&
          m_refDist2 < kRepeatRange2) {
        m_forcedAction = kActClose;
        ++m_repeatCount;
        m_mon.waitTime = 0.0f;
      }
    }
    if (m_repeatCount >= m_hpStage && m_currentAction != kActClose) m_repeatCount = 0;
  }
  return 1;
}

int32_t CMonsB150::Behave() {
  using namespace boss_b150;
  // Out of battle the "b150_a" variant may fall back to free roaming instead of re-engaging.
  return ZBossBehave(this, 0, [](CMonster* m) {
    auto* self = static_cast<CMonsB150*>(m);
    if (!self->IsDisengagingVariant()) {
      self->m_aiState = 5;
    } else if (!InFreeMode(self->m_aiState) && (self->m_refDist2 > kVariantFar2 || RayToTargetHits(self, 4.0f))) {
      self->m_aiState = 2;
    }
  });
}

int32_t CMonsB150::Die() {
  if (m_dyingTime == 0.0f && IsDisengagingVariant()) CharAtariClearFlags(this, 0x201u);
  return CBossSAI_M::Die();
}

void CMonsB150::PostStep() {
  if (!m_mon.aiStarted || !BossLookAtPostStep(this, &m_lookChain[0], kMLookModeWork, m_lookChain[1].node, 0.0f,
                                              nullptr, &m_lastLookYaw, 0.6f, false))
    CCharMgr::PostStep();
}

void InstallBossB150(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB150", boss_b150::Create);
}
