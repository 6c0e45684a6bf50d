// The loading screen the game shows while the main thread loads: the tip picture, its text
// picture and the spinner sheet, drawn from the renderer's loading thread; its minimum display
// time and fade-out; and the per-frame service of the asynchronous texture requests.
#pragma once
#include <atomic>
#include <cstdint>

namespace hal {
class Clock;
}
struct GameContext;

enum LoadingSlot : int32_t { kLoadingTipPicture, kLoadingTipText, kLoadingFrameSheet, kLoadingSlots };

// The loading screen's state, in the game context.
struct LoadingScreenState {
  int32_t tipIndex;                 // the shown tip's record, -1 none
  int32_t frameStyle;               // 1: frame sheet 0
  int32_t slots[kLoadingSlots];     // -1 none
  int32_t frameCounter;
  std::atomic<int32_t> tipState;    // -1 showing, 6..1 fading out, 0 gone
  std::atomic<uint32_t> countDowns; // bumped at each count-down of the tip state: the end waits on it
  std::atomic<uint32_t> ending;     // 1 once the end no longer needs frames: the frame pause ends at once
  int64_t startMs;
  int32_t minimumParam;             // 11 by default (0 reads as 11); 45 while packs load
  int32_t kind;
  float lastAlpha;                  // the alpha of the last frame drawn
  uint8_t ready;                    // the slots hold -1 or a picture
};

// What the loading screen reaches of the renderer; each null hook answers "nothing there" (no
// thread, no frame drawn). Its pictures come from the context's texture manager.
struct LoadingScreenHooks {
  void (*startThread)(GameContext* context, int32_t kind) = nullptr;
  // Asks the thread to stop and waits for its end.
  void (*stopThread)(GameContext* context) = nullptr;
  bool (*threadRunning)(GameContext* context) = nullptr;
  // A loading frame of the renderer, on the loading thread: the begin (false: no frame this
  // time, null: every frame is taken), the picture with the frame's alpha, the end.
  bool (*beginFrame)(GameContext* context) = nullptr;
  void (*draw)(GameContext* context, float alpha) = nullptr;
  void (*endFrame)(GameContext* context) = nullptr;
  void (*crossFade)(GameContext* context, int32_t frames) = nullptr;
  const hal::Clock* clock = nullptr;  // null: the system clock
  // Frames of fade-out the end waits for before it gives up on a tip's count-down.
  int32_t fadeOutPolls = 200;
};

// Starts the loading screen (kind 1-3; other kinds keep the renderer's last kind).
void BeginLoadingScreen(GameContext* context, int32_t kind);
// Keeps the screen for its minimum time, fades the tip, stops the thread, releases the pictures.
void EndLoadingScreen(GameContext* context);
void LoadTipsPictures(GameContext* context);
void ReleaseTipsPictures(GameContext* context);
// One loading frame (the thread's body): 0 to stop, 1 to go on.
int32_t LoadingFrame(GameContext* context, int32_t kind);
// The alpha of frame counter c with tip state e (fade-in from frame 15, fade-out over the state).
float LoadingAlpha(int32_t counter, int32_t tipState);

// The loading screen's reach into the renderer.
LoadingScreenHooks& GetLoadingScreenHooks();
// The renderer's answers: its loading thread ("LoadCallThread" calling LoadingFrame) and its
// loading frames, which draw the tip, the frame sheet with its spinner and the text picture.
void InstallRendererLoadingScreen(LoadingScreenHooks* hooks);
