#include "monster/mons_b002.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/scene_services.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "player/player.h"

namespace mons_b002 {
namespace {

constexpr float kPiB002 = 3.141593f;
constexpr float kQuarter = 0.7853982f;
constexpr float kRightAngle = 1.570796f;
constexpr uint32_t kGuardBit = 0x1000u;
constexpr uint32_t kMinionType = 0x100047;
constexpr int32_t kMinionTag = 1000;
constexpr uint32_t kExposedEffect = 130000;

float Wrap(float a) {
  while (a > kPiB002) a -= 6.283186f;
  while (a < -kPiB002) a += 6.283186f;
  return a;
}

Vec4 NodePos(const CNode* n) {
  return Vec4{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], 1.0f};
}

// The body size (the character's scale) the sweeps and lunges measure with, and the height they
// start from.
float SizeValue(const CCharMgr* c) { return c->m_sizeFactor; }
float BaseHeight(const CCharMgr* c) { return c->m_footHeight; }

float Dist2D2(const Vec4& p, const Vec4& q) {
  const float dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy;
}

float SegmentDist2(const Vec4& p, const Vec4& a, const Vec4& b) {
  const float ux = b.x - a.x, uy = b.y - a.y;
  const float len2 = ux * ux + uy * uy;
  float t = len2 > 0.0f ? ((p.x - a.x) * ux + (p.y - a.y) * uy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vec4 c{a.x + ux * t, a.y + uy * t, 0.0f, 0.0f};
  return Dist2D2(p, c);
}

Vec4 Along(const Vec4& from, const Vec4& dir, float units) {
  return Vec4{from.x + dir.x * units, from.y + dir.y * units, from.z, from.w};
}

// Horizontal distance from the start to what a sweep along the local offset hits; 1e8 for none.
float Sweep(CMonster* m, float u, float v) {
  const float s = SizeValue(m);
  const Vec4 from{m->m_pos.x, m->m_pos.y, m->m_pos.z + s + BaseHeight(m), 1.0f};
  const Vec4 off = BossLocalOffset(m, u, v);
  const Vec4 to{from.x + off.x, from.y + off.y, from.z, 1.0f};
  Vec4 hit{}, normal{};
  if (MapCapsuleTest(CurrentScene(), m, &from, &to, s, nullptr, 11, &hit, &normal, 0, 0) == 0) return 1e8f;
  return std::sqrt(Dist2D2(hit, from));
}

float MaxHp(CCharMgr* c) { return GetStatusValue(c, 30) + GetStatusValue(c, 33); }

// HP clamped to the maximum; the HP ratio (HP with its bonus over the maximum).
float ClampedHpRatio(CCharMgr* c) {
  const float max = MaxHp(c);
  if (ShownHp(c) > max) SetCurrentHp(c, max);
  return max > 0.0f ? ShownHp(c) / max : 0.0f;
}

bool LeaderUsesInsight() {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = monster_shared::Leader();
  if (!context || !leader || context->eventWord != 0) return false;
  const CPlayer* p = dynamic_cast<const CPlayer*>(leader);
  return p && p->InsightState != 0 && p->InsightTime > 0.0f;
}

bool SpentMinion(CCharMgr* c) {
  if (monster_shared::IsGoneChr(c)) return true;
  return ShownHp(c) < 1.0f && c->m_dyingTime > 0.0f && c->m_deathFade <= 0.0f;
}

}  // namespace
}  // namespace mons_b002

namespace BOSS_B002 {

CMonsB002::CMonsB002() {
  ResetLookAtJoint(&m_neck);
  ResetLookAtJoint(&m_headJoint);
  int32_t* w = m_ms.actWords;
  m_lookMode = &w[9];
  m_hitSignal = &w[10];
  m_phase = &w[0];
  for (int32_t i = 0; i < kB002WeakPoints; ++i) m_inPlay[i] = &w[2 + i];
  m_exposed = &w[8];
}

CCharMgr* CMonsB002::WeakPart(int32_t i) {
  if (i < 0 || i >= kB002WeakPoints) return nullptr;
  return GetSubPart(this, kB002FirstWeakPart + i);
}

void CMonsB002::SetupAfterLoad() {
  CBossSAI_Y::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  BossResetBeforeAction(this, &m_act);
  if (m_model) {
    struct JointSetup {
      LookAtJoint* joint;
      const char* node;
      float tiltMin, tiltMax, turnMin, turnMax;
    } const joints[] = {{&m_neck, "Bone_neck", -0.34907f, 0.5236f, -0.7854f, 0.7854f},
                        {&m_headJoint, "Bone_head", -0.17453f, 0.34907f, -0.2618f, 0.2618f}};
    for (const JointSetup& j : joints) {
      j.joint->node = BossFindNode(this, j.node);
      j.joint->tiltMin = j.tiltMin;
      j.joint->tiltMax = j.tiltMax;
      j.joint->turnMin = j.turnMin;
      j.joint->turnMax = j.turnMax;
      j.joint->weight = 1.0f;
      if (j.joint->node) {
        j.joint->node->m_overridematrix = &j.joint->matrix;
        j.joint->node->m_state |= kStateOverrideInner;
      }
    }
    m_neck.next = &m_headJoint;
    m_head = BossFindNode(this, "Bone_head");
    m_sphere = BossFindNode(this, "AtariSphere2");
  }
  bool complete = true, any = false;
  for (int32_t i = 0; i < kB002WeakPoints; ++i) {
    complete = complete && WeakPart(i) != nullptr;
    any = any || WeakPart(i) != nullptr;
  }
  if (!complete && !m_missingLogged) {
    // Such a model fights on; the missing points are never exposed, broken or recovered.
    ErrorLog("B002: the model lacks weak-point parts 4-9\n");
    m_missingLogged = 1;
  }
  *m_exposed = hal::CrtRand() % kB002WeakPoints;
  if (!any) *m_exposed = -1;
  m_prevPoint = -1;
  m_exposeTimer = 0.0f;
  m_recovery = 0;
  ChooseWeakPoint();
  m_hpSnapshot = 1.0f;
  m_hpFloor = 1.0f;
  m_drainRate = 0.0f;
  m_atk2Motion = BossFindMotion(this, "ANI_ATK2");
}

void CMonsB002::Think() {
  using namespace mons_b002;
  bool low = false;
  if (!BossThinkBegin(this, kB002LowHpRatio, &low)) return;
  const bool p = *m_phase != 0;
  const int32_t d = m_difficultyLevel;
  const float a = m_refBearing;
  const float dd = m_refDistXY2;
  const float fa = std::fabs(a);
  const float s = SizeValue(this);
  const float t1 = s + 10.0f, t2 = s + 25.0f;
  const float fwd = Sweep(this, 0.0f, -999.0f);
  const float back = Sweep(this, 0.0f, 999.0f);
  const float lp = Sweep(this, -999.0f, 0.0f);
  const float rm = Sweep(this, 999.0f, 0.0f);
  const bool ahead = std::fabs(Wrap(a)) <= kQuarter;
  const bool right = std::fabs(a + kRightAngle) <= kQuarter;
  const bool left = std::fabs(a - kRightAngle) <= kQuarter;
  const bool behind = std::fabs(Wrap(a - kPiB002)) <= kQuarter;
  const int32_t move = p ? 30 : 5;

  BossActionTable t;
  t.count = kB002Actions;
  t.Set(0, false, 0, 0, 0);
  t.Set(1, fwd >= t1 && ahead && dd >= t1 * t1, move, 0, 0);
  t.Set(2, rm >= t1 && right && dd >= t1 * t1, move, 0, 0);
  t.Set(3, lp >= t1 && left && dd >= t1 * t1, move, 0, 0);
  t.Set(4, back >= t1 && behind && dd >= t1 * t1, move, 0, 0);
  const bool turn = dd >= 225.0f && fa >= 0.7854f;
  t.Set(5, turn, move, 0, 0);
  t.Set(6, turn, move, 0, 0);
  t.Set(7, fwd >= t2 && ahead && dd >= t2 * t2, move, 0, 60 - 20 * d);
  t.Set(8, rm >= t2 && right && dd >= t2 * t2, move, 0, 60 - 20 * d);
  t.Set(9, lp >= t2 && left && dd >= t2 * t2, move, 0, 60 - 20 * d);
  t.Set(10, back >= t2 && behind && dd >= t2 * t2, move, 0, 60 - 20 * d);
  t.Set(11, !p && dd >= 25.0f && dd <= 576.0f && fa >= 0.34907f && fa <= 2.79253f, 500, 0, 90 - 45 * d);
  t.Set(12, !p, 30, 0, 900 - 250 * d);
  t.Set(13, !p, 300, 0, 90 - 45 * d);
  const Vec4 dir = BossDir(this, 0.0f);
  const CCharMgr* tgt = m_target;
  bool c14 = false, c15 = false, c17 = false, c18 = false, c19 = false, c20 = false;
  if (tgt) {
    const Vec4 tp = *const_cast<CCharMgr*>(tgt)->GetPos();
    const float seg = SegmentDist2(tp, Along(m_pos, dir, 70.0f), Along(m_pos, dir, -70.0f));
    c14 = seg >= 4.0f && seg <= 81.0f;
    c15 = Dist2D2(tp, Along(m_pos, dir, -12.8f)) >= 484.0f;
    const float ox = tp.x - m_pos.x, oy = tp.y - m_pos.y;
    const float forward = ox * dir.x + oy * dir.y;
    const float side = ox * -dir.y + oy * dir.x;
    c17 = fa <= 2.79253f && forward >= -841.0f && forward <= 841.0f;
    c18 = forward >= 121.0f && forward <= 1056.25f && std::fabs(side) <= 484.0f;
    const Vec4 from = Along(m_pos, dir, -18.0f);
    const float vx = tp.x - from.x, vy = tp.y - from.y, vz = tp.z - from.z;
    const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
    c19 = len > 0.0f && (vx * dir.x + vy * dir.y) / len >= 0.5735765f;
    c20 = std::fabs(Wrap(a - kPiB002)) <= 1.8326f && Dist2D2(tp, Along(m_pos, dir, -10.0f)) <= 900.0f;
  }
  t.Set(14, !p && c14, 400, 0, 150 - 45 * d);
  t.Set(15, !p && c15, 150, 0, 120 - 40 * d);
  t.Set(16, p && dd >= 144.0f && dd <= 900.0f && a >= -2.0944f && a <= 2.0944f, 500, 0, 120 - 30 * d);
  t.Set(17, p && c17, 500, 0, 150 - 50 * d);
  t.Set(18, p && c18, 300, 0, 180 - 50 * d);
  t.Set(19, p && c19, 500, 0, 60 - 30 * d);
  t.Set(20, p && c20, 300, 0, 120 - 45 * d);
  t.Set(21, p && dd <= 625.0f, 100, 0, 210 - 75 * d);

  if (m_act.actNo >= 0 && m_act.actNo < kB002Actions) t.eligible[m_act.actNo] = 0;
  if (low) m_lowHp = 1;
  const int32_t r = BossThinkPick(this, 0, &t, &m_act, m_lowHp != 0);

  if (r >= 1 && r <= 4) {
    static constexpr float kLungeAngle[5] = {0.0f, 0.0f, 90.0f, -90.0f, 180.0f};
    const float yaw = GetYaw();
    m_yawGoal = yaw;
    SetYaw(yaw);
    m_mon.comboCount = 0;
    m_mon.comboIndex = 0;
    std::memset(static_cast<void*>(m_mon.combo), 0, sizeof m_mon.combo);
    const float duration = static_cast<float>((4 - d) * 15 + hal::CrtRand() % 60);
    AddComboStep(this, 144, duration, s - std::sqrt(m_refDist2), kLungeAngle[r], 0.0f, 0.0f, 100.0f, 7, 1);
  } else if (r == 5 || r == 6) {
    const float turnTo = r == 5 ? std::max(a, 0.7854f) : std::min(a, -0.7854f);
    RunActCommand(this, 138, 150.0f, turnTo * 57.29578f, 0.0f, 0.0f, 0.0f, 0.0f);
    m_defaultAction = 9;
  } else if (r >= 7 && r <= 10) {
    static constexpr int32_t kStepKind[4] = {129, 131, 130, 128};
    RunActCommand(this, kStepKind[r - 7], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  } else if (r >= 11 && r <= 21) {
    static constexpr int32_t kAttackKind[11] = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16};
    RunActCommand(this, kAttackKind[r - 11], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (r == 21) m_defaultAction = 1;
  } else {
    RunActCommand(this, 134, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    m_defaultAction = 2;
  }
  BossApplyMoveOverride(this, &m_act);
}

int32_t CMonsB002::AITick() {
  using namespace mons_b002;
  if (!BossAITickBegin(this, &m_act, kB002Actions, 2)) return 1;
  WeakPoints();
  if (m_subPartCount > 3) {
    if (CCharMgr* guard = GetSubPart(this, 3)) {
      bool any = false;
      {
        CharAtariReadHold hold;
        for (int32_t i = 0; guard->m_ownShapes && i < guard->m_ownShapeCount; ++i)
          any = any || (guard->m_ownShapes[i] && (guard->m_ownShapes[i]->flags & kGuardBit));
      }
      if (*m_phase == 1 || m_stunTime > 0.0f) {
        if (any) CharAtariClearOwnFlags(guard, kGuardBit);
      } else if (!any) {
        CharAtariSetOwnFlags(guard, kGuardBit);
      }
    }
  }
  if (m_atk2Motion >= 0 && m_anim[0].currentMotion == m_atk2Motion) ThrowMinion();
  UpdateAimPoint();
  return 1;
}

void CMonsB002::WeakPoints() {
  using namespace mons_b002;
  if (m_stunTime > 0.0f && m_recovery) return;
  if (m_recovery) {
    for (int32_t i = 0; i < kB002WeakPoints; ++i) {
      CCharMgr* part = WeakPart(i);
      if (!part) continue;
      part->m_baseMaxHp = std::max(part->m_baseMaxHp * 0.75f, 2.0f);
      SetCurrentHp(part, part->m_baseMaxHp);
      CharAtariSetFlags(part, 1);
    }
    m_recovery = 0;
    ChooseWeakPoint();
  }
  for (int32_t i = 0; i < kB002WeakPoints; ++i) {
    CCharMgr* part = WeakPart(i);
    if (!part) continue;
    const float hp = ShownHp(part);
    if (hp != m_recordedHp[i]) {
      if (hp < m_recordedHp[i] && i == *m_exposed && *m_hitSignal == 1) *m_hitSignal = 2;
      m_recordedHp[i] = hp;
    }
    if (*m_inPlay[i] == 0 || hp >= 1.0f) continue;
    SetCurrentHp(part, 0.0f);
    if (i == *m_exposed) {
      m_prevPrevPoint = m_prevPoint;
      m_prevPoint = i;
      *m_exposed = -1;
      m_exposeTimer = -15.0f;
      EffectBridge::StopEffectId(GetEffectArea().manager, -1, ResolveEffectSet("THIS", kExposedEffect, this),
                                 kExposedEffect, false, this);
      ApplyWeakPointDefence();
    }
    char name[24];
    std::snprintf(name, sizeof name, "ANI_UNI%d", i + 2);
    SetMainMotionByName(name, -1, 1);
    // The motion's first commands may take the point out of play before the count below.
    AdvanceSlotMotion(0.0f, 0.0f, 0);
    int32_t k = 1;
    for (int32_t j = 0; j < kB002WeakPoints; ++j) k += *m_inPlay[j] != 0;
    if (k <= 1) {
      PlaySwoon(this, m_stunLimit, true);
      m_recovery = 1;
    } else {
      const int32_t n = RoundAway(static_cast<double>(m_stunLimit - m_stunAccum) / std::max(k, 1));
      PlaySwoon(this, n, true);
    }
    break;
  }
  const float before = m_exposeTimer;
  m_exposeTimer += m_frameFactor;
  if ((before < 0.0f && m_exposeTimer >= 0.0f) || (m_exposeTimer > 0.0f && *m_exposed < 0)) ChooseWeakPoint();
}

void CMonsB002::ChooseWeakPoint() {
  int32_t candidates[kB002WeakPoints];
  int32_t n = 0;
  for (int32_t j = 0; j < kB002WeakPoints; ++j) {
    if (j == *m_exposed || j == m_prevPoint || j == m_prevPrevPoint) continue;
    CCharMgr* part = WeakPart(j);
    if (!part || *m_inPlay[j] == 0 || ShownHp(part) < 1.0f) continue;
    candidates[n++] = j;
  }
  if (n == 0) return;
  m_prevPrevPoint = m_prevPoint;
  *m_exposed = n == 1 ? candidates[0] : candidates[hal::CrtRand() % n];
  m_exposeTimer = 0.0f;
  ApplyWeakPointDefence();
}

void CMonsB002::ApplyWeakPointDefence() {
  if (m_subPartCount <= 0) return;
  const float defence = BaseStatus(this).defence;
  for (int32_t i = 0; i < kB002WeakPoints; ++i) {
    CCharMgr* part = WeakPart(i);
    if (!part) continue;
    const bool exposed = i == *m_exposed;
    LevelStatus s = BaseStatus(part);
    s.defence = defence * (exposed ? 0.01f : 4.0f);
    StoreBaseStatus(part, s);
    part->m_subPartByte = exposed ? 1 : 2;
  }
}

void CMonsB002::StunDamageLimit() {
  using namespace mons_b002;
  const float r = ClampedHpRatio(this);
  const float step = m_frameFactor;
  if (m_stunTime > 0.0f) {
    const float span = m_hpSnapshot - m_hpFloor;
    if (m_stunLimit > 0 && span != 0.0f) {
      const float v = (m_hpSnapshot - r) / span;
      const float share = m_stunTime / static_cast<float>(m_stunLimit);
      if (v > 1.0f - share)
        m_drainRate += v / std::max(share, 0.1f) * step *
                       (static_cast<float>(m_stunLimit) / std::max(m_stunWord, 1.0f)) * 0.1f;
    }
    if (m_drainRate > 0.0f) m_stunTime = std::max(m_stunTime - m_drainRate * step, 1.0f);
    if (*m_phase == 0 && r < 0.6f) *m_phase = 1;
  } else {
    m_drainRate = 0.0f;
    m_hpSnapshot = r;
    m_hpFloor = r - 0.7f;
    if (*m_phase == 0 && r > 0.5f && m_hpFloor <= 0.5f) m_hpFloor = 0.5f;
  }
  if (LeaderUsesInsight() && *m_hitSignal < 1) *m_hitSignal = 1;
}

int32_t CMonsB002::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) StunDamageLimit();
  return CMonster::Update(a, jobArg, forced);
}

void CMonsB002::ThrowMinion() {
  using namespace mons_b002;
  if (m_motionSignal != 100) return;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || c == this || !(c->m_kind & 4) || c->m_kindAux != kMinionTag ||
        static_cast<uint32_t>(c->m_typeId) != kMinionType)
      continue;
    ArrangeLockGuard lock(c);
    if (!SpentMinion(c)) continue;
    const int32_t boss = IsBossBattleActive(CurrentScene(), 255) ? 1 : 0;
    CCharMgr* m = ReviveMonster(c->m_typeId, &m_pos, c, boss);
    if (!m) m = c;
    m->SetYaw(GetYaw());
    m->SetMainMotionByName("ANI_UNI1", -1, 1);
    const float speed = -0.2f - 3.0f * RandomUnitFloat();
    const float h = 0.3f * RandomUnitFloat() - GetYaw() - 0.15f;
    m->m_velocity.x = speed * -std::sin(h);
    m->m_velocity.y = speed * std::cos(h);
    m->m_velocity.z = 0.0f;
    m->m_vSpeed = 0.0f;
    StartJump(m, 0.25f);
    break;
  }
  m_motionSignal = 101;
}

void CMonsB002::UpdateAimPoint() {
  Vec4 base;
  CCharMgr::GetAimPoint(&base);
  GameScene* scene = CurrentScene();
  SceneObject* lock = scene ? scene->lockOnTarget : nullptr;
  for (int32_t i = 0; lock && m_subParts && i < m_subPartCount; ++i) {
    CCharMgr* part = m_subParts[i];
    if (!part || static_cast<SceneObject*>(part) != lock) continue;
    Vec4 p = part->m_pos;
    if (i >= kB002FirstWeakPart && i < kB002FirstWeakPart + kB002WeakPoints) p.z += 1.0f;
    if (lock == m_tracked) {
      const float f = m_frameFactor * 0.035f;
      m_aim.x += (p.x - m_aim.x) * f;
      m_aim.y += (p.y - m_aim.y) * f;
      m_aim.z += (p.z - m_aim.z) * f;
    } else {
      m_tracked = lock;
      m_aim = p;
    }
    return;
  }
  m_tracked = nullptr;
  m_aim = base;
}

void CMonsB002::GetAimPoint(Vec4* out) {
  if (!m_mon.aiStarted) {
    CCharMgr::GetAimPoint(out);
    return;
  }
  GameScene* scene = CurrentScene();
  if ((scene ? scene->lockOnTarget : nullptr) != m_tracked) UpdateAimPoint();
  *out = m_aim;
}

void CMonsB002::PostStep() {
  using namespace mons_b002;
  if (!m_mon.aiStarted) {
    CCharMgr::PostStep();
    return;
  }
  const int32_t mode = *m_lookMode;
  Vec4 look{};
  if (mode == 0 && m_target && m_target->m_kind == 1) {
    m_target->GetBodyPoint(&look);
    look.z += 0.25f;
  } else {
    const CNode* end = LookAtChainRoot(&m_neck);
    const Vec4 from = end ? NodePos(end) : m_pos;
    look = Along(from, BossDir(this, 0.0f), 1.0f);
  }
  float tilt = 0.0f;
  if (m_head && m_sphere) {
    const Vec4 h = NodePos(m_head), s = NodePos(m_sphere);
    const float dx = s.x - h.x, dy = s.y - h.y, dz = s.z - h.z;
    tilt = kPiB002 - SafeAtan2(dz, -std::sqrt(dx * dx + dy * dy));
  }
  if (!UpdateHeadLookAt(&m_neck, &look, 0.0f, tilt, mode != 2, mode == 1, &m_lookYaw, false, 1.0f))
    CCharMgr::PostStep();
}

bool CMonsB002::UpdateHeadLookAt(LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset,
                                 bool enable, bool hold, float* turnMemory, bool noTurn, float axisEase) {
  using namespace mons_b002;
  if (!m_mon.aiStarted || !joint) return false;
  CNode* root = LookAtChainRoot(joint);
  if (!root) root = joint->node;
  if (!root) return false;
  const float facing = GetYaw();
  const float step = m_frameFactor;
  const Vec4 axis{0.0f, 0.0f, 1.0f, 0.0f};
  Vec4 body{};
  QuatFromAxisAngle(&body, &axis, facing - kPiB002);
  GameContext* context = SceneContext(CurrentScene());
  const uint32_t state = context ? context->sceneState.load(std::memory_order_relaxed) : 0u;
  if (!enable || (state & 0x401u) || m_aiState != 6) {
    SetLookAtChainActive(joint, 0);
    if (joint->blend < 0.0001f) {
      MarkLookAtChain(joint, false);
      return false;
    }
    float rest[4] = {};
    DistributeLookAtAngles(joint, rest, step * 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (turnMemory) *turnMemory = 0.0f;
    ApplyLookAtJoint(joint, step * 0.05f, &body, axisEase);
    MarkLookAtChain(joint, true);
    return true;
  }
  SetLookAtChainActive(joint, 1);
  if (!hold) {
    // The look starts on the boss's centre line, level with the chain's end node.
    const Vec4 node = NodePos(root);
    const Vec4 dir = BossDir(this, 0.0f);
    const float along = (node.x - m_pos.x) * dir.x + (node.y - m_pos.y) * dir.y;
    const Vec4 origin{m_pos.x + dir.x * along, m_pos.y + dir.y * along, node.z, 1.0f};
    float dx = target->x - origin.x, dy = target->y - origin.y, dz = target->z - origin.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len > 0.0f) dx /= len, dy /= len, dz /= len;
    const float sf = std::sin(facing), cf = std::cos(facing);
    const float fa = sf * dx + cf * dy;
    const float fb = cf * dx - sf * dy;
    float turn = SafeAtan2(fb, fa) + turnOffset - kPiB002;
    float tilt = SafeAtan2(dz, std::cos(turn) * fa + std::sin(turn) * fb) + tiltOffset - kPiB002;
    auto finish = [](float v) {
      v = Wrap(v);
      if (v <= -kPiB002) v += 6.283186f;
      return std::clamp(v * 1.1f, -3.141583f, 3.141593f);
    };
    turn = finish(turn);
    tilt = finish(tilt);
    if (noTurn) turn = 0.0f;
    if (turnMemory) {
      const float stored = *turnMemory;
      if (stored * turn >= 0.0f || std::fabs(Wrap(turn - stored)) >= 0.3141593f) *turnMemory = turn;
      else turn = stored;
    }
    float angles[4] = {tilt, 0.0f, turn, 0.0f};
    DistributeLookAtAngles(joint, angles, step * 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  ApplyLookAtJoint(joint, step * 0.05f, &body, axisEase);
  MarkLookAtChain(joint, true);
  return true;
}

}  // namespace BOSS_B002

void InstallMonsB002(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsB002", []() -> CArrangeBase* { return new BOSS_B002::CMonsB002(); });
}
