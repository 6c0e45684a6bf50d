// The map's seal regions as tbbc --sealregions writes them, read back by the game's loader and
// counted against exploration bits; and the demo folder's regions over the demo field's ground.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/files.h"
#include "game/game_area_reset.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The exploration bits of maps with one entry in a fixed map list: map 1 one floor, map 2 two
// floors three maps apart.
class SealRegionFiles : public testing::Test {
 protected:
  SealRegionFiles() : dir_("SealRegions"), explore_(1024, 0) {}
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    MapServices& s = GetMapServices();
    s.exploreBits = explore_.data();
    s.exploreBytes = static_cast<int64_t>(explore_.size());
    s.mapList = [](int32_t mapId, MapListInfo* out) {
      if (mapId == 1) *out = MapListInfo{1, 1};
      else if (mapId == 2) *out = MapListInfo{2, 3};
      else return false;
      return true;
    };
  }
  void TearDown() override {
    FreeSealRegionData();
    ResetGameArea();
    GetMapServices() = MapServices{};
  }
  // Runs tbbc on the arguments (paths below the folder when relative); its messages go to the log.
  int Tbbc(std::initializer_list<std::string> arguments) {
    std::string command = Quoted(VELMARCH_TBBC);
    for (const std::string& a : arguments) {
      command += ' ';
      command += Quoted(a.rfind("--", 0) == 0 ? a : dir_.Join(a));
    }
    command += " 2> ";
    command += Quoted(dir_.Join("log"));
    return std::system(command.c_str());
  }
  static std::string Quoted(const std::string& s) {
    std::string q(1, '"');
    q += s;
    q += '"';
    return q;
  }
  std::string TbbcLog() {
    std::string text;
    tools::ReadFile(dir_.Join("log"), &text);
    return text;
  }
  void Explore(int32_t map, int32_t stride, int32_t floor, int32_t rowBits, int32_t row, int32_t column) {
    const int32_t bit = (map + floor * stride) * 1024 + 256 + row * rowBits + column;
    explore_[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  TempDir dir_;
  std::vector<uint8_t> explore_;
};

// Map 2: two floors of two rows, the widest row ten blocks (two bytes); map 5: one block.
const char kTwoRegions[] =
    "// map, three kept words, floors\n"
    "region,2,7,8,9,2\n"
    "mask,#.\n"
    "mask,.#\n"
    "mask,........##\n"
    "mask,#\n"
    "\n"
    "region,5,0,0,0,1\n"
    "mask,#\n";

TEST_F(SealRegionFiles, WrittenRegionsLoadAndCountTheirBlocksFromTheTopRowDown) {
  dir_.Write("src.csv", std::string(kTwoRegions));
  // Map 2 spans 250 x 50 world units: 40 grid bits a row, 8 rows (two block rows).
  dir_.Write("range.csv", std::string("2,0,0,0,250,50,10\n"));
  ASSERT_EQ(Tbbc({"--sealregions", "src.csv", "text/mapmmsr.dat"}), 0)
      << TbbcLog();
  ASSERT_EQ(Tbbc({"range.csv", "text/maprange.tbb"}), 0);
  PathStateSetAllFolders(GetPathState(), dir_.path().c_str());

  EXPECT_EQ(CaptureStdout([] { LoadSealRegionData(); }), "");
  const SealRegionData& data = GetSealRegionData();
  ASSERT_EQ(data.count, 2);
  const SealRegion& a = data.regions[0];
  EXPECT_EQ(a.mapId, 2);
  EXPECT_EQ(a.words[0], 7);
  EXPECT_EQ(a.words[2], 9);
  EXPECT_EQ(a.maskWidth, 2);
  EXPECT_EQ(a.maskHeight, 2);
  EXPECT_EQ(a.blockTotal, 5);
  EXPECT_EQ(a.maskOffset, 0);
  const SealRegion& b = data.regions[1];
  EXPECT_EQ(b.mapId, 5);
  EXPECT_EQ(b.maskWidth, 1);
  EXPECT_EQ(b.maskHeight, 1);
  EXPECT_EQ(b.blockTotal, 1);
  EXPECT_EQ(b.maskOffset, 8);
  // Each floor's bottom row is stored first; the first block is bit 0.
  const std::vector<uint8_t> pool(data.maskPool, data.maskPool + data.maskSize);
  EXPECT_EQ(pool, (std::vector<uint8_t>{0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x01}));

  EXPECT_FALSE(IsSealRegionVisited(2));
  Explore(2, 3, 0, 40, 1, 5);  // floor 0, top block row, block 1: not in the region
  MarkSealRegionChanged(2);
  EXPECT_FALSE(IsSealRegionVisited(2));
  Explore(2, 3, 1, 40, 2, 37);  // floor 1, top block row, block 9
  MarkSealRegionChanged(2);
  EXPECT_TRUE(IsSealRegionVisited(2));
  EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.2f);
  Explore(2, 3, 0, 40, 7, 6);  // floor 0, bottom block row, block 1
  MarkSealRegionChanged(2);
  EXPECT_FLOAT_EQ(GetSealRegionRatio(2), 0.4f);
}

// A written file whose second region is made to point past the mask pool: the loader keeps the
// first region and logs the second.
TEST_F(SealRegionFiles, AMaskOffsetPastThePoolIsRefused) {
  dir_.Write("src.csv", std::string(kTwoRegions));
  const std::string out = dir_.Join("text/mapmmsr.dat");
  ASSERT_EQ(Tbbc({"--sealregions", "src.csv", "text/mapmmsr.dat"}), 0) << TbbcLog();
  std::vector<uint8_t> bytes = ReadWholeFile(out);
  ASSERT_EQ(bytes.size(), 16u + 64u + 9u + 4u);
  bytes[16 + 32 + 28] = 9;  // region 1's mask offset: the pool's size
  dir_.Write("text/mapmmsr.dat", bytes);
  PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
  EXPECT_EQ(CaptureStdout([] { LoadSealRegionData(); }), "!Err! MinimapSealRegionData region 1 mask out of the pool.\n\n");
  ASSERT_EQ(GetSealRegionData().count, 1);
  EXPECT_EQ(GetSealRegionData().regions[0].mapId, 2);
  EXPECT_FALSE(IsSealRegionVisited(5));
}

TEST_F(SealRegionFiles, MalformedSourcesAreRefusedWithTheirRow) {
  struct Case {
    const char* what;
    const char* source;
    const char* message;
  } const cases[] = {
      {"mask first", "mask,#\n", "row 1: a mask row before any region"},
      {"other character", "region,1,0,0,0,1\nmask,#x\n", "row 2: a mask row is one cell of '#' and '.'"},
      {"rows not whole floors", "region,1,0,0,0,2\nmask,#\nmask,#\nmask,#\n",
       "row 1: the region's mask rows are not a whole number of its floors"},
      {"region without rows", "region,1,0,0,0,1\nregion,2,0,0,0,1\nmask,#\n",
       "row 1: the region's mask rows are not a whole number of its floors"},
      {"no floors", "region,1,0,0,0,0\nmask,#\n", "row 1: a region has at least one floor"},
      {"word no number", "region,1,x,0,0,1\nmask,#\n", "row 1: cell 3 is no number"},
      {"short region", "region,1,0,0,0\nmask,#\n", "row 1: a region has 6 cells"},
      {"unknown row", "regoin,1,0,0,0,1\n", "row 1: a row is \"region\" or \"mask\""},
      {"only comments", "// none\n", "no regions"},
      {"only dots", "region,1,0,0,0,1\nmask,\n", "row 1: the region's mask is empty or too large"},
  };
  const std::string out = dir_.Join("out.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("src.csv", std::string(c.source));
    fs::remove(out);
    EXPECT_NE(Tbbc({"--sealregions", "src.csv", "out.dat"}), 0);
    EXPECT_NE(TbbcLog().find(c.message), std::string::npos) << TbbcLog();
    EXPECT_FALSE(fs::exists(out));
  }
}

// The demo field's region is the sixteen blocks under its ground (cells 11..21 of its 32 x 32
// grid): a walk over all the ground explores all of it, cells off the ground count for nothing.
TEST_F(SealRegionFiles, TheDemoFieldsRegionCoversItsGround) {
  PathStateSetAllFolders(GetPathState(), VELMARCH_DEMO_DIR);
  EXPECT_EQ(CaptureStdout([] { LoadSealRegionData(); }), "");
  const SealRegionData& data = GetSealRegionData();
  ASSERT_EQ(data.count, 1);
  const SealRegion& r = data.regions[0];
  EXPECT_EQ(r.mapId, 1);
  EXPECT_EQ(r.maskWidth, 1);
  EXPECT_EQ(r.maskHeight, 4);
  EXPECT_EQ(r.blockTotal, 16);

  // The page is 16 x 16 cells, rows of 16 bits.
  EXPECT_FALSE(IsSealRegionVisited(1));
  Explore(1, 1, 0, 16, 8, 8);  // the field's centre
  MarkSealRegionChanged(1);
  EXPECT_TRUE(IsSealRegionVisited(1));
  EXPECT_FLOAT_EQ(GetSealRegionRatio(1), 1.0f / 16.0f);
  // The ground covers cells 3..13 on both axes: walking all of it explores every block.
  for (int32_t row = 3; row <= 13; ++row)
    for (int32_t column = 3; column <= 13; ++column) Explore(1, 1, 0, 16, row, column);
  MarkSealRegionChanged(1);
  EXPECT_FLOAT_EQ(GetSealRegionRatio(1), 1.0f);
}

}  // namespace
