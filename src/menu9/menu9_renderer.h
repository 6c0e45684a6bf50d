// What the menus ask of the renderer: the frame number, render states and the 2D draws and
// text measures their draw hooks make. Menu9UseRenderer points every entry at the game's
// renderer; a test puts a recording renderer in its place. An empty entry answers 0 and draws
// nothing.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CTexMgr;
struct TextRenderer;
struct RenderContext;
struct TexturedVertex2D;
struct SliceShape;
struct ClipFadeRect;

struct Menu9Renderer {
  RenderContext* kernel = nullptr;
  CTexMgr* textures = nullptr;
  TextRenderer* text = nullptr;
  // The renderer's frame number, one higher every frame.
  int32_t (*frameNumber)() = nullptr;
  // Render states by id (the values GetStateValue stores for them).
  int32_t (*getState)(int32_t id, int32_t* a, int32_t* b) = nullptr;
  void (*setState)(int32_t id, int32_t a, int32_t b) = nullptr;
  // A vertex list of the caller's stride with a texture slot's texture, both matrices, the
  // vertex kind (0: the 24-byte UI vertex) and the multiply and added colours (r, g, b, a).
  int32_t (*customDraw)(int32_t slot, const Matrix44* projection, const Matrix44* view, const void* vertices,
                        int32_t stride, int32_t count, int32_t kind, const float multiply[4],
                        const float add[4]) = nullptr;
  // 2D textured vertices in texels; kind 0 list, 1 strip, 2 lines; packed ARGB colours.
  int32_t (*colorPrims)(int32_t slot, TexturedVertex2D* vertices, int32_t count, int32_t kind, uint32_t multiply,
                        uint32_t add) = nullptr;
  int32_t (*shape2D)(int32_t slot, const SliceShape* shape, float alpha, float scale) = nullptr;
  int32_t (*colorRect)(float left, float top, float right, float bottom, uint32_t argb, float alpha) = nullptr;
  // A textured sprite; texture coordinates as fractions.
  int32_t (*sprite)(int32_t slot, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    float alpha, uint32_t argb) = nullptr;
  // Formatted text ('#' codes); limit in bytes (negative: all); align 0 left, 1 centre, 2 right.
  int32_t (*formattedText)(float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                           uint32_t argb, int32_t noShadow, int32_t align, const ClipFadeRect* clip) = nullptr;
  // Measures formatted text: its widest line's width, line count and line height.
  float (*measureText)(const char* text, float size, float xScale, int32_t* lines, float* lineHeight) = nullptr;
  // The font layer: a plain run's width, its draw (the drawn width) and the spacing of a font.
  float (*fontWidth)(const char* text, float size, float xScale) = nullptr;
  float (*fontText)(float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale,
                    const ClipFadeRect* clip) = nullptr;
  int32_t (*fontSpacing)(int32_t font, int32_t percent) = nullptr;
  void (*viewport)(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = nullptr;
};

// The game's renderer in every entry.
void Menu9UseRenderer(RenderContext* kernel, CTexMgr* textures, TextRenderer* text);
