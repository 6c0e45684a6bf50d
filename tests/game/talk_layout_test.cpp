#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/backlog.h"
#include "game/talk_window.h"
#include "support/dialog_pictures.h"
#include "support/fake_dialog_services.h"

namespace {

struct Box {
  float x, y, w, h, tx, ty;
};

class TalkLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
    GetDialogServices().log = log_.get();
    pictures_.Write("system/if_win.itp");
    pictures_.Write("visual/talkface/f_00002.itp");
    w_ = std::make_unique<TalkWindow>();
    TalkWindowInit(w_.get(), 2);
  }
  void TearDown() override {
    TalkWindowClose(w_.get(), 0);
    EXPECT_EQ(pictures_.Refs("f_"), 0);
  }
  Box Layout() {
    Box b{};
    TalkWindowLayout(w_.get(), 36, &b.x, &b.y, &b.w, &b.h, &b.tx, &b.ty);
    return b;
  }
  // Lines NUL-separated in one block, with their offsets.
  void Popup(void* speaker, const std::vector<std::string>& lines, int32_t kind, float ox = 0, float oy = 0,
             int32_t relative = 0) {
    block_.clear();
    offsets_.clear();
    for (const std::string& l : lines) {
      offsets_.push_back(static_cast<int32_t>(block_.size()));
      block_ += l;
      block_.push_back('\0');
    }
    TalkWindowSetPopup(w_.get(), speaker, block_.data(), offsets_.data(), static_cast<int32_t>(offsets_.size()),
                       kind, ox, oy, relative);
  }

  FakeDialogWorld world_;
  DialogPictures pictures_{world_};
  std::unique_ptr<MessageLog> log_;
  std::unique_ptr<TalkWindow> w_;
  std::string block_;
  std::vector<int32_t> offsets_;
};

TEST_F(TalkLayoutTest, BoxesByStyleAndFrame) {
  // A talk line without position and speaker: the fixed box.
  TalkWindowSetText(w_.get(), "Ana", "hello", nullptr, nullptr, 0);
  Box b = Layout();
  EXPECT_EQ((std::vector<float>{b.x, b.y, b.w, b.h, b.tx, b.ty}),
            (std::vector<float>{480, 826, 960, 200, 544, 858}));
  // A notice with frame type 4: 16 larger than its text, at least 32 by 32, centred at y 510.
  TalkWindow notice{};
  TalkWindowInit(&notice, 0);
  struct Case {
    const char *l1, *l2, *l3;
    float w, h;
  } cases[] = {{"aaaa", "bb", "c", 4 * 18 + 16, 3 * 36 + 16}, {"", nullptr, nullptr, 32, 32}};
  for (const Case& c : cases) {
    TalkWindowSetText(&notice, nullptr, c.l1, c.l2, c.l3, 0);
    notice.frameType = 4;
    TalkWindowLayout(&notice, 36, &b.x, &b.y, &b.w, &b.h, &b.tx, &b.ty);
    EXPECT_FLOAT_EQ(b.w, c.w) << c.l1;
    EXPECT_FLOAT_EQ(b.h, c.h) << c.l1;
    if (c.w > 32) {
      EXPECT_FLOAT_EQ(b.x + b.w / 2, 960) << c.l1;
      EXPECT_FLOAT_EQ(b.y + b.h / 2, 510) << c.l1;
    }
  }
  TalkWindowClose(&notice, 0);
  // Placed at y 1000: moved up to a bottom of 1009.8.
  TalkWindowSetText(w_.get(), nullptr, "hello", nullptr, nullptr, 1);
  w_->posX = 200;
  w_->posY = 1000;
  b = Layout();
  EXPECT_FLOAT_EQ(b.y + b.h, 1009.8f);
  EXPECT_FLOAT_EQ(b.ty - b.y, 32);
  // Left of the safe area: moved in, the text with it.
  w_->posX = 10;
  b = Layout();
  EXPECT_FLOAT_EQ(b.x, 96);
  EXPECT_FLOAT_EQ(b.tx, 128);
}

TEST_F(TalkLayoutTest, PopupPlacementByKind) {
  FakeDialogWorld::Speaker sp;
  sp.name = "Bo";
  sp.anchorX = 960;
  sp.anchorY = 600;
  sp.headY = 400;
  sp.rawHeadY = 420;
  struct Case {
    bool speaker;
    int32_t kind;
    float anchorY, headY;
    int32_t style;
    float x, y;
  } cases[] = {
      {true, 1, 600, 400, 4, 864, 600},   // below the anchor
      {true, 2, 600, 400, 5, 864, 300},   // above the head
      {true, 3, 600, 400, 7, 864, 550},   // centred on the anchor
      {true, 4, 600, 400, 4, 864, 600},   // head above the balloon: stays
      {true, 4, 300, 400, 5, 864, 300},   // head below the balloon's top, room above
      {true, 5, 600, 400, 8, 864, 550},
      {true, 6, 600, 400, 5, 864, 300},
      {true, 6, 600, 50, 4, 864, 600},    // no room above: below
      {true, 0, 600, 400, 9, 630, 930},   // narration strip
      {true, 7, 600, 400, 10, 630, 888},
      {false, 3, 600, 400, 7, 864, 490},  // no speaker: centred on the screen
      {false, 5, 600, 400, 8, 864, 490},
  };
  for (const Case& c : cases) {
    sp.anchorY = c.anchorY;
    sp.headY = c.headY;
    sp.rawHeadY = c.headY + 20;
    Popup(c.speaker ? &sp : nullptr, {"hi"}, c.kind);
    EXPECT_EQ(w_->style, c.style) << c.kind << " " << c.anchorY << " " << c.headY;
    EXPECT_FLOAT_EQ(w_->posX, c.x) << c.kind;
    EXPECT_FLOAT_EQ(w_->posY, c.y) << c.kind << " " << c.anchorY << " " << c.headY;
    EXPECT_FLOAT_EQ(w_->popupWidth, 192);  // at least 192 wide
    EXPECT_FLOAT_EQ(w_->popupHeight, 100);
  }
  // A tall narration text rises above y 930.
  Popup(nullptr, {"a", "b", "c", "d\\p"}, 0);
  EXPECT_FLOAT_EQ(w_->posY, 1080 - (4 * 36 + 64));
}

TEST_F(TalkLayoutTest, PopupPagesBacklogAndAdvance) {
  GetDialogServices().messageSpeed = 2;
  Popup(nullptr, {"one", "two is longer\\p", "three"}, 3);
  EXPECT_FLOAT_EQ(w_->popupWidth, 13 * 18 + 80);      // the wider page
  EXPECT_FLOAT_EQ(w_->popupHeight, 2 * 36 + 64);      // the taller page
  // Every line went to the log at set time; one committed so far, joined pages pending.
  EXPECT_EQ(log_->count, 1);
  EXPECT_STREQ(log_->entries[0].text, "one\ntwo is longer\\p");
  EXPECT_EQ(log_->pendingCount, 1);
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_TRUE(TalkWindowIsTextDone(w_.get()));
  world_.advance_input = 1;
  TalkWindowUpdate(w_.get(), 1.0f);  // second page
  EXPECT_TRUE(w_->active);
  EXPECT_EQ(w_->pageStart, static_cast<int32_t>(std::strlen("one")) + 1 +
                               static_cast<int32_t>(std::strlen("two is longer\\p")));
  EXPECT_EQ(log_->count, 2);
  world_.advance_input = 0;
  TalkWindowUpdate(w_.get(), 1.0f);
  world_.advance_input = 1;
  TalkWindowUpdate(w_.get(), 1.0f);  // last page: closes
  EXPECT_FALSE(w_->active);
}

TEST_F(TalkLayoutTest, TailFollowsTheSpeakerWithTheMiddleRule) {
  FakeDialogWorld::Speaker sp;
  sp.name = "Bo";
  sp.anchorX = 959;
  sp.anchorY = 600;
  Popup(&sp, {"hi"}, 1);
  w_->tailX = 960.01f;
  w_->tailSpeed = 0.3f;
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_FLOAT_EQ(w_->tailX, 960.1f);  // a slow crossing from above rests just above
  w_->tailX = 959.95f;
  sp.anchorX = 961;
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_FLOAT_EQ(w_->tailX, 959.9f);
  // A fast move crosses freely.
  w_->tailX = 1000;
  w_->tailSpeed = 0.3f;
  sp.anchorX = 900;
  TalkWindowUpdate(w_.get(), 1.0f);
  EXPECT_LT(w_->tailX, 1000.0f);
  EXPECT_GT(w_->tailX, 900.0f);
}

// A speaker's name keeps its own band: its tab sits on the box's top edge and the name is drawn
// wholly above the first line of text, for the fixed talk box and for a box placed elsewhere.
TEST_F(TalkLayoutTest, TheNameIsDrawnAboveTheText) {
  GetDialogServices().messageSpeed = 2;
  for (float posY : {-1.0f, 300.0f}) {
    SCOPED_TRACE(posY);
    TalkWindowSetText(w_.get(), "Demo Villager", "Welcome to the village, traveller!", "Have a look around.", nullptr,
                      1);
    w_->posX = posY < 0.0f ? -1.0f : 400.0f;
    w_->posY = posY;
    TalkWindowUpdate(w_.get(), 8.0f);
    world_.texts.clear();
    TalkWindowDraw(w_.get());
    const Box b = Layout();
    const FakeDialogWorld::TextDraw* name = nullptr;
    const FakeDialogWorld::TextDraw* text = nullptr;
    for (const auto& t : world_.texts) {
      if (t.text == "Demo Villager") name = &t;
      if (t.text.rfind("Welcome", 0) == 0) text = &t;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(name->y + name->size, text->y) << "name at " << name->y << ", text at " << text->y;
    EXPECT_GE(name->x, b.x);
    EXPECT_LT(name->y, b.y);
    EXPECT_GT(name->y + name->size, b.y - 8.0f) << "the name stays at the box's top edge";
    TalkWindowClose(w_.get(), 0);
  }
}

TEST_F(TalkLayoutTest, DrawsOnlyWhileOpenAndReleasesFaces) {
  GetDialogServices().messageSpeed = 2;
  TalkWindowSetText(w_.get(), "Ana", "#2Fhello", nullptr, nullptr, 1);
  TalkWindowDraw(w_.get());
  EXPECT_TRUE(world_.texts.empty());  // openTimer 0 draws nothing
  EXPECT_TRUE(world_.quads.empty());
  TalkWindowUpdate(w_.get(), 1.0f);
  TalkWindowDraw(w_.get());
  ASSERT_FALSE(world_.texts.empty());
  EXPECT_EQ(world_.texts.back().text, "#2Fhello");  // limited to the typed bytes
  // The page cursor bounces with a period of 31 frames.
  auto cursorY = [&](int32_t frame) {
    GetDialogServices().frameCounter = frame;
    world_.quads.clear();
    TalkWindowDraw(w_.get());
    for (const auto& d : world_.quads)
      if (d.texture == kDialogUiSheet && d.quads[0].u0 == 432) return d.quads[0].y0;
    return -1.0f;
  };
  EXPECT_GE(cursorY(0), 0.0f);
  EXPECT_FLOAT_EQ(cursorY(5), cursorY(36));
  EXPECT_NE(cursorY(5), cursorY(12));
}

}  // namespace
