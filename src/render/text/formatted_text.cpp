#include "render/text/formatted_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "render/draw2d/tex_draw.h"
#include "render/text/font_renderer.h"
#include "render/text/text_draw.h"
#include "render/text/text_draw_internal.h"
#include "render/text/text_renderer.h"

const uint32_t TextPalette[kTextPaletteSize] = {
    0xFFFFFFFF, 0xFFFFFFAA, 0xFFFFAA00, 0xFFFF7700, 0xFF77FF77, 0xFFF5E3BB, 0xFFFFAA00,
    0xFF71FFFF, 0xFFFF7066, 0xFF3F3FCF, 0xFFD9BB5D, 0xFFDC8102, 0xFFDC1D02,
};

const PromptActionEntry PromptActionTable[kPromptCount] = {
    {0, 30},   {1, 101},  {2, 171},  {3, 172},  {4, 173},  {5, 174},  {6, 175},  {7, 176},  {8, 177},  {9, 178},
    {10, 179}, {11, 180}, {12, 181}, {13, 182}, {14, 183}, {15, -1},  {16, 184}, {17, 185}, {18, 150}, {19, 151},
    {20, 125}, {21, 187}, {22, 188}, {23, 189}, {24, 190}, {25, 191}, {26, 192}, {27, 193}, {28, 194}, {29, -1},
    {30, -1},  {31, -1},  {32, -1},  {33, -1},  {34, -1},  {35, -1},  {36, 132}, {37, 104}, {38, 107}, {39, 105},
    {40, 137}, {41, 116}, {42, 120}, {43, 119}, {44, 133}, {45, 134}, {46, 136}, {47, 131}, {48, 103}, {49, 141},
    {50, 157}, {51, 146}, {52, 159}, {53, -1},  {54, 138}, {55, 160}, {56, 126}, {57, -1},  {58, -1},  {59, -1},
    {60, -1},  {61, -1},  {62, -1},  {63, -1},  {64, 163}, {65, 152}, {66, 147}, {67, 156}, {68, 127}, {69, 128},
    {70, 129}, {71, 130}, {72, 10},  {73, 11},  {74, 164}, {75, 165}, {76, 30},  {77, 155}, {78, 166},
};

int32_t PromptAction(int32_t prompt) {
  const PromptActionEntry* end = PromptActionTable + kPromptCount;
  const PromptActionEntry* it = std::lower_bound(
      PromptActionTable, end, prompt, [](const PromptActionEntry& e, int32_t k) { return e.prompt < k; });
  return it != end && it->prompt == prompt ? it->action : -1;
}

bool KeyGlyphUV(const TextRenderer*, int32_t key, float* left, float* top, float* right, float* bottom) {
  const GlyphCell cell = GetKeyGlyphCell(key);
  *left = static_cast<float>(cell.column) / 16.0f + 1.0f / 2048.0f;
  *top = static_cast<float>(cell.row) / 8.0f + 1.0f / 1024.0f;
  *right = *left + 63.0f / 1024.0f;
  *bottom = *top + 63.0f / 512.0f;
  return true;
}

bool PadGlyphUV(const TextRenderer*, int32_t index, float* left, float* top, float* right, float* bottom) {
  if (static_cast<uint32_t>(index) > 31u) {
    *left = *top = *right = *bottom = 0.0f;
    return false;
  }
  const int32_t column = index / 4;
  const int32_t row = GetPadGlyphSet() + index % 4;
  *left = static_cast<float>(column) / 8.0f + 1.0f / 1024.0f;
  *top = static_cast<float>(row) / 16.0f + 1.0f / 2048.0f;
  *right = *left + 63.0f / 512.0f;
  *bottom = *top + 63.0f / 1024.0f;
  return true;
}

namespace {

constexpr int32_t kKeyboardGlyphs = 4;

class Formatter {
 public:
  Formatter(TextRenderer* renderer, const char* text, float x, float y, float size, float alpha, float xScale,
            uint32_t colour, int32_t noShadow, int32_t hAlign, const ClipFadeRect* clip)
      : r_(renderer), text_(text), x_(x), y_(y), size_(size), alpha_(alpha), xScale_(xScale), colour_(colour),
        noShadow_(noShadow), hAlign_(hAlign), clip_(clip) {}

  void Start(int32_t lineMode) {
    if (hAlign_ != 0 || lineMode == 2 || lineMode == 3 || lineMode == 4) MeasureLine(1);
    const float rubySpace = textcode::RubySpace(size_);
    lineExtra_ = 8.0f;
    lineMode_ = lineMode;
    switch (lineMode) {
      case 1:
        lineExtra_ = rubySpace;
        break;
      case 2:
      case 3:
      case 4:
        lineMode_ = 2;
        if (ruby_) {
          lineExtra_ = rubySpace;
          if (lineMode == 3) y_ -= rubySpace - 8.0f;
        }
        break;
      case 5:
        lineMode_ = 1;
        if (ruby_) {
          lineExtra_ = rubySpace;
          y_ -= rubySpace - 8.0f;
        }
        break;
      default:
        break;
    }
  }

  // Reads the text up to `limit` bytes, then draws what is pending.
  void Run(size_t limit) {
    size_t pos = 0;
    bool code = false;
    textcode::Number k;
    while (pos < limit && text_[pos]) {
      const char* p = text_ + pos;
      if (code) {
        if (k.Take(*p)) {
          ++pos;
          continue;
        }
        if (!textcode::IsCodeLetter(*p)) {
          // Code mode stays on: the following characters still belong to the code.
          ErrorLog("hen na message\n");
          ++pos;
          continue;
        }
        ApplyCode(*p, k.value());
        code = false;
        ++pos;
        continue;
      }
      if (*p == '#') {
        code = true;
        k = textcode::Number{};
        ++pos;
        continue;
      }
      if (p[0] == '\\' && p[1] == '"') {
        Flush();
        ++pos;  // the quote starts the next run
        continue;
      }
      if (p[0] == '\\' && p[1] == 'p') break;
      if (const int32_t brk = textcode::LineBreakLength(p)) {
        LineBreak();
        pos += static_cast<size_t>(brk);
        continue;
      }
      const int32_t more = Utf8LeadLength(static_cast<uint8_t>(*p));
      if (more < 0) {
        ++pos;  // not a character start (already logged): skip it so the scan advances
        continue;
      }
      int32_t bytes = 1;
      while (bytes <= more && p[bytes]) ++bytes;
      Append(p, bytes);
      pos += static_cast<size_t>(bytes);
    }
    Flush();
  }

 private:
  float RunTop() const { return y_ + lineY_ + static_cast<float>(vOffset_) + lineExtra_ - 8.0f; }
  bool Glow() const { return style_ == kTextGlowStyle || effect_ == 2; }

  // Width and ruby flag of a line (from 1) at the size in force; the pen starts at its alignment.
  void MeasureLine(int32_t line) {
    float width = 0.0f;
    uint8_t ruby = 0;
    DrawPlainText(r_, text_, size_, xScale_, &width, nullptr, nullptr, &ruby, 1, line);
    ruby_ = ruby != 0;
    pen_ = hAlign_ == 2 ? -width : hAlign_ != 0 ? -width / 2.0f : 0.0f;
  }

  void DrawStyled(float x, float y, const char* text, float scale, float xScale) {
    if (Glow())
      DrawStringGlow(r_, x, y, text, 0, 0, 0, 0, colour_, 0, alpha_, scale, xScale, slant_, 0, clip_);
    else if (noShadow_ == 0)
      DrawStringShadowed(r_, x, y, text, 0, 0, 0, 0, colour_, 0, alpha_, scale, xScale, slant_, clip_);
    else
      DrawString(r_, x, y, text, 0, 0, 0, 0, colour_, 0, alpha_, scale, xScale, slant_, clip_);
  }

  // Draws a text as the pending run would be drawn here (an item name goes the same way).
  void DrawRun(const char* text) {
    if (bitmapMode_ != 0) {
      DrawBitmapFontText(r_, bitmapMode_, x_ + pen_, RunTop(), text, colour_ & 0xFFFFFFu, alpha_, size_ / 16.0f,
                         xScale_, slant_);
      pen_ += MeasureBitmapFontText(r_, text, size_ / 16.0f, xScale_);
    } else if (rubyCount_ != 0) {
      // Centred over the last k half-width cells before the pen; the pen stays.
      const float rubySize = textcode::RubySpace(size_);
      const float width = MeasureTextWidth(r_->font, text, rubySize, 1.0f);
      const float left = x_ + pen_ - (width / 2.0f + static_cast<float>(rubyCount_) * size_ / 4.0f);
      DrawStyled(left, y_ + lineY_ + static_cast<float>(vOffset_) + lineExtra_ - rubySize, text, rubySize / 16.0f,
                 1.0f);
    } else {
      DrawStyled(x_ + pen_, RunTop(), text, size_ / 16.0f, xScale_);
      pen_ += MeasureTextWidth(r_->font, text, size_, xScale_);
    }
  }

  void Flush() {
    if (runLength_ == 0) return;
    run_[runLength_] = '\0';
    runLength_ = 0;
    DrawRun(run_);
  }

  // A run that would outgrow its buffer is drawn and a new one started.
  void Append(const char* bytes, int32_t count) {
    if (runLength_ + count > textcode::kRunBytes) Flush();
    std::memcpy(run_ + runLength_, bytes, static_cast<size_t>(count));
    runLength_ += count;
  }

  void LineBreak() {
    Flush();
    const bool previousRuby = ruby_;
    ++line_;
    pen_ = 0.0f;
    rubyCount_ = 0;
    const float rubySpace = textcode::RubySpace(size_);
    if (hAlign_ != 0 || lineMode_ == 2) MeasureLine(line_ + 1);
    if (lineMode_ == 1) {
      lineY_ += rubySpace + size_ - 8.0f;
    } else if (lineMode_ == 2) {
      if (previousRuby) lineY_ += std::trunc(lineExtra_) - 8.0f;
      lineY_ += size_;
      if (ruby_) {
        lineY_ -= 8.0f;
        lineExtra_ = rubySpace;
      } else {
        lineExtra_ = 8.0f;
      }
    } else {
      lineY_ += size_;
    }
  }

  void Icon(int32_t icon, float x, float y, float size) {
    if (r_->DrawIconHook) r_->DrawIconHook(icon, x, y, alpha_, size, 0xFFFFFFFFu, 0);
  }

  void ButtonGlyph(int32_t prompt) {
    const int32_t action = PromptAction(prompt);
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    int32_t sheet;
    if (GetControllerGlyphType() == kKeyboardGlyphs && r_->forcePadGlyphs == 0) {
      sheet = r_->keyGlyphSheet;
      const int32_t key = ActionBindingsKey1(action);
      const bool bothOnKey153 = action == 184 && key == 153 && ActionBindingsKey1(185) == 153;
      if (!bothOnKey153) KeyGlyphUV(r_, key, &left, &top, &right, &bottom);
    } else {
      sheet = r_->padGlyphSheet;
      const GlyphCell cell = GetPadGlyphCell(ActionBindingsPadSlot(action));
      PadGlyphUV(r_, cell.row + 4 * cell.column, &left, &top, &right, &bottom);
    }
    const float x = x_ + pen_, y = RunTop();
    DrawSprite2D(r_->owner, sheet, x, y, x + size_, y + size_, left, top, right, bottom, 0.0f, alpha_, 0.0f, 0xFFFFFF,
                 0);
    pen_ += size_;
  }

  void AppendNumber(int32_t number, int32_t kind) {
    if (!r_->NumberQueryHook) return;
    char digits[16];
    const int32_t count = SafeFormat(digits, sizeof digits, "%d", r_->NumberQueryHook(number, kind));
    Append(digits, count);
  }

  void ApplyCode(char letter, int32_t k) {
    switch (letter) {
      case 'C': {
        // Out-of-range numbers (negative ones too) select entry 0.
        const int32_t index = k < 0 || k >= kTextPaletteSize ? 0 : k;
        if (TextPalette[index] != colour_) Flush();
        colour_ = TextPalette[index];
        style_ = index;
        break;
      }
      case 'c': {
        Flush();
        const uint32_t digits = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
        const uint32_t red = digits / 100 % 10, green = digits / 10 % 10, blue = digits % 10;
        colour_ = 0xFF000000u + (red * 255 / 9) * 65536 + (green * 255 / 9) * 256 + blue * 255 / 9;
        style_ = -1;
        break;
      }
      case 'S':
        Flush();
        size_ = 4.0f * static_cast<float>(k);
        if (lineMode_ == 1 || (lineMode_ == 2 && ruby_)) lineExtra_ = textcode::RubySpace(size_);
        break;
      case 'E':
        Flush();
        effect_ = k;
        break;
      case 'i':
        if (slant_ == 0) Flush();
        slant_ = RoundAddHalfTrunc(0.5f * size_);
        break;
      case 'n':
        if (slant_ != 0) {
          Flush();
          slant_ = 0;
        }
        break;
      case 'R':
        Flush();
        rubyCount_ = k;
        break;
      case 'H':
        Flush();
        vOffset_ = k;
        break;
      case 'r':
        Flush();
        bitmapMode_ = k;
        break;
      case 'I':
      case 's': {
        Flush();
        const int32_t icon = letter == 's' ? static_cast<int32_t>(static_cast<uint32_t>(k) + 10000u) : k;
        Icon(icon, x_ + pen_, RunTop(), size_);
        pen_ += size_;
        break;
      }
      case 'G':
      case 'g': {
        Flush();
        int32_t icon = -1;
        const char* name = "";
        if (!r_->ItemLookupHook || !r_->ItemLookupHook(k, &icon, &name)) break;
        if (letter == 'G') {
          Icon(icon, x_ + pen_ - 2.0f, RunTop() + 4.0f, size_ + 4.0f);
          pen_ += size_ + 3.0f;
        }
        if (name && *name) DrawRun(name);
        break;
      }
      case 'P':
      case 'B':
        Flush();
        ButtonGlyph(k);
        break;
      case 'N':
        AppendNumber(k, 0);
        break;
      case 'X':
        AppendNumber(k, 1);
        break;
      case 'D':
      case 'F':
        Flush();
        break;
      default:  // W V A a e l m L f M p O: the run goes on
        break;
    }
  }

  TextRenderer* r_;
  const char* text_;
  float x_, y_;
  float size_;
  float alpha_;
  float xScale_;
  uint32_t colour_;
  int32_t noShadow_;
  int32_t hAlign_;
  const ClipFadeRect* clip_;

  char run_[textcode::kRunBytes + 1];
  int32_t runLength_ = 0;
  int32_t style_ = 0;
  int32_t effect_ = 0;
  int32_t slant_ = 0;
  int32_t rubyCount_ = 0;
  int32_t bitmapMode_ = 0;
  int32_t vOffset_ = 0;
  float pen_ = 0.0f;
  float lineY_ = 0.0f;
  float lineExtra_ = 8.0f;
  int32_t line_ = 0;
  int32_t lineMode_ = 0;  // the effective mode
  bool ruby_ = false;     // the current line holds an R code
};

}  // namespace

int32_t DrawFormattedText(TextRenderer* renderer, float x, float y, const char* text, float size, float alpha,
                          float xScale, int32_t maxBytes, int32_t lineMode, uint32_t colour, int32_t noShadow,
                          int32_t hAlign, const ClipFadeRect* clip) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  const size_t limit = static_cast<uint32_t>(maxBytes) > length ? length : static_cast<uint32_t>(maxBytes);
  Formatter formatter(renderer, text, x, y, size, alpha, xScale, colour, noShadow, hAlign, clip);
  formatter.Start(lineMode);
  formatter.Run(limit);
  return static_cast<int64_t>(limit) > static_cast<int64_t>(maxBytes) ? 0 : 1;
}
