#include "fishing/fishing_area.h"

#include <cstring>

#include "chara/char_mgr.h"
#include "fieldobj/fish_sign.h"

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

int32_t FishingPoseCode(const FishingSystem* system) {
  if (!system) return 0;
  const FishingSystem& f = *system;
  const int32_t state = f.fishingState.load(std::memory_order_relaxed);
  // The fight's phase is the player's action; the catch is read as its group (the pose's mode),
  // its kind (the stage), its size class (the step) and its flags. No state keeps the result
  // word, so the failed pose of result 7 never shows.
  const int32_t phase = f.playerAction, group = f.bout.fish.group, stage = f.bout.fish.kind;
  const int32_t step = f.bout.sizeClass, catchFlags = f.bout.fish.flags;
  constexpr int32_t result = 0;
  static constexpr int32_t kPhaseCodes[8] = {1, 3, 4, 2, 13, 14, 15, 16};
  if (state == 14 || state == 15 || state == 16) return phase >= 0 && phase < 8 ? kPhaseCodes[phase] : 0;
  if (state == 17 || state == 19) {
    if (group == 1) return stage == 3 ? 12 : step <= 0 ? 5 : step == 1 ? 6 : 7;
    if (group == 2) return (catchFlags & 2) ? 18 : 9;
    if (group == 3) return 11;
    return 0;
  }
  if ((state == 12 || state == 18) && result == 7) return 17;
  return 0;
}

void FishingSide::ContextInit(GameContext* context) {
  g_area.contextOwner = context;
  // A table that does not load leaves its lookups on their defaults.
  FishingSystemInit(&g_area.contextSystem, context);
}

void FishingSide::ContextRelease(GameContext* context) {
  if (FishingSystem* system = FishingSystemOf(context)) FishingSystemRelease(system);
  if (g_area.contextOwner == context) g_area.contextOwner = nullptr;
}

void FishingSide::ReadSaveBlock(GameContext* context, const uint8_t* block) {
  if (FishingSystem* system = FishingSystemOf(context)) {
    std::memset(static_cast<void*>(&system->saved), 0, sizeof system->saved);
    FishingRecordsLoad(&system->saved, block);
  }
}

void FishingSide::WriteSaveBlock(const GameContext* context, uint8_t* block) const {
  if (const FishingSystem* system = FishingSystemOf(context)) FishingRecordsSave(&system->saved, block);
}

void FishingSide::CountMonsterCatch(GameContext* context) {
  if (FishingSystem* system = FishingSystemOf(context)) ::CountMonsterCatch(system);
}

bool FishingSide::Runs(const GameContext* context) const { return IsFishingActive(context); }

int32_t FishingSide::PoseCode(const GameContext* context) const { return FishingPoseCode(FishingSystemOf(context)); }

void FishingSide::SignGone(const GameContext* context, const SceneObject* object) {
  FishingSystem* fishing = FishingSystemOf(context);
  if (!fishing) return;
  // The spots hold their signs by the sign object's own address.
  const void* sign = static_cast<const CFishSignObj*>(ChrOf(object));
  FishSpotRecord* spots = fishing->spotTable.block;
  for (int32_t i = 0; i < fishing->spotTable.count; ++i) {
    if (spots[i].sign != sign) continue;
    spots[i].sign = nullptr;
    for (CNode*& n : spots[i].nodes) n = nullptr;
  }
  // The place list holds copies of the same pointers.
  for (int32_t i = 0; fishing->placeList && i < fishing->placeCount; ++i) {
    if (fishing->placeList[i].sign != sign) continue;
    fishing->placeList[i].sign = nullptr;
    for (CNode*& n : fishing->placeList[i].nodes) n = nullptr;
  }
}
