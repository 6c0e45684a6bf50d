// The fishing progress block and its packed form in the save image.
#include <cstring>

#include "fishing/fishing_system.h"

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

void Put16(uint8_t* b, int32_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* b, int32_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFFu);
  Put16(b, at + 2, v >> 16);
}
uint16_t Get16(const uint8_t* b, int32_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const uint8_t* b, int32_t at) { return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16; }

// Bit n of a bit array is bit n % 32 of word n / 32.
void PutBit(uint8_t* b, int32_t at, int32_t n, bool set) {
  if (!set) return;
  const int32_t word = at + n / 32 * 4;
  Put32(b, word, Get32(b, word) | 1u << (n % 32));
}
uint8_t GetBit(const uint8_t* b, int32_t at, int32_t n) { return (Get32(b, at + n / 32 * 4) >> (n % 32)) & 1u; }

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

void FishingRecordsClear(FishingSaved* saved) {
  std::memset(saved, 0, sizeof *saved);
  for (FishSpotState& spot : saved->spotStates)
    for (int32_t& slot : spot.slotMap) slot = kFishSlotNone;
  for (FishRankEntry& rank : saved->rankEntries) rank.rank = 1;
}

void FishingRecordsSave(const FishingSaved* saved, uint8_t* block) {
  std::memset(block, 0, kFishingBlockSize);
  Put32(block, 0, kFishingBlockVersion);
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
    Put16(block, kOffSpotArea + 2 * k, static_cast<uint32_t>(spot.areaId));
    for (int32_t c = 0; c < 3; ++c) Put32(block, kOffSpotPosition + 12 * k + 4 * c, FloatBits(spot.position[c]));
    Put32(block, kOffSpotRadius + 4 * k, FloatBits(spot.radius));
    block[kOffSpotFishCount + k] = static_cast<uint8_t>(spot.fishCount);
  }
  for (int32_t i = 0; i < kFishIds; ++i) {
    const FishRecord& fish = saved->fishRecords[i];
    for (int32_t j = 0; j < 4; ++j) {
      PutBit(block, kOffRewardGiven, 4 * i + j, fish.rewardGiven[j] != 0);
      Put16(block, kOffCatchAreas + 8 * i + 2 * j, static_cast<uint16_t>(fish.catchAreas[j]));
    }
    Put16(block, kOffCatchCount + 2 * i, static_cast<uint32_t>(fish.catchCount));
    Put16(block, kOffSizeRecord + 2 * i, static_cast<uint32_t>(fish.sizeRecord));
    block[kOffRecordHolder + i] = static_cast<uint8_t>(fish.recordHolder);
  }
  for (int32_t k = 0; k < kFishRankEntries; ++k) {
    const FishRankEntry& rank = saved->rankEntries[k];
    Put16(block, kOffRankCount + 2 * k, static_cast<uint32_t>(rank.catchCount));
    Put16(block, kOffRankProgress + 2 * k, static_cast<uint32_t>(rank.rankProgress));
    block[kOffRank + k] = static_cast<uint8_t>(rank.rank);
  }
  Put16(block, kOffMonsFish, static_cast<uint32_t>(saved->monsFishCount));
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
    spot.areaId = static_cast<int16_t>(Get16(block, kOffSpotArea + 2 * k));
    for (int32_t c = 0; c < 3; ++c) spot.position[c] = BitsFloat(Get32(block, kOffSpotPosition + 12 * k + 4 * c));
    spot.position[3] = 0.0f;
    spot.radius = BitsFloat(Get32(block, kOffSpotRadius + 4 * k));
    spot.fishCount = block[kOffSpotFishCount + k];
  }
  for (int32_t i = 0; i < kFishIds; ++i) {
    FishRecord& fish = saved->fishRecords[i];
    for (int32_t j = 0; j < 4; ++j) {
      fish.rewardGiven[j] = GetBit(block, kOffRewardGiven, 4 * i + j);
      fish.catchAreas[j] = static_cast<int16_t>(Get16(block, kOffCatchAreas + 8 * i + 2 * j));
    }
    fish.catchCount = Get16(block, kOffCatchCount + 2 * i);
    fish.sizeRecord = Get16(block, kOffSizeRecord + 2 * i);
    fish.recordHolder = block[kOffRecordHolder + i];
  }
  for (int32_t k = 0; k < kFishRankEntries; ++k) {
    FishRankEntry& rank = saved->rankEntries[k];
    rank.catchCount = Get16(block, kOffRankCount + 2 * k);
    rank.rankProgress = Get16(block, kOffRankProgress + 2 * k);
    rank.rank = block[kOffRank + k] == 0 ? 1 : block[kOffRank + k];
  }
  saved->monsFishCount = Get16(block, kOffMonsFish);
}
