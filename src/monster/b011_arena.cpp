// Boss B011's arena: the hook objects of both levels, the five floor pillars and the needle
// shots drawn by a player who lingers near an upper hook.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "hal/crt_rand.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/b011_internal.h"
#include "monster/boss_b011.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace b011_arena {

using namespace boss_b011;

constexpr const char* kLowerHookNames[kB011LowerHooks] = {"hook_obj00", "hook_obj07", "hook_obj08", "hook_obj11",
                                                          "hook_obj12"};
constexpr const char* kLowerTargets[kB011LowerHooks] = {"@hook_00", "@hook_07", "@hook_08", "@hook_11", "@hook_12"};
constexpr const char* kUpperHookNames[kB011UpperHooks] = {"hook_obj01", "hook_obj02", "hook_obj03",
                                                          "hook_obj04", "hook_obj05", "hook_obj06"};
constexpr const char* kUpperTargets[kB011UpperHooks] = {"@hook_01", "@hook_02", "@hook_03",
                                                        "@hook_04", "@hook_05", "@hook_06"};
constexpr float kUpperHookHeight[kB011UpperHooks] = {56.0f, 52.0f, 47.0f, 56.0f, 52.0f, 47.0f};
constexpr const char* kNeedleShotNodes[kB011UpperHooks] = {"Null_R_man_needle1", "Null_R_man_needle2",
                                                           "Null_R_man_needle3", "Null_L_man_needle1",
                                                           "Null_L_man_needle2", "Null_L_man_needle3"};
constexpr const char* kFloorNodes[kB011Floors] = {"Null_R_low_floor2", "Null_R_low_floor1", "Null_C_low_floor",
                                                  "Null_L_low_floor1", "Null_L_low_floor2"};
constexpr int32_t kWorkFloors = 49;  // CHRWORK[49 + i]

constexpr float kNear2 = 9.0f;       // 3 units, squared
constexpr float kDrop = 5.0f;        // half-seconds near before the hook drops
constexpr float kShake = 3.0f;
constexpr float kLowerShake = 4.0f;
constexpr float kRiseSpeed = 0.05f;
constexpr float kLowerRiseTop = 24.0f;
constexpr float kLowerFloor = 8.0f;

constexpr uint32_t kHookKeep2 = 0x2, kHookKeep4 = 0x4, kHookHover = 0x80, kHookShown = 0x200000;

constexpr int32_t kNormalRows[6][kB011Floors] = {{2, 2, 0, 2, 2}, {0, 2, 2, 2, 0}, {2, 0, 2, 0, 2},
                                                 {0, 2, 0, 2, 0}, {0, 0, 0, 2, 2}, {2, 2, 0, 0, 0}};
constexpr int32_t kHighRows[6][kB011Floors] = {{8, 4, 2, 4, 8}, {2, 4, 8, 4, 2}, {8, 0, 8, 0, 8},
                                               {0, 8, 0, 8, 0}, {0, 2, 4, 8, 8}, {8, 8, 4, 2, 0}};

bool Plays(CCharMgr* c, const char* name) { return MFirstSlotIs(c, name); }
bool PlaysAny(CCharMgr* c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (Plays(c, n)) return true;
  return false;
}
bool Shown(CCharMgr* h) { return PlaysAny(h, {"ANI_WAIT", "ANI_SHOW", "ANI_TO_BIG", "ANI_BIG"}); }
bool Hidden(CCharMgr* h) { return PlaysAny(h, {"ANI_HIDE", "ANI_OFF"}); }

float ChargeLimit() { return 1.5f + 3.5f * RandomUnitFloat(); }

float Distance2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The squared distance from the leader to a hook; far away without a leader.
float LeaderDistance2(CCharMgr* hook) {
  CCharMgr* leader = monster_shared::Leader();
  if (!leader || !hook) return 1e30f;
  const Vec4 l = MLockedPosition(leader);
  return Distance2(l, MLockedPosition(hook));
}

int32_t ShotEffectState(uint64_t handle) {
  const FireBulletHooks& hooks = GetMonsterArea().bullets.hooks;
  if (hooks.effectState) return hooks.effectState(handle);
  ::EffectState state;
  return EffectBridge::GetEffectState(GetEffectArea().manager, handle, &state);
}

// The last placed object whose name begins with the text.
CCharMgr* LastPlacedObject(const char* prefix) {
  CCharMgr* found = nullptr;
  CArrangeBase* a = nullptr;
  for (int32_t i = MFindArrange(0, 8, -1, -1, prefix, &a); i >= 0; i = MFindArrange(i + 1, 8, -1, -1, prefix, &a))
    if (a->m_class == ArrangeClass::kCharacter) found = static_cast<CCharMgr*>(a);
  return found;
}

}  // namespace b011_arena

void CMonsB011::UpdateHooks() {
  using namespace b011_arena;
  const uint32_t f = m_stageFlags;
  auto appear = [this](CCharMgr* hook) { SpawnOwnAttackEffect(this, 3000, 256, 0x10000, 0, hook->m_model, nullptr); };
  const float step = m_frameFactor / 30.0f;

  if ((f & kB011WallsOff) && !m_hooksReady) {
    for (int32_t i = 0; i < kB011UpperHooks; ++i) {
      m_upperHooks[i] = LastPlacedObject(kUpperHookNames[i]);
      SwitchHookTarget(kUpperTargets[i], false);
    }
    m_hooksReady = 1;
  } else if (!(f & kB011Upper) && !m_hooksReady) {
    for (int32_t i = 0; i < kB011LowerHooks; ++i) {
      m_lowerHooks[i] = LastPlacedObject(kLowerHookNames[i]);
      SwitchHookTarget(kLowerTargets[i], false);
    }
    m_hooksReady = 1;
  }

  if (UpperHooksActive()) {
    for (int32_t i = 0; i < kB011UpperHooks; ++i) {
      CCharMgr* hook = m_upperHooks[i];
      float& t = m_upperHookTimer[i];
      if (t < kDrop && hook) {
        ArrangeLockGuard hold(hook);
        hook->m_flags = (hook->m_flags & ~kHookKeep2) | kHookHover;
        if (Shown(hook)) hook->m_flags = (hook->m_flags & ~kHookKeep4) | kHookShown;
        if (Hidden(hook)) {
          PlayBossMotion(hook, "ANI_SHOW");
          appear(hook);
          m_needleChargeLimit[i] = ChargeLimit();
          Vec4 p = *hook->GetPos();
          p.z = kUpperHookHeight[i];
          hook->SetPosV(&p);
        }
        if (Plays(hook, "ANI_WAIT") && ArmsOpen()) SwitchHookTarget(kUpperTargets[i], true);
      }
      if (t >= kDrop && LeaderStands()) SwitchHookTarget(kUpperTargets[i], false);
      if (!hook) continue;
      const float d2 = LeaderDistance2(hook);
      ArrangeLockGuard hold(hook);
      if (m_upperHookNear[i]) t += step;
      if (t >= kDrop) {
        m_upperHookNear[i] = 0;
        hook->m_flags &= ~kHookHover;
      }
      if (t >= kShake && !PlaysAny(hook, {"ANI_FURU", "ANI_TO_SMALL", "ANI_WAIT"})) PlayBossMotion(hook, "ANI_FURU");
      if (d2 < kNear2 && t < kDrop) {
        if (!PlaysAny(hook, {"ANI_BIG", "ANI_TO_BIG", "ANI_TO_SMALL", "ANI_FURU"})) PlayBossMotion(hook, "ANI_TO_BIG");
        m_upperHookNear[i] = 1;
        m_needleCharge[i] += step;
        if (!m_needleShotDue[i] && m_needleCharge[i] > m_needleChargeLimit[i] && ShotEffectState(m_needleShotEffect[i]) == 0) {
          m_needleShotDue[i] = 1;
          m_needleCharge[i] = 0.0f;
        }
      }
      if (t >= kDrop) {
        if (!PlaysAny(hook, {"ANI_TO_SMALL", "ANI_FURU", "ANI_WAIT"})) PlayBossMotion(hook, "ANI_WAIT");
        if (m_upperHookRising[i]) {
          hook->m_flags |= kHookHover;
          const float z = hook->GetPos()->z;
          Vec4 rise{0.0f, 0.0f, kRiseSpeed * m_frameFactor, 0.0f};
          if (kUpperHookHeight[i] - z < kRiseSpeed) rise.z = kUpperHookHeight[i] - z;
          if (d2 > kNear2) {
            hook->SetMoveVec(rise.x, rise.y, rise.z);
            hook->ChooseMoveMotion();
          }
          if (z >= kUpperHookHeight[i] - 0.001f) {
            t = 0.0f;
            m_needleChargeLimit[i] = ChargeLimit();
            m_upperHookRising[i] = 0;
          }
        } else if (hook->m_onGround) {
          m_upperHookRising[i] = 1;
        }
      }
    }
  } else if ((f & 0xC0u) == 0x40u || (f & kB011Needles2Done) || !(f & kB011WallsOff)) {
    for (int32_t i = 0; i < kB011UpperHooks; ++i) {
      if (CCharMgr* hook = m_upperHooks[i]; hook && !Hidden(hook)) {
        ArrangeLockGuard hold(hook);
        PlayBossMotion(hook, "ANI_HIDE");
        appear(hook);
        hook->m_flags &= ~kHookShown;
        m_upperHookTimer[i] = 0.0f;
        m_upperHookNear[i] = 0;
        m_upperHookRising[i] = 0;
      }
      if (LeaderStands()) SwitchHookTarget(kUpperTargets[i], false);
      m_needleChargeLimit[i] = ChargeLimit();
    }
  }

  if ((f & 0x7u) == 0x3u) {
    for (int32_t i = 0; i < kB011LowerHooks; ++i) {
      CCharMgr* hook = m_lowerHooks[i];
      if (m_lowerHookTimer < kDrop) {
        if (!hook) continue;
        ArrangeLockGuard hold(hook);
        if (i == 0) hook->m_flags = (hook->m_flags & ~kHookKeep2) | kHookHover;
        if (Shown(hook)) {
          hook->m_flags = (hook->m_flags & ~kHookKeep4) | kHookShown;
        } else if (Hidden(hook)) {
          PlayBossMotion(hook, "ANI_SHOW");
          appear(hook);
        }
        if (Plays(hook, "ANI_WAIT")) SwitchHookTarget(kLowerTargets[i], true);
      } else {
        if (i >= 1 && hook && (hook->m_flags & kHookShown)) {
          ArrangeLockGuard hold(hook);
          appear(hook);
          hook->m_flags &= ~kHookShown;
          if (!Hidden(hook)) {
            PlayBossMotion(hook, "ANI_HIDE");
            appear(hook);
          }
        }
        if (LeaderStands()) SwitchHookTarget(kLowerTargets[i], false);
      }
    }
    if (CCharMgr* hook = m_lowerHooks[0]) {
      const float d2 = LeaderDistance2(hook);
      ArrangeLockGuard hold(hook);
      if (d2 < kNear2 && m_lowerHookTimer < kDrop) {
        if (!PlaysAny(hook, {"ANI_BIG", "ANI_TO_BIG", "ANI_TO_SMALL", "ANI_FURU"})) PlayBossMotion(hook, "ANI_TO_BIG");
        m_lowerHookTimer += step;
        if (m_lowerHookTimer >= kDrop) hook->m_flags &= ~kHookHover;
        if (m_lowerHookTimer >= kLowerShake && !PlaysAny(hook, {"ANI_FURU", "ANI_TO_SMALL", "ANI_WAIT"}))
          PlayBossMotion(hook, "ANI_FURU");
      } else if (m_lowerHookTimer < kDrop) {
        if (!Plays(hook, "ANI_WAIT")) PlayBossMotion(hook, "ANI_WAIT");
      } else {
        if (!PlaysAny(hook, {"ANI_TO_SMALL", "ANI_WAIT"})) PlayBossMotion(hook, "ANI_WAIT");
        if (m_lowerHookRising) {
          hook->m_flags |= kHookHover;
          const Vec4 at = *hook->GetPos();
          Vec4 rise{0.0f, 0.0f, kRiseSpeed * m_frameFactor, 0.0f};
          if (kLowerRiseTop - at.z < kRiseSpeed) rise.z = kLowerRiseTop - at.z;
          if (d2 > kNear2) {
            hook->SetMoveVec(rise.x, rise.y, rise.z);
            hook->ChooseMoveMotion();
          }
          // Below the floor the hook is lifted out of the ground it would rise through.
          if (at.z < kLowerFloor) {
            const Vec4 up{0.0f, 0.0f, kLowerFloor - at.z, 0.0f};
            Vec4 hit{};
            GameScene* scene = CurrentScene();
            if (scene && MapRayTest(scene, hook, &at, &up, &hit, nullptr, 1u, nullptr)) {
              hook->m_moveInput.z = std::max(hook->m_moveInput.z + (hit.z - at.z), 0.0f);
              hook->ChooseMoveMotion();
            }
          }
          if (at.z >= kLowerRiseTop - 0.001f) {
            m_lowerHookTimer = 0.0f;
            m_lowerHookRising = 0;
          }
        } else if (hook->m_onGround) {
          m_lowerHookRising = 1;
        }
      }
    }
  } else if (f & kB011BeanDown) {
    for (int32_t i = 0; i < kB011LowerHooks; ++i) {
      CCharMgr* hook = m_lowerHooks[i];
      if (!hook) continue;
      if (!Hidden(hook)) {
        ArrangeLockGuard hold(hook);
        PlayBossMotion(hook, "ANI_HIDE");
        appear(hook);
        hook->m_flags &= ~kHookShown;
      }
      if (LeaderStands()) SwitchHookTarget(kLowerTargets[i], false);
    }
  } else {
    for (CCharMgr* hook : m_lowerHooks)
      if (hook && !Hidden(hook)) {
        ArrangeLockGuard hold(hook);
        PlayBossMotion(hook, "ANI_HIDE");
      }
    if (LeaderStands())
      for (const char* target : kLowerTargets) SwitchHookTarget(target, false);
  }
}

bool CMonsB011::IsLeaderAtUpperHook() {
  using namespace b011_arena;
  if (!ArmsOpen()) return false;
  for (CCharMgr* hook : m_upperHooks)
    if (hook && LeaderDistance2(hook) <= kNear2) return true;
  return false;
}

void CMonsB011::UpdateFloors() {
  using namespace b011_arena;
  if (m_stageFlags & kB011WallsOff) return;
  int32_t h[kB011Floors];
  CNode* node[kB011Floors];
  for (int32_t i = 0; i < kB011Floors; ++i) {
    h[i] = MGetWorkInt(this, kWorkFloors + i);
    node[i] = MFindNode(this, kFloorNodes[i]);
  }
  if (!MFirstSlotIs(this, "ANI_ATK5")) m_floorTimer += m_frameFactor / 30.0f;
  char clip[7];
  if (m_stageFlags & kB011Upper) {
    for (int32_t i = 0; i < kB011Floors; ++i) {
      if (!node[i] || h[i] == 0) continue;
      SafeFormat(clip, sizeof clip, "%dm>>0m", h[i]);
      MPlayNodeClip(node[i], clip);
      MSetWorkInt(this, kWorkFloors + i, 0);
    }
    return;
  }
  if (m_floorTimer < 10.0f) return;
  const bool high = (m_stageFlags & kB011RootDown) != 0;
  int32_t rows[8][kB011Floors];
  std::memcpy(rows, high ? kHighRows : kNormalRows, sizeof(kNormalRows));
  static constexpr int32_t kNormalPick[2] = {0, 2};
  static constexpr int32_t kHighPick[4] = {0, 2, 4, 8};
  for (int32_t r = 6; r < 8; ++r)
    for (int32_t i = 0; i < kB011Floors; ++i)
      rows[r][i] = high ? kHighPick[hal::CrtRand() % 4] : kNormalPick[hal::CrtRand() % 2];
  int32_t p = 0;
  do p = hal::CrtRand() % 8;
  while (p == m_floorPattern);
  m_floorPattern = p;
  for (int32_t i = 0; i < kB011Floors; ++i) {
    const int32_t v = rows[p][i];
    if (v == h[i] || !node[i]) continue;
    SafeFormat(clip, sizeof clip, "%dm>>%dm", h[i], v);
    MPlayNodeClip(node[i], clip);
    MSetWorkInt(this, kWorkFloors + i, v);
  }
  m_floorTimer = 0.0f;
}

void CMonsB011::UpdateNeedleShots() {
  using namespace b011_arena;
  for (int32_t i = 0; i < kB011UpperHooks; ++i) {
    if (!m_needleShotDue[i] || ShotEffectState(m_needleShotEffect[i]) != 0) continue;
    m_needleShotEffect[i] = SpawnNodeAttackEffect(this, this, 290000, 0x40000, 0.6f, kNeedleShotNodes[i], 1.0f);
    m_needleShotDue[i] = 0;
  }
}
