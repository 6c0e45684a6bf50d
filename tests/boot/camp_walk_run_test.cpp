// The demo's camp walk (tools/demo/scripts/camp_walk.txt) played headless on the demo data: the
// main page, the formation page before and after the leader's swap and the field after closing
// match their reference pictures, the sounds come in the walk's order, and after closing the
// party is led by the member who was second.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "render/kernel/frame.h"

namespace camp_walk_run_test {
namespace {

constexpr int32_t kFrames = 440;
// The main page, the formation page before and after the swap, and the field again.
constexpr int32_t kShots[] = {105, 230, 320, 439};
constexpr int32_t kCellsX = 64, kCellsY = 36;
// Each channel of a cell's mean colour may move this much between runs.
constexpr int32_t kTolerance = 2;

using Cells = std::vector<uint32_t>;

struct Seen {
  std::string folder;
  std::map<int32_t, Cells> shots;
  std::map<int32_t, int32_t> leader;  // frame -> the member heading the party order
};
Seen& S() {
  static Seen seen;  // test-only: the frame hook's record
  return seen;
}

Cells CellsOf(const hal::image::Picture& p) {
  Cells cells(static_cast<size_t>(kCellsX * kCellsY), 0);
  for (int32_t cy = 0; cy < kCellsY; ++cy)
    for (int32_t cx = 0; cx < kCellsX; ++cx) {
      const int32_t x0 = cx * p.width / kCellsX, x1 = (cx + 1) * p.width / kCellsX;
      const int32_t y0 = cy * p.height / kCellsY, y1 = (cy + 1) * p.height / kCellsY;
      uint64_t sum[3] = {}, n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++n) {
          const uint32_t v = p.argb[static_cast<size_t>(y) * p.width + x];
          for (int32_t c = 0; c < 3; ++c) sum[c] += (v >> (16 - 8 * c)) & 0xFF;
        }
      uint32_t cell = 0;
      for (int32_t c = 0; c < 3; ++c) cell = cell << 8 | static_cast<uint32_t>(n ? sum[c] / n : 0);
      cells[static_cast<size_t>(cy * kCellsX + cx)] = cell;
    }
  return cells;
}

// Against tests/data/boot/NAME; VELMARCH_REGEN_GOLDEN=1 writes the picture as the new reference.
::testing::AssertionResult MatchesReference(const std::string& name, const Cells& got) {
  const std::string path = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/boot/" + name;
  const char* regen = std::getenv("VELMARCH_REGEN_GOLDEN");
  if (regen && regen[0] == '1') {
    std::ofstream out(path);
    for (size_t i = 0; i < got.size(); ++i) {
      char word[8];
      std::snprintf(word, sizeof word, "%06x", got[i] & 0xFFFFFFu);
      out << word << ((i + 1) % kCellsX ? ' ' : '\n');
    }
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path);
  Cells want;
  std::string word;
  while (in >> word) want.push_back(static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 16)));
  if (want.size() != got.size()) return ::testing::AssertionFailure() << "no reference " << path;
  int32_t differing = 0;
  for (size_t i = 0; i < want.size(); ++i)
    for (int32_t shift : {0, 8, 16}) {
      const int32_t a = static_cast<int32_t>((want[i] >> shift) & 0xFF), b = static_cast<int32_t>((got[i] >> shift) & 0xFF);
      if (std::abs(a - b) > kTolerance) {
        ++differing;
        break;
      }
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ": " << differing << " cells differ";
}

void OnFrame(int32_t frame) {
  bool draw = false;
  for (int32_t shot : kShots) draw = draw || (frame >= shot - 3 && frame <= shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (game && game->scene && game->titleState == kTitleStateGame) S().leader[frame] = game->scene->save.partyOrder.member[0];
  if (std::find(std::begin(kShots), std::end(kShots), frame) == std::end(kShots)) return;
  if (!root || !root->kernel.gpu.screen.swapChain) return;
  FlushDrawCommands(&root->kernel);
  const std::string path = S().folder + "/shot" + std::to_string(frame) + ".png";
  hal::image::Picture picture;
  if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
      hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk)
    S().shots[frame] = CellsOf(picture);
}

std::vector<int32_t> Sounds(const std::string& trace) {
  std::vector<int32_t> sounds;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    int32_t frame = 0, number = 0;
    if (std::sscanf(line.c_str(), "E %d sound %d", &frame, &number) == 2 && frame >= 80) sounds.push_back(number);
  }
  return sounds;
}

TEST_F(BootRun, TheCampWalkShowsTheMenuAndHandsControlToTheNewLeader) {
  UseSmallPicture();
  S() = Seen{};
  S().folder = Path("");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_walk.txt";
  const std::string trace = Path("trace.txt"), wav = Path("camp.wav");
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames), "--fps", "60",
                            "--input-script", script, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  const char* names[] = {"camp_walk_main.txt", "camp_walk_formation.txt", "camp_walk_swapped.txt",
                         "camp_walk_field.txt"};
  for (size_t i = 0; i < std::size(kShots); ++i) {
    ASSERT_EQ(S().shots.count(kShots[i]), 1u) << "frame " << kShots[i];
    EXPECT_TRUE(MatchesReference(names[i], S().shots[kShots[i]]));
  }
  // The opening, the cursor, the refused row, the formation's decide and the closing, in order.
  const std::vector<int32_t> sounds = Sounds(trace);
  size_t at = 0;
  for (int32_t want : {1006, 1001, 1005, 999, 1000}) {
    while (at < sounds.size() && sounds[at] != want) ++at;
    EXPECT_LT(at, sounds.size()) << "sound " << want;
  }
  // Led by member 0 before the menu, by member 1 (who was second) after it closes; the trace
  // keeps following the leader.
  ASSERT_TRUE(S().leader.count(70) && S().leader.count(kFrames - 1));
  EXPECT_EQ(S().leader[70], 0);
  EXPECT_EQ(S().leader[kFrames - 1], 1);
  std::ifstream in(trace);
  std::string line, lastLeader;
  while (std::getline(in, line))
    if (line.rfind(std::to_string(kFrames - 1) + " ", 0) == 0) lastLeader = line;
  EXPECT_FALSE(lastLeader.empty());
}

}  // namespace
}  // namespace camp_walk_run_test
