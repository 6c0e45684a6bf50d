// The demo field's post-process passes on both devices, each against the same field with its
// setting off: the glare lights the air round the fountain's white spray and leaves the grey
// floor as it was; the anti-aliasing softens the steps along the field's edges and leaves flat
// floor as it was; the sky gradation, added by the full-screen copy, lights the sky and leaves the
// floor as it was. A pass drawn with the plain copy fails both halves: it would brighten or keep
// everything alike.
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "hal/crt_rand.h"
#include "support/gl_required.h"

// Named apart: the folder builds as one unit beside the occlusion test's helpers of the same names.
namespace demo_glare {

const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
constexpr int32_t kFrames = 120;

void Frame(int32_t frame) {
  if (frame == 0) hal::CrtSrand(1);
  bootfix::StepPixels(frame);
}

int Sum(uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

class GlareRun : public BootRun {
 protected:
  // One new game into the field with the greeting closed and the settings' elements given; false
  // when the OpenGL device was asked for and is not there.
  bool Shoot(const std::string& device, const std::string& settings, hal::image::Picture* picture) {
    hal::headless::Reset();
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
    if (device == "gl" && out.find("drawing on the OpenGL device") == std::string::npos) return false;
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    EXPECT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, picture), hal::image::Status::kOk) << out;
    return true;
  }

  // Pixels of the box [x0, x1) x [y0, y1) of the 640 x 360 picture where `a` and `b` differ by
  // at least `levels` summed over the channels: brighter in `a` when `brighter`, else either way.
  static int Count(const hal::image::Picture& a, const hal::image::Picture& b, int x0, int y0, int x1, int y1,
                   int levels, bool brighter) {
    if (a.width != 640 || a.height != 360 || b.width != a.width || b.height != a.height) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = static_cast<size_t>(y) * 640 + x;
        const int d = Sum(a.argb[i]) - Sum(b.argb[i]);
        n += (brighter ? d : std::abs(d)) >= levels ? 1 : 0;
      }
    return n;
  }

  void Glares(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off;
    if (!Shoot(device, "", &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<Glare>false</Glare>", &off));
    // The fountain's spray rises behind the leader, round (330, 180): its white glares into the
    // air about it.
    EXPECT_GE(Count(on, off, 290, 150, 370, 210, 30, true), 300) << "the glare round the fountain";
    // The grey floor squares left of the party have nothing bright enough to glare.
    EXPECT_LE(Count(on, off, 210, 220, 265, 236, 3, false), 5) << "the grey floor";
  }

  void Smooths(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off;
    if (!Shoot(device, "", &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<AntiAliasing>false</AntiAliasing>", &off));
    // The checker's far rows step along their slanted edges: the steps are softened.
    EXPECT_GE(Count(on, off, 0, 170, 640, 260, 12, false), 400) << "the softened edges";
    // Inside a floor square nothing steps.
    EXPECT_LE(Count(on, off, 110, 222, 165, 234, 3, false), 5) << "inside a light floor square";
  }


  // The sky's light reaches the picture through the full-screen copy, which adds the refraction
  // atlas's strip below the scene copy: a pale haze over the sky and the far wall.
  void Grades(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off;
    if (!Shoot(device, "", &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<Gradation>false</Gradation>", &off));
    EXPECT_GE(Count(on, off, 200, 20, 440, 100, 20, true), 240 * 80 * 9 / 10) << "the sky's haze";
    // The floor in front of the party lies outside the strip the gradation fills.
    EXPECT_LE(Count(on, off, 200, 300, 300, 340, 3, false), 5) << "the floor";
  }
};

TEST_F(GlareRun, TheDemoFieldGlaresRoundTheFountainOnTheReferenceDevice) { Glares("reference"); }
TEST_F(GlareRun, TheDemoFieldGlaresRoundTheFountainOnTheOpenGLDevice) { Glares("gl"); }
TEST_F(GlareRun, TheDemoFieldsEdgesAreSmoothedOnTheReferenceDevice) { Smooths("reference"); }
TEST_F(GlareRun, TheDemoFieldsEdgesAreSmoothedOnTheOpenGLDevice) { Smooths("gl"); }
TEST_F(GlareRun, TheDemoFieldsSkyTakesTheGradationOnTheReferenceDevice) { Grades("reference"); }
TEST_F(GlareRun, TheDemoFieldsSkyTakesTheGradationOnTheOpenGLDevice) { Grades("gl"); }

}  // namespace demo_glare
