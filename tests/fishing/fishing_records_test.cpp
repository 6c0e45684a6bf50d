#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fishing/fishing_system.h"
#include "writers/fishing_writers.h"

namespace ff = fishing_files;

namespace {

std::unique_ptr<FishingSaved> Cleared() {
  auto saved = std::make_unique<FishingSaved>();
  FishingRecordsClear(saved.get());
  return saved;
}

std::vector<uint8_t> Save(const FishingSaved& saved) {
  std::vector<uint8_t> block(kFishingBlockSize, 0xCD);
  FishingRecordsSave(&saved, block.data());
  return block;
}

std::unique_ptr<FishingSaved> Load(const std::vector<uint8_t>& block) {
  auto saved = std::make_unique<FishingSaved>();
  FishingRecordsLoad(saved.get(), block.data());
  return saved;
}

TEST(FishingRecords, ClearingLeavesNoSlotsAndRankOne) {
  auto saved = std::make_unique<FishingSaved>();
  saved->fishRecords[3].catchCount = 5;
  saved->monsFishCount = 9;
  FishingRecordsClear(saved.get());
  EXPECT_EQ(saved->fishRecords[3].catchCount, 0);
  EXPECT_EQ(saved->monsFishCount, 0);
  EXPECT_EQ(saved->spotStates[31].slotMap[15], 255);
  EXPECT_EQ(saved->spotStates[0].areaId, 0);
  EXPECT_EQ(saved->rankEntries[19].rank, 1);
  EXPECT_EQ(saved->rankEntries[19].catchCount, 0);
}

// A hand-filled record packs byte for byte as the block's offset table lays it out.
TEST(FishingRecords, TheBlockPacksByteExactly) {
  auto saved = Cleared();
  ff::FishingBlockImage image;
  for (auto& row : image.slotMap) row.fill(0);
  image.rank.fill(1);
  FishSpotState& spot = saved->spotStates[1];
  spot.visited = 1;
  spot.voiced = 7;
  spot.slotCaught[3] = 1;
  spot.fishTaken = 0x1FF;
  spot.areaId = -3;
  spot.position[0] = 1.5f;
  spot.position[2] = -2.0f;
  spot.radius = 4.0f;
  spot.fishCount = 6;
  spot.slotMap[0] = 0;
  spot.slotMap[1] = 14;
  image.visited[1] = image.voiced[1] = image.slotCaught[1][3] = 1;
  image.fishTaken[1] = 0xFF;
  image.spotArea[1] = -3;
  image.position[1] = {1.5f, 0.0f, -2.0f};
  image.radius[1] = 4.0f;
  image.fishCount[1] = 6;
  image.slotMap[1][0] = 1;
  image.slotMap[1][1] = 15;
  saved->spotStates[31].slotCaught[15] = 1;
  image.slotCaught[31][15] = 1;
  FishRecord& fish = saved->fishRecords[223];
  fish.catchCount = 9999;
  fish.sizeRecord = 70000;
  fish.recordHolder = 5;
  fish.catchAreas[0] = 12;
  fish.catchAreas[3] = -1;
  fish.rewardGiven[2] = 1;
  image.catchCount[223] = 9999;
  image.sizeRecord[223] = 70000 & 0xFFFF;
  image.recordHolder[223] = 5;
  image.catchAreas[223] = {12, 0, 0, -1};
  image.rewardGiven[223][2] = 1;
  saved->rankEntries[4] = FishRankEntry{300, 70, 3};
  image.rankCount[4] = 300;
  image.rankProgress[4] = 70;
  image.rank[4] = 3;
  saved->monsFishCount = 1234;
  image.monsFishCount = 1234;
  const std::vector<uint8_t> block = Save(*saved);
  EXPECT_EQ(block, ff::FishingBlock(image));
  // The fixed points of the layout.
  EXPECT_EQ(block[0] | block[1] << 8, 259);
  EXPECT_EQ(block[4352] | block[4353] << 8, 1234);
  for (size_t i = 4354; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
}

TEST(FishingRecords, ARoundTripKeepsWhatFitsAndCutsTheRest) {
  auto saved = Cleared();
  saved->fishRecords[0].catchCount = 9999;
  saved->fishRecords[0].sizeRecord = 70000;
  saved->fishRecords[9].catchAreas[1] = -7;
  saved->spotStates[2].slotMap[0] = 0;
  saved->spotStates[2].slotMap[1] = 15;
  saved->spotStates[2].position[3] = 9.0f;
  saved->rankEntries[3].rank = 0;
  saved->rankEntries[5].rank = 4;
  saved->monsFishCount = 9999;
  auto back = Load(Save(*saved));
  EXPECT_EQ(back->fishRecords[0].catchCount, 9999);
  EXPECT_EQ(back->fishRecords[0].sizeRecord, 4464);
  EXPECT_EQ(back->fishRecords[9].catchAreas[1], -7);
  EXPECT_EQ(back->spotStates[2].slotMap[0], 0);
  EXPECT_EQ(back->spotStates[2].slotMap[1], 15);
  EXPECT_EQ(back->spotStates[2].slotMap[2], 255);
  EXPECT_EQ(back->spotStates[2].position[3], 0.0f);
  EXPECT_EQ(back->rankEntries[3].rank, 1);
  EXPECT_EQ(back->rankEntries[5].rank, 4);
  EXPECT_EQ(back->monsFishCount, 9999);
}

// A damaged slot map names no area slot beyond the sixteen.
TEST(FishingRecords, SlotMapBytesPastTheAreaSlotsLoadAsNone) {
  ff::FishingBlockImage image;
  struct Case {
    uint8_t stored;
    int32_t loaded;
  } const cases[] = {{0, 255}, {1, 0}, {16, 15}, {17, 255}, {200, 255}, {255, 255}};
  for (size_t i = 0; i < std::size(cases); ++i) image.slotMap[7][i] = cases[i].stored;
  image.rank[0] = 0;
  image.rank[1] = 9;
  image.spotArea[7] = -2;
  auto saved = Load(ff::FishingBlock(image));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(saved->spotStates[7].slotMap[i], cases[i].loaded) << int{cases[i].stored};
  EXPECT_EQ(saved->spotStates[7].areaId, -2);
  EXPECT_EQ(saved->rankEntries[0].rank, 1);
  EXPECT_EQ(saved->rankEntries[1].rank, 9);
}

}  // namespace
