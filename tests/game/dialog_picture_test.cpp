// The dialogs rasterised by the reference device with a test-made window sheet and font: a
// talk window with its name tab, typed text and page cursor; a balloon with its tail; a select
// menu with a scroll bar.
#include <memory>
#include <string>
#include <vector>

#include "game/backlog.h"
#include "game/select_menu.h"
#include "game/talk_window.h"
#include "hal/gpu.h"
#include "render/font_fixture.h"
#include "render/kernel/render_state.h"
#include "render/text/text_renderer.h"
#include "support/fake_dialog_services.h"

namespace {

// Sheet colours as At() reads them (0x00BBGGRR).
constexpr uint32_t kBlue = 0xFF0000u, kGreen = 0x00FF00u, kRed = 0x0000FFu, kCyan = 0xFFFF00u,
                   kYellow = 0x00FFFFu, kMagenta = 0xFF00FFu;

class DialogPicture : public FontFixture {
 protected:
  DialogPicture() : FontFixture(1920, 1080) {}
  void SetUp() override {
    FontFixture::SetUp();
    font_ = Make();
    Start(font_);
    // The window sheet: window slices blue, tail pieces green, name tab cyan, page cursor
    // red, scroll track yellow and thumb magenta; the rest transparent.
    std::vector<uint32_t> px(1024 * 1024, 0);
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgba) {
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) px[static_cast<size_t>(y) * 1024 + x] = rgba;
    };
    fill(0, 512, 112, 624, Rgba(0, 0, 255));
    fill(122, 522, 326, 614, Rgba(0, 255, 0));
    fill(552, 584, 1024, 672, Rgba(0, 255, 255));
    fill(400, 512, 464, 544, Rgba(255, 0, 0));
    fill(0, 0, 32, 32, Rgba(255, 255, 0));
    fill(32, 0, 64, 32, Rgba(255, 0, 255));
    sheet_ = MakeTexture("if_win", 1024, 1024, px);
    ASSERT_GE(sheet_, 0);
    text_.owner = mgr();
    text_.font = font_;
    DialogServices& s = GetDialogServices();
    // The real text renderer and 2D drawing in place of the recording fakes.
    s.measure = nullptr;
    s.drawText = nullptr;
    s.drawQuads = nullptr;
    s.text = &text_;
    s.textures = mgr();
    s.uiSheet = sheet_;
    s.messageSpeed = 2;
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
    s.log = log_.get();
  }
  void TearDown() override {
    GetDialogServices().log = nullptr;
    FontFixture::TearDown();
  }
  void Begin() {
    Open();
    SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    SetState(kernel(), kStateBlend, 0, 0);
    SetState(kernel(), kStateFilter, 0, 0);
    SetState(kernel(), kStateAddressing, 2, 0);
  }
  // White or near-white pixels in a rectangle (glyphs).
  int32_t Whites(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += (At(x, y) & 0xF0F0F0u) == 0xF0F0F0u;
    return n;
  }
  int32_t Count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
  }
  std::unique_ptr<TalkWindow> Window() {
    auto w = std::make_unique<TalkWindow>();
    TalkWindowInit(w.get(), 2);
    w->frameTex = static_cast<int16_t>(sheet_);
    return w;
  }

  FakeDialogWorld world_;
  FontRenderer* font_ = nullptr;
  TextRenderer text_{};
  int32_t sheet_ = -1;
  std::unique_ptr<MessageLog> log_;
};

TEST_F(DialogPicture, TalkWindowWithNameTabTypedTextAndCursor) {
  auto w = Window();
  GetDialogServices().messageSpeed = 0;
  TalkWindowSetText(w.get(), "AiA", "AAAAAA", nullptr, nullptr, 1);
  for (int32_t i = 0; i < 3; ++i) TalkWindowUpdate(w.get(), 1.0f);  // three characters typed
  Begin();
  TalkWindowDraw(w.get());
  Close();
  // openTimer 3: the box at 3/7 of full alpha over black; the fixed box 480, 826, 960 x 200.
  // openTimer 3: the pop-in at (3/7)^0.75 of full alpha over black.
  EXPECT_EQ(At(1300, 1000) & 0x00FFFFu, 0u);
  EXPECT_NEAR(static_cast<int32_t>(At(1300, 1000) >> 16), 135, 3);
  EXPECT_EQ(At(470, 1000), 0u);
  EXPECT_EQ(At(1300, 1030), 0u);

  // Opened fully and typed to the end: name tab, all six characters, the page cursor.
  for (int32_t i = 0; i < 20; ++i) TalkWindowUpdate(w.get(), 1.0f);
  ASSERT_TRUE(TalkWindowIsTextDone(w.get()));
  GetDialogServices().frameCounter = 0;
  Begin();
  TalkWindowDraw(w.get());
  Close();
  EXPECT_EQ(At(1300, 1000), kBlue);
  EXPECT_EQ(At(700, 812), kCyan);                       // the name tab around (612, 790), on the top edge
  EXPECT_GT(Count(612, 790, 700, 822, 0xBDE9F7u), 0);   // the name in its colour, above the text
  const float advance = MeasureTextWidth(font_, "A", 36, 1);
  EXPECT_GT(Whites(544, 858, static_cast<int32_t>(544 + advance), 900), 0);
  EXPECT_GT(Whites(static_cast<int32_t>(544 + 5 * advance), 858, static_cast<int32_t>(544 + 6 * advance), 900), 0);
  EXPECT_EQ(Whites(static_cast<int32_t>(544 + 6 * advance) + 4, 858, 1000, 900), 0);
  EXPECT_EQ(At(1412, 978), kRed);                       // the page cursor, 8 up at frame 0
  EXPECT_NE(At(1412, 1000), kRed);
  TalkWindowClose(w.get(), 0);
}

TEST_F(DialogPicture, TypedTextStopsAtTypedBytes) {
  auto w = Window();
  GetDialogServices().messageSpeed = 0;
  TalkWindowSetText(w.get(), nullptr, "AAAAAA", nullptr, nullptr, 1);
  for (int32_t i = 0; i < 9; ++i) TalkWindowUpdate(w.get(), 1.0f);
  w->typedPos = 2;
  Begin();
  TalkWindowDraw(w.get());
  Close();
  const float advance = MeasureTextWidth(font_, "A", 36, 1);
  EXPECT_GT(Whites(544, 858, static_cast<int32_t>(544 + 2 * advance), 900), 0);
  EXPECT_EQ(Whites(static_cast<int32_t>(544 + 2 * advance) + 4, 858, 1000, 900), 0);
  TalkWindowClose(w.get(), 0);
}

TEST_F(DialogPicture, BalloonWithItsTail) {
  auto w = Window();
  FakeDialogWorld::Speaker sp;
  sp.name = "Bo";
  sp.anchorX = 960;
  sp.anchorY = 600;
  const char block[] = "AA";
  const int32_t offsets[] = {0};
  TalkWindowSetPopup(w.get(), &sp, block, offsets, 1, 1, 0, 0, 0);
  for (int32_t i = 0; i < 9; ++i) TalkWindowUpdate(w.get(), 1.0f);
  Begin();
  TalkWindowDraw(w.get());
  Close();
  // Box 864, 600, 192 x 112; the tail above its top edge towards the speaker.
  EXPECT_EQ(At(1040, 690), kBlue);
  EXPECT_EQ(At(960, 560), kGreen);
  EXPECT_EQ(At(960, 520), 0u);
  EXPECT_EQ(At(850, 650), 0u);
  TalkWindowClose(w.get(), 0);
}

TEST_F(DialogPicture, SelectMenuWithScrollBar) {
  auto talk = std::make_unique<TalkWindow[]>(kTalkWindowCount);
  GetDialogServices().talkWindows = talk.get();
  auto menu = std::make_unique<SelectMenu>();
  SelectMenuInit(menu.get());
  SelectMenuClear(menu.get());
  for (int32_t i = 0; i < 48; ++i) SelectMenuAddItem(menu.get(), "AiA", i, 0, 0);
  menu->menuType = 0;
  SelectMenuOpen(menu.get(), 400, -1, -1, -1, -1, 1, 1);
  SelectMenuUpdate(menu.get());
  Begin();
  SelectMenuDraw(menu.get());
  Close();
  // Box x 316, y 164, six rows of 128; the bar right of the box: thumb over the first eighth.
  EXPECT_EQ(At(1600, 200), kMagenta);
  EXPECT_EQ(At(1600, 600), kYellow);
  EXPECT_EQ(At(1600, 940), 0u);
  // Row 1's bar in its colour; the labels in white.
  const uint32_t row = At(400, 350);
  EXPECT_NEAR(static_cast<int32_t>(row & 0xFF), 0x0F, 2);
  EXPECT_NEAR(static_cast<int32_t>(row >> 16), 0x7F, 2);
  EXPECT_GT(Whites(900, 292, 1020, 420), 0);
  SelectMenuClear(menu.get());
  GetDialogServices().talkWindows = nullptr;
}

}  // namespace
