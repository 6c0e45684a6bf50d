// The menus' 2D primitives: the 24-byte UI vertex in virtual pixels of the 1920 x 1080 screen,
// the builders that fill small vertex arrays on the caller's stack (quads, nine-slice windows,
// slices, faded lines and bands, plates, bars, marks, pad glyphs) and the one submission call.
// A builder returns the vertices it wrote; given no buffer it writes nothing and returns how
// many a buffer must hold. Cells of zero width or height are skipped.
#pragma once
#include <cstddef>
#include <cstdint>

// u, v (normalised texture coordinates), colour bytes red, green, blue, alpha, x, y, z.
struct Menu9Vertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
static_assert(sizeof(Menu9Vertex) == 24, "the renderer's vertex kind 0");

// The system sheet "system/ui_win.itp" that frames, bars, plates and cursors are cut from.
constexpr const char* kMenu9UiWinSheet = "system/ui_win.itp";
constexpr float kMenu9UiWinWidth = 512.0f;
constexpr float kMenu9UiWinHeight = 1024.0f;

// White, the colour a null colour pointer stands for.
inline constexpr float kMenu9White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
inline const float* Menu9OrWhite(const float* colour) { return colour ? colour : kMenu9White; }

// A float colour channel as a byte: x 255, truncated towards zero, clamped to 0..255 (NaN: 0).
uint8_t Menu9ColorByte(float channel);
// Colour bytes of a float colour (red, green, blue, alpha); null is white.
void Menu9ColorBytes(const float* colour, uint8_t out[4]);

// One nine-slice: u and v edges in texels (left or top start, end; centre start, end; right or
// bottom start, end), the sheet size, the border widths and a multiply colour.
struct Menu9WindowStyle {
  const char* texture;
  int32_t style;
  float u[6];
  float v[6];
  float textureWidth, textureHeight;
  float borderLeft, borderTop, borderRight, borderBottom;
  float colour[4];
};
constexpr int32_t kMenu9WindowStyles = 14;
// Styles 0-13 of the system sheet; any other number gives no texture, zero edges and white.
void Menu9GetWindowStyle(Menu9WindowStyle* out, int32_t style);

// One column of caps and a stretched middle: u0..u1, the six v edges, the sheet size, the two
// caps' heights and the column's width.
struct Menu9VerticalSlice {
  float u0, u1;
  float v[6];
  float textureWidth, textureHeight;
  float topHeight, bottomHeight;
  float width;
};

// A band that fades in and out over two windows of the y axis (rows scrolling out of a list).
struct Menu9FadeRect {
  float left, top, right, bottom;
};
struct Menu9FadeWindow {
  float fadeInTop, fadeInBottom;    // alpha 0 at the first, 1 from the second on
  float fadeOutTop, fadeOutBottom;  // alpha 1 up to the first, 0 from the second on
};
struct Menu9TexelRect {
  float left, top, right, bottom;   // texels
  float width, height;              // the sheet's size
};

// A quad of the system sheet from a rectangle in its texels.
int32_t Menu9BuildSheetQuad(Menu9Vertex* vertices, float left, float top, float right, float bottom, float u0,
                            float v0, float u1, float v1, const float* colour);
// Six vertices: top-left, top-right, bottom-left, then bottom-right, bottom-left, top-right.
// A non-zero angle (radians) turns the corners about the rectangle's centre.
int32_t Menu9BuildQuad(Menu9Vertex* vertices, float left, float top, float right, float bottom, float z, float angle,
                       float uLeft, float vTop, float uRight, float vBottom, const float* colour);
// The same without rotation, at z 0, with a colour per corner.
int32_t Menu9BuildQuad4(Menu9Vertex* vertices, float left, float top, float right, float bottom, float uLeft,
                        float vTop, float uRight, float vBottom, const float* topLeft, const float* topRight,
                        const float* bottomLeft, const float* bottomRight);
// 108 without a buffer (216 for styles 12 and 13, which draw style 4 or 5 with style 3 over it).
int32_t Menu9BuildWindow(Menu9Vertex* vertices, const Menu9WindowStyle* style, float x, float y, float width,
                         float height, const float* colour);
int32_t Menu9BuildVerticalSlice(Menu9Vertex* vertices, const Menu9VerticalSlice* slice, float x, float y,
                                float height, const float* colour);
// A horizontal rule of the given thickness centred on centreY, in the end colour at both ends
// and the centre colour between the fades; untextured (u, v 0).
int32_t Menu9BuildFadedLine(Menu9Vertex* vertices, float left, float right, float fadeLeft, float fadeRight,
                            float centreY, float thickness, const float* centreColour, const float* endColour);
int32_t Menu9BuildFadeBand(Menu9Vertex* vertices, const Menu9FadeRect& rect, const Menu9FadeWindow& clip,
                           const Menu9TexelRect& texels, const float* colour);
// A 32-high plate centred in the height; its middle's width goes to middle (may be null).
int32_t Menu9BuildPlate(Menu9Vertex* vertices, float x, float y, float width, float height, float* middle);
// A pad button glyph of the pad glyph sheet (512 x 1024, 64-texel cells); 0 for a glyph above 30.
int32_t Menu9BuildPadGlyph(Menu9Vertex* vertices, int32_t glyph, float x, float y, float size, const float* colour);
// The fixed elements of the system sheet.
int32_t Menu9BuildBar32(Menu9Vertex* vertices, float x, float y, float width, const float* colour);
int32_t Menu9BuildBar16(Menu9Vertex* vertices, float x, float y, float width, const float* colour);
int32_t Menu9BuildUnderline(Menu9Vertex* vertices, float x, float y, float width, const float* colour);
int32_t Menu9BuildMark64(Menu9Vertex* vertices, int32_t kind, float x, float y);  // white
int32_t Menu9BuildMark40(Menu9Vertex* vertices, int32_t kind, float x, float y, const float* colour);
// The shop and defence panels' divider line (2 pixels thick, centred on y) and heading band (32
// high from y): faded lines of the colour that turn clear over a quarter of the width, at most
// 64 pixels, at each end; 18 vertices.
int32_t Menu9BuildDivider(Menu9Vertex* vertices, float x, float y, float width, const float* colour);
int32_t Menu9BuildHeadingBand(Menu9Vertex* vertices, float x, float y, float width, const float* colour);

// Submits vertices (a triangle list) with one texture slot, a multiply colour (null: white) and
// an additive colour (null: none). A non-zero buffer size smaller than the count's bytes cuts
// the count to what the buffer holds. Nothing is drawn for a negative slot, no vertices or a
// multiply alpha of 0 or less.
void Menu9DrawQuad(int32_t slot, const Menu9Vertex* vertices, int32_t count, size_t bufferBytes,
                   const float* multiply, const float* add);
