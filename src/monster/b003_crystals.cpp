// Boss B003's per-frame work: the crystals that break under hits, stun the boss and grow back;
// the second battle; the camera and the head look; the leaps, the ground bullets and the roar
// that pushes the party away.
#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/boss_b003.h"
#include "monster/fire_bullet.h"
#include "monster/monster_internal.h"
#include "player/camera.h"

namespace b003_crystals {
namespace {

constexpr float kHalfTurnB003 = 3.141593f;
constexpr uint32_t kNodeHidden = 0x20u;
constexpr uint32_t kNodeApplyOverOwnMatrix = 0x4000u;
constexpr int32_t kNodeDepthLimit = 256;

struct CrystalNames {
  const char* mesh;
  const char* effect;
};
constexpr CrystalNames kCrystalNames[BOSS_B003::kB003Crystals] = {
    {"Mesh_CristalHead", "Null_cristal_head"},   {"Mesh_CristalLarm", "Null_cristal_larm"},
    {"Mesh_CristalRarm", "Null_cristal_rarm"},   {"Mesh_CristalTail1", "Null_cristal_tail1"},
    {"Mesh_CristalTail2", "Null_cristal_tail2"},
};

float WrapHalfTurn(float a) {
  while (a >= kHalfTurnB003) a -= 2.0f * kHalfTurnB003;
  while (a < -kHalfTurnB003) a += 2.0f * kHalfTurnB003;
  return a;
}

void CheckNan(const float* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) ErrorLog("nan");
}

void SetHiddenTree(CNode* n, int32_t depth) {
  if (!n || depth > kNodeDepthLimit) return;
  n->m_flags |= kNodeHidden;
  for (int32_t i = 0; i < n->m_childcount; ++i) SetHiddenTree(n->m_children[i], depth + 1);
}

CNode* ModelNode(CCharMgr* c, const char* name) {
  if (!c->m_model || !name) return nullptr;
  int32_t counter = 0;
  return name[0] == '@' ? c->m_model->FindNodePrefix(name + 1, &counter) : c->m_model->FindNode(name, &counter);
}

// Hides or shows a node of the character's model with its children, keeping the node in the
// character's hidden-node list (with its former hidden bit) the way the motion scripts do, so
// that the next motion start puts it back as the motion data wants it.
void HideNode(CCharMgr* c, const char* name, bool hide) {
  CNode* n = ModelNode(c, name);
  if (!n) return;
  const int32_t hideBit = hide ? 1 : 0;
  CCharMgr::NodeHideEntry* held = nullptr;
  CCharMgr::NodeHideEntry* free = nullptr;
  for (auto& e : c->m_nodeHides) {
    if (e.node == n) held = &e;
    else if (!e.node) free = &e;
  }
  if (held) {
    if (hideBit == held->wasHidden) *held = CCharMgr::NodeHideEntry{};
  } else if (free) {
    *free = CCharMgr::NodeHideEntry{n, (n->m_flags & kNodeHidden) ? 1 : 0};
  }
  if (hide) SetHiddenTree(n, 0);
  else n->ClearFlags(kNodeHidden);
}

// The facing direction of a character: (-sin yaw, -cos yaw).
Vec4 Facing(CCharMgr* c) {
  const float yaw = c->GetYaw();
  return Vec4{-std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f};
}

float LeaderGround(CCharMgr* boss) {
  CCharMgr* leader = monster_shared::Leader();
  return leader ? leader->m_groundHeight : boss->m_pos.z;
}

}  // namespace
}  // namespace b003_crystals

namespace BOSS_B003 {

// ---- Set-up pieces and small helpers ----

void CMonsB003::SetupBones() {
  auto axis = [](BoneAxis* a, float lo, float hi, float speed) {
    a->minAngle = lo;
    a->maxAngle = hi;
    a->speed = speed;
  };
  m_head.Init(this, "Bone_head");
  axis(&m_head.axes[0], -0.2967f, 0.5934f, 0.02618f);
  axis(&m_head.axes[2], -0.4363f, 0.4363f, 0.0349f);
  m_neck03.Init(this, "Bone_neck03");
  m_neck02.Init(this, "Bone_neck02");
  for (BoneAngleController* neck : {&m_neck03, &m_neck02}) {
    axis(&neck->axes[0], -0.2225f, 0.4451f, 0.01963f);
    axis(&neck->axes[2], -0.4363f, 0.4363f, 0.0349f);
  }
}

void CMonsB003::FocusPulse(CArrangeBase* object, float duration, int32_t lock, float distanceLimit, float fadeIn,
                           float fadeOut, float endHeight, float multiplier, float height) {
  SceneCamera* cam = SceneCameraOf(CurrentScene());
  if (!cam || !object) return;
  CameraZoomFOV(cam, object, duration, multiplier, height, lock, distanceLimit, fadeIn, fadeOut, endHeight);
}

void CMonsB003::SetLockOnTarget(CCharMgr* c) {
  if (GameScene* scene = CurrentScene()) scene->lockOnTarget = c;
}

void CMonsB003::LoseLockOn(CCharMgr* c) {
  GameScene* scene = CurrentScene();
  if (scene && c && scene->lockOnTarget == c) scene->lockOnTargetLost = 1;
}

// ---- Overrides of the frame ----

int32_t CMonsB003::StepMatrix(int32_t arg) {
  if (m_crystalsActive && m_stunTime == 0.0f) {
    for (int32_t k = 0; k < kB003Crystals; ++k) {
      m_crystals[k] = GetSubPart(this, k);
      if (m_crystals[k] && !m_crystalBroken[k]) m_crystals[k]->m_flags2 |= kCrystalFlags;
    }
    SetActFlag2Bits(this, m_anim, 2, -1, kAct2NoSwoonBuild);
  } else {
    ResetActFlag2Bits(this, m_anim, 2, -1, kAct2NoSwoonBuild);
  }
  return CCharMgr::StepMatrix(arg);
}

int32_t CMonsB003::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    StepZClock(this);
    for (ZWorkValue& v : m_zWork) v.f = std::max(v.f - m_zFrameElapsed, 0.0f);
    HeadLook();
    CameraStep();
    if (m_crystalsActive) CrystalStep();
  }
  return CMonster::Update(a, jobArg, forced);
}

void CMonsB003::PostStep() {
  if (m_aiState < 5) {
    CCharMgr::PostStep();
    return;
  }
  if (CNode* n = m_head.node) {
    n->m_overridematrix = &m_head.matrix;
    if (m_head.enabled) n->m_flags |= b003_crystals::kNodeApplyOverOwnMatrix;
    else n->m_flags &= ~b003_crystals::kNodeApplyOverOwnMatrix;
  }
}

int32_t CMonsB003::GetOwnerFlags2(int32_t arg, CCharMgr* object, uint32_t* out, int32_t* out2) {
  (void)arg, (void)out2;
  if (!m_crystalsActive || !object || !object->IsSubPart()) return 0;
  if (out) *out = object->m_flags2;
  return 1;
}

// ---- Head look and camera ----

void CMonsB003::HeadLook() {
  using namespace b003_crystals;
  const int32_t mode = GetWorkInt(kWorkLookMode);
  CCharMgr* leader = monster_shared::Leader();
  float y = 0.0f, z = 0.0f;
  if (m_aiState >= 5 && GetHP() >= 1.0f && leader) {
    const bool rest = m_nextState == kStateSecondBattle && (m_stepCounter == 0 || m_stepCounter == 5);
    if (mode == 0 || rest) {
      m_head.axes[0].targetAngle = m_head.axes[2].targetAngle = 0.0f;
      m_neck03.axes[0].targetAngle = m_neck03.axes[2].targetAngle = 0.0f;
      m_neck02.axes[0].targetAngle = 0.0f;
      m_head.Update();
      m_neck03.Update();
      m_neck02.Update();
      return;
    }
    if (mode == 1) {
      const Vec4 f = Facing(this);
      const Vec4& l = *leader->GetPos();
      const float v[2] = {l.x - (m_pos.x + 2.5f * f.x), l.y - (m_pos.y + 2.5f * f.y)};
      CheckNan(v, 2);
      y = 0.4f * WrapHalfTurn(SafeAtan2(v[0], v[1]) + kHalfTurnB003 - GetYaw());
      z = std::max(SafeAtan2(7.0f, std::sqrt(m_refDist2) + 1.0f) - 0.32f, 0.0f);
    } else {
      y = m_head.axes[0].angle;
    }
  }
  y = WrapHalfTurn(y);
  z = WrapHalfTurn(z);
  m_head.axes[0].targetAngle = y;
  m_head.axes[2].targetAngle = z;
  m_head.Update();
  m_neck03.axes[0].targetAngle = WrapHalfTurn(0.75f * y);
  m_neck03.axes[2].targetAngle = z;
  m_neck03.Update();
  m_neck02.axes[0].targetAngle = WrapHalfTurn(0.75f * y);
  m_neck02.Update();
}

void CMonsB003::CameraStep() {
  if (!ZBossCameraActive(this, &m_camera)) return;
  const float time = GetWorkFloat(kWorkCameraTime);
  if (time != 0.0f) {
    ZBossCameraStartOverride(&m_camera, time, GetWorkFloat(kWorkCameraTime + 1), GetWorkFloat(kWorkCameraTime + 2),
                             GetWorkFloat(kWorkCameraTime + 3));
    SetWorkFloat(kWorkCameraTime, 0.0f);
  }
  ZBossCameraStep(this, &m_camera);
}

// ---- Crystals ----

bool CMonsB003::CrystalHit(int32_t k) {
  CCharMgr* c = m_crystals[k];
  if (!c) return false;
  if (c->m_baseHp != m_crystalHP[k]) {
    // Whatever the hit dealt, a crystal loses a fixed share of its maximum.
    float hp = m_crystalHP[k] - c->m_baseMaxHp / static_cast<float>(std::max(m_difficulty + 2, 1));
    if (hp < 1.0f) hp = 0.0f;
    c->m_baseHp = hp;
    m_crystalHP[k] = hp;
    ResetActFlagBits(this, m_anim, 2, -1, kActHitDamage);
  }
  if (c->m_baseHp > 0.0f) return false;
  BreakCrystal(k);
  return true;
}

void CMonsB003::BreakCrystal(int32_t k) {
  using namespace b003_crystals;
  CCharMgr* c = m_crystals[k];
  SetWorkInt(kWorkCrystalBroken + k, 1);
  HideNode(this, kCrystalNames[k].mesh, true);
  CharAtariClearFlags(c, 0x201u);
  CharAtariSetFlags(c, 0x1000u);
  SpawnMonsterAttackOnNode(this, 9000, kCrystalNames[k].effect, 0, 0x40000u, 1.0f);
  LoseLockOn(c);
  m_crystalBroken[k] = 1;
  --m_crystalsLeft;
}

void CMonsB003::RestoreCrystal(int32_t k) {
  using namespace b003_crystals;
  CCharMgr* c = m_crystals[k];
  HideNode(this, kCrystalNames[k].mesh, false);
  if (c) {
    CharAtariSetFlags(c, 0x1u);
    CharAtariSetFlags(c, 0x200u);
    CharAtariClearFlags(c, 0x1000u);
    c->m_baseHp = c->m_baseMaxHp;
    m_crystalHP[k] = c->m_baseMaxHp;
  }
  m_crystalBroken[k] = 0;
  SetWorkInt(kWorkCrystalBroken + k, 0);
}

void CMonsB003::CrystalStep() {
  using namespace b003_crystals;
  const int32_t d = m_difficulty;
  if (GetWorkInt(kWorkSecondBattleBegun) >= 1) {
    // The second battle has begun: the crystals can no longer be hit or locked onto.
    for (CCharMgr* c : m_crystals) {
      if (!c) continue;
      CharAtariSetFlags(c, 0x1000u);
      CharAtariClearFlags(c, 0x201u);
      LoseLockOn(c);
    }
    m_crystalsActive = 0;
    return;
  }
  switch (m_crystalPhase) {
    case 0: {
      for (int32_t k = 0; k < kB003Crystals; ++k) {
        CCharMgr* c = m_crystals[k];
        if (!c || m_crystalBroken[k]) continue;
        if (!m_voice59Played && (c->m_anim[0].actFlags.load(std::memory_order_relaxed) & kActHitLight)) {
          // The hit counts toward the first crystal line; its damage is taken next frame.
          ResetActFlagBits(this, m_anim, 2, -1, kActHitLight);
          ResetActFlagBits(c, c->m_anim, 2, -1, kActHitLight);
          ++m_crystalHits;
          break;
        }
        if (CrystalHit(k))
          m_stunAccum = (kB003Crystals - m_crystalsLeft) * m_stunLimit / (d > 0 ? 5 : 3);
      }
      if (m_crystalsLeft <= (d > 0 ? 0 : 2)) {
        m_crystalPhase = 1;
        CrystalTimer() = 15.0f;
      }
      return;
    }
    case 1:
      if (CrystalTimer() == 0.0f && m_onGround) {
        PlaySwoon(this, 999999, true);
        m_crystalPhase = 2;
        CrystalTimer() = static_cast<float>(d * 240 + 1200);
      }
      return;
    case 2:
      if (m_stunTime > 0.0f && m_crystalsLeft > 0) {
        for (int32_t k = 0; k < kB003Crystals; ++k)
          if (m_crystals[k] && !m_crystalBroken[k]) CrystalHit(k);
      } else if (CrystalTimer() == 0.0f && (hal::CrtRand() & 100) < 50) {
        m_revivalRequested = 1;
      }
      return;
    case 3:
      for (int32_t k = 0; k < kB003Crystals; ++k) {
        if (!m_crystalBroken[k]) continue;
        SetWorkInt(kWorkCrystalBroken + k, 0);
        SpawnMonsterAttackOnNode(this, 110000, kCrystalNames[k].effect, 0, 0x40000u, 1.0f);
      }
      CrystalTimer() = 0.0f;
      m_crystalsLeft = kB003Crystals;
      m_crystalPhase = 4;
      [[fallthrough]];
    case 4:
      if (CrystalTimer() == 0.0f) {
        for (int32_t k = 0; k < kB003Crystals; ++k)
          if (m_crystalBroken[k]) RestoreCrystal(k);
        m_crystalPhase = 0;
        if (m_state == kStateRevival) m_stepValue = 99;
      }
      return;
    default: return;
  }
}

// ---- The second battle ----

void CMonsB003::SecondBattleStep() {
  m_nextState = kStateSecondBattle;
  m_stepValue = 0;
  switch (m_stepCounter) {
    case 0: {
      SetWorkInt(kWorkSecondBattle, 1);
      const float dx = m_pos.x - m_homePosition.x, dy = m_pos.y - m_homePosition.y;
      if (dx * dx + dy * dy > 80.0f) {
        m_action = 7;
        m_aiTimer = m_prevAiTimer = 90.0f;
        m_lookTimer = 0.0f;
        m_actionPoint = m_homePosition;
        m_actionRange = 1.0f;
      } else {
        m_stepCounter = 1;
      }
      return;
    }
    case 1:
      if (std::fabs(m_refBearing) > 0.5236f) StartTurn(0.0f, 2.0f, kStateSecondBattle);
      m_stepCounter = 2;
      return;
    case 2:
      Roar();
      m_stepCounter = 3;
      return;
    case 3:
      FocusPulse(this, 130.0f, 1, 15.0f, 20.0f, 20.0f, 8.0f);
      SetLockOnTarget(this);
      m_stepCounter = 4;
      return;
    case 4:
      m_state = 8;
      m_stepCounter = 5;
      return;
    default: m_state = kStateIdle; return;
  }
}

// ---- Attack steps ----

void CMonsB003::LeapAtk5() {
  using namespace b003_crystals;
  if (m_motionSignal == 11) {
    m_stepValue = 999;
    return;
  }
  if (m_motionSignal != 10) return;
  const float reach = std::sqrt(m_refDist2) - m_radius;
  const float s = std::max(std::min(reach * reach * 0.025f, static_cast<float>(m_difficulty + 20)), 0.0f);
  const Vec4 f = Facing(this);
  const float v[3] = {f.x * s, f.y * s, 0.0f};
  CheckNan(v, 3);
  m_velocity = Vec4{v[0], v[1], 0.0f, 0.0f};
  if (!m_onGround) {
    const float k = m_refDist2 > 2000.0f ? 0.01f : m_refDist2 > 400.0f ? 0.025f : 0.03f;
    m_vSpeed -= (m_pos.z - LeaderGround(this)) * k;
  }
}

void CMonsB003::LeapAtk10() {
  using namespace b003_crystals;
  if (m_motionSignal != 10 && m_motionSignal != 11) return;
  const float g = ZProbeRay(this, 0.0f, -999.0f, 0xB);
  const float s =
      std::max(std::min(std::max(m_refDist2, g) * 0.025f, static_cast<float>(m_difficulty + 20)), 0.0f);
  const Vec4 f = Facing(this);
  const float v[3] = {f.x * s, f.y * s, 0.0f};
  CheckNan(v, 3);
  m_velocity = Vec4{v[0], v[1], 0.0f, 0.0f};
  if (m_motionSignal == 11 && !m_onGround && m_vSpeed < -0.15f) {
    float k = m_refDist2 > 2000.0f ? 0.03f : m_refDist2 > 225.0f ? 0.02f : 0.022f;
    if (std::fabs(m_refBearing) >= 2.0944f) k = 0.0f;
    m_vSpeed += (m_pos.z - LeaderGround(this)) * k;
  }
}

void CMonsB003::GroundBullets() {
  if (m_motionSignal != 10) return;
  Vec4 at = m_pos;
  if (CCharMgr* t = m_target) {
    ArrangeLockGuard lock(t);
    at = t->m_pos;
  }
  const Vec4 down{0.0f, 0.0f, -50.0f, 0.0f};
  auto fire = [&](const Vec4& from, Vec4* ground) {
    Vec4 hit{};
    if (MapRayTest(CurrentScene(), this, &from, &down, &hit, nullptr, 1, nullptr) == 0) return false;
    *ground = hit;
    FireBulletParam p{};
    p.position = hit;
    p.owner = this;
    p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
    p.damage0 = 1.0f;
    p.lifeTime = 200.0f;
    p.lingerTime = 10.0f;
    p.effectId = 93000;
    p.extraValue = -1.0f;
    p.flags = 0x4;
    p.damage2 = 0x10000;
    p.damage4 = 512;
    p.side = 1;
    FireBullet(p);
    return true;
  };
  Vec4 last = at;
  fire(at, &last);
  for (int32_t i = 0; i < m_difficulty + 1; ++i) {
    const float ox = static_cast<float>(hal::CrtRand() % 30 - 15);
    const float oy = static_cast<float>(hal::CrtRand() % 30 - 15);
    const Vec4 from{last.x + ox, last.y + oy, last.z, 0.0f};
    fire(from, &last);
  }
  m_motionSignal = 20;
}

void CMonsB003::RoarPush(float strength, float fullRadius, float zeroRadius) {
  using namespace b003_crystals;
  GameScene* scene = CurrentScene();
  for (int32_t i = 0; i < 4; ++i) {
    CCharMgr* m = ScenePartyMember(scene, i);
    if (!m) continue;
    ArrangeLockGuard lock(m);
    const float dx = m->m_pos.x - m_pos.x, dy = m->m_pos.y - m_pos.y, dw = m->m_pos.w - m_pos.w;
    const float d = std::sqrt(dx * dx + dy * dy);
    float p = 0.0f;
    if (d <= fullRadius) p = strength;
    else if (d < zeroRadius) p = strength * (1.0f - (d - fullRadius) / (zeroRadius - fullRadius));
    if (!(std::fabs(p) > 0.001f)) continue;
    const float push[4] = {d > 0.0f ? p * dx / d : 0.0f, d > 0.0f ? p * dy / d : 0.0f, 0.0f, p * dw};
    CheckNan(push, 4);
    const float t = m_zFrameElapsed;
    m->m_motionPush.x += t * push[0];
    m->m_motionPush.y += t * push[1];
    m->m_motionPush.w += t * push[3];
  }
}

}  // namespace BOSS_B003
