// The font renderer: loading .itf fonts, text to glyph indices, measuring, the glyph quads it
// records, the page cache and the clip rectangle with fades.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "font_fixture.h"
#include "render/draw2d/ui_layout.h"
#include "render/text/font_renderer_internal.h"
#include "render/texture/tex_lock.h"

using testing::HasSubstr;

namespace font_renderer_test {
namespace {

using fontfix::kGlyphSize;

class Font : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    font_ = Make();
    Start(font_);
  }
  int32_t Glyph(uint32_t code) { return FindGlyph(font_->fonts[0].directory, Count(), code); }
  int32_t Count() const {
    const uint8_t* h = font_->fonts[0].header;
    return h[8] | h[9] << 8;
  }
  std::vector<int32_t> ToGlyphs(const std::string& text, bool sjis = false, int32_t capacity = 64) {
    std::vector<int32_t> out(static_cast<size_t>(capacity), 7777);
    const int32_t n = sjis ? SjisToGlyphs(font_, out.data(), text.c_str(), capacity)
                           : Utf8ToGlyphs(font_, out.data(), text.c_str(), capacity);
    EXPECT_EQ(out[static_cast<size_t>(n)], -1);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // Pages that hold a run of the current font.
  int32_t UsedPages() const {
    int32_t n = 0;
    for (int32_t p = 0; p < font_->pageCount; ++p) n += font_->pages[p].font == 0 && font_->pages[p].stamp != 0;
    return n;
  }
  // A frame later, when every page drawn before is idle again.
  void NextFrames() {
    Close();
    for (int32_t i = 0; i < 2; ++i) harness_.Frame(0xFF000000u);
    Open();
  }

  FontRenderer* font_ = nullptr;
};

TEST_F(Font, LoadsTheFontAndBuildsThePages) {
  EXPECT_EQ(font_->kind, 1);
  EXPECT_EQ(font_->instanceId, 1u);
  EXPECT_STREQ(font_->fonts[0].name, "font");
  EXPECT_EQ(font_->glyphSize, kGlyphSize);
  EXPECT_EQ(font_->cellSize, 16);
  EXPECT_EQ(font_->pageWidth, 256);
  ASSERT_EQ(font_->pageCount, kFontPagesWanted);
  EXPECT_STREQ(mgr()->names[font_->pages[0].texture], "*f001000");
  EXPECT_STREQ(mgr()->names[font_->pages[215].texture], "*f0010d7");
  EXPECT_EQ(mgr()->records[font_->pages[0].texture].width, 256);
  EXPECT_EQ(mgr()->records[font_->pages[0].texture].height, 16);
  // The same base name in another case and folder is the same font, one more reference.
  const std::string again = dir_.Write("other/FONT.itf", itf::Font(fontfix::Glyphs(), kGlyphSize));
  EXPECT_EQ(LoadFont(font_, again.c_str()), 0);
  EXPECT_EQ(font_->fonts[0].references, 2);
}

TEST_F(Font, FontsThatCannotBeLoaded) {
  FontRenderer& r = *Make();
  InitFontRenderer(&r, kernel(), nullptr, nullptr);
  itf::Bytes old = itf::Font(fontfix::Glyphs(), kGlyphSize, 0x0100);
  itf::Bytes counted = itf::Font(fontfix::Glyphs(), kGlyphSize);
  counted[8] = 200;  // 200 directory entries do not fit the file
  itf::Bytes flat = itf::Font(fontfix::Glyphs(), 0);
  struct Case {
    const char* name;
    std::string path;
    const char* log;
  } cases[] = {
      {"missing", dir_.Join("none.itf"), ""},
      {"old version", dir_.Write("old.itf", old), ""},
      {"directory beyond the file", dir_.Write("counted.itf", counted), "broken font file"},
      {"header cut", dir_.Write("cut.itf", itf::Bytes(counted.begin(), counted.begin() + 40)), "broken font file"},
      {"no glyph height", dir_.Write("flat.itf", flat), "broken font file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t index = 0;
    const std::string log = CaptureStdout([&] { index = LoadFont(&r, c.path.c_str()); });
    EXPECT_EQ(index, -1);
    EXPECT_THAT(log, HasSubstr(c.log));
    EXPECT_EQ(r.fonts[0].data, nullptr);
    EXPECT_EQ(r.pageCount, 0);
  }
  // Pages built for 8-pixel glyphs refuse a 16-pixel font; the entry stays free.
  ASSERT_TRUE(CreateGlyphPages(&r, 2, 8));
  const std::string tall = dir_.Write("tall.itf", itf::Font(fontfix::Glyphs(), kGlyphSize));
  EXPECT_EQ(LoadFont(&r, tall.c_str()), -1);
  EXPECT_EQ(r.fonts[0].data, nullptr);
}

TEST_F(Font, TextToGlyphIndices) {
  const int32_t A = Glyph('A'), i = Glyph('i'), square = Glyph(0x25A0);
  EXPECT_NE(A, i);
  EXPECT_EQ(Glyph('Z'), square);  // unknown characters fall back to the square
  EXPECT_EQ(ToGlyphs("\xEF\xBB\xBF" "Ai"), (std::vector<int32_t>{A, i}));
  EXPECT_EQ(ToGlyphs("AiAi", false, 3), (std::vector<int32_t>{A, i}));
  EXPECT_EQ(ToGlyphs("Ai", false, 1), (std::vector<int32_t>{}));
  // Shift-JIS: a dictionary row, a half-width katakana byte, a lead byte at the end.
  EXPECT_EQ(ToGlyphs("\x82\xA0" "A", true), (std::vector<int32_t>{Glyph(0x3042), A}));
  EXPECT_EQ(ToGlyphs("\xB1", true), (std::vector<int32_t>{Glyph(0xFF71)}));
  EXPECT_EQ(ToGlyphs("A\x82", true), (std::vector<int32_t>{A}));
  EXPECT_EQ(ToGlyphs("\x88\x9F", true), (std::vector<int32_t>{square}));  // in the dictionary, not the font

  // A font with neither the character nor the square gives glyph 0.
  const itf::Bytes plain = itf::Font({itf::Solid('a', 1, 1, 0, 0, 1), itf::Solid('b', 1, 1, 0, 0, 1),
                                      itf::Solid('c', 1, 1, 0, 0, 1)},
                                     kGlyphSize);
  EXPECT_EQ(FindGlyph(plain.data() + 64, 3, 'A'), 0);
  EXPECT_EQ(FindGlyph(plain.data() + 64, 3, 'c'), 2);  // breadth-first: b, a, c
}

TEST_F(Font, MeasuredWidths) {
  struct Case {
    const char* text;
    int32_t percent;
    float size, hscale, width;
  } cases[] = {
      {"A", 0, 16, 1, 8},          // bearing + advance
      {"A", 0, 32, 0.5f, 8},       // the size scales, the horizontal scale narrows
      {"Ai", 0, 32, 1, 22},
      {"j", 0, 16, 1, 1},          // a leading negative bearing counts once at the end
      {"jA", 0, 16, 1, 9},
      {"Aj", 0, 16, 1, 9},
      {"Z", 0, 16, 1, 13},         // the square
      {"", 0, 16, 1, 0},
      {"Ai", 100, 16, 1, 32},      // fixed: max(width, spacing)
      {"\xEF\xBD\xB1", 100, 16, 1, 8},  // half-width: half the spacing
      {"W", 50, 16, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.percent));
    SetFontSpacing(font_, 0, c.percent);
    EXPECT_FLOAT_EQ(MeasureTextWidth(font_, c.text, c.size, c.hscale), c.width);
  }
  SetFontSpacing(font_, 0, 0);
  const int32_t beyond[] = {99, -1};
  EXPECT_EQ(MeasureGlyphs(font_, beyond, 16, 1), 0.0f);
  // No current font: nothing.
  font_->currentFont = -1;
  EXPECT_EQ(MeasureTextWidth(font_, "A", 16, 1), 0.0f);
}

TEST_F(Font, SpacingPercent) {
  EXPECT_EQ(SetFontSpacing(font_, 0, 93), 0);
  EXPECT_EQ(font_->fonts[0].spacing, 14);
  EXPECT_EQ(SetFontSpacing(font_, 0, 1), 93);
  EXPECT_EQ(font_->fonts[0].spacing, 1);  // rounds to 0, kept at one pixel
  EXPECT_EQ(SetFontSpacing(font_, 0, -5), 1);
  EXPECT_EQ(font_->fonts[0].spacing, 0);
  EXPECT_EQ(font_->fonts[0].spacingPercent, 0);
  EXPECT_EQ(SetFontSpacing(font_, 1, 50), 0);  // not a font
}

TEST_F(Font, GlyphQuadOfAOneGlyphRun) {
  Open();
  const float advance = DrawFontText(font_, 100, 50, "A", 0x112233, 0, 0.5f, 32, 1, 4, nullptr);
  EXPECT_FLOAT_EQ(advance, MeasureTextWidth(font_, "A", 32, 1));
  const auto draws = Draws(*font_);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(LastDraw()->primitive, kPrimTriangleStrip);
  const auto& v = draws[0];
  ASSERT_EQ(v.size(), 4u);
  // The page holds 8 texels of run; the quad spans width + 1 texels, rows 1 to 15.
  struct Expect {
    float x, y, u, v;
  } expect[4] = {{104, 50, 0, 1}, {122, 50, 9, 1}, {100, 78, 0, 15}, {118, 78, 9, 15}};
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(v[k].x, expect[k].x, 1e-3f);
    EXPECT_NEAR(v[k].y, expect[k].y, 1e-3f);
    EXPECT_NEAR(v[k].u, expect[k].u, 1e-4f);
    EXPECT_NEAR(v[k].v, expect[k].v, 1e-4f);
    EXPECT_EQ(v[k].r, 0x11);
    EXPECT_EQ(v[k].g, 0x22);
    EXPECT_EQ(v[k].b, 0x33);
    EXPECT_EQ(v[k].a, 127);
  }

  // A leading negative bearing moves the run left; the advance is the measured width.
  Mark();
  EXPECT_FLOAT_EQ(DrawFontText(font_, 100, 50, "jA", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr), 9.0f);
  auto w = Draws(*font_);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NEAR(w[0][0].x, 98, 1e-3f);
  EXPECT_NEAR(w[0][1].x, 98 + 12, 1e-3f);  // 11 texels of run + 1

  // With the layout's scaling on, only the widths grow; a negative scale mirrors the run.
  GetUiLayout()->scale = 2;
  GetUiLayout()->scalingOn = 1;
  Mark();
  EXPECT_FLOAT_EQ(DrawFontText(font_, 100, 50, "A", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr), 16.0f);
  w = Draws(*font_);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NEAR(w[0][1].x - w[0][0].x, 18, 1e-3f);
  EXPECT_NEAR(w[0][2].y - w[0][0].y, 14, 1e-3f);
  *GetUiLayout() = UiLayout();
  Mark();
  EXPECT_FLOAT_EQ(DrawFontText(font_, 100, 50, "A", 0xFFFFFF, 0, 1, 16, -1, 0, nullptr), -8.0f);
  w = Draws(*font_);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NEAR(w[0][0].x, 91, 1e-3f);  // the strip starts on the left end, at x1
  EXPECT_NEAR(w[0][0].u, 9, 1e-4f);
  EXPECT_NEAR(w[0][1].x, 100, 1e-3f);
  EXPECT_NEAR(w[0][1].u, 0, 1e-4f);
  Close();
}

TEST_F(Font, DrawingOutsideAFrameLogsAndStillAdvances) {
  float advance = 0;
  const std::string log = CaptureStdout([&] { advance = DrawFontText(font_, 0, 0, "Ai", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr); });
  EXPECT_THAT(log, HasSubstr("lock shitenai"));
  EXPECT_FLOAT_EQ(advance, 11.0f);
}

TEST_F(Font, PageCacheRunsHitsAndSpacing) {
  const std::string text(40, 'i');
  Open();
  const float advance = DrawFontText(font_, 10, 10, text.c_str(), 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  EXPECT_FLOAT_EQ(advance, MeasureTextWidth(font_, text.c_str(), 16, 1));
  EXPECT_EQ(Draws(*font_).size(), 2u);
  ASSERT_EQ(UsedPages(), 2);
  int32_t lengths[2] = {}, pages[2] = {}, n = 0;
  for (int32_t p = 0; p < font_->pageCount && n < 2; ++p) {
    if (font_->pages[p].stamp == 0) continue;
    int32_t k = 0;
    while (font_->pages[p].key[k] != -1) ++k;
    pages[n] = p;
    lengths[n++] = k;
  }
  EXPECT_EQ(lengths[0], 31);
  EXPECT_EQ(lengths[1], 9);
  EXPECT_EQ(font_->pages[pages[0]].width, 31 * 3);

  // Drawn again a few frames later: both runs come from the cache, nothing is rasterised.
  for (int32_t p : pages) font_->pages[p].width = 77;  // a rasterised run would overwrite it
  NextFrames();
  DrawFontText(font_, 10, 10, text.c_str(), 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  EXPECT_EQ(Draws(*font_).size(), 2u);
  EXPECT_EQ(UsedPages(), 2);
  EXPECT_EQ(font_->pages[pages[0]].width, 77);
  EXPECT_EQ(font_->pages[pages[1]].width, 77);
  for (int32_t p : pages) font_->pages[p].width = 31 * 3;

  // Another spacing misses and renders new pages.
  SetFontSpacing(font_, 0, 25);
  DrawFontText(font_, 10, 10, text.c_str(), 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  EXPECT_EQ(UsedPages(), 4);
  int32_t spaced = 0;
  for (int32_t p = 0; p < font_->pageCount; ++p) spaced += font_->pages[p].spacing == 4;
  EXPECT_EQ(spaced, 2);
  Close();
}

TEST_F(Font, WithoutAnIdlePageARunIsSkipped) {
  ASSERT_TRUE(CreateGlyphPages(font_, 1, kGlyphSize));
  const std::string text(40, 'i');
  Open();
  // The one page takes the first run; the second finds no page and the pen stays.
  EXPECT_FLOAT_EQ(DrawFontText(font_, 10, 10, text.c_str(), 0xFFFFFF, 0, 1, 16, 1, 0, nullptr), 31 * 3);
  EXPECT_EQ(Draws(*font_).size(), 1u);
  Close();
}

TEST_F(Font, FixedSpacingPlacesGlyphsInTheirCells) {
  FontRenderer& r = *Make();
  Start(&r,
        {itf::Solid('L', 6, 8, 4, 1, 7, 15, 2), itf::Solid('C', 6, 8, 4, 1, 7, 15, 0),
         itf::Solid('R', 6, 8, 4, 1, 7, 15, 4), itf::Solid('h', 3, 8, 4, 0, 4, 15, 1)},
        "cells.itf");
  SetFontSpacing(&r, 0, 100);  // 16-pixel cells, 8 for the half-width 'h'
  Open();
  EXPECT_FLOAT_EQ(DrawFontText(&r, 0, 0, "LCRh", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr), 56);
  Close();
  int32_t page = -1;
  for (int32_t p = 0; p < r.pageCount; ++p)
    if (r.pages[p].stamp) page = p;
  ASSERT_GE(page, 0);
  EXPECT_EQ(r.pages[page].width, 56);
  EXPECT_EQ(r.pages[page].size, kGlyphSize);
  TexPixelLock lock;
  ASSERT_EQ(LockTexPixels(&mgr()->records[r.pages[page].texture], &lock, 1), 1);
  std::string row;  // alpha of row 6 as '#' (full) and '.' (none)
  for (int32_t x = 0; x < 60; ++x) {
    uint32_t v;
    std::memcpy(&v, lock.data + 6 * lock.rowPitch + x * 4, 4);
    row += (v >> 24) == 255 ? '#' : (v >> 24) == 0 && (v & 0xFFFFFF) == 0xFFFFFF ? '.' : '?';
  }
  UnlockTexPixels(&mgr()->records[r.pages[page].texture], &lock);
  // Left-aligned at 0; centred at (16 - 6) / 2; right-aligned at 16 - 6; half-width centred.
  EXPECT_EQ(row, "######.........."".....######....."".........."
                 "######""..###...""....");
}

TEST_F(Font, SecondRendererTakesTheNextInstanceId) {
  FontRenderer& second = *Make();
  Start(&second, fontfix::Glyphs(), "second.itf");
  EXPECT_EQ(second.instanceId, 2u);
  EXPECT_STREQ(mgr()->names[second.pages[0].texture], "*f002000");
  EXPECT_STREQ(mgr()->names[second.pages[5].texture], "*f002005");
  ReleaseFontRenderer(&second);
  EXPECT_EQ(second.instanceId, 0u);
  EXPECT_EQ(second.fonts, nullptr);
  EXPECT_EQ(FindTexByName(mgr(), "*f002000", 0), -1);
  // The id is free again.
  FontRenderer& third = *Make();
  Start(&third, fontfix::Glyphs(), "third.itf");
  EXPECT_EQ(third.instanceId, 2u);
}

TEST_F(Font, InstanceIdsRunOut) {
  std::vector<FontRenderer> many(256);
  int32_t taken = 0;
  for (FontRenderer& r : many) {
    const std::string log = CaptureStdout([&] { InitFontRenderer(&r, kernel(), nullptr, nullptr); });
    if (r.instanceId) {
      ++taken;
    } else {
      EXPECT_THAT(log, HasSubstr("Instance count over!!"));
    }
  }
  EXPECT_EQ(taken, 254);  // ids 2..255 besides the fixture's 1
  EXPECT_EQ(many[254].instanceId, 0u);
  for (FontRenderer& r : many)
    if (r.fonts) ReleaseFontRenderer(&r);
}

TEST_F(Font, MissingDictionaryKeepsThePrevious) {
  FontRenderer& r = *Make();
  bool ok = true;
  const std::string log = CaptureStdout([&] { ok = InitFontRenderer(&r, kernel(), "/nonexistent/sjis.dat", nullptr); });
  EXPECT_THAT(log, HasSubstr("Cannot load S-JIS to UTF-8 Dic : /nonexistent/sjis.dat"));
  EXPECT_TRUE(ok);  // both dictionaries from the fixture's renderer are still there
  EXPECT_NE(SjisUtf8Dictionary()->data, nullptr);
}

// Each file of the font folder is refused, unread, when it is larger than its kind can be (the
// font: by its header's glyph count and size; the dictionaries: by the Shift-JIS code space),
// with a log line naming it; a file within the bound still loads. The tails are sparse.
TEST_F(Font, OversizedFontFilesAreRefused) {
  const auto grown = [&](const std::string& name, const itf::Bytes& bytes, uintmax_t size) {
    const std::string path = dir_.Write(name, bytes);
    std::filesystem::resize_file(path, size);
    return path;
  };
  constexpr uintmax_t kTail = uintmax_t{64} << 20;
  const itf::Bytes font = itf::Font(fontfix::Glyphs(), kGlyphSize);
  {
    FontRenderer& r = *Make();
    InitFontRenderer(&r, kernel(), nullptr, nullptr);
    const std::string padded = grown("padded.itf", font, font.size() + 64);
    EXPECT_EQ(LoadFont(&r, padded.c_str()), 0);
  }
  {
    FontRenderer& r = *Make();
    InitFontRenderer(&r, kernel(), nullptr, nullptr);
    const std::string huge = grown("huge.itf", font, kTail);
    int32_t index = 0;
    const std::string log = CaptureStdout([&] { index = LoadFont(&r, huge.c_str()); });
    EXPECT_EQ(index, -1);
    EXPECT_THAT(log, HasSubstr(huge));
    EXPECT_EQ(r.fonts[0].data, nullptr);
  }
  // Full dictionaries: every double-byte code, and a reverse entry for every key of up to three
  // bytes (code points below 0x10000).
  const int32_t codes = itf::SjisDictionaryIndex(0xEEFC) + 1;
  const itf::Bytes sjis = itf::SjisUtf8Dictionary({{0x82A0, itf::Utf8(0x3042)}}, codes);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (uint32_t cp = 0; cp < 0x10000; ++cp) pairs.emplace_back(itf::Utf8(cp), "\x88\x9F");
  const itf::Bytes utf8 = itf::Utf8SjisDictionary(pairs);
  struct Case {
    const char* name;
    std::string sjisPath, utf8Path;
    bool loads;
  } cases[] = {
      {"full dictionaries", dir_.Write("full/sjisutf8.dat", sjis), dir_.Write("full/utf8sjis.dat", utf8), true},
      {"S-JIS one byte over", grown("over/sjisutf8.dat", sjis, sjis.size() + 1), utf8Path_, false},
      {"S-JIS grown", grown("grown/sjisutf8.dat", sjis, kTail), utf8Path_, false},
      {"UTF-8 one byte over", sjisPath_, grown("over/utf8sjis.dat", utf8, utf8.size() + 1), false},
      {"UTF-8 grown", sjisPath_, grown("grown/utf8sjis.dat", utf8, kTail), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontRenderer& r = *Make();
    const std::string log =
        CaptureStdout([&] { InitFontRenderer(&r, kernel(), c.sjisPath.c_str(), c.utf8Path.c_str()); });
    if (c.loads) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(SjisUtf8Dictionary()->size, static_cast<int64_t>(sjis.size()));
      EXPECT_EQ(Utf8SjisDictionary()->size, static_cast<int64_t>(utf8.size()));
      continue;
    }
    // One line, naming the file.
    EXPECT_THAT(log, HasSubstr("Dictionary larger than its table : " + (c.sjisPath == sjisPath_ ? c.utf8Path : c.sjisPath)));
    EXPECT_EQ(log.find("!Err!"), log.rfind("!Err!")) << log;
    // The refused file replaced nothing.
    EXPECT_LE(SjisUtf8Dictionary()->size, static_cast<int64_t>(sjis.size()));
    EXPECT_LE(Utf8SjisDictionary()->size, static_cast<int64_t>(utf8.size()));
  }
}

TEST_F(Font, ClipRectangleWithFades) {
  Open();
  // The square glyph 10 wide at size 16: the quad is 100..111 x 50..64.
  ClipFadeRect plain{102, 40, 108, 60, 0, 0, 0, 0};
  DrawFontText(font_, 100, 50, "Z", 0xFFFFFF, 0, 1, 16, 1, 0, &plain);
  auto draws = Draws(*font_);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(LastDraw()->primitive, kPrimTriangleList);
  ASSERT_FALSE(draws[0].empty());
  EXPECT_EQ(draws[0].size() % 3, 0u);
  for (const auto& v : draws[0]) {
    EXPECT_GE(v.x, 102 - 1e-3f);
    EXPECT_LE(v.x, 108 + 1e-3f);
    EXPECT_GE(v.y, 50 - 1e-3f);
    EXPECT_LE(v.y, 60 + 1e-3f);
    EXPECT_EQ(v.a, 255);  // full alpha up to and including the edges
    EXPECT_NEAR(v.u, v.x - 100, 1e-3f);
  }

  // A 10-pixel fade on the left: alpha 0 at the edge, full 10 pixels inside.
  Mark();
  const ClipFadeRect faded{100, 0, 200, 100, 10, 0, 0, 0};
  DrawFontText(font_, 95, 50, "ZZ", 0xFFFFFF, 0, 1, 16, 1, 0, &faded);
  draws = Draws(*font_);
  ASSERT_EQ(draws.size(), 1u);
  bool edge = false, inside = false;
  for (const auto& v : draws[0]) {
    if (std::abs(v.x - 100) < 1e-3f) {
      edge = true;
      EXPECT_EQ(v.a, 0);
    }
    if (std::abs(v.x - 110) < 1e-3f) {
      inside = true;
      EXPECT_EQ(v.a, 255);
    }
    if (v.x > 100 && v.x < 110) {
      EXPECT_NEAR(v.a, 255 * (v.x - 100) / 10, 1.0f);
    }
  }
  EXPECT_TRUE(edge);
  EXPECT_TRUE(inside);

  // Entirely outside: nothing.
  Mark();
  const ClipFadeRect away{500, 0, 600, 100, 0, 0, 0, 0};
  DrawFontText(font_, 100, 50, "Z", 0xFFFFFF, 0, 1, 16, 1, 0, &away);
  EXPECT_TRUE(Draws(*font_).empty());
  Close();
}

// A glyph that alone reaches the run limit used to make an empty run and the draw never ended.
TEST_F(Font, AGlyphWiderThanTheRunLimitStillEnds) {
  FontRenderer& wide = *Make();
  Start(&wide, {itf::Solid('W', 4, 4, 0, 0, 300), itf::Solid('i', 2, 8, 4, 0, 3)}, "wide.itf");
  Open();
  // Runs W, i, W; a run is at most a page wide.
  EXPECT_FLOAT_EQ(DrawFontText(&wide, 0, 0, "WiW", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr), 256 + 3 + 256);
  EXPECT_EQ(Draws(wide).size(), 3u);
  // Spacing beyond the limit: every glyph is a run of its own.
  SetFontSpacing(&wide, 0, 2000);
  Mark();
  DrawFontText(&wide, 0, 0, "iii", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  EXPECT_EQ(Draws(wide).size(), 3u);
  Close();
}

// Counts, offsets and sizes from the file are checked: a font whose directory lists glyphs
// beyond the file (a cut file) is refused with one line; a glyph whose own fields are wrong
// measures and draws nothing.
TEST_F(Font, GlyphsOutsideTheFileAreInvalid) {
  const itf::Bytes sound = itf::Font({itf::Solid('A', 6, 8, 4, 1, 7), itf::Solid('B', 6, 8, 4, 1, 7),
                                      itf::Solid('C', 6, 8, 4, 1, 7), itf::Solid('D', 6, 8, 4, 1, 7),
                                      itf::Solid('E', 6, 8, 4, 1, 7)},
                                     kGlyphSize);
  // Directory order: D B E A C.
  auto entry = [](itf::Bytes& bytes, int32_t k) { return &bytes[64 + static_cast<size_t>(k) * 8]; };
  auto record = [&](itf::Bytes& bytes, int32_t k) {
    uint32_t offset;
    std::memcpy(&offset, entry(bytes, k) + 4, 4);
    return &bytes[offset];
  };
  itf::Bytes bytes = sound;
  ASSERT_EQ(entry(bytes, 1)[0], 'B');
  // 'B' points past the end, 'E' claims a 300 x 300 bitmap.
  const uint32_t past = static_cast<uint32_t>(bytes.size()) - 4;
  std::memcpy(entry(bytes, 1) + 4, &past, 4);
  const int16_t big = 300, negative = -3, far = 30000, farLeft = -30000;
  std::memcpy(record(bytes, 2), &big, 2);
  std::memcpy(record(bytes, 2) + 2, &big, 2);
  FontRenderer& cut = *Make();
  ASSERT_TRUE(InitFontRenderer(&cut, kernel(), sjisPath_.c_str(), utf8Path_.c_str()));
  const std::string cutPath = dir_.Write("cut.itf", bytes);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(LoadFont(&cut, cutPath.c_str()), -1); });
  EXPECT_NE(log.find("LoadFont: font file cut short : " + cutPath + " (2 of 5 glyphs past its end)"), std::string::npos)
      << log;
  // A file cut in half loses the glyphs of its second half: refused alike.
  itf::Bytes half(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2));
  EXPECT_EQ(LoadFont(&cut, dir_.Write("half.itf", half).c_str()), -1);

  // 'A' has a negative height, 'C' huge top and bearing: the font loads, 'A' is nothing.
  bytes = sound;
  std::memcpy(record(bytes, 3) + 2, &negative, 2);
  std::memcpy(record(bytes, 4) + 4, &far, 2);
  std::memcpy(record(bytes, 4) + 6, &farLeft, 2);
  FontRenderer& hostile = *Make();
  ASSERT_TRUE(InitFontRenderer(&hostile, kernel(), sjisPath_.c_str(), utf8Path_.c_str()));
  hostile.currentFont = LoadFont(&hostile, dir_.Write("hostile.itf", bytes).c_str());
  ASSERT_EQ(hostile.currentFont, 0);
  EXPECT_EQ(MeasureTextWidth(&hostile, "A", 16, 1), 0.0f);
  EXPECT_FLOAT_EQ(MeasureTextWidth(&hostile, "D", 16, 1), 8.0f);
  Open();
  DrawFontText(&hostile, 0, 0, "ABCDE", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  SetFontSpacing(&hostile, 0, 100);
  DrawFontText(&hostile, 0, 0, "ABCDE", 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
  Close();
}

// Empty and cut code dictionaries are refused as missing ones are, each with its line.
TEST_F(Font, EmptyOrCutDictionariesAreRefused) {
  const std::vector<uint8_t> whole = ReadWholeFile(sjisPath_);
  ASSERT_GE(whole.size(), 8u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const Case cases[] = {{"empty", {}, "Cannot load S-JIS to UTF-8 Dic : "},
                        {"count only", std::vector<uint8_t>(whole.begin(), whole.begin() + 2), "Dictionary cut short : "},
                        {"cut", std::vector<uint8_t>(whole.begin(), whole.end() - 4), "Dictionary cut short : "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontRenderer& r = *Make();
    const std::string path = dir_.Write(std::string("dict_") + c.name + ".dat", c.bytes);
    const int64_t before = SjisUtf8Dictionary()->size;
    std::string log = CaptureStdout([&] { InitFontRenderer(&r, kernel(), path.c_str(), utf8Path_.c_str()); });
    EXPECT_EQ(SjisUtf8Dictionary()->size, before);  // the refused file replaced nothing
    EXPECT_NE(log.find(c.line + path), std::string::npos) << log;
    EXPECT_EQ(log.find("!Err!"), log.rfind("!Err!")) << log;
  }
}

}  // namespace
}  // namespace font_renderer_test
