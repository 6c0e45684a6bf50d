// The demo played from a scripted pad, headless: the leader runs forward for a known number of
// ticks, swings, and the picture after the run differs from the picture before it around the
// leader. The run's trace gives the leader's position and main motion for every frame.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "boot_fixture.h"
#include "hal/image.h"
#include "hal/input.h"

namespace play_run_test {
namespace {

// The greeting is closed by two presses of the decide button (B), which the window takes: they
// do not swing as well. Then 45 ticks of full
// forward stick, and two attack presses: the first, after more than 18 free ticks, is the
// charged swing; the second, during it, the plain one.
constexpr int32_t kStickFirst = 90, kStickTicks = 45;
constexpr int32_t kChargedPress = 140, kPlainPress = 146, kLastFrame = 150;
const char* const kScript =
    "# close the greeting: the first press completes the typing, the second closes it\n"
    "34 b 1\n35 b 0\n37 b 1\n38 b 0\n"
    "90 ly 127\n135 ly 0\n"
    "140 b 1\n141 b 0\n146 b 1\n147 b 0\n";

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

// From rest the run speed grows by 0.01 a tick up to 1; a full-speed tick moves 0.075 units
// (0.15 a 30th of a second), and 1.5 % of the last step carries into the next.
float RunDistance(int32_t ticks) {
  float step = 0.0f, distance = 0.0f;
  for (int32_t k = 1; k <= ticks; ++k) {
    step = 0.075f * std::fmin(0.01f * static_cast<float>(k), 1.0f) + 0.015f * step;
    distance += step;
  }
  return distance;
}

// The share of pixels in the middle third of the picture (where the leader stands) that differ
// by more than 8 levels in a channel.
double ChangedShareAroundLeader(const hal::image::Picture& a, const hal::image::Picture& b) {
  int32_t changed = 0, total = 0;
  for (int32_t y = a.height / 3; y < a.height * 2 / 3; ++y)
    for (int32_t x = a.width / 3; x < a.width * 2 / 3; ++x) {
      const uint32_t p = a.argb[static_cast<size_t>(y) * a.width + x], q = b.argb[static_cast<size_t>(y) * b.width + x];
      bool differs = false;
      for (int32_t shift : {0, 8, 16})
        differs = differs || std::abs(static_cast<int32_t>((p >> shift) & 0xFF) - static_cast<int32_t>((q >> shift) & 0xFF)) > 8;
      changed += differs ? 1 : 0;
      ++total;
    }
  return total ? static_cast<double>(changed) / total : 0.0;
}

void StepPixels(int32_t frame) { bootfix::StepPixels(frame); }

// The run's error lines, less those every second run of the program in one process logs.
std::string ErrorLines(const std::string& out) {
  std::istringstream in(out);
  std::string line, lines;
  while (std::getline(in, line))
    if (line.rfind("!Err!", 0) == 0 && line.rfind("!Err! CScreenShotCtrl has already initialized", 0) != 0 &&
        line.rfind("!Err! OKASHI", 0) != 0)
      lines += line + "\n";
  return lines;
}

class PlayRun : public BootRun {
 protected:
  // A run of the script to `frames` frames, its last picture drawn and written.
  void RunTo(int32_t frames, const std::string& shot, const std::string& trace) {
    // Each run starts as the first of a test does: no window, devices or settings left over.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    PixelsFrom(frames - 2);
    SetBootFrameHook(StepPixels);
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script_, "--trace", trace, "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(ErrorLines(out), "") << out;
  }
  void SetUp() override {
    BootRun::SetUp();
    UseSmallPicture();
    script_ = Path("play.txt");
    std::ofstream(script_) << kScript;
  }
  std::string script_;
};

TEST_F(PlayRun, TheLeaderRunsTheScriptedDistanceAndSwingsOnTheScriptedTicks) {
  const std::string before = Path("before.png"), after = Path("after.png");
  RunTo(kStickFirst, before, Path("before.txt"));
  RunTo(kLastFrame, after, Path("after.txt"));
  const std::map<int32_t, TraceLine> trace = ReadTrace(Path("after.txt"));
  ASSERT_TRUE(trace.count(kStickFirst - 1) && trace.count(kStickFirst + kStickTicks - 1) && trace.count(kPlainPress))
      << trace.size() << " trace lines";

  // The presses that finish and close the greeting belong to the window: the leader stands.
  for (int32_t f = 34; f < kStickFirst; ++f) {
    if (trace.count(f)) {
      EXPECT_EQ(trace.at(f).motion, "ANI_WAIT") << "frame " << f;
    }
  }

  // Standing before the stick; after it, straight ahead (away from the camera, -y).
  const TraceLine& start = trace.at(kStickFirst - 1);
  EXPECT_EQ(start.motion, "ANI_WAIT");
  const TraceLine& end = trace.at(kStickFirst + kStickTicks - 1);
  EXPECT_EQ(end.motion, "ANI_RUN");
  const float expected = RunDistance(kStickTicks);
  EXPECT_NEAR(start.y - end.y, expected, expected * 0.03f) << "from " << start.y << " to " << end.y;
  EXPECT_NEAR(end.x, start.x, 0.01f);
  EXPECT_NEAR(end.z, 0.0f, 0.01f);

  // The swings start on the ticks of their presses, not before.
  EXPECT_NE(trace.at(kChargedPress - 1).motion, "ANI_TAMEATK1");
  EXPECT_EQ(trace.at(kChargedPress).motion, "ANI_TAMEATK1");
  EXPECT_EQ(trace.at(kPlainPress - 1).motion, "ANI_TAMEATK1");
  EXPECT_EQ(trace.at(kPlainPress).motion, "ANI_ATK0");

  hal::image::Picture a, b;
  ASSERT_EQ(hal::image::DecodePngFile(before.c_str(), 4096, &a), hal::image::Status::kOk);
  ASSERT_EQ(hal::image::DecodePngFile(after.c_str(), 4096, &b), hal::image::Status::kOk);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_GT(ChangedShareAroundLeader(a, b), 0.02);
}

// The keyboard reaches the leader through the default key table: Enter closes the greeting
// (and does not swing), W runs ahead.
constexpr uint16_t kEnterKey = 0x0D, kKeyW = 0x57;
constexpr int32_t kKeyRunFirst = 60, kKeyRunLast = 89;

void KeyboardFrame(int32_t frame) {
  if (frame == 34 || frame == 38) hal::headless::PushKey(kEnterKey, true);
  if (frame == 36 || frame == 40) hal::headless::PushKey(kEnterKey, false);
  if (frame == kKeyRunFirst) hal::headless::PushKey(kKeyW, true);
  if (frame == kKeyRunLast + 1) hal::headless::PushKey(kKeyW, false);
}

TEST_F(PlayRun, TheKeyboardMovesTheLeader) {
  StateOnly();
  SetBootFrameHook(KeyboardFrame);
  const std::string trace = Path("keys.txt");
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "95", "--trace", trace}), 0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(ErrorLines(out), "") << out;
  const std::map<int32_t, TraceLine> lines = ReadTrace(trace);
  ASSERT_TRUE(lines.count(kKeyRunFirst - 1) && lines.count(kKeyRunLast)) << lines.size();
  for (int32_t f = 34; f < kKeyRunFirst; ++f) EXPECT_EQ(lines.at(f).motion, "ANI_WAIT") << "frame " << f;
  // The key is read on the frame its packet arrives, as the pad's stick is.
  const float moved = lines.at(kKeyRunFirst - 1).y - lines.at(kKeyRunLast).y;
  const float expected = RunDistance(kKeyRunLast - kKeyRunFirst + 1);
  EXPECT_NEAR(moved, expected, expected * 0.03f);
  EXPECT_NEAR(lines.at(kKeyRunLast).x, 0.0f, 0.01f);
  EXPECT_EQ(lines.at(kKeyRunLast).motion, "ANI_RUN");
}

TEST_F(PlayRun, AMalformedScriptStopsTheRunBeforeItStarts) {
  std::ofstream(script_) << "10 ly 127\n5 ly 0\n";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "5", "--input-script", script_}), 2);
  });
  EXPECT_NE(out.find("!Err! --input-script: " + script_ + ": line 2: tick 5 comes before an earlier line's"),
            std::string::npos)
      << out;
  EXPECT_EQ(bootfix::IndexOf("MainLoop"), -1);
  EXPECT_EQ(GetRootRecord(), nullptr);
}

}  // namespace
}  // namespace play_run_test
