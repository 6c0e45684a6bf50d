#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hal/crash.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

hal::CrashStamp Stamp(int64_t pid, int64_t tid) { return {2021, 7, 5, 9, 3, 7, pid, tid}; }

hal::CrashConfig Config(const TempDir& dir) {
  hal::CrashConfig c{};
  std::snprintf(c.folder, sizeof c.folder, "%s/Ze9", dir.path().c_str());
  std::snprintf(c.version, sizeof c.version, "1.0.4");
  std::snprintf(c.logPath, sizeof c.logPath, "%s/game.log", dir.path().c_str());
  std::snprintf(c.settingsPath, sizeof c.settingsPath, "%s/settings.xml", dir.path().c_str());
  std::snprintf(c.caption, sizeof c.caption, "Test Crash");
  std::snprintf(c.message, sizeof c.message, "The test program has crashed.");
  return c;
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Reports(const std::string& folder, const char* extension) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == extension) found.push_back(entry.path().string());
  return found;
}

TEST(CrashReport, NamesCarryVersionLocalTimeProcessAndThread) {
  char path[260];
  const size_t n = hal::CrashReportPath(path, sizeof path, "/tmp/user/Ze9", "1.0.4", Stamp(4321, 8765), "dmp");
  EXPECT_STREQ(path, "/tmp/user/Ze9/1.0.4-20210705-090307-4321-8765.dmp");
  EXPECT_EQ(n, std::strlen(path));
  hal::CrashReportPath(path, sizeof path, "/tmp/user/Ze9", "1.0.4", Stamp(4322, 8765), "log");
  EXPECT_STREQ(path, "/tmp/user/Ze9/1.0.4-20210705-090307-4322-8765.log");
  char small[20];
  EXPECT_EQ(hal::CrashReportPath(small, sizeof small, "/tmp/user/Ze9", "1.0.4", Stamp(1, 1), "dmp"), 0u);
  EXPECT_STREQ(small, "");
}

TEST(CrashReport, WritesTheReportAndCopiesTheFilesThatExist) {
  TempDir dir("crash");
  const hal::CrashConfig config = Config(dir);
  dir.Write("game.log", std::string("line one\nline two\n"));
  EXPECT_EQ(hal::WriteCrashReport(config, Stamp(10, 11), SIGSEGV), 2);  // no settings file yet
  dir.Write("settings.xml", std::string("<Settings/>"));
  EXPECT_EQ(hal::WriteCrashReport(config, Stamp(12, 13), SIGSEGV), 3);

  const std::string base = std::string(config.folder) + "/1.0.4-20210705-090307-12-13.";
  const std::string report = Text(base + "dmp");
  EXPECT_NE(report.find("signal 11 (SIGSEGV)"), std::string::npos) << report;
  EXPECT_NE(report.find("process 12, thread 13"), std::string::npos) << report;
  EXPECT_NE(report.find("backtrace:\n"), std::string::npos) << report;
  EXPECT_EQ(Text(base + "settings"), "<Settings/>");
  EXPECT_EQ(Text(base + "log"), "line one\nline two\n");
  // Another process in the same second gets files of its own.
  EXPECT_EQ(Reports(config.folder, ".dmp").size(), 2u);
}

// The log lies in the shared temporary folder, where anyone may put a pipe or a link under its
// name: the handler must neither hang on the pipe nor copy the file behind the link.
TEST(CrashReport, APipeOrALinkInPlaceOfTheLogIsNotCopiedAndTheReportIsPrivate) {
  TempDir dir("crash-hostile");
  hal::CrashConfig config = Config(dir);
  std::snprintf(config.folder, sizeof config.folder, "%s/data/velmarch/Ze9/crashes", dir.path().c_str());
  const std::string secret = dir.Write("secret.txt", std::string("the user's own private notes\n"));
  const std::string log = std::string(config.logPath);

  ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
  std::atomic<int32_t> written{-1};
  std::thread writer([&] { written = hal::WriteCrashReport(config, Stamp(20, 21), SIGSEGV); });
  for (int i = 0; i < 1000 && written.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (written < 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_NONBLOCK);  // free the blocked open
    if (fd >= 0) close(fd);
  }
  writer.join();
  EXPECT_EQ(written.load(), 1);  // the report only
  fs::remove(log);

  fs::create_symlink(secret, log);
  EXPECT_EQ(hal::WriteCrashReport(config, Stamp(22, 23), SIGSEGV), 1);
  EXPECT_TRUE(Reports(config.folder, ".log").empty());

  // Every folder made on the way and every file is the user's alone.
  for (const std::string& folder : {dir.path() + "/data", std::string(config.folder)})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  for (const std::string& dump : Reports(config.folder, ".dmp"))
    EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CrashReport, StampIsTheCallersLocalTimeAndIds) {
  const hal::CrashStamp a = hal::CrashStampNow();
  EXPECT_GE(a.year, 2024);
  EXPECT_GE(a.month, 1);
  EXPECT_LE(a.month, 12);
  EXPECT_LE(a.hour, 23);
  EXPECT_GT(a.processId, 0);
  hal::CrashStamp b{};
  std::thread([&] { b = hal::CrashStampNow(); }).join();
  EXPECT_EQ(a.processId, b.processId);
  EXPECT_NE(a.threadId, b.threadId);
}

using CrashDeathTest = testing::Test;

TEST_F(CrashDeathTest, AFatalSignalOfAnyThreadLeavesAReportAndEndsTheProcess) {
  TempDir dir("crash-death");
  const hal::CrashConfig config = Config(dir);
  dir.Write("game.log", std::string("last words\n"));
  EXPECT_EXIT(
      {
        hal::InstallCrashHandler(config);
        std::thread([] { std::raise(SIGSEGV); }).join();
      },
      testing::KilledBySignal(SIGSEGV), "Test Crash\nThe test program has crashed.\n.*/Ze9");
  const std::vector<std::string> dumps = Reports(config.folder, ".dmp");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_NE(Text(dumps[0]).find("SIGSEGV"), std::string::npos);
  ASSERT_EQ(Reports(config.folder, ".log").size(), 1u);
  EXPECT_EQ(Text(Reports(config.folder, ".log")[0]), "last words\n");
  EXPECT_TRUE(Reports(config.folder, ".settings").empty());

  EXPECT_EXIT(
      {
        hal::InstallCrashHandler(config);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "Test Crash");
  EXPECT_EQ(Reports(config.folder, ".dmp").size(), 2u);
}

}  // namespace
