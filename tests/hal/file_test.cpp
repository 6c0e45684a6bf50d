#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "hal/file.h"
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
  // A pipe among the data must not block the open.
  EXPECT_EQ(hal::FileOpenRead(dir.Join("pipe").c_str(), &h), hal::FileStatus::kIsFolder);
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
}

TEST(HalFile, CreateFolder) {
  TempDir dir;
  EXPECT_TRUE(hal::CreateFolder(dir.Join("new").c_str()));
  EXPECT_TRUE(hal::CreateFolder(dir.Join("new").c_str()));  // already there
  dir.Write("file", "x");
  EXPECT_FALSE(hal::CreateFolder(dir.Join("file").c_str()));
  EXPECT_FALSE(hal::CreateFolder(dir.Join("a/b").c_str()));  // one level only
}
