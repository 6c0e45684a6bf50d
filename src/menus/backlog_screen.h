// The backlog screen: a full-screen reader of the message log in three tabs (messages, active
// voice, system messages) over a blurred capture of the field. The scene opens it as its menu
// of type 2, steps it each frame until it asks to close, and draws it in the 2D pass.
#pragma once
#include <cstdint>

#include "ui/blurred_picture.h"

struct GameContext;
struct GameScene;
struct MessageLog;

// What the screen reads and plays; the defaults are the pad, the action bindings and the
// sound front end.
struct BacklogScreenServices {
  bool (*padRepeated)(int32_t padAction) = nullptr;  // pressed or an auto-repeat pulse
  bool (*padHeld)(int32_t padAction) = nullptr;
  bool (*pressed)(int32_t action) = nullptr;         // newly pressed this frame
  void (*sound)(int32_t number) = nullptr;
  // Stops every sound, then plays a voice in a play group.
  void (*voice)(int32_t voice, uint32_t group) = nullptr;
};
BacklogScreenServices DefaultBacklogScreenServices();

// What the open screen holds besides the log's own fields.
struct BacklogScreenState {
  BlurredPicture background;
  int32_t captureSlot = -1;        // "mencap"
  GameContext* context = nullptr;
  double clock = 0.0;              // the scene's frame clock at the last update
};

void OpenBacklogScreen(MessageLog* log, GameContext* context);
void BacklogScreenInit(MessageLog* log);
// 1 when the screen is to close.
int32_t BacklogScreenUpdate(MessageLog* log);
int32_t BacklogScreenInput(MessageLog* log);
void CloseBacklogScreen(MessageLog* log);
void BacklogScreenDraw(MessageLog* log);
void BacklogScanVoiceCode(MessageLog* log, int32_t place);
int32_t BacklogFindEntryBySeq(const MessageLog* log, int32_t tab);
// direction 9: a page towards newer entries; 8: towards older.
void BacklogPageScroll(MessageLog* log, int32_t direction);
void BacklogFollowCursor(MessageLog* log, bool jumping);
void BacklogDrawEntryFrame(MessageLog* log, int32_t place);

// The scene's hooks: the open request, the type-2 menu step and release, the backlog pass.
void InstallBacklogScreen();
