// What the game's scripts set and read of the fishing progress: the found spots and the value
// table the fishing areas take their state from.
#pragma once
#include <cstdint>

struct FishingSystem;

// The fishing spots whose found flag is set, of spot ids 1 to 30.
constexpr int32_t kFishSpotsCountedFirst = 1;
constexpr int32_t kFishSpotsCountedLast = 30;
int32_t FishingVisitedSpotCount(const FishingSystem* system);
// Entry n (0 to 511) of the value table, or every entry for a negative n; an entry above 511
// changes nothing. The spots then take their state from the table again.
void FishingSetTableValue(FishingSystem* system, int32_t n, int32_t value);
