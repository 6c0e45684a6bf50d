// What the menus' drawing reaches below itself: the renderer's frame number, render states and
// custom vertex draw, the font and text renderers, the button glyph drawers, the effect bridge's
// menu plays and layer draws and the viewport. The renderer-backed canvas is installed by
// default; tests put a recorder in its place. Every entry may be null: it then draws, measures or loads nothing.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"

struct Menu9Vertex;

struct Menu9Canvas {
  // The renderer's frame number, one higher every frame.
  int32_t (*frameNumber)() = nullptr;
  // Render states by id (the values GetStateValue stores for them); the node tree draws with its
  // own and puts the frame's back.
  int32_t (*getState)(int32_t id, int32_t* a, int32_t* b) = nullptr;
  void (*setState)(int32_t id, int32_t a, int32_t b) = nullptr;

  // A vertex list already projected by the caller: the renderer refuses it (with its log line)
  // outside a frame that records, without a draw list, or while the list is being drawn.
  void (*drawVertices)(int32_t slot, const Matrix44& projection, const Menu9Vertex* vertices, int32_t count,
                       const float multiply[4], const float add[4]) = nullptr;

  // The font renderer: whether it has a font, every font's spacing in percent (0 proportional),
  // a line's width, and a line drawn (its drawn width). clip: left, top, right, bottom or null.
  bool (*fontReady)() = nullptr;
  void (*setFontSpacing)(int32_t percent) = nullptr;
  float (*measureLine)(const char* text, float size, float xScale) = nullptr;
  float (*drawLine)(float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale,
                    float option, const float* clip) = nullptr;
  // The text renderer: formatted text measured (widest line and line count) and drawn.
  void (*measureFormatted)(const char* text, float size, float* width, int32_t* lines) = nullptr;
  void (*drawFormatted)(float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                        uint32_t argb, int32_t flag, const float* clip) = nullptr;
  // While on, button codes in formatted text show pad glyphs even while the keyboard is in use.
  void (*keepPadGlyphs)(bool on) = nullptr;

  // A status effect's icon (kind -1: none of its own) with the gauge of its time left.
  void (*statusIcon)(int32_t kind, float x, float y, float time, float step, float value, float size, uint32_t argb,
                     float alpha) = nullptr;
  // A keyboard key or pad button glyph, 16 x scale square.
  void (*keyGlyph)(int32_t code, float x, float y, float alpha, float scale, uint32_t argb) = nullptr;
  void (*padGlyph)(int32_t slot, float x, float y, float alpha, float scale, uint32_t argb) = nullptr;

  // A menu effect started in a group at a centre-origin position (transform null: none); 0 when
  // it did not start.
  EffectHandle (*playEffect)(int32_t group, EffectDataHandle data, uint32_t effectId, const Vec4& position,
                             const Matrix44* transform, bool follow, void* owner) = nullptr;
  // One effect group's sub-layer drawn over the menu with the scene camera.
  void (*drawEffectLayer)(int32_t group, int32_t subLayer) = nullptr;

  // The slot the renderer binds in place of a missing texture (a plain white one).
  int32_t (*defaultTexture)() = nullptr;
  // The letterbox viewport around a plain coloured sprite: true when the UI layout's width
  // differs from the display's; set the output rectangle and put the layout's back.
  bool (*letterboxed)() = nullptr;
  void (*outputViewport)() = nullptr;
  void (*layoutViewport)() = nullptr;
};

// The canvas on the renderer, the font and text renderers of the root record, the party's glyph
// drawers and the effect bridge of the game context the draw state names.
Menu9Canvas RendererMenu9Canvas();
