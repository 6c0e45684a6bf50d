// The glade's wave-defence battle started by a player in velmarch: the villager's question offers
// it, the party goes to the battle map, and the first wave's demo monster comes in at the portal
// in play (not parked, not intangible) and stays until it is fought: the wave does not clear by
// itself. A second talk is needed to start it again.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/char_flags.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"

namespace demo_defence_villager_test {
namespace {

constexpr int32_t kFrames = 700;

struct Seen {
  int32_t state = -1;
  int32_t wave = -2;
  int32_t enemyFrom = -1;
  uint32_t enemyFlags = 0xFFFFFFFFu;
  bool enemyParked = true;
  float enemyLife = -1.0f;
  float enemyAt[2] = {-1, -1};
};
Seen* g_seen = nullptr;

void Watch(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game || !root->game->scene || !g_seen) return;
  const InterceptBattle* b = SceneInterceptBattle(root->game->scene);
  if (!b) return;
  Seen& s = *g_seen;
  s.state = b->state;
  s.wave = b->waveNumber;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !c->m_registered || std::string(c->m_name) != "Wv_000_000") continue;
    if (s.enemyFrom < 0) {
      // Where it came in: it walks from there towards the base and the party.
      s.enemyFrom = frame;
      s.enemyAt[0] = c->GetPos()->x;
      s.enemyAt[1] = c->GetPos()->y;
    }
    s.enemyFlags = c->m_flags;
    s.enemyParked = c->IsParked();
    s.enemyLife = ShownHp(c);
  }
}

TEST_F(BootRun, TheVillagersQuestionStartsTheGladeBattleWithItsMonstersInPlay) {
  UseSmallPicture();
  StateOnly();  // the checks read the trace and the game's state, no picture
  Seen seen;
  g_seen = &seen;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_villager.txt";
  const std::string trace = Path("villager.txt");
  SetBootFrameHook(Watch);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_seen = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> events;
  while (std::getline(in, line))
    if (line.rfind("E ", 0) == 0) events.push_back(line);
  const auto count = [&](const std::string& what) {
    int32_t n = 0;
    for (const std::string& e : events) n += e.find(what) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count(" shop enter choice 5"), 1);
  EXPECT_EQ(count(" script InterceptStart"), 1);  // once: the choice does not come back by itself
  EXPECT_EQ(count(" area demo01"), 2);
  // The base, whatever id the map's other placed objects leave it.
  int32_t bases = 0;
  for (const std::string& e : events) bases += e.find(" chara create ") != std::string::npos && e.ends_with(" obj_kess03");
  EXPECT_EQ(bases, 1);

  // Wave 0 running, its first monster came in at the portal (10, 10) and is in play.
  EXPECT_EQ(seen.state, kInterceptFighting);
  EXPECT_EQ(seen.wave, 0);
  ASSERT_GE(seen.enemyFrom, 0) << "no wave enemy came";
  EXPECT_FALSE(seen.enemyParked);
  EXPECT_EQ(seen.enemyFlags & (kCharFlagParked | kCharFlagIntangible | kCharFlagHidden), 0u);
  EXPECT_GE(seen.enemyLife, 1.0f);
  EXPECT_NEAR(seen.enemyAt[0], 10.0f, 1.5f);
  EXPECT_NEAR(seen.enemyAt[1], 10.0f, 1.5f);
}

}  // namespace
}  // namespace demo_defence_villager_test
