// The demo map's start event at the later arrivals of a game: the villager greets the party on
// its first arrival only; the wave battle's map (the same glade) starts without the greeting.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"

namespace demo_arrival_test {
namespace {

// The greeting closed, the leader run up to the villager and his question's "Defend the Glade"
// taken (as tools/demo/scripts/defence_start.txt does); then no input at all.
constexpr char kDefendTheGlade[] =
    "37 b 1\n38 b 0\n40 b 1\n41 b 0\n50 lx 127\n75 lx 0\n75 ly -127\n165 ly 0\n190 b 1\n191 b 0\n"
    "205 down 1\n206 down 0\n210 down 1\n211 down 0\n215 down 1\n216 down 0\n220 down 1\n221 down 0\n"
    "230 b 1\n231 b 0\n";

TEST_F(BootRun, TheGreetingRunsAtTheFirstArrivalOnlyNotOnTheBattleMap) {
  StateOnly();
  const std::string path = Path("input.txt"), trace = Path("trace.txt");
  std::ofstream(path) << kDefendTheGlade;
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "420", "--input-script", path,
                            "--trace", trace}),
              0);
  });
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  std::ifstream in(trace);
  std::string line;
  std::vector<int32_t> arrivals, greetings, holds;
  while (std::getline(in, line)) {
    int32_t frame = 0;
    char rest[128] = {0};
    if (std::sscanf(line.c_str(), "E %d area %127s", &frame, rest) == 2) arrivals.push_back(frame);
    if (std::sscanf(line.c_str(), "E %d talk open %127[^\n]", &frame, rest) == 2 &&
        std::strcmp(rest, "Demo Villager") == 0)
      greetings.push_back(frame);
    // The greeting holds the party and the other events while the villager speaks.
    if (std::sscanf(line.c_str(), "E %d script %127s", &frame, rest) == 2 && std::strcmp(rest, "SetStopFlag") == 0)
      holds.push_back(frame);
  }
  // The new game's arrival at the glade, then the battle map's.
  ASSERT_EQ(arrivals.size(), 2u) << out;
  ASSERT_EQ(greetings.size(), 1u);
  EXPECT_LT(greetings[0], arrivals[1]);
  // Before, the battle map greeted the party again and held it until two more presses.
  for (int32_t f : holds) EXPECT_LT(f, arrivals[1]) << "a greeting at " << f;
}

}  // namespace
}  // namespace demo_arrival_test
