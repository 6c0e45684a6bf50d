#include "party/party_equip.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "support/party_fixture.h"

namespace {

// An item lists an effect kind when one of its six pairs names it; only equipment details (kinds
// 1-5) list any, and ids outside the table none.
TEST(PartyEquip, ItemsListTheirEffectKinds) {
  PartyWorld w;
  w.Equip(10, 34, 4, {{7, 3}, {50, 1}});
  w.Equip(11, 34, 4, {{7, 50}});
  w.Equip(12, 34, 6, {{50, 1}});  // not an equipment detail
  EXPECT_TRUE(ItemListsEffect(w.scene, 10, 50));
  EXPECT_TRUE(ItemListsEffect(w.scene, 10, 7));
  EXPECT_FALSE(ItemListsEffect(w.scene, 11, 50));  // 50 as a value
  EXPECT_FALSE(ItemListsEffect(w.scene, 12, 50));
  for (int32_t item : {-1, 9, 1116, 99999}) EXPECT_FALSE(ItemListsEffect(w.scene, item, 50)) << item;
}

TEST(PartyEquip, PairedFormsShareAChangeAndTheBagLosesOneCopy) {
  PartyWorld w;
  w.Equip(10, 2, 1, {{25, 1}, {7, 3}}, 40, 0);
  w.scene->save.bag.count[10] = 2;
  EXPECT_EQ(SetEquipWeapon(w.scene, 2, 10, false, false), 1);
  EXPECT_EQ(w.scene->save.members[2].equipment[0], 10);
  EXPECT_EQ(w.scene->save.members[12].equipment[0], 10);
  EXPECT_EQ(w.scene->save.bag.count[10], 1);
  EXPECT_EQ(w.scene->save.members[2].equipBonus[7], 3);
  EXPECT_EQ(w.scene->save.members[12].equipBonus[7], 3);
  EXPECT_EQ(w.scene->save.members[2].attackType, 25);
  EXPECT_EQ(w.equipChanges, std::vector<int32_t>{2});  // the pair's own change skips the menus

  // Member 22 changes member 2 alone; the old weapon goes back to the bag.
  w.Equip(11, 2, 1, {{26, 1}});
  w.scene->save.bag.count[11] = 1;
  EXPECT_EQ(SetEquipWeapon(w.scene, 22, 11, false, false), 1);
  EXPECT_EQ(w.scene->save.members[2].equipment[0], 11);
  EXPECT_EQ(w.scene->save.members[12].equipment[0], 10);
  EXPECT_EQ(w.scene->save.bag.count[10], 2);
  EXPECT_EQ(w.scene->save.bag.count[11], 0);
  EXPECT_EQ(w.scene->save.members[2].attackType, 26);
  EXPECT_EQ(SetEquipWeapon(w.scene, 40, 11, false, false), 0);
  EXPECT_EQ(SetEquipWeapon(w.scene, -1, 11, false, false), 0);
}

TEST(PartyEquip, TakingOffAndBlockedChanges) {
  PartyWorld w;
  // Unequipping returns the weapon up to its stack limit and restores the default attack type.
  w.Equip(20, 3, 1, {{24, 1}});
  w.scene->save.bag.count[20] = 999;
  w.scene->save.members[21 - 20].equipment[0] = 20;
  EXPECT_EQ(SetEquipWeapon(w.scene, 21, -1, false, false), 1);
  EXPECT_EQ(w.scene->save.members[1].equipment[0], -1);
  EXPECT_EQ(w.scene->save.bag.count[20], 999);
  EXPECT_EQ(w.scene->save.members[1].attackType, 26);
  // A weapon that cannot go back (type 0) blocks the change.
  w.scene->save.members[4].equipment[0] = 30;
  w.Equip(31, 5, 1, {{26, 1}});
  w.scene->save.bag.count[31] = 1;
  EXPECT_EQ(SetEquipWeapon(w.scene, 24, 31, false, false), 0);
  EXPECT_EQ(w.scene->save.members[4].equipment[0], 30);
  EXPECT_EQ(w.scene->save.bag.count[31], 1);
  EXPECT_EQ(w.scene->save.members[4].attackType, 25);
}

TEST(PartyEquip, CostumeKindsAndTheBag) {
  PartyWorld w;
  w.Item(82, 82);
  w.scene->save.bag.count[82] = 3;
  w.scene->save.bag.count[0] = 3;
  EXPECT_EQ(SetEquipCostume(w.scene, 20, 0, 82, false), 1);
  EXPECT_EQ(SetEquipCostume(w.scene, 20, 2, 82, false), 1);
  EXPECT_EQ(w.scene->save.bag.count[82], 3);
  EXPECT_EQ(SetEquipCostume(w.scene, 20, 1, 82, false), 1);
  EXPECT_EQ(w.scene->save.bag.count[82], 2);
  EXPECT_EQ(SetEquipCostumeBank(w.scene, 26, 1, 1, 0, false), 1);
  EXPECT_EQ(w.scene->save.bag.count[0], 3);
  EXPECT_EQ(w.scene->save.costumeBanks.slot[6][1][1], 0);
  EXPECT_EQ(SetEquipCostume(w.scene, 0, 3, 82, false), 0);
  EXPECT_EQ(SetEquipCostumeBank(w.scene, 0, 2, 1, 82, false), 0);
}

TEST(PartyEquip, WhoMayWearWhat) {
  PartyWorld w;
  w.Item(100, 79);   // costume group A
  w.Item(101, 130);  // a usable item
  w.Item(102, 1);    // member 0's weapon
  w.Item(103, 68);   // any shield
  w.Item(104, 22);   // costume A for forms (accessory code 0 + 22)
  const struct {
    int32_t m, item, mask, expected;
  } cases[] = {
      {20, 100, 0x2000, 1}, {0, 100, 0x2000, 1}, {1, 100, 0x2000, 1}, {2, 100, 0x2000, 0},
      {3, 101, 8, 2},       {3, 101, 0, 0},      {0, 102, 1, 1},      {1, 102, 1, 0},
      {0, 102, 2, 0},       {5, 103, 0x8000, 1}, {12, 104, 0x2000, 1}, {0, 104, 0x2000, 0},
      {0, 1116, 0xFFFF, 0}, {-1, 102, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CanEquipItemType(c.m, c.item, c.mask), c.expected) << c.m << " " << c.item << " " << c.mask;
}

TEST(PartyEquip, AttackAndDefenceWithBonusTerms) {
  PartyWorld w;
  w.Equip(10, 1, 1, {{47, 1}}, 50, 5);
  w.Equip(40, 32, 2, {{1, 1}}, 0, 30);
  w.scene->save.members[0].equipment[0] = 10;
  w.scene->save.members[0].equipment[1] = 40;
  SumEquipBonuses(w.scene, w.scene->save.members[0].equipBonus, 0, nullptr);
  w.context->gameFlags[638] = 120;  // 120 / 50 + 1 = 3
  w.context->gameFlags[587] = 250;  // attack 2 * 2 + 2 = 6, defence -2 - 1 = -3
  EXPECT_FLOAT_EQ(EquipAttackValue(w.scene, 0), 50.0f + 3.0f + 6.0f);
  EXPECT_FLOAT_EQ(EquipDefenceValue(w.scene, 0), 35.0f + 3.0f - 3.0f);
  w.context->gameFlags[587] = 100000;  // capped at 100 and -50
  EXPECT_FLOAT_EQ(EquipAttackValue(w.scene, 0), 50.0f + 3.0f + 100.0f);
  EXPECT_FLOAT_EQ(EquipDefenceValue(w.scene, 0), 35.0f + 3.0f - 50.0f);
  // The character's own pairs join the vector; keys outside 0-67 are ignored.
  FakePartyChr& c = w.Member(0);
  c.hasPairs = true;
  const int32_t pairs[12] = {47, 2, 68, 9, -1, 4, 3, 1, 0, 0, 0, 0};
  std::copy(pairs, pairs + 12, c.pairs);
  int32_t out[kEquipBonusKeys];
  SumEquipBonuses(w.scene, out, 0, c.chr());
  EXPECT_EQ(out[47], 3);
  EXPECT_EQ(out[3], 1);
}

TEST(PartyEquip, PreviewsChangeNothingForGood) {
  PartyWorld w;
  FakePartyChr& c = w.Member(0, 300.0f);
  c.level.maxHp = 1000.0f;
  PartyMemberRecord& rec = w.scene->save.members[0];
  // Maximum HP follows bonus key 27 of the member's equipment, attack the weapon.
  c.status = [&rec](const FakePartyChr& f, int32_t k) {
    if (k == 1) return f.level.maxHp + static_cast<float>(rec.equipBonus[27]);
    if (k == 2) return f.level.hp;
    if (k == 19) return 10.0f + static_cast<float>(rec.equipment[0] == 12 ? 35 : 0);
    if (k == 20) return 8.0f;
    return 0.0f;
  };
  w.Equip(12, 1, 1, {{27, 500}}, 35, 2);
  EquipPreview out{};
  ASSERT_EQ(PreviewEquipStats(w.scene, 0, 12, 1, &out, 0), 1);
  EXPECT_EQ(out.ok, 1);
  EXPECT_EQ(out.attack, 35);
  EXPECT_EQ(out.defence, 2);
  EXPECT_EQ(out.attackChange, 35);
  EXPECT_EQ(out.defenceChange, 0);
  EXPECT_EQ(out.maxHpChange, 500);
  EXPECT_EQ(rec.equipment[0], -1);
  EXPECT_EQ(w.scene->save.members[10].equipment[0], -1);
  EXPECT_FLOAT_EQ(c.level.hp, 300.0f);

  const struct {
    const char* name;
    int32_t m, item, category, result, ok;
  } cases[] = {
      {"costume group A", 0, 12, 0x2000, 1, 1},
      {"costume group B", 0, 12, 0x4000, 1, 1},
      {"beyond the table", 0, 1116, 1, 1, 1},
      {"member 20", 20, 12, 1, 0, 0},
      {"not wearable", 1, 12, 1, 0, 0},
      {"no equipment category", 0, 12, 8, 0, 0},
  };
  for (const auto& p : cases) {
    EquipPreview o{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(PreviewEquipStats(w.scene, p.m, p.item, p.category, &o, 0), p.result) << p.name;
    EXPECT_EQ(o.ok, p.ok) << p.name;
    if (p.ok) {
      EXPECT_EQ(o.attackChange, 0) << p.name;
      EXPECT_EQ(o.defenceChange, 0) << p.name;
      EXPECT_EQ(o.maxHpChange, 0) << p.name;
    }
  }
  EXPECT_EQ(rec.equipment[0], -1);
}

}  // namespace
