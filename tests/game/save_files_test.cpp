#include "game/save_files.h"
#include "game/save_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/save_list.h"
#include "support/capture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace {

namespace fs = std::filesystem;

uint32_t SaveFilesLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class SaveFilesTest : public testing::Test {
 protected:
  SaveFilesTest() {
    ResetGameArea();
    // The default icons live in the data folder.
    data_ = folders_.dir().MakeFolder("gamedata");
    folders_.dir().Write("gamedata/savefile/icon04.png", std::string("default-icon"));
    SetSaveIconFolder(data_.c_str());
  }
  ~SaveFilesTest() override { ResetGameArea(); }

  std::string SlotFile(int32_t slot, const char* name) const {
    char folder[16];
    SaveSlotFolderName(folder, sizeof folder, slot);
    char path[300];
    EXPECT_TRUE(SaveSlotPath(path, sizeof path, folder, name));
    return path;
  }
  // A save of the buffer into a slot given by the requester.
  int32_t Save(std::vector<uint8_t>& buffer, int32_t slot, const char* title = "T", const uint8_t* icon = nullptr,
               int32_t iconSize = 0) {
    SaveService& service = GetSaveService();
    service.titleText = title;
    service.subtitleText = "Sub";
    service.detailText = "Detail";
    service.iconBytes = icon;
    service.iconSize = iconSize;
    SetSaveCheckWords(buffer.data(), static_cast<int32_t>(buffer.size()), 4, slot);
    return SaveServiceStep(1);
  }
  int32_t Load(std::vector<uint8_t>& buffer, int32_t slot) {
    RequestSaveLoad(buffer.data(), static_cast<int32_t>(buffer.size()), 4, slot);
    return SaveServiceStep(1);
  }
  static std::vector<uint8_t> Game(uint8_t fill) {
    // A sound image (zero fields) with the fill in its unused tail and in the kept image.
    std::vector<uint8_t> b(kSaveBufferSize, 0);
    std::fill(b.begin() + kSaveImageUsedBytes, b.end(), fill);
    b[1] = '3';
    return b;
  }

  ScopedUserFolders folders_;
  std::string data_;
};

}  // namespace

TEST(SaveCheckWords, SumsWordsAndComplementsAndRefusesAnyChange) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t a;
    uint32_t b;
  };
  std::vector<uint8_t> nine(9, 0);
  nine[0] = 5;
  const Case cases[] = {
      {std::vector<uint8_t>(kSaveBufferSize, 0), 0, static_cast<uint32_t>(383998ull * 0xFFFFFFFFull)},
      {nine, 5, 0xFFFFFFFAu},
      {std::vector<uint8_t>(8, 0), 0, 0},
      // 13 bytes: one word (0x04030201) and the folded fifth byte.
      {{1, 2, 3, 4, 9, 0, 0, 0, 0, 0, 0, 0, 0}, 0x04030201u + 9u, ~0x04030201u + ~9u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    std::vector<uint8_t> buffer = c.bytes;
    const int32_t size = static_cast<int32_t>(buffer.size());
    ASSERT_EQ(SetSaveCheckWords(buffer.data(), size, 4, 0), 1);
    EXPECT_EQ(SaveFilesLe32(&buffer[size - 8]), c.a);
    EXPECT_EQ(SaveFilesLe32(&buffer[size - 4]), c.b);
    EXPECT_TRUE(TestSaveCheckWords(buffer.data(), size));
    if (size > 8) {
      std::vector<uint8_t> flipped = buffer;
      flipped[0] ^= 0x10;
      EXPECT_FALSE(TestSaveCheckWords(flipped.data(), size));
    }
    for (int32_t word : {size - 8, size - 4}) {
      std::vector<uint8_t> flipped = buffer;
      flipped[word + 1] ^= 0x01;
      EXPECT_FALSE(TestSaveCheckWords(flipped.data(), size));
    }
  }
  const uint8_t tiny[3] = {1, 2, 3};
  EXPECT_TRUE(TestSaveCheckWords(tiny, 3));
  ResetGameArea();
}

// Save and load through real files, with the results each failure gives.
TEST_F(SaveFilesTest, ASaveAndLoadRoundTripThroughTheSlotFiles) {
  std::vector<uint8_t> saved = Game(0x5A);
  ASSERT_EQ(Save(saved, 7), kSaveDone);
  EXPECT_EQ(GetSaveService().state, 0);
  EXPECT_NE(SlotFile(7, "savedata.dat").find("/Tavrek/Ze9/data0007/savedata.dat"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(SlotFile(7, "savedata.dat")), saved);
  EXPECT_EQ(fs::file_size(SlotFile(7, "info.txt")), 1300u);
  // Without icon bytes the default icon is copied.
  const std::vector<uint8_t> icon = ReadWholeFile(SlotFile(7, "icon0.png"));
  EXPECT_EQ(std::string(icon.begin(), icon.end()), "default-icon");
  // A default icon past the bound is not copied, not even its first bytes (the tail is sparse).
  const std::string defaultIcon = folders_.dir().Join("gamedata/savefile/icon04.png");
  fs::resize_file(defaultIcon, 3000000000ull);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(Save(saved, 6), kSaveDone); });
  EXPECT_NE(log.find("is 3000000000 bytes, more than an icon can be"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(SlotFile(6, "icon0.png")));
  fs::resize_file(defaultIcon, 12);

  std::vector<uint8_t> loaded(kSaveBufferSize, 0);
  ASSERT_EQ(Load(loaded, 7), kSaveDone);
  EXPECT_EQ(loaded, saved);
  EXPECT_GT(GetSaveService().nextAutosaveMs, 0.0);

  // A damaged file is refused by its check words, a missing one cannot be read.
  std::vector<uint8_t> damaged = saved;
  damaged[1000] ^= 1;
  folders_.dir().Write(fs::relative(SlotFile(7, "savedata.dat"), folders_.dir().path()).string(), damaged);
  EXPECT_EQ(Load(loaded, 7), kSaveCheckFailed);
  EXPECT_EQ(Load(loaded, 8), kSaveNotReadable);
  EXPECT_EQ(GetSaveService().state, 0);

  // Icon bytes are written as they are; an empty icon gives an empty file.
  const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
  ASSERT_EQ(Save(saved, 9, "T", png, 4), kSaveDone);
  EXPECT_EQ(ReadWholeFile(SlotFile(9, "icon0.png")), std::vector<uint8_t>(png, png + 4));
  ASSERT_EQ(Save(saved, 9, "T", png, 0), kSaveDone);
  EXPECT_EQ(fs::file_size(SlotFile(9, "icon0.png")), 0u);

  // A release request finishes without files; an idle step does nothing.
  RequestSaveRelease();
  EXPECT_EQ(SaveServiceStep(1), kSaveFinishedNoFiles);
  EXPECT_EQ(SaveServiceStep(1), kSaveIdle);
}

// A write that fails half-way leaves the previous slot whole, with no temporary beside it.
TEST_F(SaveFilesTest, AnInterruptedSaveLeavesThePreviousSlotWhole) {
  std::vector<uint8_t> first = Game(0x11);
  ASSERT_EQ(Save(first, 2, "First"), kSaveDone);
  const std::vector<uint8_t> info = ReadWholeFile(SlotFile(2, "info.txt"));
  const std::vector<uint8_t> icon = ReadWholeFile(SlotFile(2, "icon0.png"));
  std::vector<uint8_t> second = Game(0x22);
  const uint8_t png[4] = {1, 2, 3, 4};
  {
    FileSizeLimit limit(kSaveBufferSize / 2);
    EXPECT_EQ(Save(second, 2, "Second", png, 4), kSaveNotWritable);
  }
  EXPECT_EQ(ReadWholeFile(SlotFile(2, "savedata.dat")), first);
  EXPECT_EQ(ReadWholeFile(SlotFile(2, "info.txt")), info);
  EXPECT_EQ(ReadWholeFile(SlotFile(2, "icon0.png")), icon);
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(SlotFile(2, "info.txt")).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3);
}

// Saving over a damaged slot keeps the damaged file beside the new one; a failed write says so.
TEST_F(SaveFilesTest, ADamagedSlotIsKeptAsideAndFailedWritesAreSaid) {
  std::vector<uint8_t> saved = Game(0x33);
  ASSERT_EQ(Save(saved, 3), kSaveDone);
  std::vector<uint8_t> damaged = ReadWholeFile(SlotFile(3, "savedata.dat"));
  damaged[5000] ^= 1;
  folders_.dir().Write(fs::relative(SlotFile(3, "savedata.dat"), folders_.dir().path()).string(), damaged);
  std::vector<uint8_t> next = Game(0x44);
  std::string log = CaptureStdout([&] { EXPECT_EQ(Save(next, 3), kSaveDone); });
  EXPECT_NE(log.find("fails its check words; kept as " + SlotFile(3, "savedata.dat") + ".damaged"), std::string::npos)
      << log;
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "savedata.dat.damaged")), damaged);
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "savedata.dat")), next);
  // A good save is simply replaced; what was set aside stays.
  log = CaptureStdout([&] { EXPECT_EQ(Save(saved, 3), kSaveDone); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "savedata.dat.damaged")), damaged);
  // Data that is a link loop and a cut description are both kept, each named.
  fs::remove(SlotFile(3, "savedata.dat"));
  fs::create_symlink(SlotFile(3, "savedata.dat"), SlotFile(3, "savedata.dat"));
  fs::resize_file(SlotFile(3, "info.txt"), 40);
  log = CaptureStdout([&] { EXPECT_EQ(Save(next, 3), kSaveDone); });
  EXPECT_NE(log.find(SlotFile(3, "savedata.dat") + " cannot be read; kept as " + SlotFile(3, "savedata.dat") +
                     ".damaged.2"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(SlotFile(3, "info.txt") + " is not the size of a save's description; kept as " +
                     SlotFile(3, "info.txt") + ".damaged"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_symlink(SlotFile(3, "savedata.dat.damaged.2")));
  EXPECT_EQ(fs::file_size(SlotFile(3, "info.txt.damaged")), 40u);
  EXPECT_EQ(ReadWholeFile(SlotFile(3, "savedata.dat")), next);
  EXPECT_EQ(fs::file_size(SlotFile(3, "info.txt")), 1300u);
  // A plain file where the slot's folder should be: the save fails and says why.
  fs::remove_all(fs::path(SlotFile(4, "savedata.dat")).parent_path());
  folders_.dir().Write(fs::relative(fs::path(SlotFile(4, "savedata.dat")).parent_path(), folders_.dir().path()).string(),
                       std::string("in the way"));
  log = CaptureStdout([&] { EXPECT_EQ(Save(saved, 4), kSaveNotWritable); });
  EXPECT_NE(log.find(fs::path(SlotFile(4, "savedata.dat")).parent_path().string() + " cannot be made (Not a directory)"),
            std::string::npos)
      << log;
}

// A root so deep that the slot path does not fit fails with -512 and writes nothing.
TEST_F(SaveFilesTest, APathThatDoesNotFitFailsTheSave) {
  const std::string deep = folders_.dir().path() + "/" + std::string(220, 'd');
  ASSERT_EQ(setenv("XDG_DATA_HOME", deep.c_str(), 1), 0);
  std::vector<uint8_t> buffer = Game(1);
  EXPECT_EQ(Save(buffer, 1), kSaveNotWritable);
  EXPECT_FALSE(fs::exists(deep));
  std::vector<uint8_t> loaded(kSaveBufferSize);
  EXPECT_EQ(Load(loaded, 1), kSaveNotReadable);
  char path[kSavePathUnits];
  EXPECT_FALSE(SaveSlotPath(path, sizeof path, "data0001", "savedata.dat"));
  EXPECT_STREQ(path, "");
}

// info.txt keeps 128, 128 and 1,024-byte blocks cut from a 1,023-byte copy of each text.
TEST_F(SaveFilesTest, InfoTextBlocksAreCutAndReadBackTerminated) {
  const std::string title(128, 't');
  std::string detail(2000, 'd');
  GetSaveService().detailText = nullptr;
  std::vector<uint8_t> buffer = Game(3);
  SaveService& service = GetSaveService();
  service.titleText = title.c_str();
  service.subtitleText = "s";
  service.detailText = detail.c_str();
  SetSaveCheckWords(buffer.data(), kSaveBufferSize, 4, 4);
  ASSERT_EQ(SaveServiceStep(1), kSaveDone);
  const std::vector<uint8_t> info = ReadWholeFile(SlotFile(4, "info.txt"));
  ASSERT_EQ(info.size(), 1300u);
  EXPECT_TRUE(std::all_of(info.begin(), info.begin() + 128, [](uint8_t c) { return c == 't'; }));
  EXPECT_TRUE(std::all_of(info.begin() + 256, info.begin() + 256 + 1023, [](uint8_t c) { return c == 'd'; }));
  EXPECT_EQ(info[256 + 1023], 0);
  // The date: "yyyy/mm/dd hh:mm" and zeros.
  const std::string date(reinterpret_cast<const char*>(&info[1280]));
  EXPECT_EQ(date.size(), 16u) << date;
  EXPECT_EQ(date[4], '/');
  EXPECT_EQ(date[13], ':');

  // The list's row reads the title back as 127 bytes.
  service.slotNumbers[0] = 4;
  service.slotCount = 1;
  GetSaveList().windowStart = 0;
  SaveListRefreshRows();
  const SaveSlotRow& row = GetSaveList().rows[0];
  EXPECT_EQ(row.exists, 1);
  EXPECT_EQ(std::strlen(row.title), 127u);
  EXPECT_EQ(std::strlen(row.detail), 1023u);
  EXPECT_STREQ(row.folderName, "data0004");
}

// Folders are made by absolute path; the current folder never changes.
TEST_F(SaveFilesTest, FoldersAreCreatedByAbsolutePath) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  const std::string file = folders_.dir().path() + "/a/b/c/file.dat";
  EXPECT_TRUE(CreatePathFolders(file.c_str()));
  EXPECT_TRUE(fs::is_directory(folders_.dir().path() + "/a/b/c"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(CreatePathFolders(file.c_str()));  // existing folders are fine
  EXPECT_FALSE(CreatePathFolders("relative/file.dat"));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

// A folder that cannot be made says why: the path's own reason, never the "no such file" that a
// write into the missing folder would report.
TEST_F(SaveFilesTest, AFolderThatCannotBeMadeSaysWhy) {
  folders_.dir().Write("saves", std::string("a file where a folder should be"));
  const std::string blocked = folders_.dir().path() + "/saves/data0001/savedata.dat";
  const std::string out = CaptureStdout([&] { EXPECT_FALSE(CreatePathFolders(blocked.c_str())); });
  EXPECT_NE(out.find("save folder " + folders_.dir().path() + "/saves/data0001 cannot be made (Not a directory)"),
            std::string::npos)
      << out;

  // A folder the user may not write into: the check runs as an unprivileged user (a child
  // process drops root's rights, which would pass any permission).
  const std::string locked = folders_.dir().MakeFolder("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const std::string inLocked = locked + "/data0001/savedata.dat";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::dup2(pipe[1], 2);
    const bool made = CreatePathFolders(inLocked.c_str());
    ::_exit(made ? 1 : 0);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(locked.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_NE(said.find("!Err! save folder " + locked + "/data0001 cannot be made (Permission denied)"), std::string::npos)
      << said;
}

TEST_F(SaveFilesTest, TheRememberedSlotFollowsTheFlag) {
  SaveService& service = GetSaveService();
  std::vector<uint8_t> buffer = Game(1);
  service.rememberFlag = 0;
  ASSERT_EQ(Save(buffer, 251), kSaveDone);
  EXPECT_EQ(service.rememberedSlot.load(), -1);
  service.rememberFlag = 1;
  ASSERT_EQ(Save(buffer, 251), kSaveDone);
  EXPECT_EQ(service.rememberedSlot.load(), 251);
  SetSaveIconFolder("/x");
  EXPECT_STREQ(SaveIconFolder(), "/x/");
  SetSaveIconFolder("/y\\");
  EXPECT_STREQ(SaveIconFolder(), "/y\\");
}
