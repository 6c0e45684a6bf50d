#include "table/content_packs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmisc/filecache.h"
#include "script_test_support.h"
#include "support/capture.h"
#include "support/game_table_fakes.h"
#include "support/game_table_writers.h"

namespace content_packs_test {
namespace {

using game_tables::PackId;

// A data folder with packs, the symbols the item rows use, and a registry over fakes.
struct Packs : ScriptTexts {
  Packs() {
    dir.Write("script/kinds.scp", game_tables::Lines({"#define KIND_KEY 0x4000"}));
    dir.Write("script/inccc.scp", game_tables::Lines({"#include \"script/kinds.scp\""}));
  }
  ~Packs() { DlcRegistryFree(&registry); }
  std::string PackFile(int32_t n, const std::string& name) const {
    return dir.path() + "/debug/dlc/" + PackId(n) + "/" + name;
  }
  std::string PatchFile(int32_t n, const std::string& name) const {
    return dir.path() + "/dlcpatch/" + PackId(n) + "/" + name;
  }
  void Scan() {
    DlcRegistryInit(&registry, dir.path().c_str(), manager.get(), items.Access(), assets.Access());
    EXPECT_EQ(DlcPackScan(&registry), kDlcPackSlots);
  }
  FakeItemTable items;
  FakePackAssets assets;
  DlcRegistry registry{};
};

}  // namespace

// Pack 1 from its folder, pack 2 from its patch, pack 3 only patched (absent), and their items
// read into the item table by category. Pack 2's patch is longer than its own info file: the
// text buffer is sized by the file read, so nothing is cut.
TEST(ContentPacks, ScanReadsPackAndPatchInfoAndAddsTheirItems) {
  Packs p;
  p.dir.Write("debug/dlc/" + PackId(1) + "/init.txt",
              "  // a comment\r\n\r\n\t101,N0001,Sword,,,,0x2000,4\r\n\"// quoted comment\r\n102,N0001,Herb,,,,1,0\n");
  p.dir.Write("debug/dlc/" + PackId(2) + "/init.txt", "200,N0002,Old,,,,1,0\r\n");
  p.dir.Write("dlcpatch/" + PackId(2) + "/init.txt", "201,N0002,Cape,,,,KIND_KEY,4\r\n0,N0002,Zero,,,,1,0\r\n");
  p.dir.Write("dlcpatch/" + PackId(3) + "/init.txt", "300,N0003,Ghost,,,,1,0\r\n");
  p.dir.MakeFolder("debug/dlc/" + PackId(4));
  p.Scan();

  struct Expect {
    int32_t slot;
    int32_t state;
    int32_t source;
  } const expected[] = {{0, kDlcFolderAbsent, 0}, {1, kDlcPresent, 1}, {2, kDlcPresent, 2},
                        {3, kDlcFolderAbsent, 0}, {4, kDlcAbsent, 0},  {250, kDlcFolderAbsent, 0}};
  for (const Expect& e : expected) {
    const DlcPackEntry& entry = p.registry.entries[e.slot];
    EXPECT_EQ(std::string(entry.id), PackId(e.slot));
    EXPECT_EQ(entry.state, e.state) << e.slot;
    EXPECT_EQ(entry.source, e.source) << e.slot;
    EXPECT_EQ(entry.mountHandle, 0);
  }
  EXPECT_STREQ(p.registry.text,
               "101,N0001,Sword,,,,0x2000,4\r\n102,N0001,Herb,,,,1,0\r\n"
               "201,N0002,Cape,,,,KIND_KEY,4\r\n0,N0002,Zero,,,,1,0\r\n");
  EXPECT_EQ(p.registry.table.rows, 4);
  // The slot items get sub-kind 7 (what the equipment merge looks for); the others a detail.
  EXPECT_EQ(p.items.items[101].subKind, 7);
  EXPECT_EQ(p.items.items[201].subKind, 7);
  EXPECT_EQ(p.items.items[201].code, "N0002");
  EXPECT_EQ(p.items.items[102].subKind, 0);
  ASSERT_EQ(p.items.detailReads.size(), 1u);
  EXPECT_EQ(p.items.detailReads[0], (std::pair<uint32_t, int32_t>(1, 102)));
  EXPECT_EQ(p.items.items[200].code, "");  // the patch replaced its text
  EXPECT_EQ(p.items.items[300].code, "");  // a patch alone is no pack
  EXPECT_EQ(p.items.rebuilds, 1);
  // Each detail lies in the block: the 56-byte ones first (two rows counted, the item-0 row
  // among them), then the 8-byte slots from the next multiple of 16.
  const auto* base = p.registry.details;
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(p.items.items[102].detail), base);
  EXPECT_EQ(static_cast<uint8_t*>(p.items.items[101].detail), base + 112);
  EXPECT_EQ(static_cast<uint8_t*>(p.items.items[201].detail), base + 120);
  EXPECT_EQ(p.registry.detailSize, 112 + 16);
}

TEST(ContentPacks, MountsFindTheArchiveBySourceAndReleaseTheFormerMount) {
  Packs p;
  p.dir.Write("debug/dlc/" + PackId(1) + "/init.txt", "101,N0001,Sword,,,,0x2000,4\r\n");
  p.dir.Write("debug/dlc/" + PackId(2) + "/init.txt", "");
  p.dir.Write("dlcpatch/" + PackId(2) + "/init.txt", "");
  p.assets.archives[p.PackFile(1, "dlc.xai")] = {};
  p.assets.archives[p.PatchFile(2, "dlc.xai")] = {};
  p.Scan();

  EXPECT_EQ(DlcPackFind(&p.registry, "di09zevor00n0001"), &p.registry.entries[1]);
  EXPECT_EQ(DlcPackFind(&p.registry, "DI09ZEVOR00N0001 and more"), &p.registry.entries[1]);
  EXPECT_EQ(DlcPackFind(&p.registry, "DI09ZEVOR00N0999"), nullptr);

  const int32_t first = DlcPackMount(&p.registry, PackId(2).c_str());
  EXPECT_NE(first, 0);
  const int32_t second = DlcPackMount(&p.registry, PackId(2).c_str());
  EXPECT_NE(second, first);
  EXPECT_EQ(DlcPackMount(&p.registry, PackId(3).c_str()), 0);  // absent: no mount asked
  const std::vector<std::string> log = {"mount " + p.PatchFile(2, "dlc.xai"), "release " + std::to_string(first),
                                        "mount " + p.PatchFile(2, "dlc.xai")};
  EXPECT_EQ(p.assets.log, log);

  // Items: mounted 1, absent or failed -1, outside the pack items or without code 0.
  p.items.items[5].code = "N0001";
  p.items.items[6].code = "N0007";
  EXPECT_EQ(MountItemPack(&p.registry, 5), 1);
  EXPECT_NE(p.registry.entries[1].mountHandle, 0);
  UnmountItemPack(&p.registry, 5);
  EXPECT_EQ(p.registry.entries[1].mountHandle, 0);
  EXPECT_EQ(MountItemPack(&p.registry, 6), -1);
  EXPECT_EQ(MountItemPack(&p.registry, 7), 0);
  EXPECT_EQ(MountItemPack(&p.registry, 1000), 0);
  EXPECT_EQ(MountItemPack(&p.registry, -1), 0);
  p.assets.failMounts = true;
  EXPECT_EQ(MountItemPack(&p.registry, 5), -1);
  EXPECT_EQ(p.registry.entries[1].mountHandle, 0);
}

TEST(ContentPacks, InfoTextKeepsDataLinesAndCutsAtItsCapacity) {
  struct Case {
    const char* what;
    std::string in;
    int32_t capacity;
    const char* out;
    bool over;
  } const cases[] = {
      {"lines end with CR LF", "a,b\nc\r\n", 64, "a,b\r\nc\r\n", false},
      {"blanks, comments and empty lines go", " \t// x\r\n\r\n   \r\n\"//y\r\n  d\r\n", 64, "d\r\n", false},
      {"only comments add nothing", "//1\r\n//2\r\n", 64, "", false},
      {"a NUL ends the text", std::string("e\0f\r\n", 5), 64, "e\r\n", false},
      {"no final line end", "g", 4, "g\r\n", false},
      {"cut at the capacity", "hij\r\nklm\r\n", 7, "hij\r\nk", true},
  };
  for (const Case& c : cases) {
    std::vector<char> out(static_cast<size_t>(c.capacity), '#');
    int32_t n = 0;
    const std::string log = CaptureStdout([&] {
      n = ReadDlcInfoText(out.data(), c.capacity, c.in.data(), static_cast<int64_t>(c.in.size()));
    });
    EXPECT_STREQ(out.data(), c.out) << c.what;
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.out).size())) << c.what;
    EXPECT_EQ(log.find("addcont init text size over\n") != std::string::npos, c.over) << c.what;
  }
}
}  // namespace content_packs_test
