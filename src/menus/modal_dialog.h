// The modal yes/no question: opens the yes/no screen on layer 3 and runs whole frames of its own
// (the main loop's steps, handed in by the boot) until the player answers, so the dialog is
// drawn over the live scene. Frame thread only.
#pragma once
#include <cstdint>

struct GameScene;

// The main loop's pieces the dialog's frames are made of. Each may be null: a missing step is
// skipped (a missing beginFrame counts as a frame that could not start).
struct ModalFrameSteps {
  uint8_t* modalByte = nullptr;           // the root's: 1 while a modal dialog runs
  bool (*quitRequested)() = nullptr;      // the window closed or a stop was asked for
  bool (*windowReady)() = nullptr;        // frames start only once the window exists
  bool (*frameOpen)() = nullptr;          // a frame is being built now
  void (*endOuterFrame)() = nullptr;      // ends that frame as the main loop would
  bool (*beginFrame)() = nullptr;         // false: the frame cannot start
  int32_t (*frameTicks)() = nullptr;      // logic ticks of this frame
  float (*frameStep)() = nullptr;         // the update step of a tick
  void (*draw)() = nullptr;               // scene draws A and B, then the menu layers
  bool (*tick)(bool lastTick, bool firstTick) = nullptr;  // fades, counters, input, scene C
  void (*pendingTextures)() = nullptr;
  void (*endFrame)() = nullptr;           // layout, end of frame, scene D, deferred releases
};

void SetModalFrameSteps(const ModalFrameSteps& steps);
const ModalFrameSteps& GetModalFrameSteps();

constexpr uint32_t kSceneStateModalDialog = 0x200u;
constexpr int32_t kModalQuestionBytes = 1024;

// 1 yes, 0 no or cancel; defaultAnswer when the screen cannot open, the game quits or a frame
// cannot start. defaultAnswer 0 starts the cursor on no; dimLevel tenths of black shade the
// scene; value is kept with the dialog.
int32_t RunModalDialog(GameScene* scene, const char* text, int32_t defaultAnswer, int32_t allowCancel,
                       int32_t dimLevel, int32_t value);
// The game over's confirmation: RunModalDialog(scene, text, 0, 0, 0, 0) == 1.
bool ConfirmModal(GameScene* scene, const char* text);
