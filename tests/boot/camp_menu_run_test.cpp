// The camp menu in the running game: headless on the demo data, a new game whose greeting is
// closed, then the menu button, one step down and cancel. The trace shows the menu layer open
// and close, and the capture holds the opening sound, the cursor's and the closing one, in
// that order, each heard where its frame began.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "run_trace.h"
#include "hal/audio/audio.h"
#include "sound/sound.h"
#include "sound/sound_area.h"

namespace camp_menu_run_test {
namespace {

constexpr int32_t kFrames = 200;
constexpr int32_t kMenuButton = 80, kDown = 110, kCancel = 140;

struct Heard {
  std::vector<uint64_t> framePasses;  // the passes mixed when each frame began
  std::vector<std::pair<int32_t, int32_t>> plays;  // frame, sound number
  int64_t traceSeen = 0;
};
Heard& H() {
  static Heard heard;  // test-only: the frame hook's record
  return heard;
}

void OnFrame(int32_t frame) {
  runtrace::CollectPlayedSounds(frame, &H().traceSeen, &H().plays);
  RootRecord* root = GetRootRecord();
  H().framePasses.push_back(root && root->sound.engine ? root->sound.engine->PassCount() : 0);
}

using runtrace::EventFrames;

TEST_F(BootRun, TheMenuButtonOpensTheCampMenuOverTheField) {
  StateOnly();
  H() = Heard{};
  const std::string script = Path("input.txt"), trace = Path("trace.txt");
  const std::string wav = Path("camp.wav");
  std::ofstream(script) << "37 b 1\n38 b 0\n40 b 1\n41 b 0\n"
                        << kMenuButton << " start 1\n" << kMenuButton + 2 << " start 0\n"
                        << kDown << " down 1\n" << kDown + 2 << " down 0\n"
                        << kCancel << " a 1\n" << kCancel + 2 << " a 0\n";
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames), "--fps", "60",
                            "--input-script", script, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  const std::vector<int32_t> opened = EventFrames(trace, "menu open layer");
  const std::vector<int32_t> closed = EventFrames(trace, "menu close layer");
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_GE(opened[0], kMenuButton);
  EXPECT_GT(closed[0], kCancel);

  // 1006 with the opening, then the root's 1001 and 1000.
  auto first = [](int32_t number, int32_t from) {
    for (const auto& [frame, n] : H().plays)
      if (n == number && frame >= from) return frame;
    return -1;
  };
  const int32_t open = first(1006, kMenuButton), cursor = first(1001, open), close = first(1000, cursor);
  ASSERT_GE(open, 0);
  ASSERT_GT(cursor, open);
  ASSERT_GT(close, cursor);
  EXPECT_LE(cursor, kDown + 2);
  EXPECT_LE(close, kCancel + 2);

  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm));
  ASSERT_GT(channels, 0);
  auto at = [&](int32_t frame) {
    frame = std::clamp<int32_t>(frame, 0, static_cast<int32_t>(H().framePasses.size()) - 1);
    return static_cast<double>(H().framePasses[static_cast<size_t>(frame)] * hal::audio::kPassFrames) / rate;
  };
  auto rms = [&](double from, double to) {
    const size_t a = static_cast<size_t>(std::max(from, 0.0) * rate) * channels;
    const size_t b = std::min(static_cast<size_t>(to * rate) * channels, pcm.size());
    double sum = 0.0;
    for (size_t i = a; i < b; i += channels) sum += (pcm[i] / 32768.0) * (pcm[i] / 32768.0);
    return b > a ? std::sqrt(sum / static_cast<double>((b - a) / channels)) : 0.0;
  };
  for (int32_t frame : {open, cursor, close}) EXPECT_GT(rms(at(frame), at(frame) + 0.3), 0.001) << "frame " << frame;
}

// A run that ends while the camp menu is open shuts down in order: the menu's blurred background
// queues its level targets for deferred release, and they are released before the game context
// goes (the sanitizer build's leak check sees any that are not).
TEST_F(BootRun, ARunEndingWithTheCampMenuOpenShutsDownInOrder) {
  StateOnly();
  const std::string script = Path("open.txt"), trace = Path("open_trace.txt");
  std::ofstream(script) << "37 b 1\n38 b 0\n40 b 1\n41 b 0\n"
                        << kMenuButton << " start 1\n" << kMenuButton + 2 << " start 0\n";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kMenuButton + 20),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  EXPECT_EQ(EventFrames(trace, "menu open layer").size(), 1u);
  EXPECT_TRUE(EventFrames(trace, "menu close layer").empty());
}

}  // namespace
}  // namespace camp_menu_run_test
