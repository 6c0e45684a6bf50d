// The picture part of the kernel: the sizes of the display, of the rendered picture and of the
// current render target, the viewport, and the ratios from the 1920 x 1080 virtual screen.
#pragma once
#include <cstdint>

struct KernelPicture {
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  int32_t renderWidth = 0;         // display size x sampling rate
  int32_t renderHeight = 0;
  int32_t pictureWidth = 0;        // the off-screen targets' size
  int32_t pictureHeight = 0;
  int32_t renderTargetMode = 0;
  int32_t targetWidth = 0;         // the current render target's size
  int32_t targetHeight = 0;
  float virtualRatioX = 0.0f;
  float virtualRatioY = 0.0f;
  int32_t viewport[4] = {};
  int32_t viewportWidth = 0;       // SetViewport: x1 - x0 and y1 - y0
  int32_t viewportHeight = 0;
};
