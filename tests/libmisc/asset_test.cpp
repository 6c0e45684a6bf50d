#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hal/thread.h"
#include "libmisc/asset.h"
#include "libmisc/commandcue.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "support/capture.h"
#include "support/file_api.h"
#include "support/temp_dir.h"
#include "writers/xai_writer.h"

using xai::Bytes;

namespace asset_test {
namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Numbered(const char* head, int i, const char* tail) {
  std::string out(head);
  out.append(std::to_string(i));
  out.append(tail);
  return out;
}

// The file system started with the asset manager behind the file API.
class Assets : public testing::Test {
 protected:
  void SetUp() override {
    AssetManagerInstall();
    CaptureStdout([] { FileSystemStart(); });
  }
  void TearDown() override { ResetLibmiscArea(); }

  // Writes an archive under data/ and returns its path.
  std::string Archive(const std::string& name, const std::vector<xai::File>& files, const xai::Options& o = {}) {
    return dir_.Write("data/" + name, xai::Build(files, o));
  }
  std::string Data(const std::string& rest) const { return dir_.Join("data/" + rest); }

  // The whole file as the file API reads it; "<none>" when it does not open.
  std::string Read(const std::string& path, int32_t* source = nullptr) { return ReadThroughFileApi(path, source); }

  TempDir dir_{"Assets"};
};

std::vector<xai::File> ManyFiles(int n) {
  std::vector<xai::File> files;
  for (int i = 0; i < n; ++i)
    files.push_back({Numbered("dir", i % 3, "/") + Numbered("File", i, ".bin"), B(Numbered("payload ", i, ""))});
  return files;
}

}  // namespace

TEST(AssetNames, HashAndCaseInsensitiveCompare) {
  EXPECT_EQ(AssetNameHash(""), 0u);
  EXPECT_EQ(AssetNameHash("a"), 97u);
  EXPECT_EQ(AssetNameHash("ab"), (97u * 33u) ^ 98u);
  EXPECT_EQ(AssetNameHash("A/B.TXT"), AssetNameHash("a/b.txt"));
  // A Shift-JIS pair keeps its trail byte even where it looks like a capital letter.
  EXPECT_EQ(AssetNameHash("\x83\x41" "B"), (((0u * 33u) ^ 0x83u) * 33u ^ 0x41u) * 33u ^ 'b');

  EXPECT_EQ(CompareNoCase("Data/", "data/x", 5), 0);
  EXPECT_LT(CompareNoCase("abc", "abd", 3), 0);
  EXPECT_EQ(CompareNoCase("abc", "abd", 2), 0);
  EXPECT_NE(CompareNoCase("abc/", "ab", 4), 0);  // a shorter text differs at its terminator
  EXPECT_EQ(CompareNoCase("ab", "AB", 10), 0);   // stops at the terminator
}

TEST_F(Assets, MountedEntriesOpenThroughTheFileApi) {
  Archive("pack.xai", ManyFiles(40));
  const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, false, true);
  ASSERT_GE(h, 4096);

  // Every entry is found through the search tree, in any letter case.
  for (int i = 0; i < 40; ++i) {
    const std::string name = Numbered("dir", i % 3, "/") + Numbered("File", i, ".bin");
    int32_t source = -1;
    EXPECT_EQ(Read(Data(name), &source), Numbered("payload ", i, "")) << name;
    EXPECT_EQ(source, SourceArchiveRange);
  }
  EXPECT_EQ(Read(Data("DIR1/FILE4.BIN")), "payload 4");
  EXPECT_EQ(FileSizeByName(Data("dir2/file5.bin").c_str()), 9);
  EXPECT_TRUE(FileExists(Data("dir0/file0.bin").c_str()));
  EXPECT_FALSE(FileIsInMemory(Data("dir0/file0.bin").c_str()));
  EXPECT_FALSE(FileExists(Data("dir0/file1.bin").c_str()));
  // The mount prefix alone names nothing, and neither does a path outside it.
  AssetFound found{};
  EXPECT_FALSE(AssetFindEntry(dir_.Join("data/").c_str(), &found));
  EXPECT_FALSE(AssetFindEntry(dir_.Join("dir0/file0.bin").c_str(), &found));
  ASSERT_TRUE(AssetFindEntry(Data("dir0/../dir1/file1.bin").c_str(), &found));  // normalised first
  EXPECT_EQ(found.handle, h);
  EXPECT_EQ(found.size, 9);

  EXPECT_TRUE(AssetUnmount(h, true));
  EXPECT_EQ(Read(Data("dir1/file1.bin")), "<none>");
  EXPECT_FALSE(AssetUnmount(h, true));  // the handle is gone
}

TEST_F(Assets, AGivenPrefixReplacesTheArchiveFolder) {
  Archive("pack.xai", {{"a/b.txt", B("abc")}});
  const std::string prefix = dir_.Join("root");  // '/' is added
  const int32_t h = AssetMount(Data("pack.xai").c_str(), prefix.c_str(), false, true);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Read(dir_.Join("root/a/b.txt")), "abc");
  EXPECT_EQ(Read(Data("a/b.txt")), "<none>");
  EXPECT_EQ(Read(dir_.Join("rootx/a/b.txt")), "<none>");
}

TEST_F(Assets, LoadedArchivesServeFromMemoryAndStayWhileRead) {
  Archive("pack.xai", {{"a/b.txt", B("hello")}, {"c.bin", B("0123456789")}});
  const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, true, true);
  ASSERT_NE(h, 0);
  ASSERT_TRUE(AssetLoadToMemory(h, true));
  EXPECT_TRUE(AssetLoadToMemory(h, true));  // already in memory
  EXPECT_TRUE(FileIsInMemory(Data("c.bin").c_str()));

  FileRecord r;
  ASSERT_EQ(FileOpen(&r, Data("c.bin").c_str(), "rb"), 1);
  EXPECT_EQ(r.source, SourceMemoryAsset);
  EXPECT_EQ(FileLength(&r), 10);
  FileSeek(&r, 4, 0);
  char buf[16] = {};
  EXPECT_EQ(FileRead(&r, buf, 1, 16), 6);
  EXPECT_EQ(std::string(buf, 6), "456789");

  // An open record keeps the archive mounted.
  std::string log = CaptureStdout([&] { EXPECT_FALSE(AssetUnmount(h, true)); });
  EXPECT_EQ(log, "!Err! asset file is still in use!!\n\n");
  EXPECT_EQ(Read(Data("a/b.txt")), "hello");
  FileClose(&r);
  EXPECT_TRUE(AssetUnmount(h, true));
}

TEST_F(Assets, ArchiveRangesAlsoBlockTheUnmountWhileOpen) {
  Archive("pack.xai", {{"x.txt", B("xyz")}});
  const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, false, true);
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, Data("x.txt").c_str(), "rb"), 1);
  EXPECT_EQ(r.source, SourceArchiveRange);
  CaptureStdout([&] { EXPECT_FALSE(AssetUnmount(h, true)); });
  FileClose(&r);
  EXPECT_TRUE(AssetUnmount(h, true));
}

TEST_F(Assets, ClosingTheKeptFileLeavesTheArchiveUsable) {
  Archive("pack.xai", {{"x.txt", B("xyz")}});
  const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, true, true);
  AssetCloseFile(h);
  AssetCloseFile(h);
  AssetCloseFile(h + 1);  // no such handle
  EXPECT_EQ(Read(Data("x.txt")), "xyz");
  EXPECT_TRUE(AssetLoadToMemory(h, true));
  int32_t source = 0;
  EXPECT_EQ(Read(Data("x.txt"), &source), "xyz");
  EXPECT_EQ(source, SourceMemoryAsset);
}

TEST_F(Assets, NestedArchivesReadThroughTheirParent) {
  const Bytes inner = xai::Build({{"deep/n.txt", B("nested!")}, {"m.txt", B("more")}});
  Archive("outer.xai", {{"inner.xai", inner}, {"top.txt", B("top")}});
  const int32_t outer = AssetMount(Data("outer.xai").c_str(), nullptr, false, true);
  const int32_t nested = AssetMount(Data("inner.xai").c_str(), nullptr, false, true);
  ASSERT_NE(outer, 0);
  ASSERT_NE(nested, 0);
  int32_t source = 0;
  EXPECT_EQ(Read(Data("deep/n.txt"), &source), "nested!");
  EXPECT_EQ(source, SourceArchiveRange);

  // Loading the parent lends the child its part of the block.
  ASSERT_TRUE(AssetLoadToMemory(outer, true));
  EXPECT_EQ(Read(Data("deep/n.txt"), &source), "nested!");
  EXPECT_EQ(source, SourceMemoryAsset);
  EXPECT_TRUE(AssetLoadToMemory(nested, true));

  // The child is a descendant: a record on it keeps the parent mounted.
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, Data("m.txt").c_str(), "rb"), 1);
  CaptureStdout([&] { EXPECT_FALSE(AssetUnmount(outer, true)); });
  FileClose(&r);
  EXPECT_TRUE(AssetUnmount(outer, true));  // frees the child with it
  EXPECT_FALSE(AssetUnmount(nested, true));
  EXPECT_EQ(Read(Data("m.txt")), "<none>");
}

TEST_F(Assets, ANestedArchiveMountedUnderALoadedParentReadsItsIndexFromMemory) {
  const Bytes inner = xai::Build({{"n.txt", B("from memory")}});
  const std::string path = Archive("outer.xai", {{"sub/inner.xai", inner}});
  const int32_t outer = AssetMount(path.c_str(), nullptr, false, true);
  ASSERT_TRUE(AssetLoadToMemory(outer, true));
  // The disk file no longer holds the archive: only the parent's block can serve the child.
  dir_.Write("data/outer.xai", Bytes(64, 0));
  const int32_t nested = AssetMount(Data("sub/inner.xai").c_str(), nullptr, false, true);
  ASSERT_NE(nested, 0);
  int32_t source = 0;
  EXPECT_EQ(Read(Data("sub/n.txt"), &source), "from memory");
  EXPECT_EQ(source, SourceMemoryAsset);
}

TEST_F(Assets, WithoutTheMemoryFlagANestedArchiveStaysOnDisk) {
  xai::Options noMemory;
  noMemory.memoryFlag = 0;
  const Bytes inner = xai::Build({{"n.txt", B("disk")}}, noMemory);
  Archive("outer.xai", {{"inner.xai", inner}});
  const int32_t outer = AssetMount(Data("outer.xai").c_str(), nullptr, false, true);
  const int32_t nested = AssetMount(Data("inner.xai").c_str(), nullptr, false, true);
  ASSERT_TRUE(AssetLoadToMemory(outer, true));
  int32_t source = 0;
  EXPECT_EQ(Read(Data("n.txt"), &source), "disk");
  EXPECT_EQ(source, SourceArchiveRange);
  EXPECT_FALSE(AssetLoadToMemory(nested, true));  // its parent's memory cannot be lent
}

TEST_F(Assets, TheFirstArchiveInTreeOrderWins) {
  Archive("one.xai", {{"a/b.txt", B("one")}});
  Archive("two.xai", {{"a/b.txt", B("two")}, {"inner.xai", xai::Build({{"a/c.txt", B("child")}})}});
  Archive("three.xai", {{"a/c.txt", B("three")}});
  ASSERT_NE(AssetMount(Data("one.xai").c_str(), nullptr, false, true), 0);
  ASSERT_NE(AssetMount(Data("two.xai").c_str(), nullptr, false, true), 0);
  ASSERT_NE(AssetMount(Data("three.xai").c_str(), nullptr, false, true), 0);
  ASSERT_NE(AssetMount(Data("inner.xai").c_str(), nullptr, false, true), 0);
  EXPECT_EQ(Read(Data("a/b.txt")), "one");
  // two.xai's child comes before the later top-level archive.
  EXPECT_EQ(Read(Data("a/c.txt")), "child");
}

TEST_F(Assets, Version1ArchivesMountButAreNotSearched) {
  xai::Options v1;
  v1.version = 1;
  Archive("v1.xai", {{"a.txt", B("a")}}, v1);
  const int32_t h = AssetMount(Data("v1.xai").c_str(), nullptr, false, true);
  EXPECT_NE(h, 0);
  EXPECT_EQ(Read(Data("a.txt")), "<none>");
  EXPECT_TRUE(AssetUnmount(h, true));
}

TEST_F(Assets, AFreedHandleWhoseSlotIsReusedResolvesToNothing) {
  Archive("a.xai", {{"a.txt", B("a")}});
  Archive("b.xai", {{"b.txt", B("b")}});
  const int32_t first = AssetMount(Data("a.xai").c_str(), nullptr, false, true);
  ASSERT_TRUE(AssetUnmount(first, true));
  const int32_t second = AssetMount(Data("b.xai").c_str(), nullptr, false, true);
  EXPECT_EQ(second % 4096, first % 4096);  // the same slot, a new serial
  EXPECT_NE(second, first);
  EXPECT_FALSE(AssetLoadToMemory(first, true));
  EXPECT_FALSE(AssetUnmount(first, true));
  EXPECT_EQ(Read(Data("b.txt")), "b");
}

TEST_F(Assets, The257thMountFindsNoHandle) {
  // Mounts nobody waits for keep their handles, even when the file is missing.
  const std::string missing = Data("missing.xai");
  std::vector<int32_t> handles;
  CaptureStdout([&] {
    for (int i = 0; i < kAssetHandleSlots; ++i) handles.push_back(AssetMount(missing.c_str(), nullptr, false, false));
  });
  for (int32_t h : handles) EXPECT_NE(h, 0);
  std::string log = CaptureStdout([&] { EXPECT_EQ(AssetMount(missing.c_str(), nullptr, false, false), 0); });
  EXPECT_EQ(log, "!Err! asset handle is full!!\n\n");
  // A failed mount is unmounted like any other, which frees its slot.
  EXPECT_TRUE(AssetUnmount(handles[7], true));
  Archive("ok.xai", {{"ok.txt", B("ok")}});
  EXPECT_NE(AssetMount(Data("ok.xai").c_str(), nullptr, false, true), 0);
}

TEST_F(Assets, AWaitedMountThatFailsFreesItsHandle) {
  EXPECT_EQ(AssetMount(Data("missing.xai").c_str(), nullptr, false, true), 0);
  EXPECT_EQ(AssetMount(nullptr, nullptr, false, true), 0);
  Archive("ok.xai", {{"ok.txt", B("ok")}});
  // All 256 slots are still there.
  std::vector<int32_t> handles;
  CaptureStdout([&] {  // the cue may fill up for a moment
    for (int i = 0; i < kAssetHandleSlots; ++i)
      handles.push_back(AssetMount(Data("ok.xai").c_str(), nullptr, false, false));
    EXPECT_TRUE(AssetUnmount(handles.back(), true));  // commands run in push order
  });
  for (int32_t h : handles) EXPECT_NE(h, 0);
}

// Every damaged archive fails to mount with a log line; none is read outside its bytes.
TEST_F(Assets, MalformedArchivesFailToMount) {
  xai::Layout layout;
  const Bytes good = xai::Build({{"a/b.txt", B("hello")}, {"c.txt", B("world!")}}, {}, &layout);
  const size_t slot = layout.slotOfFile[0];
  struct Case {
    const char* what;
    void (*edit)(Bytes*, size_t slot, const xai::Layout&);
    const char* log;
  };
  const Case cases[] = {
      {"magic", [](Bytes* b, size_t, const xai::Layout&) { (*b)[0] = 'Y'; }, "asset header hen"},
      {"version 2", [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe16(b, 4, 2); }, "asset header hen"},
      {"layout word", [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe16(b, 6, 0x0102); }, "asset header hen"},
      {"short file", [](Bytes* b, size_t, const xai::Layout&) { b->resize(30); }, "asset header hen"},
      {"entries beyond the file",
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe32(b, 12, 0x10000000); }, "asset index ga ookii"},
      {"name block beyond the file",
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe32(b, 16, 0xFFFFFFF0u); }, "asset index ga ookii"},
      {"check value", [](Bytes* b, size_t, const xai::Layout&) { (*b)[24] ^= 1; }, "asset check value hen"},
      {"entry edited after sealing",
       [](Bytes* b, size_t s, const xai::Layout&) { xai::PutLe64(b, xai::EntryField(s, 16), 6); },
       "asset check value hen"},
      {"check covers more than the table",
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe32(b, 28, 2 * 48 + 1); }, "asset check value hen"},
      {"name offset 0",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe32(b, xai::EntryField(s, 4), 0);
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"name offset in the entry table",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe32(b, xai::EntryField(s, 4), 60);
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"name offset past the name block",
       [](Bytes* b, size_t s, const xai::Layout& l) {
         xai::PutLe32(b, xai::EntryField(s, 4), static_cast<uint32_t>(l.dataOffset + 2));
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"unterminated name block",
       [](Bytes* b, size_t, const xai::Layout&) {
         // The block ends one byte early, so the last name loses its terminator.
         const uint32_t stored = (*b)[16] | ((*b)[17] << 8);
         xai::PutLe32(b, 16, stored - 1);
       },
       "asset entry hen"},
      {"data past the archive",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe64(b, xai::EntryField(s, 32), b->size() - 2);
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"negative size",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe64(b, xai::EntryField(s, 16), static_cast<uint64_t>(-5));
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"huge offset",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe64(b, xai::EntryField(s, 32), 0x7FFFFFFFFFFFFFF0ull);
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"data region past the archive",
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe64(b, 32, b->size() + 1); }, "asset data region hen"},
      {"data offset past the archive",
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe32(b, 20, static_cast<uint32_t>(b->size() + 16)); },
       "asset data region hen"},
      {"negative data end",  // its region's size would overflow when loaded
       [](Bytes* b, size_t, const xai::Layout&) { xai::PutLe64(b, 32, 0x80000000000000C0ull); },
       "asset data region hen"},
      {"data end before the data offset",
       [](Bytes* b, size_t, const xai::Layout& l) { xai::PutLe64(b, 32, l.dataOffset - 1); }, "asset data region hen"},
      // Inside the archive yet outside its data region: a loaded archive could not serve them.
      {"entry on the header",
       [](Bytes* b, size_t s, const xai::Layout&) {
         xai::PutLe64(b, xai::EntryField(s, 32), 0);
         xai::PutLe64(b, xai::EntryField(s, 16), 4);
         xai::Reseal(b);
       },
       "asset entry hen"},
      {"entry past the data end",
       [](Bytes* b, size_t, const xai::Layout& l) { xai::PutLe64(b, 32, l.dataOfFile[1] + 2); }, "asset entry hen"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.edit(&bad, slot, layout);
    dir_.Write("data/bad.xai", bad);
    int32_t h = -1;
    std::string log = CaptureStdout([&] { h = AssetMount(Data("bad.xai").c_str(), nullptr, true, true); });
    EXPECT_EQ(h, 0) << c.what;
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(Read(Data("c.txt")), "<none>") << c.what;
  }
  // The good archive still mounts, and every slot came back.
  dir_.Write("data/bad.xai", good);
  EXPECT_NE(AssetMount(Data("bad.xai").c_str(), nullptr, false, true), 0);
  EXPECT_EQ(Read(Data("c.txt")), "world!");
}

TEST_F(Assets, AMalformedNestedArchiveFailsToo) {
  Bytes inner = xai::Build({{"n.txt", B("nested")}});
  xai::PutLe64(&inner, 32, inner.size() + 64);  // its data region runs past its entry
  Archive("outer.xai", {{"inner.xai", inner}, {"tail.bin", Bytes(256, 7)}});
  ASSERT_NE(AssetMount(Data("outer.xai").c_str(), nullptr, false, true), 0);
  std::string log = CaptureStdout([&] { EXPECT_EQ(AssetMount(Data("inner.xai").c_str(), nullptr, false, true), 0); });
  EXPECT_NE(log.find("asset data region hen"), std::string::npos) << log;
}

TEST_F(Assets, CommandsRunInPushOrder) {
  Archive("pack.xai", {{"x.txt", B("x")}});
  const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, false, false);
  ASSERT_NE(h, 0);
  EXPECT_TRUE(AssetLoadToMemory(h, false));
  EXPECT_TRUE(AssetLoadToMemory(h, true));  // by now the mount and the first load have run
  EXPECT_TRUE(FileIsInMemory(Data("x.txt").c_str()));
}

// Readers on several threads while the worker mounts, loads and unmounts.
TEST_F(Assets, ReadersOnOtherThreadsMeetTheWorker) {
  std::vector<xai::File> files = ManyFiles(16);
  Archive("pack.xai", files);
  std::atomic<bool> stop{false};
  std::atomic<bool> quiet{false};
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        for (int i = t; i < 16; i += 3) {
          if (quiet.load()) {
            hal::YieldThread();
            continue;
          }
          FileRecord r;
          if (!FileOpen(&r, Data(files[i].name).c_str(), "rb")) continue;
          char buf[32] = {};
          // Archive ranges are not clamped: read what the entry holds.
          const int64_t n = FileRead(&r, buf, 1, FileLength(&r) < 32 ? FileLength(&r) : 32);
          FileClose(&r);
          if (std::string(buf, static_cast<size_t>(n)) != Numbered("payload ", i, "")) wrong.fetch_add(1);
        }
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    const int32_t h = AssetMount(Data("pack.xai").c_str(), nullptr, round % 2 == 0, true);
    ASSERT_NE(h, 0);
    AssetLoadToMemory(h, round % 3 == 0);
    // Readers still holding an entry keep the archive: let them finish, then unmount.
    quiet.store(true);
    CaptureStdout([&] {
      while (!AssetUnmount(h, true)) hal::SleepMs(1);
    });
    quiet.store(false);
  }
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Assets, MountsFromSeveralThreads) {
  for (int i = 0; i < 4; ++i) Archive(Numbered("p", i, ".xai"), {{Numbered("f", i, ".txt"), B("v")}});
  std::vector<int32_t> handles(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { handles[i] = AssetMount(Data(Numbered("p", i, ".xai")).c_str(), nullptr, false, true); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(handles[i], 0);
    EXPECT_EQ(Read(Data(Numbered("f", i, ".txt"))), "v");
  }
}

TEST_F(Assets, WithoutAStartedManagerNothingIsQueued) {
  FileSystemEnd();
  std::string log = CaptureStdout([] {
    EXPECT_EQ(AssetMount("x.xai", nullptr, false, true), 0);
    EXPECT_FALSE(AssetLoadToMemory(4096, true));
  });
  EXPECT_NE(log.find("asset manager nai!!"), std::string::npos);
  CaptureStdout([] { FileSystemStart(); });
}

// The command cue on its own, with the test as its consumer.
namespace {

std::atomic<int32_t> g_freed{0};
std::atomic<int32_t> g_pushes{0};
void CountFree(void*) { g_freed.fetch_add(1); }
void CountPush(CommandCue*) { g_pushes.fetch_add(1); }

void* NewRequest() { return MemAlloc(32); }

}  // namespace

TEST(CommandCueTest, CommandsComeOutOldestFirstWithTheirResults) {
  g_freed = 0;
  g_pushes = 0;
  CommandCue* cue = CueCreate("Test", 8, CountFree, CountPush, 0);
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(CueWait(cue, 0), -1);
  EXPECT_EQ(CueWait(cue, 77), -1);
  const uint32_t a = CuePush(cue, 1, NewRequest());
  const uint32_t b = CuePush(cue, 2, NewRequest());
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(g_pushes.load(), 2);
  CueCommand c;
  ASSERT_TRUE(CueTakeHead(cue, &c));
  EXPECT_EQ(c.id, a);
  EXPECT_EQ(c.kind, 1);
  CueFinish(cue, c, 5);
  EXPECT_EQ(g_freed.load(), 1);
  EXPECT_EQ(CueWait(cue, a), 5);
  ASSERT_TRUE(CueTakeHead(cue, &c));
  EXPECT_EQ(c.id, b);
  CueFinish(cue, c, -3);
  EXPECT_EQ(CueWait(cue, b), -3);
  EXPECT_FALSE(CueTakeHead(cue, &c));
  EXPECT_FALSE(CueHasPending(cue));

  // Ids wrap past 0xFFFFFFFF to 1, never 0.
  cue->nextId = 0xFFFFFFFFu;
  EXPECT_EQ(CuePush(cue, 1, NewRequest()), 0xFFFFFFFFu);
  EXPECT_EQ(CuePush(cue, 1, NewRequest()), 1u);
  CueDestroy(cue);  // frees the two pending requests
  EXPECT_EQ(g_freed.load(), 4);
}

TEST(CommandCueTest, AFullCueRetriesAndThenGivesUp) {
  CommandCue* cue = CueCreate("Test", 4, nullptr, nullptr, 20);
  for (int i = 0; i < 4; ++i) EXPECT_NE(CuePush(cue, 1, NewRequest()), 0u);
  void* extra = NewRequest();
  uint32_t id = 1;
  std::string log = CaptureStdout([&] { id = CuePush(cue, 1, extra); });
  EXPECT_EQ(id, 0u);
  EXPECT_NE(log.find("!Err! command cue tarin!! (Test), retry time "), std::string::npos) << log;
  EXPECT_NE(log.find("!Err! command cue tarin!! (Test), timeout!!\n"), std::string::npos) << log;
  MemFree(extra);  // a refused request stays the caller's
  CueDestroy(cue);
}

TEST(CommandCueTest, AFullCueTakesThePushOnceAnEntryFrees) {
  CommandCue* cue = CueCreate("Test", 2, nullptr, nullptr, 0);
  CuePush(cue, 1, NewRequest());
  CuePush(cue, 2, NewRequest());
  std::atomic<uint32_t> id{0};
  std::string log = CaptureStdout([&] {
    std::thread pusher([&] { id = CuePush(cue, 3, NewRequest()); });
    CueCommand c;
    ASSERT_TRUE(CueTakeHead(cue, &c));
    CueFinish(cue, c, 1);
    pusher.join();
  });
  EXPECT_EQ(id.load(), 3u);
  CueCommand c;
  ASSERT_TRUE(CueTakeHead(cue, &c));
  EXPECT_EQ(c.kind, 2);
  CueDestroy(cue);
}
}  // namespace asset_test
