#include <string>
#include <vector>

#include "render/text/text_draw.h"
#include "text_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

class TextDraw : public TextFixture {
 protected:
  float Plain(const std::string& text) {
    return DrawPlainText(&text_, text.c_str(), 16, 1, nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
};

struct PlainCase {
  const char* name;
  std::string text;
  int32_t line;
  uint8_t reserve;
  float width;
  int32_t lines;
  float lineHeight;
  uint8_t ruby;
};

// Fixture font at size 16: 6 pixels per ASCII character; ruby space max(0.65 x 16, 22) - 8 = 14.
TEST_F(TextDraw, PlainTextMeasuresLinesWidthsAndRuby) {
  GetFakeTextHooks().owned[12] = 345;
  const std::string three = "A\nAB#2Rxy#0R\nABC";
  const std::vector<PlainCase> cases = {
      {"empty", "", 0, 0, 0, 1, 16, 0},
      {"one line", "ABC", 0, 0, 18, 1, 16, 0},
      {"middle line", "A\nABCD\nAB", 2, 0, 24, 3, 16, 0},
      {"ruby takes no width", three, 2, 0, 12, 3, 30, 1},
      {"ruby flag of another line", three, 1, 0, 6, 3, 16, 0},
      {"last line", three, 3, 0, 18, 3, 16, 0},
      {"widest line and any ruby", three, 0, 0, 18, 3, 30, 1},
      {"line beyond the text", three, 5, 0, 0, 3, 16, 0},
      {"reserved ruby space", "AB", 0, 1, 12, 1, 30, 0},
      {"owned count digits", "#12N", 0, 0, 24, 1, 16, 0},
      {"owned count inside ruby", "#2R#12N", 0, 0, 24, 1, 30, 1},
      {"italic stays on", "#iAB#nCD", 0, 0, 40, 1, 16, 0},
      {"size code", "#8SAB", 0, 0, 24, 1, 32, 0},
      {"size at the end of the selected line", "A\n#8SB", 1, 0, 6, 2, 16, 0},
      {"size of line 2", "A\n#8SB", 2, 0, 12, 2, 32, 0},
      {"icon, prompt and scene icon", "A#3IB#0P#1s", 0, 0, 60, 1, 16, 0},
      {"item with icon", "#5GX", 0, 0, 55, 1, 16, 0},
      {"item name only", "#5gX", 0, 0, 36, 1, 16, 0},
      {"missing item", "#6GX", 0, 0, 6, 1, 16, 0},
      {"backslash p is two characters", "a\\pb", 0, 0, 24, 1, 16, 0},
      {"backslash quote", "say \\\"hi\\\"", 0, 0, 48, 1, 16, 0},
      {"line breaks", "A\rB\r\nC\\nD\nE", 0, 0, 6, 5, 16, 0},
      {"stray continuation byte", "A\x80" "B", 0, 0, 12, 1, 16, 0},
      {"unknown letter stays in code mode", "#5Z1CB", 0, 0, 6, 1, 16, 0},
      {"inactive bitmap font", "#1rAB#0rC", 0, 0, 6, 1, 16, 0},
      {"long run measured in pieces", std::string(300, 'a'), 0, 0, 1800, 1, 16, 0},
  };
  GetFakeTextHooks().items[5] = {40, "Sword"};
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    float width = -1, height = -1;
    int32_t lines = -1;
    uint8_t ruby = 9;
    const float result =
        DrawPlainText(&text_, c.text.c_str(), 16, 1, &width, &lines, &height, &ruby, c.reserve, c.line);
    EXPECT_FLOAT_EQ(result, c.width);
    EXPECT_FLOAT_EQ(width, c.width);
    EXPECT_EQ(lines, c.lines);
    EXPECT_FLOAT_EQ(height, c.lineHeight);
    EXPECT_EQ(ruby, c.ruby);
  }
  EXPECT_FLOAT_EQ(DrawPlainText(&text_, "AB", 32, 0.5f, nullptr, nullptr, nullptr, nullptr, 0, 1), 12);
}

TEST_F(TextDraw, PlainTextLogsAndAlwaysAdvances) {
  std::string out = CaptureStdout([&] { EXPECT_FLOAT_EQ(Plain("#5Zq1CB\x80\xBF" "C"), 12); });
  EXPECT_NE(out.find("hen na message\n"), std::string::npos) << out;
  EXPECT_NE(out.find("this code isn't UTF 1st byte code."), std::string::npos) << out;
  // Nothing but continuation bytes: every one is skipped and the scan ends.
  out = CaptureStdout([&] { EXPECT_FLOAT_EQ(Plain(std::string(40, '\x80')), 0); });
  // A lead byte at the very end takes no bytes beyond the terminator.
  Plain("A\xE3");
  Plain("A\xFF");
}

TEST_F(TextDraw, DrawStringUnescapesQuotesInShortTexts) {
  Open();
  Mark();
  EXPECT_FLOAT_EQ(DrawString(&text_, 10, 20, "a\\\"b", 0, 0, 0, 0, kWhite, 0, 1, 1, 1, 0, nullptr), 18);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "a\"b");
  EXPECT_NEAR(runs[0].left, 10, 1e-3);
  EXPECT_NEAR(runs[0].top, 20, 1e-3);

  for (size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    const std::string text = std::string(length - 2, 'x') + "\\\"";
    Mark();
    DrawString(&text_, 0, 0, text.c_str(), 0, 0, 0, 0, kWhite, 0, 1, 1, 1, 0, nullptr);
    std::string drawn;
    for (const DrawnQuad& q : Runs()) drawn += q.text;
    EXPECT_EQ(drawn, length < 256 ? std::string(length - 2, 'x') + "\"" : text);
  }
  Mark();
  EXPECT_EQ(DrawString(&text_, 0, 0, nullptr, 0, 0, 0, 0, kWhite, 0, 1, 1, 1, 0, nullptr), 0.0f);
  EXPECT_EQ(DrawStringShadowed(&text_, 0, 0, nullptr, 0, 0, 0, 0, kWhite, 0, 1, 1, 1, 0, nullptr), 0.0f);
  EXPECT_EQ(DrawStringGlow(&text_, 0, 0, nullptr, 0, 0, 0, 0, kWhite, 0, 1, 1, 1, 0, 0, nullptr), 0.0f);
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(MeasureTextRun(&text_, nullptr, 1, 0, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(MeasureTextRun(&text_, "ab", 2, 0, 0, 0.5f), 12);
  Close();
}

TEST_F(TextDraw, ShadowOffsetFollowsTheScale) {
  Open();
  for (const auto& [scale, offset] : std::vector<std::pair<float, float>>{{1, 2}, {1.9f, 2}, {3, 3}, {6, 4}}) {
    SCOPED_TRACE(scale);
    Mark();
    EXPECT_FLOAT_EQ(DrawStringShadowed(&text_, 50, 60, "ab", 0, 0, 0, 0, 0xFF112233, 0, 1, scale, 1, 0, nullptr),
                    12 * scale);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].argb, 0xFF000000u);
    EXPECT_NEAR(runs[0].left, 50 + offset, 1e-3);
    EXPECT_NEAR(runs[0].top, 60 + offset, 1e-3);
    EXPECT_EQ(runs[1].argb, 0xFF112233u);
    EXPECT_NEAR(runs[1].left, 50, 1e-3);
    EXPECT_NEAR(runs[1].top, 60, 1e-3);
  }
  Close();
}

TEST_F(TextDraw, GlowDrawsTwelveWhiteCopiesFirst) {
  Open();
  Mark();
  EXPECT_FLOAT_EQ(DrawStringGlow(&text_, 50, 60, "ab", 0, 0, 0, 0, 0xFF3F3FCF, 0, 1, 3, 1, 0, 0, nullptr), 36);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 13u);
  const float h = 3;
  const float offsets[12][2] = {{-3 * h, 0},    {3 * h, 0},      {0, -3 * h},     {0, 3 * h},
                                {2 * h, 2 * h}, {2 * h, -2 * h}, {-2 * h, 2 * h}, {-2 * h, -2 * h},
                                {-h, 0},        {h, 0},          {0, -h},         {0, h}};
  for (int32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].argb, i < 8 ? 0x33FFFFFFu : 0xF2FFFFFFu);
    EXPECT_NEAR(runs[i].left, 50 + offsets[i][0], 1e-3);
    EXPECT_NEAR(runs[i].top, 60 + offsets[i][1], 1e-3);
  }
  EXPECT_EQ(runs[12].argb, 0xFF3F3FCFu);
  EXPECT_NEAR(runs[12].left, 50, 1e-3);
  // The copies fade with the square of the alpha.
  Mark();
  DrawStringGlow(&text_, 50, 60, "ab", 0, 0, 0, 0, kWhite, 0, 0.5f, 1, 1, 0, 0, nullptr);
  const auto faded = Runs();
  ASSERT_EQ(faded.size(), 13u);
  EXPECT_EQ(faded[0].argb >> 24, static_cast<uint32_t>(0.2f * 0.25f * 255));
  EXPECT_EQ(faded[8].argb >> 24, static_cast<uint32_t>(0.95f * 0.25f * 255));
  EXPECT_EQ(faded[12].argb >> 24, 127u);
  Close();
}

TEST_F(TextDraw, SmallAsciiTextCells) {
  Open();
  Mark();
  EXPECT_FLOAT_EQ(DrawSmallAsciiText(&text_, 10, 20, "0123456789", 0, 0, 0.5f), 80);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].texture, text_.smallFontTexture);
  EXPECT_NEAR(quads[0].left, 10, 1e-3);
  EXPECT_NEAR(quads[0].right, 10 + 51, 1e-3);
  EXPECT_NEAR(quads[0].bottom - quads[0].top, 6, 1e-3);
  EXPECT_EQ(quads[0].argb, 0x7FFFFF00u);

  struct Cell {
    const char* text;
    float u, v;  // texels of the cell's corner
  };
  for (const Cell& c : {Cell{" ", 0, 0}, Cell{"A", 6, 24}, Cell{"o", 42, 54}, Cell{"p", 48, 0}, Cell{"s", 54, 6}}) {
    SCOPED_TRACE(c.text);
    Mark();
    DrawSmallAsciiText(&text_, 0, 0, c.text, 0, 0, 1);
    quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].u0 * 64, c.u);
    EXPECT_FLOAT_EQ(quads[0].v0 * 64, c.v);
    EXPECT_FLOAT_EQ(quads[0].u1 * 64, c.u + 6);
  }
  // Beyond the stack array the vertices come from the heap.
  const std::string many(100, 'x');
  Mark();
  EXPECT_FLOAT_EQ(DrawSmallAsciiText(&text_, 0, 0, many.c_str(), 0, 0, 1), 800);
  quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].right, 5 * 99 + 6, 1e-3);
  Close();
}

TEST_F(TextDraw, BitmapFontTextOnlyWithItsTexture) {
  Open();
  Mark();
  EXPECT_EQ(DrawBitmapFontText(&text_, 2, 0, 0, "AB", kWhite, 1, 1, 1, 0), 0.0f);
  EXPECT_EQ(MeasureBitmapFontText(&text_, "AB", 1, 1), 0.0f);
  EXPECT_TRUE(Recorded().empty());

  text_.bitmapFontTexture =
      static_cast<int16_t>(MakeTexture("bmfont", 512, 256, std::vector<uint32_t>(512 * 256, Rgba(255, 255, 255))));
  ASSERT_GE(text_.bitmapFontTexture, 0);
  EXPECT_FLOAT_EQ(MeasureBitmapFontText(&text_, "AB", 2, 0.5f), 22.4f);
  Mark();
  EXPECT_FLOAT_EQ(DrawBitmapFontText(&text_, 2, 10, 20, "A", 0x80123456, 1, 2, 1, 0), 22.4f);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].vertices, 6);
  EXPECT_FLOAT_EQ(quads[0].u0 * 512, 32);  // 'a': column 1, row 6
  EXPECT_FLOAT_EQ(quads[0].v0 * 256, 192);
  EXPECT_NEAR(quads[0].left, 10, 1e-3);
  EXPECT_NEAR(quads[0].right, 42, 1e-3);
  EXPECT_NEAR(quads[0].bottom, 52, 1e-3);
  EXPECT_EQ(quads[0].argb, 0xFF123456u);  // the colour's own alpha byte is ignored
  Mark();
  DrawBitmapFontText(&text_, 1, 10, 20, "A", kWhite, 1, 1, 1, 4);
  quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].v0 * 256, 128);  // 'A' itself outside mode 2
  EXPECT_NEAR(quads[0].slant, 4, 1e-3);
  const std::string many(30, 'z');
  Mark();
  EXPECT_FLOAT_EQ(DrawBitmapFontText(&text_, 0, 0, 0, many.c_str(), kWhite, 1, 1, 1, 0), 30 * 11.2f);
  quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].vertices, 180);
  Close();
}

}  // namespace
