#include "defence/intercept_stage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "defence/intercept_battle.h"
#include "game/game_area.h"
#include "game/game_area_reset.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/fake_intercept_chars.h"
#include "support/temp_dir.h"
#include "table/script_text.h"
#include "writers/fishing_writers.h"

namespace intercept_stage_test {
namespace {

using fishing_files::StageRow;

class InterceptStageTest : public testing::Test {
 protected:
  InterceptStageTest() : dir_("InterceptStage"), scripts_(std::make_unique<ScrOperatorBase>()) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    ResetGameArea();
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    // The symbols come from the files the text includes.
    dir_.Write("script/inccc3.scp", "#include \"script/intsyms.scp\"\r\n");
    dir_.Write("script/intsyms.scp", "#define STAGE_FOREST 7\r\n#define ITEM_HERB 300\r\n");
  }
  ~InterceptStageTest() override {
    CInterceptStage::Clear(&table_);
    scripts_->Shutdown();
    ResetGameArea();
  }
  void WriteTable(const std::vector<StageRow>& rows, const ccsv::Rows& raw = {}) {
    dir_.Write("text/intstage.tbb", fishing_files::StageTableFile(fishing_files::StageTable(rows, raw)));
  }
  bool Load() { return CInterceptStage::Init(&table_, scripts_.get(), "text/intstage.csv"); }

  TempDir dir_;
  std::unique_ptr<ScrOperatorBase> scripts_;
  CInterceptStage table_{};
};

StageRow Forest() {
  StageRow r;
  r.id = "STAGE_FOREST";
  r.kind = "6";
  r.texts = {"Forest", "", "Hold the grove"};
  r.waveScript = "intercept/forest.csv";
  r.waveTotal = "5";
  r.crystalTarget = "9";
  r.crystalParam = "10";
  r.value11 = "11";
  r.picture = "forest";
  r.tiers[0] = {"50", {"ITEM_HERB", "301", "0"}, {"1", "2", "3"}};
  r.tiers[2].items = {"0x20", "", ""};
  r.supportLevels[0] = "2";
  r.supportLevels[19] = "4";  // column 60
  r.extras[1] = {"63", "ITEM_HERB", "5"};
  return r;
}

TEST_F(InterceptStageTest, RowsColumnsTextsAndSymbolsFillTheEntries) {
  StageRow bare;
  bare.id = "3";
  bare.kind = "4";
  StageRow twin = bare;
  twin.kind = "9";
  twin.texts[0] = "Second";
  WriteTable({Forest(), bare, twin}, {{"//7", "Comment"}, {" 8", "Spaced"}, {"", "NoId"}});
  ASSERT_TRUE(Load());
  ASSERT_EQ(table_.count, 3);  // the comment, spaced and empty-id rows take no entry
  const StageEntry* forest = FindStageEntry(&table_, 7);
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(forest->kind, 6);
  EXPECT_STREQ(StageText(&table_, forest->texts[0]), "Forest");
  EXPECT_EQ(forest->texts[1], 0);
  EXPECT_STREQ(StageText(&table_, forest->texts[2]), "Hold the grove");
  EXPECT_STREQ(StageText(&table_, forest->waveScript), "intercept/forest.csv");
  EXPECT_STREQ(StageText(&table_, forest->picture), "forest");
  EXPECT_EQ(forest->waveTotal, 5);
  EXPECT_EQ(forest->crystalTarget, 9);
  EXPECT_EQ(forest->crystalParam, 10);
  EXPECT_EQ(forest->value11, 11);
  EXPECT_EQ(forest->tiers[0].threshold, 50);
  EXPECT_EQ(forest->tiers[0].items[0], 300);  // a symbol
  EXPECT_EQ(forest->tiers[0].items[1], 301);
  EXPECT_EQ(forest->tiers[0].counts[2], 3);
  EXPECT_EQ(forest->tiers[2].items[0], 0x20);
  EXPECT_EQ(forest->supportLevels[0], 2);
  // Column 60 is both the last supporter's level and the first extra value.
  EXPECT_EQ(forest->supportLevels[19], 4);
  EXPECT_EQ(forest->extraValues[0], 4);
  EXPECT_EQ(forest->extraValues[1], 63);
  EXPECT_EQ(forest->extraItems[1], 300);
  EXPECT_EQ(forest->extraCounts[1], 5);
  // A stage without texts uses no string bytes; a twin id finds the first row.
  const StageEntry* bareEntry = FindStageEntry(&table_, 3);
  ASSERT_NE(bareEntry, nullptr);
  for (int32_t offset : {bareEntry->texts[0], bareEntry->texts[1], bareEntry->texts[2], bareEntry->waveScript,
                         bareEntry->text6, bareEntry->text7, bareEntry->picture}) {
    EXPECT_EQ(offset, 0);
    EXPECT_STREQ(StageText(&table_, offset), "");
  }
  EXPECT_EQ(CInterceptStage::GetKind(&table_, 3), 4);
  EXPECT_EQ(CInterceptStage::GetKind(&table_, 8), 0);
  EXPECT_EQ(FindStageEntry(&table_, 99), nullptr);
}

TEST_F(InterceptStageTest, AMissingTableIsLoggedAndLeavesItEmpty) {
  WriteTable({Forest()});
  ASSERT_TRUE(Load());
  const std::string log = CaptureStdout([&] { EXPECT_FALSE(CInterceptStage::Init(&table_, scripts_.get(), "text/none.csv")); });
  EXPECT_EQ(log, "!Err! Don't Open File \"text/none.csv\" in CInterceptStage::Init().\n\n");
  EXPECT_EQ(table_.entries, nullptr);
  EXPECT_EQ(table_.count, 0);
  EXPECT_EQ(CInterceptStage::GetKind(&table_, 7), 0);
}

class InterceptRewardsTest : public InterceptStageTest {
 protected:
  InterceptRewardsTest() {
    StageRow r;
    r.id = "1";
    r.kind = "1";
    const char* thresholds[] = {"100", "200", "300", "400"};
    for (int32_t t = 0; t < 4; ++t) {
      r.tiers[t].threshold = thresholds[t];
      r.tiers[t].items = {std::to_string(10 + t), std::to_string(20 + t), std::to_string(30 + t)};
      r.tiers[t].counts = {"1", "2", "3"};
    }
    r.extras[0] = {"", "40", "4"};
    r.extras[2] = {"", "41", "0"};
    r.extras[3] = {"", "42", "2"};
    WriteTable({r});
    EXPECT_TRUE(Load());
  }
  struct Result {
    int32_t tier = -9;
    int32_t ids[4] = {}, counts[4] = {}, pickIds[4] = {}, pickCounts[4] = {};
  };
  Result Rewards(int32_t score, int32_t storedRank, uint8_t mode = 0) {
    Result r;
    InterceptRewardInputs inputs{nullptr, storedRank, mode, 0, nullptr};
    ComputeInterceptRewards(&table_, inputs, 1, score, &r.tier, r.ids, r.counts, r.pickIds, r.pickCounts);
    return r;
  }
};

TEST_F(InterceptRewardsTest, TiersFixedRewardsAndPicks) {
  // Below every threshold tier 0 is still reached.
  hal::CrtSrand(5);
  Result low = Rewards(0, -1);
  EXPECT_EQ(low.tier, 0);
  EXPECT_EQ(low.ids[0], 10);
  EXPECT_EQ(low.counts[0], 1);
  EXPECT_EQ(low.ids[1], -1);
  EXPECT_EQ(low.pickIds[1], -1);
  // Rank code 3 (stored 1) keeps the fixed rewards of tiers 0 and 1 back.
  hal::CrtSrand(5);
  Result high = Rewards(1000, 0x13);
  EXPECT_EQ(high.tier, 3);
  const int32_t expectedIds[] = {-1, -1, 12, 13};
  for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(high.ids[t], expectedIds[t]) << t;
  EXPECT_EQ(high.counts[2], 1);
  // One pick per reached tier, between its second and third item, by the seeded generator.
  hal::CrtSrand(5);
  for (int32_t t = 0; t < 4; ++t) {
    const int32_t pick = hal::CrtRand() % 2;
    EXPECT_EQ(high.pickIds[t], (pick ? 30 : 20) + t) << t;
    EXPECT_EQ(high.pickCounts[t], pick ? 3 : 2) << t;
  }
  // No record (-1) gives every reached tier its fixed reward.
  EXPECT_EQ(Rewards(350, -1).ids[2], 12);
  EXPECT_EQ(Rewards(350, -1).tier, 2);
  // A retried battle and an unknown stage give nothing.
  EXPECT_EQ(Rewards(1000, -1, 2).tier, -1);
  Result none;
  InterceptRewardInputs inputs{};
  ComputeInterceptRewards(&table_, inputs, 99, 1000, &none.tier, none.ids, none.counts, none.pickIds, none.pickCounts);
  EXPECT_EQ(none.tier, -1);
  EXPECT_EQ(none.pickIds[0], -1);
}

// The counts come from the party's bag; an item without a table row stacks to 999.
TEST_F(InterceptRewardsTest, ItemsAtTheirStackLimitAreNoCandidates) {
  auto scene = std::make_unique<GameScene>();
  scene->save.bag.count[20] = 999;
  scene->save.bag.count[30] = 998;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    hal::CrtSrand(seed);
    Result r;
    InterceptRewardInputs inputs{nullptr, -1, 0, 0, scene.get()};
    ComputeInterceptRewards(&table_, inputs, 1, 0, &r.tier, r.ids, r.counts, r.pickIds, r.pickCounts);
    EXPECT_EQ(r.pickIds[0], 30) << seed;
  }
}

TEST_F(InterceptRewardsTest, ExtraRewardsNeedAStoryRunWithoutTheRewardWord) {
  auto battle = std::make_unique<InterceptBattle>();
  battle->stageTable = table_;
  battle->stageId = 1;
  battle->eventsEnabled = 1;
  struct Case {
    uint8_t story;
    int32_t word;
    uint8_t mode;
    int32_t flag;
  } const cases[] = {{1, 0, 0, 3}, {0, 0, 0, -1}, {1, 1, 0, -1}, {1, 0, 2, -1}};
  for (const Case& c : cases) {
    battle->eventsEnabled = c.story;
    InterceptRewardInputs inputs{battle.get(), -1, c.mode, c.word, nullptr};
    int32_t flag = 0, ids[4], counts[4];
    ComputeInterceptStageRewards(&table_, inputs, 1, &flag, ids, counts);
    EXPECT_EQ(flag, c.flag);
    if (c.flag != 3) continue;
    // Pairs with both parts above 0, packed to the front.
    EXPECT_EQ(ids[0], 40);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(ids[1], 42);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(ids[2], -1);
  }
  battle->stageTable = CInterceptStage{};
}

}  // namespace
}  // namespace intercept_stage_test
