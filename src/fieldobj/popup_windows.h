// Popup windows: the level-up and skill windows that slide in at the side, the fishing mode's
// timed text, the interaction prompt banners that take turns, and the requirement window of a
// cooperation event. "CPopWnd" pool (128).
#pragma once
#include <cstdint>

struct GameScene;

constexpr uint32_t kPopupWindowRelease = 29;
constexpr int32_t kPopupCapacity = 128;
// The literal texts of the side windows: (title, format) pair n at kSidePopupTexts + 2n; the
// co-op window's required-value label, current-value label and unit after them.
constexpr int32_t kSidePopupTexts = 1390;
constexpr int32_t kCoopPopupTexts = kSidePopupTexts + 8;

struct PopupWindow {
  int32_t kind;      // 0, 1 side window; 2 timed text; 3, 4 prompt banner; 5 co-op requirement
  float slide;       // banner display level 0..17
  float age;
  float idle;        // frames the banner has been on display
  int32_t subject, detail, subType;
  char text[128];    // kinds 2 to 4; the formatted message of kinds 0 and 1
  float alpha;
  uint8_t queued;    // handed to the deferred release
  uint8_t formatted; // kinds 0 and 1: the message is in text
};

int32_t AddPopupWindow(int32_t kind, int32_t subject, int32_t detail, int32_t subType);
int32_t AddPopupText(int32_t kind, const char* text);
int32_t AddCoopRequirementPopup(int32_t eventId);
// Appends a filled popup; null when refused.
PopupWindow* PopWndPoolAdd(PopupWindow* popup);
void UpdatePopupWindows(GameScene* scene, float frameStep);
// boardOver: a full-screen board covers the field, and with it the field's prompts.
void DrawPopupWindows(GameScene* scene, bool boardOver = false);
void RemovePopupWindow(PopupWindow* popup);
void ReleasePopupWindows();
int32_t PopupWindowCount();
PopupWindow* PopupWindowAt(int32_t index);

// The portrait texture of a party member for the side windows; -1 for none. The party's
// portraits are not loaded yet, so no member has one.
int32_t PartyPortrait(const GameScene* scene, int32_t member);
// The side window's message: the format of the sub-type filled with its values when the format
// takes exactly them (a level for 0, a name for 1 and 3, a name and a level for 2); any other
// format is shown as it stands, with a log line. Returns false for the unformatted case.
bool FormatSidePopupText(char* out, int32_t size, const char* format, int32_t subType, const char* name,
                         int32_t level);
