#include "monster/summon_control.h"

#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "game/scene_achievements.h"
#include "libmisc/asset.h"
#include "libmisc/heap.h"
#include "game/context_services.h"
#include "monster/boss_c.h"
#include "monster/monster.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "party/party_levels.h"

namespace summon_control {
namespace {

constexpr float kParkX = -100000.0f;
constexpr float kParkedTestX = -99990.0f;
constexpr float kFellHeight = -1500.0f;

bool Dead(CCharMgr* c) { return ShownHp(c) < 1.0f; }

// A minion that died again and has finished dying, read under its lock.
bool FinishedDying(CCharMgr* c) {
  const bool fell = !c->m_onGround && c->m_pos.z < kFellHeight;
  const bool parked = c->m_pos.x <= kParkedTestX;
  if (!Dead(c)) return false;
  if (!(c->m_deathFade < 0.1f || fell || parked)) return false;
  if (!(c->m_dyingTime > 0.0f || fell || parked)) return false;
  return monster_shared::PlayingNamed(c, "ANI_DEAD2");
}

}  // namespace
}  // namespace summon_control

// Off the map at (-100000, 0, 0) with its movement stopped: it then counts as gone.
void CMonsCommon_C::ParkCharacter(CCharMgr* c) {
  if (!c) return;
  using summon_control::kParkX;
  c->SetPos(kParkX, 0.0f, 0.0f);
  const Vec4 far{kParkX, 0.0f, 0.0f, 0.0f};
  c->m_actionPoint = far;
  c->m_prevPos = far;
  c->m_lastFreePos = far;
  c->m_route.current = nullptr;
  c->m_moveSpeed = 1.0f;
  c->m_speedMul = 1.0f;
  c->ClearMovement(0);
  c->m_frameMove = Vec4{};
}

CBossC_Summon::~CBossC_Summon() { FreeSlots(); }

void CBossC_Summon::FreeSlots() {
  if (slots) MemFree(slots);
  slots = nullptr;
  capacity = 0;
  count = 0;
}

void CBossC_Summon::AllocateSlots(int32_t n) {
  FreeSlots();
  if (n <= 0) return;
  slots = static_cast<SummonSlot*>(MemAlloc(sizeof(SummonSlot) * static_cast<size_t>(n)));
  if (!slots) return;
  std::memset(static_cast<void*>(slots), 0, sizeof(SummonSlot) * static_cast<size_t>(n));
  capacity = n;
}

void CBossC_Summon::ClearSlot(SummonSlot* slot) {
  CCharMgr* keep = slot->minion;
  std::memset(static_cast<void*>(slot), 0, sizeof *slot);
  slot->minion = keep;
}

bool CBossC_Summon::NameMatches(const char* pattern, const char* chrName) {
  if (!pattern || !chrName) return false;
  const bool prefix = pattern[0] == '@';
  const char* p = prefix ? pattern + 1 : pattern;
  const size_t n = std::strlen(p);
  if (!prefix && std::strlen(chrName) != n) return false;
  if (prefix && std::strlen(chrName) < n) return false;
  return CompareNoCase(p, chrName, n) == 0;
}

CMonster* CBossC_Summon::Owner() const {
  if (bossOwner) return bossOwner;
  return monsterOwner;
}

float CBossC_Summon::OwnerStep() const {
  if (bossOwner) return bossOwner->m_elapsed;
  return monsterOwner ? monsterOwner->m_frameFactor : 0.0f;
}

int32_t CBossC_Summon::CountFree() const {
  int32_t n = 0;
  for (int32_t i = 0; slots && i < count; ++i) n += slots[i].state == kFree;
  return n;
}

bool CBossC_Summon::Request(const Vec4& point) {
  for (int32_t i = 0; slots && i < count; ++i) {
    if (slots[i].state != kFree) continue;
    ClearSlot(&slots[i]);
    slots[i].point = point;
    slots[i].state = kRequested;
    return true;
  }
  return false;
}

void CBossC_Summon::CollectMinions() {
  count = 0;
  CMonster* owner = Owner();
  if (!slots || !owner) return;
  const int32_t group = owner->m_kindAux;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t i = 0; pool.items && i < pool.count && count < capacity; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || !(c->m_kind & 4) || c->m_kindAux != group || !NameMatches(name, c->m_name)) continue;
    slots[count++].minion = c;
  }
  for (int32_t i = 0; i < count; ++i) {
    CCharMgr* c = slots[i].minion;
    bool ready = false;
    Vec4 at{};
    {
      ArrangeLockGuard lock(c);
      ready = !summon_control::Dead(c) && !monster_shared::IsGoneChr(c);
      at = c->m_pos;
    }
    // The preparation takes the same lock: it runs once this one is released.
    if (ready) PrepareMinion(&slots[i], &at);
  }
}

void CBossC_Summon::PrepareMinion(SummonSlot* slot, const Vec4* point) {
  CMonster* owner = Owner();
  CCharMgr* c = slot->minion;
  if (!owner || !c) {
    slot->state = kOut;
    return;
  }
  // Read before the minion's lock: the controller holds one character's lock at a time.
  const int32_t level = RoundAway(GetStatusValue(owner, 0));
  {
    ArrangeLockGuard lock(c);
    SetChrLevel(c, level);
    slot->point = *point;
    c->m_home = *point;
    c->m_homePos = *point;
    c->m_flags &= ~static_cast<uint32_t>(kCharFlagParked);
    c->m_tuning[0] = 999.0f;
    c->m_tuning[1] = 180.0f;
    c->m_tuning[2] = 999.0f;
    c->m_tuning[3] = 180.0f;
  }
  slot->state = kOut;
}

int32_t CBossC_Summon::Update() {
  CMonster* owner = Owner();
  if (owner && ShownHp(owner) < 1.0f) KillAll();
  for (int32_t i = 0; slots && i < count; ++i) {
    SummonSlot& s = slots[i];
    if (s.state == kFree) continue;
    if (s.minion) {
      bool parked = false;
      {
        ArrangeLockGuard lock(s.minion);
        if (s.state > kAppearing && summon_control::FinishedDying(s.minion)) {
          ParkCharacter(s.minion);
          parked = true;
        }
      }
      if (parked) {
        ClearSlot(&s);
        continue;
      }
    }
    if (s.state == kRequested) {
      if (effectId >= 0 && owner) {
        const Vec4 scale{1.0f, 1.0f, 1.0f, 0.0f};
        SpawnEffectAt(0, ResolveEffectSet("THIS", effectId, owner), effectId, &s.point, nullptr, &scale, nullptr,
                      nullptr, nullptr, nullptr, owner, nullptr, this, 1.0f, 1.0f);
      }
      if (seId >= 0 && owner) {
        const auto play = GetMonsterArea().services.playSE3D;
        if (play) play(seId, &owner->m_pos.x);
      }
      s.state = kAppearing;
      s.timer = appearDelay;
    }
    if (s.state == kAppearing) {
      if (s.timer <= 0.0f) {
        bool revived = false;
        if (s.minion && owner) {
          // Revived under the minion's lock: its own job may be stepping it.
          ArrangeLockGuard lock(s.minion);
          revived = ReviveMonster(s.minion->m_typeId, &s.point, s.minion, 0) != nullptr;
        }
        if (revived) {
          const Vec4 point = s.point;
          PrepareMinion(&s, &point);
          return i;
        }
        ClearSlot(&s);
      }
      s.timer -= OwnerStep();
    }
  }
  return -1;
}

void CBossC_Summon::KillAll() {
  CMonster* owner = Owner();
  for (int32_t i = 0; slots && i < count; ++i) {
    SummonSlot& s = slots[i];
    if (s.state == kFree) continue;
    if (!s.minion) {
      std::memset(static_cast<void*>(&s), 0, sizeof s);
      continue;
    }
    CCharMgr* c = s.minion;
    int32_t recordType = -1;
    {
      ArrangeLockGuard lock(c);
      if (summon_control::Dead(c)) {
        if (s.state < kOut) {
          ClearSlot(&s);
          if (owner) recordType = c->m_typeId;
        }
      } else {
        const float maxHp = GetStatusValue(c, 30) + GetStatusValue(c, 33);
        if (ShownHp(c) > maxHp) SetCurrentHp(c, maxHp);
        const float damage = c->m_kind == 1 && maxHp > 9999.0f ? 9999.0f : maxHp;
        const Vec4 at = c->m_pos;
        ApplyDamage(c, &at, &at, damage, 3, 1, nullptr);
      }
    }
    if (recordType >= 0) RecordMonsterEntry(CurrentScene(), recordType);
  }
}
