#include "monster/boss_b104.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/enemy_gauge.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_achievements.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/family_c.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace boss_b104 {

constexpr float kB104HalfTurn = 3.1415927f;
constexpr float kRadToDeg = 57.29578f;
constexpr int32_t kWorkLeaderAbove = 46;  // CHRWORK[46]: the leader stands higher at the last choice
constexpr float kViewReach = 46.0f;
constexpr float kClose2 = 42.25f;  // 6.5 units
constexpr float kFar2 = 400.0f;    // 20 units
constexpr float kAtk2Range2 = 144.0f;
constexpr const char* kAttackMotion[3] = {"ANI_ATK1", "ANI_ATK2A", "ANI_ATK3"};
constexpr float kAttackMoveTime[3] = {10.0f, 120.0f, 10.0f};

CArrangeBase* Create() { return new CMonsB104(); }

bool NameStarts(const CArrangeBase* a, const char* prefix) {
  return std::strncmp(a->m_name, prefix, std::strlen(prefix)) == 0;
}

float Length3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float AcosDegrees(float g) { return std::acos(std::clamp(g, -1.0f, 1.0f)) * kRadToDeg; }

// One pair of the side assignment: a and b circle opposite ways, or both stop choosing a side
// when their distances to the target or their offsets to it differ too much. The distance test
// asks distOwner's flags, the offset test angleOwner's.
void AssignPair(CMonsB104* a, CMonsB104* b, float r, const CMonsB104* distOwner, const CMonsB104* angleOwner) {
  if (std::fabs(b->m_refDistXY2 - a->m_refDistXY2) > r * r && distOwner->m_sideFlags == 0) {
    a->m_sideFlags = b->m_sideFlags = 0;
    return;
  }
  const Vec4& s = b->m_toRef;
  const Vec4& t = a->m_toRef;
  const float g1 = Length3(Vec4{s.x - t.x, s.y - t.y, s.z - t.z, 0.0f});
  if (AcosDegrees(g1) > 45.0f && angleOwner->m_sideFlags == 0) {
    a->m_sideFlags = b->m_sideFlags = 0;
    return;
  }
  const float g2 = Length3(Vec4{s.x - t.y, s.y + t.x, s.z, 0.0f});
  if (AcosDegrees(g2) > 90.0f) {
    a->m_sideFlags |= 0x1;
    b->m_sideFlags |= 0x2;
  } else {
    a->m_sideFlags |= 0x2;
    b->m_sideFlags |= 0x1;
  }
}

bool PlaysDead(CCharMgr* c) { return MFirstSlotIs(c, "ANI_DEAD2") || MFirstSlotIs(c, "ANI_DEAD"); }

}  // namespace boss_b104

CMonsB104::CMonsB104() {
  InitMLookAtChain(&m_headChain, 1);
  m_actions.count = kB104Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
  m_flags &= ~kCharFlagParked;
  CharAtariSetFlags(this, 0x1u);
}

void CMonsB104::LinkSubBodies() {
  using namespace boss_b104;
  // One pass in list order: "B104_2" first, then "B104_3" after it; only "B104_1" keeps them.
  const bool main = NameStarts(this, "B104_1");
  int32_t found = 0;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n && found < 2; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (!a || a == this || !(a->m_kind & 4)) continue;
    if (!NameStarts(a, found == 0 ? "B104_2" : "B104_3")) continue;
    auto* body = dynamic_cast<CMonsB104*>(AsCharMgr(a));
    if (main && body) {
      m_subBodies[found] = body;
      body->m_owner = this;
    }
    ++found;
  }
  if (found == 2) m_isMainBody = 1;
}

void CMonsB104::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 30.0f;
  if (!m_owner) LinkSubBodies();
  m_flags &= ~kCharFlagParked;
  m_sideFlags = 0;
  CharAtariSetFlags(this, 0x1u);
  m_lastLookYaw = 0.0f;
  if (m_model) {
    static constexpr MJointSetup kHead = {"Bone_head", -70.0f, 30.0f, -90.0f, 90.0f};
    SetupMLookAtChain(this, &m_headChain, &kHead, 1);
    m_featureNodes[0] = MFindNode(this, "Bone_jaw");
    m_featureNodes[1] = MFindNode(this, "Bone_Leye");
    m_featureNodes[2] = MFindNode(this, "Bone_Reye");
  }
}

void CMonsB104::UpdateInView() {
  using namespace boss_b104;
  m_inView = 0;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!context) return;
  MapRefRecord ref;
  ref.context = context;
  RefreshMapRef(&ref);
  const float h = ref.fov * 0.0087266f + 0.0872665f;
  const DrawViewRecord& view = context->drawViews[0];
  const float ax = view.eye.x, ay = view.eye.y, dx = view.direction.x, dy = view.direction.y;
  auto corner = [&](float a, float* x, float* y) {
    const float c = std::cos(a), s = std::sin(a);
    *x = ax + kViewReach * (dx * c - dy * s);
    *y = ay + kViewReach * (dx * s + dy * c);
  };
  float rx = 0.0f, ry = 0.0f, qx = 0.0f, qy = 0.0f;
  corner(-h, &rx, &ry);
  corner(h, &qx, &qy);
  const float px = m_pos.x, py = m_pos.y;
  const bool inside = (py - ay) * (rx - ax) - (px - ax) * (ry - ay) > 0.0f &&
                      (py - ry) * (qx - rx) - (qy - ry) * (px - rx) > 0.0f &&
                      (ax - qx) * (py - qy) - (px - qx) * (ay - qy) > 0.0f;
  m_inView = inside ? 1 : 0;
}

void CMonsB104::Think() {
  using namespace boss_b104;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  UpdateInView();
  const float e = m_toRef.x * m_toRef.x + m_toRef.y * m_toRef.y;
  Vec4 flat{m_toRef.x, m_toRef.y, 0.0f, 0.0f};
  Vec4 n{};
  Vec3Normalized(&n, &flat);
  // The bearing difference is wrapped: unwrapped, a target straight ahead of a body facing 0
  // measures a whole turn and never counts as faced.
  const bool facing = std::fabs(WrapBearing(SafeAtan2(n.x, n.y) + kB104HalfTurn - GetYaw())) * kRadToDeg < 80.0f;
  // Out of the camera's view each attack test has its own one-in-five draw.
  auto attackTest = [&]() { return m_target != nullptr && (m_inView || hal::CrtRand() % 5 == 0); };
  const bool atk1 = attackTest() && facing && e < kClose2;
  const bool atk2 = attackTest() && facing && e < kAtk2Range2;
  const bool atk3 = attackTest() && facing && e > kClose2 && e < kFar2;
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const int32_t atkWait = 60 - 15 * L, atkCool = 90 - 15 * L;
  const Row rows[kB104Actions] = {
      {0, 0, 0, false},
      {500, 0, 0, e > kFar2 || e < kClose2},
      {500, 0, 0, e > kClose2 && e < kFar2},
      {0, 0, 0, false},
      {600, atkWait, atkCool, atk1},
      {500, atkWait, atkCool, atk2},
      {600, atkWait, atkCool, atk3},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB104Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  m_currentAction = PickWeightedAction(this, &t);
  ResetMoveRequest(this, 3);
  m_pendingMoveCommand = 0;

  int32_t action = m_currentAction;
  float side = 0.0f;  // 0: the monster core picks a direction
  if (action == 2) {
    if ((m_sideFlags & 0x3) == 0x3) action = 0;
    else if (m_sideFlags & 0x2) side = -1.0f;
    else if (m_sideFlags & 0x1) side = 1.0f;
  }
  if (CCharMgr* leader = monster_shared::Leader()) {
    ArrangeLockGuard hold(leader);
    if (leader->m_onGround) {
      const bool above = leader->m_pos.z > m_pos.z;
      MSetWorkInt(this, kWorkLeaderAbove, above ? 1 : 0);
      if (above) action = 3;
    }
  }
  m_currentAction = action;

  const int32_t frames = 60 - 10 * L;
  auto command = [&](int32_t code, float p1, float p2, float p3, float p4, float p5) {
    MonsterActEntry record{};
    record.actKind = code;
    record.duration = frames;
    ChooseMonsterAttack(this, &record, 1, p1, p2, p3, p4, p5);
  };
  switch (action) {
    case 1: command(167, 15.0f, 5.0f, 0.2f, 0.0f, 1.0f); break;
    case 2: command(165, side, 0.8f, 1.0f, 0.0f, 0.0f); break;
    case 3: command(133, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f); break;
    case 4:
    case 5:
    case 6:
      m_pendingMoveCommand = 1;
      MoveTimeOf(this) = kAttackMoveTime[action - 4];
      break;
    default: command(134, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f); break;
  }
  if (m_pendingMoveCommand != 0) {
    MoveCommandOf(this) = 1;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
  if (action >= 4) RequestMainMotionByName(kAttackMotion[action - 4], -1, 1);
}

void CMonsB104::AssignSides() {
  using namespace boss_b104;
  if (m_owner) return;
  m_sideFlags = 0;
  const float r = m_radius;
  for (int32_t i = 0; i < 2; ++i) {
    CMonsB104* s = m_subBodies[i];
    if (!s) continue;
    if (s->GetHP() == 0.0f && PlaysDead(s)) {
      m_subBodies[i] = nullptr;
      continue;
    }
    AssignPair(this, s, r, this, this);
    if (i == 0 && m_subBodies[1]) AssignPair(s, m_subBodies[1], r, s, this);
  }
}

float CMonsB104::SharedHp() {
  const float m = ShownMaxHp(this);
  const float d = m_hit.stats.total.load(std::memory_order_relaxed);
  if (d >= m || m <= 0.0f) return 0.0f;
  // A body that has left the fight counts as fully damaged.
  auto capped = [m](CMonsB104* s) {
    return s ? std::min(s->m_hit.stats.total.load(std::memory_order_relaxed), m) : m;
  };
  return m - (d + capped(m_subBodies[0]) + capped(m_subBodies[1])) * (0.33333334f / m) * m;
}

void CMonsB104::UpdateSharedHp() {
  if (!m_isMainBody || monster_shared::NoBossRegistered()) return;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  const float hp = SharedHp();
  // The defeat is counted once, on the step the shared HP runs out.
  if (hp <= 0.0f && GetHP() >= 1.0f) RecordMonsterEntry(scene, m_typeId);
  SetCurrentHp(this, hp);
  // The gauge that showed the registered boss shows this body from now on; none to hand over
  // when no gauge tracks the boss.
  const MonsterServices& s = GetMonsterArea().services;
  CCharMgr* registered = context ? ChrOf(context->registeredBoss) : nullptr;
  if (registered && registered != this && s.findEnemyGaugeByOwner) {
    if (EnemyGaugeSlot* slot = s.findEnemyGaugeByOwner(registered)) slot->character = this;
  }
  ZRegisterBoss(this);
}

int32_t CMonsB104::AITick() {
  if (!m_mon.aiStarted) return 1;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB104Actions);
  AssignSides();
  UpdateSharedHp();
  if (MoveCommandOf(this) == 0 && m_ms.busy == 0 && m_mon.waitTime > 0.0f) MoveModeOf(this) = 3;
  const bool plain = MFirstSlotIs(this, "ANI_WAIT") || MFirstSlotIs(this, "ANI_RUN") || MFirstSlotIs(this, "ANI_WALK");
  MSetWorkInt(this, kMLookModeWork, plain ? 0 : 2);
  return 1;
}

int32_t CMonsB104::AddHP(float amount, int32_t flag) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (scene && ((scene->hpLockPointer && amount < 0.0f) || scene->hpLockByte)) return 0;
  const bool keepAlive = (m_flags & kCharFlagCannotDie) != 0;
  if (keepAlive && GetHP() + amount < 1.0f) {
    amount = 1.00001f - GetHP();
  } else if (GetHP() < 1.0f && amount > 0.0f && flag) {
    Die();
    if (GetHP() < 1.0f) {
      m_reviveTimer = 900;
      Die();
      SetCurrentHp(this, 1.0f);
    }
  }
  m_lastAttacker = nullptr;
  const float hp = GetHP();
  if ((m_kind & 4) && StateWordNotTwo() && !(context && context->gameFlags[592]) && amount < 0.0f && hp >= 1.0f &&
      hp + amount < 1.0f)
    RecordMonsterEntry(scene, m_typeId);
  // Only a sub-body's own HP moves; the main body's follows the shared HP.
  if (m_owner && (flag || hp >= 1.0f || amount < 0.0f)) {
    const float max = ShownMaxHp(this);
    SetCurrentHp(this, std::clamp(std::min(GetHP(), max) + amount, 0.0f, max));
  }
  if (keepAlive && GetHP() < 1.0f) SetCurrentHp(this, 1.0f);
  return 0;
}

void CMonsB104::OnHPAdded(float amount, int32_t revive, CCharMgr* source) {
  (void)amount, (void)revive, (void)source;
  if (!m_owner && m_isMainBody && !monster_shared::NoBossRegistered()) SetCurrentHp(this, SharedHp());
}

int32_t CMonsB104::Die() {
  using namespace boss_b104;
  if (m_dyingTime == 0.0f && !m_owner) {
    // The main role goes to the first remaining body, with the other one as its sub-body.
    CMonsB104* a = m_subBodies[0];
    CMonsB104* b = m_subBodies[1];
    for (CMonsB104* s : {a, b}) {
      if (!s) continue;
      s->m_owner = nullptr;
      s->m_isMainBody = 1;
    }
    if (a && b) {
      b->m_owner = a;
      a->m_subBodies[0] = b;
      b->m_isMainBody = 0;
    }
    if (a || b) {
      // The dead body keeps no role that would register it again.
      m_subBodies[0] = m_subBodies[1] = nullptr;
      m_isMainBody = 0;
    }
  }
  if (MFirstSlotIs(this, "ANI_DEAD2") && !(m_flags & kCharFlagParked)) {
    m_flags |= kCharFlagParked;
    CharAtariClearFlags(this, 0x1u);
  }
  return CBossSAI_M::Die();
}

void CMonsB104::OnObjectRemoved(CArrangeBase* object) {
  for (CMonsB104*& s : m_subBodies)
    if (s && static_cast<CArrangeBase*>(s) == object) s = nullptr;
  CCharMgr::OnObjectRemoved(object);
}

void CMonsB104::PostStep() {
  // Without a target or leader the pitch-only aim follows the jaw below the eyes.
  Vec4 feature{};
  const bool hasFeature = m_featureNodes[0] && m_featureNodes[1];
  if (hasFeature) {
    const Matrix44& j = m_featureNodes[0]->m_worldmatrix;
    const Matrix44& l = m_featureNodes[1]->m_worldmatrix;
    const Matrix44* r = m_featureNodes[2] ? &m_featureNodes[2]->m_worldmatrix : &l;
    feature = Vec4{j.m[12] - 0.5f * (l.m[12] + r->m[12]), j.m[13] - 0.5f * (l.m[13] + r->m[13]),
                   j.m[14] - 0.5f * (l.m[14] + r->m[14]), 0.0f};
  }
  if (!m_mon.aiStarted || !BossLookAtPostStep(this, &m_headChain, kMLookModeWork, m_headChain.node, 0.0f, &feature,
                                              &m_lastLookYaw, 0.6f, false))
    CCharMgr::PostStep();
}

void InstallBossB104(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB104", boss_b104::Create);
}
