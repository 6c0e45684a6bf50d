// The title's SETTINGS in the running game, headless on the demo data from its script
// (tools/demo/scripts/settings.txt): the system page opens over a scene without a game, its
// options are chosen, one value changes, cancel closes the options and cancel again returns to
// the title. The trace and the audio capture hold the menu's sounds, the picture shows the
// options' rows, and settings.xml in the test's data folder holds the new value.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "run_trace.h"
#include "game/game_context.h"
#include "game/title_screen.h"
#include "hal/audio/audio.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "picture_cells.h"
#include "render/kernel/frame.h"
#include "sound/sound.h"
#include "sound/sound_area.h"

namespace settings_run_test {
namespace {

constexpr int32_t kFrames = 520;
// The options' first page with the new value shown, and the title back again.
constexpr int32_t kShots[] = {380, kFrames - 1};

struct Seen {
  std::vector<std::pair<int32_t, int32_t>> plays;  // frame, sound number
  std::vector<uint64_t> framePasses;
  int64_t traceSeen = 0;
  std::map<int32_t, bootcells::Cells> cells;
  std::string folder;
  int32_t titleState = -1;
};
Seen& S() {
  static Seen seen;  // test-only: the frame hook's record
  return seen;
}

void OnFrame(int32_t frame) {
  runtrace::CollectPlayedSounds(frame, &S().traceSeen, &S().plays);
  RootRecord* root = GetRootRecord();
  S().framePasses.push_back(root && root->sound.engine ? root->sound.engine->PassCount() : 0);
  if (root && root->game) S().titleState = root->game->titleState;
  bool draw = false;
  for (int32_t shot : kShots) draw = draw || (frame >= shot - 3 && frame < shot);
  hal::gpu::headless::SetDrawPixels(draw);
  for (int32_t shot : kShots) {
    if (frame != shot || !root || !root->kernel.gpu.screen.swapChain) continue;
    FlushDrawCommands(&root->kernel);
    const std::string path = S().folder + "/shot" + std::to_string(shot) + ".png";
    hal::image::Picture picture;
    if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
        hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk)
      S().cells[shot] = bootcells::CellsOf(picture);
  }
}

using runtrace::EventFrames;

TEST_F(BootRun, TitleSettingsChangeAnOptionAndReturnToTheTitle) {
  PlayTheLogo();
  UseSmallPicture();
  StateOnly();
  S() = Seen{};
  S().folder = folders_.dir().Join("shots");
  std::filesystem::create_directories(S().folder);
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/settings.txt";
  const std::string trace = Path("trace.txt"), wav = Path("settings.wav");
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kFrames), "--input-script", script,
                            "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The menu opens after the title's decide and closes after the second cancel.
  const std::vector<int32_t> opened = EventFrames(trace, "menu open layer");
  const std::vector<int32_t> closed = EventFrames(trace, "menu close layer");
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_GT(opened[0], 180);
  EXPECT_LT(opened[0], 260);
  EXPECT_GT(closed[0], 440);
  // Options chosen (999), the value moved (1001), the options closed and the title asked for (1007).
  auto first = [](int32_t number, int32_t from) {
    for (const auto& [frame, n] : S().plays)
      if (n == number && frame >= from) return frame;
    return -1;
  };
  const int32_t chosen = first(999, 280), moved = first(1001, 350), left = first(1007, 400), back = first(1007, 440);
  EXPECT_GE(chosen, 280);
  EXPECT_LE(chosen, 282);
  EXPECT_LE(moved, 352);
  EXPECT_LE(left, 402);
  EXPECT_GE(back, 440);
  EXPECT_EQ(S().titleState, kTitleStateMenu);

  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm));
  ASSERT_GT(channels, 0);
  auto at = [&](int32_t frame) {
    frame = std::clamp<int32_t>(frame, 0, static_cast<int32_t>(S().framePasses.size()) - 1);
    return static_cast<double>(S().framePasses[static_cast<size_t>(frame)] * hal::audio::kPassFrames) / rate;
  };
  auto rms = [&](double from, double to) {
    const size_t a = static_cast<size_t>(std::max(from, 0.0) * rate) * channels;
    const size_t b = std::min(static_cast<size_t>(to * rate) * channels, pcm.size());
    double sum = 0.0;
    for (size_t i = a; i < b; i += channels) sum += (pcm[i] / 32768.0) * (pcm[i] / 32768.0);
    return b > a ? std::sqrt(sum / static_cast<double>((b - a) / channels)) : 0.0;
  };
  for (int32_t frame : {chosen, moved, left}) EXPECT_GT(rms(at(frame), at(frame) + 0.3), 0.001) << "frame " << frame;

  // The options' rows over the page, and the title after them.
  for (int32_t shot : kShots) {
    ASSERT_TRUE(S().cells.count(shot)) << "frame " << shot;
    EXPECT_TRUE(bootcells::MatchesReference("settings_" + std::to_string(shot) + ".txt", S().cells.at(shot), 0, true));
  }
  EXPECT_NE(S().cells.at(kShots[0]), S().cells.at(kShots[1]));

  // The colour vision row moved one value right: the file holds it.
  std::ifstream file(GetSettingsPath());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("<ColorBlindMode>PROTANOPIA</ColorBlindMode>"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace settings_run_test
