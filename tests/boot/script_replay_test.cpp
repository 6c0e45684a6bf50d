// One demo script played from the command line again and again gives the same trace: twice on
// the default thread counts (the first drawing the frames of the aim, as a plain run draws them)
// and once on one job worker and one raster thread. The fishing bout is the shortest play that fills the effect
// pool: the rod's wait at the pond's edge keeps the fountain's effects coming faster than they go.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "hal/gpu.h"
#include "libmisc/jobs.h"

namespace script_replay_test {
namespace {

constexpr int32_t kFrames = 1260;
// The first run draws the frames of the aim, while the pool fills, as a plain run draws them.
constexpr int32_t kDrawFrom = 270, kDrawTo = 420;

void DrawTheAim(int32_t frame) { hal::gpu::headless::SetDrawPixels(frame >= kDrawFrom && frame < kDrawTo); }

struct Lines {
  std::vector<std::string> state;  // "S FRAME DIGEST"
  std::vector<std::string> rest;   // the events and the leader's lines
};

Lines ReadLines(const std::string& path) {
  Lines l;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) (line.rfind("S ", 0) == 0 ? l.state : l.rest).push_back(line);
  return l;
}

class ScriptReplay : public BootRun {
 protected:
  void TearDown() override {
    SetUserLevelThreadWorkerLimit(0);
    hal::gpu::DefaultDeviceOptions().rasterThreads = 0;
    BootRun::TearDown();
  }
  // A run of fishing.txt as the command line gives it, each as a new user's.
  Lines Play(const std::string& name, int32_t workers, int32_t rasterThreads, bool pixels) {
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    std::filesystem::remove_all(folders_.DataHome());
    std::filesystem::create_directories(folders_.DataHome());
    UseSmallPicture();
    SetUserLevelThreadWorkerLimit(workers);
    hal::gpu::DefaultDeviceOptions().rasterThreads = rasterThreads;
    StateOnly();
    SetBootFrameHook(pixels ? DrawTheAim : nullptr);
    const std::string trace = Path(name.c_str());
    const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/fishing.txt";
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                              "--input-script", script, "--trace", trace}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    return ReadLines(trace);
  }
};

// The first line that differs with its counterpart, or "" when none does.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    if (x != y) return x + " | " + y;
  }
  return "";
}

TEST_F(ScriptReplay, FishingGivesTheSameTraceOnEveryRunAndThreadCount) {
  const Lines first = Play("first.txt", 0, 0, true);
  ASSERT_EQ(first.state.size(), static_cast<size_t>(kFrames));
  const Lines again = Play("again.txt", 0, 0, false);
  const Lines one = Play("one.txt", 1, 1, false);
  EXPECT_EQ(FirstDifference(first.state, again.state), "");
  EXPECT_EQ(FirstDifference(first.rest, again.rest), "");
  EXPECT_EQ(FirstDifference(first.state, one.state), "");
  EXPECT_EQ(FirstDifference(first.rest, one.rest), "");
}

}  // namespace
}  // namespace script_replay_test
