// The demo field's shadows on both devices: the sun's shadow map darkens the ground beside the
// leader (gone with the "ShadowCasters" setting NONE), each character's round ground shadow
// darkens the floor under its feet (gone without the strip draw), and the filtering and the
// map's size of the settings change the shadow's edge.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "boot_fixture.h"
#include "chara/chara_area.h"
#include "game/env_efx.h"
#include "hal/crt_rand.h"
#include "support/gl_required.h"

namespace {

const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
constexpr int32_t kFrames = 120;

struct ShadowRunOptions {
  bool noStrip = false;  // the characters' ground strip is not drawn
};
ShadowRunOptions& Options() {
  static ShadowRunOptions options;  // test-only: read by the frame hook
  return options;
}

// Effects stay out of the pictures (their particles differ from run to run); the strip draw is
// taken away for the runs that compare without it.
void Frame(int32_t frame) {
  if (frame == 0) hal::CrtSrand(1);
  DestroyAllEnvEffects();
  if (Options().noStrip) GetCharaArea().moveHooks.drawShadow = nullptr;
  bootfix::StepPixels(frame);
}

int Sum(uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

class ShadowRun : public BootRun {
 protected:
  // One new game into the field with the greeting closed, the settings' elements given; false
  // when the OpenGL device was asked for and is not there.
  bool Shoot(const std::string& device, const std::string& settings, bool noStrip, hal::image::Picture* picture) {
    // Each run starts as a fresh program does.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    WriteSettings("<Resolution Width=\"640\" Height=\"360\"/>" + settings);
    PixelsFrom(kFrames - 4);
    Options() = ShadowRunOptions{noStrip};
    SetBootFrameHook(Frame);
    const std::string shot = Path("shadow.png"), script = Path("shadow.txt");
    std::ofstream(script) << kCloseGreeting;
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--gpu", device, "--new-game", "--frames",
                              std::to_string(kFrames), "--input-script", script, "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    Options() = ShadowRunOptions{};
    if (device == "gl" && out.find("drawing on the OpenGL device") == std::string::npos) return false;
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    EXPECT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, picture), hal::image::Status::kOk) << out;
    return true;
  }

  // Pixels of the box [x0, x1) x [y0, y1) of the 640 x 360 picture that `a` draws at least
  // `levels` (summed over the channels) darker than `b`.
  static int Darker(const hal::image::Picture& a, const hal::image::Picture& b, int x0, int y0, int x1, int y1,
                    int levels) {
    if (a.width != 640 || a.height != 360 || b.width != a.width || b.height != a.height) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = static_cast<size_t>(y) * 640 + x;
        n += Sum(b.argb[i]) - Sum(a.argb[i]) >= levels ? 1 : 0;
      }
    return n;
  }
  static int Differ(const hal::image::Picture& a, const hal::image::Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i) n += (a.argb[i] & 0xFFFFFF) != (b.argb[i] & 0xFFFFFF);
    return n;
  }

  void ShadowsFall(const std::string& device) {
    UseSmallPicture();
    hal::image::Picture on, off, noStrip;
    if (!Shoot(device, "", false, &on)) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required";
      GTEST_SKIP() << "no OpenGL device here";
    }
    ASSERT_TRUE(Shoot(device, "<ShadowCasters>NONE</ShadowCasters>", false, &off));
    ASSERT_TRUE(Shoot(device, "<ShadowCasters>NONE</ShadowCasters>", true, &noStrip));
    // The leader stands at the middle of the picture, its feet near (320, 272), the sun behind
    // its right shoulder: its shadow falls on the checker to its left, and each pillar's beside
    // its foot.
    EXPECT_GE(Darker(on, off, 260, 258, 310, 276, 60), 40) << "the leader's cast shadow";
    EXPECT_GE(Darker(on, off, 40, 196, 75, 216, 60), 40) << "the left pillar's cast shadow";
    EXPECT_GE(Darker(on, off, 440, 196, 510, 216, 60), 40) << "the right pillar's cast shadow";
    // Nothing but the shadows changes: the sky is the same.
    EXPECT_EQ(Darker(on, off, 170, 0, 500, 100, 1), 0);
    // The round ground shadow under each character's feet, with the sun's map off.
    EXPECT_GE(Darker(off, noStrip, 300, 262, 340, 284, 15), 20) << "the leader's ground shadow";
    EXPECT_GE(Darker(off, noStrip, 168, 262, 208, 284, 15), 20) << "the magenta member's ground shadow";
  }
};

TEST_F(ShadowRun, TheDemoFieldsShadowsFallOnTheReferenceDevice) { ShadowsFall("reference"); }
TEST_F(ShadowRun, TheDemoFieldsShadowsFallOnTheOpenGLDevice) { ShadowsFall("gl"); }

// The settings act in the running game: the softer filterings and a smaller map give the shadow
// other edges, all of them still a shadow.
TEST_F(ShadowRun, TheShadowSettingsChangeTheShadowsEdge) {
  UseSmallPicture();
  hal::image::Picture normal, soft, small, off;
  ASSERT_TRUE(Shoot("reference", "<ShadowFiltering>NORMAL</ShadowFiltering>", false, &normal));
  ASSERT_TRUE(Shoot("reference", "<ShadowFiltering>SOFT</ShadowFiltering>", false, &soft));
  ASSERT_TRUE(Shoot("reference", "<ShadowFiltering>NORMAL</ShadowFiltering><ShadowResolution>1024</ShadowResolution>",
                    false, &small));
  ASSERT_TRUE(Shoot("reference", "<ShadowFiltering>NORMAL</ShadowFiltering><ShadowCasters>NONE</ShadowCasters>",
                    false, &off));
  EXPECT_GT(Differ(normal, soft), 20);
  EXPECT_GT(Differ(normal, small), 20);
  for (const hal::image::Picture* p : {&normal, &soft, &small})
    EXPECT_GE(Darker(*p, off, 260, 258, 310, 276, 60), 30);
}

}  // namespace
