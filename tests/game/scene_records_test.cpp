#include "game/scene_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "table/item_table.h"
#include "game/map_regions.h"
#include "table/item_tables.h"
#include "game/scene_achievements.h"
#include "support/watchdog.h"

namespace {

class RecordsTest : public testing::Test {
 protected:
  RecordsTest() {
    ResetGameArea();
    GameContext* c = context.get();
    for (int32_t& e : c->achievements) e = -1;
    scene->context = c;
    c->scene = scene.get();
    GetGameArea().partyScene = scene.get();
  }
  ~RecordsTest() override {
    GetSealRegionData() = SealRegionData{};
    ResetGameArea();
  }

  int32_t& Flag(int32_t n) { return context->gameFlags[n]; }
  int32_t Queued() const {
    int32_t n = 0;
    for (int32_t e : context->achievements) n += e != -1;
    return n;
  }
  bool InQueue(int32_t id) const {
    for (int32_t e : context->achievements)
      if (e == id) return true;
    return false;
  }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
};

TEST_F(RecordsTest, RatesFollowTheOneRule) {
  struct Case {
    const char* what;
    int32_t done, total, rate;
  };
  const Case cases[] = {
      {"nothing eligible", 0, 0, 1000}, {"7 of 8", 7, 8, 875},   {"all", 40, 40, 1000},
      {"none of 8", 0, 8, 0},           {"over-full", 9, 8, 1000}, {"negative total", 3, -1, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletionRate(c.done, c.total), c.rate) << c.what;
}

TEST_F(RecordsTest, ItemRateCountsListedCollectionItemsOnly) {
  EXPECT_EQ(GetItemCompletionRate(scene.get(), nullptr, nullptr), 1000) << "no table: nothing eligible";
  std::vector<ItemEntry> items(kItemCount);
  for (ItemEntry& e : items) e.id = -1;
  context->items->entries = items.data();
  for (int32_t i = 0; i < 8; ++i) {
    items[i].id = i;
    items[i].type = 140;
    items[i].flags = 2;
  }
  items[8] = items[0];
  items[8].flags = 2 | 4;  // hidden
  items[9] = items[0];
  items[9].type = 1;       // not a collection type
  for (int32_t i = 0; i < 7; ++i) scene->save.obtainedA.bits[i / 4] |= static_cast<uint8_t>(1u << (2 * (i % 4)));
  int32_t done = -1, total = -1;
  EXPECT_EQ(GetItemCompletionRate(scene.get(), &done, &total), 875);
  EXPECT_EQ(done, 7);
  EXPECT_EQ(total, 8);
  context->items->entries = nullptr;
}

TEST_F(RecordsTest, NoteCategoriesCountTheirFlags) {
  int32_t done = 0, total = 0;
  for (int32_t f = 4301; f < 4340; ++f) Flag(f) = 98;
  Flag(4340) = 97;  // not 98: does not count
  EXPECT_EQ(GetNoteRate08(scene.get(), &done, &total), 975);
  EXPECT_EQ(total, 40);
  Flag(4340) = 98;
  EXPECT_EQ(GetNoteRate08(scene.get(), &done, &total), 1000);
  Flag(5051) = 1;
  EXPECT_EQ(GetNoteRate18(scene.get(), &done, &total), 31);
  for (int32_t f = 9101; f <= 9220; ++f) Flag(f) = 1;
  EXPECT_EQ(GetNoteRate16(scene.get(), nullptr, nullptr), 1000);
  EXPECT_EQ(GetNoteRate17(scene.get(), &done, &total), 0);
  EXPECT_EQ(total, 44);
}

TEST_F(RecordsTest, RematchRecordsPackIntoTwelveBitFields) {
  ASSERT_TRUE(SetRematchRecord(scene.get(), 1, int64_t{12} << 32));
  // Record 1 sits at bits 12-23 of flag 9850: cleared 8 at 12-15, grade 8 at 16-19.
  EXPECT_EQ(Flag(9850), (8 << 12) | (8 << 16));
  ASSERT_TRUE(SetRematchRecord(scene.get(), 0, (int64_t{3} << 32)));
  EXPECT_EQ(Flag(9850) & 0xFF, 1 | (3 << 4));
  // Record 2 crosses into flag 9851; a negative count stores 0 and the low word clears it.
  ASSERT_TRUE(SetRematchRecord(scene.get(), 2, (int64_t{7} << 32) | 1));
  EXPECT_EQ((static_cast<uint32_t>(Flag(9850)) >> 24) & 0xFu, 1u);
  EXPECT_EQ(Flag(9850) >> 28 & 0xF, 4);
  ASSERT_TRUE(SetRematchRecord(scene.get(), 3, -1));
  EXPECT_EQ(Flag(9851) & 0xFF, 0);
  EXPECT_FALSE(SetRematchRecord(scene.get(), 5, 0));
  int32_t done = 0, total = 0;
  GetRematchRate(scene.get(), &done, &total);
  EXPECT_EQ(total, 31);
  EXPECT_EQ(done, 3 + 8 + 4 + 1);
}

TEST_F(RecordsTest, QuestChainsAreCutAtSixtyFourLinks) {
  // One head (known to the notes) with a chain of 70 successors: the walk stops at the 64th
  // successor (end id 5, reached step 1) and never sees the real end (id 6, step 3).
  std::vector<QuestRecord> quests(71);
  for (int32_t i = 0; i < 71; ++i)
    quests[i] = QuestRecord{101, i == 0 ? -1 : i - 1, i + 1 < 71 ? i + 1 : -1, 3, 0, {}, i};
  quests[0].id = 100;
  quests[64].id = 5;
  quests[70].id = 6;
  RecordSources& src = GetRecordSources();
  src.quests = quests.data();
  src.questCount = 71;
  src.noteEntry = [](int32_t id, int32_t, int32_t) { return id == 100; };
  src.keyedFlag = [](GameContext*, int32_t key) { return key == 64 ? 1 : key == 70 ? 3 : 0; };
  int32_t done = 0, total = 0;
  EXPECT_EQ(GetQuestCompletionRate(scene.get(), 1, &done, &total), 500);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(done, 2);
  src = RecordSources{};
}

TEST_F(RecordsTest, MapRateWithoutCellsIsZeroNotComplete) {
  EXPECT_EQ(GetMapCompletionRate(scene.get()), 0);
  const int32_t maps[] = {3, 900};
  SealRegion regions[3] = {};
  regions[0].mapId = 3;
  regions[0].blockTotal = 0;
  GetSealRegionData() = SealRegionData{1, regions, nullptr, 0, nullptr};
  GetRecordSources().minimapMaps = maps;
  GetRecordSources().minimapCount = 2;
  EXPECT_EQ(GetMapCompletionRate(scene.get()), 0) << "0 cells of 0";
  regions[0].blockTotal = 8;
  regions[0].explored = 7;
  EXPECT_EQ(GetMapCompletionRate(scene.get()), 87500);
  regions[0].explored = 8;
  EXPECT_EQ(GetMapCompletionRate(scene.get()), 100000);
  GetRecordSources() = RecordSources{};
}

TEST_F(RecordsTest, MapCountsSumTheMinimapMapsOfTheirOwnTable) {
  const int32_t maps[] = {3, 5, 900};
  const MapCountRecord completion[] = {{3, 2}, {5, 4}, {900, 7}, {7, 9}};
  const MapCountRecord markers[] = {{5, 3}};
  GetRecordSources().minimapMaps = maps;
  GetRecordSources().minimapCount = 3;
  GetRecordSources().mapCountsA = completion;
  GetRecordSources().mapCountsACount = 4;
  GetRecordSources().mapCountsB = markers;
  GetRecordSources().mapCountsBCount = 1;
  CRWLock::Init(&scene->markerLock);
  const struct {
    int16_t kind;
    int32_t map;
  } placed[] = {{27, 3}, {27, 5}, {3, 5}, {16, 5}, {4, 5}, {3, 3}, {27, 7}, {27, 900}};
  int32_t slot = 0;
  for (const auto& p : placed) {
    scene->save.markers[slot].kind = p.kind;
    scene->save.markers[slot++].mapNumber = p.map;
  }
  // Map 900 lies past the record ids and map 7 is not on the minimap: neither counts.
  int32_t done = -1, total = -1;
  GetMapCompletionCounts(scene.get(), &done, &total);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(total, 6);
  GetMapMarkerCounts(scene.get(), &done, &total);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(total, 3);
  GetMapMarkerCounts(nullptr, &done, &total);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(total, 0);
  CRWLock::Release(&scene->markerLock);
  GetRecordSources() = RecordSources{};
}

TEST_F(RecordsTest, MoneyRecordOnlyRises) {
  scene->save.money = 500;
  UpdateMoneyRecord(scene.get());
  EXPECT_EQ(Flag(9901), 500);
  scene->save.money = 100;
  UpdateMoneyRecord(scene.get());
  EXPECT_EQ(Flag(9901), 500);
}

// ---- Achievements ---------------------------------------------------------------------------

TEST_F(RecordsTest, QueueKeepsOneEntryPerId) {
  EXPECT_TRUE(QueueAchievement(context.get(), 24));
  EXPECT_TRUE(QueueAchievement(context.get(), 24));
  EXPECT_EQ(Queued(), 1);
  EXPECT_FALSE(QueueAchievement(context.get(), 54));
  for (int32_t i = 0; i < 54; ++i) QueueAchievement(context.get(), i);
  EXPECT_EQ(Queued(), 54);
}

TEST_F(RecordsTest, FlashGuardCounterStopsAt9999) {
  Flag(9903) = 9999;
  CountFlashGuard(scene.get());
  EXPECT_EQ(Flag(9903), 9999);
  EXPECT_TRUE(InQueue(24));
  Flag(9903) = 10;
  context->achievements[0] = -1;
  CountFlashGuard(scene.get());
  EXPECT_EQ(Flag(9903), 11);
  EXPECT_EQ(Queued(), 0) << "below 100";
}

TEST_F(RecordsTest, PostLoadHoldBlocksConditionsUntilAKey) {
  context->unlockBlocked = 1;
  Flag(9902) = 30000000;
  CheckDistanceAchievement(scene.get());
  EXPECT_EQ(Queued(), 0);
  ClearAchievementHoldOnInput(context.get(), false);
  EXPECT_EQ(context->unlockBlocked, 1);
  // The note-set check does not consult the hold.
  for (int32_t f = 5301; f <= 5321; ++f) Flag(f) = 1;
  CheckNoteSetAchievement(scene.get());
  EXPECT_TRUE(InQueue(12));
  ClearAchievementHoldOnInput(context.get(), true);
  CheckDistanceAchievement(scene.get());
  EXPECT_TRUE(InQueue(7));
  // An unlocked id is not queued again.
  context->unlocked[38] = 1;
  Flag(9510) = 1;
  CheckFlag9510Achievement(scene.get());
  EXPECT_FALSE(InQueue(38));
}

TEST_F(RecordsTest, HandOverWaitsForTheSceneAndTheFade) {
  struct Case {
    uint32_t state;
    float level;
    int32_t kind;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0.0f, 0, true},  {0x400u, 0.0f, 0, false}, {0x200u, 0.0f, 0, true}, {0, 0.0f, 6, false}, {0, 3.0f, 4, true},
      {0, 3.0f, 2, false}, {0, 0.0f, 10, false},     {0, 3.0f, 10, false},
  };
  for (const Case& c : cases) {
    context->sceneState = c.state;
    context->fade.level = c.level;
    context->fade.kind = c.kind;
    EXPECT_EQ(AchievementHandOverAllowed(context.get()), c.allowed) << c.state << " " << c.level << " " << c.kind;
  }
  // Without a scene the state bits do not matter.
  context->scene = nullptr;
  context->sceneState = 0x200401u;
  context->fade = ScreenFade{};
  EXPECT_TRUE(AchievementHandOverAllowed(context.get()));
}

TEST_F(RecordsTest, CharacterTimeChecksRunOnTheirFramePhase) {
  Flag(9909) = 324000;
  context->frameCounter = 6;
  CheckCharacterTimeAchievementOfKind(scene.get(), 12);
  EXPECT_EQ(Queued(), 0);
  context->frameCounter = 32 + 7;
  CheckCharacterTimeAchievementOfKind(scene.get(), 12);
  EXPECT_TRUE(InQueue(33)) << "kind 12 is slot 1, achievement 33";
  CheckCharacterTimeAchievementOfKind(scene.get(), 7);
  EXPECT_EQ(Queued(), 1);
}

TEST_F(RecordsTest, MonsterMeetingsStopAtAHundred) {
  EXPECT_EQ(RecordMonsterEntry(scene.get(), 0x100100), 0);
  EXPECT_EQ(RecordMonsterEntry(scene.get(), 0xFFFFF), 0);
  const MonsterNoteRecord notes[] = {{0x100001, 1}, {0x100002, 1}, {0x100003, 0}};
  GetRecordSources().monsterNotes = notes;
  GetRecordSources().monsterNoteCount = 3;
  EXPECT_EQ(RecordMonsterEntry(scene.get(), 0x100001), 1);
  EXPECT_EQ(Queued(), 0) << "one of two listed monsters met";
  for (int32_t i = 0; i < 120; ++i) RecordMonsterEntry(scene.get(), 0x100002);
  EXPECT_EQ(scene->services.meetCount[2], 100);
  EXPECT_EQ(scene->services.seenWords[2] & 0x3F, 0x3F);
  EXPECT_TRUE(InQueue(5));
  GetRecordSources() = RecordSources{};
}

TEST(AchievementQueueThreads, EightWorkersLoseNoIdBelowCapacity) {
  auto context = std::make_unique<GameContext>();
  Watchdog dog(60, "achievement queue workers");
  for (int32_t round = 0; round < 50; ++round) {
    for (int32_t& e : context->achievements) e = -1;
    std::vector<std::thread> workers;
    for (int32_t w = 0; w < 8; ++w) {
      workers.emplace_back([&context, w] {
        // Each worker queues its own six ids and two shared ones.
        for (int32_t k = 0; k < 6; ++k) QueueAchievement(context.get(), w * 6 + k);
        QueueAchievement(context.get(), 48 + (w & 1));
      });
    }
    for (std::thread& t : workers) t.join();
    std::vector<int32_t> seen(54, 0);
    for (int32_t e : context->achievements)
      if (e >= 0) seen[e] += 1;
    for (int32_t id = 0; id < 50; ++id) ASSERT_EQ(seen[id], 1) << "id " << id << " round " << round;
  }
}

}  // namespace

TEST_F(RecordsTest, InventoryListGroupsListedItemsByCategory) {
  std::vector<ItemEntry> items(kItemCount);
  context->items->entries = items.data();
  auto item = [&](int32_t pos, int32_t index, uint8_t type, uint32_t flags, bool have) {
    items[index].type = type;
    items[index].flags = flags;
    context->items->refs[pos] = ItemRef{&items[index], index};
    if (have) scene->save.obtainedA.bits[index / 4] |= static_cast<uint8_t>(1u << (2 * (index % 4)));
  };
  item(0, 10, 140, 2, true);
  item(1, 11, 141, 2, false);
  item(2, 12, 150, 2, true);     // no category holds type 150: the id-18 category takes it
  item(3, 13, 0, 2, true);       // type 0 stays out of the id-18 category
  item(4, 850, 140, 2, true);    // index 840 and above is not listed
  item(5, 14, 140, 2 | 4, true); // hidden
  item(6, 15, 140, 0, true);     // not listed
  int32_t values[] = {140, 141};
  InvEntry categories[20] = {};
  categories[0].values = &values[0];
  categories[0].valueCount = 1;
  categories[0].first = 1;
  categories[1].values = &values[1];
  categories[1].valueCount = 1;
  categories[1].first = 3;
  context->inventory->entries = categories;
  context->inventory->count = 2;

  int32_t totals[kInventoryCategories], got[kInventoryCategories], ids[kInventoryCategories];
  int32_t list[kInventoryListItems];
  int32_t used = -1, count = -1;
  EXPECT_EQ(BuildInventoryList(scene.get(), totals, got, ids, &used, list, &count), 3);
  EXPECT_EQ(std::vector<int32_t>(totals, totals + 4), (std::vector<int32_t>{1, 1, 1, 0}));
  EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{1, 3, 18}));
  EXPECT_EQ(used, 3);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int32_t>(list, list + 3), (std::vector<int32_t>{10, -1, 12}));
  // Every output may be left out.
  EXPECT_EQ(BuildInventoryList(scene.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 3);

  // Twenty categories: the first 19 are used, and with none of id 18 there is no room for one.
  for (int32_t j = 2; j < 20; ++j) categories[j] = categories[0];
  context->inventory->count = 20;
  testing::internal::CaptureStderr();
  BuildInventoryList(scene.get(), totals, nullptr, ids, &used, list, &count);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("NumInventoryList is over"), std::string::npos) << log;
  EXPECT_EQ(used, 19);  // 18 categories of type 140 each hold item 10, one of 141 item 11
  EXPECT_EQ(count, 19);
  EXPECT_EQ(ids[18], 1);

  *context->inventory = InvTable{};
  context->items->entries = nullptr;
}
