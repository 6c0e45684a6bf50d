// Talk windows: a speaker's name, up to three typed lines, an optional face and voice, and
// popup balloons with several pages. '#' codes in the text start voices, faces and event
// animations while it types. Layout and drawing in talk_layout.cpp, popups in talk_popup.cpp.
#pragma once
#include <cstdint>

constexpr int32_t kTalkTextBytes = 768;
constexpr int32_t kTalkNameBytes = 64;
constexpr int32_t kTalkWindowCount = 10;

// Sound ids the talk window plays and stops.
constexpr int32_t kTalkTypeSe = 1002;
constexpr int32_t kTalkPageSe = 1003;
constexpr int32_t kTalkVoiceSound = 257;

struct GameScene;

struct TalkWindow {
  int32_t faceSlot;
  int32_t faceWidth, faceHeight;
  uint32_t faceColour;
  int32_t faceFlags;
  int32_t typedPos;
  int32_t pageStart;
  float typeCounter;
  float openTimer;
  int32_t faceRight;
  int32_t style;
  int32_t hasSpeaker;
  int32_t voiceNo;
  void* speaker;
  char* popupText;
  int32_t* popupLines;
  int32_t popupLineCount;
  int32_t popupTextSize;
  float popupWidth, popupHeight;
  char text[kTalkTextBytes];
  char name[kTalkNameBytes];
  char nameOverride[kTalkNameBytes];
  uint8_t mode;
  uint8_t active;
  uint8_t prompt;
  int8_t charCost;
  uint8_t lipSync;
  int8_t frameType;
  uint8_t keepMusicDuck;
  uint8_t fixedText;
  int16_t frameTex;
  float frameInvWidth, frameInvHeight;
  float posX, posY;
  float tailX, tailY;
  float tailSpeed;
  int32_t tailSide;
  float inputBlockTimer;
  uint8_t silentTyping;
  uint8_t voiceStarted;
  float autoWait;
  float autoCounter;
  uint8_t noCost;       // between two R codes
  int32_t faceNumber;   // number of the held face
};

void TalkWindowInit(TalkWindow* w, int32_t mode);
void TalkWindowSetText(TalkWindow* w, const char* name, const char* line1, const char* line2, const char* line3,
                       int32_t keepLines);
void TalkWindowSetSpeakerText(TalkWindow* w, void* speaker, const char* line1, const char* line2,
                              const char* line3);
void TalkWindowSetPopup(TalkWindow* w, void* speaker, const char* lines, const int32_t* lineOffsets,
                        int32_t lineCount, int32_t kind, float offsetX, float offsetY, int32_t offsetRelative);
void TalkWindowSetNameOverride(TalkWindow* w, const char* name);
int32_t TalkWindowFindCode(const TalkWindow* w, char letter, int32_t* outNumber, const char* text);
void TalkWindowBeginPage(TalkWindow* w);
bool TalkWindowIsPageEnd(const TalkWindow* w, int32_t pos, const char* text);
bool TalkWindowIsTextDone(const TalkWindow* w);
bool TalkWindowIsNarration(const TalkWindow* w);
bool TalkWindowIsPopupStyle(const TalkWindow* w);
void TalkWindowUpdate(TalkWindow* w, float frameTime);
int32_t TalkWindowClose(TalkWindow* w, int32_t keepText);
// Closes at once (text dropped) the scene's windows in mode 2, the script-driven ones, before
// and after a main script and at game over; windows 0 and 1 stay. A null scene: nothing.
void CloseBusyTalkWindows(GameScene* scene);
// Whether the talk windows hold the player's presses: one of the scene's windows takes advance
// presses now, or one took a press in this tick or the last. The leader's actions leave such
// presses alone, so the press that closes a window never also swings or jumps.
bool TalkWindowsHoldPresses(const GameScene* scene);
void TalkWindowLoadFace(TalkWindow* w, int32_t faceNo);
// The auto-advance conditions without the counter test.
bool TalkAutoAdvanceInForce(const TalkWindow* w);

// Layout (size 36) and drawing.
void TalkWindowLayout(const TalkWindow* w, float fontSize, float* x, float* y, float* width, float* height,
                      float* textX, float* textY);
void TalkWindowDraw(TalkWindow* w);
void TalkWindowDrawFace(const TalkWindow* w, float minimumX);
// The popup tail's step of the update.
void TalkWindowFollowTail(TalkWindow* w, float frameTime);
// The shown name: the override when set, else the name.
const char* TalkWindowShownName(const TalkWindow* w);
// The script commands' speaker change: true when a text for `name` may be set now; for a
// different shown name on a window still shown, the window is closed (text kept) and the
// caller tries again next frame, so a new speaker always opens fresh.
bool TalkWindowReadyForSpeaker(TalkWindow* w, const char* name);
