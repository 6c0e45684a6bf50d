// The whole program, headless, for a few frames: it boots on the demo data, runs its loop, stops
// through the kernel's stop request and shuts down in order, with the draw thread, the
// file-system thread and the main loop all running.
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
