// The whole program, headless, for a few frames: it boots on the demo data, runs its loop, stops
// through the kernel's stop request and shuts down in order, with the draw thread, the
// file-system thread and the main loop all running.
#include <csignal>
#include <cstring>
#include <filesystem>

#include "boot_fixture.h"
#include "hal/image.h"

TEST_F(BootRun, RunsNFramesHeadlessAndWritesTheLastFrame) {
  const std::string shot = Path("shot.png");
  std::string out;
  out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "4", "--screenshot", shot}), 0); });
  EXPECT_EQ(out.rfind("//----------------------------------------------//\n", 0), 0u) << out;
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  EXPECT_GT(picture.width, 0u);
  // The loop ran and ended through the shutdown.
  EXPECT_GE(bootfix::IndexOf("MainLoop"), 0);
  EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
  EXPECT_GT(bootfix::IndexOf("FileSystemEnd"), bootfix::IndexOf("KernelShutdown"));
  EXPECT_EQ(GetRootRecord(), nullptr);
}

// Missing essential files are named, counted in the summary and make the run fail.
TEST_F(BootRun, ARunWithLoadErrorsSaysSoAndFails) {
  namespace fs = std::filesystem;
  const std::string data = Path("data");
  for (const char* part : {"system", "inc", "text", "savefile"})
    fs::copy(std::string(VELMARCH_DEMO_DIR) + "/" + part, data + "/" + part, fs::copy_options::recursive);
  fs::remove(data + "/system/fontdat/font.itf");
  fs::remove(data + "/system/lit_atxt.csv");  // and no subast99.xai at all
  SetBootDataFolder(data.c_str());
  std::string out;
  out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2"}), 1); });
  EXPECT_NE(out.find("!Err! cannot load " + data + "/system/fontdat/font.itf"), std::string::npos) << out;
  EXPECT_NE(out.find("!Err! cannot load " + data + "/system/lit_atxt.csv"), std::string::npos) << out;
  EXPECT_NE(out.find("!Err! cannot load " + data + "/subast99.xai"), std::string::npos) << out;
  EXPECT_NE(out.find("no screenshot, 3 load errors\n"), std::string::npos) << out;
}

// SIGTERM as the loop starts: the run stops the way a closed window does, in order, and still
// writes its screenshot, instead of the process dying.
TEST_F(BootRun, SigtermStopsTheRunInOrder) {
  const std::string shot = Path("term.png");
  SetBootTraceSink([](const char* step) {
    bootfix::Record(step);
    if (std::strcmp(step, "MainLoop") == 0) std::raise(SIGTERM);
  });
  std::string out;
  out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "1000000", "--screenshot", shot}), 0);
  });
  EXPECT_NE(out.find("screenshot " + shot + " written"), std::string::npos) << out;
  EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
  EXPECT_TRUE(std::filesystem::exists(shot));
}
