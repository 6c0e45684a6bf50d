// The game-over sequence: StartGameOver stops scripts and menus and queues the game-over event;
// then one stage step per tick shows the picture, opens the menu, asks for confirmation and
// carries out the choice (retry, retry with help, load, skip the dungeon, title or the
// time-attack retry).
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// Menu entry ids.
enum GameOverChoice : int32_t {
  kGameOverRetry = 0,
  kGameOverLoad = 1,
  kGameOverTitle = 2,
  kGameOverHelpRetry = 3,
  kGameOverSkipDungeon = 4,
};

// The literal texts of the menu and its confirmations, by what they say.
enum GameOverText : int32_t {
  kGameOverTextRetry,
  kGameOverTextLoad,
  kGameOverTextTitle,
  kGameOverTextTimeAttack,
  kGameOverTextHelpRetry,
  kGameOverTextSkipDungeon,
  kGameOverTextAskSkip,
  kGameOverTextAskTitle,
  kGameOverTextAskTimeAttack,
};

// What the sequence reaches in later areas; each entry may be null.
struct GameOverHooks {
  void (*trace)(const char* name) = nullptr;
  // RunModalDialog (scene, text, 0, 0, 0, 0): true when confirmed.
  bool (*confirm)(GameScene* scene, const char* text) = nullptr;
  void (*actVoiceCueClearAll)(GameScene* scene) = nullptr;
  void (*closeMapOverlay)(GameScene* scene) = nullptr;          // flag 544 is 1
  void (*voiceChatterStop)(GameScene* scene, int32_t mode) = nullptr;
};

GameOverHooks& GetGameOverHooks();

int32_t StartGameOver(GameContext& context);
void OpenGameOverMenu(GameContext& context, int32_t cursor);
// One stage step; nothing at stage 0.
void GameOverStep(GameContext& context);
