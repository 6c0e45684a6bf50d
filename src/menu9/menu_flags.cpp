#include "menu9/menu_flags.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "menu9/menu9_area.h"
#include "menu9/shop_tables.h"
#include "party/party_equip.h"
#include "party/party_members.h"
#include "table/calc_text.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kConditionText = 1024;
constexpr int32_t kTableMembers = 10;  // member slots 10-19 have no kinds

// Six item kinds per member slot: weapon, two armours, shield, two accessories (A-F).
constexpr int32_t kMemberKinds[kTableMembers][6] = {
    {1, 32, 40, 70, 57, 59}, {3, 32, 48, 71, 57, 60}, {2, 32, 40, 72, 58, 61}, {4, 32, 40, 73, 57, 62},
    {5, 32, 48, 74, 58, 63}, {6, 32, 48, 75, 58, 64}, {0, 32, 0, 0, 0, 0},     {6, 32, 48, 75, 58, 64},
    {6, 32, 48, 75, 58, 64}, {0, 32, 0, 0, 0, 0},
};

bool ValidItem(int32_t item) { return item >= 0 && item < kItemCount; }
bool ValidMember(int32_t member) { return member >= 0 && member < kPartyMembers; }

int32_t ReadFlag(GameContext* c, int32_t n) {
  if (!c) return 0;
  return GetFlag(c, n);  // logs and gives 0 outside 0..19999
}

bool TwoSlotCategory(uint32_t category) { return category == kCategoryAccessory || category == kCategoryCostumeB; }

uint32_t CategoryOf(const ItemEntry* e) { return e ? ItemTypeCategory(e->type) : 0; }

}  // namespace

GameContext* Menu9Game() { return GetMenu9Area().game; }
GameScene* Menu9Scene() {
  GameContext* c = Menu9Game();
  return c ? c->scene : nullptr;
}

const ItemEntry* Menu9ItemRecord(int32_t item) {
  if (!ValidItem(item)) return nullptr;
  const GameContext* c = Menu9Game();
  const ItemTable* items = c ? c->items.get() : nullptr;
  if (!items || !items->entries) return nullptr;
  const ItemEntry* e = &items->entries[item];
  return e->detailKind != 0 ? e : nullptr;
}

int32_t Menu9ItemIcon(const ItemEntry& e) { return e.value7; }
int32_t Menu9ItemPrice(const ItemEntry& e) { return e.value4; }
int32_t Menu9ItemGroup(const ItemEntry& e) { return e.value5; }

int32_t Menu9BagCount(int32_t item) { return ValidItem(item) ? GetBagCount(Menu9Scene(), item) : 0; }

// ---- Flags and conditions ------------------------------------------------------------------

int32_t Menu9NibbleFlags::Get(int32_t k) const {
  if (!list || k < 0 || k >= count) return 0;
  const int32_t word = ReadFlag(Menu9Game(), list[k / 8]);
  return (word >> ((k % 8) * 4)) & 15;
}

void Menu9NibbleFlags::Set(int32_t k, int32_t value) const {
  if (!list || k < 0 || k >= count) return;
  GameContext* c = Menu9Game();
  if (!c) return;
  const int32_t flag = list[k / 8];
  const uint32_t word = static_cast<uint32_t>(GetFlag(c, flag));
  const int32_t shift = (k % 8) * 4;
  const uint32_t next = (word & ~(15u << shift)) | ((static_cast<uint32_t>(value) & 15u) << shift);
  SetFlag(c, flag, static_cast<int32_t>(next));
}

int32_t Menu9GetKeyedFlagOf(GameContext* c, int32_t key) {
  if (!c || !c->keyedFlags) return -1;
  for (int32_t i = 0; i < c->keyedFlagCount; ++i) {
    const KeyedFlagRecord& r = c->keyedFlags[i];
    if (r.key != key) continue;
    if (r.flag < 0) return -1;
    return GetFlag(c, r.flag);
  }
  return -1;
}

int32_t Menu9GetKeyedFlag(int32_t key) { return Menu9GetKeyedFlagOf(Menu9Game(), key); }

int32_t Menu9EvalCondition(const char* text, int32_t length) {
  if (!text || length <= 0 || !text[0]) return 1;
  char copy[kConditionText + 1];
  const size_t n = static_cast<size_t>(length < kConditionText ? length : kConditionText);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  GameContext* c = Menu9Game();
  ScriptValue v{};
  // The context's expression compiler knows the operators of the loaded script texts.
  if (c && c->motionCalc) c->motionCalc->Calc(&v, copy, nullptr, nullptr, nullptr);
  else if (c && c->objects.get()) c->objects->expression.Calc(&v, copy, nullptr, nullptr, nullptr);
  return ScriptValueToInt(&v);
}

bool Menu9RowFlagsVisible(const QuestBoardEntry& e) {
  GameContext* c = Menu9Game();
  if (e.kind == 2) return false;
  const uint32_t board = c ? static_cast<uint32_t>(c->questBoard) : 0u;
  if ((e.categories & board) == 0) return false;
  const int32_t s = ReadFlag(c, e.stateFlag);
  if (s == 1 || s == 2) return true;
  auto set = [c](int32_t n) { return n == 0 || (c && n < kGameFlagCount && ReadFlag(c, n) != 0); };
  const bool showIf = set(e.showIf);
  const bool hideIf = e.hideIf == 0 || !c || e.hideIf > kGameFlagCount - 1 || ReadFlag(c, e.hideIf) == 0;
  const bool require = set(e.require);
  return showIf && hideIf && require && s <= 2;
}

bool Menu9CanOpenCampPage6() {
  GameContext* c = Menu9Game();
  if (ReadFlag(c, 666) != 0 || ReadFlag(c, 592) != 0) return false;
  return Menu9BagCount(580) > 0 || ReadFlag(c, 519) != 0;
}

bool Menu9CanOpenCampPage4() {
  GameContext* c = Menu9Game();
  if (!c) return true;
  return !(ReadFlag(c, 582) != 0 || ReadFlag(c, 726) != 0 || ReadFlag(c, 549) < 0);
}

// ---- Items and equipment -------------------------------------------------------------------

bool Menu9MemberAcceptsType(int32_t member, int32_t t) {
  if (t == 56 || t == 68 || t == 78 || t == 89) return true;
  if (!ValidMember(member) || member >= kTableMembers) return false;
  const int32_t* k = kMemberKinds[member];
  for (int32_t i = 0; i < 6; ++i)
    if (k[i] != 0 && t == k[i]) return true;
  return t == k[4] - 22 || t == k[5] + 22 || t == k[4] - 33 || t == k[5] + 33;
}

namespace {
bool AnyMemberAccepts(int32_t type) {
  for (int32_t m = 0; m < kPartyMembers; ++m)
    if (Menu9MemberAcceptsType(m, type)) return true;
  return false;
}
}  // namespace

bool Menu9HasMaterials(const MixRecipe* recipe, int32_t times, int32_t extraItem) {
  if (!recipe) return false;
  const int32_t pairs = recipe->pairCount < kMixPairs ? recipe->pairCount : kMixPairs;
  for (int32_t i = 0; i < pairs; ++i) {
    const MixPair& p = recipe->pairs[i];
    int64_t have = Menu9BagCount(p.item);
    if (extraItem != -1 && p.item == extraItem) ++have;
    if (have < int64_t{times} * p.count) return false;
  }
  return true;
}

bool Menu9AnyMemberCanEquip(int32_t item) {
  const ItemEntry* e = Menu9ItemRecord(item);
  return e && e->type != 0 && AnyMemberAccepts(e->type);
}

int32_t Menu9EquippedItem(int32_t member, int32_t category, int32_t slot) {
  GameScene* scene = Menu9Scene();
  if (!scene || !ValidMember(member)) return 0;
  const PartyMemberRecord& r = scene->save.members[member];
  switch (category) {
    case kCategoryWeapon: return r.equipment[kEquipWeapon];
    case kCategoryArmour: return r.equipment[kEquipArmour];
    case kCategoryShield: return r.equipment[kEquipShieldSlot];
    case kCategoryAccessory: return slot == 0 || slot == 1 ? r.equipment[kEquipAccessory1 + slot] : 0;
    case kCategoryCostumeA: return scene->save.costumes.slot[member][1];
    case kCategoryCostumeB: return slot == 0 || slot == 1 ? scene->save.costumeBanks.slot[member][slot][1] : 0;
    default: return 0;
  }
}

int32_t Menu9EquipState(int32_t member, int32_t item, int32_t slot) {
  const ItemEntry* e = Menu9ItemRecord(item);
  // A negative member indexes nobody: answered as an item nobody can wear.
  if (!e || e->type == 0) return 1;
  if (member < 0) return 1;
  if (member >= kPartyMembers) {
    if (!AnyMemberAccepts(e->type)) return 1;
  } else if (!Menu9MemberAcceptsType(member, e->type)) {
    if (e->type < 101) return AnyMemberAccepts(e->type) ? 2 : 1;
    return 1;
  }
  const uint32_t category = ItemTypeCategory(e->type);
  if (!TwoSlotCategory(category)) return 0;
  if (slot > 1) return 2;
  for (int32_t i = 0; i < 2; ++i) {
    if (i == slot) continue;
    const int32_t other = Menu9EquippedItem(member, static_cast<int32_t>(category), i);
    if (other < 1) continue;
    if (other == item) return 3;
    const ItemEntry* o = Menu9ItemRecord(other);
    if (o && Menu9ItemGroup(*e) > 0 && Menu9ItemGroup(*o) == Menu9ItemGroup(*e)) return 4;
  }
  return 0;
}

bool Menu9EquippedItemBagFull(int32_t member, int32_t category, int32_t slot) {
  if (!ValidMember(member)) return false;
  if (TwoSlotCategory(static_cast<uint32_t>(category)) && (slot < 0 || slot > 1)) return false;
  const int32_t e = Menu9EquippedItem(member, category, slot);
  if (e <= 0) return false;
  GameScene* scene = Menu9Scene();
  const int32_t limit = ItemStackLimit(scene, e);
  const int32_t bag = Menu9BagCount(e);
  if (e < kItemCount && bag > 0) return bag >= limit;
  return limit <= 0;
}

bool Menu9EquipItem(int32_t member, int32_t item, int32_t slot, bool noBag, int32_t category) {
  if (category == 0) category = static_cast<int32_t>(CategoryOf(Menu9ItemRecord(item)));
  if (!ValidMember(member) || !ValidItem(item)) return false;
  if (CanEquipItemType(member, item, category) != 1) return false;
  if (!noBag && Menu9EquippedItemBagFull(member, category, slot)) return false;
  GameScene* scene = Menu9Scene();
  switch (category) {
    case kCategoryWeapon: return SetEquipWeapon(scene, member, item, true, noBag) != 0;
    case kCategoryArmour: return SetEquipArmor(scene, member, item, true, noBag) != 0;
    case kCategoryShield: return SetEquipShield(scene, member, item, true, noBag) != 0;
    case kCategoryAccessory: return SetEquipAccessory(scene, member, item, slot, true, noBag) != 0;
    case kCategoryCostumeA: return SetEquipCostume(scene, member, 1, item, noBag) != 0;
    case kCategoryCostumeB: return SetEquipCostumeBank(scene, member, slot, 1, item, noBag) != 0;
    default: return false;
  }
}

bool Menu9UnequipItem(int32_t member, int32_t item, int32_t slot, int32_t category) {
  if (category == 0) category = static_cast<int32_t>(CategoryOf(Menu9ItemRecord(item)));
  if (!ValidMember(member) || Menu9EquippedItemBagFull(member, category, slot)) return false;
  GameScene* scene = Menu9Scene();
  switch (category) {
    case kCategoryWeapon: return SetEquipWeapon(scene, member, -1, true, false) != 0;
    case kCategoryArmour: return SetEquipArmor(scene, member, -1, true, false) != 0;
    case kCategoryShield: return SetEquipShield(scene, member, -1, true, false) != 0;
    case kCategoryAccessory: return SetEquipAccessory(scene, member, -1, slot, true, false) != 0;
    case kCategoryCostumeA: return SetEquipCostume(scene, member, 1, -1, false) != 0;
    case kCategoryCostumeB: return SetEquipCostumeBank(scene, member, slot, 1, -1, false) != 0;
    default: return false;
  }
}

bool Menu9SwapEquip(int32_t member, int32_t itemOut, int32_t itemIn) {
  if (!ValidMember(member)) return false;
  const uint32_t out = CategoryOf(Menu9ItemRecord(itemOut));
  const uint32_t in = CategoryOf(Menu9ItemRecord(itemIn));
  if (out != in) {
    ErrorLog("ItemClass is different: Item(%d)=0x%08x, Item(%d)=0x%08x\n", itemOut, out, itemIn, in);
    return false;
  }
  const int32_t category = static_cast<int32_t>(in);
  if (TwoSlotCategory(in)) {
    for (int32_t i = 0; i < 2; ++i)
      if (Menu9EquippedItem(member, category, i) == itemOut) return Menu9EquipItem(member, itemIn, i, true, 0);
    return Menu9EquipItem(member, itemIn, 0, false, 0);
  }
  const int32_t now = Menu9EquippedItem(member, category, 0);
  return Menu9EquipItem(member, itemIn, 0, now <= 0 || now == itemOut, 0);
}

int32_t Menu9BonusSlotOf(int32_t item) {
  GameScene* scene = Menu9Scene();
  if (!scene || item < 0 || item > 999) return -1;
  for (int32_t i = 0; i < kBonusItemSlots; ++i)
    if (scene->party.bonusItems[i] == item) return i;
  return -1;
}

bool Menu9ItemTargetsMember(int32_t item) {
  const ItemEntry* e = Menu9ItemRecord(item);
  if (!e) return false;
  const int32_t t = e->type;
  return (t >= 125 && t <= 130) || t == 144 || t == 145 || t == 155 || t == 161;
}

bool Menu9ItemSelectable(int32_t item, int32_t member) {
  const ItemEntry* e = Menu9ItemRecord(item);
  if (!e) return false;
  const int32_t t = e->type;
  if (t == 0) return false;
  if (t == 124) return true;
  const bool usable = t == 131 || t == 132 || t == 136 || t == 145 || t == 163 || t == 254 ||
                      (ItemTypeCategory(t) & 8u) != 0;
  if (!usable) return false;
  const Menu9System* system = Menu9Current();
  if (Menu9BagCount(item) < 1 || item >= kMenu9ItemAvail || !system || !system->itemAvail[item]) return false;
  if (member != -1) {
    if (!ValidMember(member)) return false;
    if (e->eventFlag != 1 && Menu9ItemTargetsMember(item) && GetPartyStatusValue(Menu9Scene(), member, 2) < 1.0f)
      return false;
  }
  if ((e->flags & 4u) && e->code && ReadFlag(Menu9Game(), 598) != 0) return false;
  return true;
}

bool Menu9IsObtainedCodedItem(int32_t item) {
  const ItemEntry* e = Menu9ItemRecord(item);
  if (!e || item >= 1000 || e->type != 254 || !e->code || !(e->flags & 4u)) return false;
  return ItemIdObtained(Menu9Scene(), item);
}

bool Menu9IsEquipItem(int32_t item) {
  const ItemEntry* e = Menu9ItemRecord(item);
  if (!e || e->type == 0) return false;
  switch (ItemTypeCategory(e->type)) {
    case kCategoryWeapon: case kCategoryArmour: case kCategoryAccessory: case kCategoryShield:
    case kCategoryCostumeA: case kCategoryCostumeB: return true;
    default: return false;
  }
}

int32_t Menu9MemberSpeaker(int32_t member) {
  // Scene voices are bound to character type ids; the second form of a member speaks as the first.
  if (member >= 10 && member <= 15) member -= 10;
  return member >= 0 && member < 16 ? member + 1 : -1;
}
