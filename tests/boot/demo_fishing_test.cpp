// A bout of fishing in velmarch (tools/demo/scripts/fishing.txt): a new game's leader walks to the
// pond, confirm starts fishing, the stick swings the aim out over the water, confirm casts,
// strikes and reels the carp in by taps; the result board is confirmed and cancel puts the rod
// away. The trace shows the leader's fishing motions in order; pictures while aiming, in the fight
// and at the result show the line of the cast, the help bar, the gauge and the board.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "game/object_refs.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_driver.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "render/kernel/frame.h"

namespace demo_fishing_test {
namespace {

constexpr int32_t kFrames = 1260;
constexpr int32_t kAimShot = 455;
constexpr int32_t kFightShot = 940;
constexpr int32_t kResultShot = 1207;  // the size counted up, the rewards not yet given

struct Watch {
  std::string folder;
  std::vector<int32_t> states;  // each fishing state as it came
  int32_t stateAtAim = -1, stateAtFight = -1, stateAtResult = -1;
  int32_t bait = -1, caught = -1, stateAtEnd = -1;
  // The leader's keep-visible byte and control word, and how many of the other party members
  // were fading out, in the fight and at the end.
  int32_t keepInFight = -1, controlInFight = -1, hiddenInFight = -1;
  int32_t keepAtEnd = -1, controlAtEnd = -1, hiddenAtEnd = -1;
};
Watch g_watch;

void Frame(int32_t frame) {
  bool draw = false;
  for (const int32_t shot : {kAimShot, kFightShot, kResultShot}) draw = draw || (frame >= shot - 3 && frame < shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game || !root->game->scene) return;
  const FishingSystem* fishing = FishingSystemOf(root->game);
  if (!fishing) return;
  const int32_t state = fishing->fishingState.load();
  if (g_watch.states.empty() || g_watch.states.back() != state) g_watch.states.push_back(state);
  if (frame == kAimShot || frame == kFightShot || frame == kResultShot) {
    if (frame == kAimShot) g_watch.stateAtAim = state;
    if (frame == kFightShot) g_watch.stateAtFight = state;
    if (frame == kResultShot) g_watch.stateAtResult = state;
    if (root->kernel.gpu.screen.swapChain) {
      FlushDrawCommands(&root->kernel);
      const std::string path = g_watch.folder + "/shot" + std::to_string(frame) + ".png";
      root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str());
    }
  }
  if (frame == kFightShot || frame == kFrames - 1) {
    const CCharMgr* leader = SceneLeader(root->game->scene);
    int32_t hidden = 0;
    for (const PartySlotRef& slot : root->game->objects->partySlots) {
      const auto* c = slot.character ? dynamic_cast<const CCharMgr*>(static_cast<const CArrangeBase*>(slot.character)) : nullptr;
      if (!c || c == leader) continue;
      hidden += c->m_fadeOutReq;
    }
    const bool fight = frame == kFightShot;
    (fight ? g_watch.keepInFight : g_watch.keepAtEnd) = leader ? leader->m_fadeInReq : -1;
    (fight ? g_watch.controlInFight : g_watch.controlAtEnd) = leader ? leader->m_work.controlWord : -1;
    (fight ? g_watch.hiddenInFight : g_watch.hiddenAtEnd) = hidden;
  }
  if (frame == kFrames - 1) {
    g_watch.bait = root->game->scene->save.bag.count[kFishingBaitItem];
    g_watch.caught = fishing->saved.fishRecords[1].catchCount;
    g_watch.stateAtEnd = state;
  }
}

struct Rgb {
  int32_t r, g, b;
};

// The mean colour of a box of the 640 x 360 layout.
Rgb Mean(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t sum[3] = {}, n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      sum[0] += (c >> 16) & 0xFF, sum[1] += (c >> 8) & 0xFF, sum[2] += c & 0xFF;
      ++n;
    }
  return {static_cast<int32_t>(sum[0] / n), static_cast<int32_t>(sum[1] / n), static_cast<int32_t>(sum[2] / n)};
}

// The pixels of a box whose three channels are all above a level: the lit strokes of a text.
int32_t Lit(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      n += static_cast<int32_t>(((c >> 16) & 0xFF) > static_cast<uint32_t>(level) &&
                                ((c >> 8) & 0xFF) > static_cast<uint32_t>(level) && (c & 0xFF) > static_cast<uint32_t>(level));
    }
  return n;
}

// The green pixels of a box (the radar's icon of the leader, at the radar's middle).
int32_t Green(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      n += g > r + 16 && g > b + 16;
    }
  return n;
}

std::string Describe(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_F(BootRun, DemoLeaderFishesACarpAtThePondAndPutsTheRodAway) {
  UseSmallPicture();
  StateOnly();
  g_watch = Watch{};
  g_watch.folder = folders_.dir().Join("");
  SetBootFrameHook(Frame);
  const std::string trace = Path("fishing_trace.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/fishing.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The leader's motions as the trace shows them, each change once.
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> motions;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream words(line);
    int32_t frame = 0;
    float x = 0, y = 0, z = 0;
    std::string motion;
    if (words >> frame >> x >> y >> z >> motion && (motions.empty() || motions.back() != motion))
      motions.push_back(motion);
  }
  const std::vector<std::string> bout = {"ANI_FISH_CAST",     "ANI_FISH_WAIT", "ANI_FISH_STRIKE",
                                         "ANI_FISH_HIT",      "ANI_FISH_PULL_OFF", "ANI_FISH_LAND",
                                         "ANI_FISH_WAIT",     "ANI_FISH_RESULT",   "ANI_FISH_WAIT",
                                         "ANI_FISH_END"};
  std::string seen;
  for (const std::string& m : motions) seen += m + " ";
  size_t at = 0;
  for (size_t i = 0; i < motions.size() && at < bout.size(); ++i)
    if (motions[i] == bout[at]) ++at;
  EXPECT_EQ(at, bout.size()) << seen;
  // Nothing struck at the pond: the presses that fished swung no weapon.
  for (const std::string& m : motions) EXPECT_EQ(m.rfind("ANI_ATK", 0), std::string::npos) << seen;

  // The states in order: aim, cast, the spot, the wait, the bite, the strike, the fight, landing,
  // the result, aim again, then the end.
  const std::vector<int32_t> path = {kFishAim,  kFishCast,    kFishWait,  kFishNibble, kFishStrike, kFishHooked,
                                     kFishFightCalm, kFishLanding, kFishResult, kFishAim, kFishIdle};
  at = 0;
  for (size_t i = 0; i < g_watch.states.size() && at < path.size(); ++i)
    if (g_watch.states[i] == path[at]) ++at;
  std::string states;
  for (int32_t s : g_watch.states) states += std::to_string(s) + " ";
  EXPECT_EQ(at, path.size()) << states;
  for (int32_t s : g_watch.states) EXPECT_NE(s, kFishEscaped) << states;
  // The catch: one carp in its record, one bait spent, the mode left.
  EXPECT_EQ(g_watch.caught, 1);
  EXPECT_EQ(g_watch.bait, 4);
  EXPECT_EQ(g_watch.stateAtEnd, kFishIdle);
  EXPECT_GE(g_watch.stateAtFight, kFishFightCalm);
  EXPECT_LE(g_watch.stateAtFight, kFishFightRush);
  EXPECT_EQ(g_watch.stateAtResult, kFishResult);
  // While fishing the leader keeps in view with control bit 0 set and the two companions fade
  // out; the rod put away gives all of it back.
  EXPECT_EQ(g_watch.keepInFight, 1);
  EXPECT_EQ(g_watch.controlInFight & 1, 1);
  EXPECT_EQ(g_watch.hiddenInFight, 2);
  EXPECT_EQ(g_watch.keepAtEnd, 0);
  EXPECT_EQ(g_watch.controlAtEnd & 1, 0);
  EXPECT_EQ(g_watch.hiddenAtEnd, 0);

  EXPECT_EQ(g_watch.stateAtAim, kFishAim);
  hal::image::Picture aim, fight, result;
  for (const auto& [picture, frame] : {std::pair{&aim, kAimShot}, {&fight, kFightShot}, {&result, kResultShot}})
    ASSERT_EQ(hal::image::DecodePngFile((g_watch.folder + "/shot" + std::to_string(frame) + ".png").c_str(), 4096,
                                        picture),
              hal::image::Status::kOk)
        << frame;
  // While aiming, the line of the cast's arc: its dark dots climb against the sky left of the party.
  // (The boxes take in some of the sky round the dots, which the sky's haze lightens.)
  for (const Rgb dot : {Mean(aim, 104, 85, 109, 92), Mean(aim, 106, 118, 111, 126)}) {
    EXPECT_LT(dot.r, 105) << Describe(dot);
    EXPECT_LT(dot.b, 125) << Describe(dot);
  }
  const Rgb sky = Mean(aim, 80, 95, 90, 110);
  EXPECT_GT(sky.b, 150) << Describe(sky);
  // While aiming, the help bar along the bottom left: a black band over the scene with its four
  // lines lit, "Aim" first.
  const Rgb band = Mean(aim, 294, 327, 310, 341), above = Mean(aim, 294, 310, 310, 320);
  EXPECT_LT(band.r + band.g + band.b, 30) << Describe(band);
  EXPECT_GT(above.r + above.g + above.b, 60) << Describe(above);
  EXPECT_GT(Lit(aim, 62, 329, 90, 340, 180), 5);
  // In the fight, "Reel" is lit and the last line ("Give up") only shown: dimmed to a grey-blue.
  EXPECT_GT(Lit(fight, 62, 329, 92, 340, 180), 5);
  EXPECT_EQ(Lit(fight, 182, 329, 224, 340, 120), 0);
  EXPECT_GT(Lit(fight, 182, 329, 224, 340, 40), 0);
  // In the fight, the gauge across the top: its filled part warm, the rest dark.
  const Rgb filled = Mean(fight, 200, 32, 250, 42), rest = Mean(fight, 360, 32, 440, 42);
  EXPECT_GT(filled.r, filled.g + 60) << Describe(filled);
  EXPECT_LT(rest.r + rest.g + rest.b, filled.r + filled.g + filled.b) << Describe(rest);
  // At the result, the board over the right of the screen with the carp's gold picture on it.
  const Rgb carp = Mean(result, 340, 123, 360, 130);
  EXPECT_GT(carp.r, carp.b + 60) << Describe(carp);
  EXPECT_GT(carp.g, carp.b + 20) << Describe(carp);
  const Rgb board = Mean(result, 400, 150, 500, 200), beside = Mean(result, 200, 150, 300, 200);
  EXPECT_GT(board.b, board.r) << Describe(board);
  EXPECT_LT(board.r + 30, beside.r) << Describe(board) << " " << Describe(beside);
  // Its title ("Caught Pond Carp!") across the top and the counted size ("23.0 cm") near the
  // bottom are lit, with the panel dark between them.
  EXPECT_GT(Lit(result, 400, 95, 560, 110, 200), 100);
  EXPECT_GT(Lit(result, 455, 274, 540, 290, 200), 40);
  EXPECT_EQ(Lit(result, 400, 150, 500, 200, 200), 0);
  // The radar shows while aiming, its leader's icon at its middle; the result board takes the
  // right of the screen and the radar gives way, so none of it covers the title.
  EXPECT_GE(Green(aim, 558, 39, 565, 46), 4);
  EXPECT_EQ(Green(result, 558, 39, 565, 46), 0);
}

}  // namespace
}  // namespace demo_fishing_test
