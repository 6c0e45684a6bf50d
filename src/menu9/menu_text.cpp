#include "menu9/menu_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "libmisc/heap.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "platform/action_bindings.h"

namespace {

const Menu9Canvas& Canvas() { return GetMenu9Area().draw.canvas; }

// Every font at 100 % spacing while it lives, proportional again afterwards.
class Monospace {
 public:
  explicit Monospace(bool on) : on_(on && Canvas().setFontSpacing) {
    if (on_) Canvas().setFontSpacing(100);
  }
  ~Monospace() {
    if (on_) Canvas().setFontSpacing(0);
  }
  Monospace(const Monospace&) = delete;
  Monospace& operator=(const Monospace&) = delete;

 private:
  bool on_;
};

float AlignedX(float x, float box, float width, int32_t alignment) {
  if (alignment == 2) return x + (box - width);
  if (alignment == 1) return x + (box - width) * 0.5f;
  return x;
}

// The length of the line that starts at text and the length of the break that ends it (0 at
// the end of the string).
size_t LineLength(const char* text, size_t* breakLength) {
  size_t n = 0;
  for (;; ++n) {
    const char c = text[n];
    if (c == '\0') {
      *breakLength = 0;
      return n;
    }
    if (c == '\n') {
      *breakLength = 1;
      return n;
    }
    if (c == '\r') {
      *breakLength = text[n + 1] == '\n' ? 2 : 1;
      return n;
    }
    if (c == '\\' && text[n + 1] == 'n') {
      *breakLength = 2;
      return n;
    }
  }
}

}  // namespace

uint32_t Menu9PackArgb(const float* colour) {
  const float* c = Menu9OrWhite(colour);
  auto byte = [](float v) -> uint32_t {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
  };
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

int32_t Menu9DrawText(float x, float y, float width, const char* text, uint32_t argb, float alpha, float size,
                      int32_t alignment, float maxWidth, float* scratch, const float* clip, bool monospace,
                      int32_t flag) {
  if (!text || !text[0] || !(size > 0.0f) || !(alpha > 0.0f)) return 0;
  const Menu9Canvas& canvas = Canvas();
  const Monospace spacing(monospace);
  int32_t lines = 0;
  float squeeze = 1.0f;
  if (maxWidth > 0.0f || alignment != 0) {
    float measured = 0.0f;
    if (canvas.measureFormatted) canvas.measureFormatted(text, size, &measured, &lines);
    if (maxWidth > 0.0f && maxWidth < measured) {
      squeeze = maxWidth / std::max(measured, 1.0f);
      measured = maxWidth;
    }
    if (scratch) *scratch = measured;
    x = AlignedX(x, width, measured, alignment);
  }
  if (canvas.drawFormatted) canvas.drawFormatted(x, y, text, size, alpha, squeeze, 99999, argb, flag, clip);
  return lines;
}

void Menu9MeasureText(const char* text, float size, float* width, int32_t* lines, float* height) {
  float w = 0.0f;
  int32_t n = 0;
  const Menu9Canvas& canvas = Canvas();
  if (text && text[0] && canvas.measureFormatted) canvas.measureFormatted(text, size, &w, &n);
  n = std::max(n, 1);
  if (width) *width = w;
  if (lines) *lines = n;
  if (height) *height = static_cast<float>(n) * size;
}

float Menu9DrawTextLine(float x, float y, float width, const char* text, const float* colour, float size,
                        int32_t alignment, float xScale, float maxWidth, float shadowX, float shadowY,
                        const float* shadowColour, float fontOption, bool monospace, const float* clip) {
  const Menu9Canvas& canvas = Canvas();
  const float* c = Menu9OrWhite(colour);
  if (!canvas.fontReady || !canvas.fontReady() || !canvas.drawLine) return 0.0f;
  if (!text || !text[0] || !(size > 0.0f) || !(c[3] > 0.0f)) return 0.0f;
  const Monospace spacing(monospace);
  if (maxWidth > 0.0f || alignment != 0) {
    float measured = canvas.measureLine ? canvas.measureLine(text, size, xScale) : 0.0f;
    if (maxWidth > 0.0f && measured > maxWidth) {
      xScale *= maxWidth / std::max(measured, 1.0f);
      measured = maxWidth;
    }
    x = AlignedX(x, width, measured, alignment);
  }
  if (shadowX != 0.0f || shadowY != 0.0f) {
    const float* s = Menu9OrWhite(shadowColour);
    canvas.drawLine(x + shadowX, y + shadowY, text, Menu9PackArgb(s), s[3], size, xScale, fontOption, clip);
  }
  return canvas.drawLine(x, y, text, Menu9PackArgb(c), c[3], size, xScale, fontOption, clip);
}

float Menu9DrawTextCue(Menu9TextCue* cue) {
  if (!cue) return 0.0f;
  const float y0 = cue->raiseBySize ? cue->y - cue->fontSize : cue->y;
  const float limit = cue->widthAsLimit ? cue->width : cue->maxWidth;
  auto line = [&](const char* text, float y) {
    return Menu9DrawTextLine(cue->x, y, cue->width, text, cue->colour, cue->fontSize, cue->alignment, cue->xScale,
                             limit, cue->shadowX, cue->shadowY, cue->shadowColour, cue->fontOption,
                             cue->monospace != 0, cue->clip);
  };
  float result = 0.0f;
  if (cue->lineHeight > 0.0f) {
    const char* at = cue->text ? cue->text : "";
    float y = y0;
    for (;;) {
      size_t breakLength = 0;
      const size_t length = LineLength(at, &breakLength);
      if (length > 0) {
        // Short lines are cut without an allocation; a line whose buffer cannot be had is
        // skipped, its line height still counted.
        char local[256];
        char* copy = length < sizeof local - 1 ? local : static_cast<char*>(MemAlloc(length + 1));
        if (copy) {
          std::memcpy(copy, at, length);
          copy[length] = '\0';
          result = std::max(result, line(copy, y));
          if (copy != local) MemFree(copy);
        }
      }
      y += cue->lineHeight;
      if (breakLength == 0) break;
      at += length + breakLength;
    }
  } else {
    result = line(cue->text, y0);
  }
  result += cue->extraAdvance;
  if (cue->advance) {
    if (cue->alignment == 0) {
      cue->x += result;
    } else if (cue->alignment == 1) {
      cue->alignment = 0;
      cue->x += (result + cue->width) * 0.5f;
    }
    if (cue->width > 0.0f) cue->width = std::max(cue->width - result, 1.0f);
    if (cue->widthAsLimit)
      cue->maxWidth = cue->width;
    else if (cue->maxWidth > 0.0f)
      cue->maxWidth = std::max(cue->maxWidth - result, 1.0f);
  }
  return result;
}

int32_t Menu9ActionGlyph(int32_t action) {
  // Without the game's bindings nothing is redirected.
  static const PadBindings kUnbound = [] {
    PadBindings b{};
    for (auto& row : b.rows) std::fill(std::begin(row), std::end(row), -1);
    return b;
  }();
  const PadBindings* bindings = GetGamePadBindings() ? GetGamePadBindings() : &kUnbound;
  if (action == 12 || action == 13) {
    const int32_t (&rows)[3][kPadSlotCount] = bindings->rows;
    if (rows[1][action] == -1)
      action = rows[2][action];
    else if (rows[0][action] == -1)
      action = rows[1][action];
    else
      action = rows[0][action];
  }
  if (action == 47) return 12;
  if (action == 48) return 13;
  if (action == -1) return -2;
  switch (GetPadButtonBit(*bindings, action, 0)) {
    case 0x1: return 2;
    case 0x2: return 1;
    case 0x4: return 3;
    case 0x8: return 0;
    case 0x10: return 9;
    case 0x20: return 8;
    case 0x40: return 16;
    case 0x80: return 17;
    case 0x100: return 10;
    case 0x200: return 11;
    case 0x400: return 4;
    case 0x800: return 7;
    case 0x1000: return 5;
    case 0x2000: return 6;
    case 0x4000: return 20;
    case 0x8000: return 21;
    case 0x1000000: return 25;
    case 0x2000000: return 27;
    case 0x4000000: return 24;
    case 0x8000000: return 26;
    case 0x10000000: return 23;
    case 0x20000000: return 22;
    case 0x40000000: return 28;
    default: return -1;
  }
}

int32_t Menu9GlyphAction(int32_t glyph) {
  static constexpr int32_t kActions[29] = {0,  3,  2,  1,  8,  10, 9,  11, 5,  4,  7,  6,  47, 48, -1,
                                           -1, 14, 15, -1, -1, 16, 17, 27, 26, 31, 29, 32, 30, 28};
  return glyph >= 0 && glyph < 29 ? kActions[glyph] : -1;
}
