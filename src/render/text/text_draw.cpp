#include "render/text/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/text/font_renderer.h"
#include "render/text/text_draw_internal.h"
#include "render/text/text_renderer.h"

namespace textcode {

int32_t LineBreakLength(const char* p) {
  if (p[0] == '\\' && p[1] == 'n') return 2;
  if (p[0] == '\r') return p[1] == '\n' ? 2 : 1;
  if (p[0] == '\n') return 1;
  return 0;
}

bool IsCodeLetter(char c) {
  return c != '\0' && std::strchr("CcSEinRHrIsGgPBNXDFWVAaelmLfMpO", c) != nullptr;
}

float RubySpace(float size) { return std::max(0.65f * size, 22.0f); }

}  // namespace textcode

namespace {

constexpr uint16_t kDepthWord = 0xFFFF;
constexpr int32_t kSmallStackChars = 64;
constexpr int32_t kBitmapStackChars = 21;

// Vertices on the stack up to `stackCount`, else a thread-heap block freed with the object.
class VertexBlock {
 public:
  VertexBlock(TexturedVertex2D* stack, int32_t stackCount, size_t needed)
      : data_(needed <= static_cast<size_t>(stackCount)
                  ? stack
                  : static_cast<TexturedVertex2D*>(MemAlloc(needed * sizeof(TexturedVertex2D)))),
        owned_(data_ != stack) {}
  ~VertexBlock() {
    if (owned_) MemFree(data_);
  }
  VertexBlock(const VertexBlock&) = delete;
  VertexBlock& operator=(const VertexBlock&) = delete;
  TexturedVertex2D* get() const { return data_; }

 private:
  TexturedVertex2D* data_;
  bool owned_;
};

float ShadowOffset(float scale) { return scale < 2.0f ? 2.0f : std::min(scale, 4.0f); }

// Holds the unescaped copy of a string only while DrawString draws it. Per thread, so a
// second drawing thread cannot overwrite a copy in use.
thread_local char tScratch[256];

}  // namespace

float DrawString(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t, int32_t,
                 uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant,
                 const ClipFadeRect* clip) {
  if (!text) return 0.0f;
  const size_t length = std::strlen(text);
  if (length < sizeof tScratch && std::strstr(text, "\\\"")) {
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
      if (text[i] == '\\' && text[i + 1] == '"') continue;
      tScratch[out++] = text[i];
    }
    tScratch[out] = '\0';
    text = tScratch;
  }
  return DrawFontText(renderer->font, x, y, text, colour, 0, alpha, 16.0f * scale, xScale, static_cast<float>(slant),
                      clip);
}

float DrawStringShadowed(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t,
                         int32_t, uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant,
                         const ClipFadeRect* clip) {
  if (!text) return 0.0f;
  const float h = ShadowOffset(scale);
  DrawString(renderer, x + h, y + h, text, 0, 0, 0, 0, 0xFF000000u, 0, alpha, scale, xScale, slant, clip);
  return DrawString(renderer, x, y, text, 0, 0, 0, 0, colour, 0, alpha, scale, xScale, slant, clip);
}

float DrawStringGlow(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t, int32_t,
                     uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant, int32_t,
                     const ClipFadeRect* clip) {
  if (!text) return 0.0f;
  const float h = ShadowOffset(scale);
  const float a = alpha * alpha;
  struct Copy {
    float dx, dy, alpha;
  };
  const Copy copies[12] = {
      {-3 * h, 0, 0.2f * a},     {3 * h, 0, 0.2f * a},      {0, -3 * h, 0.2f * a},     {0, 3 * h, 0.2f * a},
      {2 * h, 2 * h, 0.2f * a},  {2 * h, -2 * h, 0.2f * a}, {-2 * h, 2 * h, 0.2f * a}, {-2 * h, -2 * h, 0.2f * a},
      {-h, 0, 0.95f * a},        {h, 0, 0.95f * a},         {0, -h, 0.95f * a},        {0, h, 0.95f * a},
  };
  for (const Copy& c : copies)
    DrawString(renderer, x + c.dx, y + c.dy, text, 0, 0, 0, 0, 0xFFFFFFFFu, 0, c.alpha, scale, xScale, slant, clip);
  return DrawString(renderer, x, y, text, 0, 0, 0, 0, colour, 0, alpha, scale, xScale, slant, clip);
}

float DrawSmallAsciiText(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, float alpha) {
  if (!text) return 0.0f;
  const size_t count = std::strlen(text);
  if (count == 0) return 0.0f;
  TexturedVertex2D stack[2 * kSmallStackChars];
  VertexBlock block(stack, 2 * kSmallStackChars, 2 * count);
  TexturedVertex2D* v = block.get();
  if (!v) return 8.0f * static_cast<float>(count);
  const uint8_t a = UnitToByte(alpha);
  float pen = x;
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = static_cast<uint8_t>(text[i]) - 32;
    int32_t column, row;
    if (index <= 79) {
      column = index % 8;
      row = index / 8;
    } else {
      column = 8 + (index - 80) % 2;
      row = (index - 80) / 2;
    }
    const float u = 6.0f * static_cast<float>(column), t = 6.0f * static_cast<float>(row);
    v[2 * i] = TexturedVertex2D{u, t, 255, 255, 0, a, pen, y, kDepthWord};
    v[2 * i + 1] = TexturedVertex2D{u + 6.0f, t + 6.0f, 255, 255, 0, a, pen + 6.0f, y + 6.0f, kDepthWord};
    pen += 5.0f;
  }
  DrawTexPrims(renderer->owner, renderer->smallFontTexture, v, static_cast<int32_t>(count), kPrimSpriteQuads,
               nullptr);
  return 8.0f * static_cast<float>(count);
}

float DrawBitmapFontText(TextRenderer* renderer, int32_t mode, float x, float y, const char* text, uint32_t colour,
                         float alpha, float scale, float xScale, int32_t slant) {
  if (!text || renderer->bitmapFontTexture == -1) return 0.0f;
  const size_t count = std::strlen(text);
  const float size = 16.0f * scale, width = size * xScale;
  const float shear = static_cast<float>(slant) * scale * xScale;
  const float advance = 0.7f * width;
  if (count == 0) return 0.0f;
  TexturedVertex2D stack[6 * kBitmapStackChars];
  VertexBlock block(stack, 6 * kBitmapStackChars, 6 * count);
  TexturedVertex2D* v = block.get();
  if (!v) return static_cast<float>(count) * advance;
  const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8);
  const uint8_t b = static_cast<uint8_t>(colour), a = UnitToByte(alpha);
  float pen = x;
  for (size_t i = 0; i < count; ++i) {
    int32_t code = static_cast<uint8_t>(text[i]) % 128;
    if (mode == 2 && code >= 'A' && code <= 'Z') code += 32;
    const float u0 = 32.0f * static_cast<float>(code % 16), v0 = 32.0f * static_cast<float>(code / 16);
    const TexturedVertex2D tl{u0, v0, r, g, b, a, pen + shear, y, kDepthWord};
    const TexturedVertex2D tr{u0 + 32.0f, v0, r, g, b, a, pen + shear + width, y, kDepthWord};
    const TexturedVertex2D bl{u0, v0 + 32.0f, r, g, b, a, pen, y + size, kDepthWord};
    const TexturedVertex2D br{u0 + 32.0f, v0 + 32.0f, r, g, b, a, pen + width, y + size, kDepthWord};
    TexturedVertex2D* q = v + 6 * i;
    q[0] = tl, q[1] = tr, q[2] = bl, q[3] = bl, q[4] = tr, q[5] = br;
    pen += advance;
  }
  DrawTexPrims(renderer->owner, renderer->bitmapFontTexture, v, static_cast<int32_t>(2 * count), kPrimTriangleList,
               nullptr);
  return static_cast<float>(count) * advance;
}

float MeasureBitmapFontText(TextRenderer* renderer, const char* text, float scale, float xScale) {
  if (!text || renderer->bitmapFontTexture == -1) return 0.0f;
  return static_cast<float>(std::strlen(text)) * scale * xScale * 11.2f;
}

float MeasureTextRun(TextRenderer* renderer, const char* text, float scale, int32_t, int32_t, float xScale) {
  if (!text) return 0.0f;
  return MeasureTextWidth(renderer->font, text, 16.0f * scale, xScale);
}

namespace {

// DrawPlainText's reading state.
struct PlainMeasure {
  PlainMeasure(TextRenderer* r, float scale, int32_t line, float textSize)
      : renderer(r), xScale(scale), selected(line), lineSize(textSize), size(textSize) {}
  TextRenderer* renderer;
  float xScale;
  int32_t selected;  // the line argument
  char run[textcode::kRunBytes + 1] = {};
  int32_t runLength = 0;
  float lineWidth = 0.0f;
  float widest = 0.0f;
  float resultWidth = 0.0f;
  float lineSize;
  int32_t line = 1;
  float size;
  int32_t rubyCount = 0;
  int32_t bitmapMode = 0;
  bool italic = false;
  bool ruby = false;

  float BitmapWidth(size_t bytes) const {
    if (renderer->bitmapFontTexture == -1) return 0.0f;
    return static_cast<float>(bytes) * size * xScale * 0.7f;
  }
  // The width a text adds as a run in the current mode.
  float RunWidth(const char* text, size_t bytes) const {
    if (bitmapMode != 0) return BitmapWidth(bytes);
    if (rubyCount != 0 || bytes == 0) return 0.0f;
    return MeasureTextWidth(renderer->font, text, size, xScale) + (italic ? 0.5f * size : 0.0f);
  }
  void Count() {
    run[runLength] = '\0';
    lineWidth += RunWidth(run, static_cast<size_t>(runLength));
    runLength = 0;
  }
  void Append(const char* bytes, int32_t count) {
    if (runLength + count > textcode::kRunBytes) Count();
    std::memcpy(run + runLength, bytes, static_cast<size_t>(count));
    runLength += count;
  }
  void EndLine() {
    Count();
    if (selected <= 0) widest = std::max(widest, lineWidth);
    if (line == selected) {
      resultWidth = lineWidth;
      lineSize = size;
    }
  }
};

}  // namespace

float DrawPlainText(TextRenderer* renderer, const char* text, float size, float xScale, float* outWidth,
                    int32_t* outLines, float* outLineHeight, uint8_t* outRuby, uint8_t reserveRuby, int32_t line) {
  PlainMeasure m(renderer, xScale, line, size);
  const char* p = text ? text : "";
  bool code = false;
  textcode::Number k;
  while (*p) {
    if (code) {
      const char c = *p;
      if (k.Take(c)) {
        ++p;
        continue;
      }
      if (!textcode::IsCodeLetter(c)) {
        ErrorLog("hen na message\n");
        ++p;
        continue;
      }
      const int32_t n = k.value();
      switch (c) {
        case 'R':
          m.rubyCount = n;
          if (line <= 0 || m.line == line) m.ruby = true;
          break;
        case 'G':
        case 'g': {
          int32_t icon = -1;
          const char* name = "";
          if (renderer->ItemLookupHook && renderer->ItemLookupHook(n, &icon, &name)) {
            if (c == 'G') m.lineWidth += m.size + 3.0f;
            if (name && *name) m.lineWidth += m.RunWidth(name, std::strlen(name));
          }
          break;
        }
        case 'I':
        case 's':
        case 'P':
        case 'B':
          m.lineWidth += m.size;
          break;
        case 'i':
          m.italic = true;
          break;
        case 'S':
          m.size = 4.0f * static_cast<float>(n);
          break;
        case 'r':
          m.bitmapMode = n;
          break;
        case 'N':
        case 'X':
          if (renderer->NumberQueryHook) {
            char digits[16];
            const int32_t value = renderer->NumberQueryHook(n, c == 'N' ? 0 : 1);
            const int32_t count = SafeFormat(digits, sizeof digits, "%d", value);
            m.lineWidth += static_cast<float>(count) * m.size * 0.5f;
          }
          break;
        default:
          break;
      }
      code = false;
      ++p;
      continue;
    }
    if (*p == '#') {
      m.Count();
      code = true;
      k = textcode::Number{};
      ++p;
      continue;
    }
    if (p[0] == '\\' && p[1] == '"') {
      m.Count();
      ++p;
      continue;
    }
    if (const int32_t brk = textcode::LineBreakLength(p)) {
      m.EndLine();
      ++m.line;
      m.lineWidth = 0.0f;
      m.rubyCount = 0;
      p += brk;
      continue;
    }
    const int32_t more = Utf8LeadLength(static_cast<uint8_t>(*p));
    if (more < 0) {
      ++p;  // not a character start: skip the byte so the scan advances
      continue;
    }
    int32_t bytes = 1;
    while (bytes <= more && p[bytes]) ++bytes;
    m.Append(p, bytes);
    p += bytes;
  }
  m.EndLine();

  const float width = line <= 0 ? m.widest : m.resultWidth;
  if (outWidth) *outWidth = width;
  if (outLines) *outLines = m.line;
  if (outLineHeight) {
    const float rubySpace =
        (reserveRuby || m.ruby) ? std::trunc(textcode::RubySpace(m.size) - 8.0f) : 0.0f;
    *outLineHeight = rubySpace + (line <= 0 ? m.size : m.lineSize);
  }
  if (outRuby) *outRuby = m.ruby ? 1 : 0;
  return width;
}
