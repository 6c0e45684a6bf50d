// The map menu's world view set-up, info panel and drawing, over the fixture world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "libmisc/heap.h"
#include "menus/map_menu.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "support/coll_fixture.h"
#include "support/capture.h"
#include "support/map_menu_world.h"
#include "support/recording_canvas2d.h"

namespace {

void SetBox(float* box, float x0, float y0, float x1, float y1) {
  box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
}

MapOpenRecord Open(int32_t reveal, int32_t map) {
  MapOpenRecord r{};
  r.revealId = reveal;
  r.mapId = map;
  return r;
}

struct MapViewTest : ::testing::Test {
  MapMenuWorld world;
  std::vector<MapOpenRecord> opens;
  std::vector<int32_t> revealed;
  MapMenuState* state = nullptr;

  static MapViewTest*& Current() {
    static MapViewTest* current = nullptr;
    return current;
  }
  void SetUp() override {
    Current() = this;
    MapMenuHooks& hooks = GetMapMenuHooks();
    hooks.worldRevealed = [](GameScene*, int32_t id) {
      const auto& r = Current()->revealed;
      return std::find(r.begin(), r.end(), id) != r.end();
    };
    state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
    state->worldPicture = -1;
    state->panel.picture = -1;
    state->panel.loadSerial = 3;
  }
  void TearDown() override {
    WorldMapRelease(state);
    MapInfoPanelClear(&state->panel);
    MemFree(state);
    Current() = nullptr;
  }
  void InstallOpens() { MapMenuWorld::Install(MapTableKind::kOpen, opens.data(), opens.size(), nullptr, 0); }
  // The alpha of the strip's vertex at (x, y); -1 when no vertex sits there.
  int32_t FogAlpha(float x, float y) const {
    for (int32_t i = 0; i < state->worldFogCount; ++i) {
      const MapFogVertex& v = state->worldFog[i];
      if (std::fabs(v.x - x) < 0.01f && std::fabs(v.y - y) < 0.01f) return v.rgba[3];
    }
    return -1;
  }
};

// Row i of the world fog lattice lies at y = 5.196152 i; on even rows column j >= 1 sits at
// 6 j - 6, on odd rows at 6 j - 3.
float RowY(int32_t i) { return 5.196152f * static_cast<float>(i); }

TEST_F(MapViewTest, WorldFogWithNothingRevealed) {
  opens.push_back(Open(0x100005, 100));
  InstallOpens();
  // No marker or icon widens the bounds either.
  MapMenuWorld::Install(MapTableKind::kEventMarker, nullptr, 0, nullptr, 0);
  world.icons.assign(kMapIconListSize, MapIconEntry{});
  BuildWorldFogGrid(world.scene.get(), state);
  ASSERT_EQ(state->worldFogCount, kWorldFogVertices);
  EXPECT_TRUE(state->worldReady);
  for (int32_t i = 0; i < state->worldFogCount; ++i) ASSERT_EQ(state->worldFog[i].rgba[3], 255) << i;
  EXPECT_EQ(state->worldBounds[0], 190.0f);
  EXPECT_EQ(state->worldBounds[1], 190.0f);
  EXPECT_EQ(state->worldBounds[2], 210.0f);
  EXPECT_EQ(state->worldBounds[3], 210.0f);
  // The strip starts at row 0 and ends on row 77; every pair is joined by two repeats.
  EXPECT_FLOAT_EQ(state->worldFog[0].y, 0.0f);
  EXPECT_NEAR(state->worldFog[kWorldFogVertices - 1].y, RowY(77), 0.01f);

  BindWorldAreaNodes(state);
  ASSERT_EQ(state->worldAreaCount, 1);
  EXPECT_EQ(state->worldAreas[0], 0) << "no revealed area lists map 0";

  state->openFlags = kMapOpenNoFog;
  BuildWorldFogGrid(world.scene.get(), state);
  for (int32_t i = 0; i < state->worldFogCount; ++i) ASSERT_EQ(state->worldFog[i].rgba[3], 0) << i;
}

TEST_F(MapViewTest, WorldFogClearsEachShapeInsideItsOuterBox) {
  MapOpenRecord box = Open(0x100001, 100);
  SetBox(box.outer, 40, 40, 90, 90);
  SetBox(box.inner, 50, 50, 80, 80);
  MapOpenRecord diamond = Open(0x100002, 101);
  diamond.centreX = diamond.centreY = 200;
  diamond.diamondRadius = 10;
  SetBox(diamond.outer, 150, 150, 250, 250);
  MapOpenRecord circle = Open(0x100003, 102);
  circle.centreX = circle.centreY = 300;
  circle.circleRadiusSq = 100;
  SetBox(circle.outer, 250, 250, 303, 350);
  opens = {box, diamond, circle};
  revealed = {0x100001, 0x100002, 0x100003};
  InstallOpens();
  BuildWorldFogGrid(world.scene.get(), state);

  struct Case {
    float x, y;
    int32_t alpha;
    const char* what;
  } cases[] = {
      {54, RowY(10), 0, "inside the box"},
      {54, RowY(20), 255, "below the box"},
      {198, RowY(38), 0, "inside the diamond (2 + 2.55)"},
      {210, RowY(38), 255, "outside the diamond (10 + 2.55)"},
      {294, RowY(58), 0, "inside the circle"},
      {306, RowY(58), 255, "inside the circle but beyond its outer box"},
      {312, RowY(58), 255, "outside the circle"},
  };
  for (const Case& c : cases) EXPECT_EQ(FogAlpha(c.x, c.y), c.alpha) << c.what;
  // The bounds hold every clear vertex, 2 wider each way.
  EXPECT_LE(state->worldBounds[0], 54.0f - 2.0f);
  EXPECT_GE(state->worldBounds[2], 294.0f + 2.0f);
  EXPECT_LT(state->worldBounds[2], 306.0f);
}

TEST_F(MapViewTest, RevealIdlessRecordFollowsItsMapAndTheAreaListStopsAt128) {
  MapOpenRecord own = Open(0x100001, 100), follower = Open(-1, 100);
  follower.centreX = follower.centreY = 200;
  follower.circleRadiusSq = 100;
  SetBox(follower.outer, 0, 0, 400, 400);
  opens = {own, follower};
  InstallOpens();
  BuildWorldFogGrid(world.scene.get(), state);
  EXPECT_EQ(FogAlpha(204, RowY(38)), 255) << "its map's own record is not revealed";
  revealed = {0x100001};
  BuildWorldFogGrid(world.scene.get(), state);
  EXPECT_EQ(FogAlpha(204, RowY(38)), 0);

  opens.clear();
  revealed.clear();
  for (int32_t i = 0; i < 130; ++i) {
    opens.push_back(Open(0x100001 + i, 1000 + i));
    opens.push_back(Open(0x100001 + i, 1000 + i));  // a second region of the same map
    revealed.push_back(0x100001 + i);
  }
  InstallOpens();
  const std::string log = CaptureStdout([&] { BindWorldAreaNodes(state); });
  EXPECT_EQ(state->worldAreaCount, kMapWorldAreas);
  EXPECT_EQ(state->worldAreas[0], 1000);
  EXPECT_EQ(state->worldAreas[127], 1127);
  EXPECT_NE(log.find("more than 128 revealed areas"), std::string::npos) << log;
}

CNode* NewNode(const char* name) {
  auto* n = new CNode();
  n->Init();
  std::snprintf(n->m_name, sizeof(n->m_name), "%s", name);
  return n;
}

TEST_F(MapViewTest, AreaNodesMatchByNameOrByPrefixAfterAnAt) {
  std::string pool(1, '\0');
  auto text = [&](const char* t) {
    const auto at = static_cast<uint32_t>(pool.size());
    pool += t;
    pool.push_back('\0');
    return at;
  };
  world.menus[0].nodeName = text("@region_");  // map 100, floor 0
  MapMenuRecord sub = MapMenuWorld::MenuRecord(100, -1, 1);
  sub.nodeName = text("cave");
  world.menus.push_back(sub);
  MapMenuWorld::Install(MapTableKind::kMenu, world.menus.data(), world.menus.size(), pool.data(), pool.size());
  opens = {Open(0x100001, 100)};
  revealed = {0x100001};
  InstallOpens();

  CNode* root = NewNode("world");
  root->AddChild("region");  // too short for the prefix
  CNode* area = root->AddChild("region_east");
  CNode* cave = root->AddChild("cave");
  area->m_bboxmin = {10, 20, 0, 0};
  area->m_bboxmax = {30, 40, 0, 0};
  state->worldModel = root;
  state->worldModelLoaded = 1;
  BindWorldAreaNodes(state);
  ASSERT_EQ(state->worldAreaCount, 1);
  EXPECT_EQ(state->worldAreaNodes[0], area);
  EXPECT_FLOAT_EQ(state->worldAreaCentres[0][0], 20.0f);
  EXPECT_FLOAT_EQ(state->worldAreaCentres[0][1], -30.0f);
  EXPECT_EQ(area->m_flags & 0x20u, 0u) << "found nodes are shown";
  EXPECT_NE(root->m_flags & 0x20u, 0u) << "the rest is hidden";
  ASSERT_EQ(state->secondCount, 1);
  EXPECT_EQ(state->secondNodes[0], cave);
  EXPECT_EQ(state->secondRecords[0], static_cast<int32_t>(world.menus.size()) - 1);
}

// The pick tests a vertical segment through (x / 2 + 100, 300 - y / 2) from height 0 down to
// -10 against the meshes of the listed nodes only.
TEST_F(MapViewTest, WorldPickHitsTheMeshesOfTheListedNodes) {
  using namespace collfix;
  CNode* root = NewNode("world");
  CNode* area = root->AddChild("area");
  CNode* hill = area->AddChild("hill");  // the area's mesh lies in a child
  CNode* cave = root->AddChild("cave");
  OwnedTree hillTree, caveTree;
  BuildTree(&hillTree, Cube(2));
  BuildTree(&caveTree, Cube(2));
  // The hill's top at height -3 lies under world (240, 140); the cave's under (300, 100).
  for (auto [node, tree, x, y] : {std::tuple{hill, &hillTree, 220.0f, 230.0f}, {cave, &caveTree, 250.0f, 250.0f}}) {
    MatrixIdentity(&node->m_worldmatrix);
    node->m_worldmatrix.m[12] = x;
    node->m_worldmatrix.m[13] = y;
    node->m_worldmatrix.m[14] = -5.0f;
    node->m_bboxmin = {-2, -2, -2, 0};
    node->m_bboxmax = {2, 2, 2, 0};
    GiveTree(node, tree);
  }
  state->worldModel = root;
  state->worldModelLoaded = 1;
  state->worldAreaCount = 1;
  state->worldAreaNodes[0] = area;
  state->secondCount = 1;
  state->secondNodes[0] = cave;
  struct Case {
    float x, y;
    bool second;
    int32_t pick;
  } const cases[] = {
      {240, 140, false, 0},   // the hill, inside its area
      {243, 143, false, 0},   // still on the hill's top
      {250, 140, false, -1},  // beside it
      {300, 100, false, -1},  // the cave is no world area
      {300, 100, true, 0},    // but the second list's first entry
      {240, 140, true, -1},   // and the area is not in the second list
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapWorldPickArea(state, c.x, c.y, c.second), c.pick) << c.x << " " << c.y << " " << c.second;
  EXPECT_EQ(hill->m_flags & kNodeCollidable, 0u) << "the pickable mark is taken back";
  TakeBack(hill);
  TakeBack(cave);
}

TEST_F(MapViewTest, WorldSetUpListsTheRevealedAreaAndPlacesTheCursor) {
  MapOpenRecord r = Open(0x100001, 100);
  r.worldX = 120;
  r.worldY = 140;
  opens = {r};
  revealed = {0x100001};
  InstallOpens();
  GetMapMenuHooks().worldPoint = [](GameScene*, float* x, float* y) {
    *x = *y = 0;
    return 0x100001;
  };
  WorldMapSetup(world.scene.get(), state, 100);
  EXPECT_EQ(state->mode, 1);
  ASSERT_EQ(state->worldAreaCount, 1);
  EXPECT_EQ(state->worldAreas[0], 100);
  EXPECT_TRUE(state->worldReady);
  EXPECT_EQ(state->worldStartMap, 100);
  EXPECT_FLOAT_EQ(state->worldCursor[0], 120.0f) << "the requested map is the world start map";
  EXPECT_FLOAT_EQ(state->worldCursor[1], 140.0f);
  EXPECT_FLOAT_EQ(state->worldZoom, 3.0f);

  WorldMapSetup(world.scene.get(), state, 777);
  EXPECT_FLOAT_EQ(state->worldCursor[0], 200.0f) << "a map neither started on nor listed";
  EXPECT_FLOAT_EQ(state->worldCursor[1], 200.0f);
}

TEST(MapWarpOpen, FlagAndBitOfEachRange) {
  struct Case {
    int32_t warp, flag, bit;
    bool byFlag;
  } cases[] = {{0, 501, 0, true},   {30, 501, 30, true},  {31, 502, 0, true},   {61, 502, 30, true},
               {62, 559, 0, true},  {79, 559, 17, true},  {80, 0, 0, false},    {102, 0, 0, false},
               {103, 560, 10, true}, {123, 560, 30, true}, {124, 0, 0, false},   {-1, 0, 0, false}};
  for (const Case& c : cases) {
    int32_t flag = 0, bit = 0;
    EXPECT_EQ(WarpOpenFlagBit(c.warp, &flag, &bit), c.byFlag) << c.warp;
    if (!c.byFlag) continue;
    EXPECT_EQ(flag, c.flag) << c.warp;
    EXPECT_EQ(bit, c.bit) << c.warp;
  }
}

TEST_F(MapViewTest, LocationWarpsOpenThroughAShownKindFourteenMarker) {
  world.locations.push_back({40, 90, 0, 0, 0});
  world.markers.push_back(MapMenuWorld::Marker(9, 14, 40, 100, -1, 1, 1));
  world.LinkMarkers();
  MapMenuWorld::Install(MapTableKind::kLocation, world.locations.data(), world.locations.size(), nullptr, 0);
  MapMenuWorld::Install(MapTableKind::kEventMarker, world.markers.data(), world.markers.size(), nullptr, 0);
  EXPECT_TRUE(IsWarpOpen(90));
  EXPECT_FALSE(IsWarpOpen(91)) << "no location names warp 91";
  world.flags[502] = 1 << 3;
  EXPECT_TRUE(IsWarpOpen(34));
  EXPECT_FALSE(IsWarpOpen(35));
}

TEST_F(MapViewTest, AreaPanelListsTheFirstSixteenOpenDestinations) {
  world.warps.clear();
  for (int32_t id = 0; id < 17; ++id) world.warps.push_back(world.Warp(id, 100, id % 2 ? 10 : 1, 1, "Stop"));
  world.warps.push_back(world.Warp(20, 100, 10, 2, "Other group"));
  world.warps.push_back(world.Warp(21, 100, 5, 1, "Other kind"));
  MapMenuWorld::Install(MapTableKind::kWarp, world.warps.data(), world.warps.size(), world.warpPool.data(),
                        world.warpPool.size());
  world.flags[501] = 0x7FFFFFFF;
  MapInfoPanel& panel = state->panel;
  MapInfoPanelSetup(&panel, 7, 100, nullptr, 0);
  EXPECT_EQ(panel.kind, 7);
  ASSERT_EQ(panel.count, kMapPanelDestinations);
  for (int32_t i = 0; i < kMapPanelDestinations; ++i) EXPECT_EQ(panel.destinations[i]->warpId, i);

  MapInfoPanelSetup(&panel, 7, 555, nullptr, 0);
  EXPECT_EQ(panel.kind, 0) << "an area without a record closes the panel";
  EXPECT_EQ(panel.key, -1);
}

TEST_F(MapViewTest, DestinationListInputAndBlockedWarps) {
  world.warps = {world.Warp(2, 100, 10, 1, "Only")};
  MapMenuWorld::Install(MapTableKind::kWarp, world.warps.data(), world.warps.size(), world.warpPool.data(),
                        world.warpPool.size());
  world.flags[501] = 1 << 2;
  MapInfoPanel& panel = state->panel;
  MapInfoPanelSetup(&panel, 7, 100, nullptr, 0);
  ASSERT_EQ(panel.count, 1);
  MapMenuInput in;
  in.padPressed = kMapPadDecide;
  world.flags[512] = 1;
  MapInfoPanelInput(world.scene.get(), &panel, in);
  EXPECT_EQ(panel.listState, 0) << "warping is blocked";
  EXPECT_EQ(world.sounds.back(), 1005);
  world.flags[512] = 0;
  MapInfoPanelInput(world.scene.get(), &panel, in);
  EXPECT_EQ(panel.listState, 1);
  EXPECT_EQ(world.sounds.back(), 999);
  MapInfoPanelInput(world.scene.get(), &panel, MapMenuInput{});
  EXPECT_EQ(panel.listState, 2);
  world.sounds.clear();
  MapMenuInput down;
  down.padRepeat = kMapPadDown;
  MapInfoPanelInput(world.scene.get(), &panel, down);
  EXPECT_EQ(panel.cursor, 0) << "one row: the cursor stays";
  EXPECT_EQ(world.sounds, std::vector<int32_t>{1001});
  MapInfoPanelInput(world.scene.get(), &panel, in);
  ASSERT_NE(panel.chosen, nullptr);
  EXPECT_EQ(panel.chosen->warpId, 2);
  EXPECT_FALSE(MapInfoPanelBusy(state)) << "a chosen destination lets the view decide";
}

TEST_F(MapViewTest, ItemPointPanelLinesAndIndexesBeyondTheTable) {
  struct Case {
    int32_t items[3], rates[3], lines;
  } cases[] = {{{5, 5, 5}, {1000, 3, 4}, 1}, {{5, 6, 5}, {1000, 3, 4}, 2}, {{5, 6, 7}, {1000, 0, 4}, 2},
               {{0, 6, 1116}, {1000, 3, 4}, 1}};
  for (const Case& c : cases) {
    int32_t out[3];
    EXPECT_EQ(MapItemPointLines(c.items, c.rates, out), c.lines);
  }
  GetMapMenuHooks().itemPoint = [](int32_t index, int32_t items[3], int32_t rates[3]) {
    if (index >= 4) return false;
    std::fill(items, items + 3, 7);
    std::fill(rates, rates + 3, 10);
    return true;
  };
  MapInfoPanelSetup(&state->panel, 5, 2, nullptr, 0);
  EXPECT_EQ(state->panel.kind, 5);
  MapInfoPanelSetup(&state->panel, 5, 0x07000004, nullptr, 0);
  EXPECT_EQ(state->panel.kind, 0) << "an index past the table has no record";
  EXPECT_EQ(state->panel.key, -1);
}

TEST(MapMenuTexts, CompletionAndRatio) {
  char text[32];
  FormatMapCompletion(45123, text, sizeof text);
  EXPECT_STREQ(text, " 45.123%");
  FormatMapCompletion(100000, text, sizeof text);
  EXPECT_STREQ(text, "100.000%");
  FormatMapRatio(0.4567f, text, sizeof text);
  EXPECT_STREQ(text, "45.6%");
  FormatMapRatio(1.0f, text, sizeof text);
  EXPECT_STREQ(text, "100.0%");
}

TEST(MapCursorGuides, BoxAndGuidesAroundTheCursorOrTheSnappedIcon) {
  TexturedVertex2D v[48];
  for (const float e : {0.0f, 5.0f, 10.0f}) {
    ASSERT_EQ(BuildCursorGuides(500, 300, 200, 0, 0, e, v), 48);
    // The top side's outer white stripe spans the 10-unit box plus its 3-unit frame.
    EXPECT_FLOAT_EQ(v[0].x, 487.0f) << e;
    EXPECT_FLOAT_EQ(v[0].y, 287.0f) << e;
    EXPECT_FLOAT_EQ(v[1].x, 513.0f) << e;
    EXPECT_FLOAT_EQ(v[1].y, 289.0f) << e;
    EXPECT_EQ(v[0].r, 255);
    EXPECT_EQ(v[0].a, 200);
  }
  // Snapped: the box is round the icon, the guides run through the cursor held 3 inside it.
  ASSERT_EQ(BuildCursorGuides(100, 300, 255, 500, 300, 20, v), 48);
  EXPECT_FLOAT_EQ(v[0].x, 477.0f);
  EXPECT_FLOAT_EQ(v[1].x, 523.0f);
  // The first guide: the horizontal band's upper white stripe from the left edge to the box.
  EXPECT_FLOAT_EQ(v[24].x, 0.0f);
  EXPECT_FLOAT_EQ(v[24].y, 297.0f);
  EXPECT_FLOAT_EQ(v[25].x, 477.0f);
  // The vertical band sits on the clamped x (500 - 20 + 3), its white stripe 3 to 1 left of it.
  EXPECT_FLOAT_EQ(v[28].x, 480.0f);
  EXPECT_FLOAT_EQ(v[29].y, 277.0f);
  // Black middle stripes reach 2 further into the box edge.
  EXPECT_EQ(v[32].r, 0);
  EXPECT_FLOAT_EQ(v[33].x, 479.0f);
}

TEST_F(MapViewTest, TrailBreaksOnLongStepsAndDimsOnOtherFloors) {
  MapPage& page = state->page[0];
  page.mapId = 100;
  page.floor = 0;
  page.pageScale = 1.0f;
  page.scaleX = page.scaleY = 1.0f;
  float xy[128];
  int32_t floors[64];
  for (int32_t i = 0; i < 64; ++i) {
    xy[2 * i] = -40000.0f;
    xy[2 * i + 1] = 0.0f;
    floors[i] = 0;
  }
  // Written oldest first; the newest is entry 9 (next write 10).
  for (int32_t i = 0; i < 10; ++i) {
    xy[2 * i] = static_cast<float>(i);
    xy[2 * i + 1] = 0.0f;
  }
  MapFogVertex out[384];
  // Length 20, spacing 1: nine unit steps make nine quads.
  EXPECT_EQ(BuildPlayerTrail(state, xy, floors, 10, 20, 1.0f, out, 384), 9 * 6);
  EXPECT_EQ(out[0].rgba[3], static_cast<uint8_t>((1.0f - 1.0f / 20.0f) * 255.0f)) << "strength of the second entry";
  // A step longer than 2 g starts a new run.
  xy[2 * 5] = 20.0f;
  EXPECT_EQ(BuildPlayerTrail(state, xy, floors, 10, 20, 1.0f, out, 384), 7 * 6);
  xy[2 * 5] = 5.0f;
  // The newest entry on another floor sets c to 3: it is dropped (f < 0) and each same-floor
  // entry after it steps c back down by one (2 for the next, 1 for the one after).
  floors[9] = 1;
  const int32_t n = BuildPlayerTrail(state, xy, floors, 10, 20, 1.0f, out, 384);
  EXPECT_EQ(n, 8 * 6);
  const float f2 = (1.0f - 2.0f / 20.0f) * (1.0f - 0.335f * 1.0f);
  EXPECT_EQ(out[0].rgba[3], static_cast<uint8_t>(f2 * 255.0f));
  // Six-floor maps ignore the floor ids.
  page.mapId = 210;
  EXPECT_EQ(BuildPlayerTrail(state, xy, floors, 10, 20, 1.0f, out, 384), 9 * 6);
  // An empty entry ends the trail; the length caps the walk.
  page.mapId = 100;
  floors[9] = 0;
  EXPECT_EQ(BuildPlayerTrail(state, xy, floors, 10, 4, 1.0f, out, 384), 3 * 6);
}

TEST_F(MapViewTest, PageWithoutAVScaleDrawsNoPictureAndLogsOnce) {
  RecordingCanvas2D canvas;
  world.menus[0].uv[2] = 1.0f;
  world.menus[0].uv[3] = 0.0f;
  MapMenuWorld::Install(MapTableKind::kMenu, world.menus.data(), world.menus.size(), nullptr, 0);
  MapPage& page = state->page[0];
  page.record = 0;
  page.mapId = 100;
  page.inUse = page.fogReady = 1;
  page.picture = 42;
  page.zoom = 3.0f;
  page.pageScale = 1.0f;
  page.fadeTimer = 6.0f;
  page.widthPx = page.heightPx = 100;
  state->setPictureA = state->setPictureB = -1;
  state->iconSheet = -1;
  state->hoverId = -1;
  state->pitch = 0.7854f;
  auto pictures = [&] {
    int32_t n = 0;
    for (const auto& op : canvas.ops) n += op.kind == 'w' && op.texture == 42;
    return n;
  };
  std::string log = CaptureStdout([&] { DrawAreaMapView(world.scene.get(), state); });
  EXPECT_EQ(pictures(), 0);
  EXPECT_NE(log.find("v scale 0"), std::string::npos) << log;
  log = CaptureStdout([&] { DrawAreaMapView(world.scene.get(), state); });
  EXPECT_EQ(log.find("v scale 0"), std::string::npos) << "once";
  world.menus[0].uv[3] = 0.5f;
  canvas.ops.clear();
  DrawAreaMapView(world.scene.get(), state);
  ASSERT_EQ(pictures(), 1);
  EXPECT_EQ(canvas.ops.back().kind, 'p') << "the cursor guides come last";
  EXPECT_EQ(canvas.ops.back().count, 24) << "24 rectangles";
  EXPECT_EQ(canvas.ops.back().vertices.size(), 48u);
}

// An area-link marker is grey by its area's warps (its parameter is the area's map id: map 210
// has an open kind-10 warp point) and a kind-19 link to an unvisited area stays off the page.
TEST_F(MapViewTest, AreaLinkMarkersTakeTheirAreasColourAndNeedAVisitedArea) {
  RecordingCanvas2D canvas;
  std::vector<EventMarkerRecord> markers = {MapMenuWorld::Marker(4, 18, 210, 100, 0, 300, 400),
                                            MapMenuWorld::Marker(6, 19, 210, 100, 0, 500, 400)};
  for (EventMarkerRecord& m : markers) m.icon.owner = &m;
  MapMenuWorld::Install(MapTableKind::kEventMarker, markers.data(), markers.size(), nullptr, 0);
  MapPage& page = state->page[0];
  page.record = 0;
  page.mapId = 100;
  page.zoom = 3.0f;
  page.pageScale = 1.0f;
  page.fadeTimer = 6.0f;
  page.scaleX = page.scaleY = 1.0f;
  page.widthPx = page.heightPx = 100;
  state->setPictureA = state->setPictureB = -1;
  state->iconSheet = 7;
  state->hoverId = -1;
  state->pitch = 0.7854f;
  const auto icons = [&] {
    canvas.ops.clear();
    DrawAreaMapView(world.scene.get(), state);
    for (const auto& op : canvas.ops)
      if (op.kind == 'w' && op.texture == 7 && op.type == 0) return op.mesh;
    return std::vector<uint8_t>{};
  };
  const auto colour = [](const std::vector<uint8_t>& mesh) {
    MapFogVertex v;
    std::memcpy(&v, mesh.data(), sizeof v);
    return (uint32_t{v.rgba[0]} << 16) | (uint32_t{v.rgba[1]} << 8) | v.rgba[2];
  };
  // Markers come first: the kind-18 link's quad leads the batch.
  std::vector<uint8_t> mesh = icons();
  ASSERT_FALSE(mesh.empty());
  EXPECT_EQ(colour(mesh), 0xFFFFFFu);
  world.flags[512] = 1;
  EXPECT_EQ(colour(icons()), 0x7F7F7Fu) << "warping blocked";
  // The kind-19 link shows once it leads to an area that needs no visit.
  markers[1].type = 18;
  markers[1].icon.type = 18;
  EXPECT_EQ(icons().size(), mesh.size() + 6u * 24u);
}

TEST_F(MapViewTest, InfoBoxesPutFlagsNineteenAndTwentyBack) {
  RecordingCanvas2D canvas;
  MapMenuRecord sub = MapMenuWorld::MenuRecord(100, -1, 1);
  sub.name = 7;
  world.menus.push_back(sub);
  MapMenuWorld::Install(MapTableKind::kMenu, world.menus.data(), world.menus.size(), nullptr, 0);
  state->mode = 1;
  state->secondCount = 1;
  state->secondRecords[0] = static_cast<int32_t>(world.menus.size()) - 1;
  state->secondSelection = 0;
  state->shownTitle = -1;
  state->menuSheet = -1;
  GetMapMenuHooks().callScript = [](GameScene*, const char* label, int32_t argument) {
    EXPECT_STREQ(label, "system:GetGraffitiRate");
    EXPECT_EQ(argument, 7);
    MapMenuWorld::Current()->flags[19] = 12;
    MapMenuWorld::Current()->flags[20] = 5;
    return true;
  };
  world.flags[19] = 6;  // a blocked warp's id, still to be read by its script
  world.flags[20] = 99;
  DrawAreaInfoBoxes(world.scene.get(), state, 1.0f);
  EXPECT_EQ(world.flags[19], 6);
  EXPECT_EQ(world.flags[20], 99);
  bool shown = false;
  for (const auto& op : canvas.ops) shown = shown || (op.kind == 't' && op.text == "5/12");
  EXPECT_TRUE(shown) << canvas.Text();
}

}  // namespace

// The area view's icon pass: each shown icon is the strip of BuildMapIconQuad as two triangles
// (0 1 2, 2 1 3) at its page place, on its kind's cell, in its colour and the page's fade alpha;
// markers first, then the icon list in order, icons of other maps or floors left out.
TEST_F(MapViewTest, AreaIconPassIsEachIconsQuadAsTwoTriangles) {
  RecordingCanvas2D canvas;
  canvas.Size(7, 512, 256);
  std::vector<EventMarkerRecord> markers = {MapMenuWorld::Marker(4, 18, 210, 100, 0, 300, 400)};
  markers[0].icon.owner = &markers[0];
  MapMenuWorld::Install(MapTableKind::kEventMarker, markers.data(), markers.size(), nullptr, 0);
  world.flags[512] = 1;  // warping blocked: the area link is grey
  world.Icon(0, 4, 100, 0, 120.0f, 80.0f, 0);
  world.Icon(1, 57, 100, 0, 7.25f, 490.5f, 0);
  world.Icon(2, 4, 210, 0, 50.0f, 50.0f, 0);   // another map
  world.Icon(3, 4, 100, 1, 60.0f, 60.0f, 0);   // another floor
  world.Icon(4, 1, 100, 0, 999.0f, 3.0f, 0);
  MapPage& page = state->page[0];
  page.record = 0;
  page.mapId = 100;
  page.zoom = 3.0f;
  page.pageScale = 0.8f;
  page.fadeTimer = 3.3f;
  page.scaleX = 1.25f;
  page.scaleY = 0.75f;
  page.offsetX = 3.5f;
  page.topY = 500.0f;
  page.widthPx = page.heightPx = 100;
  state->setPictureA = state->setPictureB = -1;
  state->iconSheet = 7;
  state->hoverId = -1;
  state->pitch = 0.7854f;
  DrawAreaMapView(world.scene.get(), state);
  std::vector<uint8_t> mesh;
  for (const auto& op : canvas.ops)
    if (op.kind == 'w' && op.texture == 7 && op.type == 0) mesh = op.mesh;

  struct Shown {
    int32_t kind;
    float x, y;  // area position
    uint32_t colour;
  } const shown[] = {{18, 300, 400, 0xFF7F7F7Fu}, {4, 120, 80, 0xFFFFFFFFu}, {57, 7.25f, 490.5f, 0xFFFFFFFFu},
                     {1, 999, 3, 0xFFFFFFFFu}};
  std::vector<uint8_t> expected;
  const float s = 1.0f / page.pageScale, alpha = page.fadeTimer / 6.0f;
  for (const Shown& icon : shown) {
    const float x = (icon.x + page.offsetX) * page.scaleX, y = (page.topY - icon.y) * page.scaleY;
    float uL, vT, uR, vB;
    MapIconCellUV(icon.kind, 512, 256, &uL, &vT, &uR, &vB);
    MapFogVertex q[4];
    BuildMapIconQuad(x - 2 * s, y - 2 * s + 1.5f * s, x + 2 * s, y + 2 * s + 1.5f * s, 0.0f, uL, vT, uR, vB, alpha,
                     icon.colour, q);
    for (int32_t k : {0, 1, 2, 2, 1, 3}) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&q[k]);
      expected.insert(expected.end(), bytes, bytes + sizeof q[k]);
    }
  }
  ASSERT_EQ(mesh.size(), expected.size());
  for (size_t v = 0; v < mesh.size() / 24; ++v)
    EXPECT_EQ(0, std::memcmp(mesh.data() + 24 * v, expected.data() + 24 * v, 24)) << "vertex " << v;
}
