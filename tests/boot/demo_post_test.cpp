// The demo field's post-process passes on both devices: the screen-space occlusion darkens the
// floor at the pillars' and the characters' feet (gone with the "AmbientOcclusion" setting OFF),
// and the depth of field with the map's values blurs the far wall while the leader, in focus,
// stays as it is (gone with "DOF" off). Each fails when its programs draw as the plain copy
// (the occlusion's blur then leaves the floor as it was, the pyramid mixes nothing in).
#include <cstdlib>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "camp/camp_option_table.h"
#include "game/env_efx.h"
#include "hal/crt_rand.h"
#include "support/gl_required.h"

// Named apart: the folder builds as one unit beside the shadow test's helpers of the same names.
namespace demo_post {
namespace {

const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
constexpr int32_t kFrames = 120;

// An options row the run sets halfway, as the options screen sets it (channel -1: none).
struct Switch {
  int32_t channel = -1, value = 0;
};
Switch& Halfway() {
  static Switch s;  // test-only: read by the frame hook
  return s;
}

// Effects stay out of the pictures (their particles differ from run to run).
void Frame(int32_t frame) {
  if (frame == 0) hal::CrtSrand(1);
  if (frame == kFrames / 2 && Halfway().channel >= 0) {
    OptionRow row;
    OptionRow::Build(&row, Halfway().channel, 0);
    row.SetValue(Halfway().value);
  }
  DestroyAllEnvEffects();
  bootfix::StepPixels(frame);
}

int Sum(uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

class PostRun : public BootRun {
 protected:
  // One new game into the field with the greeting closed, the settings' elements given; false
  // when the OpenGL device was asked for and is not there.
  bool Shoot(const std::string& device, const std::string& settings, hal::image::Picture* picture,
             Switch halfway = {}) {
    hal::headless::Reset();
    Halfway() = halfway;
    ResetInputDevices();
    ReleaseSettings();
    WriteSettings("<Resolution Width=\"640\" Height=\"360\"/>" + settings);
    PixelsFrom(kFrames - 4);
    SetBootFrameHook(Frame);
    const std::string shot = Path("post.png"), script = Path("post.txt");
    std::ofstream(script) << kCloseGreeting;
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--gpu", device, "--new-game", "--frames",
                              std::to_string(kFrames), "--input-script", script, "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    Halfway() = {};
    if (device == "gl" && out.find("drawing on the OpenGL device") == std::string::npos) return false;
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    EXPECT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, picture), hal::image::Status::kOk) << out;
    return true;
  }

  static bool Sized(const hal::image::Picture& a) { return a.width == 640 && a.height == 360; }
  static int At(const hal::image::Picture& a, int x, int y) { return Sum(a.argb[static_cast<size_t>(y) * 640 + x]); }

  // Pixels of the box [x0, x1) x [y0, y1) that `a` draws at least `levels` (summed over the
  // channels) darker than `b`.
  static int Darker(const hal::image::Picture& a, const hal::image::Picture& b, int x0, int y0, int x1, int y1,
                    int levels) {
    if (!Sized(a) || !Sized(b)) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(b, x, y) - At(a, x, y) >= levels ? 1 : 0;
    return n;
  }
  // How much the box's pixels step from each to its right and lower neighbours: less when blurred.
  static int64_t Edges(const hal::image::Picture& a, int x0, int y0, int x1, int y1) {
    if (!Sized(a)) return -1;
    int64_t n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += std::abs(At(a, x + 1, y) - At(a, x, y)) + std::abs(At(a, x, y + 1) - At(a, x, y));
    return n;
  }
  static int Differ(const hal::image::Picture& a, const hal::image::Picture& b, int x0, int y0, int x1, int y1) {
    if (!Sized(a) || !Sized(b)) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += std::abs(At(a, x, y) - At(b, x, y)) > 6 ? 1 : 0;
    return n;
  }

  void Occlusion(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off;
    if (!Shoot(device, "<AmbientOcclusion>SSAO</AmbientOcclusion>", &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<AmbientOcclusion>OFF</AmbientOcclusion>", &off));
    // The pillars stand left and right of the leader, their feet on the checker near y = 210;
    // the characters' feet near y = 270.
    EXPECT_GE(Darker(on, off, 90, 196, 155, 222, 30), 150) << "the left pillar's foot";
    EXPECT_GE(Darker(on, off, 480, 196, 580, 222, 30), 150) << "the right pillar's foot";
    EXPECT_GE(Darker(on, off, 290, 240, 345, 280, 30), 100) << "the leader's feet";
    EXPECT_GE(Darker(on, off, 160, 240, 215, 285, 30), 100) << "the magenta member's feet";
    // The open sky has nothing round it.
    EXPECT_EQ(Darker(on, off, 170, 0, 500, 100, 1), 0);
  }

  void DepthOfField(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off;
    if (!Shoot(device, "", &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<DOF>false</DOF>", &off));
    // The far wall and the horizon above it, either side of the middle, lose most of their edges.
    for (int x0 : {150, 350}) {
      const int64_t sharp = Edges(off, x0, 120, x0 + 130, 175), blurred = Edges(on, x0, 120, x0 + 130, 175);
      EXPECT_GT(sharp, 20000) << x0;
      EXPECT_LT(blurred * 10, sharp * 7) << x0 << ": " << blurred << " of " << sharp;
    }
    // The leader, at the camera's target, is in focus.
    EXPECT_LE(Differ(on, off, 300, 200, 340, 270), 20);
  }
};

// The options rows switch the passes in the running game: occlusion turned on halfway, the depth
// of field turned off, give the pictures of runs with the settings so from the start.
TEST_F(PostRun, TheOptionsRowsSwitchThePassesInTheRunningGame) {
  UseSmallPicture();
  constexpr int32_t kOcclusionRow = 63, kDofRow = 66;
  hal::image::Picture aoFromStart, aoHalfway, sharpFromStart, sharpHalfway;
  ASSERT_TRUE(Shoot("reference", "<AmbientOcclusion>SSAO</AmbientOcclusion><DOF>false</DOF>", &aoFromStart));
  ASSERT_TRUE(Shoot("reference", "<AmbientOcclusion>OFF</AmbientOcclusion><DOF>false</DOF>", &aoHalfway,
                    Switch{kOcclusionRow, 1}));
  ASSERT_TRUE(Shoot("reference", "<DOF>false</DOF>", &sharpFromStart));
  ASSERT_TRUE(Shoot("reference", "", &sharpHalfway, Switch{kDofRow, 0}));
  EXPECT_EQ(Differ(aoHalfway, aoFromStart, 0, 0, 639, 359), 0);
  EXPECT_EQ(Differ(sharpHalfway, sharpFromStart, 0, 0, 639, 359), 0);
  // And they did switch: the occlusion darkens the pillar's foot against the sharp run without it.
  EXPECT_GE(Darker(aoHalfway, sharpFromStart, 90, 196, 155, 222, 30), 150);
}

TEST_F(PostRun, TheOcclusionDarkensThePillarsFeetOnTheReferenceDevice) { Occlusion("reference"); }
TEST_F(PostRun, TheOcclusionDarkensThePillarsFeetOnTheOpenGLDevice) { Occlusion("gl"); }
TEST_F(PostRun, TheDepthOfFieldBlursTheFarWallOnTheReferenceDevice) { DepthOfField("reference"); }
TEST_F(PostRun, TheDepthOfFieldBlursTheFarWallOnTheOpenGLDevice) { DepthOfField("gl"); }

}  // namespace
}  // namespace demo_post
