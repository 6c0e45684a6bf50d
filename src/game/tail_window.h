// The pop-in window with a tail: a nine-slice frame whose top or bottom edge can carry a tail
// pointing at a screen x, growing from 75 % around the tail and fading in. The caller fills
// the record every frame; only the optional side memory lasts between frames.
#pragma once
#include <cstdint>

#include "game/dialog_services.h"

struct TexelRect {
  float u0, v0, u1, v1;
};

struct TailWindow {
  TexelRect slices[9];
  TexelRect tails[4];  // top A, top B, bottom A, bottom B
  TexelRect unused[2];
  TexelRect decoration;
  int32_t* sideMemory;
  float openTime;
  float sideWidth, topHeight, bottomHeight;
  float tailWidth, tailHeight, tailOverlap;
  float targetX;
  float boxX, boxY, boxWidth, boxHeight;
  float decorationX, decorationY, decorationWidth, decorationHeight;
  int32_t texture;  // negative: the window UI sheet
  uint8_t tailOnTop;
  uint8_t forceVariantB;
  uint8_t noTail;
  uint8_t withDecoration;
};

constexpr int32_t kTailWindowMaxQuads = 15;

// Builds the rectangle list (decoration, 13 frame pieces, tail) without drawing; the count.
int32_t BuildTailWindow(const TailWindow& window, DialogQuad* out, int32_t* texture);
// Builds and draws the list in one call; the count drawn.
int32_t DrawTailWindow(const TailWindow& window);
