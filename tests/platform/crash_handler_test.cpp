#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "hal/crash.h"
#include "platform/crash_handler.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<fs::path> Files(const std::string& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) found.push_back(entry.path());
  return found;
}

TEST(CrashHandler, ReportGoesToTheUsersOwnDataFolder) {
  ScopedUserFolders folders;
  hal::CrashConfig config;
  ASSERT_TRUE(BuildCrashConfig(&config));
  EXPECT_EQ(std::string(config.folder), folders.DataHome() + "/velmarch/Ze9/crashes");
  EXPECT_EQ(std::string(config.logPath), folders.Temp() + "zu9log.txt");
  EXPECT_EQ(std::string(config.settingsPath), SettingsFilePath());
  EXPECT_STREQ(config.version, "1.0.4");
  EXPECT_STREQ(config.caption, "Zu 9 Crash");
  EXPECT_EQ(std::string(config.message).rfind("Zu 9 has crashed. If this issue persists", 0), 0u);
  // Building the configuration creates nothing.
  EXPECT_FALSE(fs::exists(folders.DataHome() + "/velmarch"));
}

TEST(CrashHandlerDeathTest, ACrashLeavesReportLogAndSettingsUnderOneName) {
  ScopedUserFolders folders;
  const std::string settingsPath = GetSettingsPath();
  folders.dir().Write("tmp/zu9log.txt", std::string("log text\n"));
  {
    std::FILE* f = std::fopen(settingsPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<Settings><VSync>false</VSync></Settings>", f);
    std::fclose(f);
  }
  EXPECT_EXIT(
      {
        InstallCrashHandler();
        std::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "Zu 9 Crash\nZu 9 has crashed\\.");
  const std::string folder = folders.DataHome() + "/velmarch/Ze9/crashes";
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::vector<fs::path> files = Files(folder);
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& p : files)
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << p;
  const std::string stem = files[0].stem().string();
  for (const fs::path& p : files) EXPECT_EQ(p.stem().string(), stem);
  EXPECT_EQ(stem.rfind("1.0.4-", 0), 0u) << stem;
  EXPECT_EQ(Text(folder + "/" + stem + ".log"), "log text\n");
  EXPECT_EQ(Text(folder + "/" + stem + ".settings"), "<Settings><VSync>false</VSync></Settings>");
  EXPECT_NE(Text(folder + "/" + stem + ".dmp").find("backtrace:"), std::string::npos);
}

}  // namespace
