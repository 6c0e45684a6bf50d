// The villager's talk in velmarch: beside him B asks what the player wants, and his question's
// rows open the side modes' boards; each is left with cancel and the field comes back, the talk
// starting again only when the player talks to him again.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "run_trace.h"

namespace demo_villager_test {
namespace {

TEST_F(BootRun, DemoVillagersQuestionOpensEachSideBoard) {
  // The checks read the trace only: no picture is drawn.
  UseSmallPicture();
  StateOnly();
  const std::string trace = Path("villager.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/villager_boards.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "720", "--input-script", script,
                            "--trace", trace}),
              0);
  });
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  std::ifstream in(trace);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const auto frames = [&](const std::string& what) { return runtrace::EventFramesIn(text, what); };

  // Three talks, each from the press beside him; the rows' values are the boards' choices.
  EXPECT_EQ(frames("shop enter open 60"), (std::vector<int32_t>{190, 300, 480})) << text;
  EXPECT_EQ(frames("shop enter choice 2"), std::vector<int32_t>{215});
  EXPECT_EQ(frames("shop enter choice 3"), std::vector<int32_t>{330});
  EXPECT_EQ(frames("shop enter choice 4"), std::vector<int32_t>{520});
  // Each choice opens its board (the conditions read the question's flag), and only that one.
  EXPECT_EQ(frames("timeatk open 1 rank 0 mode 0"), std::vector<int32_t>{215});
  EXPECT_EQ(frames("defence menu open"), std::vector<int32_t>{330});
  EXPECT_EQ(frames("rematch open -1"), std::vector<int32_t>{520});
  EXPECT_TRUE(frames("shop open 60").empty());
  // Cancel leaves each, and the talk's stop is lifted after each board.
  EXPECT_EQ(frames("timeatk close 0 boss -1"), std::vector<int32_t>{271});
  EXPECT_EQ(frames("rematch result -1"), std::vector<int32_t>{570});
  const std::vector<int32_t> lifted = frames("script ResetStopFlag");
  ASSERT_GE(lifted.size(), 3u) << text;
  EXPECT_EQ(std::vector<int32_t>(lifted.end() - 3, lifted.end()), (std::vector<int32_t>{271, 452, 642}));
}

}  // namespace
}  // namespace demo_villager_test
