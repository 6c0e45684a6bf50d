// The front end's pools as the running game reaches them: the scene tick's steps, the scene
// services, the 2D frame passes (with the pass installed before kept), the character detach,
// and the renderer-backed canvas's projection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chara/chara_area.h"
#include "field/field_area.h"
#include "game/game_scene.h"
#include "game/scene_banner.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/tcmemmgr.h"
#include "support/popup_world.h"
#include "ui/front_end_install.h"
#include "ui/popups/battle_popup.h"
#include "ui/ui_area.h"

namespace {

std::vector<int32_t>& Forwarded() {
  static std::vector<int32_t> passes;  // test-only: the passes the earlier entry saw
  return passes;
}

// Puts the hook records the installer writes back as they were.
struct SavedHooks {
  SceneTickHooks tick = GetSceneTickHooks();
  SceneHooks services = GetSceneHooks();
  FrameDrawHooks frame = GetFieldArea().frameHooks;
  CharDetachHooks detach = GetCharaArea().detach;
  CharStatusHooks status = GetCharaArea().statusHooks;
  ~SavedHooks() {
    GetSceneTickHooks() = tick;
    GetSceneHooks() = services;
    GetFieldArea().frameHooks = frame;
    GetCharaArea().detach = detach;
    GetCharaArea().statusHooks = status;
  }
};

CBattlePopup* FrontEndWiringRecord(int32_t i) { return static_cast<CBattlePopup*>(GamePool(kPoolBattlePopup).items[i]); }

}  // namespace

TEST(FrontEndWiring, SceneStepsPassesAndDetachReachThePools) {
  SavedHooks saved;
  PopupWorld world;
  FakePopupChr* owner = world.Add();
  owner->At(300.0f, 300.0f);
  world.SetLeader(owner);
  auto scene = std::make_unique<GameScene>();
  Forwarded().clear();
  GetFieldArea().frameHooks.pass = [](GameScene*, FramePass pass, int32_t) {
    Forwarded().push_back(static_cast<int32_t>(pass));
  };
  InstallFrontEndPopups();
  InstallFrontEndPopups();  // a second install does not chain the pools to themselves

  BattlePopupAdd(0, owner->chr(), "Over here!", nullptr, nullptr, 30, nullptr);
  ASSERT_EQ(GamePool(kPoolBattlePopup).count, 1);
  const SceneTickHooks& tick = GetSceneTickHooks();
  for (int32_t i = 0; i < 5; ++i) tick.steps[kTickPopupMessagesStep](scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(FrontEndWiringRecord(0)->alpha, 0.5f);

  // The pop-up pass draws the pools; every other pass goes on to the earlier entry.
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  frame.pass(scene.get(), FramePass::kBattlePopups, 0);
  EXPECT_FALSE(world.draws.empty());
  EXPECT_EQ(world.draws[0].rfind("bubble", 0), 0u) << world.draws[0];
  EXPECT_TRUE(Forwarded().empty());
  // The HUD pass draws the scene banner (here without a renderer: nothing to draw to) and
  // still goes on to the earlier entry.
  SceneBannerPush(&SceneServices(scene.get()).banner, "Demo Field", 0);
  SceneBannerStep(&SceneServices(scene.get()).banner, 1.0f);
  ASSERT_GT(SceneServices(scene.get()).banner.timer, 0.0f);
  frame.pass(scene.get(), FramePass::kHud, 3);
  frame.pass(scene.get(), FramePass::kMinimapHud, 0);
  EXPECT_EQ(Forwarded(), (std::vector<int32_t>{static_cast<int32_t>(FramePass::kHud),
                                               static_cast<int32_t>(FramePass::kMinimapHud)}));

  // The gauge steps and the scene services are filled.
  for (SceneTickStep s : {kTickEnemyGaugeListHide, kTickEnemyGaugeListShow, kTickEnemyGaugeListReset,
                          kTickVoiceChatterReleaseStep, kTickActVoiceCueUpdate, kTickVoiceChatterUpdate})
    EXPECT_NE(tick.steps[s], nullptr) << SceneTickStepName(s);
  for (SceneService s : {kSvcEnemyGaugeReset, kSvcVoiceChatterRelease, kSvcActVoiceCueClearAll})
    EXPECT_NE(GetSceneHooks().services[s], nullptr) << SceneServiceName(s);
  scene->voiceChatter.active = 2;
  tick.steps[kTickVoiceChatterReleaseStep](scene.get(), 0.0f);
  EXPECT_EQ(scene->voiceChatter.active, 1);

  // A character going away queues its pop-up once.
  GetCharaArea().detach.popups(owner->chr());
  EXPECT_EQ(world.Released().size(), 1u);
  GetCharaArea().detach.popups(owner->chr());
  EXPECT_EQ(world.Released().size(), 1u);
}

TEST(FrontEndWiring, RendererCanvasProjectsOnlyWithACamera) {
  PopupRenderTargets targets;
  PopupCanvas canvas = RenderPopupCanvas(&targets);
  const ScreenRect screen{0.0f, 0.0f, 1920.0f, 1080.0f};
  float x = -1.0f, y = -1.0f;
  EXPECT_FALSE(canvas.project(canvas.user, Vec4{0, 0, 0, 1}, screen, false, &x, &y));
  EXPECT_FALSE(canvas.project(canvas.user, Vec4{0, 0, 0, 1}, screen, true, &x, &y));  // no current map
  // Nothing to draw to: every draw is a no-op and text has no width.
  EXPECT_FLOAT_EQ(canvas.measure(canvas.user, "abc", 16.0f), 0.0f);
  canvas.bubble(canvas.user, 0, 0, 10, 10, 1.0f, 0, false);
  canvas.box(canvas.user, 0, 0, 10, 10, 0xFFFFFFFFu);

  // An identity camera puts the origin in the middle of the viewport; a point behind it fails.
  targets.sceneCamera = [](Matrix44* view, Matrix44* projection) {
    *view = IdentityMatrix;
    *projection = IdentityMatrix;
    return true;
  };
  ASSERT_TRUE(canvas.project(canvas.user, Vec4{0, 0, 0.5f, 1}, screen, false, &x, &y));
  EXPECT_FLOAT_EQ(x, 960.0f);
  EXPECT_FLOAT_EQ(y, 540.0f);
}

// The minimap pass reaches the map view's backdrop through the field's frame hooks: nothing
// until a picture is taken, then built on first use with its levels (here the picture alone,
// with no renderer to make the blurred copies).
TEST(FrontEndWiring, MapViewBackdropIsBuiltOnFirstUse) {
  SavedHooks saved;
  InstallFrontEndPopups();
  const auto backdrop = GetFieldArea().frameHooks.mapViewBackdrop;
  ASSERT_NE(backdrop, nullptr);
  BlurredPicture& picture = GetFrontEndArea().mapViewBackdrop;
  const int32_t* list = nullptr;
  int32_t count = -1;
  picture = BlurredPicture{};
  EXPECT_FALSE(backdrop(nullptr, &list, &count));
  EXPECT_EQ(count, 0);
  BlurredPictureCreate(&picture, nullptr, -1);  // no capture: nothing to build from
  EXPECT_FALSE(backdrop(nullptr, &list, &count));
  BlurredPictureCreate(&picture, nullptr, 12);
  EXPECT_FALSE(picture.built);
  ASSERT_TRUE(backdrop(nullptr, &list, &count));
  ASSERT_EQ(count, kBlurredPictureLevels);
  for (int32_t n = 0; n < count; ++n) EXPECT_EQ(list[n], 12) << n;
  BlurredPictureRelease(&picture);
  EXPECT_FALSE(backdrop(nullptr, &list, &count));
  // The map view makes and drops the picture through the same hooks.
  const FrameDrawHooks& frame = GetFieldArea().frameHooks;
  ASSERT_NE(frame.mapViewBackdropCreate, nullptr);
  ASSERT_NE(frame.mapViewBackdropRelease, nullptr);
  frame.mapViewBackdropCreate(nullptr, 7);
  ASSERT_TRUE(backdrop(nullptr, &list, &count));
  EXPECT_EQ(list[0], 7);
  frame.mapViewBackdropRelease(nullptr);
  EXPECT_FALSE(backdrop(nullptr, &list, &count));
}
