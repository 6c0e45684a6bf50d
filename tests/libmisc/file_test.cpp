#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hal/file.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/fake_assets.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint32_t> g_sleeps;
void CountSleep(uint32_t ms) { g_sleeps.push_back(ms); }

// The file system started on this thread, an empty cache, no assets, no data roots.
class FileApi : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    g_sleeps.clear();
    SetOpenRetrySleep(CountSleep);
  }
  void TearDown() override {
    fake_assets::Uninstall();
    ResetLibmiscArea();
    for (int i = 0; i < hal::kCaseFoldRootSlots; ++i) hal::SetCaseFoldRoot(i, nullptr);
  }

  std::string ReadAll(FileRecord* r) {
    std::string out(static_cast<size_t>(FileLength(r)), '\0');
    out.resize(static_cast<size_t>(FileRead(r, out.data(), 1, static_cast<int64_t>(out.size()))));
    return out;
  }

  TempDir dir_;
};

// Opens on another thread: the record's kind for files opened off the file-system thread.
int32_t SourceOpenedElsewhere(const std::string& path) {
  int32_t source = -1;
  std::thread([&] {
    FileRecord r;
    if (FileOpen(&r, path.c_str(), "rb")) source = r.source;
    FileClose(&r);
  }).join();
  return source;
}

}  // namespace

TEST_F(FileApi, DiskFilesReadSeekAndTell) {
  std::string path = dir_.Write("Chr/M0010.IT3", "0123456789");
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, path.c_str(), "rb"), 1);
  EXPECT_EQ(r.source, SourcePlainLocked);  // opened on the file-system thread
  EXPECT_STREQ(r.name, "m0010");
  EXPECT_EQ(FileLength(&r), 10);
  char buf[8] = {};
  EXPECT_EQ(FileRead(&r, buf, 2, 2), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(FileTell(&r), 4);
  EXPECT_EQ(FileSeek(&r, -2, 2), 8);
  EXPECT_FALSE(FileIsEof(&r));
  EXPECT_EQ(FileRead(&r, buf, 1, 8), 2);
  EXPECT_TRUE(FileIsEof(&r));
  EXPECT_EQ(FileSeek(&r, 100, 0), 10);  // clamped to the size
  EXPECT_EQ(FileSeek(&r, -100, 1), 0);
  EXPECT_EQ(FileRead(&r, buf, -1, 4), 0);
  EXPECT_EQ(FileClose(&r), 0);
  // Every operation on a closed record gives 0.
  EXPECT_EQ(FileRead(&r, buf, 1, 4), 0);
  EXPECT_EQ(FileLength(&r), 0);
  EXPECT_EQ(FileTell(&r), 0);
  EXPECT_FALSE(FileIsEof(&r));
  EXPECT_EQ(FileClose(&r), 0);

  EXPECT_EQ(SourceOpenedElsewhere(path), SourcePlain);
}

TEST_F(FileApi, MissingFilesFailAtOnceAndBusyOnesAreRetried) {
  FileRecord r;
  EXPECT_EQ(FileOpen(&r, dir_.Join("missing.bin").c_str(), "rb"), 0);
  EXPECT_EQ(FileOpen(&r, dir_.path().c_str(), "rb"), 0);  // a folder
  EXPECT_TRUE(g_sleeps.empty());
  EXPECT_EQ(r.open, 0);
  EXPECT_EQ(r.handle, -1);

  // A write into a missing folder is a failure worth retrying: 5 attempts, 100 ms apart.
  EXPECT_EQ(FileOpen(&r, dir_.Join("nofolder/out.bin").c_str(), "wb"), 0);
  EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{100, 100, 100, 100}));
  EXPECT_EQ(FileOpen(&r, nullptr, "rb"), 0);
  EXPECT_EQ(FileOpen(&r, "", "rb"), 0);
}

TEST_F(FileApi, WritesCreateTheFileButNeverOnDisc0) {
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, dir_.Join("new.bin").c_str(), "wb"), 1);
  EXPECT_EQ(r.source, SourcePlainLocked);
  FileClose(&r);
  EXPECT_TRUE(std::filesystem::exists(dir_.Join("new.bin")));
  EXPECT_EQ(FileOpen(&r, "DISC0:/save.bin", "w"), 0);
  EXPECT_EQ(FileOpen(&r, "disc0:save.bin", "W"), 0);
}

TEST_F(FileApi, CacheBlocksAreFoundByFileNameAndReadInPlace) {
  dir_.Write("Map/M01.BIN", "from disk");
  auto* block = static_cast<char*>(MemAlloc(10));
  std::memcpy(block, "0123456789", 10);
  ASSERT_EQ(FileCacheAdd("Map/M01.BIN", block, 10, 1), 0);

  FileRecord r;
  // Another folder, another case: the file name alone decides.
  ASSERT_EQ(FileOpen(&r, dir_.Join("other/folder/m01.bin").c_str(), "rb"), 1);
  EXPECT_EQ(r.source, SourceCacheBlock);
  EXPECT_STREQ(r.name, "m01");
  char buf[16] = {};
  EXPECT_EQ(FileRead(&r, buf, 4, 3), 10);  // 12 asked, 10 there
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_TRUE(FileIsEof(&r));
  EXPECT_EQ(FileSizeByName("x/M01.bin"), 10);
  EXPECT_TRUE(FileIsInMemory("m01.bin"));
  EXPECT_TRUE(FileExists("somewhere/m01.bin"));
  EXPECT_EQ(FileClose(&r), 2);  // the slot (1) + 1
  EXPECT_EQ(FileCacheRemove("m01.bin"), 1);

  // Gone from the cache: the disk file is read again.
  ASSERT_EQ(FileOpen(&r, dir_.Join("Map/M01.BIN").c_str(), "rb"), 1);
  EXPECT_EQ(ReadAll(&r), "from disk");
  FileClose(&r);
  EXPECT_FALSE(FileIsInMemory(dir_.Join("Map/M01.BIN").c_str()));
}

TEST_F(FileApi, CacheBlockSeeksAreClampedAndReadsNeverGoOutside) {
  static const char kBlock[] = "abcdefghij";
  FileCacheSetSlot("blk.bin", 10, const_cast<char*>(kBlock), 0);
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, "blk.bin", "rb"), 1);
  EXPECT_EQ(r.open, 1);  // slot 0 + 1
  char buf[16];
  const struct {
    int64_t offset;
    int32_t origin;
    int64_t expected;
  } seeks[] = {{-100, 0, 0}, {4, 0, 4},  {3, 1, 7},  {100, 1, 10}, {-100, 1, 0},
               {5, 2, 10},  {-3, 2, 7}, {-100, 2, 0}, {2, 9, 2}};
  for (const auto& s : seeks) {
    FileSeek(&r, 4, 0);  // each case starts at 4
    EXPECT_EQ(FileSeek(&r, s.offset, s.origin), s.expected) << s.offset << "/" << s.origin;
    EXPECT_EQ(FileTell(&r), s.expected);
    EXPECT_EQ(FileRead(&r, buf, 1, 16), 10 - s.expected);
  }
  EXPECT_EQ(FileClose(&r), 1);
  FileCacheClearSlot(0);
}

TEST_F(FileApi, MemoryAssetsAndArchiveRanges) {
  fake_assets::Install();
  static const uint8_t kData[] = {'m', 'e', 'm', 'o', 'r', 'y'};
  int32_t mem = fake_assets::AddMemory("asset/mem.bin", kData, 6);
  std::string archive = dir_.Write("subast99.xai", "HEADER....0123456789TAIL");
  int32_t range = fake_assets::AddRange("asset/range.bin", archive, 10, 20);
  dir_.Write("asset/range.bin", "the disk file");

  FileRecord r;
  ASSERT_EQ(FileOpen(&r, "asset/mem.bin", "rb"), 1);
  EXPECT_EQ(r.source, SourceMemoryAsset);
  EXPECT_EQ(fake_assets::UseCount(mem), 1);
  EXPECT_EQ(FileSeek(&r, -100, 0), 0);
  EXPECT_EQ(FileSeek(&r, 0, 2), 6);
  EXPECT_EQ(FileSeek(&r, 2, 0), 2);
  char buf[16] = {};
  EXPECT_EQ(FileRead(&r, buf, 1, 16), 4);
  EXPECT_EQ(std::string(buf, 4), "mory");
  EXPECT_EQ(FileRead(&r, nullptr, 1, 16), 0);
  FileClose(&r);
  EXPECT_EQ(fake_assets::UseCount(mem), 0);

  ASSERT_EQ(FileOpen(&r, "asset/range.bin", "rb"), 1);
  EXPECT_EQ(r.source, SourceArchiveRange);
  EXPECT_STREQ(r.name, "range");
  EXPECT_EQ(fake_assets::OpenCount(range), 1);
  EXPECT_EQ(FileLength(&r), 10);
  EXPECT_EQ(FileTell(&r), 0);
  EXPECT_EQ(FileRead(&r, buf, 1, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(FileSeek(&r, 100, 1), 10);
  EXPECT_TRUE(FileIsEof(&r));
  EXPECT_EQ(FileSeek(&r, -3, 2), 7);
  EXPECT_EQ(FileRead(&r, buf, 1, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  FileClose(&r);
  EXPECT_EQ(fake_assets::OpenCount(range), 0);

  // Flag 2 skips the assets: the disk file of that name.
  ASSERT_EQ(FileOpen(&r, dir_.Join("asset/range.bin").c_str(), "rb", 2), 1);
  EXPECT_EQ(ReadAll(&r), "the disk file");
  FileClose(&r);

  // An archive that cannot be opened gives the count back.
  int32_t broken = fake_assets::AddRange("asset/broken.bin", dir_.Join("gone.xai"), 0, 4);
  EXPECT_EQ(FileOpen(&r, "asset/broken.bin", "rb"), 0);
  EXPECT_EQ(fake_assets::OpenCount(broken), 0);

  EXPECT_EQ(FileSizeByName("asset/range.bin"), 10);
  EXPECT_TRUE(FileExists("asset/mem.bin"));
  EXPECT_TRUE(FileIsInMemory("asset/mem.bin"));
  EXPECT_FALSE(FileIsInMemory("asset/range.bin"));
}

TEST_F(FileApi, NameQueries) {
  dir_.Write("data/a.bin", "12345");
  dir_.MakeFolder("folder");
  EXPECT_EQ(FileSizeByName(dir_.Join("data/a.bin").c_str()), 5);
  EXPECT_EQ(FileSizeByName(dir_.Join("data/none.bin").c_str()), 0);
  EXPECT_TRUE(FileExists(dir_.Join("data/a.bin").c_str()));
  EXPECT_TRUE(FileExists((dir_.Join("folder") + "//").c_str()));  // a folder with trailing slashes
  EXPECT_FALSE(FileExists(dir_.Join("none").c_str()));
  EXPECT_FALSE(FileIsInMemory(dir_.Join("data/a.bin").c_str()));
  EXPECT_FALSE(DiskFileExists(std::string(300, 'a').c_str()));
}

TEST_F(FileApi, ContentPaths) {
  SetContentFolder("/game/debug\\dlc");
  const struct {
    const char* path;
    bool content;
  } cases[] = {
      {"/game/debug/dlc/0123456789abcdef/text/a.tbb", true},
      {"/GAME/Debug/DLC/0123456789abcdef\\a", true},
      {"/game/debug/dlc/0123456789abcde/a", false},    // 15-character id
      {"/game/debug/dlc/0123456789abcdefg/a", false},  // 17
      {"/game/debug/dlc/0123456789abcdef", false},     // nothing after the id
      {"/game/debug/dlc", false},
      {"/game/other/0123456789abcdef/a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsContentPath(c.path), c.content) << c.path;

  // Content files are read under the plain-file lock.
  TempDir content("content");
  SetContentFolder(content.path().c_str());
  std::string path = content.Write("fedcba9876543210/text/t.csv", "csv");
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, path.c_str(), "rb"), 1);
  EXPECT_EQ(r.source, SourceContentPlain);
  FileClose(&r);
  SetContentFolder("");
  EXPECT_FALSE(IsContentPath(path.c_str()));
}

TEST_F(FileApi, DataPathsMatchFilesInAnyCaseBelowTheRoot) {
  TempDir data("Velmarch-Root");
  data.Write("Text/T_Item.TBB", "items");
  std::unique_ptr<PathState> paths(new PathState());
  PathStateClear(paths.get());
  InstallPathState(paths.get());
  PathStateSetAllFolders(paths.get(), (data.path() + "/").c_str());

  FileRecord r;
  ASSERT_EQ(FileOpen(&r, DataPath(paths.get(), "text/t_item.tbb"), "rb"), 1);
  EXPECT_EQ(ReadAll(&r), "items");
  FileClose(&r);
  ASSERT_EQ(FileOpen(&r, RootPath("TEXT/t_ITEM.tbb"), "rb"), 1);
  FileClose(&r);
  EXPECT_TRUE(FileExists(DataPath(paths.get(), "TEXT")));
  EXPECT_EQ(FileSizeByName(RootPath("text/t_item.TBB")), 5);

  // A new file below the root gets a lower-case name in the existing folder; the root keeps its case.
  ASSERT_EQ(FileOpen(&r, DataPath(paths.get(), "TEXT/New.Dat"), "wb"), 1);
  FileClose(&r);
  EXPECT_TRUE(std::filesystem::exists(data.Join("Text/new.dat")));
}

TEST_F(FileApi, OverLongPathsAreRefused) {
  FileRecord r;
  std::string name = dir_.path() + "/" + std::string(300, 'a');
  std::string out = CaptureStdout([&] { EXPECT_EQ(FileOpen(&r, name.c_str(), "rb"), 0); });
  EXPECT_NE(out.find("!Err! path nagasugi"), std::string::npos);
}

TEST(FileApiUnstarted, LockedOperationsLogArienfile) {
  TempDir dir;
  FileRecord r;
  std::string out = CaptureStdout([&] {
    ASSERT_EQ(FileOpen(&r, dir.Join("w.bin").c_str(), "wb"), 1);
    FileClose(&r);
  });
  EXPECT_NE(out.find("!Err! arienfile\n"), std::string::npos);
}
