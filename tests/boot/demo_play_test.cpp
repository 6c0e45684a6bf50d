// The demo field played headless from input scripts and checked from the run's trace: walking
// off the ground's edge, and the demo's own plays in tools/demo/scripts/.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "boot_fixture.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/crt_rand.h"

namespace demo_play_test {
namespace {

struct TraceLine {
  float x = 0, y = 0, z = 0;
  std::string motion;
};

std::map<int32_t, TraceLine> ReadTrace(const std::string& path) {
  std::map<int32_t, TraceLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    int32_t frame;
    TraceLine l;
    if (words >> frame >> l.x >> l.y >> l.z >> l.motion) lines[frame] = l;
  }
  return lines;
}

class DemoPlay : public BootRun {
 protected:
  // A state-only run of a script; the trace's lines by frame.
  std::map<int32_t, TraceLine> Play(const std::string& script, int32_t frames, std::string* out = nullptr) {
    StateOnly();
    const std::string trace = Path("trace.txt");
    int result = -1;
    const std::string log = CaptureStdout([&] {
      result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames), "--input-script",
                             script, "--trace", trace});
    });
    EXPECT_EQ(result, 0) << log;
    if (out) *out = log;
    return ReadTrace(trace);
  }
  std::string Script(const std::string& text) {
    const std::string path = Path("script.txt");
    std::ofstream(path) << text;
    return path;
  }
};

// The ground ends 32 units from the start; the fall zone round it takes a leader who steps off
// back to its last safe ground: it falls for a moment, never far, and stands on the ground again.
TEST_F(DemoPlay, WalkingOffTheEdgeReturnsTheLeaderToSafeGround) {
  constexpr int32_t kFrames = 640;
  const auto trace = Play(Script("37 b 1\n38 b 0\n40 b 1\n41 b 0\n43 ly -127\n"), kFrames);
  ASSERT_TRUE(trace.count(kFrames - 1)) << trace.size() << " trace lines";
  int32_t off = -1, back = -1;
  float lowest = 0.0f;
  for (const auto& [frame, line] : trace) {
    lowest = std::fmin(lowest, line.z);
    if (off < 0 && line.z < -0.5f) off = frame;
    if (off >= 0 && back < 0 && frame > off && line.z == 0.0f && std::fabs(line.y) < 32.0f) back = frame;
  }
  ASSERT_GE(off, 0) << "the leader never left the ground";
  EXPECT_GT(trace.at(off).y, 32.0f);
  ASSERT_GE(back, 0) << "the leader was left falling; lowest z " << lowest;
  // Back within two seconds (the recovery waits 45 scene steps, a second and a half), not after
  // the hundreds of units of a fall that nothing ends.
  EXPECT_LT(back - off, 120) << "stepped off at " << off << ", back at " << back;
  EXPECT_GT(lowest, -150.0f);
  EXPECT_GT(trace.at(back).y, 28.0f) << "put back near where it stepped off";
}

// What the frame hook sees of a play beside the trace: the greeting's flag and the monster.
struct PlaySeen {
  int32_t greetedAt = -1;  // the first frame with the greeting's flag (3100) set
  float monsterHp = -1.0f;
  int32_t monsterDownAt = -1;
};
PlaySeen& Seen() {
  static PlaySeen seen;  // test-only: written by the frame hook
  return seen;
}
void WatchPlay(int32_t frame) {
  // The monster's choices draw random numbers: from the first frame on, the same ones each run.
  if (frame == 0) hal::CrtSrand(1);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  if (Seen().greetedAt < 0 && game->gameFlags[3100] == 1) Seen().greetedAt = frame;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (!c || std::strcmp(c->m_name, "mons_demo") != 0) continue;
    Seen().monsterHp = c->GetHP();
    if (Seen().monsterDownAt < 0 && c->GetHP() <= 0.0f) Seen().monsterDownAt = frame;
  }
}

// The demo's own plays, one with the keyboard and the mouse on the default key table, one with a
// pad: each talks to the villager, walks, runs, jumps twice, dashes and swings at the monster
// until it dies, and the trace shows each of those in its place.
constexpr int32_t kPlayFrames = 1300;  // the scripts' own length
class DemoScriptPlay : public DemoPlay, public testing::WithParamInterface<const char*> {};

TEST_P(DemoScriptPlay, EveryActionOfThePlayHappens) {
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/" + GetParam();
  Seen() = PlaySeen{};
  SetBootFrameHook(WatchPlay);
  const auto trace = Play(script, kPlayFrames);
  SetBootFrameHook(nullptr);
  ASSERT_TRUE(trace.count(kPlayFrames - 1)) << trace.size() << " trace lines";
  auto motionIn = [&](int32_t from, int32_t to, const std::string& motion) {
    for (int32_t f = from; f <= to; ++f)
      if (trace.count(f) && trace.at(f).motion.rfind(motion, 0) == 0) return true;
    return false;
  };
  // Talk: the greeting is completed and closed by the two confirms, which swing nothing.
  EXPECT_GE(Seen().greetedAt, 37);
  EXPECT_LT(Seen().greetedAt, 45);
  EXPECT_FALSE(motionIn(30, 49, "ANI_ATK") || motionIn(30, 49, "ANI_TAMEATK")) << "a confirm swung";
  // Walk, then run, back towards the camera (+y).
  EXPECT_TRUE(motionIn(52, 79, "ANI_WALK"));
  EXPECT_FALSE(motionIn(52, 79, "ANI_RUN"));
  EXPECT_TRUE(motionIn(82, 100, "ANI_RUN"));
  EXPECT_GT(trace.at(100).y, trace.at(50).y + 0.5f);
  // The jump, and the second one in the air: the leader climbs again past the first jump's top.
  float firstTop = 0.0f, top = 0.0f;
  for (int32_t f = 110; f <= 115; ++f) firstTop = std::fmax(firstTop, trace.at(f).z);
  for (int32_t f = 110; f <= 145; ++f) top = std::fmax(top, trace.at(f).z);
  EXPECT_TRUE(motionIn(116, 118, "ANI_JUMP_START"));
  EXPECT_GT(firstTop, 0.5f);
  EXPECT_GT(top, firstTop + 0.5f) << "no second jump";
  EXPECT_EQ(trace.at(149).z, 0.0f);
  // The dash.
  EXPECT_TRUE(motionIn(150, 212, "ANI_DASH"));
  // The swings, until the monster is down.
  EXPECT_TRUE(motionIn(230, kPlayFrames - 1, "ANI_ATK0"));
  EXPECT_GT(Seen().monsterDownAt, 230) << "monster HP " << Seen().monsterHp;
  EXPECT_EQ(Seen().monsterHp, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(KeysAndMouseAndPad, DemoScriptPlay, testing::Values("keys_mouse_play.txt", "pad_play.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, std::strlen(info.param) - 9);
                         });

}  // namespace
}  // namespace demo_play_test
