// Boss B004: construction, set-up, the action choice of both fights, the
// per-step AI order, the motion-script process hooks, the heading and height
// sync, the camera presets, the aim point and the death step.
#include "monster/boss_b004.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/attack_marker.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace boss_b004 {

constexpr float kQuarterTurn = 1.5707965f;
constexpr float kHalfTurn = 3.141593f;
constexpr float kFullTurn = 6.283186f;
constexpr float kTenDegrees = 0.17453295f;
constexpr float kRadToDeg = 57.29578f;
constexpr int32_t kBreakEffect = 200000;
constexpr uint32_t kFlagHeld = 0x8;  // held still (refill, horn opening)
constexpr uint32_t kFlagAlwaysOn = 0x400;
constexpr uint32_t kFlagCannotDie = 0x40000;
constexpr uint32_t kFlagWallOn = 0x200000;

// Mode A action table rows (gain, wait, cooldown) with L the level.
struct Row {
  int32_t gain, wait, cooldown;
};

const char* const kModeAMotions[kB004ActionsA] = {"ANI_WAIT",  nullptr,     "ANI_ATK11", "ANI_ATK12",
                                                  "ANI_ATK13", "ANI_ATK14", "ANI_ATK15"};
const char* const kModeBMotions[kB004ActionsB] = {"ANI_UNI2", "ANI_UNI3", "ANI_UNI4", "ANI_UNI5", "ANI_WAIT",
                                                  "ANI_ATK1", nullptr,    nullptr,    nullptr};

template <class T>
CArrangeBase* Create() {
  return new T();
}

// The slot whose process number the motion scripts mark (the one MMotionProcess
// reads).
AnimSlot& ProcessSlot(CCharMgr* c) { return c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0]; }

Vec4 Translation(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }

float Dist2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

EffectHandle DefaultFire(const FireBulletParam& p) { return FireBullet(p); }
int32_t DefaultEffectState(EffectHandle h) {
  EffectState state{};
  return EffectBridge::GetEffectState(GetEffectArea().manager, h, &state);
}
void DefaultStop(EffectHandle h, bool immediate) { EffectBridge::StopEffect(GetEffectArea().manager, h, immediate); }

}  // namespace boss_b004

CMonsB004::CMonsB004()
    : m_fire(boss_b004::DefaultFire),
      m_effectState(boss_b004::DefaultEffectState),
      m_stopEffect(boss_b004::DefaultStop),
      m_marker(MarkerSet) {
  using namespace boss_b004;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_modeA = MGetWorkInt(this, kB004WorkMode) != 0 ? 1 : 0;
  m_actions.count = m_modeA ? kB004ActionsA : kB004ActionsB;
  MSetWorkInt(this, kB004WorkModeOut, m_modeA ? 0 : 1);
  if (!m_modeA) {
    m_stage = 1;
    MSetWorkInt(this, kB004WorkHornOpen, 0);
  }
  m_flags |= kFlagAlwaysOn;
  LookUpNodes();
  CharAtariClearOwnFlags(this, 0x200);
  m_cameraPreset.context = SceneContext(CurrentScene());
  RefreshMapRef(&m_cameraPreset);
  for (int32_t i = 0; i < kB004Lids; ++i) m_volleyOrder[i] = i;
  for (int32_t i = 0; i < kB004Spots; ++i) m_barrageOrder[i] = i;
  MatrixIdentity(&m_beamEnd);
  MatrixIdentity(&m_strikeTop);
  MatrixIdentity(&m_strikeGround);
  MatrixIdentity(&m_strikeSpare);
}

void CMonsB004::LookUpNodes() {
  char name[64];
  for (int32_t i = 0; i < kB004Lids; ++i) {
    std::snprintf(name, sizeof name, "Bone_futa%02d", i + 1);
    m_futaNode[i] = MFindNode(this, name);
    std::snprintf(name, sizeof name, "CA_%02d", i + 1);
    m_caNode[i] = MFindNode(this, name);
  }
  m_posRotNode = MFindNode(this, "Null_posrot");
  m_hornBone = MFindNode(this, "Bone_head_horn");
  m_tailBone = MFindNode(this, "Bone_Tail3");
  m_hornNull = MFindNode(this, "Null_head_horn");
}

void CMonsB004::SetupAfterLoad() {
  using namespace boss_b004;
  CBossSAI_M::SetupAfterLoad();
  const bool modeA = MGetWorkInt(this, kB004WorkMode) != 0;
  m_modeA = modeA ? 1 : 0;
  m_actions.count = modeA ? kB004ActionsA : kB004ActionsB;
  if (modeA) {
    m_refilling = 1;
    MSetWorkInt(this, kB004WorkModeOut, 1);
    MSetWorkInt(this, kB004WorkHornOpen, 0);
    SetCurrentHp(this, 1.0f);
  } else {
    m_hazardVariant = 1;
    MSetWorkInt(this, kB004WorkModeOut, 0);
    m_flags |= kFlagCannotDie;
    for (int32_t i = 0; i < kB004Lids; ++i) {
      CCharMgr* part = Part(i);
      if (!part) continue;
      if (part->m_model) part->m_model->m_bsphere = Vec4{0.0f, 0.0f, 0.0f, 3.8f};
      part->m_flags |= kFlagCannotDie;
    }
    std::fill(std::begin(m_airWall), std::end(m_airWall), nullptr);
    int32_t found = 0;
    for (int32_t at = 0; found < kB004Walls;) {
      CArrangeBase* a = nullptr;
      const int32_t i = MFindArrange(at, 8, -1, -1, "boss_airwall", &a);
      if (i < 0) break;
      at = i + 1;
      if (a->m_kind != 8 || a->m_class != ArrangeClass::kCharacter) continue;
      CCharMgr* wall = static_cast<CCharMgr*>(a);
      wall->m_flags = (wall->m_flags & ~kCharFlagParked) | kFlagWallOn;
      m_airWall[found++] = wall;
    }
    LevelStatus s = BaseStatus(this);
    s.exp = 0.0f;  // status kind 25
    StoreBaseStatus(this, s);
  }
  m_mon.waitTime = 90.0f;
  if (m_model) LookUpNodes();
  if (modeA) {
    m_flags |= kFlagHeld;
    for (int32_t i = 0; i < kB004Parts - 1; ++i)
      if (CCharMgr* part = Part(i)) part->m_flags |= kFlagHeld;
    for (int32_t i = 0; i < kB004Lids; ++i) {
      if (ClipIs(m_futaNode[i], "On")) continue;
      PlayClip(m_futaNode[i], "On");
      PlayClip(m_caNode[i], "On");
    }
  }
  std::fill(std::begin(m_lidHitSeen), std::end(m_lidHitSeen), 0);
  std::fill(std::begin(m_lidBroken), std::end(m_lidBroken), uint8_t{0});
  CharAtariClearOwnFlags(this, 0x200);
  m_lidsAlive = kB004Lids;
  m_bodyYaw = m_prevHeading = m_prevPosRotZ = m_heightDelta = 0.0f;
  m_prevValid = 0;
  m_turnState = m_turnSide = 0;
  m_turnStart = m_turnGoal = 0.0f;
  m_volleyActive = m_volleyReady = m_volleySignal = 0;
  m_volleyIndex = m_volleyPhase = 0;
  m_volleyTimer = 0.0f;
  m_volleyFired = 0;
  m_strikeActive = m_barrageActive = 0;
  m_barrageStep = 0;
  m_strikeTimer = 0.0f;
  m_strikeStep = 0;
  MatrixIdentity(&m_beamEnd);
  MatrixIdentity(&m_strikeTop);
  MatrixIdentity(&m_strikeGround);
  MatrixIdentity(&m_strikeSpare);
  m_strikeAimFixed = m_halfHpForced = m_quarterHpForced = m_aimAtNullAll = 0;
  m_voiceDone = m_leaderNear = 0;
  m_hornOpenTimer = 0.0f;
}

bool CMonsB004::SideTest(float w) {
  using namespace boss_b004;
  const float ref = m_turnSide ? m_bodyYaw : m_bodyYaw - kQuarterTurn;
  const float a = m_refBearing;
  if (ref - w < a && a < ref + w) {
    m_turnGoal = a;
    m_turnStart = m_bodyYaw;
    return true;
  }
  if (ref - kHalfTurn - w < a && a < ref - kHalfTurn + w) {
    m_turnGoal = a + kHalfTurn;
    m_turnStart = m_bodyYaw;
    return true;
  }
  return false;
}

void CMonsB004::Think() {
  using namespace boss_b004;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  const float hp = ShownHp(this), maxHp = ShownMaxHp(this);
  MActionTable& t = m_actions;
  t.ClearChoice();
  if (m_modeA) {
    t.count = kB004ActionsA;
    const bool ready = !m_refilling;
    const bool lids = m_lidsAlive > 0;
    const Row rows[kB004ActionsA] = {{0, 60, 60},
                                     {600, 200 - 15 * L, 500 - 30 * L},
                                     {600, 200 - 15 * L, 600 - 20 * L},
                                     {700, 150 - 15 * L, 200 - 20 * L},
                                     {700, 200 - 15 * L, 900 - 20 * L},
                                     {400, 300 - 15 * L, 1500 - 30 * L},
                                     {400, 500 - 15 * L, 2000 - 30 * L}};
    const bool sideOk = ready && lids && (m_refDistXY2 < 36.0f || SideTest(static_cast<float>(L + 1) * kTenDegrees));
    const bool eligible[kB004ActionsA] = {false,
                                          ready && !m_volleyActive && m_volleyReady,
                                          ready && !m_volleyActive && !m_volleyReady && lids,
                                          IsTargetOnStrikeSide(),
                                          sideOk,
                                          ready && lids && hp <= maxHp * 0.5f,
                                          ready && lids && hp <= maxHp * 0.25f};
    for (int32_t i = 0; i < kB004ActionsA; ++i) {
      t.gain[i] = rows[i].gain;
      t.enabled[i] = eligible[i] ? 1 : 0;
      m_waitTable[i] = rows[i].wait;
      m_cooldownTable[i] = rows[i].cooldown;
    }
    if (!m_halfHpForced && hp < maxHp * 0.5f && !m_refilling) {
      m_forcedAction = 5;
      m_halfHpForced = 1;
    }
    if (!m_quarterHpForced && hp < maxHp * 0.25f && !m_refilling) {
      m_forcedAction = 6;
      m_quarterHpForced = 1;
    }
    const int32_t pick = PickWeightedAction(this, &t);
    m_lastAction = pick;
    if (pick == 1) m_volleyReady = 0;
    if (pick == 2 || pick == 3) m_volleyReady = 1;
    if (m_lidsAlive == 0) m_volleyReady = 1;
    ResetMoveRequest(this, 0);
    if (pick == 1) {
      m_volleyActive = 1;
      ShuffleVolleyOrder();
    } else {
      RequestMainMotionByName(kModeAMotions[pick], -1, 1);
    }
    return;
  }

  t.count = kB004ActionsB;
  const float deg = m_refBearing * kRadToDeg;
  const bool horn = !m_strikeActive && !m_barrageActive;
  const Row rows[kB004ActionsB] = {{0, 60, 30},
                                   {0, 30, 30},
                                   {0, 60, 30},
                                   {0, 30, 30},
                                   {0, 60, 60},
                                   {300, 300 - 15 * L, 900 - 60 * L},
                                   {800, 180 - 15 * L, 500 - 30 * L},
                                   {800, 200 - 15 * L, 500 - 30 * L},
                                   {300, 200 - 15 * L, 500 - 30 * L}};
  const bool eligible[kB004ActionsB] = {false, false, false, false, false,
                                        (m_stage == 3 || m_stage == 9 || m_stage == 15) && -53.0f < deg && deg < 100.0f,
                                        // A strike needs a target to aim at.
                                        horn && m_target && m_refDist2 > 37.5f && -80.0f < deg && deg < 10.0f,
                                        !m_volleyActive && m_stage < 16, hp < maxHp * 0.5f && horn};
  for (int32_t i = 0; i < kB004ActionsB; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = eligible[i] ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  const int32_t pick = PickWeightedAction(this, &t);
  m_lastAction = pick;
  ResetMoveRequest(this, 3);
  switch (pick) {
    case 6:
      m_strikeActive = 1;
      MoveModeOf(this) = 0;
      break;
    case 7:
      m_volleyActive = 1;
      ShuffleVolleyOrder();
      MoveModeOf(this) = 0;
      break;
    case 8:
      m_barrageActive = 1;
      RefillBarrageOrder();
      MoveModeOf(this) = 0;
      break;
    case 0:
      if (m_stage == kB004FinalStage) {
        RequestMainMotionByName("ANI_WAIT", -1, 1);
        MoveModeOf(this) = 0;
      } else {
        RequestMainMotionByName("ANI_UNI2", -1, 1);
      }
      break;
    default:
      RequestMainMotionByName(kModeBMotions[pick], -1, 1);
      MoveModeOf(this) = 0;
      break;
  }
}

int32_t CMonsB004::AITick() {
  if (m_mon.aiStarted) {
    TickActionTimers(this, m_lastAction, m_actions.cooldown, m_modeA ? kB004ActionsA : kB004ActionsB);
    HandleMotionProcess();
    UpdateParts();
    UpdateCamera();
    UpdateHornStrikes();
    UpdateVolley();
    m_homeRule = 0;
    if (MoveCommandOf(this) == 0 && m_ms.busy == 0 && m_mon.waitTime > 0.0f) MoveModeOf(this) = 2;
  }
  SyncToPosRot();
  return 1;
}

void CMonsB004::HandleMotionProcess() {
  AnimSlot& slot = boss_b004::ProcessSlot(this);
  int32_t& process = slot.script.processNo;
  bool near = false;
  switch (process) {
    case 1:
      m_prevValid = 0;
      m_heightDelta = 0.0f;
      process = 0;
      break;
    case 2:
      m_aimAtNullAll = 1;
      break;
    case 3:
      m_aimAtNullAll = 0;
      break;
    case 5:
      m_volleySignal = 1;
      m_volleyActive = 1;
      process = 0;
      break;
    case 6:
      m_volleySignal = 0;
      m_volleyTimer = 0.0f;
      m_volleyFired = 0;
      m_volleyPhase = 0;
      m_volleyIndex = 0;
      m_volleyActive = 0;
      process = 0;
      break;
    case 7:
      m_turnState = 1;
      process = 0;
      break;
    case 8:
      if (CCharMgr* leader = monster_shared::Leader()) {
        const Vec4 p = MLockedPosition(leader);
        near = std::fabs(p.x - m_pos.x) <= 10.0f && std::fabs(p.y - m_pos.y) <= 10.0f &&
               std::fabs(p.z - m_pos.z) <= 1000.0f;
      }
      if (near && !m_voiceDone) {
        const MonsterServices& s = GetMonsterArea().services;
        if (s.playActVoice) s.playActVoice(77, true, -1);
        m_voiceDone = 1;
      }
      break;
    default:
      break;
  }
  m_leaderNear = near ? 1 : 0;
}

void CMonsB004::SyncToPosRot() {
  using namespace boss_b004;
  if (!NeedNode(m_posRotNode, "Null_posrot")) return;
  const float t = m_anim[0].outputFrame;
  Matrix44 identity;
  MatrixIdentity(&identity);
  Matrix44 m = identity;
  m_posRotNode->GetWorldMatrix(&identity, t, &m, 1, 0);
  // The node's x axis: the unit x vector turned by the rotation.
  const float heading = SafeAtan2(m.m[0], m.m[1]);
  const int32_t motion = MFirstSlotMotion(this);
  if (m_modeA) {
    if (motion == 2) {
      m_bodyYaw = m_bodyYaw - m_frameFactor / 30.0f * MGetWorkFloat(this, kB004WorkTurnRate);
      m_prevHeading = m_bodyYaw;
    } else {
      const float previous = m_prevValid ? m_prevHeading : heading;
      m_prevHeading = heading;
      m_bodyYaw += heading - previous;
    }
    bool turning = false;
    if (motion == 12) {
      if (m_turnState == 1) {
        turning = true;
        m_turnState = SideTest(static_cast<float>(m_bossLevel) * kTenDegrees) ? 2 : 0;
      } else if (m_turnState == 2) {
        turning = true;
        m_bodyYaw += (m_turnGoal - m_turnStart) * 0.05f;
        if (!(m_bodyYaw > m_turnGoal)) {
          m_turnSide = !m_turnSide;
          m_turnState = 0;
        }
      }
    }
    if (!turning && m_bodyYaw < -kFullTurn) m_bodyYaw += kFullTurn;
  } else if (motion == 2) {
    m_bodyYaw = m_bodyYaw - MGetWorkFloat(this, kB004WorkTurnRate) * m_frameFactor * 0.0005817765f;
    m_prevHeading = m_bodyYaw;
  } else {
    m_bodyYaw = heading - kQuarterTurn;
  }
  SetYaw(m_bodyYaw);
  const float yaw = GetYaw();
  m_yaw = m_yawTarget = m_yawGoal = yaw;
  Matrix44 again = m;
  m_posRotNode->GetWorldMatrix(&m, t, &again, 1, 0);
  const float z = again.m[14];
  m_heightDelta = m_prevValid ? z - m_prevPosRotZ : 0.0f;
  m_prevValid = 1;
  SetPos(m_pos.x, m_pos.y, m_pos.z + m_heightDelta);
  m_prevPosRotZ = z;
}

void CMonsB004::UpdateCamera() {
  CCharMgr* leader = monster_shared::Leader();
  bool near = false;
  if (leader) {
    const Vec4 p = MLockedPosition(leader);
    auto close = [&](const CNode* n) {
      return n && boss_b004::Dist2(boss_b004::Translation(n->m_worldmatrix), p) < 36.0f;
    };
    near = close(m_hornBone) || close(m_tailBone);
    for (int32_t i = 0; !near && i < kB004Lids; ++i) near = close(m_futaNode[i]);
  }
  int32_t mode = near ? 0 : 1;
  switch (MFirstSlotMotion(this)) {
    case 10:
      if (MMotionProcess(this) == 4) mode = 3;
      break;
    case 11:
    case 13:
    case 16:
      mode = 5;
      break;
    case 12:
      mode = 4;
      break;
    default:
      break;
  }
  if (mode == m_cameraMode) return;
  m_cameraMode = mode;
  struct Preset {
    float distance, fov, pitch, height;
  };
  const Preset p = mode == 3   ? Preset{12, 60, 30, 1}
                   : mode == 4 ? Preset{12, 60, 15, 1}
                   : mode == 5 ? Preset{12, 60, 20, 1}
                               : Preset{9, 60, 15, 1};
  MStartCameraPreset(&m_cameraPreset, 30.0f, 1, p.distance, p.fov, p.pitch, p.height);
}

void CMonsB004::GetAimPoint(Vec4* out) {
  CBossSAI_M::GetAimPoint(out);
  GameScene* scene = CurrentScene();
  SceneObject* lock = scene ? scene->lockOnTarget : nullptr;
  for (int32_t i = 0; lock && m_subParts && i < m_subPartCount; ++i) {
    CCharMgr* part = m_subParts[i];
    if (part && static_cast<SceneObject*>(part) == lock) {
      *out = *part->GetPos();
      break;
    }
  }
  if (m_modeA && MFirstSlotMotion(this) == 12 && m_aimAtNullAll) {
    if (CNode* n = NeedNode("Null_ALL")) *out = boss_b004::Translation(n->m_worldmatrix);
  }
}

int32_t CMonsB004::Die() {
  using namespace boss_b004;
  if (m_dyingTime == 0.0f) {
    if (m_modeA) {
      CNode* horn2 = NeedNode("Bone_head_horn2");
      if (!ClipIs(horn2, "Off")) {
        SpawnNodeAttackEffect(this, this, kBreakEffect, 0x40000, 1, "Null_head_horn", 1.0f);
        PlayClip(horn2, "Off");
      }
    } else {
      char name[64];
      for (int32_t i = 0; i < kB004Lids; ++i) {
        if (ClipIs(m_futaNode[i], "Off")) continue;
        std::snprintf(name, sizeof name, "Null_futa%02d", i + 1);
        SpawnNodeAttackEffect(this, this, kBreakEffect, 0x40000, 1, name, 1.0f);
        PlayClip(m_futaNode[i], "Off");
        PlayClip(m_caNode[i], "Off");
      }
    }
    for (CCharMgr* wall : m_airWall) SwitchWallOff(wall);
  }
  if (!m_modeA) {
    int32_t& process = ProcessSlot(this).script.processNo;
    if (process == 1) {
      m_prevValid = 0;
      process = 0;
    }
    SyncToPosRot();
  }
  return CBossSAI_M::Die();
}

void InstallBossB004(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB004", boss_b004::Create<CMonsB004>);
}
