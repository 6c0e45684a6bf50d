#include "fishing/fishing_area.h"

#include <cstring>

#include "game/side_modes.h"

namespace {
FishingArea g_area;
}  // namespace

FishingArea& GetFishingArea() { return g_area; }

FishingSystem* FishingSystemOf(const GameContext* context) {
  return context && g_area.contextOwner == context ? &g_area.contextSystem : nullptr;
}

void CountMonsterCatch(FishingSystem* system) {
  int32_t& n = system->saved.monsFishCount;
  n = n + 1 < 0 ? 0 : (n + 1 > kFishMonsterMax ? kFishMonsterMax : n + 1);
}

void FillFishingModeHooks(SideModeHooks* hooks) {
  hooks->contextInit = [](GameContext* context) {
    g_area.contextOwner = context;
    // A table that does not load leaves its lookups on their defaults.
    FishingSystemInit(&g_area.contextSystem, context);
  };
  hooks->contextRelease = [](GameContext* context) {
    if (FishingSystem* system = FishingSystemOf(context)) FishingSystemRelease(system);
    if (g_area.contextOwner == context) g_area.contextOwner = nullptr;
  };
  hooks->readSaveBlock = [](GameContext* context, const uint8_t* block) {
    if (FishingSystem* system = FishingSystemOf(context)) {
      std::memset(static_cast<void*>(&system->saved), 0, sizeof system->saved);
      FishingRecordsLoad(&system->saved, block);
    }
  };
  hooks->writeSaveBlock = [](const GameContext* context, uint8_t* block) {
    if (const FishingSystem* system = FishingSystemOf(context)) FishingRecordsSave(&system->saved, block);
  };
  hooks->countMonsterCatch = [](GameContext* context) {
    if (FishingSystem* system = FishingSystemOf(context)) CountMonsterCatch(system);
  };
  hooks->fishingRuns = [](const GameContext* context) { return IsFishingActive(context); };
}
