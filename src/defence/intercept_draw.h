// The small drawing vocabulary the battle HUD, its panels, the result board and the widgets
// share, over the shared 2D canvas on the 1920 x 1080 layout: board sprites in texels, corner-pair
// batches, the sliced bars, the soft bands, texts with their shadow, the viewport bands, and the
// sheets the battle borrows from the HUD.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct InterceptBattle;

namespace itc {

// sin(clamp01(p) x pi / 2), itself held to 0..1.
float SinQ(float p);

// The HUD's shared sheets the battle draws from: the box pieces, the second HUD sheet (trend
// marks), the digit strip and the preparation mark's sheet.
int32_t BoxSheet();
int32_t SecondSheet();
int32_t DigitSheet();
int32_t MarkSheet();
// A texture the renderer has loaded (a size above 0).
bool Loaded(int32_t texture);

float Clamp01(float v);
// trunc(alpha x 255) as an alpha byte (0..255).
uint8_t AlphaByte(float alpha);

// A sprite of a sheet given in texels.
void Sprite(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            float alpha, uint32_t rgb = 0xFFFFFF);

// Corner pairs (top-left, bottom-right) with texel coordinates, drawn in one call; the panels'
// batches stay far below the capacity (a full batch is drawn and starts again).
class Batch {
 public:
  explicit Batch(int32_t texture) : texture_(texture) {}
  ~Batch() { Draw(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  void Add(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint8_t alpha,
           uint8_t r = 255, uint8_t g = 255, uint8_t b = 255);
  void Draw();

 private:
  static constexpr int32_t kPairs = 64;
  int32_t texture_;
  int32_t count_ = 0;
  TexturedVertex2D vertices_[2 * kPairs];
};

// A triangle strip of count triangles (texture -1: untextured), its colours times the alpha byte.
void Strip(int32_t texture, TexturedVertex2D* vertices, int32_t triangles, uint8_t alpha);
// A horizontal three-part bar: the outer edges, the inner edges and the texel edges.
void Bar(int32_t texture, float x0, float x1, float x2, float x3, float y0, float y1, float tu0, float tu1,
         float tv0, float tv1, float alpha);
// A row plate of the box sheet: 16-pixel ends, 32 high.
void RowPlate(float x, float y, float width, float alpha);
// A dark band with soft left and right ends (kind 5).
void SoftBand(float x0, float y0, float x1, float y1, float featherX, float featherY, uint32_t rgb, float alpha);

// Text: align 0 starts at x, 1 centres on x, 2 ends at x. A colour's alpha byte is kept.
void Text(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
          int32_t align = 0);
// The same over a black copy 2 pixels lower and to the right.
void Shadowed(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
              int32_t align = 0);
float Width(const char* text, float size, float xScale = 1.0f);
// Every backslash-quote pair as a plain quote (texts shorter than 256 bytes).
void Unescape(const char* in, char* out, int32_t size);

// The UI band of an anchor mode (0, 2 left; 1, 3 right; 6 centre; other the whole window), only
// on a window whose picture differs from the layout; and the whole window again.
void Band(int32_t modeX);
void RestoreViewport();

}  // namespace itc
