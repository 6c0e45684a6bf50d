// The demo field's monster, played headless from a scripted pad: it stands on screen, turns to
// the leader and closes in to swing at it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "player/player_area.h"
#include "table/object_set.h"
#include "table/status_table.h"
#include "fieldobj/fieldobj_area.h"

namespace demo_monster_test {
namespace {

struct Look {
  int32_t frame = -1;
  bool found = false;
  Vec4 pos{}, leaderPos{};
  float yaw = 0, hp = 0;
  int32_t kind = 0, typeId = 0, aiState = 0;
  bool onScreen = false;
  float sx = 0, sy = 0;
  std::string motion;
};

struct Seen {
  int32_t gameFrame = -1;
  std::vector<Look> looks;
};

Seen& S() {
  static Seen seen;  // test-only: what the frame hook saw
  return seen;
}

std::string MotionName(CCharMgr* chr) {
  const ObjectSetRow* row = chr ? CharObjectSetRow(chr) : nullptr;
  const int32_t m = chr ? chr->m_anim[0].currentMotion : -1;
  if (!row || m < 0 || m >= row->animationCount) return "-";
  return row->animations[m].name;
}

CCharMgr* Monster() {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (c && std::strcmp(c->m_name, "mons_demo") == 0) return c;
  }
  return nullptr;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  Seen& s = S();
  if (s.gameFrame < 0) s.gameFrame = frame;
  Look l;
  l.frame = frame - s.gameFrame;
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  if (leader) l.leaderPos = *leader->GetPos();
  if (l.frame == 5) {
    const StatusEntry* e = FindStatusEntry(game->statusTable.get(), "mons_demo");
    CCharMgr* mm = Monster();
    {
      TableSymbolText sym(game->objectSets->scriptText, "script/inccc.scp");
      std::printf("sym %d %d %d %d\n", sym.Int("FLAG_OPENING"), sym.Int("mons_demo"), sym.Int("CHR_MAGE"), sym.Int("LIMIT_BASE"));
    }
    std::printf("row %p type %x scripts %p objset %d class %s\n", (const void*)e, e ? e->typeId : -1,
                (void*)game->objectSets->scriptText, Monster() ? Monster()->m_objSetIndex : -9,
                mm ? typeid(*mm).name() : "-");
  }
  if (CCharMgr* m = Monster()) {
    l.found = true;
    l.pos = *m->GetPos();
    l.yaw = m->m_yaw;
    l.hp = m->GetHP();
    l.kind = m->m_kind;
    l.typeId = m->m_typeId;
    l.aiState = m->m_aiState;
    l.motion = MotionName(m);
    SceneCameraLink link;
    Vec4 mid = l.pos;
    mid.z += 0.9f;
    l.onScreen = link.WorldToScreen(&mid, &l.sx, &l.sy);
  }
  s.looks.push_back(l);
}

TEST_F(BootRun, DemoMonsterExplore) {
  S() = Seen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "400", "--input-script", "/tmp/i115_close.txt"}), 0); });
  SetBootFrameHook(nullptr);
  for (const Look& l : S().looks)
    if (l.frame % 10 == 0)
      std::printf("%d found %d pos %.2f %.2f %.2f yaw %.2f hp %.1f kind %d type %x ai %d %s screen %d %.0f %.0f leader %.2f %.2f\n",
                  l.frame, l.found, l.pos.x, l.pos.y, l.pos.z, l.yaw, l.hp, l.kind, l.typeId, l.aiState,
                  l.motion.c_str(), l.onScreen, l.sx, l.sy, l.leaderPos.x, l.leaderPos.y);
  std::printf("%s\n", out.c_str());
}

}  // namespace
}  // namespace demo_monster_test
