#include "monster/boss_b103.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace BOSS_B103 {
namespace {

constexpr float kHalfSecond = 1.0f / 30.0f;
constexpr float kRestTime = 2.4f;  // half-seconds an egg lies still before its wall rises
constexpr float kConeDegrees = 10.0f;
constexpr float kRadToDeg = 57.29578f;
constexpr int32_t kEggEffect = 11200;
constexpr int32_t kEggTrail = 15110;
constexpr int32_t kHatchVoice = 56;
constexpr uint32_t kWallAway = kCharFlagParked | kB103WallInactive;
constexpr const char* kHatchName = "B103_M4400";

// Process numbers the motion scripts mark.
constexpr int32_t kProcIdle = 10;
constexpr int32_t kProcFollowEggs = 50;
constexpr int32_t kProcKillWalls = 55;
constexpr int32_t kProcLaunch = 70;
constexpr int32_t kProcHatch = 80;
constexpr int32_t kProcMouth = 90;

constexpr const char* kMotionOf[kB103Actions] = {nullptr,    nullptr,    nullptr,    "ANI_ATK1",         "ANI_ATK2",
                                                 "ANI_ATK3", "ANI_ATK4", "ANI_ATK5", "ANI_ATK6",         "ANI_ATK7",
                                                 "ANI_JUMP_START", "ANI_ATK11", "ANI_ATK12", "ANI_ATK10"};
constexpr const char* kLookMotions[7] = {"ANI_ATK1", "ANI_ATK2", "ANI_ATK3", "ANI_ATK4",
                                         "ANI_ATK5", "ANI_ATK6", "ANI_ATK7"};

CArrangeBase* Create() { return new CMonsB103(); }

AnimSlot& ProcessSlot(CCharMgr* c) { return c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0]; }
int32_t Process(CCharMgr* c) { return ProcessSlot(c).script.processNo; }
void SetProcess(CCharMgr* c, int32_t p) { ProcessSlot(c).script.processNo = p; }

Vec4 NodeAt(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], 0.0f};
}

bool Breaking(CCharMgr* c) { return MFirstSlotIs(c, "ANI_DEAD") || MFirstSlotIs(c, "ANI_DEAD2"); }
bool Inactive(const CCharMgr* c) { return (c->m_flags & kB103WallInactive) != 0; }

template <size_t N>
bool Holds(CCharMgr* const (&slots)[N], const CArrangeBase* c) {
  for (CCharMgr* s : slots)
    if (s == c) return true;
  return false;
}

}  // namespace

CMonsB103::CMonsB103() {
  InitMLookAtChain(&m_lookJoint, 1);
  m_actions.count = kB103Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
  MSetWorkInt(this, kMLookModeWork, 0);
  FindOviducts();
}

void CMonsB103::FindOviducts() {
  if (!m_model) return;
  m_oviductNodes[0] = MFindNode(this, "Null_L_oviduct");
  m_oviductNodes[1] = MFindNode(this, "Null_R_oviduct");
}

void CMonsB103::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  if (m_model) {
    static constexpr MJointSetup kHead = {"Bone_head", -90.0f, 90.0f, -30.0f, 30.0f};
    SetupMLookAtChain(this, &m_lookJoint, &kHead, 1);
    if (m_lookJoint.node) m_lookJoint.node->m_flags |= 0x4000;
    FindOviducts();
  }
  m_wallsStanding = 0;
  m_hatchlingsAlive = 0;
  for (int32_t i = 0; i < kB103Walls; ++i) {
    m_eggPos[i] = Vec4{};
    m_eggStillTime[i] = 0.0f;
    m_eggTracked[i] = 0;
  }
  char wallName[sizeof m_name + sizeof "wall"];
  std::snprintf(wallName, sizeof wallName, "%swall", m_name);
  int32_t walls = 0;
  CArrangeBase* a = nullptr;
  for (int32_t i = MFindArrange(0, 8, -1, -1, wallName, &a); i >= 0 && walls < kB103Walls;
       i = MFindArrange(i + 1, 8, -1, -1, wallName, &a)) {
    if (CCharMgr* wall = AsCharMgr(a)) {
      wall->m_flags |= kWallAway;
      ++walls;
    }
  }
  // The three hatchlings the arena starts with, each searched from where the one before was.
  int32_t from = 0;
  for (int32_t k = 1; k <= 3; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "B103_M4400_%d", k);
    const int32_t at = MFindArrange(from, 4, -1, -1, name, &a);
    if (at < 0) continue;
    from = at + 1;
    if (CCharMgr* c = AsCharMgr(a)) {
      if (CMonster* m = AsMonster(c)) ResetMonsterAI(m);
      m_hatchlings[kB103Walls - k] = c;
    }
  }
  m_phase = 0;
  m_hatchVoiceDone = 0;
}

// ---- Probes and choice ----

bool CMonsB103::ProbeFree(float x, float y, float startHeight, float endHeight, uint32_t mask) {
  GameScene* scene = CurrentScene();
  if (!scene) return true;
  const float f = GetYaw(), c = std::cos(f), s = std::sin(f);
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + startHeight, 0.0f};
  const Vec4 to{m_pos.x + x * c + y * s, m_pos.y - x * s + y * c, m_pos.z + endHeight, 0.0f};
  return MapCapsuleTest(scene, this, &from, &to, m_radius * 0.5f, nullptr, mask, nullptr, nullptr, 0, 0) == 0;
}

bool CMonsB103::ForwardProbeFree() { return ProbeFree(0.0f, -22.0f, m_radius, m_radius, 3u); }

bool CMonsB103::RisingProbeFree(float x, float y) {
  const float r = m_radius, h = m_footHeight, s = m_scaleZ;
  return ProbeFree(x, y, r * s + h, (2.0f * r + h) * (s + 1.0f), 11u);
}

bool CMonsB103::TargetInFrontStrip() {
  if (m_phase == 1 || !m_target || std::fabs(m_refBearing) > 0.7854f || m_refDistXY2 > 144.0f) return false;
  const float f = GetYaw();
  const Vec4 ahead{-std::sin(f), -std::cos(f), 0.0f, 0.0f};
  const Vec4 a{m_pos.x + 4.0f * ahead.x, m_pos.y + 4.0f * ahead.y, 0.0f, 0.0f};
  const Vec4 b{m_pos.x + 8.0f * ahead.x, m_pos.y + 8.0f * ahead.y, 0.0f, 0.0f};
  const Vec4 p = MLockedPosition(m_target);
  return DistSqPointSegment2D(&p, &a, &b) < 64.0f;
}

void CMonsB103::Think() {
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  const bool target = m_target != nullptr;
  const float angle = m_refBearing, d2 = m_refDistXY2;
  const bool within60 = angle >= -1.0471977f && angle <= 1.0471977f;
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const bool forwardFree = ForwardProbeFree();
  const Row rows[kB103Actions] = {
      {0, 60, 0, false},
      {0, 90, 0, false},
      {300, 90, 0, m_phase == 0},
      {400, 45 - 15 * L, 120 - 5 * L, TargetInFrontStrip()},
      {800, 60 - 15 * L, 300 - 100 * L, m_wallsStanding <= 2 * L + 4 && forwardFree},
      {500, 90 - 15 * L, 150 - 15 * L, target && d2 <= 100.0f},
      {400, 75 - 15 * L, 150 - 25 * L, m_phase != 0 && target && d2 <= 400.0f && within60},
      {400, 120 - 15 * L, 600 - 100 * L, m_phase == 2 && target && d2 <= 4225.0f && within60},
      {500, 105 - 15 * L, 150 - 10 * L, true},
      {900, 30 - 15 * L, 120 - 15 * L, m_wallsStanding > 0 && m_hatchlingsAlive < 2 * L + 6},
      {10, 0, 120 - 20 * L, RisingProbeFree(0.0f, -10.0f)},
      {400, 0, 120 - 20 * L, RisingProbeFree(16.5f, 0.0f)},
      {400, 0, 120 - 20 * L, RisingProbeFree(-16.5f, 0.0f)},
      {400, 0, 120 - 20 * L, RisingProbeFree(0.0f, 19.5f)},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB103Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  m_currentAction = PickWeightedAction(this, &t);
  ResetMoveRequest(this, 2);
  m_pendingMoveCommand = 0;

  int32_t result = m_currentAction;
  if (result == 0) {
    if (std::fabs(angle) > 1.0472f) {
      if (m_refDist2 > 30.0f) result = 2;
    } else if (std::fabs(angle) <= 0.34907f) {
      result = 1;
    }
  }
  if (!forwardFree) {
    RequestMainMotionByName("ANI_ATK10", -1, 1);
    MoveTimeOf(this) = 20.0f;
    m_pendingMoveCommand = 3;
  } else if (result >= 0 && result < kB103Actions && kMotionOf[result]) {
    if (result == 3) m_pendingMoveCommand = 3;
    if (result == 7 || result >= 11) {
      m_pendingMoveCommand = 3;
      MoveTimeOf(this) = 20.0f;
    }
    RequestMainMotionByName(kMotionOf[result], -1, 1);
  } else {
    MonsterActEntry record{};
    record.duration = 60 - 15 * L;
    if (result == 1) {
      record.actKind = 135;
      ChooseMonsterAttack(this, &record, 1, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f);
    } else if (result == 2) {
      record.actKind = 133;
      ChooseMonsterAttack(this, &record, 1, 8.0f, 0.2f, 0.0f, 0.0f, 0.0f);
    } else {
      record.actKind = 134;
      ChooseMonsterAttack(this, &record, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
  }
  if (m_pendingMoveCommand != 0) {
    MoveCommandOf(this) = m_pendingMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
}

// ---- The AI step ----

int32_t CMonsB103::AITick() {
  if (!m_mon.aiStarted) return 1;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB103Actions);
  if (Process(this) == kProcLaunch) {
    LaunchEggs();
    SetProcess(this, kProcIdle);
  }
  TrackEggs();
  UpdateWalls();
  HatchFromWalls();
  const float hp = ShownHp(this), maxHp = ShownMaxHp(this);
  if (hp < maxHp * 0.6666667f) m_phase = std::max(m_phase, 1);
  if (hp < maxHp * 0.33333334f) m_phase = 2;

  const bool idle = m_ms.busy == 0 && m_mon.waitTime > 0.0f;
  const int32_t command = MoveCommandOf(this);
  if (command == 0 && idle) MoveModeOf(this) = 2;
  else if ((command == 1 || command == 3) && idle) m_turnSpeed = 0.0f;

  bool looking = false;
  for (const char* name : kLookMotions) looking = looking || MFirstSlotIs(this, name);
  MSetWorkInt(this, kMLookModeWork, looking ? 2 : 0);
  return 1;
}

void CMonsB103::TrackEggs() {
  for (int32_t i = 0; i < kB103Walls; ++i) {
    if (!m_eggTracked[i]) continue;
    if (m_eggStillTime[i] <= kRestTime) {
      const Vec4 p = ArenaEffectPosition(m_fx, m_eggEffect[i]);
      const Vec4& was = m_eggPos[i];
      const bool moved = p.x != was.x && p.y != was.y && p.z != was.z && p.x != 0.0f && p.y != 0.0f && p.z != 0.0f;
      if (moved) {
        m_eggPos[i] = p;
        m_eggStillTime[i] = 0.0f;
      } else if (ArenaEffectAlive(m_fx, m_eggEffect[i]) && m_fx.stop) {
        m_fx.stop(m_eggEffect[i], true);
      }
    } else {
      RaiseWall(m_eggPos[i], i);
      m_eggStillTime[i] = 0.0f;
      m_eggTracked[i] = 0;
      continue;
    }
    m_eggStillTime[i] += m_frameFactor * kHalfSecond;
  }
}

// ---- Walls ----

void CMonsB103::RefreshWallList() {
  char wallName[sizeof m_name + sizeof "wall"];
  std::snprintf(wallName, sizeof wallName, "%swall", m_name);
  m_wallListCount = 0;
  CArrangeBase* a = nullptr;
  for (int32_t i = MFindArrange(0, 8, -1, -1, wallName, &a); i >= 0; i = MFindArrange(i + 1, 8, -1, -1, wallName, &a)) {
    CCharMgr* wall = AsCharMgr(a);
    if (!wall) continue;
    ++m_wallListCount;
    if (Holds(m_walls, wall)) continue;
    // A wall that joins later takes the first free slot.
    for (CCharMgr*& slot : m_walls)
      if (!slot) {
        slot = wall;
        break;
      }
  }
}

void CMonsB103::LaunchEggs() {
  RefreshWallList();
  const float f = GetYaw();
  for (int32_t k = 0; k < 2; ++k) {
    int32_t slot = -1;
    for (int32_t i = 0; i < kB103Walls && slot < 0; ++i) {
      CCharMgr* wall = m_walls[i];
      if (m_eggTracked[i] || !wall || !Inactive(wall)) continue;
      CCharMgr* h = m_hatchlings[i];
      if (h && h->GetPos()->x > kMParkX) continue;
      if (ArenaEffectAlive(m_fx, m_eggEffect[i])) continue;
      slot = i;
    }
    if (slot < 0) return;
    Vec4 from = m_oviductNodes[k] ? NodeAt(m_oviductNodes[k]) : *GetPos();
    from.z += 1.0f;
    FireBulletParam p = ArenaBulletParam(this, kEggEffect, from, Vec4{-std::sin(f), -std::cos(f), 0.0f, 0.0f});
    p.speed = 0.8f;
    p.gravity = -0.01f;
    p.side = 3;
    p.damage2 = 0x10000;  // attack attribute
    p.damage0 = 0.5f;     // power
    p.damage1 = 0.4f;     // attack value
    p.damage4 = 512;
    // The egg stops dead at its first contact with the map.
    p.flags = kBulletCollideMask;
    p.bounceRadius = 0.4f;
    p.bounceFactor = 0.0f;
    p.stopSpeed = 9999.0f;
    p.lifeTime = 100.0f;
    p.groundEffectId = kEggTrail;
    p.groundInterval = 1;
    m_eggEffect[slot] = m_fx.fire ? m_fx.fire(p) : 0;
  }
}

void CMonsB103::MouthCone() {
  CNode* mouth = MFindNode(this, "Null_mouth");
  if (!mouth) {
    if (!m_noMouthLogged) ErrorLog("B103 %s: no Null_mouth node, the mouth cone is skipped\n", m_name);
    m_noMouthLogged = 1;
    return;
  }
  const Vec4 m = NodeAt(mouth);
  const Matrix44& w = mouth->m_worldmatrix;
  Vec4 d{w.m[0], w.m[1], 0.0f, 0.0f};
  Vec3Normalized(&d, &d);
  for (CCharMgr* wall : m_walls) {
    if (!wall || Breaking(wall)) continue;
    const Vec4 at = MLockedPosition(wall);
    Vec4 to{at.x - m.x, at.y - m.y, 0.0f, 0.0f};
    Vec3Normalized(&to, &to);
    const float dot = std::clamp(to.x * d.x + to.y * d.y, -1.0f, 1.0f);
    if (std::acos(dot) * kRadToDeg < kConeDegrees) MPlayMotion(wall, "ANI_DEAD");
  }
}

void CMonsB103::UpdateWalls() {
  RefreshWallList();
  const int32_t process = Process(this);
  if (process == kProcMouth) MouthCone();
  m_wallsStanding = 0;
  for (CCharMgr* wall : m_walls) {
    if (!wall) continue;
    if (MGetWorkInt(wall, kB103WallActiveWork) == 1) wall->m_flags &= ~kB103WallInactive;
    if (MFirstSlotIs(wall, "ANI_DEAD2")) {
      ArenaSendAway(wall);
      wall->m_flags |= kWallAway;
    } else if (!MFirstSlotIs(wall, "ANI_DEAD") && !Inactive(wall)) {
      ++m_wallsStanding;
    }
  }
  if (process == kProcFollowEggs) {
    for (int32_t i = 0; i < kB103Walls; ++i)
      if (m_walls[i] && Inactive(m_walls[i]) && ArenaEffectAlive(m_fx, m_eggEffect[i])) m_eggTracked[i] = 1;
    SetProcess(this, kProcIdle);
  } else if (process == kProcKillWalls) {
    KillWall(-1);
    SetProcess(this, kProcIdle);
  }
}

void CMonsB103::RaiseWall(const Vec4& at, int32_t slot) {
  RefreshWallList();
  if (slot < 0 || slot >= kB103Walls || !m_walls[slot]) return;
  CCharMgr* wall = m_walls[slot];
  const float r1 = RandomUnitFloat(), r2 = RandomUnitFloat();
  const float z0 = at.z - r1;
  bool hit = false;
  Vec4 normal{};
  float h = 0.0f;
  const float ground = ArenaGroundBelow(wall, Vec4{at.x, at.y, at.z, 0.0f}, 5.0f, &hit, &normal);
  if (hit) {
    h = ground - r2;
    // A steep surface well below the egg's resting place takes no wall.
    if (normal.z < 0.7071f && z0 - h > 0.5f) return;
  }
  const float height = (h != 0.0f && h < z0) ? h : z0;
  const float f = GetYaw();
  ArrangeLockGuard hold(wall);
  wall->SetPos(at.x, at.y, height);
  wall->m_yaw = wall->m_yawTarget = wall->m_yawGoal = f;
  MPlayMotion(wall, "ANI_APPEAR");
  wall->m_flags &= ~kCharFlagParked;
  ++m_wallsStanding;
  wall->ClearConditions();
  wall->m_dyingTime = 0.0f;
  SetCurrentHp(wall, ShownMaxHp(wall));
  CharAtariSetFlags(wall, 1);
}

void CMonsB103::KillWall(int32_t slot) {
  RefreshWallList();
  for (int32_t i = 0; i < kB103Walls; ++i) {
    if (slot != -1 && i != slot) continue;
    CCharMgr* wall = m_walls[i];
    if (!wall) continue;
    ArrangeLockGuard hold(wall);
    if (!Inactive(wall) && !Breaking(wall)) MPlayMotion(wall, "ANI_DEAD");
  }
}

bool CMonsB103::WallReady(int32_t slot) {
  CCharMgr* wall = m_walls[slot];
  return wall && !Inactive(wall) && !Breaking(wall);
}

// ---- Hatching ----

void CMonsB103::RefreshReserve() {
  int32_t count = 0;
  CArrangeBase* a = nullptr;
  for (int32_t i = MFindArrange(0, 4, -1, kB103HatchGroup, kHatchName, &a); i >= 0;
       i = MFindArrange(i + 1, 4, -1, kB103HatchGroup, kHatchName, &a)) {
    CCharMgr* c = AsCharMgr(a);
    if (!c) continue;
    if (Holds(m_hatchlings, c)) {
      ++count;
      continue;
    }
    if (count < kB103Walls && !m_hatchlings[count]) m_hatchlings[count] = c;
    if (++count >= kB103Walls) break;
  }
}

void CMonsB103::HatchFromWalls() {
  for (CCharMgr*& h : m_hatchlings)
    if (h && h->GetHP() == 0.0f && MFirstSlotIs(h, "ANI_DEAD2")) {
      ArenaSendAway(h);
      h = nullptr;
    }
  m_hatchlingsAlive = 0;
  for (CCharMgr*& h : m_hatchlings) {
    if (!h) continue;
    if (h->m_kind != 4) {
      h = nullptr;
      continue;
    }
    if (ArenaLiveMonster(h)) ++m_hatchlingsAlive;
  }
  if (Process(this) != kProcHatch) return;
  RefreshReserve();
  const int32_t most = 2 * m_bossLevel + 6;
  const bool bossBattle = monster_shared::BossBattle(-1);
  for (int32_t n = 0; n < kB103Walls && m_wallsStanding > 0 && m_hatchlingsAlive < most; ++n) {
    int32_t b = -1;
    for (int32_t i = kB103Walls - 1; i >= 0 && b < 0; --i)
      if (m_hatchlings[i] && WallReady(i)) b = i;
    if (b < 0) break;
    KillWall(b);
    CCharMgr* wall = m_walls[b];
    const Vec4 at = MLockedPosition(wall);
    const float wallYaw = wall->GetYaw();
    CCharMgr* h = ReviveMonster(m_hatchlings[b]->m_typeId, &at, m_hatchlings[b], bossBattle ? 1 : 0);
    if (!h) h = m_hatchlings[b];
    m_hatchlings[b] = h;
    {
      ArrangeLockGuard hold(h);
      h->SetYaw(wallYaw);
      if (CMonster* m = AsMonster(h)) m->m_mon.waitTime = 90.0f;
      const float u = -0.2f - 3.0f * RandomUnitFloat();
      const float theta = 0.3f * RandomUnitFloat() - wallYaw - 0.15f;
      h->m_velocity = Vec4{-u * std::sin(theta), u * std::cos(theta), 0.0f, 0.0f};
      StartJump(h, 0.25f);
    }
    ++m_hatchlingsAlive;
  }
  if (!m_hatchVoiceDone) {
    const MonsterServices& s = GetMonsterArea().services;
    if (s.playActVoice) s.playActVoice(kHatchVoice, true, -1);
    m_hatchVoiceDone = 1;
  }
  SetProcess(this, kProcIdle);
}

// ---- Steps of the character ----

int32_t CMonsB103::Die() {
  if (m_mon.aiStarted && m_deathState > 0) KillWall(-1);
  if (m_dyingTime == 0.0f)
    for (CCharMgr* h : m_hatchlings) MKillSummon(h);
  for (int32_t i = 0; i < kB103Walls; ++i) {
    if (CCharMgr* h = m_hatchlings[i]) {
      ArrangeLockGuard hold(h);
      if (h->GetHP() == 0.0f && MFirstSlotIs(h, "ANI_DEAD2")) {
        h->SetPos(kMParkX, 0.0f, 0.0f);
        m_hatchlings[i] = nullptr;
      }
    }
    if (CCharMgr* wall = m_walls[i]) {
      ArrangeLockGuard hold(wall);
      if (MFirstSlotIs(wall, "ANI_DEAD2")) {
        wall->SetPos(kMParkX, 0.0f, 0.0f);
        m_walls[i] = nullptr;
      }
    }
  }
  return CBossSAI_M::Die();
}

void CMonsB103::OnObjectRemoved(CArrangeBase* object) {
  for (CCharMgr*& w : m_walls)
    if (w == object) w = nullptr;
  for (CCharMgr*& h : m_hatchlings)
    if (h == object) h = nullptr;
  // The target, carrier and lock-on references go too, or they would outlive the object.
  CBossSAI_M::OnObjectRemoved(object);
}

void CMonsB103::PostStep() {
  if (!m_mon.aiStarted) {
    CCharMgr::PostStep();
    return;
  }
  if (!m_lookJoint.node) {
    // A model without its head node: no look-at, the plain post step.
    if (m_model && !m_noHeadLogged) ErrorLog("B103 %s: no Bone_head node, the look-at is skipped\n", m_name);
    m_noHeadLogged = 1;
    CCharMgr::PostStep();
    return;
  }
  Vec4 fallback{};
  const Vec4* v = nullptr;
  if (m_oviductNodes[0] && m_oviductNodes[1]) {
    const Vec4 l = NodeAt(m_oviductNodes[0]), r = NodeAt(m_oviductNodes[1]), j = NodeAt(m_lookJoint.node);
    fallback = Vec4{l.x - (r.x + j.x) * 0.5f, l.y - (r.y + j.y) * 0.5f, l.z - (r.z + j.z) * 0.5f, 0.0f};
    v = &fallback;
  }
  if (!BossLookAtPostStep(this, &m_lookJoint, kMLookModeWork, m_lookJoint.node, 0.0f, v, &m_lastLookYaw, 0.6f,
                          false))
    CCharMgr::PostStep();
}

}  // namespace BOSS_B103

void InstallBossB103(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB103", BOSS_B103::Create);
}
