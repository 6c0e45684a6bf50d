#include "party/party_equip.h"

#include <cstring>

#include "table/item_table.h"
#include "party/party_internal.h"
#include "party/party_items.h"
#include "libmisc/maths.h"
#include "render/kernel/atode.h"
#include "table/skill_equip.h"

using namespace party;

namespace {

struct MemberCodes {
  int32_t weapon;
  int32_t armour[2];
  int32_t shield;
  int32_t accessory[2];
};

constexpr MemberCodes kCodes[10] = {
    {1, {32, 40}, 70, {57, 59}}, {3, {32, 48}, 71, {57, 60}}, {2, {32, 40}, 72, {58, 61}},
    {4, {32, 40}, 73, {57, 62}}, {5, {32, 48}, 74, {58, 63}}, {6, {32, 48}, 75, {58, 64}},
    {0, {32, 0}, 0, {0, 0}},     {6, {32, 48}, 75, {58, 64}}, {6, {32, 48}, 75, {58, 64}},
    {0, {32, 0}, 0, {0, 0}},
};
constexpr MemberCodes kNoCodes = {0, {0, 0}, 0, {0, 0}};
constexpr int32_t kAllRows = kCategoryWeapon | kCategoryArmour | kCategoryAccessory | kCategoryShield |
                             kCategoryCostumeA | kCategoryCostumeB;
constexpr int32_t kLookNames = 5;

bool ValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }

// The first row (weapon, armour, shield, accessory, costume A, costume B) in mask that member m
// may wear the type under.
bool MemberMatches(int32_t m, int32_t type, int32_t mask) {
  const MemberCodes& c = m < 10 ? kCodes[m] : kNoCodes;
  const int32_t a0 = c.accessory[0], a1 = c.accessory[1];
  if ((mask & kCategoryWeapon) && type == c.weapon) return true;
  if ((mask & kCategoryArmour) && (type == c.armour[0] || type == c.armour[1])) return true;
  if ((mask & kCategoryShield) && (type == 68 || type == c.shield)) return true;
  if ((mask & kCategoryAccessory) && (type == 56 || type == a0 || type == a1)) return true;
  if ((mask & kCategoryCostumeA) && (type == 78 || type == a0 + 22 || type == a1 + 22)) return true;
  if ((mask & kCategoryCostumeB) && (type == 89 || type == a0 + 33 || type == a1 + 33)) return true;
  return false;
}

const ItemDetailA* EquipDetail(GameScene* scene, int32_t item) {
  const ItemEntry* e = PartyItemEntry(scene, item);
  return e && e->detail && e->detailKind >= 1 && e->detailKind <= 5 ? static_cast<const ItemDetailA*>(e->detail)
                                                                     : nullptr;
}

// The five look names of step 1: model, weapon add-on, shield add-on, add-on parts 0 and 1.
void LookNames(GameScene* scene, int32_t m, SceneObject* chr, const char* (&out)[kLookNames]) {
  GameContext* context = Context(scene);
  const int32_t type = ChrType(chr);
  out[0] = chr ? chr->EquipModelName() : nullptr;
  int32_t weapon = chr ? chr->CurrentWeapon() : -1;
  if (const ItemEntry* e = PartyItemEntry(scene, weapon)) weapon = e->id;
  const EquipEntry* we = FindEquipEntry(context->equip.get(), type, weapon, kEquipAddon);
  out[1] = we ? EquipText(context->equip.get(), we->textA) : nullptr;
  const EquipEntry* se = FindEquipEntry(context->equip.get(), type, Record(scene, m).equipment[kEquipShieldSlot], kEquipShield);
  out[2] = se ? EquipText(context->equip.get(), se->textA) : nullptr;
  out[3] = chr ? chr->AddonModelName(0) : nullptr;
  out[4] = chr ? chr->AddonModelName(1) : nullptr;
}

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The worker behind every setter: one slot of member m (0-19).
int32_t SetSlot(GameScene* scene, int32_t m, int16_t* slot, bool costumeKind1, int32_t item, bool refreshLook,
                bool noBag) {
  SceneObject* chr = MemberChr(scene, m);
  const char* before[kLookNames] = {};
  // The names may live in buffers the next look-up reuses: keep copies.
  char kept[kLookNames][64] = {};
  const bool look = chr && refreshLook;
  if (look) {
    LookNames(scene, m, chr, before);
    for (int32_t i = 0; i < kLookNames; ++i)
      if (before[i]) {
        std::strncpy(kept[i], before[i], sizeof kept[i] - 1);
        before[i] = kept[i];
      }
  }
  if (*slot >= 0) {
    const int32_t old = *slot;
    if (!noBag && ItemObtain(scene, old, true) == 0 && old != 0) return 0;
    *slot = -1;
  }
  if (item >= 0) {
    *slot = static_cast<int16_t>(item);
    if (!noBag && item < kItemCount && !(item == 0 && costumeKind1)) {
      int16_t& count = Bag(scene)[item];
      if (count > 0 && --count == 0) ClearUniqueItemState(scene, item);
    }
  }
  SumEquipBonuses(scene, Record(scene, m).equipBonus, m, chr);
  if (look) {
    const char* after[kLookNames] = {};
    LookNames(scene, m, chr, after);
    bool changed = false;
    for (int32_t i = 0; i < kLookNames; ++i) changed |= !SameName(before[i], after[i]);
    if (changed) {
      if (GetAtodeRecord()) SetAtode(31, reinterpret_cast<void*>(static_cast<intptr_t>(m)), 0);
    }
  }
  if (noBag) return 1;
  if (Services().equipmentChanged) Services().equipmentChanged(Context(scene), m);
  return 1;
}

// The member to change and whether its other form follows; false for an invalid member.
bool SplitMember(int32_t& m, bool& paired) {
  if (m < 0 || m >= 2 * kPartyMembers) return false;
  paired = m < kPartyMembers;
  if (!paired) m -= kPartyMembers;
  paired = paired && PairedMember(m) >= 0;
  return true;
}

int32_t WeaponAttackType(GameScene* scene, int32_t m, int32_t weapon) {
  int32_t type = -1;
  if (const ItemDetailA* d = EquipDetail(scene, weapon))
    for (int32_t p = 0; p < 6; ++p) {
      const int32_t key = d->values[2 * p];
      if (key == 24 || key == 25 || key == 26 || key == 67) type = key;
    }
  return type >= 0 ? type : DefaultAttackType(m);
}

float ReadStat(GameScene* scene, SceneObject* chr, int32_t source, int32_t which) {
  float v = 0.0f;
  if (chr) {
    static constexpr int32_t kKinds[4] = {2, 19, 20, 1};
    v = ChrStatus(chr, kKinds[which]);
  } else {
    LevelStatus& own = Level(scene, source);
    const LevelStatus& bonus = Bonus(scene, source);
    switch (which) {
      case 0: v = own.hp + bonus.hp; break;
      case 1: v = GetPartyStatusValue(scene, source, 13) + GetPartyStatusValue(scene, source, 7); break;
      case 2: v = GetPartyStatusValue(scene, source, 14) + GetPartyStatusValue(scene, source, 8); break;
      default: {
        v = GetPartyStatusValue(scene, source, 30) + GetPartyStatusValue(scene, source, 33);
        const float cap = v < 9999.0f ? v : 9999.0f;
        if (own.hp > cap) own.hp = cap;
        break;
      }
    }
  }
  return v > 9999.0f ? 9999.0f : v;
}

}  // namespace

bool ItemListsEffect(GameScene* scene, int32_t item, int32_t kind) {
  const ItemDetailA* d = EquipDetail(scene, item);
  for (int32_t p = 0; d && p < 6; ++p)
    if (d->values[2 * p] == kind) return true;
  return false;
}

int32_t DefaultAttackType(int32_t m) {
  switch (m) {
    case 0: case 5: case 6: case 10: case 15: return 24;
    case 2: case 4: case 12: case 14: return 25;
    case 1: case 3: case 11: case 13: return 26;
    default: return 0;
  }
}

namespace {

// The attack type follows the weapon, or is the member's default without one.
void RefreshAttackType(GameScene* scene, int32_t m, bool equipped) {
  if (!ValidMember(m)) return;
  PartyMemberRecord& record = Record(scene, m);
  const int32_t weapon = record.equipment[kEquipWeapon];
  record.attackType = equipped && weapon >= 0 ? WeaponAttackType(scene, m, weapon) : DefaultAttackType(m);
}

}  // namespace

int32_t SetEquipSlot(GameScene* scene, int32_t m, int32_t slot, int32_t item, bool refreshLook, bool noBag) {
  if (!scene || !ValidMember(m) || slot < 0 || slot >= kMemberEquipment) return 0;
  return SetSlot(scene, m, &Record(scene, m).equipment[slot], false, item, refreshLook, noBag);
}

int32_t SetEquipWeapon(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag) {
  bool paired = false;
  if (!scene || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipWeapon(scene, PairedMember(m) + kPartyMembers, item, refreshLook, true);
  const int32_t done = SetEquipSlot(scene, m, kEquipWeapon, item, refreshLook, noBag);
  RefreshAttackType(scene, m, done != 0);
  return done;
}

int32_t SetEquipArmor(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag) {
  bool paired = false;
  if (!scene || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipArmor(scene, PairedMember(m) + kPartyMembers, item, refreshLook, true);
  return SetEquipSlot(scene, m, kEquipArmour, item, refreshLook, noBag);
}

int32_t SetEquipShield(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag) {
  bool paired = false;
  if (!scene || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipShield(scene, PairedMember(m) + kPartyMembers, item, refreshLook, true);
  return SetEquipSlot(scene, m, kEquipShieldSlot, item, refreshLook, noBag);
}

int32_t SetEquipAccessory(GameScene* scene, int32_t m, int32_t item, int32_t k, bool refreshLook, bool noBag) {
  bool paired = false;
  if (!scene || k < 0 || k > 1 || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipAccessory(scene, PairedMember(m) + kPartyMembers, item, k, refreshLook, true);
  return SetEquipSlot(scene, m, kEquipAccessory1 + k, item, refreshLook, noBag);
}

int32_t SetEquipCostume(GameScene* scene, int32_t m, int32_t kind, int32_t item, bool noBag) {
  bool paired = false;
  if (!scene || kind < 0 || kind > 2 || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipCostume(scene, PairedMember(m) + kPartyMembers, kind, item, true);
  return SetSlot(scene, m, &Costumes(scene).slot[m][kind], kind == 1, item, true, kind != 1 || noBag);
}

int32_t SetEquipCostumeBank(GameScene* scene, int32_t m, int32_t bank, int32_t kind, int32_t item, bool noBag) {
  bool paired = false;
  if (!scene || bank < 0 || bank >= kCostumeBanks || kind < 0 || kind > 2 || !SplitMember(m, paired)) return 0;
  if (paired) SetEquipCostumeBank(scene, PairedMember(m) + kPartyMembers, bank, kind, item, true);
  return SetSlot(scene, m, &Banks(scene).slot[m][bank][kind], kind == 1, item, true, kind != 1 || noBag);
}

int32_t CanEquipItemType(int32_t m, int32_t item, int32_t mask) {
  const ItemEntry* e = PartyItemEntry(GetGameArea().partyScene, item);
  if (m < 0) return 0;
  if (m >= kPartyMembers) {
    if (!e) return 0;
    for (int32_t other = 0; other < kPartyMembers; ++other)
      if (MemberMatches(other, e->type, mask)) return 1;
    return 0;
  }
  if (!e) return 0;
  if (MemberMatches(m, e->type, mask)) return 1;
  return e->type > 100 && (mask & 8) ? 2 : 0;
}

void SumEquipBonuses(GameScene* scene, int32_t* out, int32_t m, SceneObject* chr) {
  std::memset(out, 0, sizeof(int32_t) * kEquipBonusKeys);
  if (!scene) return;
  const int32_t owner = ValidMember(m) ? m : FindMemberPosition(chr);
  if (ValidMember(owner)) {
    for (int16_t item : Record(scene, owner).equipment) {
      const ItemDetailA* d = EquipDetail(scene, item);
      if (!d) continue;
      for (int32_t p = 0; p < 6; ++p) {
        const int32_t key = d->values[2 * p];
        if (key >= 0 && key < kEquipBonusKeys) out[key] += d->values[2 * p + 1];
      }
    }
  }
  const int32_t* own = chr ? chr->BonusPairs() : nullptr;
  if (own)
    for (int32_t p = 0; p < 6; ++p)
      if (own[2 * p] >= 0 && own[2 * p] < kEquipBonusKeys) out[own[2 * p]] += own[2 * p + 1];
}

namespace {

float EquipValue(GameScene* scene, int32_t m, bool attack) {
  if (!scene || !ValidMember(m)) return 0.0f;
  const PartyMemberRecord& r = Record(scene, m);
  int32_t total = 0;
  for (int16_t item : r.equipment)
    if (const ItemDetailA* d = EquipDetail(scene, item)) total += attack ? d->values[12] : d->values[13];
  const GameContext* context = Context(scene);
  if (r.equipBonus[47] > 0) {
    const int32_t v = Flag(context, 638) / 50 + 1;
    total += v < 100 ? v : 100;
  }
  if (r.equipBonus[46] > 0) {
    const int32_t v = Flag(context, 9902) / 500000 + 1;
    total += v < 100 ? v : 100;
  }
  if (r.equipBonus[1] > 0) {
    const int32_t f = Flag(context, 587) / 100;
    if (attack) {
      const int32_t v = 2 * f + 2;
      total += v < 100 ? v : 100;
    } else {
      const int32_t v = -f - 1;
      total += v > -50 ? v : -50;
    }
  }
  return static_cast<float>(total);
}

}  // namespace

float EquipAttackValue(GameScene* scene, int32_t m) { return EquipValue(scene, m, true); }
float EquipDefenceValue(GameScene* scene, int32_t m) { return EquipValue(scene, m, false); }

int32_t PreviewEquipStats(GameScene* scene, int32_t m, int32_t item, int32_t category, EquipPreview* out, int32_t k) {
  if (!scene || !out) return 0;
  if (!ValidMember(m)) {
    out->ok = 0;
    return 0;
  }
  if (item >= kItemCount) {
    // No entry to read: nothing changes, as when no item is given.
    *out = EquipPreview{1, 0, 0, 0, 0, 0};
    return 1;
  }
  if (item >= 0) {
    const ItemEntry* e = PartyItemEntry(scene, item);
    const int32_t type = e ? e->type : 0;
    if (type <= 100 && !MemberMatches(m, type, kAllRows)) {
      out->ok = 0;
      return 0;
    }
  }
  const int32_t source = m >= 10 && m <= 15 ? m - 10 : m;
  SceneObject* chr = MemberChr(scene, source);
  const float hp = ReadStat(scene, chr, source, 0);
  float before[3];
  for (int32_t i = 0; i < 3; ++i) before[i] = ReadStat(scene, chr, source, i + 1);
  if (item >= 0 && !(category & 0xe007)) {
    out->ok = 0;
    return 0;
  }
  int32_t (*setter)(GameScene*, int32_t, int32_t, int32_t) = nullptr;
  int32_t slot = -1;
  switch (category) {
    case kCategoryWeapon:
      setter = [](GameScene* s, int32_t mm, int32_t it, int32_t) { return SetEquipWeapon(s, mm, it, false, true); };
      slot = kEquipWeapon;
      break;
    case kCategoryArmour:
      setter = [](GameScene* s, int32_t mm, int32_t it, int32_t) { return SetEquipArmor(s, mm, it, false, true); };
      slot = kEquipArmour;
      break;
    case kCategoryAccessory:
      setter = [](GameScene* s, int32_t mm, int32_t it, int32_t kk) {
        return SetEquipAccessory(s, mm, it, kk, false, true);
      };
      slot = kEquipAccessory1 + (k == 1 ? 1 : 0);
      break;
    case kCategoryShield:
      setter = [](GameScene* s, int32_t mm, int32_t it, int32_t) { return SetEquipShield(s, mm, it, false, true); };
      slot = kEquipShieldSlot;
      break;
    case kCategoryCostumeA:
    case kCategoryCostumeB:
      break;
    default:
      return 0;
  }
  float after[3] = {before[0], before[1], before[2]};
  if (setter) {
    const int32_t old = Record(scene, m).equipment[slot];
    setter(scene, m, item, k);
    for (int32_t i = 0; i < 3; ++i) after[i] = ReadStat(scene, chr, source, i + 1);
    setter(scene, m, old, k);
  }
  if (after[2] != before[2]) {
    Level(scene, m).hp = hp;
    if (SceneObject* own = MemberChr(scene, m)) ChrSetStatus(own, 1, hp);
  }
  const ItemDetailA* d = item >= 0 ? EquipDetail(scene, item) : nullptr;
  *out = EquipPreview{1, d ? d->values[12] : 0, d ? d->values[13] : 0,
                      RoundHalfAwayPinLargest(after[0] - before[0]), RoundHalfAwayPinLargest(after[1] - before[1]),
                      RoundHalfAwayPinLargest(after[2] - before[2])};
  return 1;
}
