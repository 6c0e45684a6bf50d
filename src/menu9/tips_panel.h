// The idle tips panel (screen type 9, layer 0): once the player has left every control alone
// for a while and the game is doing nothing else, a window at the left of the screen shows a
// tip picture with its caption, changes tips every few seconds in the shuffled order of the
// tips table, marks each as seen and fades out at the first input.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/sprites.h"

class CMenu9WindowObj1;
struct GameScene;

constexpr int32_t kMenu9ClassTipsPicture = 75;
constexpr int32_t kMenu9ScreenTips = 9;
constexpr float kMenu9TipsHold = 900.0f;
constexpr float kMenu9TipsShowTime = 360.0f;
constexpr int32_t kMenu9TextTipsCaption = 1314;

enum Menu9TipsGateResult : int32_t { kMenu9TipsGateShow = 0, kMenu9TipsHidden = 1, kMenu9TipsSkipped = 2, kMenu9TipsHolding = 4 };

class CMenu9TipsObj : public CMenu9ObjBase {
 public:
  CMenu9TipsObj();
  ~CMenu9TipsObj() override;
  void OnDraw(float factor) override;
  // Releases the held picture, loads the new one (null: none) and registers it with the help
  // glyph overlay.
  void SetPicture(const char* pictureName, int32_t kind);

  int32_t picture = -1;
  int32_t textKind = 0;

 private:
  void Release();
};

class CMenu9TipsRootNull : public CMenu9NullBase {
 public:
  CMenu9TipsRootNull();
  ~CMenu9TipsRootNull() override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  CMenu9WindowObj1* window = nullptr;
  CMenu9TipsObj* pictureNode = nullptr;
  int32_t tipIndex = -1;
  int32_t pictureSlot = -1;
  char pictureName[kMenu9PictureName] = {};
  int32_t textKind = 0;
  float holdTimer = kMenu9TipsHold;
  float tipCountdown = kMenu9TipsShowTime;
  int32_t lastFrame = 0;
  int32_t lastGate = kMenu9TipsHolding;
};

void Menu9TipsUpdate(CMenu9TipsRootNull* root, float dt);
int32_t Menu9TipsGate(CMenu9TipsRootNull* root);
void Menu9TipsPickNext(CMenu9TipsRootNull* root);
void Menu9TipsReleasePicture(CMenu9TipsRootNull* root);
void Menu9TipsOpenWindow(CMenu9TipsRootNull* root, const char* pictureName, int32_t kind);
void Menu9TipsCloseWindow(CMenu9TipsRootNull* root);

// Whether the game is busy for the panel (an event, a menu, a pause, a map change, a battle) or
// any control is held; the gate's idle test.
bool Menu9TipsGameBusy(GameScene* scene);
// The frame number the gate compares (the game's drawn frames).
int32_t Menu9TipsFrameNumber();

// Screen type 9's root class.
void Menu9RegisterTipsScreen();
// The area change's opening of the panel on layer 0 (closing one already there); false when it
// could not open.
bool Menu9OpenTipsPanel();
