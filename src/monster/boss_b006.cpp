#include "monster/boss_b006.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace boss_b006 {

constexpr float kHalfTurn = 3.141593f;
constexpr float kRadToDeg = 57.29578f;
constexpr int32_t kWork47 = kChrWorkIntRegs + 1;  // CHRWORK[47]: read by the ATK9 scripts
constexpr int32_t kLeapAllowed = 69;               // CHRWORK[69]
constexpr int32_t kKnockEffect = 120000;
constexpr int32_t kHurtVoiceBase = 7299;
constexpr float kHurtVoiceGap = 2.0f;  // half-seconds
constexpr uint32_t kPathMask = 3;
constexpr uint32_t kGroundMask = 11;
constexpr float kLeapLift = 6.0f;
constexpr float kLeapDrop = -50.0f;

// Process numbers the motion scripts mark.
constexpr int32_t kProcStopMove = 10;
constexpr int32_t kProcLeap = 100;
constexpr int32_t kProcKnockDown = 200;
constexpr int32_t kProcClearActFlags = 210;
constexpr int32_t kProcKnockOrGrab = 220;
constexpr int32_t kProcDash = 300;
constexpr int32_t kProcDashing = 305;

// Actions.
constexpr int32_t kActStand = 0;
constexpr int32_t kActAtk8 = 10;
constexpr int32_t kActAtk9 = 11;
constexpr int32_t kActAtk10 = 12;

constexpr const char* kAttackNames[10] = {"ANI_ATK1", "ANI_ATK2", "ANI_ATK3", "ANI_ATK4", "ANI_ATK5",
                                          "ANI_ATK6", "ANI_ATK7", "ANI_ATK8", "ANI_ATK9", "ANI_ATK10"};

template <class T>
CArrangeBase* Create() {
  return new T();
}

// The slot whose process number the motion scripts mark (the same one MMotionProcess reads).
AnimSlot& ProcessSlot(CCharMgr* c) { return c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0]; }
int32_t Process(CCharMgr* c) { return ProcessSlot(c).script.processNo; }
void ClearProcess(CCharMgr* c) { ProcessSlot(c).script.processNo = 0; }

float SinceHit(CCharMgr* c) { return c->m_hit.timeSinceHit.load(std::memory_order_relaxed); }

void StopKnockEffect(CMonsB006* b) {
  EffectBridge::StopEffectId(GetEffectArea().manager, 0, ResolveEffectSet("THIS", kKnockEffect, b),
                             static_cast<uint32_t>(kKnockEffect), false, b);
}

// The type id in the status record of the leader's name; false without a leader or record.
bool LeaderRecordType(int32_t* type) {
  CCharMgr* leader = monster_shared::Leader();
  const MonsterServices& s = GetMonsterArea().services;
  if (!leader || !s.findStatusRecord || !s.statusRecordType) return false;
  const void* record = s.findStatusRecord(leader->m_name);
  if (!record) return false;
  *type = s.statusRecordType(record);
  return true;
}

// The last hit came from a character of the leader's kind (CHRWORK[186] is the last attacker's
// type id, -1 for none).
bool HitByLeaderKind(CCharMgr* c) {
  int32_t type = 0;
  return LeaderRecordType(&type) && MGetWorkInt(c, kChrWorkLastAttackerType) == type;
}

Vec4 NodePos(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], 0.0f};
}

// Leap: onto the ground under the target, 6 above it.
void LeapOntoTarget(CMonsB006* b) {
  CCharMgr* target = b->m_target;
  if (!target) return;
  Vec4 p = MLockedPosition(target);
  p.z += kLeapLift;
  const Vec4 down{0.0f, 0.0f, kLeapDrop, 0.0f};
  Vec4 hit{};
  if (GameScene* scene = CurrentScene(); scene && MapRayTest(scene, b, &p, &down, &hit, nullptr, kGroundMask, nullptr))
    p = Vec4{hit.x, hit.y, hit.z + kLeapLift, 0.0f};
  b->SetPosV(&p);
}

// Reposition past the target as the main camera sees it, within +-30 degrees of its view.
void RepositionPastTarget(CMonsB006* b, float distance) {
  CCharMgr* target = b->m_target;
  GameContext* context = SceneContext(CurrentScene());
  if (!target || !context) return;
  const Vec4 view = context->drawViews[0].direction;
  const float a = RandomUnitFloat() * 1.0471977f - 0.5235988f;
  const float s = std::sin(a), c = std::cos(a);
  const Vec4 move{(view.x * c - view.y * s) * distance, (view.x * s + view.y * c) * distance, view.z * distance, 0.0f};
  const Vec4 t = MLockedPosition(target);
  const Vec4 start{t.x, t.y, t.z + 1.0f, 0.0f};
  Vec4 hit{};
  Vec4 p{t.x + move.x, t.y + move.y, 0.0f, 0.0f};
  GameScene* scene = CurrentScene();
  if (scene && MapRayTest(scene, b, &start, &move, &hit, nullptr, kPathMask, nullptr)) {
    const float len = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
    const float k = len > 0.0f ? 1.0f / len : 0.0f;
    p = Vec4{hit.x - move.x * k, hit.y - move.y * k, 0.0f, 0.0f};
  }
  p.z = b->m_pos.z;
  b->SetPosV(&p);
}

}  // namespace boss_b006

CMonsB006::CMonsB006() {
  // Both joints rest with full limits, unbound, until set-up binds them.
  InitMLookAtChain(m_headChain, 2);
  m_actions.count = kB006Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
}

void CMonsB006::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  if (m_model) {
    static constexpr MJointSetup kJoints[2] = {{"Bone_neck", -30.0f, 8.0f, -10.0f, 20.0f},
                                               {"Bone_head", -30.0f, 8.0f, -10.0f, 20.0f}};
    SetupMLookAtChain(this, m_headChain, kJoints, 2);
    m_toothNodes[0] = MFindNode(this, "Bone_tooth_up_top");
    m_toothNodes[1] = MFindNode(this, "Bone_Tooth_up");
  }
  m_phase = 0;
}

bool CMonsB006::IsPathClear() {
  if (m_lastAction == boss_b006::kActAtk10) return false;
  const float y = GetYaw();
  const Vec4 move{6.0f * std::sin(y), -6.0f * std::cos(y), 0.0f, 0.0f};
  if (std::isnan(move.x) || std::isnan(move.y)) ErrorLog("nan\n");
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 1.0f, 0.0f};
  GameScene* scene = CurrentScene();
  if (!scene) return true;
  return MapRayTest(scene, this, &start, &move, nullptr, nullptr, boss_b006::kPathMask, nullptr) == 0;
}

void CMonsB006::Think() {
  using namespace boss_b006;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  // One draw per choice decides whether the forced reactions start at once.
  const int32_t w = ((hal::CrtRand() & 1) && m_phase != 2) ? 0 : 5;
  m_prevAction = m_lastAction;

  const bool target = m_target != nullptr;
  const float d2 = m_refDistXY2;
  const float angle = std::fabs(m_refBearing) * kRadToDeg;
  const int32_t last = m_lastAction;
  MActionTable& t = m_actions;
  t.ClearChoice();
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const Row rows[kB006Actions] = {
      {0, 0, 0, false},
      {0, 0, 0, false},
      {300, 0, 0, true},
      {600, 30 - 5 * L, 45 - 15 * L, target && angle <= 110.0f && d2 <= 64.0f},
      {500, 45 - 5 * L, 60 - 15 * L, target && angle <= 180.0f && d2 <= 64.0f},
      {600, 75 - 5 * L, 120 - 15 * L, last != 11 && target && angle <= 180.0f && d2 <= 625.0f},
      {550, 80 - 5 * L, 135 - 15 * L, m_phase >= 1 && target && angle <= 90.0f && d2 <= 1225.0f},
      {500, 90 - 5 * L, 105 - 15 * L, last != 10 && target && angle <= 90.0f && d2 <= 400.0f},
      {500, 30 - 5 * L, 180 - 30 * L, m_phase >= 1 && last != 10 && target && angle <= 90.0f && d2 <= 1225.0f},
      {400, 300 - 75 * L, 240 - 30 * L, m_phase >= 2 && target && angle <= 120.0f && d2 <= 144.0f},
      {0, w, 0, last != 10 && d2 >= 100.0f},
      {0, w, 0, last != 11 && d2 >= 100.0f},
      {0, w, 0, IsPathClear()},
  };
  for (int32_t i = 0; i < kB006Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  const int32_t pick = PickWeightedAction(this, &t);
  m_lastAction = pick;

  ResetMoveRequest(this, 1);
  MoveCommandOf(this) = 1;
  m_moveScratch = 1;
  m_farReactDone = 0;
  m_nearReactDone = 0;
  const float moveTime = static_cast<float>((3 - L) * 15);
  auto command = [&](int32_t kind, float value) {
    MonsterActEntry record{};
    record.actKind = kind;
    record.duration = static_cast<int32_t>(moveTime);
    ChooseMonsterAttack(this, &record, 1, value, 0.0f, 0.0f, 0.0f, 0.0f);
  };
  const char* motion = nullptr;
  switch (pick) {
    case 1: command(135, 0.0f); break;
    case 2: command(133, 7.0f); break;
    case 3: motion = kAttackNames[0]; MoveTimeOf(this) = 30.0f; break;
    case 4: m_actionRange = 0.0f; motion = kAttackNames[1]; MoveTimeOf(this) = 50.0f; break;
    case 5: motion = kAttackNames[2]; MoveTimeOf(this) = 50.0f; m_moveScratch = 3; break;
    case 6: motion = kAttackNames[3]; MoveTimeOf(this) = 50.0f; m_moveScratch = 3; break;
    case 7: motion = kAttackNames[4]; MoveTimeOf(this) = 90.0f; break;
    case 8: motion = kAttackNames[5]; break;
    case 9: motion = kAttackNames[6]; MoveTimeOf(this) = 120.0f; break;
    case 10:
    case 11:
    case 12: motion = kAttackNames[pick - 3]; MoveTimeOf(this) = 10.0f; break;
    default:
      MoveModeOf(this) = 2;
      MoveCommandOf(this) = 2;
      m_moveScratch = 2;
      command(134, 0.0f);
      break;
  }
  if (m_moveScratch != 0) {
    MoveCommandOf(this) = m_moveScratch;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
  if (motion) RequestMainMotionByName(motion, -1, 1);
}

void CMonsB006::PlayHurtVoice() {
  using namespace boss_b006;
  m_hurtVoiceTimer += m_frameFactor / 30.0f;
  if (m_hitCount > m_hurtVoiceHitsSeen && m_hurtVoiceTimer > kHurtVoiceGap) {
    int32_t b = 0;
    do b = hal::CrtRand() % 3;
    while (b == m_hurtVoiceLast);
    const MonsterServices& s = GetMonsterArea().services;
    if (s.playSE3D) s.playSE3D(kHurtVoiceBase + b, &m_pos.x);
    m_hurtVoiceLast = b;
    m_hurtVoiceTimer = 0.0f;
  }
  m_hurtVoiceHitsSeen = m_hitCount;
}

void CMonsB006::HandleMotionProcess() {
  using namespace boss_b006;
  const bool tracking = MFirstSlotIs(this, "ANI_INIT") || MFirstSlotIs(this, "ANI_WALK") || MFirstSlotIs(this, "ANI_WAIT");
  MSetWorkInt(this, kMLookModeWork, tracking ? 0 : 2);
  const bool hidden = m_fadeAlpha == 0.0f;
  switch (Process(this)) {
    case kProcLeap:
      if (hidden && MGetWorkInt(this, kLeapAllowed) != 0) {
        LeapOntoTarget(this);
        ClearProcess(this);
      }
      break;
    case kProcKnockDown:
      if (SinceHit(this) < 1.0f) {
        StopKnockEffect(this);
        SetMainMotionByName("ANI_KNOCKDOWN_F", -1, 1);
      }
      break;
    case kProcClearActFlags:
      ResetActFlagBits(this, m_anim, 2, 0, 0x1u);
      ResetActFlagBits(this, m_anim, 2, 1, 0x1u);
      break;
    case kProcKnockOrGrab:
      if (SinceHit(this) < 2.0f) {
        StopKnockEffect(this);
        SetMainMotionByName("ANI_KNOCKDOWN_F", -1, 1);
      } else if ((GetMotionAttrA() & 0x1u) && HitByLeaderKind(this)) {
        StopKnockEffect(this);
        SetMainMotionByName("ANI_ATK6_1", -1, 1);
      }
      break;
    case kProcDash:
      MoveCommandOf(this) = 1;
      m_actionRange = 7.0f;
      MoveTimeOf(this) = 30.0f;
      ProcessSlot(this).script.processNo = kProcDashing;
      m_speedMul = 4.0f * m_speedMulDefault;
      break;
    case kProcDashing:
      m_speedMul = 4.0f * m_speedMulDefault;
      break;
    case 310:
    case 350:
    case 360:
      if (hidden) {
        const int32_t p = Process(this);
        RepositionPastTarget(this, p == 310 ? 7.0f : p == 350 ? 5.0f : 15.0f);
        if (p == 310) m_mon.waitTime = 0.0f;
        ClearProcess(this);
      }
      break;
    case kProcStopMove:
      MoveTimeOf(this) = 0.0f;
      break;
    default:
      break;
  }
}

int32_t CMonsB006::AITick() {
  using namespace boss_b006;
  if (!m_mon.aiStarted) return 1;
  TickActionTimers(this, m_lastAction, m_actions.cooldown, kB006Actions);
  const float hp = ShownHp(this), maxHp = ShownMaxHp(this);
  if (hp < maxHp * 0.6666667f) m_phase = std::max(m_phase, 1);
  if (hp < maxHp * 0.33333334f) m_phase = 2;
  HandleMotionProcess();
  PlayHurtVoice();

  if (MoveCommandOf(this) == 0 && m_ms.busy == 0 && m_mon.waitTime > 0.0f) {
    const bool down = MFirstSlotIs(this, "ANI_KNOCKDOWN_F") || MFirstSlotIs(this, "ANI_ATK6_1");
    if (!down && m_readyToReact) {
      const float d2 = m_refDistXY2;
      if (d2 > 100.0f && !m_farReactDone) {
        if ((hal::CrtRand() & 1) == 0) {
          if ((hal::CrtRand() & 1) == 0) {
            m_forcedAction = kActAtk8;
          } else {
            MSetWorkInt(this, kWork47, 0);
            m_forcedAction = kActAtk9;
          }
          m_mon.waitTime = 0.0f;
        }
        m_farReactDone = 1;
      }
      if (!m_nearReactDone) {
        MoveModeOf(this) = 1;
        if (d2 < 16.0f) {
          if (m_lastAction == kActAtk9) {
            m_forcedAction = IsPathClear() ? kActAtk10 : kActStand;
          } else if (m_lastAction == kActAtk10) {
            m_forcedAction = kActAtk9;
          } else {
            const int32_t r = hal::CrtRand() % (IsPathClear() ? 11 : 6);
            if (r < 6) {
              MSetWorkInt(this, kWork47, -1);
              m_forcedAction = kActAtk9;
            } else {
              m_forcedAction = r == 6 ? kActStand : kActAtk10;
            }
          }
          auto dodge = [](int32_t a) { return a == kActAtk9 || a == kActAtk10; };
          // Never a third dodge in a row.
          if (dodge(m_lastAction) && dodge(m_prevAction)) m_forcedAction = -1;
          m_mon.waitTime = 0.0f;
          m_nearReactDone = 1;
        }
      }
    } else if (down) {
      // Knocked down: keep standing and hold the next choice back while the motion plays.
      if (MoveCommandOf(this) != 2) {
        MoveCommandOf(this) = 2;
        MoveTimeOf(this) = 30.0f;
      }
      m_mon.waitTime = 10.0f;
    }
  }
  if (m_mon.waitTime == 0.0f) {
    m_readyToReact = 1;
    m_readyAfter = 0;
  }
  MoveModeOf(this) = 2;
  return 1;
}

void CMonsB006::PostStep() {
  using namespace boss_b006;
  if (!m_mon.aiStarted) {
    CCharMgr::PostStep();
    return;
  }
  float jaw = 0.0f;
  Vec4 jawVector{};
  const bool teeth = m_toothNodes[0] && m_toothNodes[1];
  if (teeth) {
    const Vec4 a = NodePos(m_toothNodes[0]), b = NodePos(m_toothNodes[1]);
    jawVector = Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
    jaw = SafeAtan2(jawVector.z, -std::sqrt(jawVector.x * jawVector.x + jawVector.y * jawVector.y)) - kHalfTurn;
  }
  if (!BossLookAtPostStep(this, &m_headChain[0], kMLookModeWork, m_headChain[1].node, jaw, teeth ? &jawVector : nullptr,
                          &m_lastLookYaw, 0.6f, false))
    CCharMgr::PostStep();
}

void InstallBossB006(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB006", boss_b006::Create<CMonsB006>);
}
