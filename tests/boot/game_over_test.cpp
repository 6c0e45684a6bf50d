// The party wiped on the demo field in velmarch (tools/demo/scripts/game_over.txt): the test
// knocks the three members down; the scene tick's wiped check starts the game over, the
// game-over event's script takes it to the picture and the menu, a declined question about
// the title brings the menu back, and the confirmed one returns to the title. The menu's Retry
// (tools/demo/scripts/game_retry.txt) takes the game up again where the field's arrival kept it.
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
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"

namespace game_over_test {
namespace {

constexpr int32_t kKnockFrame = 100;
constexpr int32_t kFrames = 330;

struct Watch {
  std::vector<std::pair<int32_t, int32_t>> stages;  // (frame, game-over stage) as each came
  int32_t knocked = 0;
  int32_t sceneGoneAt = -1;
  int32_t standing = 0;  // members with HP left in the last frame
};
Watch g_watch;

void Frame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game) return;
  Watch& w = g_watch;
  GameScene* scene = root->game->scene;
  if (!scene) {
    if (!w.stages.empty() && w.sceneGoneAt < 0) w.sceneGoneAt = frame;
    return;
  }
  if (frame == kKnockFrame)
    for (int32_t pos = 0; pos < 3; ++pos)
      if (SceneObject* m = MemberChrOf(root->game, scene->save.partyOrder.member[pos]))
        if (CCharMgr* chr = AsCharMgr(ArrangeOf(m))) {
          AddHPFrom(chr, -99999.0f, 0, nullptr);
          ++w.knocked;
        }
  const int32_t stage = scene->gameOverStage;
  if (w.stages.empty() || w.stages.back().second != stage) w.stages.emplace_back(frame, stage);
  w.standing = 0;
  for (int32_t pos = 0; pos < 3; ++pos)
    if (SceneObject* m = MemberChrOf(root->game, scene->save.partyOrder.member[pos]))
      if (CCharMgr* chr = AsCharMgr(ArrangeOf(m))) {
        float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
        if (chr->HpValues(&hp, &bonus, &maxHp) && hp + bonus > 0.0f) ++w.standing;
      }
}

std::vector<std::string> TraceEvents(const std::string& trace) {
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> events;
  while (std::getline(in, line))
    if (line.rfind("E ", 0) == 0) events.push_back(line.substr(line.find(' ', 2) + 1));
  return events;
}

TEST_F(BootRun, AWipedPartyGetsTheGameOverMenuAndItsTitleChoiceReturnsToTheTitle) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  SetBootFrameHook(Frame);
  const std::string trace = Path("game_over_trace.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/game_over.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  const Watch& w = g_watch;
  EXPECT_EQ(w.knocked, 3);
  std::string stages;
  std::vector<int32_t> seen;
  for (const auto& [f, s] : w.stages) {
    stages += std::to_string(f) + ":" + std::to_string(s) + " ";
    seen.push_back(s);
  }
  // Play; the game-over event (stage 1) runs in the frame it is queued and its GameOver gives
  // stage 3; the picture fading in (4), the menu (5), the declined question back in the menu,
  // the confirmed one (6); then the scene is torn down for the title.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 3, 4, 5, 6})) << stages;
  ASSERT_GE(w.stages.size(), 2u) << stages;
  EXPECT_GT(w.stages[1].first, kKnockFrame) << stages;
  EXPECT_LE(w.stages[1].first, kKnockFrame + 2) << stages;
  EXPECT_GT(w.sceneGoneAt, w.stages.back().first) << stages;

  // The trace: the game-over event once; the menu opened at stage 3 and again after the
  // declined question.
  const std::vector<std::string> events = TraceEvents(trace);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover system:gameover"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover SelectMenuOpen"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "script GameOver"), 1);
}

// The field's arrival is the checkpoint a retry goes back to: the menu opens on Retry, and its
// decide reloads the kept game, the field arriving again with the whole party standing and the
// game over ended.
TEST_F(BootRun, RetryAfterAWipeTakesTheGameUpAtTheFieldsArrival) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  SetBootFrameHook(Frame);
  const std::string trace = Path("game_retry_trace.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/game_retry.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "300", "--input-script", script,
                            "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  const Watch& w = g_watch;
  EXPECT_EQ(w.knocked, 3);
  std::string stages;
  std::vector<int32_t> seen;
  for (const auto& [f, s] : w.stages) {
    stages += std::to_string(f) + ":" + std::to_string(s) + " ";
    seen.push_back(s);
  }
  ASSERT_GE(seen.size(), 3u) << stages;
  EXPECT_EQ(seen[1], 3) << stages;
  EXPECT_EQ(seen.back(), 0) << stages;  // in play again
  EXPECT_EQ(w.sceneGoneAt, -1) << stages;
  EXPECT_EQ(w.standing, 3);
  const std::vector<std::string> events = TraceEvents(trace);
  EXPECT_EQ(std::count(events.begin(), events.end(), "area demo01"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "gameover SelectMenuOpen"), 1);
}

}  // namespace
}  // namespace game_over_test
