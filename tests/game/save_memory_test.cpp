#include "game/save_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "game/game_area.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "table/system_data.h"

namespace {

class SaveMemoryTest : public testing::Test {
 protected:
  SaveMemoryTest() : dir_("save-memory") { SetSaveDataMemoryFolder((dir_.path() + "/slot").c_str()); }
  ~SaveMemoryTest() override { ResetGameArea(); }
  std::vector<uint8_t> Record(uint8_t fill) const {
    std::vector<uint8_t> r(kSystemDataSize, fill);
    r[0] = 0;
    return r;
  }
  std::string Slot(const char* name) const { return dir_.path() + "/slot/" + name; }
  int32_t FilesInSlot() const {
    int32_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/slot")) n += entry.is_regular_file();
    return n;
  }
  TempDir dir_;
};

}  // namespace

// A write cut off half-way leaves the former record whole and no temporary behind.
TEST_F(SaveMemoryTest, AWriteCutHalfWayLeavesTheOldRecordWhole) {
  const std::vector<uint8_t> old = Record(0x11);
  ASSERT_TRUE(SaveDataMemoryWrite(old.data(), kSystemDataSize, "t", "s", "d"));
  EXPECT_EQ(ReadWholeFile(Slot("system.dat")), old);
  const std::vector<uint8_t> next = Record(0x22);
  {
    FileSizeLimit limit(kSystemDataSize / 2);
    EXPECT_FALSE(SaveDataMemoryWrite(next.data(), kSystemDataSize, "t", "s", "d"));
  }
  EXPECT_EQ(ReadWholeFile(Slot("system.dat")), old);
  EXPECT_EQ(FilesInSlot(), 2);  // the record and its backup
  std::vector<uint8_t> read(kSystemDataSize);
  ASSERT_TRUE(SaveDataMemoryRead(read.data(), kSystemDataSize));
  EXPECT_EQ(read, old);
}

TEST_F(SaveMemoryTest, AReadFallsBackToTheBackup) {
  std::vector<uint8_t> read(kSystemDataSize);
  EXPECT_FALSE(SaveDataMemoryRead(read.data(), kSystemDataSize));  // nothing stored
  const std::vector<uint8_t> record = Record(0x33);
  ASSERT_TRUE(SaveDataMemoryWrite(record.data(), kSystemDataSize, "t", "s", "d"));
  dir_.Write("slot/system.dat", std::string("short"));
  ASSERT_TRUE(SaveDataMemoryRead(read.data(), kSystemDataSize));
  EXPECT_EQ(read, record);
}

// The system save through the store: a fresh record is written at the first load and the
// next load reads it back byte for byte.
TEST_F(SaveMemoryTest, TheSystemSaveRoundTripsThroughTheStore) {
  auto first = std::make_unique<SystemDataState>();
  auto second = std::make_unique<SystemDataState>();
  SystemDataStateInit(first.get());
  SystemDataStateInit(second.get());
  LoadSystemData(first.get(), SaveDataMemoryStore(), 0, nullptr, nullptr);
  const std::vector<uint8_t> stored = ReadWholeFile(Slot("system.dat"));
  EXPECT_EQ(stored, std::vector<uint8_t>(first->data, first->data + kSystemDataSize));
  LoadSystemData(second.get(), SaveDataMemoryStore(), 0, nullptr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(second->data, second->data + kSystemDataSize), stored);
  EXPECT_EQ(ReadWholeFile(Slot("system.dat")), stored);
}
