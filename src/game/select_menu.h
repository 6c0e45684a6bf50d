// The select menu: up to 48 rows of choices with values, check-box rows and captions. A script
// or the title clears it, adds rows and opens it on a game flag; the flag reads 0 while the
// menu waits, then the decided row's value, or -1 after a cancel or when no row matched at open.
#pragma once
#include <cstdint>

#include "platform/list_menu.h"

constexpr int32_t kSelectRows = 48;
constexpr int32_t kSelectLabelBytes = 128;
constexpr int32_t kSelectCaptionBytes = 256;
constexpr int32_t kSelectNoWrite = -999;

// Sounds the menu plays.
constexpr int32_t kSelectDecideSe = 999;
constexpr int32_t kSelectCancelSe = 1000;
constexpr int32_t kSelectCursorSe = 1001;
constexpr int32_t kSelectBuzzSe = 1005;

struct SelectMenu {
  char labels[kSelectRows][kSelectLabelBytes];
  char captions[kSelectRows][kSelectCaptionBytes];
  uint8_t isCheckBox[kSelectRows];
  uint8_t checked[kSelectRows];
  int32_t values[kSelectRows];
  int32_t rowCount;
  int32_t rowsAtOpen;
  int32_t menuType;
  float x, y, width, height;
  float rowHeight;
  int32_t chosenRow;
  int32_t cursorRow;
  int32_t visibleRows;
  int32_t fadeCounter, fadeLength;
  int32_t secondCounter, secondLength;
  int32_t closeTween;
  int32_t state;  // 0 closed or closing, 1 open, 2 delayed open
  int32_t flagIndex;
  int32_t cancelValue;
  ListMenuItem rowRecords[kSelectRows];
  int32_t enabled[kSelectRows];
  int32_t listSlot;  // -1: no mouse rows
  uint8_t hasCaptions;
  uint8_t soundsOn;
  float rowTextSize, captionTextSize;
};

int32_t SelectMenuInit(SelectMenu* menu);
int32_t SelectMenuClear(SelectMenu* menu);
// Labels over 127 bytes are cut on a UTF-8 boundary.
int32_t SelectMenuAddItem(SelectMenu* menu, const char* text, int32_t value, int32_t isCheckBox, int32_t checked);
int32_t SelectMenuSetCaption(SelectMenu* menu, const char* text, int32_t value);
int32_t SelectMenuOpen(SelectMenu* menu, int32_t flagIndex, float x, float y, float width, float height,
                       int32_t openFrames, int32_t cancelValue);
void SelectMenuLayout(SelectMenu* menu, float x, float y, float width, float height, int32_t reserved);
int32_t SelectMenuClose(SelectMenu* menu, int32_t closeFrames, int32_t value);
// Enables or disables every row with that value.
void SelectMenuEnable(SelectMenu* menu, int32_t value, bool on);
bool SelectMenuIsBusy(const SelectMenu* menu);
int32_t SelectMenuUpdate(SelectMenu* menu);
int32_t SelectMenuDraw(SelectMenu* menu);
void DrawScrollBar(float x, float y, float length, float alpha, float start, float end);
// The list menu's event for this menu (row index in the item key).
void SelectMenuOnEvent(SelectMenu* menu, int32_t kind, int32_t row);
