// A headless run takes the lockstep schedule: the scene's passes are waited for before the frame
// goes on. A window run overlaps them with the main thread's steps on the job workers. Every
// other replay and picture test runs the lockstep schedule only; here the demo field's pad
// script, its fight and its effects included, is played both ways and the two traces are
// compared frame by frame: the game's rules must not depend on the schedule.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "game/game_area.h"

namespace schedule_run_test {
namespace {

constexpr int32_t kFrames = 1300;

// From the first frame on, the frame's work overlaps as in a window.
void OverlappedFrames(int32_t frame) {
  GetGameArea().lockstepPasses = false;
  bootfix::StepPixels(frame);
}

// One frame of a trace: its state line and its events (sorted), up to its state line; the
// leader's lines are left out (the state digest holds the leader).
struct Frame {
  std::string state;
  std::vector<std::string> events;
};

std::vector<Frame> Frames(const std::vector<std::string>& lines) {
  std::vector<Frame> frames;
  Frame current;
  for (const std::string& line : lines) {
    if (line.rfind("E ", 0) == 0) {
      current.events.push_back(line);
    } else if (line.rfind("S ", 0) == 0) {
      current.state = line;
      std::sort(current.events.begin(), current.events.end());
      frames.push_back(current);
      current = Frame{};
    }
  }
  return frames;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ScheduleRun : public BootRun {
 protected:
  std::vector<std::string> Play(const char* scriptName, int32_t frames, bool overlapped, const char* name) {
    const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/" + scriptName;
    // Each run starts as a new user's, from the same input state.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    std::filesystem::remove_all(folders_.DataHome());
    std::filesystem::create_directories(folders_.DataHome());
    const std::string trace = Path(name);
    // Only the trace is compared: no frame draws its pixels.
    PixelsFrom(frames + 1);
    SetBootFrameHook(overlapped ? OverlappedFrames : bootfix::StepPixels);
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script, "--trace", trace}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    std::ifstream in(trace);
    return Lines(std::string(std::istreambuf_iterator<char>(in), {}));
  }
};

// Frame by frame the same state lines (the digest of every character, flag, generator, effect
// and voice), and the same events; only the order of one frame's events may differ, as workers
// log them side by side.
TEST_F(ScheduleRun, ThePadScriptPlaysTheSameWithTheFramesWorkOverlappedAsInLockstep) {
  const std::vector<std::string> lockstep = Play("pad_play.txt", kFrames, false, "lockstep.txt");
  const std::vector<std::string> overlapped = Play("pad_play.txt", kFrames, true, "overlapped.txt");
  const std::vector<Frame> a = Frames(lockstep), b = Frames(overlapped);
  ASSERT_EQ(a.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(b.size(), a.size());
  int32_t events = 0;
  for (size_t f = 0; f < a.size(); ++f) {
    ASSERT_EQ(b[f].state, a[f].state) << "frame " << f;
    ASSERT_EQ(b[f].events, a[f].events) << "frame " << f;
    events += static_cast<int32_t>(a[f].events.size());
  }
  // The field's fight is in it (the pad's swings strike the monster), and its effects.
  for (const char* what : {" damage ", " effect "})
    EXPECT_TRUE(std::any_of(lockstep.begin(), lockstep.end(),
                            [what](const std::string& line) { return line.find(what) != std::string::npos; }))
        << what;
  EXPECT_GT(events, 100);
}

}  // namespace
}  // namespace schedule_run_test
