// The demo field played headless from input scripts and checked from the run's trace: walking
// off the ground's edge, and the demo's own plays in tools/demo/scripts/.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "boot_fixture.h"

namespace demo_play_test {
namespace {

struct TraceLine {
  float x = 0, y = 0, z = 0;
  std::string motion;
};

std::map<int32_t, TraceLine> ReadTrace(const std::string& path) {
  std::map<int32_t, TraceLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    int32_t frame;
    TraceLine l;
    if (words >> frame >> l.x >> l.y >> l.z >> l.motion) lines[frame] = l;
  }
  return lines;
}

class DemoPlay : public BootRun {
 protected:
  // A state-only run of a script; the trace's lines by frame.
  std::map<int32_t, TraceLine> Play(const std::string& script, int32_t frames, std::string* out = nullptr) {
    StateOnly();
    const std::string trace = Path("trace.txt");
    int result = -1;
    const std::string log = CaptureStdout([&] {
      result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames), "--input-script",
                             script, "--trace", trace});
    });
    EXPECT_EQ(result, 0) << log;
    if (out) *out = log;
    return ReadTrace(trace);
  }
  std::string Script(const std::string& text) {
    const std::string path = Path("script.txt");
    std::ofstream(path) << text;
    return path;
  }
};

// The ground ends 32 units from the start; the fall zone round it takes a leader who steps off
// back to its last safe ground: it falls for a moment, never far, and stands on the ground again.
TEST_F(DemoPlay, WalkingOffTheEdgeReturnsTheLeaderToSafeGround) {
  constexpr int32_t kFrames = 640;
  const auto trace = Play(Script("34 b 1\n35 b 0\n37 b 1\n38 b 0\n40 ly -127\n"), kFrames);
  ASSERT_TRUE(trace.count(kFrames - 1)) << trace.size() << " trace lines";
  int32_t off = -1, back = -1;
  float lowest = 0.0f;
  for (const auto& [frame, line] : trace) {
    lowest = std::fmin(lowest, line.z);
    if (off < 0 && line.z < -0.5f) off = frame;
    if (off >= 0 && back < 0 && frame > off && line.z == 0.0f && std::fabs(line.y) < 32.0f) back = frame;
  }
  ASSERT_GE(off, 0) << "the leader never left the ground";
  EXPECT_GT(trace.at(off).y, 32.0f);
  ASSERT_GE(back, 0) << "the leader was left falling; lowest z " << lowest;
  // Back within two seconds (the recovery waits 45 scene steps, a second and a half), not after
  // the hundreds of units of a fall that nothing ends.
  EXPECT_LT(back - off, 120) << "stepped off at " << off << ", back at " << back;
  EXPECT_GT(lowest, -150.0f);
  EXPECT_GT(trace.at(back).y, 28.0f) << "put back near where it stepped off";
}

}  // namespace
}  // namespace demo_play_test
