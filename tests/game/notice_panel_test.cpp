#include "game/notice_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "game/game_area_reset.h"
#include "render/text_fixture.h"
#include "render/text/text_draw.h"
#include "support/capture.h"

namespace {

// The panel's place, anchored to the safe area's top-left corner: (1200, 700) on screen.
constexpr float kNoticeX = 1200.0f - kSafeLowX, kNoticeY = 700.0f - kSafeLowY;

struct LoggedLine {
  std::string text;
  int32_t kind;
  float value;
};
std::vector<LoggedLine> g_logged;

class NoticePanelTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    g_logged.clear();
    GetNoticeHooks().messageLog = [](const char* text, int32_t length, int32_t kind, float value) {
      g_logged.push_back({std::string(text, static_cast<size_t>(length)), kind, value});
    };
    NoticeInit(panel_.get());
  }
  void TearDown() override { ResetGameArea(); }
  // One frame: the update, then the HUD's draw at the panel's place.
  void Frame() {
    NoticeUpdate(panel_.get(), 1.0f);
    NoticeDraw(panel_.get(), kNoticeX, kNoticeY, 0, 0, 1.0f);
  }
  std::unique_ptr<NoticePanel> panel_ = std::make_unique<NoticePanel>();
};

TEST_F(NoticePanelTest, TwoLinesShowOneAfterTheOtherSlidingInAndOut) {
  NoticeAddLine(panel_.get(), "first");
  NoticeAddLine(panel_.get(), "second");
  EXPECT_EQ(panel_->last, 1);
  int32_t states[4] = {};
  int32_t frames = 0;
  std::vector<std::string> shown;
  while (frames < 1000 && (panel_->busy || panel_->queue[0].text[0] || shown.empty())) {
    Frame();
    ++frames;
    if (panel_->busy) {
      ++states[panel_->current.state];
      if (shown.empty() || shown.back() != panel_->current.text) shown.push_back(panel_->current.text);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
  // Per line: slide in and out each take about 84 updates; the hold 90.
  EXPECT_NEAR(states[1] / 2, 84, 3);
  EXPECT_NEAR(states[2] / 2, 92, 2);
  EXPECT_NEAR(states[3] / 2, 84, 3);
  EXPECT_EQ(panel_->box[0], 0.0f);  // cleared once the last line is out
}

TEST_F(NoticePanelTest, LinesAreCutOnACharacterBoundaryAndAFullQueueDropsTheOldest) {
  // 298 ASCII bytes then a three-byte character: 299 would split it, so the cut is at 298.
  const std::string longLine = std::string(298, 'a') + "\xE3\x81\x82" + std::string(99, 'b');
  NoticeAddLine(panel_.get(), longLine.c_str());
  EXPECT_EQ(panel_->queue[0].length, 298);
  EXPECT_EQ(std::string(panel_->queue[0].text), std::string(298, 'a'));
  NoticeAddLine(panel_.get(), std::string(400, 'c').c_str());
  EXPECT_EQ(panel_->queue[1].length, 299);
  EXPECT_EQ(panel_->queue[1].text[299], '\0');
  for (int32_t i = 2; i < kNoticeQueue; ++i) NoticeAddLine(panel_.get(), ("line " + std::to_string(i)).c_str());
  EXPECT_EQ(panel_->last, kNoticeQueue - 1);
  const std::string log = CaptureStdout([&] { NoticeAddLine(panel_.get(), "fifty-first"); });
  EXPECT_NE(log.find("notice queue full"), std::string::npos);
  EXPECT_EQ(panel_->last, kNoticeQueue - 1);
  EXPECT_EQ(panel_->queue[0].length, 299);  // the first line gave way
  EXPECT_STREQ(panel_->queue[kNoticeQueue - 1].text, "fifty-first");
  // Every line reached the message log as a kind-3 entry with 65.
  ASSERT_EQ(g_logged.size(), static_cast<size_t>(kNoticeQueue + 1));
  EXPECT_EQ(g_logged[0].text, std::string(298, 'a'));
  EXPECT_EQ(g_logged.back().text, "fifty-first");
  EXPECT_EQ(g_logged.back().kind, 3);
  EXPECT_EQ(g_logged.back().value, 65.0f);
}

TEST(NoticeDrawnBytes, CodesAndCharactersCountByTheirLeadByte) {
  const struct {
    const char* text;
    int32_t length;
    int32_t bytes;
  } cases[] = {
      {"abc", 3, 3},
      {"#-12Cx", 6, 6},
      {"a#5", 3, 3},
      {"\xE3\x81\x82z", 4, 4},
      {"\x80z", 2, 2},  // a stray continuation byte is skipped as one
      {"abc", 2, 2},
  };
  for (const auto& c : cases) {
    int32_t n = 0;
    CaptureStdout([&] { n = NoticeDrawnBytes(c.text, c.length); });
    EXPECT_EQ(n, c.bytes) << c.text;
  }
}

class NoticeTextTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    ResetGameArea();
    panel_->texture = MakeTexture("ui_btl", 4, 4, std::vector<uint32_t>(16, Rgba(0, 0, 255)));
    panel_->textures = mgr();
    panel_->text = &text_;
    NoticeInit(panel_.get());
  }
  void TearDown() override {
    ResetGameArea();
    TextFixture::TearDown();
  }
  // Brings a line into view and holds it there; the text x of the last draw.
  float Shown(const std::string& line) {
    NoticeInit(panel_.get());
    NoticeAddLine(panel_.get(), line.c_str());
    for (int32_t i = 0; i < 120; ++i) {
      NoticeUpdate(panel_.get(), 0.0f);
      Open();
      NoticeDraw(panel_.get(), kNoticeX, kNoticeY, 0, 0, 1.0f);
      Close();
    }
    EXPECT_EQ(panel_->current.state, 2);
    return panel_->current.textX;
  }
  std::unique_ptr<NoticePanel> panel_ = std::make_unique<NoticePanel>();
};

TEST_F(NoticeTextTest, AWideLineIsScaledTo560AndANarrowOneCentred) {
  const std::string narrow = "Hi";
  const std::string wide(80, 'w');
  const float narrowWidth = DrawPlainText(&text_, narrow.c_str(), 29.0f, 1.0f, nullptr, nullptr, nullptr, nullptr, 0, 0);
  const float wideWidth = DrawPlainText(&text_, wide.c_str(), 29.0f, 1.0f, nullptr, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_GT(wideWidth, 560.0f);
  ASSERT_LT(narrowWidth, 560.0f);
  float x = Shown(narrow);
  EXPECT_NEAR(x, panel_->current.x0 + 312.0f - narrowWidth / 2.0f, 1e-3f);
  x = Shown(wide);
  EXPECT_NEAR(x, panel_->current.x0 + 312.0f - 280.0f, 1e-3f);
  EXPECT_NEAR(panel_->current.x0, 1200.0f, 1.0f);
  EXPECT_EQ(panel_->current.textY, 700.0f + 25.5f);
}

}  // namespace
