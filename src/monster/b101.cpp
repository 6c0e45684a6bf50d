// Boss B101: arena centre, the two-state think step, the state step with its fade and shard
// release, and the head and face look-at.
#include "monster/b101.h"

#include <cmath>

#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/monster_internal.h"
#include "player/camera.h"

namespace b101 {
namespace {

using BOSS_B101::CMonsB101;
using BOSS_B101::kB101Actions;

constexpr uint32_t kRayMask = 11;  // floor, CT and CM meshes
constexpr int32_t kShardEffect = 100000;
constexpr uint32_t kActFlagHidden = 0x400;
constexpr uint32_t kActFlag2Hidden = 0x4000;
constexpr uint32_t kStateFaded = 0x10000;
constexpr float kNoHit = 1e8f;

Vec4 NodePosition(const CNode* n) {
  const float* m = n->m_worldmatrix.m;
  return Vec4{m[12], m[13], m[14], m[15]};
}

// Squared horizontal distance from the boss's ray start to where a ray of the local offset
// (u, v) hits; kNoHit without a hit.
float RaySpace(CMonsB101* b, float height, float u, float v) {
  const Vec4* p = b->GetPos();
  const Vec4 start{p->x, p->y, p->z + height, p->w};
  const Vec4 move = BossLocalOffset(b, u, v);
  Vec4 hit{}, normal{};
  if (MapRayTest(CurrentScene(), b, &start, &move, &hit, &normal, kRayMask, nullptr) == 0) return kNoHit;
  const float dx = hit.x - start.x, dy = hit.y - start.y;
  return dx * dx + dy * dy;
}

// The target's squared 2D distance from the segment from the boss to r units straight ahead.
float Seg(CMonsB101* b, float r) {
  const Vec4 d = BossDir(b, 0.0f);
  const float tx = b->m_toRef.x, ty = b->m_toRef.y;
  float t = tx * d.x + ty * d.y;
  t = std::fmax(0.0f, std::fmin(t, r));
  const float ex = tx - d.x * t, ey = ty - d.y * t;
  return ex * ex + ey * ey;
}

void SetQueue(CMonsB101* b, std::initializer_list<int32_t> actions) {
  b->m_queueCount = 0;
  for (int32_t a : actions)
    if (b->m_queueCount < 16) b->m_actionQueue[b->m_queueCount++] = a;
}

void ActCommand(CMonsB101* b, int32_t kind, float duration, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f,
                float p4 = 0.0f, float p5 = 0.0f) {
  RunActCommand(b, kind, duration, p1, p2, p3, p4, p5);
  // The boss's act records carry no wait: it thinks again once it is idle.
  b->m_mon.waitTime = 0.0f;
}

void ShowHiddenFlags(CMonsB101* b, bool on) {
  AnimSlot& slot = b->m_anim[1];
  if (on) {
    slot.actFlags.fetch_or(kActFlagHidden, std::memory_order_relaxed);
    slot.actFlags2.fetch_or(kActFlag2Hidden, std::memory_order_relaxed);
  } else {
    slot.actFlags.fetch_and(~kActFlagHidden, std::memory_order_relaxed);
    slot.actFlags2.fetch_and(~kActFlag2Hidden, std::memory_order_relaxed);
  }
  RefreshMotionAggregates(b);
}

void SilenceMarker(CMonsB101* b) {
  const ScriptValue zero{0.0f, 0, 0};
  b->SetChrWork(&zero, 95);
}

// Fills the candidate table of one think step.
void FillTable(CMonsB101* b, BossActionTable* t, bool low, float sp, float sm) {
  const bool H = b->m_dispersed != 0, L = low, T = b->m_target != nullptr;
  const int32_t d = b->m_difficultyLevel;
  const float a = b->m_refBearing, D = b->m_refDistXY2;
  const float absA = std::fabs(a);
  auto E = [&](int32_t i, bool when, int32_t inc, int32_t wait, int32_t cool) { t->Set(i, T && when, inc, wait, cool); };
  t->count = kB101Actions;
  t->Set(0, false, 0, 0, 0);
  t->Set(1, false, L ? 100 : 200, 0, 0);
  E(2, D >= 20.25f && D <= 64.0f && (H ? L : (absA <= 1.5708f || Seg(b, 8.0f) <= 36.0f)), L ? 200 : 400, 30 - 15 * d, 10);
  E(3, D >= 12.25f && D <= 64.0f && (H ? L : (a >= -1.5708f && a <= 0.5236f)), L ? 200 : 400, 30 - 15 * d, 10);
  E(4, H ? L : Seg(b, 60.0f) <= 36.0f, L ? 200 : 50, 60 - 20 * d, 150 - 45 * d);
  E(5, absA <= 1.0472f && (!H || L), 100, 30 - 15 * d, 90 - 30 * d);
  E(6, D >= 100.0f && D <= 2500.0f && (H ? L : absA <= 1.5708f), L ? 200 : 100, 45 - 10 * d, 60 - 20 * d);
  E(7, D >= 36.0f && D <= 225.0f && (H ? L : absA <= 1.0472f), 200, 30 - 15 * d, 10);
  E(8, H && D <= 256.0f, L ? 200 : 0, 0, 150 - 45 * d);
  E(9, L, L ? 200 : 0, 90 - 30 * d, 300 - 90 * d);
  E(10, L && D >= 100.0f && D <= 256.0f && (H || Seg(b, 12.0f) <= 64.0f), L ? 200 : 0, 90 - 30 * d, 120 - 30 * d);
  E(11, D <= 49.0f && (!H || L), L ? 300 : 100, 90 - 30 * d, 90 - 20 * d);
  E(12, !H, 100, 0, 450 - 60 * d);
  E(13, !H && sp >= 196.0f, L ? 300 : 50, 40 - 15 * d, 90 - 30 * d);
  E(14, !H && sm >= 196.0f, L ? 300 : 50, 60 - 15 * d, 90 - 30 * d);
  E(15, !H, L ? 200 : 500, 0, 90 - 30 * d);
  E(16, H, 1500, 30 - 15 * d, 90 - 30 * d);
  E(17, H, L ? 200 : 0, 0, 90 - 45 * d);
  E(18, H, L ? 500 : 200, 0, 0);
  E(19, H, L ? 200 : 50, 0, 90 - 30 * d);
}

// No immediate repeat, then the rationing by state that loosens as actions accumulate.
void Ration(CMonsB101* b, BossActionTable* t, bool low) {
  if (b->m_act.actNo >= 0 && b->m_act.actNo < kB101Actions) t->eligible[b->m_act.actNo] = 0;
  const int32_t c = b->m_actionsSinceChange;
  auto off = [t](std::initializer_list<int32_t> list) {
    for (int32_t i : list) t->eligible[i] = 0;
  };
  if (b->m_dispersed) {
    if (!(c >= 3 && hal::CrtRand() % 1000 <= 100 * c)) {
      off({0, 3, 5, 7, 10, 13, 14, 15, 16});
      if (!low) off({2, 4, 6, 9});
    }
  } else if (!(c >= 2 && hal::CrtRand() % 1000 <= 50 * (c + 8))) {
    off({0, 8, 9, 15, 16, 17, 18, 19});
  }
}

// Move to the arena: its centre with the closing sequence queued, else a random point of it.
void MoveToArena(CMonsB101* b, bool low) {
  const bool closing =
      low && ((b->m_queueCount == 0 && hal::CrtRand() % 1000 < 50 * (b->m_difficultyLevel + 5)) ||
              (b->m_queueCount > 0 && b->m_actionQueue[0] == 9));
  float x = b->m_arenaCentre.x, y = b->m_arenaCentre.y;
  if (!closing) {
    const float u1 = RandomUnitFloat(), u2 = RandomUnitFloat();
    const float h = kTwoPi * u2;
    x += 16.0f * u1 * -std::sin(h);
    y += 16.0f * u1 * std::cos(h);
  }
  const float duration = static_cast<float>(30 + hal::CrtRand() % 30);
  ActCommand(b, 143, duration, x, y, 16.0f, 3.0f, 8.0f);
  if (closing) SetQueue(b, {17, 17, 9, 4});
  b->m_defaultAction = 7;
  b->m_shards.attackMode = 1;
}

}  // namespace
}  // namespace b101

namespace BOSS_B101 {

CMonsB101::CMonsB101() : m_lookMode(&m_ms.actWords[1]), m_hiddenWord(&m_ms.actWords[3]) {
  ResetLookAtJoint(&m_joints[0]);
  ResetLookAtJoint(&m_joints[1]);
}

float CMonsB101::GetFadeAlpha() { return m_mon.aiStarted ? m_formOpacity : 1.0f; }

void CMonsB101::FindArenaCentre() {
  const Vec4* p = GetPos();
  const Vec4 start{p->x, p->y, p->z + 2.0f, p->w};
  const float c = std::cos(10.0f * 0.0174533f), s = std::sin(10.0f * 0.0174533f);
  float vx = 0.0f, vy = -50.0f;
  Vec4 sum{};
  for (int32_t i = 0; i < 36; ++i) {
    const float nx = vx * c - vy * s, ny = vx * s + vy * c;
    vx = nx, vy = ny;
    const Vec4 move{vx, vy, 0.0f, 0.0f};
    Vec4 end{start.x + vx, start.y + vy, start.z, start.w}, normal{};
    Vec4 hit{};
    if (MapRayTest(CurrentScene(), this, &start, &move, &hit, &normal, b101::kRayMask, nullptr) != 0) end = hit;
    const float k = 1.0f / 36.0f;
    sum.x += end.x * k, sum.y += end.y * k, sum.z += end.z * k, sum.w += end.w * k;
  }
  m_arenaCentre = sum;
}

void CMonsB101::SetupAfterLoad() {
  CBossSAI_Y::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  FindArenaCentre();
  if (m_model) {
    struct Limits {
      const char* name;
      float tilt[2], turn[2];
    };
    static constexpr Limits kJoints[2] = {{"Bone_head", {-0.34907f, 0.5236f}, {-0.7854f, 0.7854f}},
                                          {"Bone_faceroot", {-0.17453f, 0.34907f}, {-0.2618f, 0.2618f}}};
    for (int32_t i = 0; i < 2; ++i) {
      LookAtJoint& j = m_joints[i];
      j.node = BossFindNode(this, kJoints[i].name);
      j.tiltMin = kJoints[i].tilt[0], j.tiltMax = kJoints[i].tilt[1];
      j.turnMin = kJoints[i].turn[0], j.turnMax = kJoints[i].turn[1];
      j.weight = 1.0f;
      if (j.node) {
        j.node->m_flags |= 0x4000u;
        j.node->m_overridematrix = &j.matrix;
      }
    }
    m_joints[0].next = &m_joints[1];
    m_faceRoot = BossFindNode(this, "Bone_faceroot");
    m_brainL = BossFindNode(this, "Bone_Lbrain_top");
    m_brainR = BossFindNode(this, "Bone_Rbrain_top");
  }
  // Nearly always the first action drawn.
  m_act.desire[12] = 9999;
  SaveBossCamera(&m_camera);
}

void CMonsB101::Think() {
  using namespace b101;
  m_shards.attackMode = 0;
  bool low = false;
  if (!BossThinkBegin(this, 0.51f, &low)) return;
  const float sp = RaySpace(this, 5.0f, -9999.0f, 0.0f), sm = RaySpace(this, 5.0f, 9999.0f, 0.0f);
  BossActionTable table;
  FillTable(this, &table, low, sp, sm);
  Ration(this, &table, low);
  if (low && !m_lowHpQueued) {
    if (m_dispersed) SetQueue(this, {17, 18, 19, 9});
    else SetQueue(this, {12, 15, 17, 18, 19, 9});
    m_lowHpQueued = 1;
  }
  const int32_t pick = BossThinkPick(this, 1, &table, &m_act, low);
  ++m_actionsSinceChange;
  const int32_t d = m_difficultyLevel;
  const bool H = m_dispersed != 0;
  const char* motion = nullptr;
  int32_t idle = 1;
  switch (pick) {
    case 0:
      if (std::fabs(m_refBearing) >= 0.2618f) {
        ActCommand(this, 135, static_cast<float>(90 - 30 * d));
        idle = 3;
      } else {
        ActCommand(this, 134, 30.0f);
        idle = 2;
      }
      break;
    case 2: motion = "ANI_ATK1"; break;
    case 3: motion = "ANI_ATK2"; break;
    case 4: motion = "ANI_ATK3"; break;
    case 5: motion = "ANI_ATK4"; break;
    case 6: motion = "ANI_ATK5"; break;
    case 7: motion = "ANI_ATK6"; break;
    case 8: motion = "ANI_ATK7"; break;
    case 9:
      idle = 3;
      if (m_queueCount > 0) {
        motion = "ANI_ATK8";
      } else if (H) {
        SetQueue(this, {15, 19, 17, 17, 9, 15});
      } else {
        SetQueue(this, {15, 17, 19, 17, 17, 9, 15});
      }
      break;
    case 10: motion = "ANI_ATK9"; break;
    case 11: motion = "ANI_ATK10", idle = 3; break;
    case 12: motion = "ANI_UNI1", idle = 3; break;
    case 13: motion = "ANI_ATK11"; break;
    case 14: motion = "ANI_ATK12"; break;
    case 15:
      motion = (hal::CrtRand() & 1) ? "ANI_UNI11" : "ANI_UNI12";
      if (m_queueCount == 0) SetQueue(this, {17});
      idle = 3;
      break;
    case 16:
      motion = (hal::CrtRand() & 1) ? "ANI_UNI13" : "ANI_UNI14";
      m_shards.attackMode = 1;
      idle = 3;
      break;
    case 17:
      ActCommand(this, 135, static_cast<float>(20 - 5 * d));
      idle = 3;
      B101RegroupShards(this, &m_shards);
      break;
    case 18:
      ActCommand(this, 133, static_cast<float>(30 + hal::CrtRand() % 30), 0.0f, 0.0f, 0.0f, 2.0f, 1.5f);
      idle = 1;
      break;
    case 19:
      MoveToArena(this, low);
      idle = 7;
      break;
    default:  // 1, and whatever the picker falls back to
      ActCommand(this, 135, static_cast<float>(90 - 30 * d));
      idle = 3;
      break;
  }
  m_defaultAction = idle;
  if (H && ((pick >= 2 && pick <= 8) || (pick >= 10 && pick <= 12))) m_shards.attackMode = 1;
  if (H) {
    CCharMgr* t = m_target ? m_target : monster_shared::Leader();
    if (t) {
      const float yaw = SafeAtan2(t->GetPos()->x - m_pos.x, t->GetPos()->y - m_pos.y) + kPi;
      m_yaw = m_yawTarget = m_yawGoal = yaw;
    }
  }
  BossApplyMoveOverride(this, &m_act);
  if (motion) BossStartNamedMotion(this, motion);
}

int32_t CMonsB101::AITick() {
  if (!BossAITickBegin(this, &m_act, kB101Actions, m_dispersed ? 1 : 2)) return 1;
  if ((m_dispersed && m_formOpacity < 0.9f) || m_formOpacity < 0.2f) b101::SilenceMarker(this);
  return 1;
}

void CMonsB101::StateStep() {
  using namespace b101;
  const float s = m_frameFactor;
  if (m_dispersed) {
    if (GetHP() < 1.0f) m_motionSignal = 20;
    if (m_anim[1].subMotionNode) ShowHiddenFlags(this, true);
    if (m_formOpacity > 0.0f) {
      const float before = m_formOpacity;
      m_formOpacity = std::fmax(m_formOpacity - 0.1f * s, 0.0f);
      if (before > 0.95f && m_formOpacity <= 0.95f) {
        EffectBridge::StopEffectId(GetEffectArea().manager, 0, ResolveEffectSet("THIS", kShardEffect, this),
                                   kShardEffect, false, this);
        m_shards.attackMode = 0;
        B101SpawnShards(this, &m_shards);
      }
    }
  } else {
    ShowHiddenFlags(this, false);
    if (m_formOpacity < 1.0f) {
      const float before = m_formOpacity;
      m_formOpacity = std::fmin(m_formOpacity + 0.1f * s, 1.0f);
      if (before < 0.2f && m_formOpacity >= 0.2f) {
        m_shards.attackMode = 1;
        for (B101Shard& shard : m_shards.shards)
          if (shard.active) shard.attackDelay = 30.0f * RandomUnitFloat() + 0.1f;
      }
    }
  }
  if (m_formOpacity < 0.5f) m_flags |= kStateFaded;
  else m_flags &= ~kStateFaded;
  if (m_motionSignal == 10) {
    m_dispersed = 1;
    m_shards.attackMode = 0;
    *m_hiddenWord = 1;
    m_actionsSinceChange = 0;
    m_motionSignal = 11;
  } else if (m_motionSignal == 20) {
    m_dispersed = 0;
    m_shards.attackMode = 1;
    *m_hiddenWord = 0;
    m_actionsSinceChange = 0;
    m_motionSignal = 21;
  }
}

void CMonsB101::FrameStep() {
  StateStep();
  const bool pull = m_act.actNo == 18 || m_action == 1;
  B101ShardFlight(this, &m_shards, m_difficultyLevel, pull);
  B101ShardMatrices(&m_shards);
  B101ShardAttacks(this, &m_shards);
}

int32_t CMonsB101::Update(int32_t a, int32_t jobArg, int32_t forced) {
  SteerBossCamera(this, &m_camera);
  const int32_t r = CMonster::Update(a, jobArg, forced);
  if (m_mon.aiStarted) FrameStep();
  return r;
}

void CMonsB101::PreStep() { BossPreStepFade(this, false, true); }

void CMonsB101::PostStep() {
  if (!m_mon.aiStarted) {
    CCharMgr::PostStep();
    return;
  }
  const int32_t mode = *m_lookMode;
  Vec4 look{};
  if (mode == 0 && m_target && (m_target->m_kind & 1)) {
    m_target->GetBodyPoint(&look);
    look.z += 2.0f;
  } else {
    CNode* end = LookAtChainRoot(&m_joints[0]);
    const Vec4 from = end ? b101::NodePosition(end) : *GetPos();
    const Vec4 d = BossDir(this, 0.0f);
    look = Vec4{from.x + d.x, from.y + d.y, from.z, from.w};
  }
  float tilt = 0.0f;
  if (m_faceRoot && m_brainL && m_brainR) {
    const Vec4 f = b101::NodePosition(m_faceRoot), l = b101::NodePosition(m_brainL), r = b101::NodePosition(m_brainR);
    const float dx = (l.x + r.x) * 0.5f - f.x, dy = (l.y + r.y) * 0.5f - f.y, dz = (l.z + r.z) * 0.5f - f.z;
    tilt = kPi - SafeAtan2(dz, -std::sqrt(dx * dx + dy * dy));
  }
  if (!UpdateHeadLookAt(&m_joints[0], &look, 0.0f, tilt, mode != 2, mode == 1, &m_lookYaw, false, 1.0f))
    CCharMgr::PostStep();
}

}  // namespace BOSS_B101

void InstallB101(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB101", []() -> CArrangeBase* { return new BOSS_B101::CMonsB101(); });
}
