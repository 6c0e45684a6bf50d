#include "game/scene_banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/draw2d_fixture.h"
#include "support/capture.h"
#include "table/item_table.h"

namespace {

std::string Current(const SceneBanner& b) { return b.current; }

TEST(SceneBanner, FivePushesKeepTheLastFourInOrder) {
  SceneBanner b{};
  for (const char* t : {"one", "two", "three", "four", "five"}) SceneBannerPush(&b, t, 0);
  std::vector<std::string> shown;
  for (int32_t i = 0; i < 6; ++i) {
    SceneBannerStep(&b, 100.0f);
    if (b.timer > 0.0f) shown.push_back(Current(b));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"two", "three", "four", "five"}));
}

TEST(SceneBanner, CancelShortensTheCurrentTextAndEmptiesQueuedCopies) {
  struct Case {
    float timer, after;
  };
  for (const Case c : {Case{72.0f, 3.0f}, Case{40.0f, 6.0f}, Case{5.0f, 5.0f}}) {
    SceneBanner b{};
    SceneBannerPush(&b, "skip on", 1);
    SceneBannerStep(&b, 1.0f);
    ASSERT_EQ(Current(b), "skip on");
    EXPECT_EQ(b.currentValue, 1);
    b.timer = c.timer;
    SceneBannerCancel(&b, "skip on");
    EXPECT_FLOAT_EQ(b.timer, c.after) << c.timer;
  }
  // Queued copies are skipped; a different text is untouched.
  SceneBanner b{};
  SceneBannerPush(&b, "a", 0);
  SceneBannerPush(&b, "b", 0);
  SceneBannerPush(&b, "a", 0);
  SceneBannerCancel(&b, "a");
  SceneBannerStep(&b, 1.0f);
  EXPECT_EQ(Current(b), "b");
  b.timer = 0.0f;
  SceneBannerStep(&b, 1.0f);
  EXPECT_FLOAT_EQ(b.timer, 0.0f) << "nothing left";
}

TEST(SceneBanner, LongTextsAreCut) {
  SceneBanner b{};
  const std::string text(300, 'x');
  SceneBannerPush(&b, text.c_str(), 0);
  SceneBannerStep(&b, 1.0f);
  EXPECT_EQ(std::strlen(b.current), 127u);
}

TEST(RecentItems, MarkPicksTheHighestFreeOrMatchingSlot) {
  RecentItems list;
  RecentItemsInit(&list);
  MarkRecentItem(&list, 7);
  EXPECT_EQ(list.ids[3], 7);
  // The id shown in slot 0 while slot 2 is free goes to slot 2.
  RecentItemsInit(&list);
  list.ids[0] = 7;
  list.times[0] = 10.0f;
  list.ids[1] = 8;
  list.times[1] = 12.0f;
  list.ids[3] = 9;
  list.times[3] = 3.0f;
  MarkRecentItem(&list, 7);
  EXPECT_EQ(list.ids[2], 7);
  EXPECT_FLOAT_EQ(list.times[2], 30.0f);
  // Full: the slot with the least time left, the lowest on a tie.
  list.times[2] = 3.0f;
  MarkRecentItem(&list, 11);
  EXPECT_EQ(list.ids[2], 11);
  // The step frees what runs out.
  RecentItemsStep(&list, 10.5f);
  EXPECT_EQ(list.ids[0], -1);
  EXPECT_EQ(list.ids[3], -1);
  EXPECT_EQ(list.ids[1], 8);
}

TEST(ScrollStrip, ColumnsAndVertexCounts) {
  ScrollStrip strip;
  ScrollStripInit(&strip);
  strip.fadeLength = 10.0f;
  strip.tilePeriod = 8;
  ScrollStripView view{};
  view.tickCounter = 0;
  ScrollStripStep(&strip, 10.0f, view);
  EXPECT_FLOAT_EQ(strip.visible, 1.0f);
  EXPECT_EQ(strip.vertexCount, 62);
  // The first gap: inner edge, middle line and screen edge of columns 0 and 1.
  const float expectY[6] = {76.0f, 56.0f, 236.0f, 216.0f, 272.0f, 272.0f};
  const float expectX[6] = {0.0f, 64.0f, 0.0f, 64.0f, 0.0f, 64.0f};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(strip.vertices[i].y, expectY[i]) << i;
    EXPECT_FLOAT_EQ(strip.vertices[i].x, expectX[i]) << i;
    EXPECT_EQ(strip.vertices[i].colour[3], i < 2 ? 0 : 255) << i;
  }
  // Half a period or more shifts by 32 or more: a tenth column.
  view.tickCounter = 4;
  ScrollStripStep(&strip, 1.0f, view);
  EXPECT_EQ(strip.vertexCount, 70);
  EXPECT_FLOAT_EQ(strip.vertices[0].x, -32.0f);
  // The other side mirrors the inner edge.
  strip.side = 1;
  view.tickCounter = 0;
  ScrollStripStep(&strip, 1.0f, view);
  EXPECT_FLOAT_EQ(strip.vertices[0].y, 272.0f - 76.0f);
  EXPECT_FLOAT_EQ(strip.vertices[4].y, 0.0f);
  // Hidden: fades out and clears.
  strip.hidden = 1;
  ScrollStripStep(&strip, 20.0f, view);
  EXPECT_FLOAT_EQ(strip.fadeLength, 0.0f);
  EXPECT_FLOAT_EQ(strip.visible, 0.0f);
}

class ScrollStripDrawTest : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    ScrollStripInit(&strip_);
    strip_.fadeLength = 1.0f;
    ScrollStripStep(&strip_, 1.0f, ScrollStripView{});
    strip_.textures[1] = MakeTexture("strip", 4, 4, std::vector<uint32_t>(16, Rgba(255, 255, 255)));
    ASSERT_GE(strip_.textures[1], 0);
  }
  // What one draw logged; Drawn() then holds the strip's draw, if any.
  std::string Draw(int32_t mode) {
    Mark();
    return CaptureStdout([&] { ScrollStripDraw(&strip_, mode); });
  }
  int32_t Drawn() const { return LastDraw() ? LastDraw()->indexCount : 0; }

  ScrollStrip strip_;
};

TEST_F(ScrollStripDrawTest, DrawsOneStripWithTheModesTextureAndKeepsTheStates) {
  Open();
  SetState(kernel(), kStateBlend, 2, 0);
  SetState(kernel(), kStateDepthBuffer, 1, 0);
  EXPECT_EQ(Draw(1), "");
  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->primitive, kPrimTriangleStrip);
  EXPECT_EQ(draw->indexCount, 62);
  const std::vector<ScrollStripVertex> staged = Staged<ScrollStripVertex>();
  ASSERT_EQ(staged.size(), 62u);
  for (size_t i = 0; i < staged.size(); ++i) {
    EXPECT_FLOAT_EQ(staged[i].x, strip_.vertices[i].x) << i;
    EXPECT_FLOAT_EQ(staged[i].y, strip_.vertices[i].y) << i;
    EXPECT_FLOAT_EQ(staged[i].s, strip_.vertices[i].s) << i;
    EXPECT_EQ(staged[i].colour[3], strip_.vertices[i].colour[3]) << i;
  }
  // The strip draws blended without depth and hands the caller's states back.
  int32_t a = -1, b = -1;
  GetStateValue(kernel(), kStateBlend, &a, &b);
  EXPECT_EQ(a, 2);
  GetStateValue(kernel(), kStateDepthBuffer, &a, &b);
  EXPECT_EQ(a, 1);

  // No texture for the mode, a mode out of range, or a strip faded out: nothing.
  for (int32_t mode : {0, 2, 3, -1}) {
    EXPECT_EQ(Draw(mode), "") << mode;
    EXPECT_TRUE(Recorded().empty()) << mode;
  }
  strip_.visible = 0.0005f;
  EXPECT_EQ(Draw(1), "");
  EXPECT_TRUE(Recorded().empty());
  strip_.visible = 1.0f;
  Close();
}

TEST_F(ScrollStripDrawTest, RefusesOutsideAnOpenRow) {
  // Row started: "now drawing"; no row set: "set shitenai"; frame closed: "lock shitenai".
  ASSERT_EQ(MessagePump(kernel()), 1);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  EXPECT_EQ(Draw(1), "!Err! now drawing\n\n");
  EXPECT_EQ(Drawn(), 0);
  SetState(kernel(), 34, 0, 0);
  EXPECT_EQ(Draw(1), "!Err! set shitenai\n\n");
  EXPECT_EQ(Drawn(), 0);
  EndFrame(kernel());
  EXPECT_EQ(Draw(1), "!Err! lock shitenai\n\n");
  EXPECT_EQ(Drawn(), 0);
}

TEST(ItemRecordCompare, OrdersByGroupSortKeyIdAndOwnedCount) {
  ItemTable table{};
  table.groupOfType = [](int32_t type) { return type == 1 ? 0 : type == 2 ? 1 : 999; };
  auto make = [](int32_t id, uint8_t type, int32_t sort) {
    ItemEntry e{};
    e.id = id;
    e.type = type;
    e.sortValue = sort;
    return e;
  };
  const ItemEntry a = make(5, 1, 9), b = make(3, 2, 0), c = make(4, 1, 9), d = make(2, 1, 1), none = make(-1, 1, 0);
  int16_t owned[8] = {};
  EXPECT_EQ(ItemRecordCompare(&a, &b, &table, owned, 8), -1) << "group first";
  EXPECT_EQ(ItemRecordCompare(&d, &a, &table, owned, 8), -1) << "then the sort key";
  EXPECT_EQ(ItemRecordCompare(&c, &a, &table, owned, 8), -1) << "then the id";
  EXPECT_EQ(ItemRecordCompare(&none, &a, &table, owned, 8), 1);
  EXPECT_EQ(ItemRecordCompare(nullptr, &none, &table, owned, 8), 0);
  EXPECT_EQ(ItemRecordCompare(&a, nullptr, &table, owned, 8), -1);
  ItemEntry a2 = a;
  EXPECT_EQ(ItemRecordCompare(&a, &a2, &table, owned, 8), 0);
}

}  // namespace
