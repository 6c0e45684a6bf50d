#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hal/file.h"
#include "hal/image.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

std::string ReadAll(hal::FileHandle h) {
  std::string out;
  char buffer[64];
  uint32_t got = 0;
  while (hal::FileReadBytes(h, buffer, sizeof buffer, &got) && got > 0) out.append(buffer, got);
  return out;
}

// Clears the data roots on the way out, so no test leaves its folder registered.
struct RootGuard {
  ~RootGuard() {
    for (int i = 0; i < hal::kCaseFoldRootSlots; ++i) hal::SetCaseFoldRoot(i, nullptr);
  }
};

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  ~EnvGuard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

}  // namespace

TEST(HalFile, WriteReadSeekAndSize) {
  TempDir dir;
  std::string path = dir.Join("out.bin");
  hal::FileHandle h;
  ASSERT_EQ(hal::FileOpenWrite(path.c_str(), &h), hal::FileStatus::kOk);
  uint32_t put = 0;
  EXPECT_TRUE(hal::FileWriteBytes(h, "hello world", 11, &put));
  EXPECT_EQ(put, 11u);
  hal::FileCloseHandle(h);

  ASSERT_EQ(hal::FileOpenRead(path.c_str(), &h), hal::FileStatus::kOk);
  int64_t size = 0;
  EXPECT_TRUE(hal::FileSizeOf(h, &size));
  EXPECT_EQ(size, 11);
  EXPECT_TRUE(hal::FileSeekTo(h, 6));
  EXPECT_EQ(ReadAll(h), "world");
  EXPECT_FALSE(hal::FileSeekTo(h, -1));
  hal::FileCloseHandle(h);

  // Writing again truncates.
  ASSERT_EQ(hal::FileOpenWrite(path.c_str(), &h), hal::FileStatus::kOk);
  hal::FileCloseHandle(h);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(HalFile, OpenFailuresAreTold) {
  TempDir dir;
  dir.Write("file.txt", "x");
  dir.MakeFolder("folder");
  ASSERT_EQ(mkfifo(dir.Join("pipe").c_str(), 0600), 0);
  hal::FileHandle h = 7;
  EXPECT_EQ(hal::FileOpenRead(dir.Join("missing").c_str(), &h), hal::FileStatus::kNotFound);
  EXPECT_EQ(h, hal::kInvalidFile);
  EXPECT_EQ(hal::FileOpenRead(dir.Join("file.txt/below").c_str(), &h), hal::FileStatus::kPathNotFound);
  EXPECT_EQ(hal::FileOpenRead(dir.Join("folder").c_str(), &h), hal::FileStatus::kIsFolder);
  // A pipe among the data must not block the open, nor the readers that take a stdio stream.
  EXPECT_EQ(hal::FileOpenRead(dir.Join("pipe").c_str(), &h), hal::FileStatus::kIsFolder);
  hal::FileStatus status = hal::FileStatus::kOk;
  EXPECT_EQ(hal::OpenRegularFileToRead(dir.Join("pipe").c_str(), &status), nullptr);
  EXPECT_EQ(status, hal::FileStatus::kIsFolder);
  hal::image::Picture picture;
  EXPECT_EQ(hal::image::DecodePngFile(dir.Join("pipe").c_str(), 64, &picture), hal::image::Status::kUnreadable);
  // Rights that do not let this user read are told as such (root reads everything).
  if (geteuid() != 0) {
    const std::string locked = dir.Write("locked.txt", "x");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(hal::FileOpenRead(locked.c_str(), &h), hal::FileStatus::kAccessDenied);
    EXPECT_STREQ(hal::FileStatusText(hal::FileStatus::kAccessDenied), "permission denied");
  }
  EXPECT_EQ(hal::FileOpenRead(std::string(5000, 'a').c_str(), &h), hal::FileStatus::kInvalidName);
  EXPECT_EQ(hal::FileOpenRead("", &h), hal::FileStatus::kInvalidName);
  EXPECT_EQ(hal::PathAttributes(dir.Join("folder").c_str()), hal::PathKind::kFolder);
  EXPECT_EQ(hal::PathAttributes(dir.Join("file.txt").c_str()), hal::PathKind::kFile);
  EXPECT_EQ(hal::PathAttributes(dir.Join("missing").c_str()), hal::PathKind::kMissing);
}

TEST(HalFile, NamesBelowADataRootMatchInAnyCase) {
  TempDir dir("Velmarch-Data");  // the root itself has capitals
  RootGuard roots;
  dir.Write("Map/Field/M01.BIN", "m01");
  hal::SetCaseFoldRoot(0, (dir.path() + "/").c_str());
  EXPECT_EQ(hal::CaseFoldRootLength(dir.Join("x").c_str()), dir.path().size());

  hal::FileHandle h;
  // Every component in the wrong case; the root as spelled and lower-cased.
  std::string lowerRoot = dir.path();
  for (char& c : lowerRoot) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& path : {dir.Join("map/field/m01.bin"), lowerRoot + "/MAP/FIELD/m01.Bin"}) {
    ASSERT_EQ(hal::FileOpenRead(path.c_str(), &h), hal::FileStatus::kOk) << path;
    EXPECT_EQ(ReadAll(h), "m01");
    hal::FileCloseHandle(h);
  }
  EXPECT_EQ(hal::PathAttributes(dir.Join("MAP/field").c_str()), hal::PathKind::kFolder);
  EXPECT_EQ(hal::FileOpenRead(dir.Join("map/field/m02.bin").c_str(), &h), hal::FileStatus::kNotFound);

  // A create below the root lands in the existing folder, under the name as given.
  ASSERT_EQ(hal::FileOpenWrite(dir.Join("map/new.txt").c_str(), &h), hal::FileStatus::kOk);
  hal::FileCloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(dir.Join("Map/new.txt")));

  // What was resolved is remembered, but a rename behind our back is found again.
  std::filesystem::rename(dir.Join("Map/Field/M01.BIN"), dir.Join("Map/Field/m01.BIN"));
  ASSERT_EQ(hal::FileOpenRead(dir.Join("map/field/M01.bin").c_str(), &h), hal::FileStatus::kOk);
  hal::FileCloseHandle(h);

  // Outside every root names match exactly only.
  hal::SetCaseFoldRoot(0, nullptr);
  EXPECT_EQ(hal::CaseFoldRootLength(dir.Join("x").c_str()), 0u);
  EXPECT_EQ(hal::FileOpenRead(dir.Join("map/field/m01.bin").c_str(), &h), hal::FileStatus::kNotFound);
}

TEST(HalFile, RootMatchesWholeFolderNamesOnly) {
  RootGuard roots;
  hal::SetCaseFoldRoot(1, "/data/Game");
  EXPECT_EQ(hal::CaseFoldRootLength("/data/game/a.bin"), 10u);
  EXPECT_EQ(hal::CaseFoldRootLength("/data/Game"), 10u);
  EXPECT_EQ(hal::CaseFoldRootLength("/data/GameX/a.bin"), 0u);
  EXPECT_EQ(hal::CaseFoldRootLength("/data/Gam"), 0u);
  // The longest of two nested roots wins.
  hal::SetCaseFoldRoot(2, "/data/Game/Sub");
  EXPECT_EQ(hal::CaseFoldRootLength("/data/game/sub/a.bin"), 14u);
}

TEST(HalFile, KnownFoldersFollowXdg) {
  EnvGuard xdg("XDG_DATA_HOME");
  EnvGuard home("HOME");
  char out[260];
  setenv("XDG_DATA_HOME", "/xdg/data/", 1);
  ASSERT_TRUE(hal::KnownFolderPath(hal::KnownFolder::kLocalAppData, out, sizeof out));
  EXPECT_STREQ(out, "/xdg/data/velmarch");
  ASSERT_TRUE(hal::KnownFolderPath(hal::KnownFolder::kSavedGames, out, sizeof out));
  EXPECT_STREQ(out, "/xdg/data/velmarch/saves");

  // Unset or relative (invalid for XDG): the home folder's default.
  setenv("HOME", "/home/Tester", 1);
  for (const char* value : {static_cast<const char*>(nullptr), "relative/path"}) {
    if (value) {
      setenv("XDG_DATA_HOME", value, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    ASSERT_TRUE(hal::KnownFolderPath(hal::KnownFolder::kLocalAppData, out, sizeof out));
    EXPECT_STREQ(out, "/home/Tester/.local/share/velmarch");
  }
  EXPECT_FALSE(hal::KnownFolderPath(hal::KnownFolder::kLocalAppData, out, 10));  // does not fit
}

TEST(HalFile, TempAndExecutableFolders) {
  EnvGuard tmp("TMPDIR");
  char out[260];
  setenv("TMPDIR", "/scratch/T", 1);
  EXPECT_EQ(hal::TempFolderPath(out, sizeof out), 11u);
  EXPECT_STREQ(out, "/scratch/T/");
  unsetenv("TMPDIR");
  hal::TempFolderPath(out, sizeof out);
  EXPECT_STREQ(out, "/tmp/");

  size_t n = hal::ExecutablePath(out, sizeof out);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(out[0], '/');
  EXPECT_EQ(hal::PathAttributes(out), hal::PathKind::kFile);
  EXPECT_EQ(hal::ExecutablePath(out, 4), 0u);  // cut paths are refused

  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(hal::CurrentFolderPath(out, sizeof out), current.size());
  EXPECT_EQ(out, current);
  EXPECT_EQ(hal::CurrentFolderPath(out, current.size()), 0u);  // no room for the end
  EXPECT_STREQ(out, "");
}

TEST(HalFile, CreateFolder) {
  TempDir dir;
  EXPECT_TRUE(hal::CreateFolder(dir.Join("new").c_str()));
  EXPECT_TRUE(hal::CreateFolder(dir.Join("new").c_str()));  // already there
  dir.Write("file", "x");
  EXPECT_FALSE(hal::CreateFolder(dir.Join("file").c_str()));
  EXPECT_FALSE(hal::CreateFolder(dir.Join("a/b").c_str()));  // one level only
}

namespace {

std::string TextOf(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(FileReplace, AFailedWriteLeavesWhatWasThereAndNoTemporary) {
  TempDir dir("file-replace");
  const std::string path = dir.Write("shot.png", std::string("the old picture"));
  // Noise does not compress: the picture is far larger than the limit.
  std::vector<uint8_t> rgba(128 * 128 * 4);
  uint32_t seed = 12345;
  for (uint8_t& b : rgba) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(hal::image::WritePngFile(path.c_str(), rgba.data(), 128, 128, 128 * 4), hal::image::Status::kUnreadable);
    int error = 0;
    EXPECT_FALSE(hal::FileReplaceAtomically(path.c_str(), rgba.data(), rgba.size(), &error));
    EXPECT_EQ(error, EFBIG);
  }
  EXPECT_EQ(TextOf(path), "the old picture");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);

  ASSERT_EQ(hal::image::WritePngFile(path.c_str(), rgba.data(), 128, 128, 128 * 4), hal::image::Status::kOk);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(path.c_str(), 256, &picture), hal::image::Status::kOk);
  EXPECT_EQ(picture.width, 128);
  EXPECT_EQ(picture.argb[0], static_cast<uint32_t>(rgba[3]) << 24 | rgba[0] << 16 | rgba[1] << 8 | rgba[2]);
  // The rights are those of a file made as usual, not mkstemp's private ones.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A temporary is stale once no writer holds it, however young; one being written stays.
TEST(FileReplace, OnlyAbandonedTemporariesAreRemoved) {
  TempDir dir("file-stale");
  const std::string path = dir.Join("settings.xml");
  const std::string old1 = dir.Write("settings.xml.tmp", std::string("x"));
  const std::string old2 = dir.Write("settings.xml.tmp.a1B2c3", std::string("x"));
  const std::string live = dir.Write("settings.xml.tmp.Zz9Yy8", std::string("x"));
  const std::string other = dir.Write("settings.xml.tmpfile", std::string("x"));
  const std::string unrelated = dir.Write("other.xml.tmp.a1B2c3", std::string("x"));
  const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(hal::RemoveStaleTemporaries(path.c_str()), 2);
  EXPECT_FALSE(std::filesystem::exists(old1));
  EXPECT_FALSE(std::filesystem::exists(old2));
  for (const std::string& p : {live, other, unrelated}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
  // The folder sweep takes the temporaries of the files it is given, still sparing the live
  // one, and nothing of anyone else's: a file of the user's that merely ends in ".tmp" stays.
  const std::string sub = dir.Write("memory.dat.tmp.q1W2e3", std::string("x"));
  const std::string plain = dir.Write("memory.dat", std::string("x"));
  const std::string users[] = {dir.Write("notes.tmp", std::string("x")), dir.Write("photo.tmp.abc123", std::string("x")),
                               dir.Write("memory.dat.tmp.notes", std::string("x"))};
  const char* const names[] = {"memory.dat", "other.xml", "settings.xml", nullptr};
  EXPECT_EQ(hal::RemoveStaleTemporariesIn(dir.path().c_str(), names), 2);  // other.xml's and memory.dat's
  EXPECT_FALSE(std::filesystem::exists(sub));
  EXPECT_FALSE(std::filesystem::exists(unrelated));
  for (const std::string& p : {live, other, plain}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
  for (const std::string& p : users) EXPECT_TRUE(std::filesystem::exists(p)) << p;
  close(held);
  EXPECT_EQ(hal::RemoveStaleTemporariesIn(dir.path().c_str(), names), 1);
  EXPECT_FALSE(std::filesystem::exists(live));
}

// Only a regular file is ever replaced: a link, a folder, a pipe or a device is left as it is.
TEST(FileReplace, RefusesWhatIsNotARegularFile) {
  TempDir dir("file-kinds");
  const std::string target = dir.Write("target.png", std::string("old"));
  const std::string link = dir.Join("link.png");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.Join("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.Join("folder.png");
  std::filesystem::create_directory(folder);
  for (const std::string& p : {link, fifo, folder, std::string("/dev/null")}) {
    int error = 0;
    EXPECT_FALSE(hal::ReplaceablePath(p.c_str())) << p;
    EXPECT_FALSE(hal::FileReplaceAtomically(p.c_str(), "new", 3, &error)) << p;
    EXPECT_EQ(error, hal::kNotARegularFile) << p;
    EXPECT_STREQ(hal::ReplaceErrorText(error), "not a regular file");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  std::string kept;
  std::ifstream in(target);
  std::getline(in, kept);
  EXPECT_EQ(kept, "old");
  int temporaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) temporaries++;
  EXPECT_EQ(temporaries, 0);
  // A new file and a regular one are written.
  EXPECT_TRUE(hal::FileReplaceAtomically(dir.Join("new.png").c_str(), "n", 1, nullptr));
  EXPECT_TRUE(hal::FileReplaceAtomically(target.c_str(), "n", 1, nullptr));
}

// The open for writing is the check: a link (also one whose target is missing), a pipe with or
// without a reader, a folder or a device at the path is neither written, emptied nor waited on.
TEST(FileOpenToWrite, OnlyARegularFileIsOpened) {
  TempDir dir("open-kinds");
  const std::string target = dir.Write("target.bin", std::string("old"));
  const std::string link = dir.Join("link.bin");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = dir.Join("dangling.bin");
  ASSERT_EQ(symlink(dir.Join("made-through-link.bin").c_str(), dangling.c_str()), 0);
  const std::string fifo = dir.Join("pipe.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string readFifo = dir.Join("read-pipe.bin");
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string folder = dir.Join("folder.bin");
  std::filesystem::create_directory(folder);
  for (const std::string& p : {link, dangling, fifo, readFifo, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(p);
    int error = 0;
    std::FILE* file = hal::OpenRegularFileToWrite(p.c_str(), &error);
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
    EXPECT_EQ(error, hal::kNotARegularFile);
  }
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0);  // the reader got nothing
  close(reader);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(dir.Join("made-through-link.bin")));
  std::string kept;
  std::getline(*std::make_unique<std::ifstream>(target), kept);
  EXPECT_EQ(kept, "old");
  // A regular file is emptied and written; a missing one is made; a missing folder is an errno.
  for (const std::string& p : {target, dir.Join("new.bin")}) {
    SCOPED_TRACE(p);
    std::FILE* file = hal::OpenRegularFileToWrite(p.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("ab", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(std::filesystem::file_size(p), 2u);
  }
  int error = 0;
  EXPECT_EQ(hal::OpenRegularFileToWrite(dir.Join("no-folder/x.bin").c_str(), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

// Save folders: every folder of an absolute path at once, quiet removals, write times.
TEST(HalFile, SaveFolderHelpers) {
  TempDir dir("HalSaveFolders");
  const std::string deep = dir.Join("a/b/c");
  EXPECT_TRUE(hal::CreateFolderPath((deep + "/").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(hal::CreateFolderPath(deep.c_str()));  // already there
  EXPECT_FALSE(hal::CreateFolderPath("relative/folder"));
  const std::string file = dir.Write("a/b/c/f.txt", std::string("x"));
  EXPECT_FALSE(hal::CreateFolderPath(file.c_str()));  // a file is in the way
  int64_t written = 0;
  ASSERT_TRUE(hal::FileLastWriteTime(file.c_str(), &written));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(written, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  EXPECT_FALSE(hal::FileLastWriteTime(deep.c_str(), &written));  // a folder
  hal::RemoveEmptyFolderQuietly(deep.c_str());                    // not empty: stays
  EXPECT_TRUE(std::filesystem::exists(file));
  hal::RemoveFileQuietly(file.c_str());
  hal::RemoveFileQuietly(file.c_str());  // gone already: nothing happens
  hal::RemoveEmptyFolderQuietly(deep.c_str());
  EXPECT_FALSE(std::filesystem::exists(deep));
  hal::LocalTime now{};
  ASSERT_TRUE(hal::LocalTimeNow(&now));
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour < 24 && now.minute >= 0 && now.minute < 60);
}

TEST(HalImage, Crc32KnownValueAndContinuation) {
  EXPECT_EQ(hal::image::Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(hal::image::Crc32(hal::image::Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

// A staged folder takes the place of the old one in one step, the old one then under the staged
// name; the sweep removes staged folders no writer holds and settles what two renames left.
TEST(StagedFolder, TakesThePlaceInOneStepAndTheSweepSettlesWhatIsLeft) {
  namespace fs = std::filesystem;
  TempDir dir("staged");
  const std::string slot = dir.MakeFolder("data0001");
  dir.Write("data0001/savedata.dat", std::string("old"));
  char staged[512];
  const int lock = hal::StageFolderBeside(slot.c_str(), staged, sizeof staged);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(std::string(staged).rfind(slot + ".tmp.", 0), 0u) << staged;
  int error = 0;
  ASSERT_TRUE(hal::WriteNewFile((std::string(staged) + "/savedata.dat").c_str(), "new", 3, &error)) << error;
  EXPECT_FALSE(hal::WriteNewFile((std::string(staged) + "/savedata.dat").c_str(), "x", 1, &error));  // never replaces
  EXPECT_EQ(error, EEXIST);
  ASSERT_TRUE(hal::LinkOrCopyFile((slot + "/savedata.dat").c_str(), (std::string(staged) + "/kept").c_str()));
  // Held by a live write: the sweep leaves it.
  auto all = [](const char*) { return true; };
  EXPECT_EQ(hal::RemoveStaleStagedFolders(dir.path().c_str(), all), 0);
  ASSERT_TRUE(hal::PutStagedFolderInPlace(staged, slot.c_str()));
  EXPECT_EQ(ReadWholeFile(slot + "/savedata.dat"), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_EQ(ReadWholeFile(slot + "/kept"), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_EQ(ReadWholeFile(std::string(staged) + "/savedata.dat"), std::vector<uint8_t>({'o', 'l', 'd'}));
  hal::ReleaseStagedFolder(lock);
  // Released (the writer gone): swept, and only for the names the caller owns.
  EXPECT_EQ(hal::RemoveStaleStagedFolders(dir.path().c_str(), [](const char* name) { return name[0] == 'x'; }), 0);
  EXPECT_EQ(hal::RemoveStaleStagedFolders(dir.path().c_str(), all), 1);
  EXPECT_FALSE(fs::exists(staged));
  // Nothing at the place: renamed into it.
  const std::string fresh = dir.Join("data0002");
  const int second = hal::StageFolderBeside(fresh.c_str(), staged, sizeof staged);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(hal::PutStagedFolderInPlace(staged, fresh.c_str()));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_FALSE(fs::exists(staged));
  hal::ReleaseStagedFolder(second);
  // A kill between the two renames of a file system that cannot exchange: the old folder is put
  // back; one after them: the old folder goes.
  fs::rename(slot, slot + ".old");
  dir.MakeFolder("data0003");
  dir.MakeFolder("data0003.old");
  EXPECT_EQ(hal::RemoveStaleStagedFolders(dir.path().c_str(), all), 2);
  EXPECT_EQ(ReadWholeFile(slot + "/savedata.dat"), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_FALSE(fs::exists(slot + ".old"));
  EXPECT_FALSE(fs::exists(dir.Join("data0003.old")));
  // A tree is removed without following its links.
  const std::string outside = dir.Write("outside.txt", std::string("keep"));
  dir.MakeFolder("tree/sub");
  fs::create_symlink(dir.path(), dir.Join("tree/sub/up"));
  fs::create_symlink(outside, dir.Join("tree/link"));
  hal::RemoveFolderTree(dir.Join("tree").c_str());
  EXPECT_FALSE(fs::exists(dir.Join("tree")));
  EXPECT_TRUE(fs::exists(outside));
}
