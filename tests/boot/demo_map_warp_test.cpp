// A warp through the map menu in velmarch: a new game's leader finds the west meadow's warp
// point, runs back to the fountain square and opens the map menu with the warp key; the stick
// takes the cursor onto the meadow's point, decide asks whether to warp there and "yes" is
// taken inside the question's own frames (tools/demo/scripts/map_warp.txt). The trace shows the
// party arriving at the point's arrival place and the run ending at its frame count; the
// capture holds the menu's sounds where their frames began.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/game_context.h"
#include "run_trace.h"
#include "hal/audio/audio.h"
#include "sound/sound.h"

namespace demo_map_warp_test {
namespace {

constexpr int32_t kFrames = 900;
constexpr int32_t kBackAtTheSquare = 599, kWarpKey = 600, kDecide = 670, kUp = 700, kYes = 720;

struct Seen {
  std::vector<uint64_t> framePasses;  // the passes mixed when each frame began
  int32_t warpFlag19 = -1, warpFlag742 = -1;  // once game flag 506 asks for the warp
};
Seen& S() {
  static Seen seen;  // test-only: the frame hook's record
  return seen;
}

void OnFrame(int32_t frame) {
  (void)frame;
  RootRecord* root = GetRootRecord();
  S().framePasses.push_back(root && root->sound.engine ? root->sound.engine->PassCount() : 0);
  GameContext* game = root ? root->game : nullptr;
  if (game && game->gameFlags[506] == 101 && S().warpFlag19 < 0) {
    S().warpFlag19 = game->gameFlags[19];
    S().warpFlag742 = game->gameFlags[742];
  }
}

struct Place {
  float x = 0, y = 0, z = 0;
};

// The leader's lines of the trace ("FRAME X Y Z MOTION"), by frame.
std::map<int32_t, Place> LeaderLines(const std::string& path) {
  std::map<int32_t, Place> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream words(line);
    int32_t frame = 0;
    Place p;
    if (words >> frame >> p.x >> p.y >> p.z) lines[frame] = p;
  }
  return lines;
}

TEST_F(BootRun, TheMapMenuWarpsThePartyToTheWarpPointItChose) {
  StateOnly();
  S() = Seen{};
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/map_warp.txt";
  const std::string trace = Path("trace.txt"), wav = Path("warp.wav");
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames), "--fps", "60",
                            "--input-script", script, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The question's frames count as the run's: the run ends at its frame count, every frame
  // traced once.
  std::ifstream in(trace);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  int32_t stateLines = 0;
  for (size_t at = text.find("\nS "); at != std::string::npos; at = text.find("\nS ", at + 1)) ++stateLines;
  EXPECT_EQ(stateLines + (text.rfind("S ", 0) == 0 ? 1 : 0), kFrames);

  // The point is found on the walk out, before the menu.
  const std::vector<int32_t> found = runtrace::EventFramesIn(text, "flag 101 1");
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found[0], kBackAtTheSquare);

  // The menu opens with the warp key; the cursor's icon, the question, the move to "yes" and
  // the answer are heard in that order; the warp asked for names point 1.
  auto first = [&](int32_t number, int32_t from) {
    for (int32_t frame : runtrace::EventFramesIn(text, "sound " + std::to_string(number)))
      if (frame >= from) return frame;
    return -1;
  };
  const int32_t open = first(1024, kWarpKey), hover = first(1027, open), ask = first(999, hover);
  const int32_t cursor = first(1001, ask), answer = first(999, cursor + 1);
  ASSERT_GE(open, kWarpKey);
  EXPECT_LE(open, kWarpKey + 2);
  EXPECT_EQ(runtrace::EventFramesIn(text, "script WarpMenu").size(), 1u);
  ASSERT_GT(hover, 0);
  EXPECT_LT(hover, kDecide);
  ASSERT_GE(ask, kDecide);
  EXPECT_LE(ask, kDecide + 2);
  ASSERT_GE(cursor, kUp);
  EXPECT_LE(cursor, kUp + 2);
  ASSERT_GE(answer, kYes);
  EXPECT_LE(answer, kYes + 2);
  EXPECT_EQ(S().warpFlag19, 1);
  EXPECT_EQ(S().warpFlag742, 1);

  // The warp's area change reloads the field (after the new game's own), and the party stands
  // on the meadow's arrival place; before the menu the leader was back by the fountain.
  const std::vector<int32_t> areas = runtrace::EventFramesIn(text, "area demo01");
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_LT(areas[0], kWarpKey);
  EXPECT_GT(areas[1], answer);
  const std::map<int32_t, Place> leader = LeaderLines(trace);
  ASSERT_TRUE(leader.count(kBackAtTheSquare));
  const Place before = leader.at(kBackAtTheSquare);
  EXPECT_LT(std::hypot(before.x, before.y), 2.0f) << before.x << " " << before.y;
  ASSERT_FALSE(leader.empty());
  const auto& [lastFrame, after] = *leader.rbegin();
  EXPECT_EQ(lastFrame, kFrames - 1);
  EXPECT_NEAR(after.x, -14.0f, 0.01f);
  EXPECT_NEAR(after.y, 10.0f, 0.01f);
  EXPECT_NEAR(after.z, 0.0f, 0.01f);
  // The party is placed there within the area change's first frames, and stays.
  int32_t placed = -1;
  for (auto it = leader.lower_bound(areas[1]); it != leader.end() && placed < 0; ++it)
    if (std::fabs(it->second.x + 14.0f) < 0.01f && std::fabs(it->second.y - 10.0f) < 0.01f) placed = it->first;
  ASSERT_GE(placed, 0);
  EXPECT_LT(placed, areas[1] + 15);

  // Each of the menu's sounds is in the capture where its frame began, by a tone of its own: the
  // opening's last note (G5), the icon's 1.8 kHz blip, the decide's two notes (C6, G6) for the
  // question and the answer, the cursor's 1.5 kHz click. The fountain and the music sound all
  // along: a tone counts when it stands well above the same tone a second and a half before.
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> pcm;
  ASSERT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm));
  ASSERT_GT(channels, 0);
  ASSERT_GT(rate, 0u);
  auto at = [&](int32_t frame) {
    frame = std::clamp<int32_t>(frame, 0, static_cast<int32_t>(S().framePasses.size()) - 1);
    return static_cast<double>(S().framePasses[static_cast<size_t>(frame)] * hal::audio::kPassFrames) / rate;
  };
  // One frequency's amplitude over a stretch of the left channel (Goertzel).
  auto tone = [&](double from, double to, double hz) {
    const size_t frames = pcm.size() / channels;
    const size_t a = std::min(static_cast<size_t>(std::max(from, 0.0) * rate), frames);
    const size_t b = std::min(std::max(static_cast<size_t>(std::max(to, 0.0) * rate), a + 1), frames);
    const double w = 2.0 * M_PI * hz / rate, coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = a; i < b; ++i) {
      const double v = pcm[i * channels] / 32768.0 + coeff * s1 - s2;
      s2 = s1;
      s1 = v;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return b > a ? 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(b - a) : 0.0;
  };
  auto strongest = [&](double from, double to, double hz) {
    double best = 0.0;
    for (double t = from; t + 0.05 <= to; t += 0.01) best = std::max(best, tone(t, t + 0.05, hz));
    return best;
  };
  struct Heard {
    const char* what;
    int32_t frame;
    double hz;
  };
  const Heard heard[] = {{"opening", open, 783.99},   {"icon", hover, 1800.0},   {"question", ask, 1046.5},
                         {"question", ask, 1568.0},   {"cursor", cursor, 1500.0}, {"answer", answer, 1046.5},
                         {"answer", answer, 1568.0}};
  for (const Heard& h : heard) {
    SCOPED_TRACE(std::string(h.what) + " " + std::to_string(h.hz) + " Hz at frame " + std::to_string(h.frame));
    const double t = at(h.frame);
    const double level = strongest(t - 0.05, t + 0.3, h.hz);
    EXPECT_GT(level, 0.002);
    EXPECT_GT(level, 5.0 * strongest(t - 1.6, t - 1.25, h.hz));
  }
}

}  // namespace
}  // namespace demo_map_warp_test
