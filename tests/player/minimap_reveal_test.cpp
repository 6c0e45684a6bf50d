// The player's reveal on the current map's own exploration grid: the cells around the player
// on map 1's block of bits (not the default 16 x 16 grid), the map's seal region recounted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "field/field_map.h"
#include "field/map_model_ops.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/map_state.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "player/player_internal.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/minimap_table.h"

namespace minimap_reveal_test {
namespace {

void Word(std::vector<uint8_t>* out, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One region of map 1: one floor, a 4 x 4 block mask, all sixteen blocks in it.
std::vector<uint8_t> OneRegionOfMap1() {
  std::vector<uint8_t> bytes;
  for (uint32_t v : {0x52534D4Du, 0x00010000u, 1u, 4u}) Word(&bytes, v);
  for (uint32_t v : {1u, 0u, 0u, 0u, 1u, 4u, 16u, 0u}) Word(&bytes, v);
  for (int32_t i = 0; i < 4; ++i) bytes.push_back(0x0F);
  Word(&bytes, 0x00464F45u);
  return bytes;
}

class MinimapReveal : public testing::Test {
 protected:
  MinimapReveal() : dir_("MinimapReveal"), context_(new GameContext()), scene_(new GameScene()) {}
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    dir_.Write("text/mapmmsr.dat", OneRegionOfMap1());
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    LoadSealRegionData();
    // The map list row of map 1: floor step 1, one floor.
    entry_.mapId = 1;
    entry_.number = 1;
    entry_.invScale = 1.0f;
    entry_.textCount = 1;
    for (const char*& t : entry_.texts) t = "";
    entry_.text6 = "";
    context_->minimap->entries = &entry_;
    context_->minimap->count = 1;
    context_->scene = scene_.get();
    scene_->context = context_.get();
    field_.context = context_.get();
    field_.map.mapListRow = 0;
    field_.map.mapId = 1;
    std::strcpy(field_.areaName, "Demo Field");
    // The grid a 64-unit ground gives: origin -50, 100 units (16 cells) each way.
    field_.mapModels.grid = MinimapGrid{-50.0f, -50.0f, 100.0f, 100.0f, 0, 0};
    scene_->field = &field_;
    GetCharaArea().game = context_.get();
    MapServices& s = GetMapServices();
    s.exploreBits = scene_->save.exploration;
    s.exploreBytes = static_cast<int64_t>(sizeof scene_->save.exploration);
    s.mapList = [](int32_t mapId, MapListInfo* out) {
      if (mapId != 1) return false;
      *out = MapListInfo{1, 1};
      return true;
    };
  }
  void TearDown() override {
    GetCharaArea().game = nullptr;
    context_->minimap->entries = nullptr;
    context_->minimap->count = 0;
    FreeSealRegionData();
    GetMapServices() = MapServices{};
  }
  bool Bit(int64_t n) const { return (scene_->save.exploration[n / 8] >> (n % 8)) & 1; }
  int32_t SetBits(int64_t from, int64_t to) const {
    int32_t n = 0;
    for (int64_t i = from; i < to; ++i) n += Bit(i);
    return n;
  }

  TempDir dir_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  FieldScene field_{};
  MinimapEntry entry_{};
};

TEST_F(MinimapReveal, WalkingSetsMap1sBitsAndCountsItsRegion) {
  EXPECT_FALSE(IsSealRegionVisited(1));  // the load's count: nothing explored
  EXPECT_FALSE(IsSealRegionDirty(1, 0));
  const Vec4 centre{0.0f, 0.0f, 0.0f, 1.0f};
  player::RevealAround(&centre, 12.5f);
  // Map 1's block starts at bit 1280; the field's centre is cell (8, 8) of 16-bit rows.
  constexpr int64_t kStart = 1 * 1024 + 256;
  EXPECT_TRUE(Bit(kStart + 8 * 16 + 8));
  EXPECT_EQ(SetBits(kStart, kStart + 16 * 16), 21);  // the 5 x 5 disk without its corners
  EXPECT_EQ(SetBits(0, 256), 0) << "the default grid stays untouched";
  // The region was marked and recounted by the reveal itself.
  EXPECT_FALSE(IsSealRegionDirty(1, 0));
  EXPECT_TRUE(IsSealRegionVisited(1));
  // Cells 6..10 each way: the four blocks round the centre.
  EXPECT_FLOAT_EQ(GetSealRegionRatio(1), 4.0f / 16.0f);

  // (-37.5, 37.5) is cell (2, 2), the top row counted first: block (0, 0) only.
  const Vec4 corner{-37.5f, 37.5f, 0.0f, 1.0f};
  player::RevealAround(&corner, 6.25f);
  EXPECT_TRUE(Bit(kStart + 2 * 16 + 2));
  EXPECT_FLOAT_EQ(GetSealRegionRatio(1), 5.0f / 16.0f);
}

// The map's own record as the reveal and the HUD's test read it; with no field, none.
TEST_F(MinimapReveal, TheCurrentMapRecordCarriesTheGridAndFloors) {
  MinimapMap map{};
  ASSERT_TRUE(CurrentMinimapMap(&field_, &map));
  EXPECT_STREQ(map.areaKey, "Demo Field");
  EXPECT_EQ(map.mapNumber, 1);
  EXPECT_EQ(map.layerStride, 1);
  EXPECT_EQ(map.layerCount, 1);
  EXPECT_EQ(map.originX, -50.0f);
  EXPECT_EQ(map.width, 100.0f);
  EXPECT_FALSE(CurrentMinimapMap(nullptr, &map));
  // Without a field the reveal falls back on the default grid.
  scene_->field = nullptr;
  const Vec4 centre{0.0f, 0.0f, 0.0f, 1.0f};
  player::RevealAround(&centre, 6.25f);
  EXPECT_TRUE(Bit(8 * 16 + 8));
}

}  // namespace
}  // namespace minimap_reveal_test
