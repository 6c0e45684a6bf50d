#include "party/party_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_scene.h"
#include "table/item_table.h"
#include "hal/crt_rand.h"
#include "support/party_fixture.h"

namespace {

TEST(PartyItemTables, StackLimitsAndCategoriesByTypeCode) {
  const struct {
    int32_t type;
    int32_t limit;
    uint32_t category;
  } cases[] = {
      {0, 999, 1024},   {1, 999, 1},      {7, 999, 1},       {8, 999, 1024},    {32, 999, 2},    {55, 999, 2},
      {56, 999, 4},     {66, 999, 4},     {67, 999, 0x8000}, {77, 999, 0x8000}, {78, 999, 0x2000},
      {88, 999, 0x2000}, {89, 999, 0x4000}, {99, 999, 0x4000}, {124, 999, 1024},  {125, 1, 8},
      {126, 3, 8},      {127, 9, 8},      {128, 30, 8},      {129, 99, 8},      {131, 999, 8},   {132, 999, 1024},
      {133, 999, 256},  {135, 999, 16},   {136, 999, 1024},  {137, 999, 32},    {140, 999, 64},  {142, 999, 128},
      {144, 99, 8},     {154, 9, 8},      {155, 99, 8},      {156, 999, 2048},  {157, 999, 1024},
      {158, 9, 8},      {160, 99, 1024},  {162, 99, 8},      {164, 9999, 32},   {254, 1, 1024},
  };
  PartyWorld w;
  for (const auto& c : cases) {
    EXPECT_EQ(ItemStackLimitOfType(c.type), c.limit) << c.type;
    EXPECT_EQ(ItemTypeCategory(c.type), c.category) << c.type;
  }
  w.Item(12, 126);
  EXPECT_EQ(ItemStackLimit(w.scene, 12), 3);
  EXPECT_EQ(ItemStackLimit(w.scene, -1), 9999);
  EXPECT_EQ(ItemStackLimit(w.scene, 1116), 1);
}

TEST(PartyItems, ObtainingAndRemoving) {
  PartyWorld w;
  w.labelsFound = true;
  // An event item runs its script and never enters the bag.
  w.Labelled(50, 124, "ev_find");
  EXPECT_EQ(ItemObtain(w.scene, 50, true), 0);
  EXPECT_EQ(w.scene->save.bag.count[50], 0);
  ASSERT_EQ(w.scriptCalls.size(), 1u);
  EXPECT_EQ(w.scriptCalls[0].first, "item:ev_find");
  // At the stack limit the count stays and the call still succeeds.
  w.Item(60, 125);
  EXPECT_EQ(ItemObtain(w.scene, 60, true), 61);
  EXPECT_EQ(ItemObtain(w.scene, 60, true), 61);
  EXPECT_EQ(w.scene->save.bag.count[60], 1);
  // Type 0 and indexes without an entry add nothing.
  EXPECT_EQ(ItemObtain(w.scene, 61, true), 0);
  EXPECT_EQ(ItemObtain(w.scene, 1116, true), 0);
  EXPECT_EQ(ItemObtain(w.scene, -1, true), 0);
  // Removing more than there is stops at 0.
  w.Item(70, 129);
  w.scene->save.bag.count[70] = 3;
  EXPECT_EQ(RemoveItem(w.scene, 70, 5), 0);
  EXPECT_EQ(RemoveItem(w.scene, 70, 1), 0);
  EXPECT_EQ(RemoveItem(w.scene, 1116, 1), 0);
}

// The last copy of a unique entry gives the entry back unless a member wears it as weapon or
// armour; shields, accessories and costumes do not hold it.
TEST(PartyItems, UniqueEntriesAreWipedUnlessWornAsWeaponOrArmour) {
  const struct {
    const char* name;
    int32_t slot;  // equipment slot of member 4, -1 none
    bool wiped;
  } cases[] = {{"not worn", -1, true}, {"weapon", 0, false}, {"armour", 1, false}, {"shield", 2, true},
               {"accessory", 3, true}, {"accessory 2", 4, true}};
  for (const auto& c : cases) {
    PartyWorld w;
    w.Item(1003, 2);
    int32_t state[4] = {};
    w.Entry(1003).extraState = state;
    w.scene->save.bag.count[1003] = 1;
    if (c.slot >= 0) w.scene->save.members[4].equipment[c.slot] = 1003;
    EXPECT_EQ(RemoveItem(w.scene, 1003, 1), 0) << c.name;
    const ItemEntry& e = w.Entry(1003);
    EXPECT_EQ(e.id == -1, c.wiped) << c.name;
    if (c.wiped) {
      EXPECT_EQ(e.type, 255) << c.name;
      EXPECT_EQ(e.name, nullptr) << c.name;
      EXPECT_EQ(e.extraState, state) << c.name;
      EXPECT_EQ(GetItemCount(w.scene, 1003), 0) << c.name;
    }
  }
  PartyWorld w;
  EXPECT_FALSE(ClearUniqueItemState(w.scene, 999));
  w.scene->save.bag.count[1010] = 1;
  EXPECT_FALSE(ClearUniqueItemState(w.scene, 1010));
}

TEST(PartyItems, CountingCoversUniqueEntriesAndWhatJoinedMembersWear) {
  PartyWorld w;
  w.Item(80, 80);
  w.scene->save.bag.count[80] = 2;
  w.Entry(1001).id = 80;  // a unique entry standing for item 80
  EXPECT_EQ(GetItemCount(w.scene, 80), 3);
  EXPECT_EQ(GetItemCount(w.scene, 1001), 3);  // read at its id
  const struct {
    const char* name;
    bool joined;
    int32_t kind;  // costume kind, 3 = bank 1 kind 1, 4 = weapon slot
    int32_t counted;
  } cases[] = {{"kind 1", true, 1, 1},  {"kind 0", true, 0, 0},   {"kind 2", true, 2, 0},
               {"bank kind 1", true, 3, 1}, {"weapon", true, 4, 1}, {"not joined", false, 1, 0}};
  for (const auto& c : cases) {
    PartyWorld v;
    v.Item(80, 80);
    if (c.joined) v.Join(5);
    if (c.kind <= 2) v.scene->save.costumes.slot[5][c.kind] = 80;
    if (c.kind == 3) v.scene->save.costumeBanks.slot[5][1][1] = 80;
    if (c.kind == 4) v.scene->save.members[5].equipment[0] = 80;
    EXPECT_EQ(GetItemCount(v.scene, 80), c.counted) << c.name;
  }
  EXPECT_EQ(GetItemCount(w.scene, 1116), 0);
  EXPECT_EQ(GetItemCount(w.scene, -5), 0);
}

// Entries whose id lies outside the obtained table write no bit, and the save image's bytes
// on either side stay as they were.
TEST(PartyItems, ObtainedBitsStayInsideTheirTable) {
  for (int32_t id : {1004, 1115, -1, 5}) {
    PartyWorld w;
    w.Item(1050, 2);
    w.Entry(1050).id = id;
    SceneSaveArea& save = w.scene->save;
    std::memset(save.bag.count, 0x11, sizeof save.bag.count);
    std::memset(save.obtainedB.bits, 0x22, sizeof save.obtainedB.bits);
    std::memset(save.obtainedC.bits, 0x33, sizeof save.obtainedC.bits);
    save.bag.count[1050] = 0;
    EXPECT_EQ(ItemObtain(w.scene, 1050, true), 1051) << id;
    int32_t set = 0;
    for (uint8_t b : save.obtainedA.bits) set += b != 0;
    EXPECT_EQ(set, id == 5 ? 1 : 0) << id;
    if (id == 5) {
      EXPECT_EQ(save.obtainedA.bits[1], 0x04);
    }
    for (uint8_t b : save.obtainedB.bits) ASSERT_EQ(b, 0x22) << id;
    for (uint8_t b : save.obtainedC.bits) ASSERT_EQ(b, 0x33) << id;
    EXPECT_EQ(save.bag.count[1115], 0x1111) << id;
  }
}

TEST(PartyItems, RareItemsCallAMemberToSpeak) {
  PartyWorld w;
  w.Item(40, 130, 1);  // rare by flag
  w.Item(41, 130);
  w.Entry(41).value9 = 744;  // rare by value
  // Nobody in the first three places: no voice and no fault.
  EXPECT_EQ(ItemObtain(w.scene, 40, false), 41);
  EXPECT_TRUE(w.voices.empty());
  w.Member(0);
  w.Join(0);
  w.Order(0);
  hal::CrtSrand(1);
  for (int32_t tries = 0; tries < 20 && w.voices.empty(); ++tries) {
    w.scene->party.voiceCooldowns[0][4] = 0.0f;
    ItemObtain(w.scene, 41, false);
  }
  ASSERT_FALSE(w.voices.empty());
  EXPECT_EQ(w.voices[0], std::make_pair(1, 23));
  // Silent, or the quiet state bits: no voice.
  w.voices.clear();
  w.scene->party.voiceCooldowns[0][4] = 0.0f;
  w.context->sceneState = 0x200000;
  for (int32_t tries = 0; tries < 20; ++tries) ItemObtain(w.scene, 41, false);
  EXPECT_TRUE(w.voices.empty());
}

TEST(PartyItems, ItemEventsQueueTheirLabel) {
  PartyWorld w;
  w.labelsFound = true;
  FakePartyChr& leader = w.Member(0);
  w.Order(0);
  w.Labelled(130, 130, "camp:heal");
  w.Labelled(131, 130, std::string(59, 'a').c_str());  // "item:" + 59 = 64: one too many
  w.Labelled(132, 130, std::string(58, 'b').c_str());
  w.Labelled(133, 120, "wrong_type");
  for (int32_t i = 130; i <= 133; ++i) w.scene->save.bag.count[i] = 1;
  EXPECT_TRUE(ItemObtainEvent(w.scene, 130, nullptr));
  EXPECT_FALSE(ItemObtainEvent(w.scene, 131, nullptr));
  EXPECT_TRUE(ItemObtainEvent(w.scene, 132, nullptr));
  EXPECT_FALSE(ItemObtainEvent(w.scene, 133, nullptr));
  ASSERT_EQ(w.scriptCalls.size(), 2u);
  EXPECT_EQ(w.scriptCalls[0].first, "camp:heal");
  EXPECT_EQ(w.scriptCalls[0].second, leader.chr());
  EXPECT_EQ(w.scriptCalls[1].first, "item:" + std::string(58, 'b'));
  EXPECT_EQ(w.scene->save.bag.count[130], 1);  // the script takes it
  // A down user is refused; without a known label the item-used bit is set.
  leader.level.hp = 0.0f;
  EXPECT_FALSE(ItemObtainEvent(w.scene, 130, nullptr));
  leader.level.hp = 10.0f;
  w.labelsFound = false;
  EXPECT_FALSE(ItemObtainEvent(w.scene, 130, nullptr));
  EXPECT_EQ(w.scene->party.itemUsed & 1u, 1u);
  EXPECT_EQ(w.scriptCalls.size(), 2u);
}

TEST(PartyItemLog, ItemGetTextsAndTheirLines) {
  PartyWorld w;
  w.Item(7, 130, 1).name = "Rope";
  w.Entry(7).value7 = 33;
  w.Item(8, 130).name = "Herb";
  w.Entry(8).value7 = 4;
  FormatItemGetMessage(w.scene, 7, nullptr, nullptr);
  FormatItemGetMessage(w.scene, 8, "Got ", " x2");
  FormatItemGetMessage(w.scene, 1116, "never", nullptr);
  const ItemLog& log = w.scene->party.itemLog;
  EXPECT_EQ(log.write, 2);
  EXPECT_STREQ(log.lines[0].text, "#9S#993c#0H#6S#33IRope#0C");
  EXPECT_STREQ(log.lines[1].text, "Got #9S#999c#0H#6S#4IHerb#0C x2");
  EXPECT_EQ(log.lines[0].colour, 0xFFFFFFFFu);
  // A full ring pushes the head (and the shown line with it) along.
  ItemLog ring{};
  for (int32_t i = 0; i < 100; ++i) AddItemLogLine(&ring, false, "x", 1);
  EXPECT_EQ(ring.write, 0);
  EXPECT_EQ(ring.head, 1);
  EXPECT_EQ(ring.display, 1);
  AddItemLogLine(&ring, true, "hidden", 1);
  EXPECT_EQ(ring.write, 0);
}

TEST(PartyItemLog, TheTimerStartsAtOnceForManyLinesAndAfterAWaitForFew) {
  PartyWorld w;
  ItemLog& log = w.scene->party.itemLog;
  for (int32_t i = 0; i < 9; ++i) AddItemLogLine(&log, false, "line", 1);
  UpdateItemLog(w.scene);
  EXPECT_FLOAT_EQ(log.timer, 5.0f);

  PartyWorld v;
  ItemLog& one = v.scene->party.itemLog;
  AddItemLogLine(&one, false, "line", 1);
  for (int32_t i = 0; i < 90; ++i) UpdateItemLog(v.scene);
  EXPECT_FLOAT_EQ(one.timer, 0.0f);
  UpdateItemLog(v.scene);
  EXPECT_FLOAT_EQ(one.timer, 5.0f);
  // Five steps later the line leaves.
  for (int32_t i = 0; i < 5; ++i) UpdateItemLog(v.scene);
  EXPECT_EQ(one.display, 1);
  ClearItemLog(&one);
  EXPECT_EQ(one.write + one.head + one.display, 0);
}

TEST(PartyItems, BonusItemsAddTheirAmounts) {
  PartyWorld w;
  w.Equip(300, 135, 5, {{27, 5}, {3, 1}, {27, 2}});
  w.Equip(301, 135, 5, {{27, 10}});
  w.Equip(302, 2, 1, {{27, 99}});  // not a bonus item
  w.scene->party.bonusItems[0] = 300;
  w.scene->party.bonusItems[1] = 301;
  w.scene->party.bonusItems[2] = 302;
  EXPECT_EQ(GetEquipBonus(w.scene, 27), 7);  // flag 549 at 0 reads the first entry
  w.context->gameFlags[549] = 9;
  EXPECT_EQ(GetEquipBonus(w.scene, 27), 17);
  w.context->gameFlags[582] = 1;
  EXPECT_EQ(GetEquipBonus(w.scene, 27), 0);
}

}  // namespace
