// A quiet log: the whole program run headless on the demo data prints only a handful of lines
// in ten seconds of game time on each screen a new user meets first — the title, the save list
// opened from the title's "continue" with no save (and left again), and a new game. A message repeated each
// frame (a refused draw, a texture asked for again and again) shows up here at once.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/save_list.h"
#include "game/title_screen.h"
#include "hal/input.h"

namespace {

constexpr int32_t kQuietFrames = 600;
constexpr size_t kMostLines = 20;

// Every printed line counts, the empty ones too.
std::vector<std::string> CountedQuietLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinedQuietLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// What the frame hooks pressed and saw.
struct QuietDrive {
  int32_t pressedAt = -1;
  int32_t shownAt = -1;     // the first frame of the screen counted
  int32_t shownFrames = 0;  // frames of that screen; the run stops after kQuietFrames
  int32_t leftAt = -1;      // the save list: Esc pressed after its frames
  int32_t backFrames = 0;   // frames of the title's menu after the list closed
};
QuietDrive& QuietState() {
  static QuietDrive drive;  // test-only: written by the frame hooks
  return drive;
}

// Counts a frame of the screen; the run stops after kQuietFrames of them.
void CountScreenFrame(RootRecord* root, int32_t frame) {
  QuietDrive& d = QuietState();
  if (d.shownAt < 0) d.shownAt = frame;
  if (++d.shownFrames >= kQuietFrames) root->kernel.frame.stopRequest = 1;
}

// The save list: down to "continue" and Enter once the title's items are there; after its
// frames, Esc closes it and the run ends a second after the title's menu is back.
void OpenListOnFrame(int32_t frame) {
  QuietDrive& d = QuietState();
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  if (d.leftAt >= 0) {
    if (frame == d.leftAt + 2) hal::headless::PushKey(27, false);
    if (!GetSaveList().isOpen && game->titleState == kTitleStateMenu && ++d.backFrames >= 60)
      root->kernel.frame.stopRequest = 1;
    return;
  }
  if (SaveMenuOpen() && GetSaveList().state == 1) {
    if (d.shownAt < 0) d.shownAt = frame;
    if (++d.shownFrames >= kQuietFrames) {
      d.leftAt = frame;
      hal::headless::PushKey(27, true);
    }
    return;
  }
  if (d.pressedAt < 0 && game->title && game->titleState == kTitleStateMenu && game->title->introTime > 5.0f) {
    d.pressedAt = frame;
    hal::headless::PushKey('S', true);
  }
  if (d.pressedAt < 0) return;
  const int32_t since = frame - d.pressedAt;
  if (since == 2) hal::headless::PushKey('S', false);
  if (since == 4 && game->title && game->title->cursor == 1) hal::headless::PushKey(13, true);
  if (since == 6) hal::headless::PushKey(13, false);
}

// The new game the command line chose, once its scene runs.
void CountGameFrames(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (game && game->scene && game->titleState == kTitleStateGame) CountScreenFrame(root, frame);
}

class QuietLog : public BootRun {
 protected:
  void TearDown() override {
    SetBootFrameHook(nullptr);
    BootRun::TearDown();
  }
  // What a run prints, counted; no picture is drawn (the checks read the log only).
  std::vector<std::string> Run(std::vector<std::string> args, BootFrameHook hook = nullptr) {
    StateOnly();
    QuietState() = QuietDrive{};
    SetBootFrameHook(hook);
    const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(std::move(args)), 0); });
    SetBootFrameHook(nullptr);
    return CountedQuietLines(out);
  }
};

TEST_F(QuietLog, TheTitlePrintsAFewLines) {
  const std::vector<std::string> lines = Run({"velmarch", "--headless", "--frames", std::to_string(kQuietFrames)});
  EXPECT_LT(lines.size(), kMostLines) << JoinedQuietLines(lines);
}

TEST_F(QuietLog, TheSaveListFromContinueWithNoSaveAndBackPrintsAFewLines) {
  const std::vector<std::string> lines = Run({"velmarch", "--headless", "--frames", "3000"}, OpenListOnFrame);
  ASSERT_GT(QuietState().shownAt, 0) << JoinedQuietLines(lines);
  EXPECT_EQ(QuietState().shownFrames, kQuietFrames);
  EXPECT_EQ(QuietState().backFrames, 60);
  EXPECT_LT(lines.size(), kMostLines) << JoinedQuietLines(lines);
}

TEST_F(QuietLog, ANewGamePrintsAFewLines) {
  const std::vector<std::string> lines =
      Run({"velmarch", "--headless", "--new-game", "--frames", "3000"}, CountGameFrames);
  ASSERT_GT(QuietState().shownAt, 0) << JoinedQuietLines(lines);
  EXPECT_EQ(QuietState().shownFrames, kQuietFrames);
  EXPECT_LT(lines.size(), kMostLines) << JoinedQuietLines(lines);
}

// Diagnostics go to standard error and the run's summary to standard output, so a script that
// reads the summary never finds error lines in it. The run's save folder is blocked by a file.
TEST_F(QuietLog, ErrorLinesGoToStandardErrorAndTheSummaryToStandardOutput) {
  StateOnly();
  const std::string home = folders_.DataHome() + "/velmarch";
  std::filesystem::create_directories(home);
  std::ofstream(home + "/saves") << "not a folder";
  std::string err;
  const std::string out = CaptureOnlyStdout([&] {
    testing::internal::CaptureStderr();
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "5"}), 0);
    err = testing::internal::GetCapturedStderr();
  });
  EXPECT_EQ(out.find("!Err!"), std::string::npos) << out;
  EXPECT_NE(out.find("velmarch: 5 frames in "), std::string::npos) << out;
  EXPECT_NE(err.find("!Err! save folder " + home + "/saves/"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot be made (Not a directory)"), std::string::npos) << err;
  EXPECT_EQ(err.find("No such file"), std::string::npos) << err;
  EXPECT_EQ(err.find("velmarch: 5 frames"), std::string::npos) << err;
}

}  // namespace
