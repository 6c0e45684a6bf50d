#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hal/thread.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"

namespace {

class FileCacheTest : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    FileCacheReset();
    FileSystemEnd();
  }
};

// An owned block holding its own name, so a read tells which block was served.
void* NamedBlock(const std::string& text) {
  auto* block = static_cast<char*>(MemAlloc(text.size()));
  std::memcpy(block, text.data(), text.size());
  return block;
}

std::string ReadName(const std::string& name) {
  FileRecord r;
  if (!FileOpen(&r, name.c_str(), "rb")) return "(none)";
  std::string out(static_cast<size_t>(FileLength(&r)), '\0');
  FileRead(&r, out.data(), 1, static_cast<int64_t>(out.size()));
  FileClose(&r);
  return out;
}

std::string EntryName(int i) { return Cat("e", i, ".bin"); }

}  // namespace

TEST_F(FileCacheTest, AddingANameTwiceKeepsTheFirstBlock) {
  ASSERT_EQ(FileCacheAdd("Map/M01.BIN", NamedBlock("first"), 5, 1), 0);
  char second[] = "second";
  EXPECT_EQ(FileCacheAdd("other/m01.bin", second, 6, 0), 1);  // the caller keeps its block
  EXPECT_EQ(ReadName("m01.bin"), "first");
  EXPECT_EQ(FileCacheRemove("M01.BIN"), 1);
  EXPECT_EQ(ReadName("m01.bin"), "(none)");
  EXPECT_EQ(FileCacheRemove("M01.BIN"), 1);  // nothing matched: still 1
}

TEST_F(FileCacheTest, RemoveWaitsForTheLastReader) {
  ASSERT_EQ(FileCacheAdd("a.bin", NamedBlock("aaaa"), 4, 1), 0);
  FileRecord r;
  ASSERT_EQ(FileOpen(&r, "a.bin", "rb"), 1);
  EXPECT_EQ(FileCacheRemove("a.bin"), 0);
  EXPECT_TRUE(FileIsInMemory("a.bin"));
  FileClose(&r);
  EXPECT_EQ(FileCacheRemove("a.bin"), 1);  // frees the owned block (a leak would show under ASan)
  EXPECT_FALSE(FileIsInMemory("a.bin"));
}

TEST_F(FileCacheTest, AFullCacheEvictsTheOldestAndNeverSlotZero) {
  static char reserved[] = "reserved";
  FileCacheSetSlot("slot0.bin", 8, reserved, 0);
  for (int i = 1; i <= 127; ++i) ASSERT_EQ(FileCacheAdd(EntryName(i).c_str(), NamedBlock(EntryName(i)), 6, 1), 0);
  ASSERT_EQ(FileCacheAdd("new.bin", NamedBlock("new"), 3, 1), 0);
  EXPECT_EQ(ReadName("e1.bin"), "(none)");  // the oldest went
  EXPECT_EQ(ReadName("e2.bin"), "e2.bin");
  EXPECT_EQ(ReadName("new.bin"), "new");
  ASSERT_EQ(FileCacheAdd("new2.bin", NamedBlock("new2"), 4, 1), 0);
  EXPECT_EQ(ReadName("e2.bin"), "(none)");
  EXPECT_EQ(ReadName("new.bin"), "new");
  EXPECT_EQ(ReadName("slot0.bin"), "reserved");
  FileCacheClearSlot(0);
}

TEST_F(FileCacheTest, OpenBlocksAreNeverEvicted) {
  TempDir dir;
  std::string diskPath = dir.Write("late.bin", "from disk");
  std::vector<std::unique_ptr<FileRecord>> readers;
  for (int i = 1; i <= 127; ++i) {
    ASSERT_EQ(FileCacheAdd(EntryName(i).c_str(), NamedBlock(EntryName(i)), 6, 1), 0);
    readers.emplace_back(new FileRecord());
    ASSERT_EQ(FileOpen(readers.back().get(), EntryName(i).c_str(), "rb"), 1);
  }
  // Every slot is being read: the add is refused, the caller keeps its block, the read goes to disk.
  void* late = NamedBlock("cached");
  std::string out = CaptureStdout([&] { EXPECT_EQ(FileCacheAdd("late.bin", late, 6, 1), -1); });
  EXPECT_NE(out.find("!Err! FileCacheAdd : slot ga tarin (late.bin)"), std::string::npos);
  EXPECT_EQ(ReadName(diskPath), "from disk");
  for (int i = 1; i <= 127; ++i) {
    char buf[6];
    ASSERT_EQ(FileRead(readers[i - 1].get(), buf, 1, 6), 6);
    EXPECT_EQ(std::string(buf, 6), EntryName(i).substr(0, 6));
  }
  // Once one reader closes, its slot can go.
  FileClose(readers[40].get());
  ASSERT_EQ(FileCacheAdd("late.bin", late, 6, 1), 0);
  EXPECT_EQ(ReadName("late.bin"), "cached");
  EXPECT_EQ(ReadName(EntryName(41)), "(none)");
  for (auto& r : readers) FileClose(r.get());
}

TEST_F(FileCacheTest, LongNamesKeepTheirFirst31Characters) {
  std::string name(40, 'n');
  static char block[] = "x";
  ASSERT_EQ(FileCacheAdd(name.c_str(), block, 1, 0), 0);
  EXPECT_TRUE(FileIsInMemory(name.substr(0, 31).c_str()));
  EXPECT_FALSE(FileIsInMemory(name.c_str()));
}

TEST_F(FileCacheTest, BadBlocksAreRefused) {
  std::string out = CaptureStdout([] {
    EXPECT_EQ(FileCacheAdd("neg.bin", nullptr, -1, 0), -1);
    EXPECT_EQ(FileCacheAdd("null.bin", nullptr, 4, 0), -1);
    EXPECT_EQ(FileCacheSetSlot("x", 1, nullptr, 128), -1);
    EXPECT_EQ(FileCacheSetSlot("x", 1, nullptr, 0), -1);
  });
  EXPECT_NE(out.find("FileCacheAdd : block hen"), std::string::npos);
  EXPECT_NE(out.find("FileCacheSetSlot : slot hen (128)"), std::string::npos);
}

TEST_F(FileCacheTest, SetSlotWaitsUntilTheSlotIsCleared) {
  static char first[] = "first";
  static char second[] = "second";
  FileCacheSetSlot("shared.bin", 5, first, 1);
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    FileCacheSetSlot("shared2.bin", 6, second, 1);
    returned = true;
  });
  hal::SleepMs(20);
  EXPECT_FALSE(returned.load());  // still waiting: the slot is taken
  EXPECT_EQ(ReadName("shared.bin"), "first");
  FileCacheClearSlot(1);
  waiter.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(ReadName("shared2.bin"), "second");
  EXPECT_EQ(ReadName("shared.bin"), "(none)");
  FileCacheClearSlot(1);
}
