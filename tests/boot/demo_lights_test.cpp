// Lights and the display in velmarch: the fountain's lamp, a character light of the demo map,
// warms the leader standing at the start point while the far monster keeps the scene's base
// light; an event's display-required bit keeps the screen saver off.
#include <cstring>
#include <string>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "hal/window.h"

namespace demo_lights_test {
namespace {

constexpr int32_t kSettleFrames = 150;

struct Seen {
  int32_t gameFrame = -1;
  Vec4 base{}, mapColour{}, envColour{}, leader{}, monster{};
  bool monsterFound = false;
  int32_t requestsBefore = -1, requestsAfter = -1;
  bool inhibited = false;
};
Seen& S() {
  static Seen seen;  // test-only: what the frame hook saw
  return seen;
}

CCharMgr* Named(GameScene* scene, const char* name) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (c && c != SceneLeader(scene) && std::strcmp(c->m_name, name) == 0) return c;
  }
  return nullptr;
}

void OnFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  Seen& s = S();
  if (s.gameFrame < 0) s.gameFrame = frame;
  if (frame == s.gameFrame + kSettleFrames) {
    s.base = GetCharaArea().modelHooks.sceneLightColour;
    if (const FieldScene* field = SceneField(game->scene)) {
      s.mapColour = field->light.mapColor;
      s.envColour = field->envColor;
    }
    if (CCharMgr* leader = SceneLeader(game->scene)) s.leader = leader->m_lightColor;
    if (CCharMgr* monster = Named(game->scene, "mons_demo")) {
      s.monster = monster->m_lightColor;
      s.monsterFound = true;
    }
    // As an event's stop flag asks: the display is in use.
    s.requestsBefore = hal::headless::DisplayRequiredCount();
    game->sceneState.fetch_or(0x800u);
  }
  if (frame == s.gameFrame + kSettleFrames + 3) {
    s.requestsAfter = hal::headless::DisplayRequiredCount();
    s.inhibited = hal::headless::ScreenSaverInhibited();
    root->kernel.frame.stopRequest = 1;
  }
}

TEST_F(BootRun, TheFountainLampWarmsTheLeaderAndAnEventKeepsTheDisplayOn) {
  S() = Seen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "2000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_GE(S().gameFrame, 0) << out;
  const Seen& s = S();

  // The base light is the map's light colour times its environment colour.
  EXPECT_GT(s.mapColour.x, 0.5f);
  EXPECT_NEAR(s.base.x, s.mapColour.x * s.envColour.x, 0.001f);
  EXPECT_NEAR(s.base.z, s.mapColour.z * s.envColour.z, 0.001f);
  EXPECT_EQ(s.base.w, s.envColour.w);
  // About 3.6 units from the lamp the leader takes about half its strength of warm light: red
  // gains most, blue least.
  const float red = s.leader.x - s.base.x, green = s.leader.y - s.base.y, blue = s.leader.z - s.base.z;
  EXPECT_GT(red, 0.25f);
  EXPECT_GT(red, green);
  EXPECT_GT(green, blue);
  EXPECT_GT(blue, 0.02f);
  // The monster, 14 units south, is beyond the lamp's reach.
  ASSERT_TRUE(s.monsterFound);
  EXPECT_NEAR(s.monster.x, s.base.x, 0.01f);
  EXPECT_NEAR(s.monster.z, s.base.z, 0.01f);

  // The next tick tells the system that the display is in use.
  ASSERT_GE(s.requestsBefore, 0);
  EXPECT_GT(s.requestsAfter, s.requestsBefore);
  EXPECT_TRUE(s.inhibited);
}

}  // namespace
}  // namespace demo_lights_test
