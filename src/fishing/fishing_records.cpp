// The fishing progress block and its packed form in the save image.
#include <cstring>

#include "fishing/fishing_system.h"
#include "libmisc/le_bytes.h"

namespace {

// Offsets of the packed block.
constexpr int32_t kOffVisited = 4;
constexpr int32_t kOffSlotCaught = 8;
constexpr int32_t kOffVoiced = 72;
constexpr int32_t kOffFishTaken = 76;
constexpr int32_t kOffSpotArea = 108;
constexpr int32_t kOffSpotPosition = 172;
constexpr int32_t kOffSpotRadius = 556;
constexpr int32_t kOffSpotFishCount = 684;
constexpr int32_t kOffSlotMap = 716;
constexpr int32_t kOffRewardGiven = 1228;
constexpr int32_t kOffCatchCount = 1340;
constexpr int32_t kOffCatchAreas = 1788;
constexpr int32_t kOffSizeRecord = 3580;
constexpr int32_t kOffRecordHolder = 4028;
constexpr int32_t kOffRankCount = 4252;
constexpr int32_t kOffRankProgress = 4292;
constexpr int32_t kOffRank = 4332;
constexpr int32_t kOffMonsFish = 4352;

// Bit n of a bit array is bit n % 32 of word n / 32.
void PutBit(uint8_t* b, int32_t at, int32_t n, bool set) {
  if (!set) return;
  const int32_t word = at + n / 32 * 4;
  WriteLeU32(b + word, ReadLeU32(b + word) | 1u << (n % 32));
}
uint8_t GetBit(const uint8_t* b, int32_t at, int32_t n) { return (ReadLeU32(b + at + n / 32 * 4) >> (n % 32)) & 1u; }

}  // namespace

void FishingRecordsClear(FishingSaved* saved) {
  std::memset(saved, 0, sizeof *saved);
  for (FishSpotState& spot : saved->spotStates)
    for (int32_t& slot : spot.slotMap) slot = kFishSlotNone;
  for (FishRankEntry& rank : saved->rankEntries) rank.rank = 1;
}

void FishingRecordsSave(const FishingSaved* saved, uint8_t* block) {
  std::memset(block, 0, kFishingBlockSize);
  WriteLeU32(block, kFishingBlockVersion);
  for (int32_t k = 0; k < kFishSpots; ++k) {
    const FishSpotState& spot = saved->spotStates[k];
    PutBit(block, kOffVisited, k, spot.visited != 0);
    PutBit(block, kOffVoiced, k, spot.voiced != 0);
    for (int32_t j = 0; j < kFishSlotsPerSpot; ++j) {
      PutBit(block, kOffSlotCaught, 16 * k + j, spot.slotCaught[j] != 0);
      const int32_t slot = spot.slotMap[j];
      block[kOffSlotMap + 16 * k + j] = static_cast<uint8_t>(slot == kFishSlotNone ? 0 : slot + 1);
    }
    block[kOffFishTaken + k] = static_cast<uint8_t>(spot.fishTaken);
    WriteLeU16(block + kOffSpotArea + 2 * k, static_cast<uint16_t>(spot.areaId));
    for (int32_t c = 0; c < 3; ++c) WriteLeF32(block + kOffSpotPosition + 12 * k + 4 * c, spot.position[c]);
    WriteLeF32(block + kOffSpotRadius + 4 * k, spot.radius);
    block[kOffSpotFishCount + k] = static_cast<uint8_t>(spot.fishCount);
  }
  for (int32_t i = 0; i < kFishIds; ++i) {
    const FishRecord& fish = saved->fishRecords[i];
    for (int32_t j = 0; j < 4; ++j) {
      PutBit(block, kOffRewardGiven, 4 * i + j, fish.rewardGiven[j] != 0);
      WriteLeU16(block + kOffCatchAreas + 8 * i + 2 * j, static_cast<uint16_t>(fish.catchAreas[j]));
    }
    WriteLeU16(block + kOffCatchCount + 2 * i, static_cast<uint16_t>(fish.catchCount));
    WriteLeU16(block + kOffSizeRecord + 2 * i, static_cast<uint16_t>(fish.sizeRecord));
    block[kOffRecordHolder + i] = static_cast<uint8_t>(fish.recordHolder);
  }
  for (int32_t k = 0; k < kFishRankEntries; ++k) {
    const FishRankEntry& rank = saved->rankEntries[k];
    WriteLeU16(block + kOffRankCount + 2 * k, static_cast<uint16_t>(rank.catchCount));
    WriteLeU16(block + kOffRankProgress + 2 * k, static_cast<uint16_t>(rank.rankProgress));
    block[kOffRank + k] = static_cast<uint8_t>(rank.rank);
  }
  WriteLeU16(block + kOffMonsFish, static_cast<uint16_t>(saved->monsFishCount));
}

void FishingRecordsLoad(FishingSaved* saved, const uint8_t* block) {
  for (int32_t k = 0; k < kFishSpots; ++k) {
    FishSpotState& spot = saved->spotStates[k];
    spot.visited = GetBit(block, kOffVisited, k);
    spot.voiced = GetBit(block, kOffVoiced, k);
    for (int32_t j = 0; j < kFishSlotsPerSpot; ++j) {
      spot.slotCaught[j] = GetBit(block, kOffSlotCaught, 16 * k + j);
      // A damaged byte past the 16 area slots names no slot.
      const uint8_t stored = block[kOffSlotMap + 16 * k + j];
      spot.slotMap[j] = stored == 0 || stored > kFishSlotsPerSpot ? kFishSlotNone : stored - 1;
    }
    spot.fishTaken = block[kOffFishTaken + k];
    spot.areaId = static_cast<int16_t>(ReadLeU16(block + kOffSpotArea + 2 * k));
    for (int32_t c = 0; c < 3; ++c) spot.position[c] = ReadLeF32(block + kOffSpotPosition + 12 * k + 4 * c);
    spot.position[3] = 0.0f;
    spot.radius = ReadLeF32(block + kOffSpotRadius + 4 * k);
    spot.fishCount = block[kOffSpotFishCount + k];
  }
  for (int32_t i = 0; i < kFishIds; ++i) {
    FishRecord& fish = saved->fishRecords[i];
    for (int32_t j = 0; j < 4; ++j) {
      fish.rewardGiven[j] = GetBit(block, kOffRewardGiven, 4 * i + j);
      fish.catchAreas[j] = static_cast<int16_t>(ReadLeU16(block + kOffCatchAreas + 8 * i + 2 * j));
    }
    fish.catchCount = ReadLeU16(block + kOffCatchCount + 2 * i);
    fish.sizeRecord = ReadLeU16(block + kOffSizeRecord + 2 * i);
    fish.recordHolder = block[kOffRecordHolder + i];
  }
  for (int32_t k = 0; k < kFishRankEntries; ++k) {
    FishRankEntry& rank = saved->rankEntries[k];
    rank.catchCount = ReadLeU16(block + kOffRankCount + 2 * k);
    rank.rankProgress = ReadLeU16(block + kOffRankProgress + 2 * k);
    rank.rank = block[kOffRank + k] == 0 ? 1 : block[kOffRank + k];
  }
  saved->monsFishCount = ReadLeU16(block + kOffMonsFish);
}
