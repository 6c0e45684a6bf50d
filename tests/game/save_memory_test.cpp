#include "game/save_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/save_files.h"
#include "hal/file.h"
#include "support/capture.h"
#include "support/file_size_limit.h"
#include "support/user_folders.h"
#include "support/text_cat.h"
#include "table/system_data.h"

namespace {

namespace fs = std::filesystem;

class SaveMemoryTest : public testing::Test {
 protected:
  ~SaveMemoryTest() override { ResetGameArea(); }
  std::string SlotFile(int32_t slot, const char* name) const {
    char path[300];
    EXPECT_TRUE(SaveMemoryPath(path, sizeof path, 0, slot, name));
    return path;
  }
  static SaveDataMemoryRequest Request(int32_t slot, uint64_t size, uint8_t* data = nullptr) {
    SaveDataMemoryRequest r;
    r.slot = slot;
    r.size = size;
    r.data = data;
    return r;
  }
  ScopedUserFolders folders_;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

}  // namespace

// Set-up, read and write over an existing memory.dat of none, 100 and 6,000 bytes.
TEST_F(SaveMemoryTest, SetUpReadAndWriteFollowTheFileAlreadyThere) {
  struct Case {
    int64_t existing;      // -1: no file
    size_t afterSetUp;
    size_t afterWrite100;  // the file never shrinks
  };
  const Case cases[] = {{-1, 5956, 5956}, {100, 100, 100}, {6000, 5956, 5956}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    ResetGameArea();
    const std::string memory = SlotFile(0, "memory.dat");
    fs::remove_all(fs::path(memory).parent_path());
    const std::vector<uint8_t> old = Bytes(c.existing < 0 ? 0 : static_cast<size_t>(c.existing), 1);
    if (c.existing >= 0) {
      fs::create_directories(fs::path(memory).parent_path());
      folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), old);
    }
    ASSERT_EQ(SaveDataMemoryInit(Request(0, kSystemDataSize)), 2);
    std::vector<uint8_t> file = ReadWholeFile(memory);
    ASSERT_EQ(file.size(), c.afterSetUp);
    if (c.existing < 0) {
      EXPECT_EQ(file, std::vector<uint8_t>(5956, 0));
      // Without texts, icon bytes or an icon path nothing else is written.
      EXPECT_FALSE(fs::exists(SlotFile(0, "info.dat")));
      EXPECT_FALSE(fs::exists(SlotFile(0, "icon0.png")));
    } else {
      EXPECT_TRUE(std::equal(file.begin(), file.end(), old.begin()));
    }
    // Reading pads with zeros after the file's end.
    std::vector<uint8_t> read(kSystemDataSize, 0xEE);
    ASSERT_EQ(SaveDataMemoryRead(Request(0, kSystemDataSize, read.data())), 2);
    std::vector<uint8_t> expected = file;
    expected.resize(kSystemDataSize, 0);
    EXPECT_EQ(read, expected);
    // Writing 100 bytes replaces them and keeps the rest.
    std::vector<uint8_t> data = Bytes(100, 0x80);
    ASSERT_EQ(SaveDataMemoryWrite(Request(0, 100, data.data())), 2);
    std::vector<uint8_t> after = ReadWholeFile(memory);
    ASSERT_EQ(after.size(), c.afterWrite100);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 100, after.end(), file.begin() + 100));
  }
}

TEST_F(SaveMemoryTest, BadSlotsAndSizesAreRefusedWithTheirMessages) {
  std::vector<uint8_t> buffer(16);
  for (int32_t slot : {4, -1}) {
    SCOPED_TRACE(slot);
    std::string log = CaptureStdout([&] { EXPECT_EQ(SaveDataMemoryInit(Request(slot, 16)), -1024); });
    EXPECT_NE(log.find("SaveDataMemory SlotID is invalid!!"), std::string::npos);
    log = CaptureStdout([&] {
      EXPECT_EQ(SaveDataMemoryWrite(Request(slot, 16, buffer.data())), -512);
      EXPECT_EQ(SaveDataMemoryRead(Request(slot, 16, buffer.data())), -512);
    });
    EXPECT_NE(log.find("SaveDataMemory SlotID is invalid!!"), std::string::npos);
  }
  // A slot used before its set-up.
  const std::string log = CaptureStdout([&] {
    EXPECT_EQ(SaveDataMemoryWrite(Request(2, 16, buffer.data())), -512);
    EXPECT_EQ(SaveDataMemoryRead(Request(2, 16, buffer.data())), -512);
  });
  EXPECT_NE(log.find("SaveDataMemory is not initialized!!"), std::string::npos);
  EXPECT_FALSE(fs::exists(SlotFile(2, "memory.dat")));
  // 8 MiB is cut to 4 MiB.
  const std::string big = CaptureStdout([&] { EXPECT_EQ(SaveDataMemoryInit(Request(1, 8u << 20)), 2); });
  EXPECT_NE(big.find("SaveDataMemory data size is too large!!"), std::string::npos);
  EXPECT_EQ(fs::file_size(SlotFile(1, "memory.dat")), kSaveMemoryMaxSize);
  EXPECT_NE(SlotFile(1, "memory.dat").find("/Tavrek/Ze9/sdmem1_1/memory.dat"), std::string::npos);
  // A write merges with the file there, read whole: one grown past what a slot holds since its
  // set-up is refused, not read into memory (its tail is sparse) and written out again.
  fs::resize_file(SlotFile(1, "memory.dat"), 3000000000ull);
  const std::string grown = CaptureStdout([&] { EXPECT_EQ(SaveDataMemoryWrite(Request(1, 16, buffer.data())), -512); });
  EXPECT_NE(grown.find("would be more than a save slot holds"), std::string::npos) << grown;
  EXPECT_EQ(fs::file_size(SlotFile(1, "memory.dat")), 3000000000ull);
}

// info.dat holds three length-prefixed texts, each cut to its cap; icon bytes go to icon0.png.
TEST_F(SaveMemoryTest, InfoTextsAreLengthPrefixedAndCapped) {
  const std::string title(300, 'T');
  SaveDataMemoryRequest r = Request(3, 8);
  r.titleText = title.c_str();
  r.subtitleText = nullptr;
  r.detailText = "detail";
  const uint8_t icon[3] = {0x89, 'P', 'N'};
  r.iconBytes = icon;
  r.iconSize = sizeof icon;
  ASSERT_EQ(SaveDataMemoryInit(r), 2);
  const std::vector<uint8_t> info = ReadWholeFile(SlotFile(3, "info.dat"));
  std::vector<uint8_t> expected = {128, 0, 0, 0};
  expected.insert(expected.end(), 128, 'T');
  expected.insert(expected.end(), {0, 0, 0, 0, 6, 0, 0, 0, 'd', 'e', 't', 'a', 'i', 'l'});
  EXPECT_EQ(info, expected);
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "icon0.png")), std::vector<uint8_t>(icon, icon + 3));
  EXPECT_FALSE(WriteSaveMemoryInfo(0, 3, nullptr, "s", "d"));
  EXPECT_FALSE(WriteSaveMemoryIcon(0, 3, nullptr, 0, (folders_.dir().path() + "/missing.png").c_str()));
  // An icon file larger than any icon is neither read nor copied (its tail is sparse), and says so.
  const std::string huge = folders_.dir().Write("huge.png", std::string("\x89PNG"));
  fs::resize_file(huge, 3000000000ull);
  std::string log = CaptureStdout([&] { EXPECT_FALSE(WriteSaveMemoryIcon(0, 3, nullptr, 0, huge.c_str())); });
  EXPECT_NE(log.find("save icon " + huge + " is 3000000000 bytes"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "icon0.png")), std::vector<uint8_t>(icon, icon + 3));
}

// A write cut off half-way leaves the former data whole and no temporary behind.
TEST_F(SaveMemoryTest, AWriteCutHalfWayLeavesTheOldDataWhole) {
  ASSERT_EQ(SaveDataMemoryInit(Request(0, kSystemDataSize)), 2);
  std::vector<uint8_t> old = Bytes(kSystemDataSize, 0x11);
  ASSERT_EQ(SaveDataMemoryWrite(Request(0, kSystemDataSize, old.data())), 2);
  std::vector<uint8_t> next = Bytes(kSystemDataSize, 0x22);
  {
    FileSizeLimit limit(kSystemDataSize / 2);
    EXPECT_EQ(SaveDataMemoryWrite(Request(0, kSystemDataSize, next.data())), -512);
  }
  EXPECT_EQ(ReadWholeFile(SlotFile(0, "memory.dat")), old);
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(SlotFile(0, "memory.dat")).parent_path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A path longer than the platform allows fails instead of naming another folder.
TEST_F(SaveMemoryTest, APathThatDoesNotFitFails) {
  const std::string deep = folders_.dir().path() + "/" + std::string(240, 'd');
  ASSERT_EQ(setenv("XDG_DATA_HOME", deep.c_str(), 1), 0);
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(SaveDataMemoryInit(Request(0, 16)), -512);
  SaveMemorySetUp()[0] = 1;
  EXPECT_EQ(SaveDataMemoryWrite(Request(0, 16, buffer.data())), -512);
  EXPECT_EQ(SaveDataMemoryRead(Request(0, 16, buffer.data())), -512);
}

// The system save through the store: a fresh record is written at the first load and the
// next load reads it back byte for byte.
TEST_F(SaveMemoryTest, TheSystemSaveRoundTripsThroughTheStore) {
  auto first = std::make_unique<SystemDataState>();
  auto second = std::make_unique<SystemDataState>();
  SystemDataStateInit(first.get());
  SystemDataStateInit(second.get());
  LoadSystemData(first.get(), SaveDataMemoryStore(), 0, nullptr, nullptr);
  const std::vector<uint8_t> stored = ReadWholeFile(SlotFile(0, "memory.dat"));
  EXPECT_EQ(stored, std::vector<uint8_t>(first->data, first->data + kSystemDataSize));
  LoadSystemData(second.get(), SaveDataMemoryStore(), 0, nullptr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(second->data, second->data + kSystemDataSize), stored);
  EXPECT_EQ(ReadWholeFile(SlotFile(0, "memory.dat")), stored);
}

namespace {

// A system record as the game writes it, with a layout version of its own.
std::vector<uint8_t> Record(uint32_t version, size_t size = kSystemDataSize) {
  std::vector<uint8_t> bytes = Bytes(size, 3);
  for (int32_t i = 0; i < 4 && static_cast<size_t>(i) < size; ++i) bytes[i] = static_cast<uint8_t>(version >> (8 * i));
  return bytes;
}

// The boot's use of the system save: the slot's set-up, then the load (which writes a fresh
// record where there is none it can use). The log.
std::string BootSystemSave(SystemDataState* state) {
  return CaptureStdout([&] {
    SetUpSystemSaveSlot();
    LoadSystemData(state, SaveDataMemoryStore(), 0, nullptr, nullptr);
  });
}

// A record with play data whose first four bytes were cleared.
std::vector<uint8_t> ZeroVersion(std::vector<uint8_t> bytes) {
  std::fill(bytes.begin(), bytes.begin() + 4, 0);
  bytes[sysdata::kFlag589] = 1;
  return bytes;
}

uint32_t VersionOf(const std::vector<uint8_t>& bytes) {
  return bytes.size() < 4 ? 0 : bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

// A system save the game cannot use is moved aside under a name that says why, never written
// over or cut, and the game goes on with a fresh record; a second one of the same kind does
// not replace the first one kept.
TEST_F(SaveMemoryTest, ADamagedSystemSaveIsSetAsideNotOverwritten) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* suffix;
    const char* logged;
  };
  const Case cases[] = {
      {"16 bytes", Record(kSystemDataVersion, 16), "badsize", "is 16 bytes, not the 5956 of a system save"},
      {"half", Record(kSystemDataVersion, kSystemDataSize / 2), "badsize", "is 2978 bytes"},
      {"longer", Record(kSystemDataVersion, 6000), "badsize", "is 6000 bytes"},
      {"unknown older layout", Record(0x50000), "badversion", "holds an unknown layout (version 0x50000)"},
      {"version word zeroed", ZeroVersion(Record(kSystemDataVersion)), "damaged", "its version word is 0, its data is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string memory = SlotFile(0, "memory.dat");
    fs::remove_all(fs::path(memory).parent_path());
    for (int32_t round = 1; round <= 2; ++round) {
      ResetGameArea();
      fs::create_directories(fs::path(memory).parent_path());
      folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), c.bytes);
      auto state = std::make_unique<SystemDataState>();
      SystemDataStateInit(state.get());
      const std::string log = BootSystemSave(state.get());
      const std::string kept = memory + "." + c.suffix + (round == 2 ? ".2" : "");
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_NE(log.find("kept as " + kept), std::string::npos) << log;
      EXPECT_EQ(ReadWholeFile(kept), c.bytes);
      const std::vector<uint8_t> now = ReadWholeFile(memory);
      EXPECT_EQ(now.size(), static_cast<size_t>(kSystemDataSize));
      EXPECT_EQ(VersionOf(now), kSystemDataVersion);
      EXPECT_EQ(std::vector<uint8_t>(state->data, state->data + kSystemDataSize), now);
    }
  }
  // The record in use, an older layout it converts and a zero one (the set-up's own) are kept.
  for (uint32_t version : {kSystemDataVersion, kSystemDataOldVersion}) {
    ResetGameArea();
    const std::string memory = SlotFile(0, "memory.dat");
    fs::remove_all(fs::path(memory).parent_path());
    fs::create_directories(fs::path(memory).parent_path());
    folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), Record(version));
    auto state = std::make_unique<SystemDataState>();
    SystemDataStateInit(state.get());
    const std::string log = BootSystemSave(state.get());
    EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
    EXPECT_EQ(ReadWholeFile(memory), Record(version));
  }
  ResetGameArea();
  const std::string memory = SlotFile(0, "memory.dat");
  fs::remove_all(fs::path(memory).parent_path());
  fs::create_directories(fs::path(memory).parent_path());
  folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), std::vector<uint8_t>(kSystemDataSize, 0));
  auto state = std::make_unique<SystemDataState>();
  SystemDataStateInit(state.get());
  const std::string log = BootSystemSave(state.get());
  EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
  EXPECT_EQ(VersionOf(ReadWholeFile(memory)), kSystemDataVersion);
}

// A record of a newer layout is left alone until the player saves; then it is kept aside.
TEST_F(SaveMemoryTest, ANewerSystemSaveIsKeptAsideWhenThePlayerSaves) {
  const std::string memory = SlotFile(0, "memory.dat");
  fs::create_directories(fs::path(memory).parent_path());
  const std::vector<uint8_t> newer = Record(0x120000);
  folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), newer);
  auto state = std::make_unique<SystemDataState>();
  SystemDataStateInit(state.get());
  BootSystemSave(state.get());
  EXPECT_EQ(ReadWholeFile(memory), newer);
  state->data[sysdata::kFlag589] = 1;
  EXPECT_FALSE(SaveSystemData(state.get(), SaveDataMemoryStore(), nullptr));
  EXPECT_EQ(ReadWholeFile(memory), newer);
  const std::string log = CaptureStdout([&] { EXPECT_TRUE(SaveSystemData(state.get(), SaveDataMemoryStore(), nullptr, true)); });
  EXPECT_NE(log.find("kept as " + memory + ".newer"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(memory + ".newer"), newer);
  EXPECT_EQ(ReadWholeFile(memory), std::vector<uint8_t>(state->data, state->data + kSystemDataSize));
}

// A memory.dat the game may not read is set aside, not replaced by a fresh one. The check
// needs a user the file's rights bind: as root it runs in a child as nobody.
TEST_F(SaveMemoryTest, AnUnreadableSystemSaveIsSetAsideNotOverwritten) {
  const std::string memory = SlotFile(0, "memory.dat");
  fs::create_directories(fs::path(memory).parent_path());
  const std::vector<uint8_t> record = Record(kSystemDataVersion);
  folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), record);
  auto check = [&] {
    ResetGameArea();
    auto state = std::make_unique<SystemDataState>();
    SystemDataStateInit(state.get());
    const std::string log = BootSystemSave(state.get());
    const bool logged = log.find("memory.dat cannot be read (the system save, optional); kept as " + memory +
                                 ".unreadable") != std::string::npos;
    return logged && fs::file_size(memory + ".unreadable") == record.size() && fs::file_size(memory) == record.size();
  };
  if (geteuid() != 0) {
    fs::permissions(memory, fs::perms::none);
    EXPECT_TRUE(check());
  } else {
    // Every folder on the way must let nobody through, and the slot's folder take new names.
    for (fs::path p = fs::path(memory).parent_path(); p.string().size() >= folders_.dir().path().size(); p = p.parent_path())
      fs::permissions(p, fs::perms::all);
    fs::permissions(memory, fs::perms::none);
    EXPECT_EXIT(
        {
          if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) std::_Exit(2);
          std::_Exit(check() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  fs::permissions(memory + ".unreadable", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadWholeFile(memory + ".unreadable"), record);
}

namespace {

// Ends a read fault however the test leaves.
struct ReadFaultGuard {
  ReadFaultGuard(const std::string& path, int64_t after, bool cut) { hal::SetReadFaultForTests(path.c_str(), after, cut); }
  ~ReadFaultGuard() { hal::SetReadFaultForTests(nullptr, 0, false); }
};

}  // namespace

// A record that passes the set-up's checks but then cannot be read whole (a read error part-way,
// a read that ends early, a file cut after the set-up measured it) is set aside as an unreadable
// one is: nothing of it is used, and the fresh record never takes its place unkept.
TEST_F(SaveMemoryTest, ASystemSaveThatFailsAsItIsReadIsSetAsideNotOverwritten) {
  struct Case {
    const char* name;
    int64_t faultAfter;  // -1: no read fault
    bool cut;
    int64_t truncateTo;  // -1: the file keeps its size
    const char* suffix;
    const char* logged;
  };
  const Case cases[] = {
      {"error part-way", 4096, false, -1, "unreadable", "cannot be read (a read failed after 4096 of its 5956 bytes)"},
      {"error at once", 0, false, -1, "unreadable", "cannot be read (a read failed after 0 of its 5956 bytes)"},
      {"read ends early", 1000, true, -1, "unreadable", "cannot be read (it ended after 1000 of its 5956 bytes)"},
      {"cut after the set-up", -1, false, 100, "badsize", "is 100 bytes, not the 5956 of a system save"},
  };
  const std::vector<uint8_t> record = Record(kSystemDataVersion);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGameArea();
    const std::string memory = SlotFile(0, "memory.dat");
    fs::remove_all(fs::path(memory).parent_path());
    fs::create_directories(fs::path(memory).parent_path());
    folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), record);
    auto state = std::make_unique<SystemDataState>();
    SystemDataStateInit(state.get());
    std::string log;
    {
      std::unique_ptr<ReadFaultGuard> fault;
      log = CaptureStdout([&] {
        ASSERT_TRUE(SetUpSystemSaveSlot());
        if (c.faultAfter >= 0) fault = std::make_unique<ReadFaultGuard>(memory, c.faultAfter, c.cut);
        if (c.truncateTo >= 0) fs::resize_file(memory, static_cast<uintmax_t>(c.truncateTo));
        LoadSystemData(state.get(), SaveDataMemoryStore(), 0, nullptr, nullptr);
      });
    }
    const std::string kept = memory + "." + c.suffix;
    EXPECT_NE(log.find("save file " + memory + " " + c.logged + " (the system save, optional); kept as " + kept),
              std::string::npos)
        << log;
    std::vector<uint8_t> expectKept = record;
    if (c.truncateTo >= 0) expectKept.resize(static_cast<size_t>(c.truncateTo));
    EXPECT_EQ(ReadWholeFile(kept), expectKept);
    // A fresh record is in use and in the file; not one byte of the damaged one.
    auto fresh = std::make_unique<SystemDataState>();
    SystemDataStateInit(fresh.get());
    SystemDataFresh(fresh->data);
    EXPECT_EQ(std::vector<uint8_t>(state->data + 4, state->data + 64), std::vector<uint8_t>(fresh->data + 4, fresh->data + 64));
    const std::vector<uint8_t> now = ReadWholeFile(memory);
    EXPECT_EQ(now, std::vector<uint8_t>(state->data, state->data + kSystemDataSize));
  }
  // A fault past the record's end changes nothing.
  ResetGameArea();
  const std::string memory = SlotFile(0, "memory.dat");
  auto state = std::make_unique<SystemDataState>();
  SystemDataStateInit(state.get());
  folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), record);
  ReadFaultGuard fault(memory, kSystemDataSize, false);
  const std::string log = BootSystemSave(state.get());
  EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(memory), record);
}

// A record that fails as it is read and cannot be moved aside (every name it could take is
// used) is left as it is: the game plays on fresh defaults and says the save was not made.
TEST_F(SaveMemoryTest, ASystemSaveThatFailsAsItIsReadAndCannotMoveIsNeverWritten) {
  const std::string memory = SlotFile(0, "memory.dat");
  fs::create_directories(fs::path(memory).parent_path());
  const std::vector<uint8_t> record = Record(kSystemDataVersion);
  folders_.dir().Write(fs::relative(memory, folders_.dir().path()).string(), record);
  for (int32_t n = 1; n <= 99; ++n) {
    const std::string taken = memory + ".unreadable" + (n == 1 ? std::string() : Cat(".", n));
    folders_.dir().Write(fs::relative(taken, folders_.dir().path()).string(), std::string("x"));
  }
  auto state = std::make_unique<SystemDataState>();
  SystemDataStateInit(state.get());
  std::string log;
  {
    ReadFaultGuard fault(memory, 2000, false);
    log = BootSystemSave(state.get());
  }
  EXPECT_NE(log.find("could not be set aside"), std::string::npos) << log;
  EXPECT_NE(log.find("System SaveData could not be saved"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(memory), record);
  state->data[sysdata::kFlag589] = 1;
  CaptureStdout([&] { EXPECT_FALSE(SaveSystemData(state.get(), SaveDataMemoryStore(), nullptr, true)); });
  EXPECT_EQ(ReadWholeFile(memory), record);
}

// A write that fails is said so, whatever stops it: a full disk, or a plain file where the
// slot's folder should be.
TEST_F(SaveMemoryTest, AFailedSystemSaveWriteIsReported) {
  auto state = std::make_unique<SystemDataState>();
  SystemDataStateInit(state.get());
  std::string log;
  {
    FileSizeLimit limit(4096);  // below the record, above the log this captures
    log = BootSystemSave(state.get());
  }
  EXPECT_NE(log.find("could not be written"), std::string::npos) << "[" << log << "]";
  EXPECT_NE(log.find("System SaveData could not be saved"), std::string::npos) << log;
  ResetGameArea();
  const std::string folder = fs::path(SlotFile(0, "memory.dat")).parent_path().string();
  fs::remove_all(folder);
  folders_.dir().Write(fs::relative(folder, folders_.dir().path()).string(), std::string("in the way"));
  SystemDataStateInit(state.get());
  log = BootSystemSave(state.get());
  EXPECT_NE(log.find("System SaveData could not be saved"), std::string::npos) << log;
}

// What writes cut off by a kill left in the save folders is gone before a save is read; a
// write still going on (its temporary held) is left alone.
TEST_F(SaveMemoryTest, UnfinishedWritesAreRemovedAtTheNextStart) {
  const std::string memory = SlotFile(0, "memory.dat");
  char slot[300];
  ASSERT_TRUE(SaveSlotPath(slot, sizeof slot, "data0001", "savedata.dat"));
  const std::string left[] = {memory + ".tmp.a1b2c3", fs::path(memory).replace_filename("info.dat.tmp.Zz9Yy8").string(),
                              std::string(slot) + ".tmp.q1w2e3"};
  for (const std::string& p : left) folders_.dir().Write(fs::relative(p, folders_.dir().path()).string(), std::string("x"));
  const std::string keep = folders_.dir().Write(fs::relative(std::string(slot), folders_.dir().path()).string(), std::string("s"));
  EXPECT_EQ(RemoveStaleSaveTemporaries(), 3);
  for (const std::string& p : left) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(keep));
}
