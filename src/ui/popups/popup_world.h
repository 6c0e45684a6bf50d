// How the front-end pools draw: the scene's 2D draws. The game fills the entries when it
// starts; tests fill them with a recorder. An empty entry draws nothing.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

// The 2D draws of the pools; every entry may be empty (nothing drawn).
struct PopupCanvas {
  void* user = nullptr;
  // World point to the screen rectangle through the scene camera (map camera when mapView);
  // false when behind the camera.
  bool (*project)(void* user, const Vec4& point, const ScreenRect& viewport, bool mapView, float* x,
                  float* y) = nullptr;
  float (*measure)(void* user, const char* text, float size) = nullptr;
  // A framed bubble, tail up when tailUp.
  void (*bubble)(void* user, float left, float top, float width, float height, float alpha, int32_t style,
                 bool tailUp) = nullptr;
  void (*text)(void* user, float x, float y, const char* text, float size, float scale, uint32_t colour,
               float alpha) = nullptr;
  void (*plate)(void* user, const void* shape, int32_t texture, float alpha) = nullptr;
  void (*face)(void* user, int32_t texture, float x, float y, float width, float height, float alpha) = nullptr;
  // Filled polygon (fan) in one colour, and a filled box.
  void (*polygon)(void* user, const float* xy, int32_t points, uint32_t argb) = nullptr;
  void (*box)(void* user, float left, float top, float right, float bottom, uint32_t argb) = nullptr;
};
