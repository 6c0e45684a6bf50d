#include "ui/map_marker_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/context_services.h"
#include "game/map_regions.h"
#include "game/menu_commands.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "libmisc/rw_guard.h"
#include "libmisc/tcmemmgr.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/map_state_world.h"
#include "ui/popups/minimap_popups.h"

namespace map_marker_commands_test {
namespace {

constexpr uint16_t kSetMapMarker = 0x80D5, kDelMapMarker = 0x80D6, kDeleteArgMarker = 0x80D7,
                   kSetMapViewPos = 0x8100, kOpenMinimap = 0x8122, kSetWorldMapping = 0x813D,
                   kDelMapMarkerAll = 0x8180, kSetMapZoom = 0x8230;

// A statement's slots: ints unless given as floats.
struct Arg {
  Arg(int32_t v) : value{0.0f, v, 0} {}  // NOLINT: a table of mixed numbers reads best bare
  Arg(float v) : value{v, 0, 1} {}       // NOLINT
  ScriptValue value;
};

class MapMarkerCommandTest : public testing::Test {
 protected:
  MapMarkerCommandTest() {
    InstallMapMarkerCommands(table_);
    SetSceneRequestContext(world_.context());
    CreateGamePool(kPoolArgMark);
  }
  ~MapMarkerCommandTest() override {
    SetSceneRequestContext(nullptr);
    TCMemMgr::Release(&GamePool(kPoolArgMark));
    GetMenuCommandHooks() = MenuCommandHooks{};
    GetMapRangeTable() = MapRangeTable{};
    scene()->field = nullptr;
    GetFieldArea().hooks.hitCheckMesh = nullptr;
  }

  // Runs a statement; every command here finishes at once and lets the thread go on.
  void Run(uint16_t opcode, std::vector<Arg> values = {}) {
    ScriptArg args[kScriptArgCount] = {};
    for (size_t i = 0; i < values.size(); ++i) args[i].value = values[i].value;
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }
  void AddMarker(int32_t kind, int32_t value, int32_t id, float x, float y, int32_t extra, int32_t layer) {
    Run(kSetMapMarker, {kind, value, id, x, y, 4.0f, 1.5f, 2.5f, extra, 33, layer});
  }

  GameScene* scene() { return world_.scene(); }
  const SceneMapMarker& Slot(int32_t i) { return scene()->save.markers[i]; }
  int32_t Used() {
    int32_t n = 0;
    for (const SceneMapMarker& m : scene()->save.markers) n += m.kind != 0;
    return n;
  }

  // A field whose layer model answers every downward probe with the floor node "layer<n>".
  void OnFloorNode(int32_t n) {
    field_ = std::make_unique<FieldScene>();
    field_->map.layerModel = &layerModel_;
    floorList_[0] = &floorNode_;
    layerModel_.m_collnodes = floorList_;
    layerModel_.m_collnodecount = 1;
    GetFieldArea().hooks.hitCheckMesh = [](CNode* node, int32_t*, float* bestSq, uint32_t, const Vec4* a,
                                           const Vec4*, MeshHit* hit, int32_t, int32_t, int32_t) {
      *bestSq = 1.0f;
      hit->node = node;
      hit->point = {a->x, a->y, a->z - 1.0f, 0.0f};
      return 1;
    };
    std::snprintf(floorNode_.m_name, sizeof floorNode_.m_name, "layer%d", n);
    scene()->field = field_.get();
  }

  MapStateWorld world_;
  ScriptHandler table_[kScriptCommandCount] = {};
  std::unique_ptr<FieldScene> field_;
  CNode layerModel_, floorNode_;
  CNode* floorList_[1] = {};
};

// The marker goes into the highest free slot with the script's values, its position rounded
// and shifted by a third of the map origin; the same marker again adds nothing.
TEST_F(MapMarkerCommandTest, SetMapMarkerStoresOnceFromTheTop) {
  world_.flag(642) = 9;
  world_.flag(643) = 6;
  AddMarker(12, 5, 7, 10.5f, -2.5f, 0x1234, 2);
  const SceneMapMarker& m = Slot(kSceneMapMarkers - 1);
  EXPECT_EQ(m.kind, 12);
  EXPECT_EQ(m.subKind, 7);
  EXPECT_EQ(m.x, 11 + 3);
  EXPECT_EQ(m.y, -3 - 2);
  EXPECT_EQ(m.mapNumber, 5);  // the script's search value
  EXPECT_EQ(m.extraKey, 2);   // the layer
  EXPECT_EQ(m.id, 0x1234);    // the extra number
  EXPECT_EQ(m.value, 33);     // the given map number
  EXPECT_FLOAT_EQ(m.world[0], 1.5f);
  EXPECT_FLOAT_EQ(m.world[1], 2.5f);
  EXPECT_FLOAT_EQ(m.world[2], 4.0f);
  // Same kind and id elsewhere: the existing one stands.
  AddMarker(12, 6, 7, 50.0f, 50.0f, 1, 0);
  EXPECT_EQ(Used(), 1);
  // Without an id, value, position, layer and extra all decide.
  AddMarker(12, 5, -1, 20.0f, 20.0f, 9, 1);
  AddMarker(12, 5, -1, 20.0f, 20.0f, 9, 1);
  EXPECT_EQ(Used(), 2);
  EXPECT_EQ(Slot(kSceneMapMarkers - 2).kind, 12);
  AddMarker(12, 5, -1, 20.0f, 20.0f, 8, 1);
  AddMarker(12, 5, -1, 20.0f, 20.0f, 9, 3);
  EXPECT_EQ(Used(), 4);
}

// A negative layer is the floor node's number below the point less one, or the game's current
// layer when there is no floor model; zero and up are kept.
TEST_F(MapMarkerCommandTest, NegativeLayerIsFoundBelowThePoint) {
  world_.flag(535) = 4;
  AddMarker(3, 1, 1, 0.0f, 0.0f, 0, -1);
  EXPECT_EQ(Slot(kSceneMapMarkers - 1).extraKey, 4);
  OnFloorNode(3);
  AddMarker(3, 1, 2, 0.0f, 0.0f, 0, -5);
  EXPECT_EQ(Slot(kSceneMapMarkers - 2).extraKey, 2);
  OnFloorNode(0);  // "layer0" gives no negative layer
  AddMarker(3, 1, 3, 0.0f, 0.0f, 0, -1);
  EXPECT_EQ(Slot(kSceneMapMarkers - 3).extraKey, 0);
  AddMarker(3, 1, 4, 0.0f, 0.0f, 0, 6);
  EXPECT_EQ(Slot(kSceneMapMarkers - 4).extraKey, 6);
}

// With an id the marker goes wherever it is; without, only one at exactly that place and
// value. A map-navigation target on a freed slot is cleared.
TEST_F(MapMarkerCommandTest, DelMapMarkerByIdOrByPlace) {
  world_.flag(642) = 3;
  AddMarker(20, 5, 7, 10.0f, 10.0f, 0, 0);
  AddMarker(20, 5, -1, 30.0f, 40.0f, 0, 0);
  AddMarker(20, 6, -1, 30.0f, 40.0f, 0, 0);
  AddMarker(20, 5, -1, 31.0f, 40.0f, 0, 0);
  scene()->markerTrackers[0].index = kSceneMapMarkers - 1;
  Run(kDelMapMarker, {20, 99, 7, 0, 0});
  EXPECT_EQ(Slot(kSceneMapMarkers - 1).kind, 0);
  EXPECT_EQ(scene()->markerTrackers[0].index, -2);
  EXPECT_EQ(Used(), 3);
  Run(kDelMapMarker, {20, 5, -1, 30, 40});
  EXPECT_EQ(Slot(kSceneMapMarkers - 2).kind, 0);
  EXPECT_EQ(Slot(kSceneMapMarkers - 3).kind, 20);  // another value
  EXPECT_EQ(Slot(kSceneMapMarkers - 4).kind, 20);  // another x
  Run(kDelMapMarker, {21, 6, -1, 30, 40});         // another kind
  EXPECT_EQ(Used(), 2);
}

// A removal waits for a reader of the marker table (the minimap drawing) to let go.
TEST_F(MapMarkerCommandTest, DelMapMarkerWaitsForTheMarkerLock) {
  AddMarker(20, 5, 7, 10.0f, 10.0f, 0, 0);
  std::atomic<bool> finished{false};
  std::thread remover;
  {
    RWReadGuard reading(&scene()->markerLock);
    remover = std::thread([&] {
      Run(kDelMapMarker, {20, 0, 7, 0, 0});
      finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(finished.load());
    EXPECT_EQ(Slot(kSceneMapMarkers - 1).kind, 20);
  }
  remover.join();
  EXPECT_EQ(Used(), 0);
}

TEST_F(MapMarkerCommandTest, DelMapMarkerAllKeepsTheStandingKinds) {
  for (int32_t kind = 1; kind <= 36; ++kind) AddMarker(kind, 0, 1, 0.0f, 0.0f, 0, 0);
  Run(kDelMapMarkerAll);
  std::vector<int32_t> kept;
  for (int32_t i = kSceneMapMarkers - 1; i >= 0; --i)
    if (Slot(i).kind) kept.push_back(Slot(i).kind);
  EXPECT_EQ(kept, (std::vector<int32_t>{1, 2, 3, 5, 6, 8, 16, 19, 27, 29, 30, 31, 34, 36}));
}

TEST_F(MapMarkerCommandTest, DeleteArgMarkerRemovesEveryMarkOfTheOwner) {
  TCMemMgr& pool = GamePool(kPoolArgMark);
  for (int32_t owner : {4, 9, 4, 4, 2}) {
    auto* mark = static_cast<ArgMark*>(MemCalloc(1, sizeof(ArgMark)));
    mark->value = owner;
    TCMemMgr::Add(&pool, mark);
  }
  Run(kDeleteArgMarker, {4});
  ASSERT_EQ(pool.count, 2);
  EXPECT_EQ(static_cast<ArgMark*>(pool.items[0])->value, 9);
  EXPECT_EQ(static_cast<ArgMark*>(pool.items[1])->value, 2);
  Run(kDeleteArgMarker, {7});
  EXPECT_EQ(pool.count, 2);
}

// The view commands set the pending move and zoom of an open map screen from the current
// position and zoom of its view kind, and leave the view alone while no map screen is open.
TEST_F(MapMarkerCommandTest, MapViewCommandsNeedTheOpenMapScreen) {
  static MapScreenView view;
  view = MapScreenView{};
  view.kind = 2;
  view.position[0][0] = 1, view.position[0][1] = 2, view.position[1][0] = 3, view.position[1][1] = 4;
  view.zoom[0] = 0.5f, view.zoom[1] = 0.75f;
  view.moveProgress = view.zoomProgress = 0.6f;
  int32_t menu = 0;
  GetMenuCommandHooks().mapScreenView = [](void*) { return &view; };
  scene()->menuHandle = &menu;
  scene()->menuType = 2;
  Run(kSetMapViewPos, {100, 200, 30});
  Run(kSetMapZoom, {2.0f, 15.0f});
  EXPECT_FLOAT_EQ(view.targetX, 0.0f);
  EXPECT_FLOAT_EQ(view.targetZoom, 0.0f);
  scene()->menuType = 1;
  Run(kSetMapViewPos, {100, 200.4f, 30});
  Run(kSetMapZoom, {2.0f, 15});
  EXPECT_FLOAT_EQ(view.targetX, 100.0f);
  EXPECT_FLOAT_EQ(view.targetY, 200.0f);
  EXPECT_FLOAT_EQ(view.moveValue, 30.0f);
  EXPECT_FLOAT_EQ(view.moveProgress, 0.0f);
  EXPECT_FLOAT_EQ(view.startX, 3.0f);
  EXPECT_FLOAT_EQ(view.startY, 4.0f);
  EXPECT_FLOAT_EQ(view.targetZoom, 2.0f);
  EXPECT_FLOAT_EQ(view.zoomValue, 15.0f);
  EXPECT_FLOAT_EQ(view.zoomProgress, 0.0f);
  EXPECT_FLOAT_EQ(view.startZoom, 0.75f);
  view.kind = 1;
  Run(kSetMapViewPos, {0, 0, 1});
  Run(kSetMapZoom, {1.0f, 1.0f});
  EXPECT_FLOAT_EQ(view.startX, 1.0f);
  EXPECT_FLOAT_EQ(view.startZoom, 0.5f);
}

// The set exploration bits of the scene; a reveal of radius 10 (1.6 pixels) sets a cross of
// five, whose middle gives the pixel and whose spread the row length.
struct Cross {
  int64_t centre = -1, row = 0, count = 0;
};
Cross RevealedCross(const GameScene* scene) {
  std::vector<int64_t> bits;
  for (int64_t b = 0; b < int64_t{kSceneExplorationBytes} * 8; ++b)
    if (scene->save.exploration[b / 8] & (1u << (b % 8))) bits.push_back(b);
  Cross c;
  c.count = static_cast<int64_t>(bits.size());
  if (bits.size() == 5) {
    c.centre = bits[2];
    c.row = bits[4] - bits[2];
  }
  return c;
}

// Map 7 spans x -30..170, y 10..260: cells from (-50, 0), 225 x 275 units, 36 x 44 pixels.
// (40, 100) is pixel (6 + 8, 0 - 16 + 44). Map 8 has no record: 0..100, 16 x 16 pixels, and
// (50, 25) is pixel (8, 0 - 4 + 16).
TEST_F(MapMarkerCommandTest, OpenMinimapRevealsThePixelOfThePoint) {
  MapRangeRecord records[] = {{7, -30, 10, 0, 170, 260, 50}};
  GetMapRangeTable() = MapRangeTable{1, 1, records};
  struct Case {
    int32_t map;
    float x, y;
    int64_t column, row;
  } cases[] = {{7, 40.0f, 100.0f, 14, 28}, {8, 50.0f, 25.0f, 8, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    std::memset(scene()->save.exploration, 0, sizeof scene()->save.exploration);
    Run(kOpenMinimap, {c.map, 0, c.x, c.y, 10.0f});
    const Cross cross = RevealedCross(scene());
    ASSERT_EQ(cross.count, 5);
    const int64_t start = ExplorationBlockStart(c.map, 0, 0);
    EXPECT_EQ((cross.centre - start) % cross.row, c.column);
    EXPECT_EQ((cross.centre - start) / cross.row, c.row);
  }
  // The table reference taken for the command was given back.
  EXPECT_EQ(GetMapRangeTable().refs, 1);
}

// Points off the map's pixel grid, on either side and just past its far edges, reveal nothing.
TEST_F(MapMarkerCommandTest, OpenMinimapOutsideTheRangeRevealsNothing) {
  MapRangeRecord records[] = {{7, -30, 10, 0, 170, 260, 50}};
  GetMapRangeTable() = MapRangeTable{1, 1, records};
  const float points[][2] = {{-60.0f, 100.0f}, {175.0f, 100.0f}, {40.0f, 300.0f}, {40.0f, -3.2f}};
  for (const auto& p : points) Run(kOpenMinimap, {7, 0, p[0], p[1], 10.0f});
  Run(kOpenMinimap, {8, 0, 100.0f, 50.0f, 10.0f});  // x 100 is pixel 16 of 16
  EXPECT_EQ(RevealedCross(scene()).count, 0);
  // Just inside the far corner still reveals.
  Run(kOpenMinimap, {7, 0, 171.0f, 4.0f, 10.0f});
  EXPECT_GT(RevealedCross(scene()).count, 0);
}

TEST_F(MapMarkerCommandTest, SetWorldMappingSetsTheSealBitOrLogs) {
  const uint32_t* seals = world_.context()->seal.monsterTypes;
  Run(kSetWorldMapping, {0x100001});
  Run(kSetWorldMapping, {0x100179});
  EXPECT_EQ(seals[0], 1u);
  EXPECT_EQ(seals[376 / 32], 1u << (376 % 32));
  for (int32_t id : {0x100000, 0x10017A, -1, 0}) {
    const std::string log = CaptureStdout([&] { Run(kSetWorldMapping, {id}); });
    EXPECT_NE(log.find("SetWorldMapping SealID is over."), std::string::npos) << id;
  }
  int32_t set = 0;
  for (uint32_t word : world_.context()->seal.monsterTypes) set += __builtin_popcount(word);
  EXPECT_EQ(set, 2);
  // Without a scene nothing happens, not even the message.
  world_.context()->scene = nullptr;
  const std::string log = CaptureStdout([&] { Run(kSetWorldMapping, {0x100002}); });
  world_.context()->scene = scene();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(seals[0], 1u);
}

}  // namespace
}  // namespace map_marker_commands_test
