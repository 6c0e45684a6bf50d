// The title screen: the scene that runs before a game. It shows the title model and logo,
// offers five items (new game, continue, time attack, settings, quit), asks the new-game
// questions, reaches a save through the save-slot list and finally starts the game scene.
// Procedures: C TitleMenu, D TitleTask, A TitleDraw, B none.
#pragma once
#include <cstdint>

#include "model/node.h"

struct GameContext;

// Click-region groups and pointer regions of the title.
constexpr int32_t kTitleItemGroup = 0;
constexpr int32_t kTitleListGroup = 1;
constexpr int32_t kTitleRegionFirst = 6000;
constexpr int32_t kTitleRegionLast = 6007;
// The scratch game flag the title's lists report their choice through.
constexpr int32_t kTitleSelectFlag = 12;
constexpr float kTitleIntroEnd = 265.0f;

enum : int32_t {
  kTitleStateIntro = 3,
  kTitleStateMenu = 4,
  kTitleStateStart = 7,
  kTitleStateLoad = 8,
  kTitleStateLoadWait = 9,
  kTitleStateCarryList = 16,
  kTitleStateDifficulty = 18,
  kTitleStateDifficultyList = 19,
  kTitleStateOptionA = 24,
  kTitleStateOptionB = 26,
  kTitleStateGame = 33,
};

// The difficulty list's value of NORMAL.
constexpr int32_t kTitleNormalChoice = 1;

struct TitleState {
  GameContext* context;
  int32_t cursor;        // title item 0-4
  int32_t difficulty;    // the difficulty list's value
  int32_t pressAnim;     // 2 on a decision, then 3..6, then 0
  CNode model;
  uint8_t modelLoaded;
  int32_t fadeOut;       // 0 shown .. 10 faded; counts to 11 to leave
  float introTime;       // 60 per second
  float totalTime;
  int32_t logoTexture;
  float itemsFade;       // 15 hidden .. 0 shown
  int32_t waitCount;
  int32_t mode;          // start mode handed to SceneStart
  float flashTime;
  uint8_t clickDecide;   // a click on an item: decide it in the menu's next step
};

// The title's items: whether item 2 (time attack) is shown follows the context's flag.
bool TitleItemShown(const GameContext* context, int32_t item);

int32_t TitleMenu(GameContext* context, int32_t lastTick, int32_t firstTick);
int32_t TitleTask(GameContext* context, int32_t flag, int32_t unused);
int32_t TitleDraw(GameContext* context, int32_t a, int32_t b);
void LoadTitleAssets(TitleState* title, GameContext* context);
void TitleRelease(TitleState* title);
void TitleBackToMenu(TitleState* title);
void TitleMessageBox(GameContext* context, float centreY, float textWidth, float textHeight, float alpha,
                     bool withArrow);

// A zero-filled title record built and loaded (null when the heap fails), and its release.
TitleState* TitleCreate(GameContext* context);
void TitleDestroy(GameContext* context);
// Builds the title and installs its procedures: state 3.
void TitleInstall(GameContext* context);

// Set by the command line: the title decides on a new game at NORMAL by itself.
uint8_t& AutoNewGame();
