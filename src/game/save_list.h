// The save-slot list: the full-screen menu in which the player picks the slot of a manual save
// or of a load, looks at a slot's details or deletes it. It runs inside the save-data service's
// step while a request is pending; the frame's 2D pass draws it over the screen.
#pragma once
#include <cstdint>

#include "game/save_files.h"

namespace hal {
class Clock;
}
struct RenderContext;
struct FontRenderer;
class CTexMgr;

// Button bits of one tick of the list.
constexpr uint32_t kSaveBtnDetails = 1u << 0;
constexpr uint32_t kSaveBtnCancel = 1u << 1;
constexpr uint32_t kSaveBtnConfirm = 1u << 3;
constexpr uint32_t kSaveBtnPageBack = 1u << 10;
constexpr uint32_t kSaveBtnDown = 1u << 11;
constexpr uint32_t kSaveBtnUp = 1u << 12;
constexpr uint32_t kSaveBtnPageForward = 1u << 13;

// The list's clock: null counts the list's ticks. Input comes from the platform's pad and keys,
// textures from the renderer's texture manager.
struct SaveListHooks {
  const hal::Clock* clock = nullptr;
};

struct SaveList {
  int32_t cursor = 0;
  int32_t windowStart = 0;
  int32_t count = 0;
  int32_t state = 0;       // 0 start, 1 browse, 2 details, 3 confirm, 4 refused, 5 damaged,
                           // 6 delete confirm, 7 closed, 8 the save could not be written
  int32_t loadMode = 0;
  int32_t refusal = 0;     // 1 version above "4", 2 below "0"
  SaveSlotRow rows[10];
  int32_t newSlotTexture = -1;
  int32_t releaseQueue[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t closeFrames = 0;
  int32_t soundState = 0;
  int32_t soundCursor = -1;
  uint32_t held = 0;
  uint32_t pressed = 0;
  double upRepeatMs = 0.0;
  double downRepeatMs = 0.0;
  double hoverMoveMs = 0.0;
  int32_t isOpen = 0;
  uint32_t ticks = 0;  // logic ticks since the opening: the list's time without a hooked clock
  uint8_t mouseConfirm = 0;  // a click of this tick on a row or "Yes"
  uint8_t mouseCancel = 0;   // on "No"
  const char* emptySlotText = nullptr;
  int32_t menuTexture = -1;
  RenderContext* kernel = nullptr;
  CTexMgr* textures = nullptr;
  FontRenderer* font = nullptr;
  SaveListHooks hooks;
};

SaveList& GetSaveList();
void SetSaveListHooks(const SaveListHooks& hooks);

// Called once by the boot: keeps the renderer and font, resets the list and loads the menu
// texture for the settings' language.
void SaveMenuInit(RenderContext* kernel, FontRenderer* font);
// The menu texture's file for a language (0 English, 1 French, else the original).
const char* SaveMenuTextureFile(int32_t language);
int32_t SaveListOpen(int32_t loadMode);
// One frame's logic (the save service's step): 1 once the list has closed, 0 while it is open.
// The step runs after the frame's 2D pass has closed, so it draws nothing itself.
int32_t SaveListFrame(int32_t ticks);
int32_t SaveListStep(int32_t ticks);
void SaveListDraw();
// The question the list asks now (confirming a save, a load or a deletion), null when none: a
// slot that holds a save or what is left of a damaged one is written over, and the question
// says so.
const char* SaveListQuestion();
// The frame's 2D pass draws the list over the screen while it is open (its closing frames too).
void SaveListDrawIfOpen();
// The hover strips above and below the rows.
void SaveListWheelUp();
void SaveListWheelDown();
// 1 while the list is open, 0 after a load (the input side holds gestures meanwhile).
bool SaveMenuOpen();
void SetSaveMenuOpen(bool open);
// Releases a texture through the 16-entry queue (at once when it is full).
void SaveListQueueRelease(int32_t texture);
// Forced release of every texture the list holds (the list closing, or the end of the run).
void SaveListReleaseAll();
// A slot icon (a PNG at a file path) through the list's texture manager, keyed by the path so
// each slot folder's icon has its own entry: its slot, -1 on failure or without a manager.
int32_t SaveListLoadIcon(const char* path);
