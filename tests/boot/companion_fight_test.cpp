// The two party members the player does not steer fight on their own: in the glade's wave battle,
// with the leader left standing by the base and never swinging, the members go for the monsters
// walking up from the portal and strike them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "boot_fixture.h"

namespace companion_fight_test {
namespace {

// The greeting closed, the leader run up to the villager, his question's "Defend the Glade" taken
// (as tools/demo/scripts/defence_start.txt does); then no input at all.
constexpr char kDefendTheGlade[] =
    "37 b 1\n38 b 0\n40 b 1\n41 b 0\n50 lx 127\n75 lx 0\n75 ly -127\n165 ly 0\n190 b 1\n191 b 0\n"
    "205 down 1\n206 down 0\n210 down 1\n211 down 0\n215 down 1\n216 down 0\n220 down 1\n221 down 0\n"
    "230 b 1\n231 b 0\n";

TEST_F(BootRun, TheCompanionsStrikeTheWaveMonstersWhileTheLeaderStandsBy) {
  StateOnly();
  const std::string path = Path("input.txt"), trace = Path("trace.txt");
  std::ofstream(path) << kDefendTheGlade;
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "1300", "--input-script", path,
                            "--trace", trace}),
              0);
  });
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  std::ifstream in(trace);
  std::string line;
  std::set<int32_t> monsters;
  int32_t strikes = 0, leaderSwings = 0, leaderLines = 0;
  while (std::getline(in, line)) {
    int32_t frame = 0, id = 0, attacker = 0, target = 0;
    char name[64] = {0}, what[32] = {0};
    if (std::sscanf(line.c_str(), "E %d chara create %d %63s", &frame, &id, name) == 3) {
      if (std::strncmp(name, "Wv_", 3) == 0) monsters.insert(id);
      continue;
    }
    // A party member's strike names no object of its own (-99999), as the leader's would.
    if (std::sscanf(line.c_str(), "E %d %31s %d %d", &frame, what, &attacker, &target) == 4 &&
        std::strcmp(what, "damage") == 0 && attacker == -99999 && monsters.count(target)) {
      ++strikes;
      continue;
    }
    float x = 0, y = 0, z = 0;
    char motion[64] = {0};
    if (line[0] != 'E' && line[0] != 'S' &&
        std::sscanf(line.c_str(), "%d %f %f %f %63s", &frame, &x, &y, &z, motion) == 5 && frame > 240) {
      ++leaderLines;
      if (std::strstr(motion, "ATK")) ++leaderSwings;
    }
  }
  ASSERT_GT(leaderLines, 1000) << out;
  ASSERT_EQ(monsters.size(), 2u) << "the first wave";
  EXPECT_EQ(leaderSwings, 0);
  // Before, a member's engagement ended at once: its sight line ran down to the monster's feet and
  // met the floor, so no member ever struck.
  EXPECT_GE(strikes, 2);
}

}  // namespace
}  // namespace companion_fight_test
