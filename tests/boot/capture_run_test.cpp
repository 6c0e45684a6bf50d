// --capture-frames: the whole program, headless on the demo data, records a title frame and a
// field frame; each capture replays on the reference device to the picture the game presented
// (its screenshot), byte for byte.
#include <filesystem>
#include <string>

#include "boot_fixture.h"
#include "hal/gpu_capture.h"
#include "hal/gpu_replay.h"
#include "hal/image.h"
#include "support/file_size_limit.h"
#include "support/gl_required.h"
#include "support/picture_parity.h"

namespace {

// The boot presents twice before the main loop's first frame: a run of F frames presents F + 2
// times, and its screenshot is that last picture.
constexpr int32_t kBootPresents = 2;

class CaptureRun : public BootRun {
 protected:
  void TearDown() override {
    SetBootFrameHook(nullptr);
    hal::gpu::CancelCapture();
    BootRun::TearDown();
  }

  // Runs the program for the frames (args added) capturing the last one into capture, with its
  // screenshot.
  void CaptureLastFrame(std::vector<std::string> extra, int32_t frames, const std::string& capture,
                        const std::string& shot) {
    UseSmallPicture();
    PixelsFrom(frames - 5);
    SetBootFrameHook(bootfix::StepPixels);
    const std::string last = std::to_string(frames + kBootPresents);
    std::vector<std::string> args = {"velmarch", "--headless", "--frames", std::to_string(frames), "--screenshot", shot,
                                     "--capture-frames", last + "-" + last, capture};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 0); });
    ASSERT_NE(out.find("frames " + last + "-" + last + " captured to " + capture), std::string::npos) << out;
    hal::gpu::headless::SetDrawPixels(true);
  }

  // Runs the program for the frames (args added) capturing the last one, then replays the capture
  // and compares the replayed picture with the screenshot.
  void CaptureLastFrameAndReplay(std::vector<std::string> extra, int32_t frames) {
    const std::string shot = Path("shot.png"), capture = Path("frame.vcap");
    ASSERT_NO_FATAL_FAILURE(CaptureLastFrame(extra, frames, capture, shot));

    hal::gpu::Replay replay;
    std::string error;
    ASSERT_TRUE(replay.LoadFile(capture.c_str(), &error)) << error;
    ASSERT_TRUE(replay.Start(hal::gpu::Backend::kReference, 0, &error)) << error;
    const std::string replayed = Path("replayed.png");
    int presented = 0;
    ASSERT_TRUE(replay.Run(
        [&](uint32_t, hal::gpu::SwapChain* chain) {
          ++presented;
          EXPECT_TRUE(hal::gpu::SavePresentedPng(chain, replayed.c_str()));
        },
        &error))
        << error;
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(replay.skippedCalls(), 0u);
    hal::image::Picture want, got;
    ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &want), hal::image::Status::kOk);
    ASSERT_EQ(hal::image::DecodePngFile(replayed.c_str(), 4096, &got), hal::image::Status::kOk);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t differ = 0, notBlack = 0;
    for (size_t i = 0; i < want.argb.size(); ++i) {
      differ += got.argb[i] != want.argb[i];
      notBlack += (want.argb[i] & 0xFFFFFFu) != 0;
    }
    EXPECT_EQ(differ, 0u) << "pixels that differ from the screenshot";
    EXPECT_GT(notBlack, want.argb.size() / 20) << "the frame shows little: a poor check";

    // The same capture on the OpenGL device (Mesa's llvmpipe where there is no graphics
    // processor) gives the same picture within the devices' agreement.
    hal::gpu::Replay onGl;
    ASSERT_TRUE(onGl.LoadFile(capture.c_str(), &error)) << error;
    if (!onGl.Start(hal::gpu::Backend::kOpenGL, 0, &error)) {
      ASSERT_FALSE(OpenGLRequired()) << "no OpenGL 4.5 device, and one is required: " << error;
      std::printf("no OpenGL device here (%s): the replay on it is skipped\n", error.c_str());
      return;
    }
    const std::string glPicture = Path("replayed_gl.png");
    ASSERT_TRUE(onGl.Run([&](uint32_t, hal::gpu::SwapChain* chain) {
      EXPECT_TRUE(hal::gpu::SavePresentedPng(chain, glPicture.c_str()));
    }, &error)) << error;
    EXPECT_EQ(onGl.skippedCalls(), 0u);
    hal::image::Picture gl;
    ASSERT_EQ(hal::image::DecodePngFile(glPicture.c_str(), 4096, &gl), hal::image::Status::kOk);
    const parity::Report report = parity::Compare(gl.argb, want.argb, want.width, want.height, 3);
    EXPECT_TRUE(report.Holds()) << parity::Describe(report);
  }
};

TEST_F(CaptureRun, ATitleFrameReplaysToTheScreenshot) {
  ASSERT_NO_FATAL_FAILURE(CaptureLastFrameAndReplay({}, 30));
}

TEST_F(CaptureRun, AFieldFrameReplaysToTheScreenshot) {
  ASSERT_NO_FATAL_FAILURE(CaptureLastFrameAndReplay({"--new-game"}, 400));
}

// The title's and the field's full-screen passes, copies and sprites all take the reference
// device's own paths: no pixel of either frame goes the general 2D way, replayed once and then
// again over the targets the first replay left (as a running game's next frame finds them).
hal::gpu::headless::RasterCounts ReplayCounted(const std::string& capture) {
  hal::gpu::Replay replay;
  std::string error;
  EXPECT_TRUE(replay.LoadFile(capture.c_str(), &error)) << error;
  EXPECT_TRUE(replay.Start(hal::gpu::Backend::kReference, 1, &error)) << error;
  hal::gpu::headless::SetRasterCounting(replay.device(), true);
  for (int round = 0; round < 2; ++round) EXPECT_TRUE(replay.Run(nullptr, &error)) << error;
  return hal::gpu::headless::ReadRasterCounts(replay.device());
}

uint64_t PathPixels(const hal::gpu::headless::RasterCounts& counts, hal::gpu::headless::Path2D path) {
  return counts.path2d[static_cast<int>(path)];
}

std::string PathText(const hal::gpu::headless::RasterCounts& counts) {
  std::string text;
  for (int p = 0; p < hal::gpu::headless::kPath2DCount; ++p)
    text += std::string(" ") + hal::gpu::headless::Path2DName(static_cast<hal::gpu::headless::Path2D>(p)) + " " +
            std::to_string(counts.path2d[p]);
  return text;
}

TEST_F(CaptureRun, TheTitleFrameTakesNoGeneral2DPath) {
  const std::string capture = Path("title.vcap");
  ASSERT_NO_FATAL_FAILURE(CaptureLastFrame({}, 300, capture, Path("title.png")));
  const hal::gpu::headless::RasterCounts counts = ReplayCounted(capture);
  EXPECT_GT(counts.pixels2d, 0u) << PathText(counts);
  EXPECT_EQ(PathPixels(counts, hal::gpu::headless::Path2D::kGeneral), 0u) << PathText(counts);
}

TEST_F(CaptureRun, TheFieldFrameTakesNoGeneral2DPath) {
  using hal::gpu::headless::Path2D;
  const std::string capture = Path("field.vcap");
  ASSERT_NO_FATAL_FAILURE(CaptureLastFrame({"--new-game"}, 400, capture, Path("field.png")));
  const hal::gpu::headless::RasterCounts counts = ReplayCounted(capture);
  EXPECT_EQ(PathPixels(counts, Path2D::kGeneral), 0u) << PathText(counts);
  // The passes: texel copies, resampled quarter, half and pyramid sizes and the one-colour
  // screens of the stand-in programs' targets (the post programs draw on their own path).
  for (Path2D p : {Path2D::kCopy, Path2D::kScaled, Path2D::kFlat})
    EXPECT_GT(PathPixels(counts, p), 0u) << hal::gpu::headless::Path2DName(p) << ":" << PathText(counts);
}

TEST_F(CaptureRun, BadCaptureOptionsAreRefused) {
  const std::string file = Path("x.vcap");
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* message;
  } cases[] = {
      {{"velmarch", "--headless", "--capture-frames"}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "3-2", file}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "0-2", file}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "5", file}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "-5", file}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "2-x", file}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "1-2"}, 2, "--capture-frames needs a frame range"},
      {{"velmarch", "--headless", "--capture-frames", "1-2", Path("no/such/folder/x.vcap")}, 2,
       "--capture-frames cannot write"},
      // The run ends before the last frame to capture: the run fails and leaves no file.
      {{"velmarch", "--headless", "--frames", "1", "--capture-frames", "2-50", file}, 1, "frames 2-50 were not captured"},
  };
  for (const auto& c : cases) {
    const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(c.args), c.exit); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A capture the disk cannot hold fails the run and leaves nothing of itself, not a cut file a
// replay would take for a capture.
TEST_F(CaptureRun, ACaptureTheDiskCannotHoldLeavesNoFile) {
  StateOnly();
  const std::string file = Path("full.vcap");
  std::string out;
  {
    FileSizeLimit full(64 * 1024);
    out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "2", "--capture-frames", "3-3", file}), 1);
    });
  }
  EXPECT_NE(out.find("frames 3-3 were not captured: cannot write all of " + file), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
