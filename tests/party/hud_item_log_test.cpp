// The HUD item log's layout (box, line places, fades, narrowing, colours) and one frame of a
// three-line log drawn by the reference device, compared with the stored picture
// (VELMARCH_WRITE_PICTURES=1 writes it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/member_records.h"
#include "hal/image.h"
#include "party/hud_item_log.h"
#include "render/font_fixture.h"
#include "render/text/text_renderer.h"

namespace {

// A log with n lines waiting from index first; the texts name their index.
std::unique_ptr<ItemLog> Log(int32_t n, int32_t first = 0, float scroll = 0.0f) {
  auto log = std::make_unique<ItemLog>();
  std::memset(static_cast<void*>(log.get()), 0, sizeof *log);
  log->display = log->head = first;
  log->write = (first + n) % kItemLogLines;
  log->timer = scroll;
  for (int32_t i = 0; i < kItemLogLines; ++i) {
    std::snprintf(log->lines[i].text, sizeof log->lines[i].text, "line %d", i);
    log->lines[i].colour = 0xFFFFFFFFu;
  }
  return log;
}

float Width100(const char*, void*) { return 100.0f; }

HudItemLogLayout Layout(const ItemLog& log, float alpha = 1.0f) {
  return LayoutHudItemLog(log, 100.0f, 900.0f, alpha, 0xFFFFFFFFu, Width100, nullptr);
}

}  // namespace

TEST(HudItemLog, OneLineAtRestSitsInABox56High) {
  const auto log = Log(1, 40);
  const HudItemLogLayout l = Layout(*log, 0.75f);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.left, 100.0f);
  EXPECT_EQ(l.right, 372.0f);
  EXPECT_EQ(l.bottom, 900.0f);
  EXPECT_EQ(l.top, 900.0f - 56.0f);
  EXPECT_EQ(l.lines[0].index, 40);
  EXPECT_EQ(l.lines[0].x, 116.0f);
  EXPECT_EQ(l.lines[0].y, 860.0f);
  EXPECT_EQ(l.lines[0].alpha, 0.75f);
  EXPECT_EQ(Layout(*Log(0, 40)).count, 0);
}

// Twelve waiting: eight at rest; while the oldest leaves, nine, the oldest fading out and the
// newest fading in as the column slides down by up to one line.
TEST(HudItemLog, TwelveWaitingShowEightAtRestAndNineWhileScrolling) {
  const struct {
    int32_t waiting;
    float scroll;
    int32_t count;
    float top, firstY, firstAlpha, lastAlpha;
  } cases[] = {
      {12, 0.0f, 8, 900 - 224, 860, 1.0f, 1.0f},
      {12, 5.0f, 9, 900 - 224, 860, 1.0f, 0.0f},
      {12, 2.5f, 9, 900 - 224, 872, 0.5f, 0.5f},
      {12, 1.0f, 9, 900 - 224, 879, 0.2f, 0.8f},  // trunc(0.8 x 24) = 19
      {3, 2.5f, 3, 900 - 104 + 12, 872, 0.5f, 1.0f},
      {9, 2.5f, 9, 900 - 224, 872, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.waiting << " waiting, scroll " << c.scroll);
    const auto log = Log(c.waiting, 95, c.scroll);
    const HudItemLogLayout l = Layout(*log);
    ASSERT_EQ(l.count, c.count);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.lines[0].y, c.firstY);
    EXPECT_NEAR(l.lines[0].alpha, c.firstAlpha, 1e-6f);
    EXPECT_NEAR(l.lines[c.count - 1].alpha, c.lastAlpha, 1e-6f);
    for (int32_t i = 1; i < c.count; ++i) {
      EXPECT_EQ(l.lines[i].y, c.firstY - 24.0f * static_cast<float>(i));
      EXPECT_EQ(l.lines[i].index, (95 + i) % kItemLogLines);  // the ring wraps
    }
    for (int32_t i = 1; i < c.count - 1; ++i) EXPECT_EQ(l.lines[i].alpha, 1.0f);
  }
}

TEST(HudItemLog, WideLinesAreNarrowedTo240) {
  const struct {
    float width, scale;
  } cases[] = {{480.0f, 0.5f}, {240.0f, 1.0f}, {239.0f, 1.0f}, {300.0f, 0.8f}, {0.0f, 1.0f}};
  const auto log = Log(1);
  for (const auto& c : cases) {
    float width = c.width;
    const HudItemLogLayout l = LayoutHudItemLog(
        *log, 0.0f, 500.0f, 1.0f, 0xFFFFFFFFu, [](const char*, void* w) { return *static_cast<float*>(w); }, &width);
    EXPECT_FLOAT_EQ(l.lines[0].xScale, c.scale) << c.width;
  }
}

TEST(HudItemLog, TheLineColourIsTintedByTheHudTextColourPerChannel) {
  const auto log = Log(2);
  log->lines[0].colour = 0x80FF4000u;
  log->lines[1].colour = 0xFFFFFFFFu;
  const HudItemLogLayout l = LayoutHudItemLog(*log, 0.0f, 500.0f, 1.0f, 0xFF8040FFu, Width100, nullptr);
  EXPECT_EQ(l.lines[0].colour, 0x80801000u);  // 0x40 x 0x40 / 255 = 0x10
  EXPECT_EQ(l.lines[1].colour, 0xFF8040FFu);
}

namespace {

constexpr uint32_t kSheetEdge = 0x00FFFF, kSheetFill = 0x402010;

// Every printable character a solid block, so the lines show where their glyphs fall.
std::vector<itf::Glyph> BlockGlyphs() {
  std::vector<itf::Glyph> glyphs;
  for (uint32_t c = 0x21; c < 0x7F; ++c) glyphs.push_back(itf::Solid(c, 6, 10, 3, 1, 8));
  glyphs.push_back(itf::Solid(' ', 0, 0, 0, 0, 6));
  return glyphs;
}

class HudItemLogPicture : public FontFixture {
 protected:
  HudItemLogPicture() : FontFixture(1920, 1080) {}
  void SetUp() override {
    FontFixture::SetUp();
    font_ = Make();
    Start(font_, BlockGlyphs());
    // The HUD sheet's box cell (texels 384..448 by 0..64): a cyan border round a dark fill.
    std::vector<uint32_t> px(512 * 64, 0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 384; x < 448; ++x) {
        const bool edge = y < 4 || y >= 60 || x < 388 || x >= 444;
        const uint32_t c = edge ? kSheetEdge : kSheetFill;
        px[static_cast<size_t>(y) * 512 + x] = Rgba(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
      }
    sheet_ = MakeTexture("ui_btl", 512, 64, px);
    ASSERT_GE(sheet_, 0);
    text_.owner = mgr();
    text_.font = font_;
  }
  FontRenderer* font_ = nullptr;
  TextRenderer text_{};
  int32_t sheet_ = -1;
};

}  // namespace

TEST_F(HudItemLogPicture, ThreeLinesMatchTheStoredPicture) {
  const std::string stored = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/party/hud_item_log.png";
  const auto log = Log(0);
  const char* texts[3] = {"#6SGot Potion x3", "#6SRare Ore", "#6SA rather long line of text that is narrowed"};
  const uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF80FF80u};
  for (int32_t i = 0; i < 3; ++i) {
    std::snprintf(log->lines[i].text, sizeof log->lines[i].text, "%s", texts[i]);
    log->lines[i].colour = colours[i];
  }
  log->write = 3;
  HudItemLogCanvas canvas;
  canvas.textures = mgr();
  canvas.text = &text_;
  canvas.hudTexture = sheet_;
  canvas.textColour = 0xFFFFFFFFu;
  Open();
  SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  SetState(kernel(), kStateBlend, 0, 0);
  SetState(kernel(), kStateFilter, 0, 0);
  // Anchor mode 7 keeps the base position: the log's bottom left at (96, 1000).
  CaptureStdout([&] { DrawHudItemLog(canvas, log.get(), 96.0f, 1000.0f, 7, 7, 1.0f); });
  Close();

  std::vector<uint32_t> got(1920u * 1080u);
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x) got[static_cast<size_t>(y) * 1920 + x] = At(x, y) | 0xFF000000u;
  // The box spans 96..368 by 896..1000; each line's glyphs lie in its own band inside it, the
  // narrowed third line no wider than 240.
  auto lit = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const uint32_t p = At(x, y);  // 0x00BBGGRR: white and the light green glyphs
        n += (p & 0xFFu) >= 0x80u && (p >> 8 & 0xFFu) >= 0xC0u;
      }
    return n;
  };
  EXPECT_GT(lit(112, 960, 368, 984), 100);
  EXPECT_GT(lit(112, 936, 368, 960), 100);
  EXPECT_GT(lit(112, 912, 368, 936), 100);
  EXPECT_EQ(lit(353, 912, 368, 936), 0);
  EXPECT_EQ(lit(0, 0, 1920, 880), 0);
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    ASSERT_EQ(hal::image::WritePngFile(stored.c_str(), reinterpret_cast<const uint8_t*>(got.data()), 1920, 1080,
                                       1920 * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(stored.c_str(), 4096, &picture), hal::image::Status::kOk) << stored;
  ASSERT_EQ(picture.width, 1920);
  ASSERT_EQ(picture.height, 1080);
  int64_t differing = 0;
  for (size_t p = 0; p < got.size(); ++p) {
    const uint32_t s = picture.argb[p];
    differing += ((s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | 0xFF000000u) != got[p];
  }
  EXPECT_EQ(differing, 0);
}
