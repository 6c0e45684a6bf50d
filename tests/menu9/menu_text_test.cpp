// Menu text on the recording canvas, whose characters are all half their size wide: lines cut
// from a cue, alignment and squeezing, the drop shadow, the running cursor of advancing cues,
// refusals, and the pad-action and glyph-index maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "platform/action_bindings.h"
#include "support/recording_menu9_canvas.h"

namespace {

using Lines = std::vector<std::string>;

class Menu9Text : public testing::Test {
 protected:
  void SetUp() override {
    ResetMenu9Area();
    canvas_ = std::make_unique<RecordingMenu9Canvas>();
  }
  void TearDown() override {
    canvas_.reset();
    ResetMenu9Area();
  }
  // The drawn lines as "text@x,y".
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out;
    for (const auto& t : canvas_->texts) {
      char at[64];
      std::snprintf(at, sizeof at, "@%g,%g", t.x, t.y);
      out.push_back(t.text + at);
    }
    return out;
  }
  std::unique_ptr<RecordingMenu9Canvas> canvas_;
};


TEST_F(Menu9Text, CueCutsLinesAtEachKindOfBreak) {
  const struct {
    const char* text;
    Lines drawn;
  } cases[] = {
      {"A\nB", {"A@10,100", "B@10,140"}},
      {"A\\nB", {"A@10,100", "B@10,140"}},
      {"A\r\nB", {"A@10,100", "B@10,140"}},
      {"A\rB", {"A@10,100", "B@10,140"}},
      {"A\n\nB", {"A@10,100", "B@10,180"}},
      {"A\\xB", {"A\\xB@10,100"}},
      {"\nAB\n", {"AB@10,140"}},
  };
  for (const auto& c : cases) {
    canvas_->Clear();
    Menu9TextCue cue;
    cue.x = 10;
    cue.y = 100;
    cue.width = 500;
    cue.text = c.text;
    cue.fontSize = 20;
    cue.lineHeight = 40;
    Menu9DrawTextCue(&cue);
    EXPECT_EQ(Drawn(), c.drawn) << c.text;
  }
}

TEST_F(Menu9Text, CueResultIsTheWidestLinePlusTheExtraAdvance) {
  Menu9TextCue cue;
  cue.text = "AB\nABCD\nA";
  cue.fontSize = 10;
  cue.lineHeight = 12;
  cue.extraAdvance = 3;
  EXPECT_EQ(Menu9DrawTextCue(&cue), 23.0f);
  // Without a line height the whole string is one call.
  canvas_->Clear();
  cue.lineHeight = 0;
  cue.text = "ABC";
  EXPECT_EQ(Menu9DrawTextCue(&cue), 18.0f);
  EXPECT_EQ(canvas_->texts.size(), 1u);
  // Raised by its size: y is the baseline.
  canvas_->Clear();
  cue.y = 100;
  cue.raiseBySize = 1;
  Menu9DrawTextCue(&cue);
  EXPECT_EQ(canvas_->texts[0].y, 90.0f);
}

TEST_F(Menu9Text, LongLinesAreCutThroughTheHeap) {
  const std::string longLine(300, 'x');
  const std::string text = "ab\n" + longLine + "\ncd";
  Menu9TextCue cue;
  cue.text = text.c_str();
  cue.fontSize = 2;
  cue.lineHeight = 10;
  Menu9DrawTextCue(&cue);
  ASSERT_EQ(canvas_->texts.size(), 3u);
  EXPECT_EQ(canvas_->texts[1].text, longLine);
  EXPECT_EQ(canvas_->texts[2].y, 20.0f);
}

TEST_F(Menu9Text, RightAlignedTextIsSqueezedToItsMaximumInsideTheBox) {
  const std::string text(30, 'W');  // 300 wide at size 20
  const float colour[4] = {1, 1, 1, 1};
  EXPECT_EQ(Menu9DrawTextLine(100, 50, 200, text.c_str(), colour, 20, 2, 1.0f, 150, 0, 0, nullptr, 0, false, nullptr),
            150.0f);
  ASSERT_EQ(canvas_->texts.size(), 1u);
  EXPECT_EQ(canvas_->texts[0].x, 150.0f);
  EXPECT_EQ(canvas_->texts[0].xScale, 0.5f);
  // The formatted draw does the same with its squeeze factor, and returns the lines it measured.
  canvas_->Clear();
  float scratch = -1;
  EXPECT_EQ(Menu9DrawText(100, 50, 200, text.c_str(), 0xFFFFFFFFu, 1.0f, 20, 2, 150, &scratch, nullptr, false, 0), 1);
  ASSERT_EQ(canvas_->texts.size(), 1u);
  EXPECT_EQ(canvas_->texts[0].x, 150.0f);
  EXPECT_EQ(canvas_->texts[0].xScale, 0.5f);
  EXPECT_EQ(canvas_->texts[0].limit, 99999);
  EXPECT_EQ(scratch, 150.0f);
  // Centred in a wider box without squeezing; left without a limit is not measured.
  canvas_->Clear();
  EXPECT_EQ(Menu9DrawText(0, 0, 400, text.c_str(), 0xFFFFFFFFu, 1.0f, 20, 1, 0, nullptr, nullptr, false, 0), 1);
  EXPECT_EQ(canvas_->texts[0].x, 50.0f);
  EXPECT_EQ(canvas_->texts[0].xScale, 1.0f);
  EXPECT_EQ(Menu9DrawText(7, 0, 400, text.c_str(), 0xFFFFFFFFu, 1.0f, 20, 0, 0, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(canvas_->texts[1].x, 7.0f);
}

TEST_F(Menu9Text, ShadowIsDrawnFirstInItsOwnColour) {
  const float colour[4] = {1, 1, 1, 0.5f}, shadow[4] = {0, 0, 0, 0.25f};
  Menu9DrawTextLine(10, 20, 0, "AB", colour, 20, 0, 1.0f, 0, 2, 3, shadow, 0.5f, false, nullptr);
  ASSERT_EQ(canvas_->texts.size(), 2u);
  EXPECT_EQ(Drawn(), (Lines{"AB@12,23", "AB@10,20"}));
  EXPECT_EQ(canvas_->texts[0].argb, 0x3F000000u);
  EXPECT_EQ(canvas_->texts[0].alpha, 0.25f);
  EXPECT_EQ(canvas_->texts[1].argb, 0x7FFFFFFFu);
  EXPECT_EQ(canvas_->texts[1].alpha, 0.5f);
  EXPECT_EQ(canvas_->texts[1].option, 0.5f);
  canvas_->Clear();
  Menu9DrawTextLine(10, 20, 0, "AB", colour, 20, 0, 1.0f, 0, 0, 0, shadow, 0, false, nullptr);
  EXPECT_EQ(canvas_->texts.size(), 1u);
}

TEST_F(Menu9Text, AdvancingCuesContinueOnOneLine) {
  Menu9TextCue cue;
  cue.x = 100;
  cue.width = 300;
  cue.maxWidth = 200;
  cue.fontSize = 20;
  cue.extraAdvance = 5;
  cue.advance = 1;
  cue.text = "AB";
  EXPECT_EQ(Menu9DrawTextCue(&cue), 25.0f);
  EXPECT_EQ(cue.x, 125.0f);
  EXPECT_EQ(cue.width, 275.0f);
  EXPECT_EQ(cue.maxWidth, 175.0f);
  cue.text = "CDE";
  Menu9DrawTextCue(&cue);
  EXPECT_EQ(Drawn(), (Lines{"AB@100,0", "CDE@125,0"}));
  EXPECT_EQ(cue.x, 160.0f);

  // A centred cue draws centred once, then continues from its end on the left.
  canvas_->Clear();
  Menu9TextCue centred;
  centred.x = 0;
  centred.width = 100;
  centred.fontSize = 20;
  centred.alignment = 1;
  centred.advance = 1;
  centred.widthAsLimit = 1;
  centred.text = "ABCD";  // 40 wide
  Menu9DrawTextCue(&centred);
  EXPECT_EQ(centred.alignment, 0);
  EXPECT_EQ(centred.x, 70.0f);
  EXPECT_EQ(centred.width, 60.0f);
  EXPECT_EQ(centred.maxWidth, 60.0f);
  centred.text = "E";
  Menu9DrawTextCue(&centred);
  EXPECT_EQ(Drawn(), (Lines{"ABCD@30,0", "E@70,0"}));

  // A refused draw still moves on by its extra advance; the box never shrinks below 1.
  canvas_->fontReady = false;
  Menu9TextCue refused;
  refused.x = 10;
  refused.width = 3;
  refused.extraAdvance = 4;
  refused.advance = 1;
  refused.text = "AB";
  refused.fontSize = 20;
  EXPECT_EQ(Menu9DrawTextCue(&refused), 4.0f);
  EXPECT_EQ(refused.x, 14.0f);
  EXPECT_EQ(refused.width, 1.0f);
}

TEST_F(Menu9Text, NothingIsDrawnWithoutAFontTextSizeOrAlpha) {
  const float colour[4] = {1, 1, 1, 1}, clear[4] = {1, 1, 1, 0};
  const struct {
    bool font;
    const char* text;
    float size;
    const float* colour;
  } cases[] = {{false, "A", 20, colour}, {true, nullptr, 20, colour}, {true, "", 20, colour},
               {true, "A", 0, colour},   {true, "A", 20, clear}};
  for (const auto& c : cases) {
    canvas_->fontReady = c.font;
    EXPECT_EQ(Menu9DrawTextLine(0, 0, 100, c.text, c.colour, c.size, 1, 1, 0, 2, 2, nullptr, 0, true, nullptr), 0.0f);
  }
  canvas_->fontReady = true;
  EXPECT_EQ(Menu9DrawText(0, 0, 100, "A", 0xFFFFFFFFu, 0.0f, 20, 1, 0, nullptr, nullptr, true, 0), 0);
  EXPECT_EQ(Menu9DrawText(0, 0, 100, nullptr, 0xFFFFFFFFu, 1.0f, 20, 1, 0, nullptr, nullptr, true, 0), 0);
  EXPECT_TRUE(canvas_->calls.empty());
}

TEST_F(Menu9Text, MonospaceHoldsForOneDraw) {
  const float colour[4] = {1, 1, 1, 1};
  Menu9DrawTextLine(0, 0, 0, "A", colour, 20, 0, 1, 0, 0, 0, nullptr, 0, true, nullptr);
  Menu9DrawText(0, 0, 0, "A", 0xFFFFFFFFu, 1.0f, 20, 0, 0, nullptr, nullptr, true, 0);
  EXPECT_EQ(canvas_->Kinds(), "stssts");
  EXPECT_EQ(canvas_->calls[0].a, 100);
  EXPECT_EQ(canvas_->calls[2].a, 0);
}

TEST_F(Menu9Text, MeasureCountsLinesAndHeight) {
  const struct {
    const char* text;
    float width;
    int32_t lines;
  } cases[] = {{nullptr, 0, 1}, {"", 0, 1}, {"ABCD", 40, 1}, {"AB\nABCDEF\nA", 60, 3}};
  for (const auto& c : cases) {
    float w = -1, h = -1;
    int32_t n = -1;
    Menu9MeasureText(c.text, 20, &w, &n, &h);
    EXPECT_EQ(w, c.width) << (c.text ? c.text : "null");
    EXPECT_EQ(n, c.lines);
    EXPECT_EQ(h, 20.0f * c.lines);
  }
  Menu9MeasureText("A", 20, nullptr, nullptr, nullptr);
}

TEST(Menu9Glyphs, EveryGlyphIndexRoundTripsThroughItsAction) {
  int32_t mapped = 0;
  for (int32_t glyph = -1; glyph <= 31; ++glyph) {
    const int32_t action = Menu9GlyphAction(glyph);
    if (action < 0) continue;
    ++mapped;
    EXPECT_EQ(Menu9ActionGlyph(action), glyph) << glyph;
  }
  EXPECT_EQ(mapped, 25);
  for (int32_t glyph : {-1, 14, 15, 18, 19, 29, 30, 31}) EXPECT_EQ(Menu9GlyphAction(glyph), -1) << glyph;
  EXPECT_EQ(Menu9ActionGlyph(-1), -2);
  EXPECT_EQ(Menu9ActionGlyph(47), 12);
  EXPECT_EQ(Menu9ActionGlyph(48), 13);
  // A button without a glyph.
  EXPECT_EQ(Menu9ActionGlyph(18), -1);
}

TEST(Menu9Glyphs, DecideAndCancelFollowThePadBindings) {
  auto bindings = std::make_unique<PadBindings>();
  *bindings = PadBindings{};
  for (auto& row : bindings->rows) std::fill(std::begin(row), std::end(row), -1);
  SetGamePadBindings(bindings.get());
  const struct {
    int32_t rows[3];
    int32_t glyph;
  } cases[] = {
      {{5, -1, 7}, 10},   // the second set has none: the third's button 7 (back)
      {{-1, 4, 9}, 9},    // the first has none: the second's button 4 (left shoulder)
      {{9, 4, 2}, 6},     // the first's button 9 (d-pad right)
      {{-1, -1, -1}, -2}, // bound to nothing
  };
  for (const auto& c : cases) {
    for (int32_t r = 0; r < 3; ++r) bindings->rows[r][12] = c.rows[r];
    EXPECT_EQ(Menu9ActionGlyph(12), c.glyph) << c.rows[0] << " " << c.rows[1] << " " << c.rows[2];
  }
  SetGamePadBindings(nullptr);
}

}  // namespace
