#include "game/map_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/context_sizes.h"
#include "game/map_services.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "support/balance_rows.h"
#include "setup_tables_fixture.h"
#include "support/coll_fixture.h"
#include "support/kernel_harness.h"

namespace {

class MapRules : public SetupTables {
 protected:
  MapRules() : flags(kGameFlagCount, 0) { GetMapServices().flags = flags.data(); }
  std::vector<int32_t> flags;
};

EventMarkerRecord Marker(const std::vector<int32_t>& required, const std::vector<int32_t>& forbidden) {
  EventMarkerRecord r{};
  r.required = required.data();
  r.requiredCount = static_cast<int32_t>(required.size());
  r.forbidden = forbidden.data();
  r.forbiddenCount = static_cast<int32_t>(forbidden.size());
  return r;
}

}  // namespace

TEST_F(MapRules, FlagConditionsNeedTheRequiredFlagsAndNoForbiddenOne) {
  flags[5] = 1;
  flags[7] = 3;
  struct Case {
    std::vector<int32_t> required, forbidden;
    bool active;
  } const cases[] = {
      {{}, {}, true},
      {{5}, {}, true},
      {{5, 6}, {}, false},
      {{25000}, {}, true},        // outside the flags: ignored
      {{-1, 20000}, {-4}, true},  // negative numbers too
      {{}, {7}, false},
      {{}, {8, 25000}, true},
      {{5}, {6, 7}, false},
  };
  for (const Case& c : cases) {
    const EventMarkerRecord r = Marker(c.required, c.forbidden);
    EXPECT_EQ(CheckFlagCondition(&r), c.active) << testing::PrintToString(c.required) << " / "
                                                << testing::PrintToString(c.forbidden);
  }
  flags[7] = 0;
  const std::vector<int32_t> none, seven = {7};
  const EventMarkerRecord r = Marker(none, seven);
  EXPECT_TRUE(CheckFlagCondition(&r));
}

TEST_F(MapRules, MarkerSearchesFollowTableOrderAndSkipInactiveMarkers) {
  std::vector<EventMarkerRecord> markers(4);
  struct Spec {
    int32_t id, mapId;
    uint8_t onArea;
    int32_t required;  // 0: none
  } const rows[] = {{10, 3, 1, 0}, {11, 4, 1, 9}, {12, 4, 0, 0}, {13, 4, 1, 0}};
  std::vector<int32_t> words;
  for (size_t i = 0; i < 4; ++i) {
    markers[i] = EventMarkerRecord{};
    markers[i].markerId = rows[i].id;
    markers[i].mapId = rows[i].mapId;
    markers[i].onAreaMap = rows[i].onArea;
    if (rows[i].required) {
      markers[i].requiredCount = 1;
      words.push_back(rows[i].required);
    }
  }
  game_tables::MapTableFile file = game_tables::MapTableFor("text/mapevent.tbb");
  file.records = game_tables::RecordBytes(markers);
  file.recordCount = 4;
  file.flagWords = words;
  file.pool = std::string("\0", 1);
  Write("text/mapevent.tbb", game_tables::MapTable(file));
  StaticLoadEventMarkerTable();
  auto id = [](const EventMarkerRecord* r) { return r ? r->markerId : -1; };
  EXPECT_EQ(id(FindEventMarker(1, 0, -1, nullptr)), 10);
  EXPECT_EQ(id(FindEventMarker(0, 0, 4, nullptr)), 12);  // 11 waits for flag 9
  flags[9] = 1;
  EXPECT_EQ(id(FindEventMarker(0, 0, 4, nullptr)), 11);
  const EventMarkerRecord* after = FindEventMarker(0, 0, 4, nullptr);
  EXPECT_EQ(id(FindEventMarker(0, 0, 4, after)), 12);
  // Unshown: the markers of the map not shown on the area map, even for a negative map id.
  EXPECT_EQ(id(FindEventMarker(0, 1, 4, nullptr)), 11);
  EXPECT_EQ(id(FindEventMarker(0, 0, -5, nullptr)), -1);
  EXPECT_EQ(id(FindEventMarker(0, 0, 4, FindEventMarker(0, 0, 4, after))), 13);
  int32_t count = 0;
  EXPECT_EQ(id(FindEventMarker(0, 0, 4, &EventMarkerRecords(&count)[3])), -1);
}

TEST_F(MapRules, WarpNamesTakeTheAlternativeOnlyForASetFlag) {
  std::vector<int32_t> offsets;
  std::vector<WarpRecord> warps(3);
  game_tables::MapTableFile file = game_tables::MapTableFor("text/mapwarp.tbb");
  file.pool = game_tables::TextBlock({"Gate", "Ruined Gate"}, &offsets);
  const int32_t flagOf[] = {0, 40, 25000};
  for (size_t i = 0; i < 3; ++i) {
    warps[i] = WarpRecord{};
    warps[i].name = static_cast<uint32_t>(offsets[0]);
    warps[i].altName = static_cast<uint32_t>(offsets[1]);
    warps[i].altNameFlag = flagOf[i];
  }
  file.records = game_tables::RecordBytes(warps);
  file.recordCount = 3;
  Write("text/mapwarp.tbb", game_tables::MapTable(file));
  StaticLoadWarpTable();
  int32_t count = 0;
  const WarpRecord* w = WarpRecords(&count);
  flags[0] = 1;  // flag number 0 means "no flag"
  EXPECT_STREQ(GetWarpName(&w[0]), "Gate");
  EXPECT_STREQ(GetWarpName(&w[1]), "Gate");
  flags[40] = 1;
  EXPECT_STREQ(GetWarpName(&w[1]), "Ruined Gate");
  std::string name;
  EXPECT_EQ(Logged([&] { name = GetWarpName(&w[2]); }), "!Err! GetFlag flag_no over\n\n");
  EXPECT_EQ(name, "Gate");
}

// The level is floor(value / step) + 1, at most 3; without a step it is 0, never a conversion
// of infinity.
TEST_F(MapRules, StatusLevelsFollowTheBalanceStep) {
  // A published balance table with only the rows the levels read.
  ScopedBalanceRows rows;
  rows.Set(0, {4.0f});
  rows.Set(2, {0.0f, 10.0f});
  rows.Set(3, {0.0f, -2.0f});
  rows.Set(4, {0.0f, std::numeric_limits<float>::quiet_NaN()});
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint32_t kind;
    float value;
    int32_t level;
  } const cases[] = {
      {2, 0.0f, 0},   {2, 0.5f, 1},    {2, 10.0f, 2}, {2, 19.9f, 2}, {2, 20.0f, 3}, {2, 500.0f, 3},
      {2, -3.0f, 0},  {2, nan, 0},     {2, inf, 3},   {2, 3e38f, 3},
      {0, 5.0f, 0},   {1, 5.0f, 0},    {3, 5.0f, 0},  {4, 5.0f, 0},  // no usable step
      {6, 0.1f, 1},   {6, 0.0f, 0},    {12, 2.0f, 1}, {14, 1.0f, 1}, {13, -1.0f, 0},
      {5, 100.0f, 0}, {11, 100.0f, 0}, {15, 1.0f, 0}, {0xFFFFFFFFu, 1.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusValueToLevel(c.kind, c.value), c.level) << c.kind << " " << c.value;
  rows.Unpublish();
  EXPECT_EQ(StatusValueToLevel(2, 50.0f), 0);
}

TEST_F(MapRules, IconCellsComeFromTheirSheets) {
  MapServices& s = GetMapServices();
  // The sheets as the renderer sizes them: 256 square, the second system sheet 512 square, the
  // status sheet 256 x 128.
  auto textures = std::make_unique<CTexMgr_Y>();
  KernelHarness kernel(KernelHarness::WithTexMgr(textures.get()));
  ASSERT_EQ(kernel.Start(), 1);
  s.textures = textures.get();
  auto sheet = [&](const char* name, int32_t w, int32_t h) {
    const int32_t slot = CreateTex(s.textures, name, w, h, nullptr, nullptr, 0);
    EXPECT_GE(slot, 0) << name;
    return slot;
  };
  s.systemIconSheets[0] = sheet("system0", 256, 256);
  s.systemIconSheets[1] = sheet("system1", 512, 512);
  s.itemIconSheets[0] = sheet("item0", 256, 256);
  s.itemIconSheets[1] = sheet("item1", 256, 256);
  s.statusIconSheet = sheet("status", 256, 128);
  ScopedBalanceRows rows;
  rows.Set(45, {5.0f});
  rows.Set(48, {6.0f});
  struct Rect {
    float uL, vT, uR, vB;
  };
  auto icon = [](int32_t n, uint8_t inset, int32_t* slot) {
    Rect r{};
    *slot = GetIconUV(n, &r.uL, &r.vT, &r.uR, &r.vB, 0, inset);
    return r;
  };
  int32_t slot = 0;
  // Icon 300: sheet 1, column 12, row 2; the cell size comes from sheet 0 (16 pixels).
  Rect r = icon(300, 0, &slot);
  EXPECT_EQ(slot, s.systemIconSheets[1]);
  EXPECT_FLOAT_EQ(r.uL, 192.0f / 512);
  EXPECT_FLOAT_EQ(r.vT, 32.0f / 512);
  EXPECT_FLOAT_EQ(r.uR, 208.0f / 512);
  r = icon(600, 1, &slot);  // out of range: icon 0, inset by half a pixel
  EXPECT_EQ(slot, s.systemIconSheets[0]);
  EXPECT_FLOAT_EQ(r.uL, 0.5f / 256);
  EXPECT_FLOAT_EQ(r.vB, 15.5f / 256);

  r = Rect{};
  EXPECT_EQ(GetItemIconUV(nullptr, 70, &r.uL, &r.vT, &r.uR, &r.vB), s.itemIconSheets[1]);  // sheet 1, cell 6
  EXPECT_FLOAT_EQ(r.uL, 6 * 32.0f / 256);
  EXPECT_FLOAT_EQ(r.vB, 32.0f / 256);

  // Kind 13 reads row 45 (cell 5), kind 3 row 48 (cell 6), kind 20 has no cell (-1).
  struct StatusCase {
    int32_t kind;
    float uL, vT;
  } const status[] = {{13, 64.0f / 256, 32.0f / 128}, {3, 128.0f / 256, 32.0f / 128}, {2, 0, 0}, {20, -64.0f / 256, 0}};
  for (const StatusCase& c : status) {
    r = Rect{};
    EXPECT_EQ(GetStatusIconUV(c.kind, &r.uL, &r.vT, &r.uR, &r.vB, 0, 0), s.statusIconSheet);
    EXPECT_FLOAT_EQ(r.uL, c.uL) << c.kind;
    EXPECT_FLOAT_EQ(r.vT, c.vT) << c.kind;
    EXPECT_FLOAT_EQ(r.uR, c.uL + 0.25f) << c.kind;
  }
  // Without a sheet size nothing is divided by zero.
  s.textures = nullptr;
  r = icon(300, 1, &slot);
  EXPECT_TRUE(std::isfinite(r.uL) && std::isfinite(r.vB));
}

// The pick runs the model's own mesh test: a vertical segment through each model's nodes.
TEST_F(MapRules, TheWorldPickNamesTheFirstModelUnderTheCursor) {
  using namespace collfix;
  CNode first, second;
  CNode* east = first.AddChild("east");
  CNode* hill = east->AddChild("hill");
  CNode* west = second.AddChild("west");
  EXPECT_EQ(MapWorldPick(&first, &second, 80, 80), 0);  // no meshes: no hit
  // The hill covers x 100..150, y 225..275; the second model x 120..200, y 220..300.
  OwnedTree hillTree, westTree;
  BuildTree(&hillTree, Cube(25));
  BuildTree(&westTree, Cube(40));
  PlaceNode(hill, Cube(25), P(125, 250, -20));  // tops at z 5, inside the segment
  PlaceNode(west, Cube(40), P(160, 260, -35));
  GiveTree(hill, &hillTree);
  GiveTree(west, &westTree);
  hill->m_flags = 0;  // the pick marks every node pickable itself
  west->m_flags = 0;
  east->m_flags = 0x20;
  // The cursor (x, y) is tested at (x / 2 + 100, 300 - y / 2).
  struct Case {
    float x, y;
    int32_t pick;
  } const cases[] = {
      {20, 100, 1},   // (110, 250): the first model's hill only
      {80, 80, 1},    // (140, 260): both; the first wins
      {160, 100, 2},  // (180, 250): the second only
      {300, 100, 0},  // (250, 250): neither
  };
  for (const Case& c : cases) EXPECT_EQ(MapWorldPick(&first, &second, c.x, c.y), c.pick) << c.x << " " << c.y;
  EXPECT_EQ(MapWorldPick(nullptr, &second, 80, 80), 2);
  // The pickable mark is taken back afterwards.
  EXPECT_EQ(east->m_flags, 0x20u);
  EXPECT_EQ(hill->m_flags, 0u);
  EXPECT_EQ(first.m_flags & 4u, 0u);
  TakeBack(hill);
  TakeBack(west);
  first.Release(0);
  second.Release(0);
}
