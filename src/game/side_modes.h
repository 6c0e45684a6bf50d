// What the game's own code asks of the side modes that sit above it (fishing, wave defence): the
// boot fills the slots with the modes' answers. Each slot may be null; the game then behaves as
// if the mode never ran.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// The wave-defence battle's named music states.
constexpr int32_t kBattleMusicFighting = 1;     // an active battle outside its final phase
constexpr int32_t kBattleMusicSurprise = 2;     // a surprise attack runs
constexpr int32_t kBattleMusicAfterSurprise = 4;

struct SideModeHooks {
  // The fishing mode's part of the game context: started and released with it.
  void (*contextInit)(GameContext* context) = nullptr;
  void (*contextRelease)(GameContext* context) = nullptr;
  // Its progress block of the save image (kFishing, 8,192 bytes).
  void (*readSaveBlock)(GameContext* context, const uint8_t* block) = nullptr;
  void (*writeSaveBlock)(const GameContext* context, uint8_t* block) = nullptr;
  // A monster caught by fishing (the object event MONSFISH) is counted.
  void (*countMonsterCatch)(GameContext* context) = nullptr;
  // Whether fishing mode runs for the context.
  bool (*fishingRuns)(const GameContext* context) = nullptr;

  // The scene's wave-defence battle as the game's rules ask about it:
  // - counts as a boss battle (IsBossBattleActive, mask 4);
  bool (*battleLikeBoss)(const GameScene* scene) = nullptr;
  // - system values 41 (preparing) and 42 (preparing, or active in phase 1);
  bool (*battleValue)(const GameScene* scene, int32_t code) = nullptr;
  // - game over: a help situation (phase 1, wave not done, with a defence text);
  bool (*battleWantsHelp)(const GameScene* scene) = nullptr;
  // - game over start: a lost battle breaks the fence, restarts or marks its wave;
  void (*battleLost)(GameContext* context) = nullptr;
  // - game over start: the battle goes on without the game-over event (no defence text);
  bool (*battleGoesOn)(const GameScene* scene) = nullptr;
  // - game over retry: a fighting battle without a retry ends defeated; false when none did.
  bool (*battleRetry)(GameContext* context) = nullptr;
  // - the music's named states: kBattleMusic* bits.
  int32_t (*battleMusicStates)(const GameScene* scene) = nullptr;
};
