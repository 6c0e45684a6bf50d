// The demo's time-attack board in velmarch: the villager's question opens it on the demo
// monster's row; the player steps through the ranks and party sizes, walks
// the list and cancels, and the board's flags say so. The picture shows the row's name and its
// empty best time over the menu's background.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "run_trace.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "hal/image.h"

namespace demo_time_attack_test {
namespace {

struct Shot {
  hal::image::Picture picture;
  std::string trace;
  int32_t flags[4] = {};  // rank, mode, boss, result at the end
};

Shot* g_shot = nullptr;

void WatchBoard(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game) return;
  if (g_shot)
    for (int32_t i = 0; i < 4; ++i) g_shot->flags[i] = root->game->gameFlags[120 + i];
}

void PlayBoardScript(const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/time_attack.txt";
  g_shot = shot;
  SetBootFrameHook(WatchBoard);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                            "--input-script", script, "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_shot = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &shot->picture), hal::image::Status::kOk) << out;
  std::ifstream in(trace);
  shot->trace.assign(std::istreambuf_iterator<char>(in), {});
}

int32_t FrameOf(const std::string& trace, const std::string& what) {
  const std::vector<int32_t> frames = runtrace::EventFramesIn(trace, what, true);
  return frames.empty() ? -1 : frames[0];
}

// The colour at a point of the 640 x 360 layout.
uint32_t At(const Shot& s, int32_t x, int32_t y) {
  return s.picture.argb[static_cast<size_t>(y * s.picture.height / 360) * s.picture.width + x * s.picture.width / 640];
}

// Points of a box of the 640 x 360 layout that are bright (text and glyphs), and that are the
// background's dark blue.
int32_t Bright(const Shot& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = At(s, x, y);
      n += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0;
    }
  return n;
}
bool Background(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return std::abs(r - 0x18) < 0x10 && std::abs(g - 0x24) < 0x10 && std::abs(b - 0x38) < 0x10;
}

TEST_F(BootRun, DemoTimeAttackBoardOpensWalksAndCancels) {
  UseSmallPicture();
  PixelsFrom(288);
  Shot open;
  PlayBoardScript(Path("timeatk.png"), Path("timeatk.txt"), 290, &open);
  const int32_t opened = FrameOf(open.trace, "timeatk open 1 rank 0 mode 0");
  ASSERT_EQ(opened, 215) << open.trace;
  EXPECT_EQ(FrameOf(open.trace, "shop enter choice 2"), 215);
  EXPECT_GT(FrameOf(open.trace, "timeatk rank 1"), opened);
  EXPECT_GT(FrameOf(open.trace, "timeatk rank 0"), FrameOf(open.trace, "timeatk rank 1"));
  EXPECT_GT(FrameOf(open.trace, "timeatk mode 1"), opened);
  EXPECT_GT(FrameOf(open.trace, "timeatk mode 2"), FrameOf(open.trace, "timeatk mode 1"));
  EXPECT_NE(FrameOf(open.trace, "sound 1004"), -1);
  EXPECT_EQ(FrameOf(open.trace, "timeatk close"), -1);
  // The board over its background: the demo monster's name at the list's first row, its empty
  // best time beside it, the background elsewhere.
  EXPECT_GT(Bright(open, 72, 104, 140, 118), 20) << "name";
  EXPECT_GT(Bright(open, 240, 106, 300, 118), 6) << "time";
  EXPECT_TRUE(Background(At(open, 615, 200))) << std::hex << At(open, 615, 200);

  // Cancel leaves: the boss flag -1, the result 0, the rank and party size as left.
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  UseSmallPicture();
  PixelsFrom(328);
  Shot left;
  PlayBoardScript(Path("left.png"), Path("left.txt"), 330, &left);
  const int32_t closed = FrameOf(left.trace, "timeatk close 0 boss -1");
  ASSERT_NE(closed, -1) << left.trace;
  EXPECT_NE(FrameOf(left.trace, "sound 1000"), -1);
  EXPECT_EQ(left.flags[0], 0);
  EXPECT_EQ(left.flags[1], 2);
  EXPECT_EQ(left.flags[2], -1);
  EXPECT_EQ(left.flags[3], 0);
  EXPECT_FALSE(Background(At(left, 615, 200)));
}

// ---- A run started from the board ------------------------------------------------------------

constexpr int32_t kRunKnock = 380;  // the test knocks the boss down here
constexpr int32_t kRunFrames = 700;
constexpr int32_t kFlagRunning = 556, kFlagClock = 557, kFlagBestRank0Mode0 = 10500;

struct BossRun {
  bool bossAtKnock = false;
  int32_t runningAtKnock = 0;
  int32_t clockEarly = 0, clockAtKnock = 0;  // the run's clock (ms) 40 frames in, and at the knock
  int32_t best = 0;                          // the best-time flag at the end
};
BossRun* g_run = nullptr;

void RunFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  if (!g_run || !root || !root->game) return;
  GameContext* c = root->game;
  if (frame == kRunKnock - 40) g_run->clockEarly = c->gameFlags[kFlagClock];
  if (frame == kRunKnock) {
    g_run->runningAtKnock = c->gameFlags[kFlagRunning];
    g_run->clockAtKnock = c->gameFlags[kFlagClock];
    CCharMgr* boss = AsCharMgr(ArrangeOf(c->registeredBoss));
    g_run->bossAtKnock = boss != nullptr;
    if (boss) AddHPFrom(boss, -99999.0f, 0, nullptr);
  }
  g_run->best = c->gameFlags[kFlagBestRank0Mode0];
}

// "Yes" to the board's question starts the run against the chosen boss: the board closes with
// its result, the run starts with the demo monster as its boss and its clock counts; the boss's
// fall ends the run, its time is kept as the new best (marked new) and the board comes back.
TEST_F(BootRun, DemoTimeAttackYesRunsTheChosenBossAndTheBoardComesBackWithTheTime) {
  UseSmallPicture();
  StateOnly();
  BossRun run;
  g_run = &run;
  SetBootFrameHook(RunFrame);
  const std::string trace = Path("run.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/time_attack_run.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kRunFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_run = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  std::ifstream in(trace);
  const std::string t((std::istreambuf_iterator<char>(in)), {});

  const std::vector<int32_t> opens = runtrace::EventFramesIn(t, "timeatk open 1 rank 0 mode 0", true);
  ASSERT_FALSE(opens.empty()) << t;
  const int32_t closed = FrameOf(t, "timeatk close 1 boss 0");
  ASSERT_GT(closed, opens[0]) << t;
  const int32_t started = FrameOf(t, "script TimeAtkStart");
  EXPECT_GE(started, closed);
  EXPECT_LT(started, kRunKnock);
  EXPECT_TRUE(run.bossAtKnock);
  EXPECT_EQ(run.runningAtKnock, 1);
  EXPECT_GT(run.clockEarly, 0);
  EXPECT_GT(run.clockAtKnock, run.clockEarly);

  // The boss fell: the run ended and the game went back to where it began, with the board again.
  const int32_t ended = FrameOf(t, "script EndTimeAtk");
  EXPECT_GT(ended, kRunKnock) << t;
  ASSERT_EQ(opens.size(), 2u) << t;
  // The field greets only once a game: nothing stands between the return and the board.
  EXPECT_GE(opens[1], ended);
  EXPECT_NE(static_cast<uint32_t>(run.best) & 0x80000000u, 0u);
  EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(run.best) & 0x7FFFFFFFu), run.clockAtKnock);
}

}  // namespace
}  // namespace demo_time_attack_test
