// The demo's map menu in velmarch: the warp key opens it on the demo field's page in the area
// view (the party's marker under the cursor, the unexplored page under its fog), Y turns it to
// the world map (the world picture where the field is revealed, the field's area model over it,
// fog round it) and cancel closes it. Later the world map's link to the field lists its warp
// points and warps the party to the one chosen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "run_trace.h"
#include "boot/root_record.h"
#include "field/map_list.h"
#include "game/game_context.h"
#include "game/map_regions.h"
#include "game/scene_records.h"
#include "hal/image.h"

namespace demo_map_views_test {
namespace {

using Shot = bootfix::ScriptShot;

void Play(const char* name, const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  bootfix::PlayScriptShot(name, png, trace, frames, shot);
}

void PlayMapViews(const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  Play("map_views.txt", png, trace, frames, shot);
}

int32_t FrameOf(const std::string& trace, const std::string& what) {
  const std::vector<int32_t> frames = runtrace::EventFramesIn(trace, what, true);
  return frames.empty() ? -1 : frames[0];
}

// The colour at a point of the 640 x 360 layout.
uint32_t At(const Shot& s, int32_t x, int32_t y) {
  return s.picture.argb[static_cast<size_t>(y * s.picture.height / 360) * s.picture.width + x * s.picture.width / 640];
}
int32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
int32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
int32_t B(uint32_t c) { return c & 0xFF; }

// The map tile under the fog: a dark slate.
bool Fog(uint32_t c) { return R(c) < 0x40 && G(c) < 0x40 && B(c) < 0x50 && B(c) >= R(c); }
// The demo's world picture and the page's marker cell: greens.
bool Green(uint32_t c) { return G(c) > R(c) + 0x10 && G(c) > B(c) + 0x08; }
// The field's area model over the world picture: a slate a little lighter than the fog.
bool Slate(uint32_t c) {
  return R(c) >= 0x24 && R(c) < 0x50 && G(c) >= 0x34 && G(c) < 0x60 && B(c) >= 0x3C && B(c) < 0x70 && B(c) >= G(c) &&
         G(c) >= R(c);
}

std::string Dump(const Shot& s, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  std::ostringstream out;
  for (const auto& [x, y] : points) out << x << "," << y << "=" << std::hex << At(s, x, y) << std::dec << " ";
  return out.str();
}

TEST_F(BootRun, DemoMapMenuShowsTheAreaViewThenTheWorldMap) {
  UseSmallPicture();
  PixelsFrom(123);
  Shot area;
  PlayMapViews(Path("area.png"), Path("area.txt"), 125, &area);
  ASSERT_EQ(FrameOf(area.trace, "script WarpMenu"), 61) << area.trace;
  // The party's marker: the green cell under the cursor's box at the screen's centre; the page
  // round it is still fogged.
  EXPECT_TRUE(Green(At(area, 313, 187))) << Dump(area, {{313, 187}});
  for (const auto& [x, y] : {std::pair{200, 225}, std::pair{450, 150}, std::pair{500, 250}})
    EXPECT_TRUE(Fog(At(area, x, y))) << Dump(area, {{x, y}});

  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  UseSmallPicture();
  PixelsFrom(168);
  Shot world;
  PlayMapViews(Path("world.png"), Path("world.txt"), 170, &world);
  // The world picture where the demo field is revealed, its area model over it, and the fog
  // beyond the revealed hexagon.
  for (const auto& [x, y] : {std::pair{400, 200}, std::pair{250, 160}})
    EXPECT_TRUE(Green(At(world, x, y))) << Dump(world, {{x, y}});
  EXPECT_TRUE(Slate(At(world, 300, 170))) << Dump(world, {{300, 170}});
  for (const auto& [x, y] : {std::pair{500, 125}, std::pair{150, 220}})
    EXPECT_TRUE(Fog(At(world, x, y))) << Dump(world, {{x, y}});
  // The area view had none of it there.
  EXPECT_FALSE(Green(At(area, 400, 200)));
  EXPECT_FALSE(Slate(At(area, 300, 170)));
}

// Cancel closes the menu with its sound: the field is back.
TEST_F(BootRun, DemoMapMenuClosesByCancel) {
  UseSmallPicture();
  PixelsFrom(208);
  Shot closed;
  PlayMapViews(Path("closed.png"), Path("closed.txt"), 210, &closed);
  EXPECT_EQ(FrameOf(closed.trace, "sound 1000"), 190) << "the close sound on the press: " << closed.trace;
  int32_t fog = 0;
  for (int32_t y = 100; y < 300; y += 20)
    for (int32_t x = 100; x < 560; x += 20) fog += Fog(At(closed, x, y));
  EXPECT_LT(fog, 10) << "the field, not the map's fog";
}

// What the open map menu names and counts for the demo field (map 1), read at two frames: the
// menu's first opening, the party standing where the game put it, and its second, after the run
// to the meadow. The menu names a map by its area name once its region is visited, else by the
// placeholder.
struct FieldShare {
  std::string name[2];
  float ratio[2] = {-1.0f, -1.0f};
  int32_t completion[2] = {-1, -1};  // the world view's "Map" value, in 1/100,000
};
FieldShare& Share() {
  static FieldShare share;
  return share;
}

void ReadShare(int32_t frame) {
  bootfix::StepPixels(frame);
  const int32_t slot = frame == 120 ? 0 : frame == 580 ? 1 : -1;
  RootRecord* root = GetRootRecord();
  if (slot < 0 || !root || !root->game || !root->game->scene) return;
  char name[64] = "";
  int32_t seal = 0;
  if (IsSealRegionVisited(1) && FindAreaName(root->game, 1, name, &seal)) Share().name[slot] = name;
  Share().ratio[slot] = GetSealRegionRatio(1);
  Share().completion[slot] = GetMapCompletionRate(root->game->scene);
}

// A new game counts the field as visited from its first steps: the menu gives the field's name,
// not the placeholder, and a share of it explored that grows as the party walks.
TEST_F(BootRun, DemoMapMenuNamesTheFieldAndCountsItsExploredShare) {
  Share() = FieldShare{};
  PixelsFrom(1000);  // no pictures needed
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/map_views.txt";
  SetBootFrameHook(ReadShare);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "590", "--input-script", script,
                            "--trace", Path("share.txt")}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Share().name[i], "Demo Field") << i;
  EXPECT_GT(Share().ratio[0], 0.0f);
  EXPECT_GT(Share().ratio[1], Share().ratio[0]) << "the run to the meadow explored more";
  EXPECT_LE(Share().ratio[1], 1.0f);
  // The whole game's map completion walks the minimap table's maps: the field is its one map.
  for (int32_t i = 0; i < 2; ++i) EXPECT_NEAR(Share().completion[i], Share().ratio[i] * 100000.0f, 1.0f) << i;
}

// The leader's last line of the trace ("FRAME X Y Z MOTION").
bool LastPlace(const std::string& trace, float* x, float* y) {
  std::istringstream lines(trace);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream words(line);
    int32_t frame = 0;
    if (words >> frame >> *x >> *y) found = true;
  }
  return found;
}

// Once the meadow's warp point is found, the world map's cursor stands on the field's link:
// decide opens the field's warp points, down and decide ask for the meadow and "yes" warps the
// party there.
TEST_F(BootRun, DemoWorldMapLinkListsTheFieldsWarpPointsAndWarps) {
  UseSmallPicture();
  PixelsFrom(798);
  Shot run;
  PlayMapViews(Path("warp.png"), Path("warp.txt"), 800, &run);
  const std::vector<int32_t> found = runtrace::EventFramesIn(run.trace, "flag 101 1");
  ASSERT_FALSE(found.empty()) << run.trace;
  EXPECT_LT(found[0], 520) << "found before the menu";
  auto first = [&](int32_t number, int32_t from) {
    for (int32_t frame : runtrace::EventFramesIn(run.trace, "sound " + std::to_string(number)))
      if (frame >= from) return frame;
    return -1;
  };
  const int32_t world = first(1025, 521);
  ASSERT_EQ(world, 590) << run.trace;
  const int32_t hover = first(1027, world);
  ASSERT_GT(hover, world) << "the cursor rests on the link";
  EXPECT_LT(hover, 650);
  EXPECT_EQ(first(999, hover), 650) << "decide opens the list";
  EXPECT_EQ(first(1001, 651), 665) << "down moves to the meadow";
  EXPECT_EQ(first(999, 651), 680) << "decide asks";
  EXPECT_EQ(first(1001, 681), 700) << "up takes yes";
  EXPECT_EQ(first(999, 681), 720) << "and decide answers";
  const std::vector<int32_t> area = runtrace::EventFramesIn(run.trace, "area demo01");
  ASSERT_EQ(area.size(), 2u) << run.trace;
  EXPECT_GT(area[1], 720);
  float x = 0, y = 0;
  ASSERT_TRUE(LastPlace(run.trace, &x, &y));
  EXPECT_NEAR(x, -14.0f, 0.01f) << "the meadow's arrival point";
  EXPECT_NEAR(y, 10.0f, 0.01f);
}

// One run through the demo's menus: the store sells its potion, the backlog opens and closes
// with its sounds, and the map menu opens after them and shows the world map.
TEST_F(BootRun, DemoMenusTourReachesTheStoreTheBacklogAndTheMap) {
  UseSmallPicture();
  PixelsFrom(478);
  Shot tour;
  Play("tour_menus.txt", Path("tour.png"), Path("tour.txt"), 480, &tour);
  const int32_t bought = FrameOf(tour.trace, "shop buy 10 1 money 1450");
  const int32_t left = FrameOf(tour.trace, "shop close 5006");
  ASSERT_NE(bought, -1) << tour.trace;
  EXPECT_GT(left, bought);
  const std::vector<int32_t> opens = runtrace::EventFramesIn(tour.trace, "sound 1006", true);
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens.back(), 340) << "the backlog opens on the press";
  const std::vector<int32_t> closes = runtrace::EventFramesIn(tour.trace, "sound 1000", true);
  EXPECT_NE(std::find(closes.begin(), closes.end(), 360), closes.end()) << "and closes on cancel";
  EXPECT_EQ(FrameOf(tour.trace, "script WarpMenu"), 381);
  EXPECT_TRUE(Green(At(tour, 400, 200))) << Dump(tour, {{400, 200}});
  EXPECT_TRUE(Slate(At(tour, 300, 170))) << Dump(tour, {{300, 170}});
  EXPECT_TRUE(Fog(At(tour, 500, 125))) << Dump(tour, {{500, 125}});
}

}  // namespace
}  // namespace demo_map_views_test
