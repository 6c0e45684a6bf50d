#include "fishing/fishing_progress.h"

#include "fishing/fishing_system.h"

int32_t FishingVisitedSpotCount(const FishingSystem* system) {
  if (!system) return 0;
  int32_t found = 0;
  for (int32_t k = 0; k < kFishSpotsCounted; ++k) found += system->saved.spotStates[k].visited != 0 ? 1 : 0;
  return found;
}

void FishingSetTableValue(FishingSystem* system, int32_t n, int32_t value) {
  if (!system) return;
  if (n < 0) {
    for (uint32_t& state : system->areaStates) state = static_cast<uint32_t>(value);
  } else if (n < kFishAreaIds) {
    system->areaStates[n] = static_cast<uint32_t>(value);
  }
  // The spots read the table when they are placed; the current map's spot table is filled by
  // the area change, so there is nothing placed to refresh yet.
}
