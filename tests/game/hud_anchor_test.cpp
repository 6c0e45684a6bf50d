#include "game/hud_anchor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/tail_window.h"
#include "platform/system_service.h"
#include "support/capture.h"
#include "support/fake_dialog_services.h"
#include "table/balance.h"

namespace {

// A published balance table holding only the given rows (the rest unfilled); unpublished when it
// goes.
struct PublishedRows {
  explicit PublishedRows(const std::map<std::string, std::vector<float>>& rows) : block(kBalanceRowCount) {
    kept.reserve(rows.size());  // the headers point into these
    for (const auto& [key, values] : rows) {
      const int32_t row = FindBalanceRow(key.c_str());
      if (row < 0) continue;
      kept.push_back(values);
      block[static_cast<size_t>(row)].columns = static_cast<int32_t>(values.size());
      block[static_cast<size_t>(row)].values = kept.back().data();
    }
    table.block = block.data();
    PublishBalanceTable(&table);
  }
  ~PublishedRows() { PublishBalanceTable(nullptr); }
  std::vector<BalanceRowHeader> block;
  std::vector<std::vector<float>> kept;
  BalanceTable table{};
};

TEST(HudAnchorTest, ModesPerAxis) {
  FakeDialogWorld world;
  struct Case {
    float x, y;
    int32_t mx, my;
    float ox, oy;
  } cases[] = {
      {-100, -49, 0, 1, -4, 977},       // offsets from the low and the high safe edge
      {0, 0, 6, 6, 960, 540},           // from the centre
      {960, 540, 4, 4, 960, 540},       // squeezed into the safe area
      {0, 0, 4, 4, 96, 54},             // mode 4 maps 0 to the low margin
      {1920, 1080, 4, 4, 1824, 1026},   // and the size to the high one
      {0, 0, 5, 5, 1824, 1026},         // mode 5 maps 0 to the high margin
      {1920, 1080, 5, 5, 3552, 1998},   // and the size to H + (H - L)
      {50, 10, 2, 2, 96, 54},           // never inside the low margin
      {200, 300, 2, 2, 200, 300},
      {2000, 1100, 3, 3, 96, 54},       // past the high edge: the low margin
      {1824, 1026, 3, 3, 1824, 1026},
      {12, 34, 7, -1, 12, 34},          // other modes pass through
  };
  for (const Case& c : cases) {
    float x = 0, y = 0;
    HudAnchor(c.x, c.y, c.mx, c.my, &x, &y);
    EXPECT_FLOAT_EQ(x, c.ox) << c.x << " mode " << c.mx;
    EXPECT_FLOAT_EQ(y, c.oy) << c.y << " mode " << c.my;
  }
}

TEST(HudAnchorTest, LayoutRowsAndTheMissingSystemService) {
  FakeDialogWorld world;
  auto rows = std::make_unique<PublishedRows>(std::map<std::string, std::vector<float>>{
      {"BTLIF_HPFRAME", {-300, 40, 1, 0, 9}}, {"BTLIF_ITEMLOG", {10, 20}}});
  float x = 0, y = 0;
  std::string out = CaptureStdout([&] { HudAnchorRow("BTLIF_HPFRAME", &x, &y); });
  EXPECT_FLOAT_EQ(x, 1524);
  EXPECT_FLOAT_EQ(y, 94);
  EXPECT_NE(out.find("SystemServiceCore is unavailable!!\n"), std::string::npos);
  HudAnchorRow("BTLIF_ITEMLOG", &x, &y);  // two columns: both modes 0
  EXPECT_FLOAT_EQ(x, 106);
  EXPECT_FLOAT_EQ(y, 74);
  HudAnchorRow("BTLIF_MINIMAP", &x, &y);  // missing: the safe corner
  EXPECT_FLOAT_EQ(x, 96);
  EXPECT_FLOAT_EQ(y, 54);
  rows.reset();  // no balance table at all
  HudAnchorRow("BTLIF_HPFRAME", &x, &y);
  EXPECT_FLOAT_EQ(x, 96);
  EXPECT_FLOAT_EQ(y, 54);
  ASSERT_NE(SystemServiceCreate(nullptr), nullptr);
  out = CaptureStdout([&] { HudAnchor(0, 0, 0, 0, &x, &y); });
  EXPECT_EQ(out.find("SystemServiceCore"), std::string::npos);
  SystemServiceDestroy();
}

TailWindow MakeTail(float boxX, float target) {
  TailWindow t{};
  for (int32_t i = 0; i < 4; ++i) t.tails[i] = TexelRect{static_cast<float>(i), 0, 0, 0};
  t.sideWidth = t.topHeight = t.bottomHeight = 20;
  t.tailWidth = 40;
  t.tailHeight = 30;
  t.tailOverlap = 5;
  t.targetX = target;
  t.boxX = boxX;
  t.boxY = 100;
  t.boxWidth = 400;
  t.boxHeight = 200;
  t.texture = -1;
  return t;
}

TEST(TailWindowTest, PopInRectangles) {
  struct Case {
    float openTime;
    uint32_t alpha;
    float x0, y0, x1, y1;
  } cases[] = {
      {0.0f, 0, 140, 140, 450, 300},          // 75 % around the tail at the bottom edge
      {0.25f, 151, 0, 0, 0, 0},               // 0.5 ^ 0.75
      {0.5f, 255, 100, 100, 500, 300},        // the full box
      {3.0f, 255, 100, 100, 500, 300},
  };
  for (const Case& c : cases) {
    TailWindow t = MakeTail(100, 300);
    t.openTime = c.openTime;
    DialogQuad q[kTailWindowMaxQuads];
    int32_t texture = 0;
    ASSERT_EQ(BuildTailWindow(t, q, &texture), 14);
    EXPECT_EQ(texture, kDialogUiSheet);
    EXPECT_EQ(q[0].colour >> 24, c.alpha) << c.openTime;
    if (c.openTime == 0.25f) continue;
    EXPECT_FLOAT_EQ(q[0].x0, c.x0) << c.openTime;   // top-left corner
    EXPECT_FLOAT_EQ(q[0].y0, c.y0) << c.openTime;
    EXPECT_FLOAT_EQ(q[12].x1, c.x1) << c.openTime;  // bottom-right corner
    EXPECT_FLOAT_EQ(q[12].y1, c.y1) << c.openTime;
  }
  // The tail hangs below the bottom edge at r = 180; targets off the box clamp to e and W-e-l.
  TailWindow t = MakeTail(100, 300);
  t.openTime = 1;
  DialogQuad q[kTailWindowMaxQuads];
  BuildTailWindow(t, q, nullptr);
  EXPECT_FLOAT_EQ(q[13].x0, 280);
  EXPECT_FLOAT_EQ(q[13].y0, 295);
  EXPECT_FLOAT_EQ(q[13].y1, 325);
  t.targetX = 0;
  BuildTailWindow(t, q, nullptr);
  EXPECT_FLOAT_EQ(q[13].x0, 120);
  t.targetX = 1900;
  BuildTailWindow(t, q, nullptr);
  EXPECT_FLOAT_EQ(q[13].x0, 440);
  // No tail: 13 pieces around the vertical middle; the decoration adds one.
  t.noTail = 1;
  t.openTime = 0;
  EXPECT_EQ(BuildTailWindow(t, q, nullptr), 13);
  EXPECT_FLOAT_EQ((q[0].y0 + q[12].y1) / 2, 200);
  t.withDecoration = 1;
  EXPECT_EQ(BuildTailWindow(t, q, nullptr), 14);
}

TEST(TailWindowTest, VariantHysteresis) {
  struct Case {
    float boxX, target;
    int32_t memoryIn;  // -1: no memory
    bool variantB;
  } cases[] = {
      {100, 155, -1, true},   // d = lowest - e/4
      {100, 154, -1, false},
      {100, 160, 1, false},   // after A, B needs lowest + e/4
      {100, 165, 1, true},
      {900, 1246, -1, true},  // right half: B past highest + e/4
      {900, 1245, 0, false},
      {900, 1236, 2, true},   // after B it holds down to highest - e/4
      {900, 1235, 2, false},
  };
  for (const Case& c : cases) {
    TailWindow t = MakeTail(c.boxX, c.target);
    t.boxWidth = 400;
    int32_t memory = c.memoryIn;
    if (c.memoryIn >= 0) t.sideMemory = &memory;
    DialogQuad q[kTailWindowMaxQuads];
    BuildTailWindow(t, q, nullptr);
    EXPECT_EQ(q[13].u0, c.variantB ? 3.0f : 2.0f) << c.target << " memory " << c.memoryIn;
    if (c.memoryIn >= 0) {
      EXPECT_EQ(memory, c.variantB ? 2 : 1);
    }
  }
  TailWindow t = MakeTail(100, 0);
  t.forceVariantB = 1;
  t.tailOnTop = 1;
  DialogQuad q[kTailWindowMaxQuads];
  BuildTailWindow(t, q, nullptr);
  EXPECT_EQ(q[13].u0, 1.0f);
}

}  // namespace
