// The fishing area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "field/area_change.h"
#include "field/frame_hooks.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_system.h"
#include "game/side_modes.h"

struct GameContext;
struct GameScene;

// The fishing mode as the game and the gameplay areas reach it (installed by the boot).
class FishingSide final : public FishingSideMode {
 public:
  void ContextInit(GameContext* context) override;
  void ContextRelease(GameContext* context) override;
  void ReadSaveBlock(GameContext* context, const uint8_t* block) override;
  void WriteSaveBlock(const GameContext* context, uint8_t* block) const override;
  void CountMonsterCatch(GameContext* context) override;
  bool Runs(const GameContext* context) const override;
  int32_t PoseCode(const GameContext* context) const override;
  void SignGone(const GameContext* context, const SceneObject* object) override;
};

struct FishingArea {
  // The fishing manager of the running game context, started and released with the context.
  FishingSystem contextSystem{};
  GameContext* contextOwner = nullptr;
  // The system the last init set up, and its game context, for the fishing screens; the side
  // the fishing screens take (1 left).
  FishingSystem* systemInstance = nullptr;
  GameContext* gameContext = nullptr;
  int32_t uiSide = 1;
  FishingSide side;
  // What the field layer reaches of the gameplay areas, and the field tick's and the area
  // change's steps it chained in front of.
  FishingWorldHooks world;
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
  // The frame drawing's pass hook fishing chained in front of, once per process: the hook
  // record outlives a run, and passes chained in front of fishing's still lead to it.
  void (*nextFramePass)(GameScene* scene, FramePass pass, int32_t arg) = nullptr;
  bool framePassChained = false;
};

FishingArea& GetFishingArea();

// The fishing manager of a game context, or null when none was started for it.
FishingSystem* FishingSystemOf(const GameContext* context);
// A monster caught by fishing, counted up to kFishMonsterMax.
void CountMonsterCatch(FishingSystem* system);
// The pose code of the character work word kChrWorkFishingPose for the system's state (0: none).
int32_t FishingPoseCode(const FishingSystem* system);
