// HP changes and their side effects: cannot-die, revival, the wave-defence score and gauges,
// low-HP voices and the party-wide auto-revive accessory.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "libmisc/run_trace.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "party/party_equip.h"
#include "party/party_items.h"
#include "party/party_members.h"
#include "party/party_voice.h"
#include "game/scene_achievements.h"
#include "table/balance.h"

int32_t CCharMgr::AddHP(float amount, int32_t revive) { return AddHPWith(amount, revive, nullptr); }

int32_t CCharMgr::AddHPWith(float amount, int32_t revive, CCharMgr* attacker) {
  AddHPFrom(this, amount, revive, attacker);
  return 0;
}

namespace {

// The active members by slot: only the first while game flag 558 is set.
int32_t ActiveMembers(GameScene* scene, int32_t out[kPartyOrderSlots]) {
  GameContext* context = SceneContext(scene);
  const int32_t count = context && context->gameFlags[558] ? 1 : kPartyOrderSlots;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t m = scene->save.partyOrder.member[i];
    if (SlotChr(scene, m)) out[n++] = m;
  }
  return n;
}

void RemoveReviveItems(GameScene* scene, int32_t member) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (!h.itemRevives) return;
  for (int32_t slot = 0; slot < kMemberEquipment; ++slot) {
    const int32_t item = scene->save.members[member].equipment[slot];
    if (item < 0 || item >= kItemBagCount || !h.itemRevives(item)) continue;
    // Taken off without passing through the bag: putting it back and removing one leaves the
    // bag as it was, and a full bag would otherwise refuse it and keep the item worn, reviving
    // the party again on every fall.
    if (slot == 0) {
      SetEquipWeapon(scene, member, -1, true, true);
    } else {
      const int32_t paired = PairedMember(member);
      if (paired >= 0) scene->save.members[paired].equipment[slot] = -1;
      SetEquipSlot(scene, member, slot, -1, true, true);
    }
    if (GetBagCount(scene, item) == 0) ClearUniqueItemState(scene, item);
  }
}

// The leader fell: with nobody else standing, the first member wearing an auto-revive item
// brings the whole active party back. True when it did.
bool PartyRevive(GameScene* scene, CCharMgr* leader) {
  int32_t members[kPartyOrderSlots];
  const int32_t n = ActiveMembers(scene, members);
  int32_t reviver = -1;
  for (int32_t i = 0; i < n; ++i) {
    CCharMgr* c = SlotChr(scene, members[i]);
    if (c != leader && ShownHp(c) >= 1.0f) return false;
  }
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  for (int32_t i = 0; i < n && reviver < 0; ++i)
    if (h.memberWord && h.memberWord(scene, members[i], kWordAutoRevive) != 0) reviver = members[i];
  if (reviver < 0) return false;

  const int32_t fx = GetBalanceInt(BalanceRowId::SYSEFX_ITEM_ALLHEAL, 0);
  for (int32_t i = 0; i < n; ++i) {
    CCharMgr* c = SlotChr(scene, members[i]);
    const float max = ShownMaxHp(c);
    SpawnOn(scene, c, fx, -1, c->GetYaw());
    PlaySe(scene, 1061, c->GetPos(), 100.0f);
    if (h.addDamageNumber) {
      const Vec4 at{c->GetPos()->x, c->GetPos()->y, c->GetPos()->z + 1.5f, 1.0f};
      h.addDamageNumber(8, static_cast<int32_t>(max), &at, c == leader ? 1.0f : 0.5f);
    }
    c->m_recoveryTimer = std::max(c->m_recoveryTimer, 90.0f);
    AddHPFrom(c, max, 1, nullptr);
  }
  GameContext* context = SceneContext(scene);
  if (context && !context->spLock)
    std::atomic_ref<int32_t>(scene->save.skillPoints).store(ReadSpMax(context) * 100, std::memory_order_relaxed);
  AddEXGauge(scene, kTensionFull, nullptr, nullptr, true, true);
  RemoveReviveItems(scene, reviver);
  return true;
}

}  // namespace

void AddHPFrom(CCharMgr* c, float amount, int32_t revive, CCharMgr* attacker) {
  if (!c) return;
  const bool traced = runtrace::Tracing();
  const float before = traced ? ShownHp(c) : 0.0f;
  if (!c->OwnHPChange(amount, revive, attacker)) AddHPDirect(c, amount, revive, attacker);
  if (!traced) return;
  if (amount < 0.0f) runtrace::Event("damage %d %d %.3f", attacker ? attacker->m_objectId : -1, c->m_objectId, -amount);
  if (before >= 1.0f && ShownHp(c) < 1.0f) runtrace::Event("chara dead %d", c->m_objectId);
}

void AddHPDirect(CCharMgr* c, float amount, int32_t revive, CCharMgr* attacker) {
  if (!c) return;
  const float requested = amount;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (scene && ((scene->hpLockPointer && amount < 0.0f) || scene->hpLockByte)) return;

  float shownMax = ShownMaxHp(c);
  const float r0 = shownMax > 0.0f ? ShownHp(c) / shownMax : 0.0f;
  bool revived = false;
  if ((c->m_flags & kCharFlagCannotDie) && BaseHp(c) + amount < 1.0f) {
    amount = 1.00001f - BaseHp(c);
  } else if (ShownHp(c) < 1.0f && amount > 0.0f && revive) {
    c->Die();
    if (ShownHp(c) < 1.0f) {
      c->m_reviveTimer = 900;
      c->Die();
      SetBaseHp(c, 1.0f);
    }
    revived = true;
  }
  std::atomic_ref<CCharMgr*>(c->m_lastAttacker).store(attacker, std::memory_order_relaxed);
  const float shownHp = ShownHp(c);
  CCharMgr* leader = SceneLeader(scene);

  if ((c->m_kind & 4) && amount < 0.0f && scene) {
    const float hp = BaseHp(c);
    if (c->StateWordNotTwo() && !(context && context->gameFlags[592]) && hp >= 1.0f && hp + amount < 1.0f)
      RecordMonsterEntry(scene, c->m_typeId);
  }
  if (scene) SideDefence().HpChanged(scene, c, amount, shownHp, shownMax, leader);

  if (scene && c == leader && scene->interactionState == 14) {
    if (context) PostObjectEvent(context, scene->interactionText, leader);
    scene->interactionState = 0;
    scene->interactionFlag = 1;
    scene->interactionTimer = 0.0f;
    scene->interactionText[0] = '\0';
  }

  if ((c->m_kind & 1) && scene) {
    if (scene->partyInvulnerable && amount < 0.0f) amount = 0.0f;
    if (shownHp >= 1.0f && shownMax > 0.0f && shownHp > 0.3f * shownMax && shownHp + amount <= 0.3f * shownMax) {
      if (!PlayVoice(scene, c->m_typeId - 1, 0)) {
        const int32_t partner = PickVoicePartner(c->m_typeId - 1);
        if (partner >= 0) PlayVoice(scene, partner, 18);
      }
    }
    if (c == leader && c->m_kind == 1 && BaseHp(c) + amount < 1.0f && PartyRevive(scene, c)) {
      amount = 0.0f;
      shownMax = ShownMaxHp(c);
    }
  }

  if (!(ShownHp(c) < 1.0f && !revived && amount >= 0.0f)) {
    const bool floor1 = (c->m_flags & kCharFlagCannotDie) != 0;
    UpdateAtomic(std::atomic_ref<float>(c->m_baseHp), [&](float hp) {
      float v = hp + amount;
      v = v > 0.0f ? std::min(v, shownMax) : 0.0f;
      if (floor1 && v < 1.0f) v = 1.0f;
      return v;
    });
  }

  if (scene && c == leader && shownMax > 0.0f && ShownHp(c) / shownMax <= 0.3f && r0 > 0.3f && h.lowHpCamera)
    h.lowHpCamera(scene, c, attacker != nullptr);
  // Family C boss B030: the class learns of the change (with the amount asked for).
  c->OnHPAdded(requested, revive, attacker);
}

void SetCurrentHp(CCharMgr* chr, float hp) {
  if (chr) SetBaseHp(chr, hp - chr->m_bonusHp);
}
