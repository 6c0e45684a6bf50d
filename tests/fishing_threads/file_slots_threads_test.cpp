#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fishing/fishing_field.h"
#include "hal/thread.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

class FileSlots : public testing::Test {
 protected:
  FileSlots() : dir_("FishingFileSlots") {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    std::vector<uint8_t> big(4 << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    bigPath_ = dir_.Write("big.bin", big);
    smallPath_ = dir_.Write("small.bin", std::string("small file"));
    emptyPath_ = dir_.Write("empty.bin", std::vector<uint8_t>{});
  }
  ~FileSlots() override { FileSlotRelease(&slot_, true); }

  void Settle() {
    while (slot_.state == kFileSlotReading) {
      FileSlotPoll(&slot_);
      hal::SleepMs(1);
    }
  }

  TempDir dir_;
  std::string bigPath_, smallPath_, emptyPath_;
  FileSlot slot_{};
};

TEST_F(FileSlots, ADoneReadIsHandedToTheCacheUnderItsFileName) {
  ASSERT_TRUE(FileSlotRequest(&slot_, smallPath_.c_str()));
  ASSERT_TRUE(FileSlotPublish(&slot_));
  EXPECT_EQ(slot_.state, kFileSlotDone);
  int32_t cacheSlot = -1;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  ASSERT_TRUE(FileCacheOpenBlock("small.bin", &cacheSlot, &data, &size));
  EXPECT_EQ(cacheSlot, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), "small file");
  FileCacheCloseBlock(cacheSlot);
  FileCacheClearSlot(0);
  FileSlotRelease(&slot_, true);
  EXPECT_EQ(slot_.state, kFileSlotIdle);
  EXPECT_EQ(slot_.data, nullptr);
}

TEST_F(FileSlots, ARequestDuringAReadWaitsAndDiscardsIt) {
  ASSERT_TRUE(FileSlotRequest(&slot_, bigPath_.c_str()));
  ASSERT_TRUE(FileSlotRequest(&slot_, smallPath_.c_str()));
  EXPECT_EQ(slot_.state, kFileSlotReading);
  Settle();
  ASSERT_EQ(slot_.state, kFileSlotDone);
  ASSERT_EQ(slot_.size, 10);
  EXPECT_EQ(std::memcmp(slot_.data, "small file", 10), 0);
}

TEST_F(FileSlots, AReleaseWithoutWaitingFreesOnThePollAfterTheRead) {
  ASSERT_TRUE(FileSlotRequest(&slot_, bigPath_.c_str()));
  FileSlotRelease(&slot_, false);
  EXPECT_EQ(slot_.releaseWhenDone, 1);
  EXPECT_EQ(slot_.state, kFileSlotReading);
  Settle();
  EXPECT_EQ(slot_.state, kFileSlotIdle);
  EXPECT_EQ(slot_.data, nullptr);
  EXPECT_EQ(slot_.releaseWhenDone, 0);
}

TEST_F(FileSlots, FailedAndEmptyReadsPublishNothing) {
  struct Case {
    const char* what;
    std::string path;
    int32_t state;
  } cases[] = {
      {"missing", dir_.Join("missing.bin"), kFileSlotFailed},
      {"empty", emptyPath_, kFileSlotDone},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FileSlotRequest(&slot_, c.path.c_str())) << c.what;
    EXPECT_FALSE(FileSlotPublish(&slot_)) << c.what;
    EXPECT_EQ(slot_.state, c.state) << c.what;
    EXPECT_EQ(slot_.data, nullptr) << c.what;
    EXPECT_EQ(slot_.size, 0) << c.what;
    int32_t cacheSlot = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0;
    EXPECT_FALSE(FileCacheOpenBlock(c.what == std::string("missing") ? "missing.bin" : "empty.bin", &cacheSlot,
                                    &data, &size))
        << c.what;
  }
}

}  // namespace
