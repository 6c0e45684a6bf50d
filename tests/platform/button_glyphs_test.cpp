#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "platform/button_glyphs.h"

namespace {

struct DrawnGlyph {
  bool key;
  int32_t codeOrSlot;
  float x, y, alpha, scale;
  int32_t colour, mode;
};

std::vector<DrawnGlyph> g_drawn;
std::vector<std::string> g_loads;
int32_t g_loadResult = 0;

void RecordKey(int32_t code, float x, float y, float alpha, float scale, int32_t colour, int32_t mode) {
  g_drawn.push_back({true, code, x, y, alpha, scale, colour, mode});
}
void RecordPad(int32_t slot, float x, float y, float alpha, float scale, int32_t colour, int32_t mode) {
  g_drawn.push_back({false, slot, x, y, alpha, scale, colour, mode});
}
int32_t RecordLoad(const char* path) {
  g_loads.emplace_back(path);
  return g_loadResult;
}

class ButtonGlyphs : public InputLayerTest {
 protected:
  void SetUp() override {
    InputLayerTest::SetUp();
    ResetButtonGlyphs();
    SetGlyphDrawers(RecordKey, RecordPad);
    SetGlyphTextureLoader(RecordLoad);
    g_drawn.clear();
    g_loads.clear();
    g_loadResult = 0;
    UsePad(0);
  }
  void TearDown() override {
    SetGlyphDrawers(nullptr, nullptr);
    SetGlyphTextureLoader(nullptr);
    ResetButtonGlyphs();
    InputLayerTest::TearDown();
  }

  // A pad family (ButtonPrompts value) with the pad as the last device.
  static void UsePad(int32_t prompts) {
    GetSettings().buttonPrompts = prompts;
    GetSettings().autoPrompts = 1;
    GetInputDeviceState()->lastDevice = kDevicePad;
  }
  static void TypeOnKeyboard() { GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse; }

  static const std::vector<GlyphPlacement>& Placements(const char* picture) {
    return GetHelpGlyphOverlay(0).placements.at(picture);
  }
};

TEST_F(ButtonGlyphs, GlyphTypeFollowsTheSettingAndTheLastDevice) {
  struct Case {
    int32_t prompts;
    uint8_t autoPrompts;
    int32_t lastDevice;
    int32_t type;
  } cases[] = {
      {0, 1, kDevicePad, 0},          {1, 1, kDevicePad, 1},          {2, 1, kDevicePad, 4},
      {3, 1, kDevicePad, 2},          {4, 1, kDevicePad, 3},          {5, 1, kDevicePad, 0},
      {-1, 0, kDevicePad, 0},         {1, 1, kDeviceKeyboardMouse, 4}, {3, 0, kDeviceKeyboardMouse, 2},
      {2, 0, kDeviceKeyboardMouse, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prompts " << c.prompts << " auto " << int{c.autoPrompts} << " device "
                                    << c.lastDevice);
    GetSettings().buttonPrompts = c.prompts;
    GetSettings().autoPrompts = c.autoPrompts;
    GetInputDeviceState()->lastDevice = c.lastDevice;
    EXPECT_EQ(GetControllerGlyphType(), c.type);
  }
}

TEST_F(ButtonGlyphs, PadGlyphSetKeepsTheLastPadFamilyWhileTheKeyboardIsUsed) {
  const int32_t firstRows[4] = {4, 0, 8, 12};  // glyph types 0..3
  const int32_t promptsOfType[4] = {0, 1, 3, 4};
  for (int32_t type = 0; type < 4; ++type) {
    UsePad(promptsOfType[type]);
    EXPECT_EQ(GetPadGlyphSet(), firstRows[type]) << type;
  }
  // Stadia-style last: typing keeps it, even when the setting changes meanwhile.
  TypeOnKeyboard();
  EXPECT_EQ(GetControllerGlyphType(), 4);
  EXPECT_EQ(GetPadGlyphSet(), 12);
  GetSettings().buttonPrompts = 1;
  EXPECT_EQ(GetPadGlyphSet(), 12);
  // Touching the pad switches to the setting's family.
  GetInputDeviceState()->lastDevice = kDevicePad;
  EXPECT_EQ(GetPadGlyphSet(), 0);

  // Keyboard before any pad family was seen: the Xbox-style rows.
  ResetButtonGlyphs();
  UsePad(3);
  TypeOnKeyboard();
  EXPECT_EQ(GetPadGlyphSet(), 4);
}

TEST_F(ButtonGlyphs, PadAndKeyCellTables) {
  struct Cell {
    int32_t in, row, column;
  };
  const Cell pad[] = {{0, 1, 0},  {12, 1, 0}, {1, 3, 0},  {2, 2, 0},  {3, 0, 0},  {13, 0, 0}, {4, 1, 2},
                      {7, 2, 2},  {8, 0, 1},  {11, 3, 1}, {14, 0, 4}, {17, 1, 5}, {26, 3, 5}, {27, 2, 5},
                      {28, 0, 7}, {29, 1, 6}, {31, 0, 6}, {32, 2, 6}, {47, 0, 3}, {48, 1, 3}, {50, 2, 3},
                      {51, 2, 4}, {52, 3, 4}, {18, 3, 7}, {53, 3, 7}, {-1, 3, 7}};
  for (const Cell& c : pad) {
    const GlyphCell cell = GetPadGlyphCell(c.in);
    EXPECT_EQ(cell.row, c.row) << "slot " << c.in;
    EXPECT_EQ(cell.column, c.column) << "slot " << c.in;
  }
  const Cell key[] = {{'1', 0, 0},  {'9', 0, 8},  {'0', 0, 9},  {109, 0, 10}, {'E', 0, 15}, {'R', 1, 0},
                      {219, 1, 8},  {'J', 1, 15}, {'K', 2, 0},  {191, 2, 14}, {46, 3, 0},   {27, 3, 2},
                      {112, 3, 3},  {123, 3, 14}, {9, 3, 15},   {162, 4, 0},  {13, 4, 10},  {39, 4, 15},
                      {45, 5, 0},   {144, 5, 5},  {97, 5, 6},   {105, 5, 14}, {96, 5, 15},  {111, 6, 0},
                      {1, 6, 6},    {4, 6, 8},    {151, 6, 10}, {155, 6, 10}, {156, 6, 10}, {152, 6, 12},
                      {154, 6, 14}, {222, 7, 0},  {5, 7, 6},    {6, 7, 7},    {0, 4, 11},   {3, 4, 11},
                      {255, 4, 11}, {256, 4, 11}, {-1, 4, 11},  {100000, 4, 11}};
  for (const Cell& c : key) {
    const GlyphCell cell = GetKeyGlyphCell(c.in);
    EXPECT_EQ(cell.row, c.row) << "code " << c.in;
    EXPECT_EQ(cell.column, c.column) << "code " << c.in;
  }
}

TEST_F(ButtonGlyphs, OverlayTakesTheBindingsAndTheFamilyLayout) {
  const HelpGlyphOverlay& pad = GetHelpGlyphOverlay(0);
  EXPECT_EQ(pad.keyboard, 0);
  EXPECT_EQ(pad.placements.size(), 57u);
  // Action 109 (code 151, stick 47) and 134 (Left Shift, L1).
  const auto& a00 = Placements("hp_a00");
  ASSERT_EQ(a00.size(), 5u);
  EXPECT_EQ(a00[0].keyCode, 151);
  EXPECT_EQ(a00[0].padSlot, 47);
  EXPECT_FLOAT_EQ(a00[0].x, 241);
  EXPECT_FLOAT_EQ(a00[0].y, 258);
  EXPECT_FLOAT_EQ(a00[0].size, 40);
  EXPECT_EQ(a00[1].keyCode, 160);
  EXPECT_EQ(a00[1].padSlot, 4);
  EXPECT_FLOAT_EQ(Placements("hp_a04")[0].x, 300.5f);

  // Pad layout of the controls chart, shared by its two pictures.
  auto xs = [](const std::vector<GlyphPlacement>& list) {
    std::vector<float> out;
    for (const GlyphPlacement& p : list) out.push_back(p.x);
    return out;
  };
  const std::vector<float> padChart = {171, 171, 171, 171, 154, 188, 171, 171, 621, 621, 621, 621, 621, 621, 621};
  EXPECT_EQ(xs(Placements("hp_b00")), padChart);
  EXPECT_EQ(xs(Placements("hp_tgs00")), padChart);
  EXPECT_EQ(Placements("hp_b06").size(), 2u);
  EXPECT_EQ(Placements("vis_tgs01").size(), 3u);

  // The keyboard family flips the layout on the next question; the zoom keys differ (152, 153).
  TypeOnKeyboard();
  EXPECT_EQ(GetHelpGlyphOverlay(0).keyboard, 1);
  const std::vector<float> keyChart = {171, 171, 171, 171, 171, 160, 188, 160, 188,
                                       171, 621, 621, 621, 621, 649, 607, 621, 621};
  EXPECT_EQ(xs(Placements("hp_b00")), keyChart);
  ASSERT_EQ(Placements("hp_b06").size(), 1u);
  EXPECT_EQ(Placements("hp_b06")[0].keyCode, '5');
  EXPECT_EQ(Placements("hp_b03").size(), 8u);

  // Zoom in and out on one key: a single glyph in the middle.
  RebuildActionBindings({{106, KeyMapping{152, -1, 48}}});
  const auto& single = GetHelpGlyphOverlay(1).placements.at("hp_b00");
  ASSERT_EQ(single.size(), 17u);
  EXPECT_EQ(single[14].keyCode, 152);
  EXPECT_FLOAT_EQ(single[14].x, 621);
  EXPECT_FLOAT_EQ(single[14].y, 573);

  // Back on the pad; a change between pad families keeps the placements.
  GetInputDeviceState()->lastDevice = kDevicePad;
  EXPECT_EQ(Placements("hp_b06").size(), 2u);
  GetSettings().buttonPrompts = 1;
  EXPECT_EQ(GetHelpGlyphOverlay(0).keyboard, 0);
}

TEST_F(ButtonGlyphs, RebindingRebuildsTheOverlayAndKeepsThePicturesInUse) {
  GetHelpGlyphOverlay(0).picturesInUse[12] = "hp_a00";
  ASSERT_EQ(Placements("hp_a00")[1].keyCode, 160);
  ActionBindingsSet(134, {'K', -1, 5}, 1);
  EXPECT_EQ(Placements("hp_a00")[1].keyCode, 'K');
  EXPECT_EQ(Placements("hp_a00")[1].padSlot, 4);
  ActionBindingsSet(134, {'K', -1, 5}, 4);
  EXPECT_EQ(Placements("hp_a00")[1].padSlot, 5);
  EXPECT_EQ(GetHelpGlyphOverlay(0).picturesInUse.at(12), "hp_a00");

  // The pad glyph drawn for it follows at once.
  const HelpGlyphPictureRect rect{0, 0, 1000, 1000, 0, 0, 1000, 1000};
  DrawHelpGlyphs(GetHelpGlyphOverlay(0), 12, rect, 1.0f);
  ASSERT_EQ(g_drawn.size(), 5u);
  EXPECT_EQ(g_drawn[1].codeOrSlot, 5);
}

TEST_F(ButtonGlyphs, HelpGlyphsArePlacedOnTheScreenRectangle) {
  // Source (100, 50)-(500, 250) drawn into (10, 20)-(210, 70): x halves, y quarters.
  const HelpGlyphPictureRect rect{100, 50, 500, 250, 10, 20, 210, 70};
  DrawHelpGlyph(GlyphPlacement{6, 'Q', 300, 150, 32}, rect, 0.75f);
  TypeOnKeyboard();
  DrawHelpGlyph(GlyphPlacement{6, 'Q', 100, 250, 8}, rect, 0.5f);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_FALSE(g_drawn[0].key);
  EXPECT_EQ(g_drawn[0].codeOrSlot, 6);
  EXPECT_FLOAT_EQ(g_drawn[0].x, 110);
  EXPECT_FLOAT_EQ(g_drawn[0].y, 45);
  EXPECT_FLOAT_EQ(g_drawn[0].scale, 1.0f);
  EXPECT_FLOAT_EQ(g_drawn[0].alpha, 0.75f);
  EXPECT_EQ(g_drawn[0].colour, -1);
  EXPECT_EQ(g_drawn[0].mode, 0);
  EXPECT_TRUE(g_drawn[1].key);
  EXPECT_EQ(g_drawn[1].codeOrSlot, 'Q');
  EXPECT_FLOAT_EQ(g_drawn[1].x, 10);
  EXPECT_FLOAT_EQ(g_drawn[1].y, 70);
  EXPECT_FLOAT_EQ(g_drawn[1].scale, 0.25f);

  // A picture by id: its glyphs in order; unknown ids and names draw nothing.
  g_drawn.clear();
  HelpGlyphOverlay& overlay = GetHelpGlyphOverlay(0);
  overlay.picturesInUse[3] = "hp_b04";
  overlay.picturesInUse[4] = "no_such_picture";
  const HelpGlyphPictureRect same{0, 0, 1000, 1000, 0, 0, 1000, 1000};
  DrawHelpGlyphs(overlay, 3, same, 1.0f);
  ASSERT_EQ(g_drawn.size(), 4u);
  const int32_t keys[4] = {'1', '2', '3', '4'};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_drawn[i].codeOrSlot, keys[i]);
    EXPECT_FLOAT_EQ(g_drawn[i].x, 247.0f + 60.0f * static_cast<float>(i));
  }
  g_drawn.clear();
  DrawHelpGlyphs(overlay, 4, same, 1.0f);
  DrawHelpGlyphs(overlay, 99, same, 1.0f);
  EXPECT_TRUE(g_drawn.empty());

  // Without drawers nothing happens.
  SetGlyphDrawers(nullptr, nullptr);
  DrawHelpGlyphs(overlay, 3, same, 1.0f);
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(ButtonGlyphs, UiTextureCacheLoadsTheKeyboardVariantAndKeepsBoth) {
  UiTextureCache& cache = GetUiTextureCache();
  cache.Register(7, "visual/help/hp_b06.itp");
  cache.Register(8, "visual/help/hp_a00.itp");
  cache.Register(9, nullptr);
  EXPECT_EQ(cache.paths.size(), 1u);
  EXPECT_EQ(cache.Load(8), -1);
  EXPECT_TRUE(g_loads.empty());

  // A failed load is not kept and is tried again.
  EXPECT_EQ(cache.Load(7), 0);
  g_loadResult = 41;
  EXPECT_EQ(cache.Load(7), 41);
  g_loadResult = 42;
  EXPECT_EQ(cache.Load(7), 41);
  TypeOnKeyboard();
  EXPECT_EQ(cache.Load(7), 42);
  EXPECT_EQ(cache.Load(7), 42);
  GetInputDeviceState()->lastDevice = kDevicePad;
  EXPECT_EQ(cache.Load(7), 41);
  const std::vector<std::string> loads = {"visual/help/hp_b06.itp", "visual/help/hp_b06.itp",
                                          "visual/help/hp_b06_mkb.itp"};
  EXPECT_EQ(g_loads, loads);
  EXPECT_EQ(cache.textures.size(), 2u);

  // The family of the setting counts too (Stadia-style is a pad family, not the keyboard).
  GetSettings().buttonPrompts = 4;
  g_loadResult = 43;
  EXPECT_EQ(cache.Load(7), 43);
  EXPECT_EQ(g_loads.back(), "visual/help/hp_b06.itp");
}

TEST_F(ButtonGlyphs, AReusedPictureSlotForgetsTheOldPicture) {
  UiTextureCache& cache = GetUiTextureCache();
  g_loadResult = 50;
  cache.Register(5, "hp_b03.itp");
  EXPECT_EQ(cache.Load(5), 50);
  // The same picture again keeps its texture.
  cache.Register(5, "hp_b03.itp");
  g_loadResult = 51;
  EXPECT_EQ(cache.Load(5), 50);
  // Another picture with a keyboard variant: its own texture.
  cache.Register(5, "hp_b07.itp");
  EXPECT_EQ(cache.Load(5), 51);
  EXPECT_EQ(g_loads.back(), "hp_b07.itp");
  // A picture without one: the slot has nothing to offer any more.
  cache.Register(5, "hp_a00.itp");
  EXPECT_EQ(cache.Load(5), -1);
  EXPECT_TRUE(cache.textures.empty());
}

}  // namespace
