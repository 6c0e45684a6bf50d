// Frame-level operations of the kernel: the end of a frame, the message pump that paces the
// main thread against the draw side, the flush, the screen scale, shutdown; screen captures,
// the cross-fade and the rebuild after a display change.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/mallocr.h"

struct RenderContext;

constexpr uint64_t kFrameDataBytes[2] = {327680000, 204800};

// The frame part of the kernel: the pace of frames, the end-of-frame count and the serials,
// the off-screen target of the frame, the per-row frame-data arenas and the cross-fade.
struct KernelFrame {
  double frameRate[2] = {};
  double frameInterval = 0.0;         // sixtieths of a second, 0.06 to 6
  float frameStep = 0.0f;
  // The game speed setting (1 halves and 3 doubles the measured step of the game's step modes
  // 1 and 2) and the frame step smoothed by the game's time step.
  int32_t speedSetting = 2;
  float smoothedStep = 0.0f;
  double lastFrameTime = 0.0;         // milliseconds
  int32_t frameDeadline = 0;
  int32_t endFrameCount = 0;
  // Set by the main thread (quit message, frame limit), read by the loading thread as well.
  std::atomic<int32_t> stopRequest{0};
  uint8_t frameOpen = 0;
  int32_t initialising = 0;           // 1 while the first frame is drawn
  std::atomic<uint32_t> frameSerial{0};  // keys the deferred releases; read from any thread
  uint32_t lastSubmittedSeen = 0;
  std::atomic<uint32_t> presentedFrames{0};
  int32_t currentTarget = 0;          // off-screen target drawn this frame
  int32_t previousTarget = 0;
  MallocrArena frameData[2];
  // Cross-fade over the next frames (main thread).
  float crossFadeRemaining = 0.0f;    // counts down by the frame step
  int32_t crossFadeFrames = 0;
  uint8_t crossFadeCapturePending = 0;
  int32_t crossFadeTexture = -1;      // "_xfade"
  uint8_t* crossFadeBuffer = nullptr;
};

// Records the presentation, closes the frame slot and measures the frame interval.
void EndFrame(RenderContext* kernel);
// Window messages, then waits until the recorder may start a frame. 1 to go on, 0 on quit.
int32_t MessagePump(RenderContext* kernel);
// The loading thread's frame begin: the frame-data marks and the wait for a free frame slot,
// without the window's messages (they stay the main thread's). 1 to go on, 0 on quit.
int32_t PaceLoadingFrame(RenderContext* kernel);
// Runs the executor until nothing is queued, flushes the context; submitted frames + 2.
void FlushDrawCommands(RenderContext* kernel);
// Before objects the draw thread may still reference are destroyed: the flush, then the frame
// serial advanced by two with the submitted frames recorded as seen, so that every deferred
// release queued so far is due. Null does nothing.
void DrainDrawQueue(RenderContext* kernel);
// Display size and render size (display size x sampling rate) from the settings.
void ApplyScreenScale(RenderContext* kernel);
// Releases everything the kernel created, the device last. 0.
int32_t KernelShutdown(RenderContext* kernel);

// What frame control needs of the layers built on the kernel (2D drawing, the engine's frame
// start, the game's render targets and captures). Each may be null: the step is skipped.
struct FrameHooks {
  // A texture over the virtual-screen rectangle, tinted RGB, with an alpha of 0..1.
  void (*drawSprite)(RenderContext* kernel, int32_t slot, float x, float y, float width, float height,
                     uint32_t rgb, float alpha);
  // A rectangle of one ARGB colour over the virtual screen.
  void (*fillRect)(RenderContext* kernel, float x, float y, float width, float height, uint32_t argb);
  // The engine's start of a frame; the message pump's result. Missing: the pump alone.
  int32_t (*beginFrame)(RenderContext* kernel);
  void (*releaseFrameTargets)(RenderContext* kernel);
  void (*createFrameTargets)(RenderContext* kernel);
  // The game's screen-size captures ("mencap", the extra capture, the blur buffer).
  void (*recreateGameCaptures)(RenderContext* kernel);
};
void SetFrameHooks(const FrameHooks* hooks);
const FrameHooks* GetFrameHooks();

// A zeroed width x height x 4 picture from the general heap (-1: the display size), or null.
uint8_t* AllocScreenBuffer(int32_t width, int32_t height);
// Frees a buffer once no queued capture or upload still uses it (flushing when one does).
void FreeAfterDraw(RenderContext* kernel, uint8_t* buffer);
// Queues a copy of the current picture into a display-size buffer. 0.
int32_t CaptureScreenToTex(RenderContext* kernel, uint8_t* buffer);
// A named texture of a display-format picture (-1: the display size); the slot, or -1.
int32_t CreateScreenTex(RenderContext* kernel, const uint8_t* pixels, const char* name, int32_t width,
                        int32_t height);
// Queues an upload of the buffer into the texture (-1: the display size); the push's result.
int32_t UploadScreenBuffer(RenderContext* kernel, int32_t slot, const uint8_t* buffer, int32_t width, int32_t height,
                           int32_t force);
// Queues a copy of the last finished picture into a screen-size texture on the device side (no
// CPU buffer). The push's result.
int32_t CopyScreenToTex(RenderContext* kernel, int32_t slot);
// Queues a copy of the frame drawn so far (the current off-screen target) into a screen-size
// texture, in draw order after every draw queued before it; the buffer is the texture's own
// memory, named with the copy. The push's result.
int32_t CopyCurrentFrameToTex(RenderContext* kernel, int32_t slot, uint8_t* buffer, int32_t width, int32_t height);
// Releases a capture texture once no queued or unfinished frame still draws it.
void ReleaseCaptureTex(RenderContext* kernel, int32_t slot);
// Remakes the screen-size captures after the display size changed.
void RecreateCaptureTextures(RenderContext* kernel);
// Rebuilds the swap chain and the screen-size targets after the display settings changed;
// the frame ends in every case.
void ResetDisplay(RenderContext* kernel);
// The options screen's rebuild after a change of screen mode, resolution or sampling rate:
// pending drawing flushed, the display mode applied, the frame's targets released (frame
// hooks), the back buffers rebuilt and the frame's targets created again at the new size.
void RecreateRenderTargets(RenderContext* kernel);
// The sampler states made again from the settings' anisotropy, between two flushes of the
// pending drawing.
void RebuildSamplerStates(RenderContext* kernel);
// The picture of the next EndFrame fades out over the given frames.
void StartCrossFade(RenderContext* kernel, int32_t frames);

