// Frame-level operations of the kernel: the end of a frame, the message pump that paces the
// main thread against the draw side, the flush, the display and window modes, shutdown.
#pragma once
#include <cstdint>

struct RenderContext;

struct RefreshRate {
  uint32_t numerator;
  uint32_t denominator;
};

// Records the presentation, closes the frame slot and measures the frame interval.
void EndFrame(RenderContext* kernel);
// Window messages, then waits until the recorder may start a frame. 1 to go on, 0 on quit.
int32_t MessagePump(RenderContext* kernel);
// Runs the executor until nothing is queued, flushes the context; submitted frames + 2.
void FlushDrawCommands(RenderContext* kernel);
// Display size and render size (display size x sampling rate) from the settings.
void ApplyScreenScale(RenderContext* kernel);
// Window style and size for the screen mode; full screen switches the display mode.
void ApplyWindowMode();
// Switches the display to the settings' full-screen mode (installed as the window's hook).
void KernelApplyDisplayMode();
// The display's refresh rate for a mode size: the settings' rate when offered, else the
// highest; 0/0 when no mode has that size, 60/1 when the display cannot be asked.
RefreshRate* QueryRefreshRate(RefreshRate* out, int32_t width, int32_t height);
// Releases everything the kernel created, the device last. 0.
int32_t KernelShutdown(RenderContext* kernel);
