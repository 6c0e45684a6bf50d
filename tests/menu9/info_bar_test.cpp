// The item information bar on the recording canvas: the texts it takes from an entry, the
// squeeze of a wide description, and the pad-glyph switch always back off after a draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmisc/libmisc_area.h"
#include "menu9/info_bar.h"
#include "support/menu9_harness.h"
#include "table/item_table.h"

namespace info_bar_test {
namespace {

CMenu9ItemInfoBarObj* ShownBar(Menu9Harness& h) {
  auto* bar = new CMenu9ItemInfoBarObj();
  Menu9AppendChild(h.system()->layers[1], bar);
  bar->slideDuration = 0.0f;
  bar->OpenTree(true, true, true, 0);
  return bar;
}

std::vector<const RecordingMenu9Canvas::Text*> Texts(const RecordingMenu9Canvas& c) {
  std::vector<const RecordingMenu9Canvas::Text*> out;
  for (const auto& t : c.texts) out.push_back(&t);
  return out;
}

std::vector<int32_t> Switches(const RecordingMenu9Canvas& c) {
  std::vector<int32_t> out;
  for (const auto& call : c.calls)
    if (call.kind == 'g') out.push_back(call.a);
  return out;
}

TEST(Menu9InfoBar, TakesItsTextsFromTheEntry) {
  Menu9Harness h;
  LibmiscArea& texts = GetLibmiscArea();
  texts.literalTexts[599] = "%s (%s)";
  texts.literalTexts[600] = "- %s";
  ItemEntry e{};
  e.name = "Sword";
  e.text2 = "sharp";
  e.text3 = "Cuts #1Cwell#0C.";
  CMenu9ItemInfoBarObj bar;
  bar.SetItemName(&e);
  bar.SetItemDescription(&e);
  EXPECT_STREQ(bar.itemName, "Sword (sharp)");
  EXPECT_STREQ(bar.description, "- Cuts #1Cwell#0C.");
  bar.SetItemName(nullptr);
  bar.SetItemDescription(nullptr);
  EXPECT_STREQ(bar.itemName, "");
  EXPECT_STREQ(bar.description, "");
}

// The text goes in at (x + 32 + 19, y + 16), size 32; the recorder's characters are 16 wide.
TEST(Menu9InfoBar, SqueezesAWideDescriptionToTheAvailableWidth) {
  const struct {
    float width;
    size_t characters;
    float scale;
  } cases[] = {
      {864.0f, 100, 781.0f / 1600.0f},  // 1600 wide in 864 - 83
      {864.0f, 10, 1.0f},               // narrower: unsqueezed
      {80.0f, 100, 1.0f},               // no width left: unsqueezed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Menu9Harness h;
    CMenu9ItemInfoBarObj* bar = ShownBar(h);
    bar->JumpSize(c.width, 104.0f);
    const std::string text(c.characters, 'w');
    std::snprintf(bar->description, sizeof bar->description, "%s", text.c_str());
    h.Frame();
    const auto drawn = Texts(h.canvas());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0]->xScale, c.scale, 1e-5f);
    EXPECT_FLOAT_EQ(drawn[0]->x, bar->absX + 51.0f);
    EXPECT_FLOAT_EQ(drawn[0]->y, bar->absY + 16.0f);
    EXPECT_FLOAT_EQ(drawn[0]->size, 32.0f);
    EXPECT_EQ(drawn[0]->limit, 99999);
  }
}

// Only the window without a description; nothing at alpha 0; the switch ends at 0 either way.
TEST(Menu9InfoBar, PadGlyphSwitchEndsOffEvenWhenNothingIsDrawn) {
  Menu9Harness h;
  CMenu9ItemInfoBarObj* bar = ShownBar(h);
  bar->padGlyphs = 1;
  h.Frame();
  EXPECT_TRUE(Texts(h.canvas()).empty());
  EXPECT_EQ(h.canvas().quads.size(), 1u);
  EXPECT_EQ(Switches(h.canvas()), (std::vector<int32_t>{1, 0}));
  std::snprintf(bar->description, sizeof bar->description, "%s", "#8Bto buy");
  const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  bar->SetColor(clear, true, 1, false, 0.0f);
  h.Frame();
  EXPECT_TRUE(h.canvas().quads.empty());
  EXPECT_TRUE(Texts(h.canvas()).empty());
  EXPECT_EQ(Switches(h.canvas()), (std::vector<int32_t>{1, 0}));
}

}  // namespace
}  // namespace info_bar_test
