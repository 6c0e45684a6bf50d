// The glade's wave-defence battle played to its end in velmarch
// (tools/demo/scripts/defence_battle.txt): the villager's "Defend the Glade" row sends the party
// to the battle map, the leader holds the base while both waves' monsters walk in from the
// portal and fall to its swings, the tally gives the stage's rewards through the talk window and
// the party comes back to the demo field. Pictures during the first wave, at the second wave's
// banner and on the result board show the battle's HUD.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/image.h"
#include "render/kernel/frame.h"

namespace demo_defence_battle_test {
namespace {

constexpr int32_t kFrames = 4536;
constexpr int32_t kScoreShot = 900;    // the first wave running: the score panel's label
constexpr int32_t kBannerShot = 1777;  // the second wave announced, points on the score panel
constexpr int32_t kBoardShot = 4236;   // after the last wave: the result board
constexpr int32_t kShots[] = {kScoreShot, kBannerShot, kBoardShot};
// The stage's reward items (demo/text/intstage.csv).
constexpr int32_t kRewardItems[] = {10, 11, 20};

struct Watch {
  std::string folder;
  std::vector<std::pair<int32_t, int32_t>> states;  // (frame, state) as each state came
  std::vector<int32_t> waves;                       // each wave number as it came
  int32_t rewardsAtStart = -1, rewardsAtEnd = -1;
  bool battleAtEnd = true;
  int32_t stateAt[3] = {-1, -1, -1};
};
Watch g_watch;

int32_t Rewards(RootRecord* root) {
  int32_t n = 0;
  for (const int32_t item : kRewardItems) n += root->game->scene->save.bag.count[item];
  return n;
}

void Frame(int32_t frame) {
  bool draw = false;
  for (const int32_t shot : kShots) draw = draw || (frame >= shot - 3 && frame < shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game || !root->game->scene) return;
  Watch& w = g_watch;
  if (frame == 300) w.rewardsAtStart = Rewards(root);
  const InterceptBattle* b = SceneInterceptBattle(root->game->scene);
  if (b) {
    if (w.states.empty() || w.states.back().second != b->state) w.states.emplace_back(frame, b->state);
    if (w.waves.empty() || w.waves.back() != b->waveNumber) w.waves.push_back(b->waveNumber);
  }
  for (int32_t i = 0; i < 3; ++i)
    if (frame == kShots[i]) {
      w.stateAt[i] = b ? b->state : -1;
      if (root->kernel.gpu.screen.swapChain) {
        FlushDrawCommands(&root->kernel);
        const std::string path = w.folder + "/shot" + std::to_string(frame) + ".png";
        root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str());
      }
    }
  if (frame == kFrames - 1) {
    w.rewardsAtEnd = Rewards(root);
    w.battleAtEnd = b != nullptr;
  }
}

// Colours of the HUD: the score's orange digits, its cream label, the dark bands and boards.
bool Orange(int32_t r, int32_t g, int32_t b) { return r >= 180 && g >= 100 && g <= 210 && b <= 90; }
bool Cream(int32_t r, int32_t g, int32_t b) { return r >= 200 && g >= 195 && b >= 140 && b <= 200; }
bool Dark(int32_t r, int32_t g, int32_t b) { return r < 90 && g < 90 && b < 110; }
// The demo monster's green hide and the base's teal tower.
bool Green(int32_t r, int32_t g, int32_t b) { return g > r + 25 && g > b + 25; }
bool Teal(int32_t r, int32_t g, int32_t b) {
  return g >= 40 && b >= 40 && r * 2 < g && r * 2 < b && std::abs(g - b) < 0x20;
}

// Points of a box of the 640 x 360 layout of a colour.
int32_t Count(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              bool (*is)(int32_t, int32_t, int32_t)) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      n += is((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
  return n;
}

TEST_F(BootRun, DemoDefenceBattleIsWonThroughBothWavesAndTheRewardsAreRead) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  g_watch.folder = folders_.dir().Join("");
  SetBootFrameHook(Frame);
  const std::string trace = Path("battle_trace.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_battle.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLinesBesideBattle(out), "") << out;

  // The battle's states: fighting from the talk's frame on, then the end of the battle and its
  // tally; the record is gone once the party is back on the field. Waves 0 and 1 ran, then the
  // count passed the last.
  std::string states;
  for (const auto& [f, s] : g_watch.states) states += std::to_string(f) + ":" + std::to_string(s) + " ";
  ASSERT_GE(g_watch.states.size(), 2u) << states;
  EXPECT_EQ(g_watch.states.front().second, kInterceptFighting) << states;
  EXPECT_EQ(g_watch.states.back().second, kInterceptOver) << states;
  EXPECT_FALSE(g_watch.battleAtEnd);
  EXPECT_EQ(g_watch.waves, (std::vector<int32_t>{-1, 0, 1, 2}));
  EXPECT_EQ(g_watch.stateAt[0], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[1], kInterceptFighting);
  EXPECT_EQ(g_watch.stateAt[2], kInterceptOver);

  // The trace: the five monsters of the two waves came and fell; after the battle the talk
  // window showed the rewards, and the area was entered three times (the field, the battle map,
  // the field again).
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> events;
  std::vector<std::string> leaderAfter;
  while (std::getline(in, line)) {
    if (line.rfind("E ", 0) == 0) events.push_back(line.substr(line.find(' ', 2) + 1));
    else if (!line.empty() && line[0] >= '0' && line[0] <= '9' && std::stoi(line) >= kFrames - 20)
      leaderAfter.push_back(line);
  }
  std::vector<std::string> ids;
  for (const std::string& e : events)
    if (e.rfind("chara create ", 0) == 0 && e.find(" Wv_") != std::string::npos)
      ids.push_back(e.substr(13, e.find(' ', 13) - 13));
  EXPECT_EQ(ids.size(), 5u);
  for (const std::string& id : ids)
    EXPECT_EQ(std::count(events.begin(), events.end(), "chara dead " + id), 1) << "monster " << id;
  EXPECT_GE(std::count(events.begin(), events.end(), "talk open "), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "area demo01"), 3);
  EXPECT_EQ(std::count(events.begin(), events.end(), "script InterceptStart"), 1);
  // Rewards went into the bag; the leader stands on the field at the end.
  EXPECT_GT(g_watch.rewardsAtEnd, g_watch.rewardsAtStart);
  EXPECT_FALSE(leaderAfter.empty());

  // The pictures: during the first wave the base's tower left of the party with the green monster
  // come up to it, the score panel's cream label top right of centre on the sky, no banner yet; at the second wave the dark banner across the top and the points in
  // orange; after the last wave the result board over the darkened screen with its orange
  // score values.
  hal::image::Picture score, banner, board;
  const std::string folder = g_watch.folder;
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(kScoreShot) + ".png").c_str(), 4096, &score), hal::image::Status::kOk);
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(kBannerShot) + ".png").c_str(), 4096, &banner), hal::image::Status::kOk);
  ASSERT_EQ(hal::image::DecodePngFile((folder + "/shot" + std::to_string(kBoardShot) + ".png").c_str(), 4096, &board), hal::image::Status::kOk);
  EXPECT_GE(Count(score, 255, 190, 305, 275, Teal), 800) << "base";
  EXPECT_GE(Count(score, 60, 130, 500, 280, Green), 300) << "monster";
  EXPECT_GE(Count(score, 400, 30, 440, 52, Cream), 15) << "score label";
  EXPECT_LT(Count(score, 100, 95, 250, 112, Dark), 100) << "no banner";
  EXPECT_GE(Count(banner, 400, 30, 505, 52, Orange), 15) << "score points";
  EXPECT_GE(Count(banner, 100, 95, 250, 112, Dark), 1000) << "banner";
  EXPECT_GE(Count(board, 160, 140, 480, 260, Dark), 30000) << "board";
  EXPECT_GE(Count(board, 420, 115, 480, 142, Orange), 20) << "board values";
  EXPECT_EQ(Count(board, 400, 30, 505, 52, Orange), 0) << "the HUD's score under the board";
}

}  // namespace
}  // namespace demo_defence_battle_test
