#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "game/map_markers.h"
#include "game/map_state.h"
#include "support/capture.h"
#include "support/map_state_world.h"

namespace {

TEST(Money, AddsWithinTheLimitsAndKeepsTheHighestHeld) {
  struct Case {
    uint32_t money;
    int32_t amount;
    int32_t expected;
  };
  const Case cases[] = {
      {500, -600, 0}, {9999000, 5000, 9999999}, {500, -500, 0}, {0, 250, 250}, {100, INT32_MIN, 0},
      {9999999, INT32_MAX, 9999999},
  };
  for (const Case& c : cases) {
    MapStateWorld world;
    world.scene()->save.money = c.money;
    EXPECT_EQ(AddMoney(world.scene(), c.amount), c.expected) << c.money << " + " << c.amount;
    EXPECT_EQ(static_cast<int32_t>(world.scene()->save.money), c.expected);
    EXPECT_EQ(world.flag(9901), std::max<int32_t>(c.expected, 0));
  }
}

TEST(Money, TheMillionAchievementIsQueuedOnceAndNotWhenHeldOrUnlocked) {
  MapStateWorld world;
  world.scene()->save.money = 999000;
  AddMoney(world.scene(), 1000);
  AddMoney(world.scene(), 10);
  EXPECT_EQ(world.QueuedCount(15), 1);

  MapStateWorld held;
  held.scene()->save.money = 999999;
  held.context()->unlockBlocked = 1;
  AddMoney(held.scene(), 1);
  EXPECT_EQ(held.QueuedCount(15), 0);

  MapStateWorld spent;
  spent.scene()->save.money = 2000000;
  AddMoney(spent.scene(), -5);
  EXPECT_EQ(spent.QueuedCount(15), 0);
}

TEST(DefeatCounters, StopAtTheCapAndQueueTheirAchievements) {
  MapStateWorld world;
  world.flag(638) = 99999;
  CountMonsterDefeat(world.context());
  EXPECT_EQ(world.flag(638), 99999);
  world.flag(638) = 99998;
  CountMonsterDefeat(world.context());
  EXPECT_EQ(world.flag(638), 99999);

  MapStateWorld counting;
  counting.flag(638) = 1999;
  CountMonsterDefeat(counting.context());
  EXPECT_EQ(counting.flag(638), 2000);
  EXPECT_EQ(counting.QueuedCount(21), 1);
  counting.flag(561) = 998;
  CountSpecialMonsterDefeat(counting.context());
  EXPECT_EQ(counting.QueuedCount(22), 0);
  CountSpecialMonsterDefeat(counting.context());
  EXPECT_EQ(counting.flag(561), 1000);
  EXPECT_EQ(counting.QueuedCount(22), 1);
}

// A 100 x 100 map with one layer at the origin: 16 cells across and down.
MinimapMap SquareMap(int32_t number = 5) { return MinimapMap{"mp", number, 1, 2, 0.0f, 0.0f, 100.0f, 100.0f}; }

std::vector<std::pair<int32_t, int32_t>> SetCells(GameScene* scene, int64_t start, int32_t w, int32_t rows) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int64_t bit = start + static_cast<int64_t>(r) * w + c;
      if ((scene->save.exploration[bit / 8] >> (bit % 8)) & 1) cells.emplace_back(c, r);
    }
  return cells;
}

TEST(Exploration, ARadiusOf12Point5RevealsTheSquareWithoutCorners) {
  MapStateWorld world;
  const int64_t start = ExplorationBlockStart(5, 0, 1);
  RevealDisk(world.scene(), 8, 8, 16.0f, 16.0f, start, 12.5f);
  const auto cells = SetCells(world.scene(), start, 16, 16);
  EXPECT_EQ(cells.size(), 21u);
  for (const auto& [c, r] : cells) {
    const int32_t dc = c - 8, dr = r - 8;
    EXPECT_LT(dc * dc + dr * dr, 6) << c << "," << r;
  }
}

TEST(Exploration, RevealThenTestOnAGridAndWithFlag641) {
  MapStateWorld world;
  const MinimapMap map = SquareMap();
  const Vec4 here{50.0f, 50.0f, 0.0f, 0.0f};
  const Vec4 far{95.0f, 5.0f, 0.0f, 0.0f};
  EXPECT_FALSE(MinimapIsExplored(world.scene(), here, 0, &map));
  MinimapReveal(world.scene(), here, &map, 12.5f);
  EXPECT_TRUE(MinimapIsExplored(world.scene(), here, 0, &map));
  EXPECT_FALSE(MinimapIsExplored(world.scene(), far, 0, &map));
  EXPECT_FALSE(MinimapIsExplored(world.scene(), here, 1, &map));  // another layer
  world.flag(641) = 1;
  EXPECT_TRUE(MinimapIsExplored(world.scene(), far, 0, &map));
  const MinimapMap none{"", 5, 1, 1, 0, 0, 100, 100};
  world.flag(641) = 0;
  EXPECT_TRUE(MinimapIsExplored(world.scene(), far, 0, &none));
  // A breadcrumb was dropped at the offset position.
  EXPECT_EQ(world.scene()->save.breadcrumbIndex, 1);
  EXPECT_FLOAT_EQ(world.scene()->save.breadcrumbs[0][0], 50.0f);
}

TEST(Exploration, RevealsOutsideTheArrayChangeNothingBeyondIt) {
  MapStateWorld world;
  const uint8_t* bits = world.scene()->save.exploration;
  // Map 1,700 starts past the end; a huge layer puts the block past it too.
  std::string log = CaptureStdout([&] {
    EXPECT_GT(RevealDisk(world.scene(), 3, 3, 16.0f, 16.0f, ExplorationBlockStart(1700, 0, 1), 25.0f), 0);
    // A block that straddles the end: the rows inside are set, the rest skipped.
    EXPECT_GT(RevealDisk(world.scene(), 3, 1, 16.0f, 16.0f, kExplorationBits - 40, 25.0f), 0);
    EXPECT_GT(RevealDisk(world.scene(), 3, 3, 16.0f, 16.0f, ExplorationBlockStart(0, 400, 4), 25.0f), 0);
    RevealMinimapAt(world.scene(), 3, 3, 1700, 0, 25.0f);
    EXPECT_GT(RevealDisk(world.scene(), 3, 3, 16.0f, 16.0f, ExplorationBlockStart(-400, 0, 1), 25.0f), 0);
  });
  EXPECT_NE(log.find("RevealDisk"), std::string::npos);
  // Only the straddling block's first rows were set.
  int32_t set = 0;
  for (int32_t i = 0; i < kSceneExplorationBytes; ++i) set += bits[i] != 0;
  EXPECT_GT(set, 0);
  for (int32_t i = 0; i < kSceneExplorationBytes - 512; ++i) ASSERT_EQ(bits[i], 0) << i;
}

TEST(Exploration, ViewRangeFallsBackWithOneColumnAndWidensOverAnArea) {
  MapStateWorld world;
  world.scene()->mapState.viewCentre[0] = 10.0f;
  world.scene()->mapState.viewCentre[1] = -20.0f;
  const MinimapMap map = SquareMap();
  int32_t xl, yl, xh, yh;
  MinimapExploredBounds(world.scene(), &map, &xl, &yl, &xh, &yh);
  EXPECT_EQ(xl, -90);
  EXPECT_EQ(xh, 110);
  EXPECT_EQ(yl, -120);
  EXPECT_EQ(yh, 80);
  // One column only: the same fallback.
  const int64_t one = ExplorationBlockStart(5, 0, 1) + 4 * 16 + 4;
  world.scene()->save.exploration[one / 8] |= static_cast<uint8_t>(1u << (one % 8));
  const int64_t below = one + 2 * 16;
  world.scene()->save.exploration[below / 8] |= static_cast<uint8_t>(1u << (below % 8));
  MinimapExploredBounds(world.scene(), &map, &xl, &yl, &xh, &yh);
  EXPECT_EQ(xl, -90);
  RevealDisk(world.scene(), 4, 4, 16.0f, 16.0f, ExplorationBlockStart(5, 0, 1), 12.5f);
  MinimapExploredBounds(world.scene(), &map, &xl, &yl, &xh, &yh);
  EXPECT_NE(xl, -90);
  EXPECT_LE(xl, xh);
}

// ---- Markers --------------------------------------------------------------------------------

int32_t Add(GameScene* s, int32_t kind, int32_t x, int32_t sub = -1, uint8_t bank = 0, int32_t map = 7) {
  return AddMapMarker(s, kind, map, sub, x, 20, 1.0f, 2.0f, 3.0f, 0x123, 1, -1, bank, 9);
}

int32_t Used(GameScene* s) {
  int32_t n = 0;
  for (const SceneMapMarker& m : s->save.markers) n += m.kind != 0;
  return n;
}

TEST(MapMarkers, AddingTwiceKeepsOneAndBankOneFillsFromTheBack) {
  MapStateWorld world;
  GameScene* s = world.scene();
  EXPECT_EQ(Add(s, 4, 10), 0);
  EXPECT_EQ(Add(s, 4, 10), 0);
  EXPECT_EQ(Used(s), 1);
  EXPECT_EQ(Add(s, 4, 11, -1, 1), 1999);
  EXPECT_EQ(Add(s, 4, 12, -1, 1), 1998);
  EXPECT_EQ(Add(s, 4, 13), 1);
  EXPECT_EQ(s->save.markers[0].value, 9);
}

TEST(MapMarkers, TheMapOffsetShiftsStoredPositions) {
  MapStateWorld world;
  GameScene* s = world.scene();
  world.flag(642) = 7;
  const int32_t i = Add(s, 4, 10);
  EXPECT_EQ(s->save.markers[i].x, 12);
  EXPECT_EQ(FindMapMarker(s, 4, 7, -1, 10, 20, -1, -1), i);
  world.flag(642) = 0;
  EXPECT_EQ(FindMapMarker(s, 4, 7, -1, 10, 20, -1, -1), -1);
  world.flag(642) = 7;
  RemoveMapMarker(s, 4, 7, -1, 10, 20, -1);
  EXPECT_EQ(Used(s), 0);
}

TEST(MapMarkers, RemovalBySubKindAndTheTrackers) {
  MapStateWorld world;
  GameScene* s = world.scene();
  const int32_t a = Add(s, 9, 1, 3, 0, 1);
  const int32_t b = Add(s, 9, 2, 3, 0, 2);
  const int32_t keep = Add(s, 9, 3, 4, 0, 3);
  s->markerTrackers[0].index = a;
  s->markerTrackers[0].values[2] = 5;
  s->markerTrackers[1].index = b;
  s->markerTrackers[1].locked = 1;
  RemoveMapMarker(s, 9, 0, 3, 0, 0, -1);
  EXPECT_EQ(s->save.markers[a].kind, 0);
  EXPECT_EQ(s->save.markers[b].kind, 0);
  EXPECT_EQ(s->save.markers[keep].kind, 9);
  EXPECT_EQ(s->markerTrackers[0].index, -2);
  EXPECT_EQ(s->markerTrackers[0].value, -1);
  EXPECT_EQ(s->markerTrackers[0].values[2], 0);
  EXPECT_EQ(s->markerTrackers[1].index, b);
}

TEST(MapMarkers, IdBitsKindIconsAndAFullTable) {
  MapStateWorld world;
  GameScene* s = world.scene();
  AddMapMarker(s, 5, 1, -1, 0, 0, 0, 0, 0, 0x0100ABCD, 1, -1, 0, 0);
  SetMapMarkerBit(s, 0x0000ABCD, 2);
  EXPECT_EQ(static_cast<uint32_t>(s->save.markers[0].id), 0x0500ABCDu);
  EXPECT_EQ(FindMapMarker(s, 5, 1, -1, 0, 0, -1, 0x0000ABCD), 0);
  const MarkerKindRow rows[] = {{60, 3}, {61, 8}};
  EXPECT_EQ(MarkerKindIcon(rows, 2, 61), 8);
  EXPECT_EQ(MarkerKindIcon(rows, 2, 62), 0);
  for (int32_t i = 1; i < kSceneMapMarkers; ++i) Add(s, 4, 100 + i);
  EXPECT_EQ(Used(s), kSceneMapMarkers);
  EXPECT_EQ(Add(s, 4, 99999), -1);
}

}  // namespace

namespace {

TEST(MapMarkersThreads, FindsWhileTheMainThreadWrites) {
  MapStateWorld world;
  GameScene* s = world.scene();
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) FindMapMarker(s, 4, 7, -1, 10, 20, -1, -1);
    });
  for (int32_t i = 0; i < 300; ++i) {
    Add(s, 4, 10 + i % 7);
    RemoveMapMarker(s, 4, 7, -1, 10 + (i * 3) % 7, 20, -1);
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  SUCCEED();
}

}  // namespace
