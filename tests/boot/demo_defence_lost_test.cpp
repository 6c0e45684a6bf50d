// The glade's wave-defence battle lost at its base in velmarch
// (tools/demo/scripts/defence_lost.txt): the villager's question starts the battle, the test knocks the
// base down as a monster's blow would, and the running game ends the battle as lost: the
// fence-broken event, the game over's falling stage without the game-over menu, the fade-out,
// the result board with no score, and the party back on the demo field in play again.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"

namespace demo_defence_lost_test {
namespace {

constexpr int32_t kKnockFrame = 360;
constexpr int32_t kFrames = 1360;

struct Watch {
  std::vector<std::pair<int32_t, int32_t>> states;  // (frame, battle state) as each came
  std::vector<std::pair<int32_t, int32_t>> stages;  // (frame, game-over stage) as each came
  int32_t scoreAtBoard = -1;
  int32_t stageAtEnd = -1;
  bool battleAtEnd = true;
};
Watch g_watch;

void Frame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game || !root->game->scene) return;
  GameScene* scene = root->game->scene;
  Watch& w = g_watch;
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (frame == kKnockFrame && b && b->objects[0])
    if (CCharMgr* base = AsCharMgr(ArrangeOf(b->objects[0]))) AddHPFrom(base, -99999.0f, 0, nullptr);
  if (b) {
    if (w.states.empty() || w.states.back().second != b->state) w.states.emplace_back(frame, b->state);
    if (b->state == kInterceptOver && b->tally.tallyPhase >= 3) w.scoreAtBoard = b->events.total;
  }
  const int32_t stage = scene->gameOverStage;
  if (w.stages.empty() || w.stages.back().second != stage) w.stages.emplace_back(frame, stage);
  if (frame == kFrames - 1) {
    w.stageAtEnd = stage;
    w.battleAtEnd = b != nullptr;
  }
}

std::string Pairs(const std::vector<std::pair<int32_t, int32_t>>& v) {
  std::string s;
  for (const auto& [f, x] : v) s += std::to_string(f) + ":" + std::to_string(x) + " ";
  return s;
}

TEST_F(BootRun, DemoDefenceBattleLostAtItsBaseFallsFadesTalliesAndReturnsToTheField) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  SetBootFrameHook(Frame);
  const std::string trace = Path("lost_trace.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_lost.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The battle fights until the base is down, then ends (state 6, the result) and goes; the
  // game over falls without its menu (stage 2) from the tick after the blow until the party is
  // back on the field, where play goes on.
  const Watch& w = g_watch;
  const std::string states = Pairs(w.states), stages = Pairs(w.stages);
  ASSERT_GE(w.states.size(), 2u) << states;
  EXPECT_EQ(w.states.front().second, kInterceptFighting) << states;
  EXPECT_TRUE(std::any_of(w.states.begin(), w.states.end(),
                          [](const auto& s) { return s.second == kInterceptOver && s.first > kKnockFrame; }))
      << states;
  EXPECT_FALSE(w.battleAtEnd);
  std::vector<int32_t> seenStages;
  for (const auto& [f, s] : w.stages) seenStages.push_back(s);
  EXPECT_EQ(seenStages, (std::vector<int32_t>{0, 2, 0})) << stages;
  ASSERT_EQ(w.stages.size(), 3u) << stages;
  EXPECT_GT(w.stages[1].first, kKnockFrame) << stages;
  EXPECT_LE(w.stages[1].first, kKnockFrame + 2) << stages;
  EXPECT_EQ(w.stageAtEnd, 0);
  // A lost battle scores nothing.
  EXPECT_EQ(w.scoreAtBoard, 0);

  // The trace: the fence-broken event once, no game-over event or menu; the area entered
  // three times (the field, the battle map, the field again); the leader runs on the field at
  // the end.
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> events;
  std::vector<std::pair<int32_t, std::string>> leader;
  while (std::getline(in, line)) {
    if (line.rfind("E ", 0) == 0) events.push_back(line.substr(line.find(' ', 2) + 1));
    else if (!line.empty() && line[0] >= '0' && line[0] <= '9') leader.emplace_back(std::stoi(line), line);
  }
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover system:itcfencebroken"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover system:gameover"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover SelectMenuOpen"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "area demo01"), 3);
  bool ran = false;
  for (const auto& [f, l] : leader)
    if (f > 1310 && f < kFrames) ran = ran || l.find(" ANI_RUN") != std::string::npos;
  EXPECT_TRUE(ran) << "the leader did not run";
}

}  // namespace
}  // namespace demo_defence_lost_test
