#include <string>
#include <vector>

#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "text_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

struct Run {
  std::string text;
  uint32_t argb;
  float x, y, size;
  float slant = 0.0f;
};

struct Case {
  const char* name;
  std::string input;
  std::vector<Run> runs;
  float size = 16.0f;
  int32_t lineMode = 0;
  int32_t hAlign = 0;
};

class FormattedText : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    GetFakeTextHooks().items[5] = {40, "Sword"};
    GetFakeTextHooks().owned[12] = 3;
    GetFakeTextHooks().flags[7] = -42;
  }
  // Draws at (100, 200) without shadow; the text runs drawn.
  std::vector<DrawnQuad> Draw(const std::string& text, float size = 16.0f, int32_t lineMode = 0, int32_t hAlign = 0,
                              int32_t noShadow = 1, int32_t maxBytes = 99999, int32_t* result = nullptr) {
    Mark();
    const int32_t r = DrawFormattedText(&text_, 100, 200, text.c_str(), size, 1.0f, 1.0f, maxBytes, lineMode, kWhite,
                                        noShadow, hAlign, nullptr);
    if (result) *result = r;
    return Runs();
  }
  static std::string Texts(const std::vector<DrawnQuad>& quads) {
    std::string out;
    for (const DrawnQuad& q : quads) out += "[" + q.text + "]";
    return out;
  }
};

TEST_F(FormattedText, CodesGiveTheExpectedRuns) {
  const std::string a300(300, 'a');
  const std::vector<Case> cases = {
      {"plain", "Hello", {{"Hello", kWhite, 100, 200, 16}}},
      {"rgb code then palette 0", "#874cGold#0CX", {{"Gold", 0xFFE2C671, 100, 200, 16}, {"X", kWhite, 124, 200, 16}}},
      {"same colour keeps the run", "#2CA#6CB", {{"AB", 0xFFFFAA00, 100, 200, 16}}},
      {"palette change splits", "#3CA#3CB#0CC", {{"AB", 0xFFFF7700, 100, 200, 16}, {"C", kWhite, 112, 200, 16}}},
      {"negative palette index is entry 0", "#4C#-3CA", {{"A", kWhite, 100, 200, 16}}},
      {"size code", "a#8SBig", {{"a", kWhite, 100, 200, 16}, {"Big", kWhite, 106, 200, 32}}},
      {"vertical offset", "a#-5Hup", {{"a", kWhite, 100, 200, 16}, {"up", kWhite, 106, 195, 16}}},
      // Ruby at max(0.65 x 32, 22) = 22, centred over 4 half cells (32 px) ending at the pen.
      {"ruby",
       "AB#4Rxy#0RCD",
       {{"AB", kWhite, 100, 200, 32}, {"xy", kWhite, 124 - (8.25f + 32), 186, 22}, {"CD", kWhite, 124, 200, 32}},
       32},
      {"line breaks",
       "A\r\nB\\nC\nD\rE",
       {{"A", kWhite, 100, 200, 16},
        {"B", kWhite, 100, 216, 16},
        {"C", kWhite, 100, 232, 16},
        {"D", kWhite, 100, 248, 16},
        {"E", kWhite, 100, 264, 16}}},
      {"backslash p ends the text", "AB\\pCD", {{"AB", kWhite, 100, 200, 16}}},
      {"backslash quote starts a run",
       "say \\\"hi\\\"",
       {{"say ", kWhite, 100, 200, 16}, {"\"hi", kWhite, 124, 200, 16}, {"\"", kWhite, 142, 200, 16}}},
      {"backslash before another character is text", "a\\b", {{"a\\b", kWhite, 100, 200, 16}}},
      {"owned count joins the run", "x#12Ny", {{"x3y", kWhite, 100, 200, 16}}},
      {"flag value", "#7X", {{"-42", kWhite, 100, 200, 16}}},
      {"italic", "a#iB#nc", {{"a", kWhite, 100, 200, 16}, {"B", kWhite, 106, 200, 16, 8}, {"c", kWhite, 112, 200, 16}}},
      {"ignored and run-ending codes", "A#3WB#0DC", {{"AB", kWhite, 100, 200, 16}, {"C", kWhite, 112, 200, 16}}},
      {"item with icon", "#5GX", {{"Sword", kWhite, 119, 200, 16}, {"X", kWhite, 149, 200, 16}}},
      {"item name only", "#5gX", {{"Sword", kWhite, 100, 200, 16}, {"X", kWhite, 130, 200, 16}}},
      {"missing item", "#6GX", {{"X", kWhite, 100, 200, 16}}},
      {"icon advances by the size", "#3IA", {{"A", kWhite, 116, 200, 16}}},
      {"prompt advances by the size", "A#0PB", {{"A", kWhite, 100, 200, 16}, {"B", kWhite, 122, 200, 16}}},
      {"prompt without action", "#15PB", {{"B", kWhite, 116, 200, 16}}},
      {"unknown letter stays in code mode", "#5Z1CB", {{"B", kWhite, 100, 200, 16}}},
      {"stray continuation byte is skipped", "A\x80" "B", {{"AB", kWhite, 100, 200, 16}}},
      {"wide character", "\xE3\x81\x82" "A", {{"\xE3\x81\x82" "A", kWhite, 100, 200, 16}}},
      {"text ending inside a code", "AB#12", {{"AB", kWhite, 100, 200, 16}}},
      {"centred lines", "AB\nABCD", {{"AB", kWhite, 94, 200, 16}, {"ABCD", kWhite, 88, 216, 16}}, 16, 0, 1},
      {"right-aligned lines", "AB\nABCD", {{"AB", kWhite, 88, 200, 16}, {"ABCD", kWhite, 76, 216, 16}}, 16, 0, 2},
      // lineMode 3: the first line's base text stays at y, its ruby above.
      {"line mode 3 with ruby",
       "#2Rab#0RCD",
       {{"ab", kWhite, 100 - (8.25f + 16), 186, 22}, {"CD", kWhite, 100, 200, 32}},
       32,
       3},
      {"line mode 1", "A\nB", {{"A", kWhite, 100, 214, 32}, {"B", kWhite, 100, 260, 32}}, 32, 1},
      {"line mode 2 after a ruby line",
       "#1Ra#0RB\nC",
       {{"a", kWhite, 100 - (4.125f + 8), 200, 22}, {"B", kWhite, 100, 214, 32}, {"C", kWhite, 100, 246, 32}},
       32,
       2},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = Draw(c.input, c.size, c.lineMode, c.hAlign);
    ASSERT_EQ(runs.size(), c.runs.size()) << Texts(runs);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(runs[i].text, c.runs[i].text);
      EXPECT_EQ(runs[i].argb, c.runs[i].argb);
      EXPECT_NEAR(runs[i].left, c.runs[i].x, 1e-3);
      EXPECT_NEAR(runs[i].top, c.runs[i].y, 1e-3);
      EXPECT_NEAR(runs[i].size, c.runs[i].size, 1e-3);
      EXPECT_NEAR(runs[i].slant, c.runs[i].slant, 1e-3);
    }
  }
  Close();
}

TEST_F(FormattedText, HooksReceiveIconsAtThePen) {
  Open();
  Draw("A#5GX#3I#3s#6G");
  const auto& icons = GetFakeTextHooks().icons;
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons[0].icon, 40);
  EXPECT_FLOAT_EQ(icons[0].x, 106 - 2);
  EXPECT_FLOAT_EQ(icons[0].y, 204);
  EXPECT_FLOAT_EQ(icons[0].size, 20);
  EXPECT_EQ(icons[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(icons[0].flags, 0);
  // A, icon + 3, "Sword", "X": the plain icon sits after them.
  EXPECT_EQ(icons[1].icon, 3);
  EXPECT_FLOAT_EQ(icons[1].x, 106 + 19 + 30 + 6);
  EXPECT_FLOAT_EQ(icons[1].size, 16);
  EXPECT_EQ(icons[2].icon, 10003);
  EXPECT_FLOAT_EQ(icons[2].x, 106 + 19 + 30 + 6 + 16);
  Close();
}

TEST_F(FormattedText, DropShadowAndGlowStyles) {
  Open();
  auto runs = Draw("word", 16, 0, 0, 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].argb, 0xFF000000u);
  EXPECT_FLOAT_EQ(runs[0].left, 102);
  EXPECT_FLOAT_EQ(runs[0].top, 202);
  EXPECT_EQ(runs[1].argb, kWhite);

  // Palette 9 and effect 2 select the glow whatever noShadow says; a c code ends palette 9.
  for (const char* glow : {"#9Cword", "#2Eword"}) {
    SCOPED_TRACE(glow);
    runs = Draw(glow, 16, 0, 0, 1);
    ASSERT_EQ(runs.size(), 13u);
    EXPECT_EQ(runs[0].argb, 0x33FFFFFFu);
    EXPECT_EQ(runs[12].argb, std::string(glow) == "#9Cword" ? 0xFF3F3FCFu : kWhite);
  }
  runs = Draw("#9C#900cword", 16, 0, 0, 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].argb, 0xFF000000u);
  EXPECT_EQ(runs[1].argb, 0xFFFF0000u);
  Close();
}

TEST_F(FormattedText, ByteLimitAndResult) {
  Open();
  int32_t result = -1;
  EXPECT_EQ(Texts(Draw("AB#2CCD", 16, 0, 0, 1, 4, &result)), "[AB]");  // the code is cut before its letter
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Texts(Draw("AB#2CCD", 16, 0, 0, 1, 1, &result)), "[A]");
  auto runs = Draw("AB#2CCD", 16, 0, 0, 1, -1, &result);
  EXPECT_EQ(Texts(runs), "[AB][CD]");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].argb, 0xFFFFAA00u);
  EXPECT_EQ(Texts(Draw("AB", 16, 0, 0, 1, 0, &result)), "");
  EXPECT_EQ(result, 1);
  Mark();
  EXPECT_EQ(DrawFormattedText(&text_, 0, 0, nullptr, 16, 1, 1, 99999, 0, kWhite, 0, 0, nullptr), 0);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

// A run of more than 255 bytes is drawn in pieces; a character is never cut.
TEST_F(FormattedText, LongRunsAreSplitAt255Bytes) {
  Open();
  auto runs = Draw(std::string(300, 'a'));
  std::vector<size_t> lengths;
  std::string all;
  for (const DrawnQuad& q : runs) lengths.push_back(q.text.size()), all += q.text;
  EXPECT_EQ(all, std::string(300, 'a'));
  // The font layer cuts each run into pages of 31 glyphs: 255 = 8 x 31 + 7, 45 = 31 + 14.
  EXPECT_EQ(lengths, (std::vector<size_t>{31, 31, 31, 31, 31, 31, 31, 31, 7, 31, 14}));
  EXPECT_FLOAT_EQ(runs.back().left, 100 + 286 * 6);

  runs = Draw(std::string(254, 'b') + "\xE3\x81\x82" "c");
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[runs.size() - 1].text, "\xE3\x81\x82" "c");
  EXPECT_EQ(runs[runs.size() - 2].text, std::string(254 - 31 * 8, 'b'));
  Close();
}

TEST_F(FormattedText, UnknownLettersAndStrayBytesAreLogged) {
  Open();
  std::vector<DrawnQuad> runs;
  const std::string out = CaptureStdout([&] { runs = Draw("#5Zq1CB\x80" "C"); });
  size_t count = 0;
  for (size_t at = out.find("hen na message\n"); at != std::string::npos; at = out.find("hen na message\n", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << out;
  EXPECT_NE(out.find("this code isn't UTF 1st byte code."), std::string::npos) << out;
  EXPECT_EQ(Texts(runs), "[BC]");
  Close();
}

struct PromptCase {
  const char* name;
  int32_t buttonPrompts;
  uint8_t autoPrompts;
  int32_t lastDevice;
  uint8_t force;
  bool keySheet;
  float u0, v0;  // texture corner; the rectangle is 63 texels of the sheet
};

TEST_F(FormattedText, ButtonPromptsFollowThePadFamily) {
  // Prompt 44 is action 133: key code 2 (row 6, column 7), pad slot 4 (row 1, column 2).
  const std::vector<PromptCase> cases = {
      {"xbox", 0, 0, kDevicePad, 0, false, 2 / 8.0f + 1 / 1024.0f, 5 / 16.0f + 1 / 2048.0f},
      {"nintendo", 3, 0, kDevicePad, 0, false, 2 / 8.0f + 1 / 1024.0f, 9 / 16.0f + 1 / 2048.0f},
      {"stadia", 4, 0, kDevicePad, 0, false, 2 / 8.0f + 1 / 1024.0f, 13 / 16.0f + 1 / 2048.0f},
      {"dualshock", 1, 0, kDevicePad, 0, false, 2 / 8.0f + 1 / 1024.0f, 1 / 16.0f + 1 / 2048.0f},
      {"keyboard", 2, 0, kDevicePad, 0, true, 7 / 16.0f + 1 / 2048.0f, 6 / 8.0f + 1 / 1024.0f},
      // Forced pad glyphs show the last pad family seen (DualShock above).
      {"forced pad glyphs", 2, 0, kDevicePad, 1, false, 2 / 8.0f + 1 / 1024.0f, 1 / 16.0f + 1 / 2048.0f},
      {"auto prompts after a key", 0, 1, kDeviceKeyboardMouse, 0, true, 7 / 16.0f + 1 / 2048.0f,
       6 / 8.0f + 1 / 1024.0f},
      {"auto prompts after the pad", 0, 1, kDevicePad, 0, false, 2 / 8.0f + 1 / 1024.0f, 5 / 16.0f + 1 / 2048.0f},
  };
  Open();
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    GetSettings().buttonPrompts = c.buttonPrompts;
    GetSettings().autoPrompts = c.autoPrompts;
    GetInputDeviceState()->lastDevice = c.lastDevice;
    text_.forcePadGlyphs = c.force;
    Mark();
    DrawFormattedText(&text_, 100, 200, "#44P", 32, 1, 1, 99999, 0, kWhite, 1, 0, nullptr);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    const DrawnQuad& q = quads[0];
    EXPECT_EQ(q.texture, c.keySheet ? text_.keyGlyphSheet : text_.padGlyphSheet);
    EXPECT_NEAR(q.u0, c.u0, 1e-6);
    EXPECT_NEAR(q.v0, c.v0, 1e-6);
    EXPECT_NEAR(q.u1 - q.u0, c.keySheet ? 63 / 1024.0f : 63 / 512.0f, 1e-6);
    EXPECT_NEAR(q.v1 - q.v0, c.keySheet ? 63 / 512.0f : 63 / 1024.0f, 1e-6);
    EXPECT_FLOAT_EQ(q.left, 100);
    EXPECT_FLOAT_EQ(q.top, 200);
    EXPECT_FLOAT_EQ(q.right, 132);
    EXPECT_FLOAT_EQ(q.bottom, 232);
  }
  text_.forcePadGlyphs = 0;
  Close();
}

TEST_F(FormattedText, ButtonPromptsFollowARebinding) {
  Open();
  GetSettings().buttonPrompts = 2;
  // Action 184 (prompt 16) and 185 both on key 153 by default: the rectangle stays empty.
  Mark();
  DrawFormattedText(&text_, 0, 0, "#16P", 16, 1, 1, 99999, 0, kWhite, 1, 0, nullptr);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].u0, 0.0f);
  EXPECT_EQ(quads[0].u1, 0.0f);
  EXPECT_EQ(quads[0].v1, 0.0f);

  ActionBindingsSet(133, ActionKeys{81, -1, 5}, 1 | 4);  // Q; pad slot 5 (row 0, column 2)
  Mark();
  DrawFormattedText(&text_, 0, 0, "#44P", 16, 1, 1, 99999, 0, kWhite, 1, 0, nullptr);
  quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].u0, 13 / 16.0f + 1 / 2048.0f, 1e-6);
  EXPECT_NEAR(quads[0].v0, 1 / 1024.0f, 1e-6);
  GetSettings().buttonPrompts = 0;
  Mark();
  DrawFormattedText(&text_, 0, 0, "#44P", 16, 1, 1, 99999, 0, kWhite, 1, 0, nullptr);
  quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].u0, 2 / 8.0f + 1 / 1024.0f, 1e-6);
  EXPECT_NEAR(quads[0].v0, 4 / 16.0f + 1 / 2048.0f, 1e-6);
  RebuildActionBindings({});
  Close();
}

TEST(PromptActionTable, IsSortedAndMapsNumbersToActions) {
  for (int32_t i = 0; i < kPromptCount; ++i) EXPECT_EQ(PromptActionTable[i].prompt, i);
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 30},   {1, 101},  {2, 171}, {14, 183}, {15, -1},  {16, 184}, {20, 125}, {21, 187}, {28, 194}, {29, -1},
      {36, 132}, {52, 159}, {53, -1}, {56, 126}, {57, -1},  {64, 163}, {72, 10},  {78, 166}, {79, -1},  {-1, -1},
  };
  for (const auto& [prompt, action] : cases) EXPECT_EQ(PromptAction(prompt), action) << prompt;
}

TEST(PadGlyphUV, RefusesIndicesBeyondTheFamily) {
  float l = 1, t = 1, r = 1, b = 1;
  EXPECT_FALSE(PadGlyphUV(nullptr, 32, &l, &t, &r, &b));
  EXPECT_EQ(l + t + r + b, 0.0f);
  EXPECT_FALSE(PadGlyphUV(nullptr, -1, &l, &t, &r, &b));
  EXPECT_TRUE(PadGlyphUV(nullptr, 31, &l, &t, &r, &b));
  EXPECT_FLOAT_EQ(l, 7 / 8.0f + 1 / 1024.0f);
}

}  // namespace
