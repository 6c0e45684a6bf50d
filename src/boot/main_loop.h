// The boot sequence, the frame loop and the pieces of it that tests drive one by one.
#pragma once
#include <cstdint>
#include <cstdio>

struct RootRecord;
struct RenderContext;
struct GameContext;
struct SysLock;

// The boot sequence; 0.
int32_t BootGame(RootRecord* root);
// Boot, logo movie, autosave slot, the loop until StepFrame returns 0, shutdown. 0.
// maxFrames > 0 requests the kernel's stop after that many frames; the screenshot, when given,
// is written from the last presented frame.
struct RunOptions {
  int32_t maxFrames = 0;
  const char* screenshot = nullptr;
  bool screenshotWritten = false;
  // Scripted input and the per-frame trace: the hal's input script steps each frame when
  // loaded; the trace, when open, gets the leader's line of each frame.
  std::FILE* trace = nullptr;
  // What the run did: frames stepped and the main loop's wall time.
  int32_t framesRun = 0;
  double loopSeconds = 0.0;
  // hal::StopRequestCount() when the program started; a later stop before the first frame
  // ends the run there, without a screenshot, and sets stoppedBeforeFirstFrame.
  uint32_t stopRequestsAtStart = 0;
  bool stoppedBeforeFirstFrame = false;
};
int32_t RunGame(RunOptions* options = nullptr);
// One frame: 1 to go on, 0 to end the loop.
int32_t StepFrame(RootRecord* root);
// The message pump's result (0 = quit).
int32_t KernelBeginFrame(RenderContext* kernel);
// Gives the modal dialog the main loop's frame steps, so its frames draw and update the live
// scene under it.
void InstallModalDialogFrames();
// Memory of the root record's frame arenas: group 3 without perFrame, else the group of this
// frame serial, a free one or the most recently used one. 16-byte aligned, or null.
void* FrameAlloc(RenderContext* kernel, int32_t size, int32_t perFrame);

// The two recursive locks of the asynchronous object loader: A the frame lock, B the
// arrangement lock, taken A then B.
SysLock* AsyncLoadLockA();
SysLock* AsyncLoadLockB();

// Logic ticks of a frame from the measured interval (sixtieths of a second), the end-of-frame
// count's parity and the frame-rate mode; with fast forward multiplied by 8 at a refresh
// divisor of 2, else by 16.
int32_t FrameTicks(double interval, int32_t endFrameCount, int32_t frameRateMode);
int32_t FastForwardTicks(int32_t ticks, int32_t refreshDivisor);
// Unlocks the queued achievements the queue's rule allows (the caller has checked the scene
// and fade conditions).
void WalkAchievementQueue(GameContext* game);

// The autosave slot from five probes (slots 250-254): the first without an "info.txt", else
// the oldest; equal times keep the earlier slot.
struct AutosaveProbe {
  bool exists;
  uint64_t writeTime;
};
int32_t ChooseAutosaveSlot(const AutosaveProbe probes[5]);
// Builds the save-slot list (216 entries, 61 with the extra-slot switch) and picks the slot
// from the save folders.
void PrepareSaveSlots(GameContext* game);

// The data folder for the boot in place of the executable's (tests); null restores it.
void SetBootDataFolder(const char* folder);

// The three hooks the formatted text reaches the game through.
void DrawIconHook(int32_t icon, float x, float y, float alpha, float size, uint32_t colour, int32_t flags);
int32_t NumberQueryHook(int32_t number, int32_t kind);
bool ItemLookupHook(int32_t item, int32_t* icon, const char** name);
