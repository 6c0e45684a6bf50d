#include "menus/map_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "game/field_control.h"
#include "game/map_regions.h"
#include "game/map_tables.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "support/coll_fixture.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/map_menu_world.h"

namespace {

struct MapMenuTest : ::testing::Test {
  MapMenuWorld world;
  MapMenuState* state = nullptr;

  void OpenArea(int32_t map, int32_t floor, uint32_t flags = 0) {
    world.flags[630] = 1;
    world.currentMap = map == 100 ? 100 : world.currentMap;
    state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
    MapMenuInit(world.scene.get(), state, 1, map, flags);
    (void)floor;
  }
  void TearDown() override {
    if (state) {
      MapMenuClose(world.scene.get(), state);
      MemFree(state);
    }
  }
  int32_t Frame(const MapMenuInput& input) { return MapMenuProcess(world.scene.get(), state, input); }
  int32_t Press(uint32_t pad, uint32_t actions = 0) {
    MapMenuInput in;
    in.padPressed = pad;
    in.actions = actions;
    return Frame(in);
  }
  bool Heard(int32_t n) const { return std::count(world.sounds.begin(), world.sounds.end(), n) > 0; }
};

TEST(MapMenuRules, RangeSnapsToQuarterHundredsAtSixteenPixelsPerHundred) {
  struct Case {
    int32_t minX, minY, maxX, maxY;
    int32_t widthPx, heightPx, sx0, sy0, right, bottom;
  };
  const Case cases[] = {
      {0, 0, 1000, 500, 160, 80, 0, 0, 1000, 500},
      {-10, -10, 490, 240, 84, 44, -25, -25, 500, 250},
      {3, 7, 28, 7, 8, 4, 0, 0, 50, 25},
  };
  for (const Case& c : cases) {
    MapPage page{};
    MapPageSnapRange(&page, c.minX, c.minY, 0, c.maxX, c.maxY, 9);
    EXPECT_EQ(page.widthPx, c.widthPx) << c.minX;
    EXPECT_EQ(page.heightPx, c.heightPx) << c.minX;
    EXPECT_EQ(page.minX, c.sx0);
    EXPECT_EQ(page.minY, c.sy0);
    EXPECT_EQ(page.maxX, c.right);
    EXPECT_EQ(page.maxY, c.bottom);
    EXPECT_FLOAT_EQ(page.offsetX, static_cast<float>(-c.sx0));
    EXPECT_FLOAT_EQ(page.topY, static_cast<float>(c.bottom));
    EXPECT_NEAR(page.scaleX, 0.16f, 1e-6f);
    float px, py;
    MapWorldToPage(page, static_cast<float>(c.sx0), static_cast<float>(c.bottom), &px, &py);
    EXPECT_FLOAT_EQ(px, 0.0f);
    EXPECT_FLOAT_EQ(py, 0.0f);
  }
  MapPage empty{};
  MapPageSnapRange(&empty, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(empty.widthPx, 0);
  EXPECT_EQ(empty.scaleX, 0.0f);
}

TEST(MapMenuRules, IconCellsAndLeanedQuad) {
  float uL, vT, uR, vB;
  MapIconCellUV(1, 256, 256, &uL, &vT, &uR, &vB);
  EXPECT_FLOAT_EQ(uL, 0.5f / 256);
  EXPECT_FLOAT_EQ(vT, 0.125f + 0.5f / 256);
  // The last kind lies on a ninth row, past the sheet's bottom, as stored sheets expect.
  MapIconCellUV(57, 256, 256, &uL, &vT, &uR, &vB);
  EXPECT_FLOAT_EQ(vT, 1.0f + 0.5f / 256);
  EXPECT_FLOAT_EQ(vB, 1.125f - 0.5f / 256);
  EXPECT_FLOAT_EQ(uL, 0.0f + 0.5f / 256);
  MapIconCellUV(16, 256, 256, &uL, &vT, &uR, &vB);
  EXPECT_FLOAT_EQ(uR, 1.0f - 0.5f / 256);
  EXPECT_FLOAT_EQ(vT, 0.25f + 0.5f / 256);

  // A missing icon sheet logs once per icon and draws nothing; the caller goes on.
  auto textures = std::make_unique<CTexMgr>();
  const std::string log = CaptureStdout([&] {
    for (int i = 0; i < 2; ++i)
      DrawMapIconQuad(textures.get(), -1, nullptr, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
    // No kernel: nothing to draw with, and nothing logged for it.
    DrawMapIconQuad(textures.get(), 3, nullptr, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
  });
  size_t count = 0;
  for (size_t at = log.find("TexID"); at != std::string::npos; at = log.find("TexID", at + 1)) ++count;
  EXPECT_EQ(count, 2u) << log;

  MapFogVertex q[4];
  BuildMapIconQuad(10, 20, 30, 40, 5, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0xFF7F7F7Fu, q);
  const float h = 20, cy = 30;
  EXPECT_FLOAT_EQ(q[0].x, 10);
  EXPECT_FLOAT_EQ(q[0].y, cy + 0.35355f * h);
  EXPECT_FLOAT_EQ(q[0].z, 5);
  EXPECT_FLOAT_EQ(q[1].y, cy - 0.35355f * h);
  EXPECT_FLOAT_EQ(q[1].z, 5 - 0.7071f * h);
  EXPECT_FLOAT_EQ(q[3].x, 30);
  EXPECT_FLOAT_EQ(q[1].v, 0.2f);
  EXPECT_FLOAT_EQ(q[2].u, 0.3f);
  EXPECT_EQ(q[2].rgba[0], 0x7F);
  EXPECT_EQ(q[2].rgba[3], 127);
}

TEST_F(MapMenuTest, WarpBlockingAndColours) {
  GameScene* s = world.scene.get();
  struct Case {
    int32_t flag512, flag637;
    int32_t kind, id;
    uint32_t colour;
  };
  const Case cases[] = {
      {0, 0, 13, 5, 0xFFFFFFFFu}, {0, 0, 13, 6, 0xFF7F7F7Fu},  // 6 is in the disable list
      {0, 0, 13, -1, 0xFFFFFFFFu}, {1, 0, 13, -1, 0xFFFFFFFFu}, {1, 0, 13, 5, 0xFF7F7F7Fu},
      {0, 1, 20, 5, 0xFF7F7F7Fu},  {1, 0, 14, 3, 0xFF7F7F7Fu},  {0, 0, 14, 3, 0xFFFFFFFFu},
      {0, 0, 14, 99, 0xFFFFFFFFu}, {0, 0, 18, 100, 0xFFFFFFFFu}, {0, 0, 18, 210, 0xFFFFFFFFu},
      {1, 0, 18, 100, 0xFF7F7F7Fu}, {0, 0, 18, 555, 0xFF7F7F7Fu},
  };
  for (const Case& c : cases) {
    world.flags[512] = c.flag512;
    world.flags[637] = c.flag637;
    EXPECT_EQ(MapWarpColour(s, c.kind, c.id), c.colour) << c.kind << " " << c.id << " " << c.flag512;
  }
  world.flags[512] = world.flags[637] = 0;
  EXPECT_FALSE(IsAreaWarpBlocked(s, 100));
  EXPECT_TRUE(IsAreaWarpBlocked(s, 555));   // no floor-0 page
  EXPECT_TRUE(IsAreaWarpBlocked(s, 240));   // its group has no kind-1 or kind-10 warp
  world.flags[512] = 1;
  EXPECT_TRUE(IsAreaWarpBlocked(s, 100));
  EXPECT_TRUE(IsAreaWarpBlocked(s, 210));
}

TEST_F(MapMenuTest, IconFilterByModeFlagsAndMarkerFilter) {
  OpenArea(100, 0);
  struct Case {
    int32_t dataSetMode, flag766, filter, type;
    bool shown;
  };
  const Case cases[] = {
      {0, 0, 0, 9, false},  {0, 0, 0, 10, false}, {0, 0, 0, 12, true},  {1, 0, 0, 12, false},
      {1, 0, 0, 4, false},  {2, 0, 0, 9, true},   {2, 0, 0, 11, false}, {3, 0, 0, 9, true},
      {0, 1, 0, 4, true},   {0, 1, 0, 36, true},  {0, 1, 0, 12, false}, {0, 1, 0, 18, true},
      {0, 0, 6, 1, true},   {0, 0, 6, 27, true},  {0, 0, 6, 4, false},  {0, 0, 1, 28, true},
      {0, 0, 3, 44, true},  {0, 0, 3, 40, false}, {0, 0, 5, 17, true},  {0, 0, 4, 32, true},
  };
  for (const Case& c : cases) {
    world.sets[0].filterMode = c.dataSetMode;
    world.flags[766] = c.flag766;
    GetMenusArea().mapMarkerFilter = c.filter;
    EXPECT_EQ(MapIconFilter(world.scene.get(), state, c.type, nullptr, nullptr), c.shown)
        << c.dataSetMode << " " << c.flag766 << " " << c.filter << " " << c.type;
  }
  // Warp kinds: 10 hidden in the world view only, 1 in both.
  world.sets[0].filterMode = 0;
  world.flags[766] = 0;
  GetMenusArea().mapMarkerFilter = 0;
  MapIconEntry warp{};
  warp.type = 13;
  warp.iconId = 7;  // kind 10
  EXPECT_TRUE(MapIconFilter(world.scene.get(), state, 13, &warp, nullptr));
  state->mode = 1;
  EXPECT_FALSE(MapIconFilter(world.scene.get(), state, 13, &warp, nullptr));
}

TEST_F(MapMenuTest, OpeningPagesAndSixFloorMapping) {
  OpenArea(100, 0);
  EXPECT_EQ(state->mode, 0);
  EXPECT_EQ(state->page[0].mapId, 100);
  EXPECT_EQ(state->page[0].widthPx, 160);
  EXPECT_FLOAT_EQ(state->page[0].zoom, 3.0f);
  // The player's page: the cursor starts on the player.
  EXPECT_FLOAT_EQ(state->page[0].cursorX, 80.0f);
  EXPECT_FLOAT_EQ(state->page[0].cursorY, 40.0f);
  EXPECT_EQ(GetMapFloorCount(state), 2);
  MapMenuClose(world.scene.get(), state);

  MapMenuInit(world.scene.get(), state, 0, -1, 0);
  EXPECT_EQ(state->mode, 1) << "map -1 opens the world view";

  MapPageOpen(world.scene.get(), state, 210, 3);
  EXPECT_EQ(state->page[0].mapId, 210);
  EXPECT_EQ(state->page[0].floor, 0);
  EXPECT_TRUE(IsSixFloorMap(state));
  EXPECT_EQ(GetMapFloorCount(state), 6);

  MapPageOpen(world.scene.get(), state, 240, 1);
  MapPageSwitch(world.scene.get(), state, 240, 4);
  EXPECT_EQ(state->page[1].mapId, 340);
  EXPECT_EQ(state->page[1].floor, 4);
  EXPECT_EQ(state->page[1].record, 6);  // (340, 0)
  EXPECT_EQ(state->page[0].state, 2);

  // Leaving to the world view: page 0 fades out and no page is left.
  MapPageSwitch(world.scene.get(), state, -1, -1);
  EXPECT_FALSE(state->page[1].inUse);
  state->page[0].fadeTimer = 6;
  for (int i = 0; i < 10; ++i) MapPageStep(world.scene.get(), state, 1.0f);
  EXPECT_FALSE(state->page[0].inUse);
  EXPECT_FALSE(state->page[1].inUse);
}

TEST_F(MapMenuTest, FogLatticeCountsAndExploredCells) {
  OpenArea(100, 0);
  const MapPage& page = state->page[0];
  // 160 x 80 page: 47 hexagon rows, 48 vertex rows of 82.
  EXPECT_EQ(page.fogCount, (47 * 82 + 48) * 2 - 4);
  ASSERT_TRUE(page.fogReady);
  EXPECT_TRUE(std::all_of(page.fogMesh, page.fogMesh + page.fogCount, [](const MapFogVertex& v) {
    return v.rgba[3] == 255;
  }));
  MapMenuClose(world.scene.get(), state);

  // One explored cell (column 10, row 0) uncovers the two vertices around it.
  const int64_t bit = (100 + 0 * 4) * 1024 + 256 + 10;
  world.exploreBits[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
  MapMenuInit(world.scene.get(), state, 0, 100, 0);
  int open = 0;
  for (int32_t i = 0; i < state->page[0].fogCount; ++i) {
    const MapFogVertex& v = state->page[0].fogMesh[i];
    if (v.rgba[3] != 0) continue;
    ++open;
    EXPECT_TRUE((v.x == 10 && v.y == 0) || (v.x == 9 && std::fabs(v.y - 1.7320508f) < 1e-4f)) << v.x << "," << v.y;
  }
  EXPECT_GT(open, 1);
  // The box covers the explored vertices and every icon of the map.
  EXPECT_FLOAT_EQ(state->page[0].explored[0], 9.0f);
  EXPECT_FLOAT_EQ(state->page[0].explored[1], 0.0f);
  EXPECT_FLOAT_EQ(state->page[0].explored[2], 128.0f);
  EXPECT_FLOAT_EQ(state->page[0].explored[3], 64.0f);
  MapMenuClose(world.scene.get(), state);

  // No fog: everything explored, the box is the whole lattice.
  world.exploreBits.assign(world.exploreBits.size(), 0);
  MapMenuInit(world.scene.get(), state, 0, 100, kMapOpenNoFog);
  EXPECT_TRUE(std::all_of(state->page[0].fogMesh, state->page[0].fogMesh + state->page[0].fogCount,
                          [](const MapFogVertex& v) { return v.rgba[3] == 0; }));
  EXPECT_FLOAT_EQ(state->page[0].explored[0], -1.0f);
  EXPECT_FLOAT_EQ(state->page[0].explored[2], 160.0f);
  EXPECT_NEAR(state->page[0].explored[3], 47 * 1.7320508f, 1e-3f);
}

TEST_F(MapMenuTest, SnapPicksFrontSideOrFarthestBehind) {
  world.markers.clear();
  MapMenuWorld::Install(MapTableKind::kEventMarker, nullptr, 0, nullptr, 0);
  for (int i = 0; i < 4; ++i) world.icons[i] = MapIconEntry{};
  OpenArea(100, 0);  // cursor (80, 40)
  // Page pixels to world units on this page: x / 0.16, 500 - y / 0.16.
  auto place = [&](int index, float px, float py) { world.Icon(index, 1, 100, 0, px / 0.16f, 500 - py / 0.16f, 0); };
  struct Case {
    float ax, ay, bx, by;  // two candidates
    int32_t expected;
  };
  const Case cases[] = {
      {100, 40, 130, 45, 0},   // nearest in front
      {85, 55, 110, 40, 0},    // within 20 and ahead beats a farther one straight ahead
      {100, 100, 30, 40, 0},   // only a side candidate (and one behind)
      {60, 40, 10, 40, 1},     // nothing ahead: the farthest behind
  };
  for (const Case& c : cases) {
    state->page[0].cursorX = 80;
    state->page[0].cursorY = 40;
    state->hoverId = -1;
    place(0, c.ax, c.ay);
    place(1, c.bx, c.by);
    MapMenuInput in;
    in.padPressed = kMapPadRight;
    ASSERT_TRUE(MapSnapCursor(world.scene.get(), state, in));
    EXPECT_EQ(state->hoverKind, 0);
    EXPECT_EQ(state->hoverId, c.expected) << c.ax << "," << c.ay;
  }
  MapMenuInput none;
  EXPECT_FALSE(MapSnapCursor(world.scene.get(), state, none));
}

TEST_F(MapMenuTest, HoverReachAndTiesKeepTheMarker) {
  OpenArea(100, 0);
  MapMenuInput idle;
  // Marker 3 sits at page (80, 64); the cursor starts at (80, 40).
  state->page[0].cursorY = 60.4f;
  Frame(idle);
  EXPECT_EQ(state->hoverId, -1) << "3.6 pixels away is out of reach";
  state->page[0].cursorY = 60.6f;
  Frame(idle);
  EXPECT_EQ(state->hoverKind, 1);
  EXPECT_EQ(state->hoverId, 3);
  EXPECT_TRUE(Heard(1027));
  // An icon-list entry at the same place as marker 3 does not take the hover from it.
  world.Icon(5, 1, 100, 0, 500, 100, 0);
  state->hoverId = -1;
  Frame(idle);
  EXPECT_EQ(state->hoverKind, 1);
  EXPECT_EQ(state->hoverId, 3);
}

TEST_F(MapMenuTest, ZoomAndPitchStayInRange) {
  OpenArea(100, 0);
  MapMenuInput in;
  in.padHeld = kMapPadZoomIn;
  in.rightY = 127;
  for (int i = 0; i < 200; ++i) Frame(in);
  EXPECT_FLOAT_EQ(state->page[0].zoom, 6.0f);
  EXPECT_FLOAT_EQ(state->pitch, 1.0472f);
  in.padHeld = kMapPadZoomOut;
  in.rightY = -127;
  for (int i = 0; i < 200; ++i) Frame(in);
  EXPECT_FLOAT_EQ(state->page[0].zoom, 2.0f);
  EXPECT_FLOAT_EQ(state->pitch, 0.5236f);
}

TEST_F(MapMenuTest, CancelFloorListAndWorldView) {
  OpenArea(100, 0);
  EXPECT_EQ(Press(kMapPadFloors), 0);
  EXPECT_TRUE(state->floorListOpen);
  EXPECT_TRUE(Heard(999));
  EXPECT_EQ(Press(kMapPadCancel), 0) << "cancel closes the floor list first";
  EXPECT_FALSE(state->floorListOpen);
  world.sounds.clear();
  world.flags[667] = 1;
  EXPECT_EQ(Press(kMapPadCancel), 1);
  EXPECT_FALSE(Heard(1000)) << "silent under flag 667";
  world.flags[667] = 0;
  EXPECT_EQ(Press(kMapPadCancel), 1);
  EXPECT_TRUE(Heard(1000));

  // The world view always sounds its cancel.
  state->mode = 1;
  state->worldState = 1;
  state->worldTimer = 6;
  world.flags[667] = 1;
  world.sounds.clear();
  EXPECT_EQ(Press(kMapPadCancel), 1);
  EXPECT_TRUE(Heard(1000));
}

TEST_F(MapMenuTest, FloorChangeSwitchesThePage) {
  OpenArea(100, 0);
  Press(kMapPadFloors);
  MapMenuInput in;
  in.padRepeat = kMapPadDown;
  Frame(in);
  EXPECT_EQ(state->page[1].mapId, 100);
  EXPECT_EQ(state->page[1].floor, 1);
  EXPECT_FLOAT_EQ(state->page[1].cursorX, state->page[0].cursorX);
  EXPECT_TRUE(Heard(1001));
}

TEST_F(MapMenuTest, FilterGoesTheShortWayRound) {
  OpenArea(100, 0);
  GetMenusArea().mapMarkerFilter = 6;
  state->filterPosition = 6;
  Press(0, kMapActFilterNext);
  EXPECT_EQ(GetMenusArea().mapMarkerFilter, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(state->filterPosition >= 6.0f || state->filterPosition < 1.0f) << state->filterPosition;
    Frame(MapMenuInput{});
  }
  EXPECT_FLOAT_EQ(state->filterPosition, 0.0f);
  Press(0, kMapActFilterPrev);
  EXPECT_EQ(GetMenusArea().mapMarkerFilter, 6);
}

TEST_F(MapMenuTest, WarpAskedAndAnsweredYesWritesTheRequest) {
  OpenArea(100, 0);
  state->hoverKind = 1;
  state->hoverId = 1;  // marker 1: warp 5
  world.answer = 0;
  EXPECT_FALSE(MapDecide(world.scene.get(), state, 1, 1));
  EXPECT_EQ(world.scene->fieldControl.warpTarget, nullptr);
  world.answer = 1;
  EXPECT_TRUE(MapDecide(world.scene.get(), state, 1, 1));
  ASSERT_EQ(world.questions.size(), 2u);
  EXPECT_EQ(world.questions[1], "Warp to Gate?");
  const WarpTarget* t = world.scene->fieldControl.warpTarget;
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->mapText, "Gate");
  EXPECT_FLOAT_EQ(t->point[0], 5.0f);
  EXPECT_FLOAT_EQ(t->point[3], 0.5f);
  EXPECT_EQ(world.flags[506], 101);
  EXPECT_EQ(world.flags[19], 5);
  EXPECT_EQ(world.flags[742], 5);
  EXPECT_EQ(state->returnToCamp, 0);
}

TEST_F(MapMenuTest, BlockedWarpRunsTheScriptAndKeepsTheMenu) {
  OpenArea(100, 0);
  struct Case {
    int32_t marker, flag512;
  };
  for (const Case c : {Case{2, 0}, Case{1, 1}}) {
    world.flags[512] = c.flag512;
    world.scripts.clear();
    EXPECT_FALSE(MapDecide(world.scene.get(), state, 1, c.marker));
    ASSERT_EQ(world.scripts.size(), 1u);
    EXPECT_EQ(world.scripts[0], "system:sys_warpdisable");
    EXPECT_EQ(world.flags[19], c.marker == 2 ? 6 : 5);
  }
  EXPECT_TRUE(world.questions.empty());
  EXPECT_EQ(world.scene->fieldControl.warpTarget, nullptr);
}

TEST_F(MapMenuTest, LongDestinationNameIsCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 700; ++i) name += "\xC3\xA9";  // 1400 bytes
  world.warps.push_back(world.Warp(8, 100, 0, 1, name.c_str()));
  MapMenuWorld::Install(MapTableKind::kWarp, world.warps.data(), world.warps.size(), world.warpPool.data(),
                        world.warpPool.size());
  OpenArea(100, 0);
  world.answer = 0;
  EXPECT_FALSE(MapRequestWarp(world.scene.get(), state, 8));
  ASSERT_EQ(world.questions.size(), 1u);
  const std::string& q = world.questions[0];
  EXPECT_LT(q.size(), 1024u);
  EXPECT_EQ(q.rfind("Warp to ", 0), 0u);
  EXPECT_EQ((q.size() - 8) % 2, 0u) << "no two-byte character is split";
}

// The question's literal is data too: its other conversions stay text, and only its first %s
// takes the name; a literal without one is asked as it stands.
TEST_F(MapMenuTest, QuestionLiteralIsNeverUsedAsAFormat) {
  OpenArea(100, 0);
  world.answer = 0;
  struct Case {
    const char* literal;
    const char* question;
  };
  const Case cases[] = {{"%n%d %s? %s", "%n%d Gate? %s"}, {"Go on?", "Go on?"}, {"", "Gate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    static const char* literal = nullptr;
    literal = c.literal;
    GetMapMenuHooks().warpQuestion = [] { return literal; };
    world.questions.clear();
    EXPECT_FALSE(MapRequestWarp(world.scene.get(), state, 5));
    ASSERT_EQ(world.questions.size(), 1u);
    EXPECT_EQ(world.questions[0], c.question);
  }
}

TEST_F(MapMenuTest, ModalDialogFramesLeaveTheMenuAlone) {
  OpenArea(100, 0);
  const float clock = state->clock;
  MapMenuInput in;
  in.gameState = kSceneStateModalDialog;
  in.padPressed = kMapPadCancel;
  EXPECT_EQ(Frame(in), 0);
  EXPECT_EQ(state->clock, clock);
}

// A code-built minimap model: two rooms whose meshes (cubes of half size 4) stand at model
// (20, 20) and (80, 20); their boxes, widened by 10, put the model's bounds at 0..100 x 0..40.
struct MinimapModel {
  CNode* root = nullptr;
  CNode* rooms[2] = {};
  collfix::OwnedTree trees[2];
  CNode* meshes[2] = {};
  int32_t loads = 0, releases = 0;
  std::string path;

  static MinimapModel*& Current() {
    static MinimapModel* current = nullptr;
    return current;
  }
  MinimapModel() {
    Current() = this;
    root = new CNode();
    root->Init();
    const char* names[2] = {"room_01", "hall"};
    const float xs[2] = {20.0f, 80.0f};
    for (int32_t i = 0; i < 2; ++i) {
      CNode* n = rooms[i] = root->AddChild(names[i]);
      collfix::BuildTree(&trees[i], collfix::Cube(4));
      MatrixIdentity(&n->m_worldmatrix);
      n->m_worldmatrix.m[12] = xs[i];
      n->m_worldmatrix.m[13] = 20.0f;
      n->m_pos = Vec4{xs[i], 20.0f, 0.0f, 1.0f};
      n->m_bboxmin = {-10, -10, -4, 0};
      n->m_bboxmax = {10, 10, 4, 0};
      collfix::GiveTree(n, &trees[i]);
      meshes[i] = n;
    }
    root->m_meshnodes = meshes;
    root->m_meshnodecount = 2;
    MapMenuHooks& h = GetMapMenuHooks();
    h.loadMinimapModel = [](const char* file) {
      ++Current()->loads;
      Current()->path = file;
      return Current()->root;
    };
    h.releaseMinimapModel = [](CNode* model) {
      EXPECT_EQ(model, Current()->root);
      ++Current()->releases;
    };
    h.sceneMapModel = [](GameScene*) { return Current()->root; };
  }
  ~MinimapModel() {
    for (CNode* n : rooms) collfix::TakeBack(n);
    root->m_meshnodes = nullptr;
    root->m_meshnodecount = 0;
    root->Release(1);
    delete root;
    Current() = nullptr;
  }
};

// Map 526's page is 400 x 200 units (64 x 32 pixels); the model's snapped bounds are 100 x 50, so
// a model unit is 0.64 pixels both ways and the model's top edge (y 50) is the page's. The
// sub-area under the cursor is found on the model: by a name prefix after "@" or by a whole
// name, only among map 526's records; bit 0 of the open flags keeps the model out.
TEST_F(MapMenuTest, MinimapModelPlacesMap526AndPicksItsSubAreas) {
  MinimapModel model;
  world.ranges.push_back({kMapMinimapMap, 0, 0, 0, 400, 200, 10});
  GetMapRangeTable() = MapRangeTable{1, static_cast<int32_t>(world.ranges.size()), world.ranges.data()};
  SubAreaRecord subAreas[3] = {{100, 9, "hall", 0, 0, nullptr, nullptr},
                               {kMapMinimapMap, 1, "@room", 0, 0, nullptr, nullptr},
                               {kMapMinimapMap, 2, "hall", 0, 0, nullptr, nullptr}};
  GetSubAreaTable() = SubAreaTable{1, 3, subAreas};

  OpenArea(100, 0, kMapOpenNoModel);
  EXPECT_EQ(model.loads, 0);
  EXPECT_EQ(state->minimapModel, nullptr);
  MapMenuClose(world.scene.get(), state);
  MemFree(state);

  OpenArea(100, 0);
  EXPECT_EQ(model.loads, 1);
  EXPECT_EQ(model.path, "map/minimap/mp1000.it3");
  ASSERT_EQ(state->minimapModel, model.root);
  EXPECT_FLOAT_EQ(state->minimapScale[0], 0.64f);
  EXPECT_FLOAT_EQ(state->minimapScale[1], 0.64f);
  EXPECT_FLOAT_EQ(state->minimapOffsetX, 0.0f);
  EXPECT_FLOAT_EQ(state->minimapTopY, 50.0f);

  // Only a page of map 526 picks.
  state->page[0].cursorX = 20.0f * 0.64f;
  state->page[0].cursorY = 30.0f * 0.64f;
  EXPECT_EQ(MapPickSubArea(state), -1);
  MapPageOpen(world.scene.get(), state, kMapMinimapMap, 0);
  struct Case {
    float x, y;  // model units
    int32_t subArea;
  } const cases[] = {{20, 20, 1}, {23, 17, 1}, {80, 20, 2}, {50, 20, -1}, {20, 30, -1}};
  for (const Case& c : cases) {
    state->page[0].cursorX = (c.x + state->minimapOffsetX) * state->minimapScale[0];
    state->page[0].cursorY = (state->minimapTopY - c.y) * state->minimapScale[1];
    EXPECT_EQ(MapPickSubArea(state), c.subArea) << c.x << " " << c.y;
  }
  EXPECT_EQ(model.rooms[0]->m_flags & kNodeCollidable, 0u) << "the pickable mark is taken back";
  GetSubAreaTable() = SubAreaTable{1, 0, nullptr};

  MapMenuClose(world.scene.get(), state);
  MemFree(state);
  state = nullptr;
  EXPECT_EQ(model.releases, 1);

  // On map 526 itself the scene's own model serves, and it is not the menu's to release.
  world.currentMap = kMapMinimapMap;
  state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
  MapMenuInit(world.scene.get(), state, 1, -1, 0);
  EXPECT_EQ(model.loads, 1);
  EXPECT_EQ(state->minimapModel, model.root);
  EXPECT_EQ(state->minimapOwned, 0);
  MapMenuClose(world.scene.get(), state);
  MemFree(state);
  state = nullptr;
  EXPECT_EQ(model.releases, 1);
}

TEST(MapMenuOpenClose, ClosingReleasesEverything) {
  MapMenuWorld world;
  world.flags[630] = 1;
  GameScene* s = world.scene.get();
  ASSERT_TRUE(OpenMapMenu(s, 1, 100, 0));
  EXPECT_EQ(s->menuType, 1);
  ASSERT_NE(s->menuHandle, nullptr);
  auto* state = static_cast<MapMenuState*>(s->menuHandle);
  MapPageSwitch(s, state, 100, 1);  // a second page with its own picture and fog
  EXPECT_FALSE(world.liveTextures.empty());
  // The world view's picture and fog strip, set up beside the pages.
  const size_t pages = world.liveTextures.size();
  WorldMapSetup(s, state, 100);
  ASSERT_GE(state->worldPicture, 0);
  EXPECT_EQ(world.liveTextures.size(), pages + 1);
  EXPECT_NE(state->worldFog, nullptr);
  EXPECT_EQ(GetMapTable(MapTableKind::kWarp).refs, 2);
  CloseMapMenu(s);
  EXPECT_TRUE(world.liveTextures.empty());
  EXPECT_EQ(world.fogReleases, 2);
  EXPECT_EQ(GetMapTable(MapTableKind::kWarp).refs, 1);
  EXPECT_EQ(GetMapRangeTable().refs, 1);
  EXPECT_EQ(s->menuType, 0);
  EXPECT_EQ(s->menuHandle, nullptr);
  EXPECT_TRUE(std::all_of(std::begin(s->fieldControl.warpDisable), std::end(s->fieldControl.warpDisable),
                          [](int8_t v) { return v == -1; }));
}

}  // namespace

namespace {

TEST_F(MapMenuTest, ScriptTweensEaseToTheirTargetAndStop) {
  OpenArea(100, 0);
  MapMenuSetViewPos(state, 20, 30, 10);
  MapMenuSetZoom(state, 100, 10);  // beyond the range: the tween itself does not clamp above
  const float startX = state->page[0].scrollX;
  MapMenuInput idle;
  idle.blocked = true;  // the view update leaves the scroll alone
  Frame(idle);
  EXPECT_GT(state->page[0].scrollX, std::min(startX, 20.0f) - 1e-3f);
  for (int i = 0; i < 12; ++i) Frame(idle);
  EXPECT_FLOAT_EQ(state->page[0].scrollX, 20.0f);
  EXPECT_FLOAT_EQ(state->page[0].scrollY, 30.0f);
  EXPECT_FLOAT_EQ(state->page[0].zoom, 100.0f);
  EXPECT_EQ(state->scrollTween[4], 0.0f);
  EXPECT_EQ(state->zoomTween[2], 0.0f);

  // Leaving the current place goes to the world view once the page has faded out.
  MapMenuEnterCurrentPlace(world.scene.get(), state);
  EXPECT_EQ(state->mode, 1);
  EXPECT_EQ(state->page[0].state, 2);
}

}  // namespace
