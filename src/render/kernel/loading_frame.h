// Loading-screen frames: the frozen picture drawn while the game loads, and "LoadCallThread",
// which runs the loading screen's callback every 5 ms meanwhile.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

struct RenderContext;

// What "LoadCallThread" calls while a loading screen is up: (null, 0, 1).
using LoadingCallback = int32_t (*)(void* data, int32_t a, int32_t b);

// The loading part of the kernel (main thread, except the callback that "LoadCallThread" reads).
struct KernelLoading {
  SysLock loadingLock{};
  uint8_t loadingMode = 0;            // 1 darken, 2 to white, 3 plain
  uint8_t loadingActive = 0;          // from BeginLoadingFrames to StopLoadingFrames
  int32_t loadingCounter = 0;         // 0 to 15
  int32_t loadingTexture = -1;        // "_lcstex"
  uint8_t* loadingBuffer = nullptr;
  std::atomic<uintptr_t> loadingCallback{0};  // a LoadingCallback, or kLoadingFlushRequest
  uint32_t loadingThread = 0xFFFFFFFFu;       // none
  // Bumped when the callback is cleared: the thread's pause between calls ends at once.
  std::atomic<uint32_t> loadingStopWord{0};
  // What the loading frames put aside.
  uint8_t savedRefreshDivisor = 0;
  float savedCrossFadeRemaining = 0.0f;
  int32_t savedCrossFadeFrames = 0;
};

// Callback value that asks "LoadCallThread" for one flush.
constexpr uintptr_t kLoadingFlushRequest = ~uintptr_t{0};
// Freezes the picture (mode 1 darken, 2 to white, 3 plain; other keeps the mode) and starts
// "LoadCallThread" with the callback. 1.
int32_t BeginLoadingFrames(RenderContext* kernel, int32_t mode, LoadingCallback callback);
// Stops the callback and waits until "LoadCallThread" has ended (the game's loading-screen end).
void StopLoadingFrames(RenderContext* kernel);
// One loading-screen frame, begun on "LoadCallThread": the frozen picture drawn, the 2D state
// left for the loading screen's own pieces. 0 (no frame) when the flag is 0 or the program is
// quitting.
int32_t DrawLoadingFrame(RenderContext* kernel, uint32_t colour, int32_t flag);
// The end of a frame DrawLoadingFrame began: the frame submitted.
void EndLoadingFrame(RenderContext* kernel);
// True while "LoadCallThread" runs.
bool LoadingThreadRunning(const RenderContext* kernel);
