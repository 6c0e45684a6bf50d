// Which graphics device a run asks for (command line, settings, the run's default), and the
// fallback to the reference device when the OpenGL device cannot be made.
#include <string>

#include "boot_fixture.h"
#include "support/gl_required.h"
#include "support/capture.h"

namespace gpu_choice_test {

using hal::gpu::Backend;

int CountLines(const std::string& out, const std::string& text) {
  int count = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
  return count;
}

TEST(GpuChoice, TheCommandLineWinsOverTheSettingsWhichWinOverTheRunsDefault) {
  struct Case {
    const char* commandLine;
    int32_t setting;
    bool window;
    bool ok;
    Backend chosen;
  } cases[] = {
      {nullptr, kGraphicsDeviceUnset, true, true, Backend::kOpenGL},
      {nullptr, kGraphicsDeviceUnset, false, true, Backend::kReference},
      {nullptr, kGraphicsDeviceGl, false, true, Backend::kOpenGL},
      {nullptr, kGraphicsDeviceReference, true, true, Backend::kReference},
      {"gl", kGraphicsDeviceReference, false, true, Backend::kOpenGL},
      {"reference", kGraphicsDeviceGl, true, true, Backend::kReference},
      {"reference", kGraphicsDeviceUnset, true, true, Backend::kReference},
      {"GL", kGraphicsDeviceUnset, true, false, Backend::kReference},
      {"vulkan", kGraphicsDeviceGl, true, false, Backend::kReference},
      {"", kGraphicsDeviceGl, true, false, Backend::kReference},
  };
  for (const Case& c : cases) {
    Backend chosen = Backend::kReference;
    const char* word = c.commandLine ? c.commandLine : "(none)";
    EXPECT_EQ(ChooseGpuBackend(c.commandLine, c.setting, c.window, &chosen), c.ok) << word;
    if (c.ok) {
      EXPECT_EQ(chosen, c.chosen) << word << " setting " << c.setting << " window " << c.window;
    }
  }
}

std::string NamedLlvmpipe() { return "llvmpipe (LLVM 15.0.6, 256 bits)"; }
std::string NamedSoftpipe() { return "softpipe"; }
std::string NamedProcessor() { return "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"; }
std::string NamedNothing() { return ""; }

// Only a window's own choice of the OpenGL device asks the renderer, and only a software
// renderer turns it to the reference device; every case gives the reason its start-up line says.
TEST(GpuChoice, AWindowsOwnChoiceGivesWayToTheReferenceDeviceOnASoftwareRenderer) {
  struct Case {
    const char* commandLine;
    int32_t setting;
    bool window;
    std::string (*renderer)();
    Backend chosen;
    const char* reason;
  } cases[] = {
      {nullptr, kGraphicsDeviceUnset, true, NamedLlvmpipe, Backend::kReference,
       "the OpenGL renderer, llvmpipe (LLVM 15.0.6, 256 bits), is a software one; --gpu gl uses it anyway"},
      {nullptr, kGraphicsDeviceUnset, true, NamedSoftpipe, Backend::kReference,
       "the OpenGL renderer, softpipe, is a software one; --gpu gl uses it anyway"},
      {nullptr, kGraphicsDeviceUnset, true, NamedProcessor, Backend::kOpenGL,
       "the default in a window, on AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"},
      // No context to ask: the device's own creation says why and falls back.
      {nullptr, kGraphicsDeviceUnset, true, NamedNothing, Backend::kOpenGL, "the default in a window"},
      {"gl", kGraphicsDeviceUnset, true, NamedLlvmpipe, Backend::kOpenGL, "--gpu gl asks for it"},
      {nullptr, kGraphicsDeviceGl, true, NamedLlvmpipe, Backend::kOpenGL, "the GraphicsDevice setting asks for it"},
      {nullptr, kGraphicsDeviceUnset, false, NamedLlvmpipe, Backend::kReference, "the default without a window"},
  };
  for (const Case& c : cases) {
    Backend chosen = Backend::kReference;
    ASSERT_TRUE(ChooseGpuBackend(c.commandLine, c.setting, c.window, &chosen));
    EXPECT_EQ(SettleGpuBackend(c.commandLine, c.setting, c.window, c.renderer, &chosen), c.reason) << c.reason;
    EXPECT_EQ(chosen, c.chosen) << c.reason;
  }
}

class GpuChoiceRun : public BootRun {
 protected:
  void SetUp() override {
    BootRun::SetUp();
    saved_ = hal::gpu::DefaultDeviceOptions();
  }
  void TearDown() override {
    hal::gpu::DefaultDeviceOptions() = saved_;
    BootRun::TearDown();
  }
  hal::gpu::DeviceOptions saved_;
};

TEST_F(GpuChoiceRun, ABadOrMissingDeviceNameEndsTheRunWithAMessage) {
  for (const char* word : {static_cast<const char*>("vulkan"), "", static_cast<const char*>(nullptr)}) {
    std::vector<std::string> args = {"velmarch", "--headless", "--gpu"};
    if (word) args.push_back(word);
    int result = 0;
    const std::string out = CaptureStdout([&] { result = bootfix::Run(args); });
    EXPECT_EQ(result, 2) << (word ? word : "(none)");
    EXPECT_NE(out.find("--gpu needs gl or reference"), std::string::npos) << out;
    EXPECT_EQ(bootfix::IndexOf("InitRoot"), -1) << "nothing was started";
  }
}

struct SeenDevice {
  bool seen = false;
  Backend requested = Backend::kReference;
  Backend drawing = Backend::kOpenGL;
};
SeenDevice& Seen() {
  static SeenDevice seen;  // test-only: what the frame hook saw
  return seen;
}
void LookAtDevice(int32_t) {
  RootRecord* root = GetRootRecord();
  if (!root || !root->kernel.gpu.device) return;
  Seen().seen = true;
  Seen().requested = root->kernel.gpu.requestedBackend;
  Seen().drawing = root->kernel.gpu.device->backend();
}

// Headless runs ask for the reference device unless the command line or the settings name the
// OpenGL one; an OpenGL device that cannot be made gives one line and the reference device,
// and the run still works. Each run leaves the default options as it found them.
TEST_F(GpuChoiceRun, AnOpenGLDeviceThatCannotBeMadeFallsBackToTheReferenceDeviceWithOneLine) {
  struct Case {
    const char* settings;
    std::vector<std::string> args;
    Backend requested;
    int fallbackLines;
  } cases[] = {
      {"", {}, Backend::kReference, 0},
      {"", {"--gpu", "gl"}, Backend::kOpenGL, 1},
      {"<GraphicsDevice>gl</GraphicsDevice>", {}, Backend::kOpenGL, 1},
      {"<GraphicsDevice>gl</GraphicsDevice>", {"--gpu", "reference"}, Backend::kReference, 0},
  };
  StateOnly();
  SetBootFrameHook(LookAtDevice);
  for (const Case& c : cases) {
    const std::string label = std::string(c.settings) + (c.args.empty() ? "" : " --gpu " + c.args[1]);
    WriteSettings(c.settings);
    ReleaseSettings();
    hal::headless::Reset();
    hal::gpu::DefaultDeviceOptions().failures[0] = {"GLContext", 1};
    Seen() = SeenDevice{};
    std::vector<std::string> args = {"velmarch", "--headless", "--frames", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int result = -1;
    const std::string out = CaptureStdout([&] { result = bootfix::Run(args); });
    EXPECT_EQ(result, 0) << label << "\n" << out;
    ASSERT_TRUE(Seen().seen) << label;
    EXPECT_EQ(Seen().requested, c.requested) << label;
    EXPECT_EQ(Seen().drawing, Backend::kReference) << label;
    EXPECT_EQ(CountLines(out, "graphics device:"), c.fallbackLines) << label << "\n" << out;
    if (c.fallbackLines) {
      EXPECT_NE(out.find("the reference device draws instead"), std::string::npos) << out;
    }
    EXPECT_EQ(hal::gpu::DefaultDeviceOptions().backend, Backend::kReference) << label;
  }
  SetBootFrameHook(nullptr);
}

// A run on the OpenGL device whose context is lost (the driver reports a reset at the third
// present) says so once and ends with a failure, rather than going on showing nothing.
TEST_F(GpuChoiceRun, ALostOpenGLContextEndsTheRunWithAMessage) {
  StateOnly();
  SetBootFrameHook(LookAtDevice);
  hal::headless::Reset();
  hal::gpu::DefaultDeviceOptions().failures[0] = {"GLReset", 3};
  Seen() = SeenDevice{};
  int result = -1;
  const std::string out =
      CaptureStdout([&] { result = bootfix::Run({"velmarch", "--headless", "--gpu", "gl", "--frames", "200"}); });
  SetBootFrameHook(nullptr);
  if (out.find("no OpenGL device") != std::string::npos) {
    ASSERT_FALSE(OpenGLRequired()) << out;
    GTEST_SKIP() << "no OpenGL device here";
  }
  EXPECT_EQ(CountLines(out, "The graphics device was lost"), 1) << out;
  EXPECT_NE(result, 0) << out;
  EXPECT_EQ(out.find("200 frames"), std::string::npos) << "the run went on to its last frame\n" << out;
}

}  // namespace gpu_choice_test
