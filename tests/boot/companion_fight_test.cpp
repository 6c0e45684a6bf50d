// The two party members the player does not steer fight on their own: once the leader has struck
// the field's monster, they go for it and strike it too, while the leader stands by.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "table/object_set.h"

namespace companion_fight_test {
namespace {

// What the frame hook saw: each fall of the monster's HP, with the kind of party hit that made it
// (0 the leader's plain hit, 2 a member's) and the leader's motion then.
struct Drop {
  int32_t frame = 0;
  int32_t kind = 4;
  std::string leaderMotion;
};
struct Seen {
  float hp = -1.0f;
  std::vector<Drop> drops;
};
Seen& S() {
  static Seen seen;  // test-only: written by the frame hook
  return seen;
}

std::string MotionName(CCharMgr* chr) {
  const ObjectSetRow* row = CharObjectSetRow(chr);
  const int32_t m = chr->m_anim[0].currentMotion;
  if (!row || m < 0 || m >= row->animationCount) return "-";
  return row->animations[m].name;
}

void OnFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (!c || std::strcmp(c->m_name, "mons_demo") != 0) continue;
    const float hp = c->GetHP();
    if (S().hp >= 0.0f && hp < S().hp)
      S().drops.push_back({frame, c->m_hit.lastHitKind.load(), leader ? MotionName(leader) : "-"});
    S().hp = hp;
  }
}

TEST_F(BootRun, TheCompanionsJoinTheLeadersFightAndStrikeTheMonster) {
  StateOnly();
  const std::string path = Path("input.txt");
  {
    // The greeting closed; the monster walks up to the leader, who swings at it a few times
    // once it is near, then stands by.
    std::ofstream script(path);
    script << "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
    for (int32_t f = 240; f < 330; f += 30) script << f << " b 1\n" << f + 1 << " b 0\n";
  }
  S() = Seen{};
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "1000", "--input-script", path}), 0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  int32_t leaderHits = 0, memberHits = 0, memberHitsAlone = 0;
  for (const Drop& d : S().drops) {
    if (d.kind == 0) ++leaderHits;
    if (d.kind != 2) continue;
    ++memberHits;
    if (d.frame > 400 && d.leaderMotion.find("ATK") == std::string::npos) ++memberHitsAlone;
  }
  // The leader's swings start the fight.
  EXPECT_GE(leaderHits, 1);
  // Before, a member's swing (its plain attack, started 3 to 6 units from the monster, as each
  // class keeps its distance) never reached the monster: only the leader ever struck it.
  EXPECT_GE(memberHits, 2);
  EXPECT_GE(memberHitsAlone, 1);
}

}  // namespace
}  // namespace companion_fight_test
