// The 2D drawing that the shared HUD drawers, the minimap and the menus' small widgets go
// through: the renderer's 2D calls on the 1920 x 1080 layout, on the texture manager and text
// renderer the boot gives. A test puts a recorder in its place (tests/support/
// recording_canvas2d.h) and reads the draws back as rectangles, texels and colours.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "render/draw2d/sprite2d.h"

class CTexMgr;
struct TextRenderer;

struct Canvas2D {
  CTexMgr* textures = nullptr;  // null: the current texture manager
  TextRenderer* textRenderer = nullptr;
  // A sprite: rect and uv are (left, top, right, bottom), uv in fractions of the texture; the
  // colour's alpha byte is not read (alpha is). Snapped sprites sit on whole pixels.
  void (*sprite)(int32_t texture, const float rect[4], const float uv[4], float alpha, float angle, uint32_t rgb,
                 bool snapped) = nullptr;
  // A textured rectangle whose pixels are multiplied by argb (alpha byte included) and alpha and
  // get addColour added.
  void (*texRect)(int32_t texture, const float rect[4], const float uv[4], float alpha, float angle, uint32_t argb,
                  uint32_t addColour) = nullptr;
  // Vertices with texel coordinates (a negative texture draws them untextured); their colours
  // are multiplied by argb. Types as the primitive batches: 0 list, 1 strip, 2 corner pairs.
  void (*colorPrims)(int32_t texture, TexturedVertex2D* vertices, int32_t count, int32_t type,
                     uint32_t argb) = nullptr;
  void (*primList)(ColorVertex2D* vertices, int32_t count, int32_t type, uint32_t argb) = nullptr;
  // A sliced sprite whose texture values are texels.
  void (*shape)(int32_t texture, const SliceShape* shape, float alpha) = nullptr;
  // An untextured rectangle with feathered borders (kinds of DrawPrim2D).
  void (*softRect)(int32_t kind, const float rect[4], float featherX, float featherY, uint32_t rgb,
                   float alpha) = nullptr;
  // A caller-built mesh of the custom 3D vertex (24 bytes) on a texture.
  void (*mesh3D)(int32_t texture, const Matrix44* view, const Matrix44* projection, const void* vertices,
                 int32_t count, int32_t type, const float colourScale[4], const float colourOffset[4]) = nullptr;
  // A caller-built mesh of the custom 3D vertex (24 bytes) placed by a world matrix, for the
  // world pass (a refused texture id or a renderer outside its frame draws nothing).
  void (*worldMesh3D)(int32_t texture, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
                      const void* vertices, int32_t count, int32_t type, const float colourScale[4]) = nullptr;
  // Formatted text, its first line's top at y: hAlign 0 starts at x, 1 centres on x, 2 ends at x.
  void (*text)(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
               int32_t hAlign) = nullptr;
  // The width of a text at a size (line >= 1: that line only), its line count and that line's
  // height; the outputs may be null.
  float (*measure)(const char* text, float size, int32_t line, int32_t* lines, float* lineHeight) = nullptr;
  void (*state)(int32_t id, int32_t a, int32_t b) = nullptr;
  void (*getState)(int32_t id, int32_t* a, int32_t* b) = nullptr;
  // The UI viewport on a window wider or narrower than the layout: 0 the left band, 1 the
  // centre band, 2 the right band; -1 the whole window again. Nothing on a 16:9 window.
  void (*region)(int32_t type) = nullptr;
  // A texture's size in texels; 0 for a texture that is not loaded.
  void (*textureSize)(int32_t texture, float* width, float* height) = nullptr;
};

// The canvas every drawer of this family uses; the renderer's unless a test replaced it.
Canvas2D& GetCanvas2D();
// The renderer's canvas on these targets (either may be null: the current texture manager and
// no text).
Canvas2D RendererCanvas2D(CTexMgr* textures, TextRenderer* text);

// Shorthands over the current canvas.
void CanvasSprite(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  float alpha, float angle = 0.0f, uint32_t rgb = 0xFFFFFF);
// The same with the sheet rectangle in texels of the texture.
void CanvasSheetSprite(int32_t texture, float x0, float y0, float x1, float y1, float tx0, float ty0, float tx1,
                       float ty1, float alpha, float angle = 0.0f, uint32_t rgb = 0xFFFFFF);
void CanvasTextureSize(int32_t texture, float* width, float* height);
void CanvasState(int32_t id, int32_t a, int32_t b);
// The UI viewport region (Canvas2D::region).
void CanvasRegion(int32_t type);
// Width of a text at a size (0 without a text renderer).
float CanvasTextWidth(const char* text, float size);
// A colour's alpha byte times a factor 0..1, truncated; the colour's RGB kept.
uint32_t ScaleAlphaByte(uint32_t argb, float factor);
