// Screen-space drawing built on the texture draw calls and the 2D batches: a textured
// rectangle through the custom-buffer path, coloured vertex lists, sliced sprites, a
// soft-edged rectangle and a ring gauge. Coordinates are pixels of the 1920 x 1080 screen.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CTexMgr;
struct FrameHooks;

// A sliced sprite: kind 0 (three pieces along one axis), 1 (nine-slice) or 2 (twelve pieces),
// then its values in the order of each kind; kind 0 adds an orientation (0 horizontal).
struct SliceShape {
  int32_t kind = 0;
  float values[14] = {};
  int32_t orientation = 0;
};

// 0, or -1 for a negative texture id. Texture coordinates are fractions 0..1.
int32_t DrawTexRect(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                    float tv1, float alpha, float angle, uint32_t argb, uint32_t tint);
// The vertices' colours are multiplied by the colour in place. Types 0..4.
int32_t DrawPrimList2D(CTexMgr* mgr, ColorVertex2D* vertices, int32_t count, int32_t type, uint32_t argb);
// The vertices' colours are multiplied by the colour in place. Types 0..3.
int32_t DrawColorPrims(CTexMgr* mgr, int32_t id, TexturedVertex2D* vertices, int32_t count, int32_t type,
                       uint32_t argb, uint32_t tint);
void SetNineSlice(CTexMgr* mgr, SliceShape* shape, float x0, float x1, float x2, float x3, float y0, float y1,
                  float y2, float y3, float tu0, float tv0, float tu3, float tv3);
int32_t DrawShape2D(CTexMgr* mgr, int32_t id, const SliceShape* shape, float alpha, float texelRatio);
// A rectangle with feathered borders; kind 0..8 chooses which borders.
void DrawPrim2D(CTexMgr* mgr, int32_t kind, float x0, float y0, float x1, float y1, float featherX, float featherY,
                uint32_t rgb, float alpha);
void DrawRingGauge(CTexMgr* mgr, float fill, float cx, float cy, float inner, float outer, const float endColor[3],
                   const float startColor[3], float alpha);

// The frame hooks of this layer (sprite and rectangle), merged into the installed ones.
void InstallSprite2DFrameHooks();
