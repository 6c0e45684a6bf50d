// A real window on a virtual display: a new game on the OpenGL device shows the same field as
// the reference device draws in the same window; without a device named, the window passes over
// a software OpenGL renderer and says why; each screen mode gives its window.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "boot_fixture.h"
#include "game/env_efx.h"
#include "hal/crt_rand.h"
#include "hal/image.h"
#include "platform/frame_timer.h"
#include "platform/window.h"
#include "platform/x_session.h"
#include "support/capture.h"
#include "support/gl_required.h"

namespace window_device_test {

using hal::gpu::Backend;

struct WindowSeen {
  bool seen = false;
  Backend drawing = Backend::kReference;
};
WindowSeen& Seen() {
  static WindowSeen seen;  // test-only: what the frame hook saw
  return seen;
}

// A window run steps by the wall clock; from the first frame on this one steps a 60th of a
// second a frame from the fixed seed, as a headless run does, so both runs reach the same frame.
void FixedStepFrames(int32_t frame) {
  if (frame == 0) {
    FrameTimerSetPace(GetFrameTimer(), true, -1.0);
    hal::CrtSrand(1);
  }
  // Effects stay out of the compared pictures: their particles draw random numbers on several
  // workers, so no two runs place them alike, whatever the device.
  DestroyAllEnvEffects();
  if (RootRecord* root = GetRootRecord(); root && root->kernel.gpu.device) {
    Seen().seen = true;
    Seen().drawing = root->kernel.gpu.device->backend();
  }
  bootfix::StepPixels(frame);
}

class WindowDevice : public BootRun {
 protected:
  // Runs the demo's new game in the window and decodes its last frame; the log goes to *out.
  void Shoot(const std::vector<std::string>& extra, const char* name, hal::image::Picture* picture, std::string* out) {
    constexpr int32_t kFrames = 120;
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    PixelsFrom(kFrames - 10);
    Seen() = WindowSeen{};
    SetBootFrameHook(FixedStepFrames);
    const std::string shot = Path(name);
    // The null sink: the test machines have no sound card, and the audio device probe keeps
    // blocks of its own that the leak check would report.
    std::vector<std::string> args = {"velmarch",    "--new-game", "--frames", std::to_string(kFrames),
                                     "--screenshot", shot, "--audio", "null"};
    args.insert(args.end(), extra.begin(), extra.end());
    int result = -1;
    *out = CaptureStdout([&] { result = bootfix::Run(args); });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(result, 0) << *out;
    ASSERT_TRUE(Seen().seen) << *out;
    ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, picture), hal::image::Status::kOk) << *out;
  }
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// The window shows its pictures through SDL's software renderer and plain X framebuffer: the
// screenshots come from the devices' back buffers either way, and the GLX driver SDL would load
// leaks on unloading where the leak checker can no longer name it.
struct SdlSoftwareRenderer {
  SdlSoftwareRenderer() {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }
  ~SdlSoftwareRenderer() {
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  }
};

TEST_F(WindowDevice, ANewGameInAWindowShowsTheSameFieldOnTheOpenGLAndTheReferenceDevice) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << x.reason();
  UseSmallPicture();
  SdlSoftwareRenderer softwareRenderer;

  hal::image::Picture chosen, reference;
  std::string chosenOut, referenceOut;
  ASSERT_NO_FATAL_FAILURE(Shoot({"--gpu", "gl"}, "gl.png", &chosen, &chosenOut));
  const Backend drew = Seen().drawing;
  ASSERT_NO_FATAL_FAILURE(Shoot({"--gpu", "reference"}, "reference.png", &reference, &referenceOut));
  EXPECT_EQ(Seen().drawing, Backend::kReference);

  // Asked for, the OpenGL device draws (Mesa's llvmpipe where there is no graphics processor),
  // without a fallback line.
  RecordProperty("device", hal::gpu::BackendName(drew));
  if (drew == Backend::kOpenGL || OpenGLRequired()) {
    EXPECT_EQ(drew, Backend::kOpenGL) << chosenOut;
    EXPECT_EQ(chosenOut.find("graphics device:"), std::string::npos) << chosenOut;
    EXPECT_NE(chosenOut.find("velmarch: drawing on the OpenGL device (--gpu gl asks for it)"), std::string::npos)
        << chosenOut;
  } else {
    // A machine without OpenGL 4.5: the run said so once and drew on the reference device.
    EXPECT_NE(chosenOut.find("graphics device:"), std::string::npos) << chosenOut;
  }
  EXPECT_EQ(referenceOut.find("graphics device:"), std::string::npos) << referenceOut;

  ASSERT_EQ(chosen.width, 640);
  ASSERT_EQ(chosen.height, 360);
  ASSERT_EQ(reference.width, chosen.width);
  ASSERT_EQ(reference.height, chosen.height);
  // The field, not a black window: the sky's blue over the top rows.
  const int w = chosen.width, h = chosen.height, skyRows = h / 10;
  int sky = 0;
  for (int i = 0; i < skyRows * w; ++i) {
    const uint32_t c = chosen.argb[static_cast<size_t>(i)];
    if (Channel(c, 0) - Channel(c, 16) >= 30) ++sky;
  }
  EXPECT_GE(sky, skyRows * w * 9 / 10) << "sky pixels " << sky << " of " << skyRows * w;
  // The devices agree: at least 99.5 % of the pixels within 3 levels in every channel.
  int near = 0;
  for (size_t i = 0; i < chosen.argb.size(); ++i) {
    const uint32_t a = chosen.argb[i], b = reference.argb[i];
    bool close = true;
    for (int shift : {0, 8, 16}) close = close && std::abs(Channel(a, shift) - Channel(b, shift)) <= 3;
    near += close ? 1 : 0;
  }
  EXPECT_GE(static_cast<int64_t>(near) * 1000, static_cast<int64_t>(w) * h * 995)
      << near << " of " << w * h << " pixels agree";
}

// Without a device named, a window asks the OpenGL driver for its renderer: a software one
// (llvmpipe, softpipe) gives way to the reference device, which draws the field faster, and the
// start-up line says so; a graphics processor's renderer keeps the OpenGL device.
TEST_F(WindowDevice, AWindowPassesOverASoftwareOpenGLRendererAndSaysWhy) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << x.reason();
  const std::string renderer = hal::gpu::OpenGLRendererName();
  if (renderer.empty()) {
    ASSERT_FALSE(OpenGLRequired());
    GTEST_SKIP() << "no OpenGL device here";
  }
  UseSmallPicture();
  StateOnly();
  Seen() = WindowSeen{};
  SetBootFrameHook([](int32_t) {
    if (RootRecord* root = GetRootRecord(); root && root->kernel.gpu.device) {
      Seen().seen = true;
      Seen().drawing = root->kernel.gpu.device->backend();
    }
  });
  int result = -1;
  const std::string out =
      CaptureStdout([&] { result = bootfix::Run({"velmarch", "--frames", "3", "--audio", "null"}); });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(result, 0) << out;
  ASSERT_TRUE(Seen().seen) << out;
  if (hal::gpu::IsSoftwareRenderer(renderer)) {
    EXPECT_EQ(Seen().drawing, Backend::kReference) << out;
    EXPECT_NE(out.find("velmarch: drawing on the reference device (the OpenGL renderer, " + renderer +
                       ", is a software one; --gpu gl uses it anyway)"),
              std::string::npos)
        << out;
  } else {
    EXPECT_EQ(Seen().drawing, Backend::kOpenGL) << out;
    EXPECT_NE(out.find("velmarch: drawing on the OpenGL device (the default in a window, on " + renderer + ")"),
              std::string::npos)
        << out;
  }
}

// The settings' screen modes in a real window: windowed at Width x Height, borderless over the
// whole display, full screen at Width x Height (a virtual display keeps its own size; the window
// takes the mode's).
struct ClientSeen {
  int32_t width = -1, height = -1;
};
ClientSeen& Client() {
  static ClientSeen seen;  // test-only: what the frame hook saw
  return seen;
}

TEST_F(WindowDevice, EachScreenModeGivesItsWindow) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << x.reason();
  const struct {
    const char* mode;
    bool wholeDisplay;
  } kModes[] = {{"WINDOWED", false}, {"BORDERLESS", true}, {"FULLSCREEN", false}};
  SdlSoftwareRenderer softwareRenderer;
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.mode);
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    WriteSettings(std::string("<ScreenMode>") + m.mode + "</ScreenMode><Resolution Width=\"800\" Height=\"450\"/>");
    StateOnly();
    Client() = ClientSeen{};
    SetBootFrameHook([](int32_t frame) {
      hal::Rect r{};
      if (frame == 20 && GetGameWindow()->hwnd && hal::GetClientRect(GetGameWindow()->hwnd, &r))
        Client() = {r.right - r.left, r.bottom - r.top};
    });
    int result = -1;
    const std::string out = CaptureStdout(
        [&] { result = bootfix::Run({"velmarch", "--frames", "25", "--audio", "null", "--gpu", "reference"}); });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(result, 0) << out;
    if (m.wholeDisplay) {
      EXPECT_GT(Client().width, 800) << out;
      EXPECT_GT(Client().height, 450) << out;
    } else {
      EXPECT_EQ(Client().width, 800) << out;
      EXPECT_EQ(Client().height, 450) << out;
    }
  }
}

}  // namespace window_device_test
