// Saves written while the process is killed at any moment: afterwards each file is the old
// save or the new one, whole, and the next start leaves no temporary behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/save_files.h"
#include "game/save_memory.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"
#include "table/system_data.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// A game save whose check words hold.
std::vector<uint8_t> SlotImage(uint8_t value) {
  std::vector<uint8_t> b(kSaveBufferSize, value);
  b[1] = '3';
  return b;
}

class SaveKills : public testing::Test {
 protected:
  SaveKills() {
    ResetGameArea();
    SetSaveIconFolder(folders_.dir().MakeFolder("gamedata").c_str());
  }
  ~SaveKills() override { ResetGameArea(); }

  // Runs write(i) for i = 0, 1, ... in a child, which tells each start through a pipe; the
  // child is killed once it has told `starts` of them (or when it ends on its own).
  static void KillDuringWrites(int32_t starts, void (*write)(int32_t)) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      for (int32_t i = 0; i < 1000; ++i) {
        const char mark = 'w';
        if (::write(fds[1], &mark, 1) != 1) std::_Exit(3);
        write(i);
      }
      std::_Exit(0);
    }
    close(fds[1]);
    char mark;
    for (int32_t seen = 0; seen < starts && read(fds[0], &mark, 1) == 1; ++seen) {
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
  }

  static int32_t Temporaries(const std::string& folder) {
    int32_t n = 0;
    if (!fs::exists(folder)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      n += entry.path().filename().string().find(".tmp") != std::string::npos;
    return n;
  }

  ScopedUserFolders folders_;
};

}  // namespace

TEST_F(SaveKills, EverySaveIsTheOldOrTheNewOneWhole) {
  std::mt19937 rng(1234);
  char root[kSavePathUnits];
  ASSERT_TRUE(SaveSlotPath(root, sizeof root, "", ""));
  char memory[kSavePathUnits];
  ASSERT_TRUE(SaveMemoryPath(memory, sizeof memory, 0, 0, "memory.dat"));
  char slot[kSavePathUnits];
  ASSERT_TRUE(SaveSlotPath(slot, sizeof slot, "data0002", "savedata.dat"));

  // The system record: records of 0x11 and 0x22 in turn.
  ASSERT_TRUE(SetUpSystemSaveSlot());
  int32_t kills = 0;
  for (int32_t round = 0; round < 30; ++round, ++kills) {
    KillDuringWrites(1 + static_cast<int32_t>(rng() % 6), [](int32_t i) {
      std::vector<uint8_t> record = Filled(kSystemDataSize, i % 2 ? 0x22 : 0x11);
      SaveDataMemoryRequest request;
      request.data = record.data();
      request.size = record.size();
      SaveDataMemoryWrite(request);
    });
    const std::vector<uint8_t> now = ReadWholeFile(memory);
    if (now.empty()) continue;  // killed before the first write was in place
    EXPECT_TRUE(now == Filled(kSystemDataSize, 0x11) || now == Filled(kSystemDataSize, 0x22)) << round;
  }

  // A slot: its data and info files, saves of 0x33 and 0x44 in turn.
  for (int32_t round = 0; round < 30; ++round, ++kills) {
    KillDuringWrites(1 + static_cast<int32_t>(rng() % 4), [](int32_t i) {
      std::vector<uint8_t> image = SlotImage(i % 2 ? 0x44 : 0x33);
      SaveService& service = GetSaveService();
      service.titleText = "Kill";
      SetSaveCheckWords(image.data(), static_cast<int32_t>(image.size()), 4, 2);
      SaveServiceStep(1);
    });
    const std::vector<uint8_t> now = ReadWholeFile(slot);
    if (now.empty()) continue;
    std::vector<uint8_t> a = SlotImage(0x33), b = SlotImage(0x44);
    SetSaveCheckWords(a.data(), static_cast<int32_t>(a.size()), 4, 2);
    SetSaveCheckWords(b.data(), static_cast<int32_t>(b.size()), 4, 2);
    EXPECT_TRUE(now == a || now == b) << round;
    const std::string info = fs::path(slot).replace_filename("info.txt").string();
    if (fs::exists(info)) { EXPECT_EQ(fs::file_size(info), static_cast<uintmax_t>(kSaveInfoSize)) << round; }
  }
  EXPECT_GE(kills, 50);
  // The next start: nothing an interrupted write left survives it.
  RemoveStaleSaveTemporaries();
  EXPECT_EQ(Temporaries(root), 0);
}

namespace {

// The three files of a slot, as a load and the list would read them (empty when missing).
struct SlotFiles {
  std::vector<uint8_t> data, info, icon;
  bool operator==(const SlotFiles&) const = default;
};

SlotFiles ReadSlot(int32_t slot) {
  char folder[16];
  SaveSlotFolderName(folder, sizeof folder, slot);
  SlotFiles files;
  char path[kSavePathUnits];
  for (auto [name, out] : {std::pair{"savedata.dat", &files.data}, {"info.txt", &files.info}, {"icon0.png", &files.icon}})
    if (SaveSlotPath(path, sizeof path, folder, name) && fs::exists(path)) *out = ReadWholeFile(path);
  return files;
}

// A save of the fill into the slot, with its title and icon.
void SaveSlot(int32_t slot, uint8_t fill, const char* title, const std::vector<uint8_t>& icon) {
  static std::vector<uint8_t> image;
  image = SlotImage(fill);
  SaveService& service = GetSaveService();
  service.titleText = title;
  service.subtitleText = title;
  service.detailText = title;
  service.iconBytes = icon.data();
  service.iconSize = static_cast<int32_t>(icon.size());
  SetSaveCheckWords(image.data(), static_cast<int32_t>(image.size()), 4, slot);
  SaveServiceStep(1);
}

int32_t g_killAtStep = 0;

}  // namespace

// The writer killed between any two of its steps: after the next start's sweep a load finds the
// whole old slot (its data, description and picture) or the whole new one, and what the old slot
// had set aside is still there.
TEST_F(SaveKills, ASlotKilledBetweenItsStepsIsTheWholeOldOrTheWholeNewOne) {
  char root[kSavePathUnits];
  ASSERT_TRUE(SaveSlotPath(root, sizeof root, "", ""));
  const std::vector<uint8_t> oldIcon{'o', 'l', 'd'}, newIcon{'n', 'e', 'w', '!'};
  for (const bool over : {true, false}) {
    for (int32_t step = 1; step <= 5; ++step) {
      SCOPED_TRACE(testing::Message() << (over ? "over an old save" : "into an empty slot") << ", killed after step "
                                      << step);
      fs::remove_all(root);
      SlotFiles before;
      if (over) {
        SaveSlot(2, 0x33, "Old", oldIcon);
        before = ReadSlot(2);
        ASSERT_FALSE(before.info.empty());
        char kept[kSavePathUnits];
        ASSERT_TRUE(SaveSlotPath(kept, sizeof kept, "data0002", "savedata.dat.damaged"));
        std::ofstream(kept, std::ios::binary) << "\x01\x02\x03";
      }
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        g_killAtStep = step;
        SetSlotWriteFaultForTests([](int32_t at) {
          if (at == g_killAtStep) raise(SIGKILL);
        });
        SaveSlot(2, 0x44, "New", newIcon);
        std::_Exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      RemoveStaleSaveTemporaries();
      const SlotFiles now = ReadSlot(2);
      if (step < 5) {
        EXPECT_TRUE(now == before);
      } else {
        EXPECT_EQ(std::string(now.info.begin(), now.info.begin() + 3), "New");
        EXPECT_EQ(now.icon, newIcon);
        ASSERT_EQ(now.data.size(), static_cast<size_t>(kSaveBufferSize));
        EXPECT_EQ(now.data[0], 0x44);
        EXPECT_TRUE(TestSaveCheckWords(now.data.data(), kSaveBufferSize));
      }
      if (over) {
        char kept[kSavePathUnits];
        ASSERT_TRUE(SaveSlotPath(kept, sizeof kept, "data0002", "savedata.dat.damaged"));
        EXPECT_EQ(ReadWholeFile(kept), (std::vector<uint8_t>{1, 2, 3}));
      }
      EXPECT_EQ(Temporaries(root), 0);
      int32_t entries = 0;
      for (const auto& entry : fs::directory_iterator(root)) entries += entry.is_directory();
      EXPECT_LE(entries, 1);  // the slot alone: no staged or old folder beside it
    }
  }
}
