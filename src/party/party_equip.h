// Equipment: items into the equipment and costume slots of members (with the paired rule of the
// two forms), the bag and bonus vector kept current, the weapon's attack type, which type codes
// a member may wear, the attack and defence that equipment adds, and previews of a change.
#pragma once
#include <cstdint>

class SceneObject;
struct GameScene;

enum EquipSlotIndex : int32_t {
  kEquipWeapon = 0,
  kEquipArmour = 1,
  kEquipShieldSlot = 2,
  kEquipAccessory1 = 3,
  kEquipAccessory2 = 4,
};

// Category bits of ItemTypeCategory that name an equipment row.
constexpr int32_t kCategoryWeapon = 1;
constexpr int32_t kCategoryArmour = 2;
constexpr int32_t kCategoryAccessory = 4;
constexpr int32_t kCategoryShield = 0x8000;
constexpr int32_t kCategoryCostumeA = 0x2000;
constexpr int32_t kCategoryCostumeB = 0x4000;

struct EquipPreview {
  int32_t ok;
  int32_t attack;        // of the new item
  int32_t defence;
  int32_t attackChange;
  int32_t defenceChange;
  int32_t maxHpChange;
};

// Whether an equipment item (its detail of category 1-5) lists the effect kind among its six
// (kind, value) pairs; false for any other item or id.
bool ItemListsEffect(GameScene* scene, int32_t item, int32_t kind);

// The member's default attack type (24, 25, 26 or 0).
int32_t DefaultAttackType(int32_t m);

// Member m 0-19 also changes its other form; m + 20 changes m alone. 1 when done, 0 refused.
int32_t SetEquipWeapon(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag);
int32_t SetEquipArmor(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag);
int32_t SetEquipShield(GameScene* scene, int32_t m, int32_t item, bool refreshLook, bool noBag);
int32_t SetEquipAccessory(GameScene* scene, int32_t m, int32_t item, int32_t k, bool refreshLook, bool noBag);
int32_t SetEquipCostume(GameScene* scene, int32_t m, int32_t kind, int32_t item, bool noBag);
int32_t SetEquipCostumeBank(GameScene* scene, int32_t m, int32_t bank, int32_t kind, int32_t item, bool noBag);
// One of the five equipment slots of member m (0-19).
int32_t SetEquipSlot(GameScene* scene, int32_t m, int32_t slot, int32_t item, bool refreshLook, bool noBag);

// 1 wearable; 2 not, but of a type above 100 with mask bit 8; 0 otherwise. m above 19: any member.
int32_t CanEquipItemType(int32_t m, int32_t item, int32_t mask);
void SumEquipBonuses(GameScene* scene, int32_t* out, int32_t m, SceneObject* chr);
float EquipAttackValue(GameScene* scene, int32_t m);
float EquipDefenceValue(GameScene* scene, int32_t m);
// 1 when out was filled.
int32_t PreviewEquipStats(GameScene* scene, int32_t m, int32_t item, int32_t category, EquipPreview* out, int32_t k);
