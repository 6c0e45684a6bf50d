// Runs the whole program in-process on the demo data folder, headless, with the settings in a
// temporary user folder, and records the boot's call log.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "boot/entry.h"
#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "hal/window.h"
#include "osk_media/movie_player.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/capture.h"
#include "support/user_folders.h"

namespace bootfix {

inline std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}
inline void Record(const char* step) { CallLog().push_back(step); }

inline int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return VelmarchMain(static_cast<int>(argv.size()), argv.data());
}

// Index of the first entry equal to step, -1 when absent.
inline int IndexOf(const std::string& step) {
  const auto& log = CallLog();
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i] == step) return static_cast<int>(i);
  return -1;
}

// The first frame whose draws write pixels. A run checked only by its state, or by its last
// pictures, spares the software rasteriser (most of a run's time) the frames before.
inline std::atomic<int32_t>& PixelsFrom() {
  static std::atomic<int32_t> frame{0};  // test-only: read by the frame hooks
  return frame;
}
inline void StepPixels(int32_t frame) { hal::gpu::headless::SetDrawPixels(frame >= PixelsFrom().load()); }

// A movie player that opens nothing: the boot skips the logo as it does without a movie file,
// so a run's frames count from the title. Runs about the logo install the built-in player.
class NoMoviePlayer final : public MoviePlayer {
 public:
  bool Open(const char*, CTexMgr*, bool, float) override { return false; }
  int32_t PlayState() const override { return 0; }
  int32_t FrameWidth() const override { return 0; }
  int32_t FrameHeight() const override { return 0; }
  int32_t FrameTexture(int32_t) const override { return -1; }
  void Upload() override {}
  void Stop() override {}
  void StopVoice() override {}
  void Close() override {}
};
inline MoviePlayer* MakeNoMoviePlayer() { return new NoMoviePlayer(); }

// A run's error lines, less those every later run of the program in one process logs.
inline std::string RunErrorLines(const std::string& out) {
  std::string lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    if (line.rfind("!Err!", 0) == 0 && line.rfind("!Err! CScreenShotCtrl has already initialized", 0) != 0 &&
        line.rfind("!Err! OKASHI", 0) != 0)
      lines += line + "\n";
  }
  return lines;
}

// The last picture and the trace of one scripted run.
struct ScriptShot {
  hal::image::Picture picture;
  std::string trace;
};

// One --new-game run of the demo script tools/demo/scripts/NAME for `frames` frames, drawing
// from PixelsFrom on: its last picture (written to `png`) and its trace (written to `trace`).
// With `errorFree` the run may log no error line.
inline void PlayScriptShot(const std::string& name, const std::string& png, const std::string& trace,
                           int32_t frames, ScriptShot* shot, bool errorFree = true) {
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/" + name;
  SetBootFrameHook(StepPixels);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames), "--input-script",
                   script, "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  if (errorFree) {
    EXPECT_EQ(RunErrorLines(out), "") << out;
  }
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &shot->picture), hal::image::Status::kOk) << out;
  std::ifstream in(trace);
  shot->trace.assign(std::istreambuf_iterator<char>(in), {});
}

}  // namespace bootfix

class BootRun : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    SetBootDataFolder(VELMARCH_DEMO_DIR);
    bootfix::CallLog().clear();
    SetBootTraceSink(bootfix::Record);
    SetMoviePlayerFactory(bootfix::MakeNoMoviePlayer);
  }
  void TearDown() override {
    bootfix::PixelsFrom() = 0;
    hal::gpu::headless::SetDrawPixels(true);
    SetBootTraceSink(nullptr);
    SetMoviePlayerFactory(nullptr);
    SetBootDataFolder(nullptr);
    ReleaseSettings();
    ResetInputDevices();
    hal::headless::Reset();
  }
  std::string Path(const char* name) const { return folders_.dir().Join(name); }
  // The user's settings file for the next run: the elements inside <Settings>.
  void WriteSettings(const std::string& elements) {
    std::ofstream(GetSettingsPath()) << "<Settings>" << elements << "</Settings>";
  }
  // Long runs: a 640 x 360 window, a quarter of the default area, keeps the software
  // rasteriser's share of the run small, most of all under the sanitizers.
  void UseSmallPicture() { WriteSettings("<Resolution Width=\"640\" Height=\"360\"/>"); }
  // Runs checked by their last picture draw only the last frames (frame hooks call StepPixels).
  void PixelsFrom(int32_t frame) {
    bootfix::PixelsFrom() = frame;
    hal::gpu::headless::SetDrawPixels(frame <= 0);
  }
  // Runs whose checks read the game's state and no picture draw no pixels at all.
  void StateOnly() { PixelsFrom(INT_MAX); }
  // The run plays the demo's logo movie with the built-in player.
  void PlayTheLogo() { SetMoviePlayerFactory(nullptr); }

  ScopedUserFolders folders_;
};
