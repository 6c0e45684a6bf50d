#include "monster/m4401.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_internal.h"

namespace m4401 {
namespace {

constexpr uint32_t kHiddenAndParked = kCharFlagHidden | kCharFlagParked;
constexpr float kShotInterval = 12.0f;  // frames between shots
constexpr int32_t kArmProcess = 500;
constexpr int32_t kFireProcess = 1000;
constexpr float kReservedFrames = 2.0f;
constexpr float kHatchRadius = 0.447f;
constexpr uint32_t kHatchMask = 1;
constexpr float kJumpProbe = 4.5f;
constexpr float kJumpReach = 2.1f;
constexpr int32_t kEggAttack = 12000;

int32_t DefaultEffectState(EffectHandle h, Vec4* position) {
  EffectState s{};
  const int32_t state = EffectBridge::GetEffectState(GetEffectArea().manager, h, &s);
  if (state == 1 && position) *position = s.position;
  return state;
}

EffectHandle DefaultFire(const FireBulletParam& p) { return FireBullet(p); }

// The process word MMotionProcess reads, for writing.
void SetMotionProcess(CCharMgr* c, int32_t value) {
  AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  slot.script.processNo = value;
}

int32_t ActiveOf(CCharMgr* c) { return MGetWorkInt(c, kM4401WorkActive); }
int32_t ReservedOf(CCharMgr* c) { return MGetWorkInt(c, kM4401WorkReserved); }

double SceneClock() {
  GameScene* scene = CurrentScene();
  return scene ? scene->gameClock : 0.0;
}

CArrangeBase* Create() { return new CMonsM4401(); }

}  // namespace
}  // namespace m4401

M4401Volley M4401VolleyForDifficulty() {
  switch (MBossDifficulty()) {
    case -1: return {1, kPi / 2.0f};
    case 2: return {4, kPi / 5.0f};
    case 1: return {3, kPi / 4.0f};
    default: return {2, kPi / 3.0f};
  }
}

bool IsM4401Brood(CArrangeBase* a) {
  if (!a || a->m_class != ArrangeClass::kCharacter || !(a->m_kind & 8)) return false;
  if (std::strncmp(a->m_name, "m4400_wall", 10) == 0) return false;
  auto* c = static_cast<CCharMgr*>(a);
  return !c->IsSubPart() && c->m_charGroup == kM4401BroodGroup;
}

CMonsM4401::CMonsM4401()
    : CMonsMLookAt(FindMLookAtClass("CMonsM4401")), m_effectState(m4401::DefaultEffectState),
      m_fire(m4401::DefaultFire) {
  // The brood waits out of sight until an egg brings a member into play.
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (IsM4401Brood(a)) static_cast<CCharMgr*>(a)->m_flags |= m4401::kHiddenAndParked;
  }
}

int32_t CMonsM4401::SpecialCondition1() {
  int32_t count = 0;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n && count <= kM4401BroodMax; ++i)
    if (IsM4401Brood(ArrangeAt(i))) ++count;
  return count > 4 ? 1 : 0;
}

int32_t CMonsM4401::AITick() {
  BroodStep();
  JumpStep();
  UpdateLookMode();
  return 1;
}

CCharMgr* CMonsM4401::OldestActive() {
  using namespace m4401;
  CCharMgr* kept = nullptr;
  float keptBorn = 0.0f;
  for (CCharMgr* c : m_broodList) {
    if (!c || ReservedOf(c) != 0 || ActiveOf(c) == 0) continue;
    const float born = MGetWorkFloat(c, kM4401WorkBorn);
    if (!kept || born < keptBorn || keptBorn == 1.0f) {
      kept = c;
      keptBorn = born;
    }
  }
  return kept ? kept : m_broodList[0];
}

void CMonsM4401::BroodStep() {
  using namespace m4401;
  m_broodCount = 0;
  for (CCharMgr*& c : m_broodList) c = nullptr;
  const float step = m_frameFactor;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n && m_broodCount < kM4401BroodMax; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (!IsM4401Brood(a)) continue;
    auto* c = static_cast<CCharMgr*>(a);
    if (MFirstSlotIs(c, "ANI_DEAD2")) {
      MParkOutOfPlay(c);
      MSetWorkInt(c, kM4401WorkActive, 0);
      MSetWorkFloat(c, kM4401WorkBorn, 0.0f);
    }
    for (CCharMgr*& slot : m_broodList)
      if (!slot) {
        slot = c;
        break;
      }
    if (ActiveOf(c) != 0) {
      ++m_broodCount;
    } else if (ReservedOf(c) != 0) {
      const float t = MGetWorkFloat(c, kM4401WorkHeld) + step;
      if (t >= kReservedFrames) {
        MSetWorkInt(c, kM4401WorkReserved, 0);
        MSetWorkFloat(c, kM4401WorkHeld, 0.0f);
      } else {
        MSetWorkFloat(c, kM4401WorkHeld, t);
        ++m_broodCount;
      }
    }
  }

  const int32_t process = MMotionProcess(this);
  if (process == kArmProcess) {
    m_volleyTimer = 0.0f;
    m_shotCount = 0;
  } else if (process == kFireProcess) {
    const M4401Volley v = M4401VolleyForDifficulty();
    m_volleyTimer += step;
    if (m_volleyTimer > kShotInterval) {
      // Room for the coming egg: the oldest fighter is sent to die first.
      if (m_broodCount >= kM4401BroodMax - v.shots) {
        if (CCharMgr* old = OldestActive()) {
          MPlayMotion(old, "ANI_DEAD");
          MSetWorkInt(old, kM4401WorkReserved, 1);
        }
      }
      FireShot(m_shotCount, v.step);
      ++m_shotCount;
      m_volleyTimer = 0.0f;
    }
    if (m_shotCount == v.shots) {
      SetMotionProcess(this, 0);
      m_shotCount = 0;
    }
  }

  for (int32_t j = 0; j < kM4401EggSlots; ++j) {
    if (m_eggHandles[j] == 0) continue;
    Vec4 at{};
    const int32_t state = m_effectState(m_eggHandles[j], &at);
    if (state == 1) {
      m_eggLanding[j] = at;
    } else if (state == 2) {
      m_eggLanding[j] = Vec4{};
    } else if (state == 0) {
      Hatch(j);
      m_eggHandles[j] = 0;
    }
  }
}

void CMonsM4401::FireShot(int32_t k, float step) {
  using namespace m4401;
  if (k < 0 || k >= kM4401EggSlots) return;
  const float phi = static_cast<float>(k) * step + 25.0f - GetYaw();
  Vec4 start = *GetPos();
  if (CNode* spine = MFindNode(this, "Bone_spine1")) {
    const Matrix44& w = spine->m_worldmatrix;
    start = Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
  }
  start.y -= 0.5f;
  start.z += 1.5f;
  FireBulletParam p{};
  p.position = start;
  p.direction = Vec4{std::sin(phi), -std::cos(phi), 0.0f, 0.0f};
  p.owner = this;
  p.target = m_target;
  p.speed = 0.5f;
  p.gravity = -0.014f;
  // A short homing window early in the flight, steering every frame by at most 3.5 degrees.
  p.homingStart = 3.0f;
  p.homingEnd = 10.0f;
  p.homingTurn = 3.5f;
  p.homingInterval = 1.0f;
  p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
  p.damage0 = 0.85f;
  p.lifeTime = 100.0f;
  p.effectId = kEggAttack;
  p.extraValue = -1.0f;
  p.damage2 = 0x40000;
  p.damage4 = 512;
  p.side = 3;
  m_eggHandles[k] = m_fire(p);
}

void CMonsM4401::Hatch(int32_t slot) {
  using namespace m4401;
  const Vec4 at = m_eggLanding[slot];
  bool tested = false, contact = false;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (!IsM4401Brood(a)) continue;
    auto* c = static_cast<CCharMgr*>(a);
    if (ActiveOf(c) != 0) continue;
    if (!tested) {
      contact = MapSphereTest(CurrentScene(), this, &at, kHatchRadius, nullptr, kHatchMask, nullptr) != 0;
      tested = true;
    }
    const bool hidden = (c->m_flags & kCharFlagHidden) != 0;
    if (!hidden) continue;
    if (!contact) {
      // Off the map: the member stays hidden and free for the next egg.
      MSetWorkFloat(c, kM4401WorkBorn, 0.0f);
      MSetWorkInt(c, kM4401WorkReserved, 0);
      return;
    }
    c->SetPosV(&at);
    c->SetYaw(RandomUnitFloat() * kPi);
    c->m_flags &= ~kHiddenAndParked;
    MPlayMotion(c, "ANI_APPEAR");
    c->ClearConditions();
    c->m_dyingTime = 0.0f;
    float hp = GetStatusValue(c, 30) + GetStatusValue(c, 33);
    if ((c->m_kind & 1) && hp > 9999.0f) hp = 9999.0f;
    std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed);
    MSetWorkFloat(c, kM4401WorkBorn, static_cast<float>(SceneClock()));
    CharAtariSetFlags(c, 1);
    MSetWorkInt(c, kM4401WorkActive, 1);
    MSetWorkInt(c, kM4401WorkReserved, 0);
    return;
  }
}

void CMonsM4401::JumpStep() {
  using namespace m4401;
  const int32_t move = MoveCommandOf(this);
  if (move != 1 && move != 11) return;
  if (!MFirstSlotIs(this, "ANI_RUN") && !MFirstSlotIs(this, "ANI_RUN_LP")) return;
  const float yaw = GetYaw();
  const Vec4* pos = GetPos();
  const float px = pos->x - kJumpProbe * std::sin(yaw), py = pos->y - kJumpProbe * std::cos(yaw);
  for (CCharMgr* c : m_broodList) {
    if (!c) continue;
    const Vec4 q = MLockedPosition(c);
    if (std::fabs(q.x - px) <= kJumpReach && std::fabs(q.y - py) <= kJumpReach) {
      MPlayMotion(this, "ANI_JUMP_START");
      MoveCommandOf(this) = 1;
      MoveTimeOf(this) = 15.0f;
      return;
    }
  }
}

void InstallM4401(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsM4401", m4401::Create);
}
