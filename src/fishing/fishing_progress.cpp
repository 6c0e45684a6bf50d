#include "fishing/fishing_progress.h"

#include "fishing/fishing_field.h"
#include "fishing/fishing_system.h"

int32_t FishingVisitedSpotCount(const FishingSystem* system) {
  if (!system) return 0;
  int32_t found = 0;
  for (int32_t k = kFishSpotsCountedFirst; k <= kFishSpotsCountedLast; ++k)
    found += system->saved.spotStates[k].visited != 0 ? 1 : 0;
  return found;
}

void FishingSetTableValue(FishingSystem* system, int32_t n, int32_t value) {
  if (!system || n >= kFishAreaIds) return;
  if (n < 0) {
    for (uint32_t& state : system->areaStates) state = static_cast<uint32_t>(value);
  } else {
    system->areaStates[n] = static_cast<uint32_t>(value);
  }
  FishingSetSpotState(system, -1, 0, 0.0f);
}
