#include "monster/m3001.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "libmisc/maths.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_area.h"

namespace m3001 {

constexpr int32_t kTypeM3000 = 0x10002B;
constexpr int32_t kMonsterKind = 4;
constexpr int32_t kWeaponAway = kChrWorkIntRegs + 1;  // CHRWORK[47]
constexpr int32_t kFlinch = kChrWorkIntRegs + 2;      // CHRWORK[48]
constexpr int32_t kSummonProcess = 10;
constexpr float kRadToDeg = 57.29578f;
constexpr float kSpawnDistance = 10.0f;
constexpr float kSpawnLift = 20.0f;
constexpr float kSpawnDrop = -50.0f;
constexpr uint32_t kGroundMask = 11;
constexpr float kPark = -100000.0f;
constexpr int32_t kSpheres = 20;

bool CurrentIs(CCharMgr* c, const char* name) {
  const int32_t id = MMotionId(c, name);
  return id >= 0 && GetMainMotionIndex(c, -1) == id;
}

bool InDeathMotion(CCharMgr* c) { return CurrentIs(c, "ANI_DEAD") || CurrentIs(c, "ANI_DEAD2"); }

bool SphereNumber(const char* name, int32_t* number) {
  for (int32_t n = 0; n < kSpheres; ++n) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "AtariSphere%02d", n);
    if (std::strcmp(name, wanted) == 0) {
      *number = n;
      return true;
    }
  }
  return false;
}

// The weapon's hit spheres: all but 11 and 18 go off when it is put away; only 10-19 come back.
void SetWeaponSpheres(CCharMgr* c, bool away) {
  CharAtariWriteHold hold;
  for (int32_t i = 0; i < c->m_ownShapeCount; ++i) {
    CharAtariShape* s = c->m_ownShapes ? c->m_ownShapes[i] : nullptr;
    int32_t n = -1;
    if (!s || !s->node || !SphereNumber(s->node->m_name, &n) || n == 11 || n == 18) continue;
    if (away) s->flags &= ~kAtariActive;
    else if (n >= 10) s->flags |= kAtariActive;
  }
}

void Park(CCharMgr* c) {
  const Vec4 far{kPark, 0.0f, 0.0f, 0.0f};
  c->SetPos(far.x, far.y, far.z);
  c->m_actionPoint = far;
  c->m_home = far;
  c->m_placedPos = far;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace m3001

int32_t M3001ReviveCount() {
  // Levels -1, 0, 1, 2 revive 1, 2, 3, 4 at once; without a scene the level reads 0.
  return MBossDifficulty() + 2;
}

float M3001ReviveAngle(int32_t n, int32_t i, float yaw) {
  switch (n) {
    case 1:
      return RandomUnitFloat();
    case 2:
      return i == 0 ? yaw + kPi / 2 + kPi / 4 : yaw + kPi / 2 - kPi / 4;
    case 3:
      return i == 0 ? yaw + kPi / 2 : i == 1 ? yaw + kPi / 2 - kPi / 3 : yaw + kPi / 2 + kPi / 3;
    default:
      return yaw + kPi / 4 + static_cast<float>(i) * (kPi / 2);
  }
}

CMonsM3001::CMonsM3001() : CMonsMLookAt(FindMLookAtClass("CMonsM3001")) {
  m_weaponNode = MFindNode(this, "m3001_mesh_weapon02");
}

void CMonsM3001::ClearConditions() {
  using namespace m3001;
  if (!InDeathMotion(this)) {
    MSetWorkInt(this, kWeaponAway, 0);
    MSetWorkInt(this, kFlinch, 0);
    MSetNodeShown(m_weaponNode, true);
  }
  CMonsMLookAt::ClearConditions();
}

int32_t CMonsM3001::Die() {
  using namespace m3001;
  if (m_weaponNode) {
    MSetNodeShown(m_weaponNode, MGetWorkInt(this, kWeaponAway) == 0);
    if (InDeathMotion(this)) MSetNodeShown(m_weaponNode, false);
  }
  return CMonsMLookAt::Die();
}

bool CMonsM3001::IsReviveCandidate(CCharMgr* c) {
  using namespace m3001;
  if (!c || c == this || !(c->m_kind & kMonsterKind) || c->m_typeId != kTypeM3000) return false;
  ArrangeLockGuard lock(c);
  if (c->IsSubPart() || c->m_charGroup != m_charGroup || !MNoAttachedScripts(c)) return false;
  return c->IsParked() || MDefeatedAndFaded(c);
}

int32_t CMonsM3001::SpecialCondition1() {
  const int32_t n = M3001ReviveCount();
  int32_t occupied = 0;
  for (CCharMgr* s : m_revivedSlots) occupied += s != nullptr;
  if (kM3001RevivedSlots - occupied < n) return 0;
  int32_t fallen = 0;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (IsReviveCandidate(c) && c->m_occludedCount != 6 && c->m_unseenTime != 0.0f) ++fallen;
  }
  return fallen > n ? 1 : 0;
}

int32_t CMonsM3001::SpecialAction(int32_t number) {
  using namespace m3001;
  if (number != 1) return CMonsMLookAt::SpecialAction(number);
  if (!CurrentIs(this, "ANI_ATK5")) {
    MPlayMotion(this, "ANI_ATK5");
    return 1;
  }
  if (MMotionProcess(this) != kSummonProcess) return 1;
  const int32_t n = M3001ReviveCount();
  const float yaw = GetYaw();
  CCharMgr* revivedNow[4] = {};
  for (int32_t i = 0; i < n; ++i) {
    CCharMgr* candidate = nullptr;
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t k = 0; pool.items && k < pool.count && !candidate; ++k) {
      CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[k]));
      bool taken = false;
      for (CCharMgr* r : revivedNow) taken = taken || (r && r == c);
      if (!taken && IsReviveCandidate(c)) candidate = c;
    }
    if (!candidate) continue;
    const float a = M3001ReviveAngle(n, i, yaw);
    Vec4 s = m_pos;
    s.x += kSpawnDistance * std::cos(a);
    s.y -= kSpawnDistance * std::sin(a);
    s.z += kSpawnLift;
    const Vec4 down{0.0f, 0.0f, kSpawnDrop, 0.0f};
    Vec4 hit{};
    if (MapRayTest(CurrentScene(), this, &s, &down, &hit, nullptr, kGroundMask, nullptr) != 0) s = hit;
    CCharMgr* revived = ReviveMonster(candidate->m_typeId, &s, candidate, 1);
    if (i < 4) revivedNow[i] = candidate;
    if (!revived) continue;
    revived->SetYaw(yaw);
    MPlayMotion(revived, "ANI_SUMMON");
    for (CCharMgr*& slot : m_revivedSlots) {
      if (!slot) {
        slot = revived;
        break;
      }
    }
  }
  return 0;
}

void CMonsM3001::OnObjectRemoved(CArrangeBase* object) {
  for (CCharMgr*& slot : m_revivedSlots)
    if (slot && static_cast<CArrangeBase*>(slot) == object) slot = nullptr;
  CMonsMLookAt::OnObjectRemoved(object);
}

void CMonsM3001::SetupAfterLoad() {
  CMonsMLookAt::SetupAfterLoad();
  m_weaponNode = MFindNode(this, "m3001_mesh_weapon02");
}

int32_t CMonsM3001::AITick() {
  using namespace m3001;
  // 1. The flinch the motion scripts allow, in the step right after a hit.
  if (MGetWorkInt(this, kFlinch) != 0 && m_hit.timeSinceHit.load(std::memory_order_relaxed) < 1.0f)
    RequestMainMotionByName("ANI_DAMAGE_F", -1, 1);
  // 2. The weapon put away or held.
  if (m_weaponNode) {
    const bool away = MGetWorkInt(this, kWeaponAway) != 0;
    MSetNodeShown(m_weaponNode, !away);
    SetWeaponSpheres(this, away);
  }
  // 3. The turning attack gives up past 85 degrees.
  if ((MFirstSlotIs(this, "ANI_ATK6") || MFirstSlotIs(this, "ANI_ATK6_LP")) &&
      std::fabs(m_refBearing) * kRadToDeg > 85.0f)
    MPlayMotion(this, "ANI_ATK6_ED");
  // 4. Raised monsters that lie dead again are parked and let go.
  for (CCharMgr*& slot : m_revivedSlots) {
    if (!slot) continue;
    const int32_t dead2 = MMotionId(slot, "ANI_DEAD2");
    if (ShownHp(slot) == 0.0f && dead2 >= 0 && MFirstSlotMotion(slot) == dead2) {
      Park(slot);
      slot = nullptr;
    }
  }
  // 5. The look mode.
  UpdateLookMode();
  return 1;
}

void InstallM3001(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsM3001", m3001::Create<CMonsM3001>);
}
