#include "common/pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/bdf.h"
#include "platform/button_glyphs.h"
#include "writers/itp_writer.h"
#include "writers/png_writer.h"

namespace pictures {
namespace {

constexpr int32_t kCell = 64;
constexpr int32_t kMaxSide = 4096;
constexpr uint32_t kInk = 0xFFFFFFFFu;

bool Fail(std::string* error, int32_t line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool Int(const std::string& s, int32_t lo, int32_t hi, int32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool PowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

void Fill(Bytes* px, int32_t width, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t rgba) {
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) {
      uint8_t* p = &(*px)[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(rgba >> 24);
      p[1] = static_cast<uint8_t>(rgba >> 16);
      p[2] = static_cast<uint8_t>(rgba >> 8);
      p[3] = static_cast<uint8_t>(rgba);
    }
}

void Frame(Bytes* px, int32_t width, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t rgba) {
  Fill(px, width, x0, y0, w, 1, rgba);
  Fill(px, width, x0, y0 + h - 1, w, 1, rgba);
  Fill(px, width, x0, y0, 1, h, rgba);
  Fill(px, width, x0 + w - 1, y0, 1, h, rgba);
}

// The text centred in the box, at the largest whole scale (up to 4) that fits.
void Centred(const bdf::Font& font, const std::string& text, int32_t x0, int32_t y0, int32_t w, int32_t h, Bytes* px,
             int32_t width, int32_t height) {
  const int32_t tw = bdf::TextWidth(font, text), th = font.ascent + font.descent;
  if (tw <= 0) return;
  int32_t scale = 1;
  while (scale < 4 && tw * (scale + 1) <= w - 4 && th * (scale + 1) <= h - 4) ++scale;
  bdf::DrawText(font, text, x0 + (w - tw * scale) / 2, y0 + (h - th * scale) / 2, scale, kInk, px, width, height);
}

// Names of four letters at most stay readable in a prompt. Pad slots by family: DualShock-style,
// Xbox-style, Nintendo-style, Stadia-style (sheet row order 0, 4, 8, 12).
struct PadLabel {
  int32_t slot;
  const char* names[4];
};
constexpr PadLabel kPadLabels[] = {
    {0, {"Circle", "B", "A", "B"}},
    {1, {"Tri", "Y", "X", "Y"}},
    {2, {"Square", "X", "Y", "X"}},
    {3, {"Cross", "A", "B", "A"}},
    {4, {"L1", "LB", "L", "L1"}},
    {5, {"R1", "RB", "R", "R1"}},
    {6, {"Opt", "Menu", "+", "Menu"}},
    {7, {"Share", "View", "-", "Opt"}},
    {8, {"Left", "Left", "Left", "Left"}},
    {9, {"Right", "Right", "Right", "Right"}},
    {10, {"Up", "Up", "Up", "Up"}},
    {11, {"Down", "Down", "Down", "Down"}},
    {14, {"L2", "LT", "ZL", "L2"}},
    {15, {"R2", "RT", "ZR", "R2"}},
    {16, {"L3", "LS", "LS", "L3"}},
    {17, {"R3", "RS", "RS", "R3"}},
    {26, {"PadL", "PadL", "PadL", "PadL"}},
    {27, {"PadR", "PadR", "PadR", "PadR"}},
    {28, {"Stks", "Stks", "Stks", "Stks"}},
    {29, {"SwUp", "SwUp", "SwUp", "SwUp"}},
    {30, {"SwDn", "SwDn", "SwDn", "SwDn"}},
    {31, {"SwLt", "SwLt", "SwLt", "SwLt"}},
    {32, {"SwRt", "SwRt", "SwRt", "SwRt"}},
    {47, {"LStk", "LStk", "LStk", "LStk"}},
    {48, {"RStk", "RStk", "RStk", "RStk"}},
    {49, {"S49", "S49", "S49", "S49"}},
    {50, {"S50", "S50", "S50", "S50"}},
    {51, {"S51", "S51", "S51", "S51"}},
    {52, {"S52", "S52", "S52", "S52"}},
    {-1, {"?", "?", "?", "?"}},
};
constexpr int32_t kFamilyRows[4] = {0, 4, 8, 12};
constexpr uint32_t kFamilyFrames[4] = {0x4080FFFFu, 0x40C040FFu, 0xFF4040FFu, 0xFF8020FFu};

struct KeyLabel {
  int32_t code;
  const char* name;
};
constexpr KeyLabel kKeyLabels[] = {
    {49, "1"},      {50, "2"},      {51, "3"},       {52, "4"},       {53, "5"},      {54, "6"},
    {55, "7"},      {56, "8"},      {57, "9"},       {48, "0"},       {109, "Num-"},  {81, "Q"},
    {87, "W"},      {69, "E"},      {82, "R"},       {84, "T"},       {89, "Y"},      {85, "U"},
    {73, "I"},      {79, "O"},      {80, "P"},       {219, "["},      {65, "A"},      {83, "S"},
    {68, "D"},      {70, "F"},      {71, "G"},       {72, "H"},       {74, "J"},      {75, "K"},
    {76, "L"},      {186, ";"},     {221, "]"},      {90, "Z"},       {88, "X"},      {67, "C"},
    {86, "V"},      {66, "B"},      {78, "N"},       {77, "M"},       {188, ","},     {190, "."},
    {191, "/"},     {46, "Del"},    {27, "Esc"},     {112, "F1"},     {113, "F2"},    {114, "F3"},
    {115, "F4"},    {116, "F5"},    {117, "F6"},     {118, "F7"},     {119, "F8"},    {120, "F9"},
    {121, "F10"},   {122, "F11"},   {123, "F12"},    {9, "Tab"},      {162, "LCtl"}, {163, "RCtl"},
    {164, "LAlt"},  {165, "RAlt"},  {160, "LShf"}, {161, "RShf"}, {8, "BkSp"},    {42, "Print"},
    {20, "Caps"},   {32, "Space"},  {13, "Enter"},   {38, "Up"},      {37, "Left"},   {40, "Down"},
    {39, "Right"},  {45, "Ins"},    {36, "Home"},    {35, "End"},     {33, "PgUp"},   {34, "PgDn"},
    {144, "NumLk"}, {97, "Num1"},   {98, "Num2"},    {99, "Num3"},    {100, "Num4"},  {101, "Num5"},
    {102, "Num6"},  {103, "Num7"},  {104, "Num8"},   {105, "Num9"},   {96, "Num0"},   {111, "Num/"},
    {106, "Num*"},  {189, "-"},     {187, "="},      {110, "Num."},   {1, "LMB"},     {2, "RMB"},
    {4, "MMB"},     {151, "Wheel"}, {152, "W152"},   {153, "W153"},   {154, "W154"},  {222, "'"},
    {5, "X1"},      {6, "X2"},      {-1, "?"},  // any other code
};

// A glyph cell's name, as bold as the cell allows: a prompt shrinks a cell to about a third of
// its texels on a 1280 x 720 screen, where strokes of one texel fade away. The label font or
// the small font, whichever fits at the larger whole scale (the label font while it fits three
// times over, for its rounder shapes).
void GlyphLabel(const Fonts& f, const std::string& text, int32_t x0, int32_t y0, Bytes* px, int32_t width,
                int32_t height) {
  constexpr int32_t kRoom = kCell - 4;
  auto fit = [&](const bdf::Font& font, int32_t most) {
    const int32_t tw = bdf::TextWidth(font, text), th = font.ascent + font.descent;
    int32_t scale = 0;
    while (scale < most && tw > 0 && tw * (scale + 1) <= kRoom && th * (scale + 1) <= kRoom) ++scale;
    return scale;
  };
  const int32_t labelScale = fit(*f.label, 4), smallScale = fit(*f.small, 6);
  const bool small = labelScale < 3 && smallScale > labelScale;
  const bdf::Font& font = small ? *f.small : *f.label;
  const int32_t scale = std::max(1, small ? smallScale : labelScale);
  const int32_t tw = bdf::TextWidth(font, text) * scale, th = (font.ascent + font.descent) * scale;
  bdf::DrawText(font, text, x0 + (kCell - tw) / 2, y0 + (kCell - th) / 2, scale, kInk, px, width, height);
}

void DrawPads(const Spec& s, const Fonts& f, Bytes* px) {
  for (int32_t family = 0; family < 4; ++family) {
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 8; ++c)
        Frame(px, s.width, c * kCell, (kFamilyRows[family] + r) * kCell, kCell, kCell, kFamilyFrames[family]);
    for (const PadLabel& l : kPadLabels) {
      const GlyphCell cell = GetPadGlyphCell(l.slot);
      const int32_t x = cell.column * kCell, y = (kFamilyRows[family] + cell.row) * kCell;
      if (x + kCell > s.width || y + kCell > s.height) continue;
      GlyphLabel(f, l.names[family], x, y, px, s.width, s.height);
    }
  }
}

void DrawKeys(const Spec& s, const Fonts& f, Bytes* px) {
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 16; ++c) Frame(px, s.width, c * kCell, r * kCell, kCell, kCell, 0x808080FFu);
  for (const KeyLabel& l : kKeyLabels) {
    const GlyphCell cell = GetKeyGlyphCell(l.code);
    const int32_t x = cell.column * kCell, y = cell.row * kCell;
    if (x + kCell > s.width || y + kCell > s.height) continue;
    GlyphLabel(f, l.name, x, y, px, s.width, s.height);
  }
}

// Byte b sits in cell (index mod 8, index / 8) up to index 79 and (8 + (index - 80) mod 2,
// (index - 80) / 2) above, index = b - 32; cells are 6 x 6 texels.
void DrawAscii(const Spec& s, const Fonts& f, Bytes* px) {
  for (int32_t b = 33; b < 127; ++b) {
    const int32_t index = b - 32;
    const int32_t column = index <= 79 ? index % 8 : 8 + (index - 80) % 2;
    const int32_t row = index <= 79 ? index / 8 : (index - 80) / 2;
    const std::string text(1, static_cast<char>(b));
    bdf::DrawText(*f.small, text, column * 6 + 1, row * 6, 1, kInk, px, s.width, s.height);
  }
}

// A mark inside (x0, y0, w, h), a quarter of its smaller side in from the edges: an arrow
// head (a triangle pointing left, right, up or down), a disc or a ring.
void Mark(Bytes* px, int32_t width, Shape shape, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t rgba) {
  if (shape == Shape::None) return;
  const int32_t m = std::max(1, std::min(w, h) / 4);
  const float l = static_cast<float>(x0 + m), t = static_cast<float>(y0 + m);
  const float r = static_cast<float>(x0 + w - m), b = static_cast<float>(y0 + h - m);
  if (r <= l || b <= t) return;
  const float cx = (l + r) / 2, cy = (t + b) / 2, radius = std::min(r - l, b - t) / 2;
  for (int32_t y = y0 + m; y < y0 + h - m; ++y)
    for (int32_t x = x0 + m; x < x0 + w - m; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f - l) / (r - l), fy = (static_cast<float>(y) + 0.5f - t) / (b - t);
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      bool in = false;
      switch (shape) {
        case Shape::Left:
          in = std::fabs(fy - 0.5f) <= fx / 2;
          break;
        case Shape::Right:
          in = std::fabs(fy - 0.5f) <= (1 - fx) / 2;
          break;
        case Shape::Up:
          in = std::fabs(fx - 0.5f) <= fy / 2;
          break;
        case Shape::Down:
          in = std::fabs(fx - 0.5f) <= (1 - fy) / 2;
          break;
        case Shape::Disc:
          in = d <= radius;
          break;
        case Shape::Ring:
          in = d <= radius && d >= radius * 0.6f;
          break;
        case Shape::None:
          break;
      }
      if (in) Fill(px, width, x, y, 1, 1, rgba);
    }
}

// A grid cell's mark: one of four shapes in one of eight colours, told apart by the cell's
// number, so that neighbouring icons differ without a word on them.
void NumberMark(Bytes* px, int32_t width, int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  static constexpr uint32_t kColours[8] = {0xE05050FFu, 0x50C050FFu, 0x5080E0FFu, 0xE0C040FFu,
                                           0xC050C0FFu, 0x40C0C0FFu, 0xE08030FFu, 0xD0D0D0FFu};
  static constexpr Shape kShapes[4] = {Shape::Disc, Shape::Up, Shape::Ring, Shape::Down};
  const uint32_t u = static_cast<uint32_t>(n);
  Mark(px, width, kShapes[u % 4], x0, y0, w, h, kColours[(u / 4 + u) % 8]);
}

// A placeholder: its frame and a ring in the middle, no word (the pictures it stands in for
// are drawn over or beside the game's own texts).
void DrawLabel(const Spec& s, Bytes* px) {
  Frame(px, s.width, 0, 0, s.width, s.height, kInk);
  if (s.width > 4 && s.height > 4) Frame(px, s.width, 2, 2, s.width - 4, s.height - 4, 0x000000FFu);
  const int32_t side = std::min(s.width, s.height);
  Mark(px, s.width, Shape::Ring, (s.width - side) / 2, (s.height - side) / 2, side, side, 0xA0A0A0FFu);
}

// The title sheet (1024 x 1024): the items' words in rows of 72 texels (new game at v 0,
// continue 0.0703125, time attack 0.140625, quit 0.2109375, settings 0.5625) and the
// difficulty entries' words (v 0.28125, 0.3515625, 0.6328125, 0.703125, 0.7734375, 0.84375),
// the plain column at u 0 and the selected one at u 0.25, each 256 wide; the cursor strip at
// (0.5, 0.40625) - (0.8359375, 0.4375) and the logo banner at (0, 0.4375) - (1, 0.5).
constexpr int32_t kTitleSide = 1024;
struct TitleItem {
  int32_t top;
  const char* word;
};
constexpr TitleItem kTitleItems[] = {{0, "NEW GAME"}, {72, "CONTINUE"}, {144, "TIME ATTACK"}, {216, "QUIT"},
                                     {576, "SETTINGS"}};
// The difficulty list's entries, one row each in list order; the first two keep the rows the
// wordless bands had, the others take free rows below the settings item.
constexpr TitleItem kDifficultyRows[] = {{288, "EASY"},      {360, "NORMAL"},    {648, "HARD"},
                                         {720, "VERY HARD"}, {792, "NIGHTMARE"}, {864, "ENDLESS"}};

void Gradient(Bytes* px, int32_t width, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t from, uint32_t to) {
  for (int32_t x = 0; x < w; ++x) {
    uint32_t rgba = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF), b = static_cast<int32_t>((to >> shift) & 0xFF);
      rgba |= static_cast<uint32_t>(a + (b - a) * x / std::max(1, w - 1)) << shift;
    }
    Fill(px, width, x0 + x, y0, 1, h, rgba);
  }
}

void DrawTitle(const Spec& s, const Fonts& f, Bytes* px) {
  if (s.width < kTitleSide || s.height < kTitleSide) return;
  // Plain: grey words on a faint band; selected: white words on a warm band.
  auto row = [&](const TitleItem& item) {
    Gradient(px, s.width, 0, item.top + 8, 256, 56, 0x30303080u, 0x30303000u);
    Centred(*f.label, item.word, 0, item.top, 256, 72, px, s.width, s.height);
    for (int32_t y = item.top; y < item.top + 72; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        uint8_t* p = &(*px)[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 4];
        if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) p[0] = p[1] = p[2] = 0xA8;
      }
    Gradient(px, s.width, 256, item.top + 8, 256, 56, 0xC08030C0u, 0xC0803000u);
    Centred(*f.label, item.word, 256, item.top, 256, 72, px, s.width, s.height);
  };
  for (const TitleItem& item : kTitleItems) row(item);
  for (const TitleItem& item : kDifficultyRows) row(item);
  // The cursor strip under the chosen item, and the logo banner with the game's name.
  Gradient(px, s.width, 512, 416, 344, 32, 0xFFD080FFu, 0xFFD08000u);
  Gradient(px, s.width, 0, 448, 1024, 64, 0x20284000u, 0x203060E0u);
  Fill(px, s.width, 0, 448, 1024, 2, 0xD0B060FFu);
  Fill(px, s.width, 0, 510, 1024, 2, 0xD0B060FFu);
  Centred(*f.label, "VELMARCH", 0, 448, 1024, 64, px, s.width, s.height);
}

void DrawEmblem(const Spec& s, Bytes* px) {
  const int32_t ring = std::max(1, std::min(s.width, s.height) / 16);
  Fill(px, s.width, 0, 0, s.width, s.height, 0xFFFFFFFFu);
  for (int32_t k = ring; k < 2 * ring; ++k) Frame(px, s.width, k, k, s.width - 2 * k, s.height - 2 * k, 0xB0B0B0FFu);
}

// The cells of a "cells" sheet: each outlined, boxes labelled, grid cells numbered and glyph
// cells showing their character.
void DrawCells(const Spec& s, const Fonts& f, Bytes* px) {
  auto outlined = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    Frame(px, s.width, x, y, w, h, kInk);
    if (w > 4 && h > 4) Frame(px, s.width, x + 1, y + 1, w - 2, h - 2, 0x000000FFu);
  };
  for (const Cell& c : s.cells) {
    switch (c.kind) {
      case Cell::Kind::Box:
        outlined(c.x, c.y, c.width, c.height);
        Mark(px, s.width, c.shape, c.x, c.y, c.width, c.height, kInk);
        break;
      case Cell::Kind::Word: {
        std::string word = c.text;
        std::replace(word.begin(), word.end(), '_', ' ');
        outlined(c.x, c.y, c.width, c.height);
        Centred(*f.label, word, c.x, c.y, c.width, c.height, px, s.width, s.height);
        break;
      }
      case Cell::Kind::Grid:
        for (int32_t r = 0; r < c.rows; ++r)
          for (int32_t k = 0; k < c.columns; ++k) {
            const int32_t x = c.x + k * c.width, y = c.y + r * c.height;
            outlined(x, y, c.width, c.height);
            NumberMark(px, s.width, c.first + r * c.columns + k, x, y, c.width, c.height);
          }
        break;
      case Cell::Kind::Frame:
        outlined(c.x, c.y, c.width, c.height);
        if (c.width > 2 * c.edge && c.height > 2 * c.edge)
          Fill(px, s.width, c.x + c.edge, c.y + c.edge, c.width - 2 * c.edge, c.height - 2 * c.edge, 0x00000000u);
        break;
      case Cell::Kind::Solid:
        Fill(px, s.width, c.x, c.y, c.width, c.height, c.rgba);
        break;
      case Cell::Kind::Glyphs:
        for (size_t k = 0; k < c.text.size(); ++k) {
          const int32_t x = c.x + static_cast<int32_t>(k) * c.width;
          outlined(x, c.y, c.width, c.height);
          if (c.text[k] != '_') Centred(*f.label, std::string(1, c.text[k]), x, c.y, c.width, c.height, px, s.width, s.height);
        }
        break;
    }
  }
}

bool ShapeNamed(const std::string& name, Shape* out) {
  static constexpr std::pair<const char*, Shape> kNames[] = {{"left", Shape::Left}, {"right", Shape::Right},
                                                            {"up", Shape::Up},     {"down", Shape::Down},
                                                            {"disc", Shape::Disc}, {"ring", Shape::Ring}};
  for (const auto& [word, shape] : kNames)
    if (name == word) {
      *out = shape;
      return true;
    }
  return false;
}

// One "+" line of a "cells" picture; false with the reason.
bool ParseCell(const std::vector<std::string>& w, const Spec& s, Cell* c, std::string* why) {
  if (w.size() < 6) {
    *why = "a cell needs a kind and X Y W H";
    return false;
  }
  if (!Int(w[2], 0, kMaxSide, &c->x) || !Int(w[3], 0, kMaxSide, &c->y) || !Int(w[4], 1, kMaxSide, &c->width) ||
      !Int(w[5], 1, kMaxSide, &c->height)) {
    *why = "cell X Y must be 0-" + std::to_string(kMaxSide) + " and W H 1-" + std::to_string(kMaxSide);
    return false;
  }
  int32_t across = c->width, down = c->height;
  if (w[1] == "box") {
    c->kind = Cell::Kind::Box;
    if (w.size() > 7 || (w.size() == 7 && !ShapeNamed(w[6], &c->shape))) {
      *why = "a box has at most one mark: left, right, up, down, disc or ring";
      return false;
    }
  } else if (w[1] == "word") {
    c->kind = Cell::Kind::Word;
    if (w.size() != 7) {
      *why = "a word cell is + word X Y W H WORD (write '_' for a space)";
      return false;
    }
    c->text = w[6];
  } else if (w[1] == "grid") {
    c->kind = Cell::Kind::Grid;
    if (w.size() != 9 || !Int(w[6], 1, 256, &c->columns) || !Int(w[7], 1, 256, &c->rows) ||
        !Int(w[8], -100000, 100000, &c->first)) {
      *why = "a grid is + grid X Y W H COLUMNS ROWS FIRST (1-256 columns and rows)";
      return false;
    }
    across = c->width * c->columns;
    down = c->height * c->rows;
  } else if (w[1] == "glyphs") {
    c->kind = Cell::Kind::Glyphs;
    if (w.size() != 7 || w[6].size() > 256) {
      *why = "glyphs are + glyphs X Y W H CHARS (at most 256)";
      return false;
    }
    c->text = w[6];
    across = c->width * static_cast<int32_t>(c->text.size());
  } else if (w[1] == "frame") {
    c->kind = Cell::Kind::Frame;
    if (w.size() != 7 || !Int(w[6], 0, kMaxSide, &c->edge)) {
      *why = "a frame is + frame X Y W H EDGE";
      return false;
    }
  } else if (w[1] == "solid") {
    c->kind = Cell::Kind::Solid;
    char* end = nullptr;
    const unsigned long rgb = w.size() == 7 && w[6].size() == 6 ? std::strtoul(w[6].c_str(), &end, 16) : 0;
    if (w.size() != 7 || w[6].size() != 6 || !end || *end) {
      *why = "a solid cell is + solid X Y W H RRGGBB";
      return false;
    }
    c->rgba = static_cast<uint32_t>(rgb) << 8 | 0xFFu;
  } else {
    *why = "cell kind must be box, word, grid, glyphs, frame or solid: " + w[1];
    return false;
  }
  if (static_cast<int64_t>(c->x) + across > s.width || static_cast<int64_t>(c->y) + down > s.height) {
    *why = "cell outside the picture";
    return false;
  }
  return true;
}

uint16_t Pack16(const Spec& s, const uint8_t* p) {
  const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
  switch (s.layout) {
    case 1:
      return static_cast<uint16_t>(b >> 4 | (g >> 4) << 4 | (r >> 4) << 8 | (a >> 4) << 12);
    case 2:
      return static_cast<uint16_t>(b >> 3 | (g >> 3) << 5 | (r >> 3) << 10 | (a >= 128 ? 0x8000u : 0u));
    default:
      return static_cast<uint16_t>(b >> 3 | (g >> 2) << 5 | (r >> 3) << 11);
  }
}

// Linear level bytes of the format.
Bytes Stored(const Spec& s, const Bytes& rgba) {
  Bytes out;
  const size_t n = rgba.size() / 4;
  out.reserve(n * (s.format == 5 ? 4 : 2));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba[i * 4];
    if (s.format == 5) {
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    } else {
      const uint16_t v = Pack16(s, p);
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return out;
}

void Put32(Bytes* b, int32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

}  // namespace

bool ParseRecipe(const std::string& text, std::vector<Spec>* specs, std::string* error) {
  specs->clear();
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w[0] == "+") {
      if (specs->empty() || specs->back().draw != Draw::Cells)
        return Fail(error, number, "a '+' cell line follows a picture drawn as cells");
      Cell cell;
      std::string why;
      if (!ParseCell(w, specs->back(), &cell, &why)) return Fail(error, number, why);
      specs->back().cells.push_back(cell);
      continue;
    }
    if (w.size() != 9)
      return Fail(error, number,
                  "expected 9 fields (name width height form storage compression mips draw colour), found " +
                      std::to_string(w.size()));
    Spec s;
    s.line = number;
    s.name = w[0];
    if (s.name.find("..") != std::string::npos || s.name[0] == '/' || s.name.find('.') == std::string::npos)
      return Fail(error, number, "name must be a relative file path: " + s.name);
    for (const Spec& other : *specs)
      if (other.name == s.name) return Fail(error, number, "picture listed twice: " + s.name);
    if (!Int(w[1], 1, kMaxSide, &s.width) || !Int(w[2], 1, kMaxSide, &s.height))
      return Fail(error, number, "width and height must be 1-" + std::to_string(kMaxSide));
    const std::string& form = w[3];
    if (form == "iti" || form == "png") {
      s.form = form == "iti" ? Form::Iti : Form::Png;
      s.format = 5;
      if (w[4] != "-" || w[5] != "-" || w[6] != "-")
        return Fail(error, number, "storage, compression and mips of ." + form + " are '-'");
    } else {
      if (form == "5")
        s.format = 5, s.layout = 5;
      else if (form == "4/1" || form == "4/2" || form == "4/3")
        s.format = 4, s.layout = form[2] - '0';
      else
        return Fail(error, number, "form must be 4/1, 4/2, 4/3, 5, iti or png: " + form);
      if (!Int(w[4], 0, 4, &s.storage)) return Fail(error, number, "storage order must be 0-4");
      if (!Int(w[5], 0, 2, &s.compression)) return Fail(error, number, "compression must be 0-2");
      if (!Int(w[6], 0, 12, &s.mips)) return Fail(error, number, "mips must be 0-12");
      if ((s.width >> s.mips) < 1 || (s.height >> s.mips) < 1)
        return Fail(error, number, "more mips than the sides allow");
      // The single bit-stream of compression 1 holds at most 4,120,832 bytes of a level.
      if (s.compression == 1 && static_cast<int64_t>(s.width) * s.height * (s.format == 5 ? 4 : 2) > 4120832)
        return Fail(error, number, "compression 1 holds at most 4,120,832 bytes of a level: use 2");
      if (s.storage != 0 && (!PowerOfTwo(s.width) || !PowerOfTwo(s.height) || s.width < 32 || s.height < 32))
        return Fail(error, number, "tiled storage needs power-of-two sides of at least 32");
    }
    if (w[7] == "pads")
      s.draw = Draw::Pads;
    else if (w[7] == "keys")
      s.draw = Draw::Keys;
    else if (w[7] == "ascii")
      s.draw = Draw::Ascii;
    else if (w[7] == "label")
      s.draw = Draw::Label;
    else if (w[7] == "fill")
      s.draw = Draw::Fill;
    else if (w[7] == "title")
      s.draw = Draw::Title;
    else if (w[7] == "emblem")
      s.draw = Draw::Emblem;
    else if (w[7] == "cells")
      s.draw = Draw::Cells;
    else
      return Fail(error, number, "draw must be pads, keys, ascii, label, fill, title, emblem or cells: " + w[7]);
    if ((s.draw == Draw::Pads && (s.width < 8 * kCell || s.height < 16 * kCell)) ||
        (s.draw == Draw::Keys && (s.width < 16 * kCell || s.height < 8 * kCell)) ||
        (s.draw == Draw::Ascii && (s.width < 60 || s.height < 60)) ||
        (s.draw == Draw::Title && (s.width != kTitleSide || s.height != kTitleSide)))
      return Fail(error, number, "picture too small for its sheet");
    if (w[8] == "none") {
      s.background = 0;
    } else {
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(w[8].c_str(), &end, 16);
      if (w[8].size() != 6 || *end != '\0') return Fail(error, number, "colour must be RRGGBB or none: " + w[8]);
      s.background = static_cast<uint32_t>(rgb) << 8 | 0xFFu;
    }
    specs->push_back(s);
  }
  if (specs->empty()) return Fail(error, number, "no pictures");
  return true;
}

Bytes DrawPicture(const Spec& s, const Fonts& f) {
  Bytes px(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4, 0);
  Fill(&px, s.width, 0, 0, s.width, s.height, s.background);
  switch (s.draw) {
    case Draw::Pads:
      DrawPads(s, f, &px);
      break;
    case Draw::Keys:
      DrawKeys(s, f, &px);
      break;
    case Draw::Ascii:
      DrawAscii(s, f, &px);
      break;
    case Draw::Label:
      DrawLabel(s, &px);
      break;
    case Draw::Fill:
      break;
    case Draw::Title:
      DrawTitle(s, f, &px);
      break;
    case Draw::Emblem:
      DrawEmblem(s, &px);
      break;
    case Draw::Cells:
      DrawCells(s, f, &px);
      break;
  }
  return px;
}

Bytes HalfLevel(const Bytes& rgba, int32_t width, int32_t height) {
  const int32_t w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
  Bytes out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (int32_t dy = 0; dy < 2; ++dy)
          for (int32_t dx = 0; dx < 2; ++dx) {
            const int32_t sx = std::min(x * 2 + dx, width - 1), sy = std::min(y * 2 + dy, height - 1);
            sum += rgba[(static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)) * 4 +
                        static_cast<size_t>(c)];
          }
        out[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
            static_cast<uint8_t>(sum / 4);
      }
  return out;
}

Bytes Encode(const Spec& s, const Bytes& rgba) {
  if (s.form == Form::Iti) {
    // Colour and alpha, no skipped blocks.
    Bytes out;
    Put32(&out, 889);
    Put32(&out, s.width);
    Put32(&out, s.height);
    Put32(&out, 0);
    Put32(&out, 0);
    const size_t n = rgba.size() / 4;
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), {rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4]});
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), {rgba[i * 4 + 3], rgba[i * 4 + 3], rgba[i * 4 + 3]});
    return out;
  }
  itp::Options o;
  o.width = s.width;
  o.height = s.height;
  o.format = s.format;
  o.layout = s.layout;
  o.storage = s.storage;
  o.compression = s.compression;
  o.mipCount = s.mips > 0 ? s.mips : -1;
  std::vector<Bytes> levels;
  Bytes level = rgba;
  int32_t w = s.width, h = s.height;
  for (int32_t l = 0; l <= s.mips; ++l) {
    levels.push_back(Stored(s, level));
    if (l < s.mips) {
      level = HalfLevel(level, w, h);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  return itp::Write(o, levels);
}

Bytes AsLoaded(const Spec& s, const Bytes& rgba) {
  if (s.form != Form::Itp || s.format == 5) return rgba;
  Bytes out(rgba.size());
  auto five = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint32_t v = Pack16(s, &rgba[i]);
    uint8_t* p = &out[i];
    if (s.layout == 1) {
      p[0] = static_cast<uint8_t>((v >> 8 & 15) * 17), p[1] = static_cast<uint8_t>((v >> 4 & 15) * 17);
      p[2] = static_cast<uint8_t>((v & 15) * 17), p[3] = static_cast<uint8_t>((v >> 12 & 15) * 17);
    } else if (s.layout == 2) {
      p[0] = five(v >> 10 & 31), p[1] = five(v >> 5 & 31), p[2] = five(v & 31), p[3] = 255;
    } else {
      const uint32_t g6 = v >> 5 & 63;
      p[0] = five(v >> 11 & 31), p[1] = static_cast<uint8_t>(g6 << 2 | g6 >> 4), p[2] = five(v & 31), p[3] = 255;
    }
  }
  return out;
}

bool WritePicture(const Spec& s, const Fonts& f, const std::string& folder, std::string* error) {
  const Bytes rgba = DrawPicture(s, f);
  const std::filesystem::path path = std::filesystem::path(folder) / s.name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    *error = "cannot make the folder of " + path.string() + ": " + ec.message();
    return false;
  }
  if (s.form == Form::Png) {
    PngSpec png;
    png.width = s.width;
    png.height = s.height;
    png.colorType = 6;
    png.rows = rgba;
    if (!WritePng(path.string(), png)) {
      *error = "cannot write " + path.string();
      return false;
    }
    return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const Bytes bytes = Encode(s, rgba);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace pictures
