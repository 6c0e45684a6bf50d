// Frame control's pieces that only the kernel calls: the display and window modes, and the
// cross-fade step of EndFrame.
#pragma once
#include <cstdint>

struct RenderContext;

struct RefreshRate {
  uint32_t numerator;
  uint32_t denominator;
};

// Window style and size for the screen mode; full screen switches the display mode.
void ApplyWindowMode();
// Switches the display to the settings' full-screen mode (installed as the window's hook).
void KernelApplyDisplayMode();
// The display's refresh rate for a mode size: the settings' rate when offered, else the
// highest; 0/0 when no mode has that size, 60/1 when the display cannot be asked.
RefreshRate* QueryRefreshRate(RefreshRate* out, int32_t width, int32_t height);
// The SS_UNLOCK argument of a loading frame's end: its picture is shown outside the frame count.
constexpr int64_t kPresentLoadingFrame = 1;
// EndFrame with the SS_UNLOCK argument.
void EndFrameWith(RenderContext* kernel, int64_t presentExtra);
// EndFrame's overlay of the running cross-fade.
void CrossFadeStep(RenderContext* kernel);
// The random seed of a new device: the low 32 bits of the counter in microseconds. Any uptime
// gives a defined value (the microsecond count passes 32 bits after about 72 minutes).
uint32_t DeviceRandomSeed(int64_t counter, int64_t frequency);
