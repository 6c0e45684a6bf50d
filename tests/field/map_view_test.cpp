// The map view, driven frame by frame through scripted pad, key and mouse input: the turn's
// easing and wrap, the zoom within its balance row, the stick dead band, the pan vector, the
// floor select, recentring, the icon option, leaving by the close button or a warp request, and
// on the reference device the opening's capture and the leaving's cross-fade and release.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/field_ticks.h"
#include "field/map_view.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/filesystem.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/sound_trace.h"
#include "table/balance.h"

namespace {

static_assert(static_cast<int32_t>(BalanceRowId::MINIMAP_SCALE_RANGE) == 122);

// Keys of the actions the view reads (their default bindings).
constexpr int32_t kKeyRecentre = 'X';    // action 38
constexpr int32_t kKeyWarp = 'M';        // action 120
constexpr int32_t kKeyIconOption = 'H';  // action 162
constexpr int32_t kKeyFloorMode = 'C';   // action 163
constexpr int32_t kKeyMapView = 9;       // Tab, action 141: the key that opens the view

struct Probe {
  float yaw = 0.0f;  // what the camera's yaw hook answers
  int32_t voiceSteps = 0;
  std::vector<int32_t> backdrops;  // slots the backdrop was made from; -1 for a release
};
Probe& P() {
  static Probe probe;  // test-only: what the hooks answer and saw
  return probe;
}

class MapViewWorld : public testing::Test {
 protected:
  void SetUp() override {
    P() = Probe{};
    savedFrame_ = GetFieldArea().frameHooks;
    savedTick_ = GetSceneTickHooks();
    Link(nullptr, nullptr);
    FieldSceneInit(field_.get(), context_.get());
    PadBindings& b = *context_->padBindings;
    b = PadBindings{};
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t i = 0; i < kPadSlotCount; ++i) b.rows[row][i] = i;
    b.rows[0][13] = 0;  // the close button on the east button
    b.padState = &pad_;
    ClearInput();
    FrameDrawHooks& hooks = GetFieldArea().frameHooks;
    hooks.cameraYaw = [](GameScene*) { return P().yaw; };
    hooks.mapViewBackdropCreate = [](GameScene*, int32_t slot) { P().backdrops.push_back(slot); };
    hooks.mapViewBackdropRelease = [](GameScene*) { P().backdrops.push_back(-1); };
    SceneTickHooks& tick = GetSceneTickHooks();
    tick.steps[kTickActVoiceCueUpdate] = [](GameScene*, float) { ++P().voiceSteps; };
    tick.steps[kTickVoiceChatterUpdate] = [](GameScene*, float) { ++P().voiceSteps; };
    balance_.Set(static_cast<int32_t>(BalanceRowId::MINIMAP_SCALE_RANGE), {0.5f, 4.0f});
    scene_->gameStep = scene_->baseStep = 1.0f;
    scene_->sceneCamera.minimapZoom = 1.0f;
    scene_->mapView.zoom = 2.0f;
    Flag(544) = 1;
    field_->map.mapListRow = -1;
  }
  void TearDown() override {
    ClearInput();
    FieldSceneFree(field_.get());
    GetFieldArea().frameHooks = savedFrame_;
    GetSceneTickHooks() = savedTick_;
    UiLayoutSetBars(GetUiLayout(), 0);
  }

  void Link(RenderContext* kernel, CTexMgr* textures) {
    BuildLinkedFieldScene(kernel, textures, &context_, &scene_, &field_);
  }
  static void ClearInput() {
    *GetKeyboardInput() = KeyboardInput{};
    MouseInput* mouse = GetMouseInput();
    mouse->current = mouse->previous = MouseBlock{};
  }
  int32_t& Flag(int32_t n) { return context_->gameFlags[n]; }
  void Key(int32_t key) { GetKeyboardInput()->held[key] = 1; }
  // A pad button pressed this frame (and held).
  void Press(int32_t button) {
    pad_.pressed[button] = kPressNew;
    pad_.held[button] = 1;
  }
  // One frame of the view; the frame's presses and mouse motion end with it, holds and sticks stay.
  void Frame(bool stopped = false) {
    UpdateMapViewMode(scene_.get(), stopped);
    KeyboardInput* keys = GetKeyboardInput();
    *keys = KeyboardInput{};
    GetMouseInput()->current = MouseBlock{};
    for (uint8_t& p : pad_.pressed) p = 0;
    for (uint32_t& d : pad_.dirPressed) d = 0;
  }
  void Storeys(int32_t count) {
    field_->map.mapListRow = 0;
    field_->map.storeyCount = count;
  }
  static std::vector<int32_t> Sounds() { return SoundTraceEngine::Numbers(kSoundCallPlaySE); }

  SoundTraceEngine sound_;
  ScopedBalanceRows balance_;
  PadState pad_{};
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  FrameDrawHooks savedFrame_{};
  SceneTickHooks savedTick_{};
};

// The view's yaw closes a quarter of the way each frame, rounded half away from zero, and stops
// one short: a difference of 1 gives a step of 0.25, which rounds to nothing.
TEST_F(MapViewWorld, ViewYawEasesTowardTheTargetAndStopsOneShort) {
  Flag(14) = 100;
  const std::vector<int32_t> expected = {25, 44, 58, 69, 77, 83, 87, 90, 93, 95, 96, 97, 98, 99, 99, 99};
  std::vector<int32_t> seen;
  for (size_t i = 0; i < expected.size(); ++i) {
    Frame();
    seen.push_back(Flag(13));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Flag(14), 100);
  // Toward a target across the half turn it goes the short way: from 1700 to -1700 is +200,
  // through the half turn (1816 is wrapped as the next frame adds its step). Closing from above
  // on the negative side, half away from zero leaves it two short.
  Flag(13) = 1700;
  Flag(14) = -1700;
  std::vector<int32_t> across;
  for (int32_t i = 0; i < 5; ++i) {
    Frame();
    across.push_back(Flag(13));
  }
  EXPECT_EQ(across, (std::vector<int32_t>{1750, 1788, 1816, -1763, -1747}));
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Flag(13), -1702);
}

// The turn step k from the right stick beyond its dead band of 48 or, inside it, from the
// mouse; both yaws move by k and wrap at the half turn.
TEST_F(MapViewWorld, TurnInputAndWrap) {
  struct Case {
    const char* name;
    int32_t stick, mouse;
    bool invert;
    int32_t yaw, expected;  // both flags start at yaw and end at expected
  };
  const Case cases[] = {
      {"mouse left: k = 20 wraps past 1800", 0, -8, false, 1790, -1790},
      {"stick at exactly 48 is centred: the mouse turns", 48, -8, false, 0, 20},
      {"stick at -48 too", -48, 4, false, 0, -10},
      {"stick beyond the band, mouse ignored", 60, -8, false, 0, -3},
      {"stick left beyond the band", -60, 0, false, 0, 3},
      {"one past the band rounds to nothing", 49, 0, false, 0, 0},
      {"the invert option reverses k", 0, -8, true, -1790, 1790},
      {"a wild flick stays within the half turn", 0, -1000, false, 1000, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flag(13) = Flag(14) = c.yaw;
    context_->gameOptions[35] = c.invert ? 1 : 0;
    pad_.rightX = c.stick;
    GetMouseInput()->current.x = c.mouse;
    Frame();
    EXPECT_EQ(Flag(13), c.expected);
    EXPECT_EQ(Flag(14), c.expected);
  }
}

// Zoom input: binding 15 out, binding 14 in, else the wheel's sign; always within the two values
// of balance row 122, and a row of one value collapses the upper bound to 0.
TEST_F(MapViewWorld, ZoomStepsAndLimits) {
  pad_.held[kBtnR2] = 1;  // binding 15
  Frame();
  EXPECT_NEAR(scene_->mapView.zoom, 1.95f, 1e-5f);
  Frame();
  EXPECT_NEAR(scene_->mapView.zoom, 1.90f, 1e-5f);
  for (int32_t i = 0; i < 40; ++i) Frame();
  EXPECT_FLOAT_EQ(scene_->mapView.zoom, 0.5f);
  // Binding 15 wins over 14 and over the wheel.
  pad_.held[kBtnL2] = 1;
  GetMouseInput()->current.wheel = -120;
  Frame();
  EXPECT_FLOAT_EQ(scene_->mapView.zoom, 0.5f);
  pad_.held[kBtnR2] = 0;
  for (int32_t i = 0; i < 80; ++i) Frame();
  EXPECT_FLOAT_EQ(scene_->mapView.zoom, 4.0f);
  pad_.held[kBtnL2] = 0;

  scene_->mapView.zoom = 2.0f;
  GetMouseInput()->current.wheel = 120;
  Frame();
  EXPECT_NEAR(scene_->mapView.zoom, 2.0f - 255.0f / 2540.0f, 1e-6f);
  GetMouseInput()->current.wheel = -1;
  Frame();
  EXPECT_NEAR(scene_->mapView.zoom, 2.0f, 1e-6f);

  balance_.Set(static_cast<int32_t>(BalanceRowId::MINIMAP_SCALE_RANGE), {1.5f});
  Frame();
  EXPECT_EQ(scene_->mapView.zoom, 0.0f);
}

// The left stick pans the centre (the camera's eye) by stick x zoom x scale x 0.05, turned by the
// base yaw plus the view's yaw, with the zoom of the frame before; the map's extent holds it.
TEST_F(MapViewWorld, PanVectorFollowsTheViewYawAndStaysOnTheMap) {
  struct Case {
    const char* name;
    int32_t lx, ly;
    float cameraYaw, listValue;
    uint8_t orientation;
    int32_t viewYaw;
    float dx, dy;
  };
  const float h = 1.5707963f;
  const Case cases[] = {
      {"right at yaw 0", 100, 0, 0.0f, 0.0f, 0, 0, 10.0f, 0.0f},
      {"stick down moves toward -y", 0, 100, 0.0f, 0.0f, 0, 0, 0.0f, -10.0f},
      {"camera yaw a quarter turn", 100, 0, h, 0.0f, 0, 0, 0.0f, 10.0f},
      {"the view's own yaw adds", 100, 0, 0.0f, 0.0f, 0, 900, 0.0f, 10.0f},
      {"orientation option: the map-list angle", 100, 0, 0.3f, h, 1, 0, 0.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_->sceneCamera.eye = Vec4{0.0f, 0.0f, 5.0f, 0.0f};
    pad_.leftX = c.lx;
    pad_.leftY = c.ly;
    P().yaw = c.cameraYaw;
    field_->map.mapListValue = c.listValue;
    context_->minimapOrientation = c.orientation;
    Flag(13) = Flag(14) = c.viewYaw;
    Frame();
    EXPECT_NEAR(scene_->sceneCamera.eye.x, c.dx, 1e-3f);
    EXPECT_NEAR(scene_->sceneCamera.eye.y, c.dy, 1e-3f);
    EXPECT_EQ(scene_->sceneCamera.eye.z, 5.0f);
  }
  context_->minimapOrientation = 0;
  Flag(13) = Flag(14) = 0;
  // Zooming out in the same frame pans at the zoom before it.
  scene_->sceneCamera.eye = Vec4{};
  pad_.leftX = 100;
  pad_.leftY = 0;
  P().yaw = 0.0f;
  pad_.held[kBtnR2] = 1;
  Frame();
  EXPECT_NEAR(scene_->sceneCamera.eye.x, 10.0f, 1e-4f);
  pad_.held[kBtnR2] = 0;
  // A map of 100 x 60 from (-50, -20): the centre stops at its edge plus the margin, 30 / zoom.
  float* s = field_->map.menuSize;
  s[0] = 100.0f, s[1] = 60.0f, s[2] = -50.0f, s[3] = -20.0f;
  scene_->mapView.zoom = 4.0f;
  scene_->sceneCamera.eye = Vec4{45.0f, -15.0f, 0.0f, 0.0f};
  pad_.leftX = 127;
  pad_.leftY = 127;
  Frame();
  EXPECT_FLOAT_EQ(scene_->sceneCamera.eye.x, 57.5f);
  EXPECT_FLOAT_EQ(scene_->sceneCamera.eye.y, -27.5f);
}

// Floor select on a map of three storeys: toggled by action 163, the storey keys wrap, the pan
// and turn stop while it is on, its list fades in and out, and the close button ends the select
// instead of the view.
TEST_F(MapViewWorld, FloorSelectWrapsTheStorey) {
  Storeys(3);
  Key(kKeyFloorMode);
  Frame();
  ASSERT_EQ(scene_->mapView.floorMode, 1);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kMapViewSeFloorOn});
  ResetSoundCalls();

  pad_.dirPressed[kDirUp] = 1;  // binding 10
  Frame();
  EXPECT_EQ(Flag(535), 2);
  pad_.dirPressed[kDirUp] = 1;
  Frame();
  EXPECT_EQ(Flag(535), 1);
  Flag(535) = 2;
  pad_.dirPressed[kDirDown] = 1;  // binding 11
  Frame();
  EXPECT_EQ(Flag(535), 0);
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{kMapViewSeStorey, kMapViewSeStorey, kMapViewSeStorey}));
  ResetSoundCalls();

  // No pan or turn while selecting; the list is fully shown after seven frames.
  scene_->sceneCamera.eye = Vec4{};
  pad_.leftX = 100;
  for (int32_t i = 0; i < 4; ++i) {
    GetMouseInput()->current.x = -8;
    Frame();
  }
  EXPECT_EQ(scene_->sceneCamera.eye.x, 0.0f);
  EXPECT_EQ(Flag(13), 0);
  EXPECT_NEAR(scene_->mapView.floorListAlpha, 1.0f, 1e-5f);
  EXPECT_TRUE(Sounds().empty());  // no storey key, no sound

  Press(kBtnEast);  // binding 13
  Frame();
  EXPECT_EQ(scene_->mapView.floorMode, 0);
  EXPECT_EQ(Flag(544), 1);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kMapViewSeClose});
  Frame();
  EXPECT_NEAR(scene_->mapView.floorListAlpha, 6.0f / 7.0f, 1e-5f);
}

// Fewer than two storeys: action 163 never switches the select on, so the list never shows.
TEST_F(MapViewWorld, NoFloorSelectWithFewerThanTwoStoreys) {
  for (const int32_t count : {1, 0}) {
    SCOPED_TRACE(count);
    Storeys(count);
    Key(kKeyFloorMode);
    Frame();
    EXPECT_EQ(scene_->mapView.floorMode, 0);
    EXPECT_EQ(scene_->mapView.floorListAlpha, 0.0f);
  }
  field_->map.mapListRow = -1;
  field_->map.storeyCount = 5;  // no map-list row: one storey whatever the count says
  scene_->mapView.floorMode = 1;
  pad_.dirPressed[kDirUp] = 1;
  Frame();
  EXPECT_EQ(Flag(535), 0);
  pad_.dirPressed[kDirDown] = 1;
  Frame();
  EXPECT_EQ(Flag(535), 0);
}

// Recentre: the target yaw from the map-list angle against the camera's yaw, wrapped to the
// shorter way; with the orientation option 1 it is 0.
TEST_F(MapViewWorld, RecentreSetsTheTargetYaw) {
  struct Case {
    float listValue, cameraYaw;
    uint8_t orientation;
    int32_t expected;
  };
  const Case cases[] = {{0.5f, 0.2f, 0, 172}, {3.0f, -3.0f, 0, -162}, {-3.0f, 3.0f, 0, 162}, {0.5f, 0.2f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ResetSoundCalls();
    Flag(14) = 77;
    field_->map.mapListValue = c.listValue;
    P().yaw = c.cameraYaw;
    context_->minimapOrientation = c.orientation;
    Key(kKeyRecentre);
    Frame();
    EXPECT_EQ(Flag(14), c.expected);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{kMapViewSeRecentre});
  }
}

// The icon option alternates 0 and 1 with sound 1010 and ends the frame there.
TEST_F(MapViewWorld, IconOptionAlternates) {
  GetMouseInput()->current.x = -8;
  Key(kKeyIconOption);
  Frame();
  EXPECT_EQ(context_->minimapIconHeight, 1);
  EXPECT_EQ(Flag(13), 0);  // no turn in that frame
  Key(kKeyIconOption);
  Frame();
  EXPECT_EQ(context_->minimapIconHeight, 0);
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{kMapViewSeIconOption, kMapViewSeIconOption}));
}

// Each frame clears the leader-switch request and the item-obtained bits; the voice steps stand
// still while the scene is stopped, and the installed tick step reads its value as that flag.
TEST_F(MapViewWorld, StoppedSceneHoldsTheVoices) {
  scene_->playerRequestByte = 1;
  scene_->itemObtainedMark = 1;
  Frame(true);
  EXPECT_EQ(scene_->playerRequestByte, 0);
  EXPECT_EQ(scene_->itemObtainedMark, 0u);
  EXPECT_EQ(P().voiceSteps, 0);
  Frame(false);
  EXPECT_EQ(P().voiceSteps, 2);

  const FieldControlHooks controls = GetFieldControlHooks();
  const GameOverHooks gameOver = GetGameOverHooks();
  const SceneRequestHooks requests = GetSceneRequestHooks();
  InstallFieldTickSteps();
  P().voiceSteps = 0;
  GetSceneTickHooks().steps[kTickMapOverlayUpdate](scene_.get(), 1.0f);
  EXPECT_EQ(P().voiceSteps, 0);
  GetSceneTickHooks().steps[kTickMapOverlayUpdate](scene_.get(), 0.0f);
  EXPECT_EQ(P().voiceSteps, 2);
  EXPECT_EQ(GetFieldControlHooks().openMapOverlay, &OpenMapView);
  EXPECT_NE(GetSceneRequestHooks().kinds[48], nullptr);
  // The field controls open the view only over a map-list map whose layer model is loaded.
  auto hasData = GetFieldControlHooks().mapHasData;
  ASSERT_NE(hasData, nullptr);
  CNode layer;
  for (const auto& [row, model, opens] : {std::tuple{-1, &layer, false}, {0, nullptr, false}, {0, &layer, true}}) {
    field_->map.mapListRow = row;
    field_->map.layerModel = model;
    EXPECT_EQ(hasData(scene_.get()), opens) << row;
  }
  field_->map.layerModel = nullptr;
  GetFieldControlHooks() = controls;
  GetGameOverHooks() = gameOver;
  GetSceneRequestHooks() = requests;
}

// Leaving by the close button: the storey shown at opening back, both yaws 0, flag 544 0, sound
// 1000, the backdrop released, the side bars off and the camera's eye back where it was.
TEST_F(MapViewWorld, CloseButtonLeavesTheView) {
  Storeys(3);
  Flag(535) = 0;
  scene_->sceneCamera.eye = Vec4{1.0f, 2.0f, 3.0f, 0.0f};
  scene_->sceneCamera.finishedTarget = Vec4{7.0f, 8.0f, 0.0f, 0.0f};
  Flag(12) = 2;
  OpenMapView(scene_.get());
  EXPECT_EQ(GetUiLayout()->barsOn, 1);
  EXPECT_FLOAT_EQ(scene_->mapView.zoom, 2.0f);
  EXPECT_EQ(scene_->sceneCamera.eye.x, 7.0f);  // opened over the camera's target
  Flag(13) = 40;
  Flag(14) = 50;
  Press(kBtnEast);
  Frame();
  EXPECT_EQ(Flag(544), 0);
  EXPECT_EQ(Flag(535), 2);
  EXPECT_EQ(field_->currentStorey, 2);
  EXPECT_EQ(Flag(13), 0);
  EXPECT_EQ(Flag(14), 0);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kMapViewSeClose});
  EXPECT_EQ(P().backdrops, std::vector<int32_t>{-1});
  EXPECT_EQ(GetUiLayout()->barsOn, 0);
  EXPECT_EQ(scene_->sceneCamera.eye.x, 1.0f);
  EXPECT_EQ(scene_->sceneCamera.eye.y, 2.0f);
  EXPECT_EQ(scene_->sceneCamera.eye.z, 3.0f);
}

// The key that opened the view closes it again, as the close button does; not in floor mode,
// where only the floor keys answer.
TEST_F(MapViewWorld, TheOpeningKeyClosesTheView) {
  Storeys(3);
  OpenMapView(scene_.get());
  Key(kKeyMapView);
  Frame();
  EXPECT_EQ(Flag(544), 0);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kMapViewSeClose});
}

// The warp request: action 120 with a warp item (or flag 716) and neither blocking flag; it
// closes the view without sound 1000 and stays set for the field controls.
TEST_F(MapViewWorld, WarpRequestClosesTheViewQuietly) {
  struct Case {
    const char* name;
    int16_t itemA, itemB;
    int32_t free, blockA, blockB;
    bool floorMode;
    bool warps;
  };
  const Case cases[] = {
      {"item 581", 1, 0, 0, 0, 0, false, true},
      {"item 579", 0, 2, 0, 0, 0, false, true},
      {"flag 716 without items", 0, 0, 1, 0, 0, false, true},
      {"no item, no flag", 0, 0, 0, 0, 0, false, false},
      {"flag 579 blocks", 1, 0, 0, 1, 0, false, false},
      {"flag 667 blocks", 1, 0, 1, 0, 1, false, false},
      {"not during floor select", 1, 0, 0, 0, 0, true, false},
  };
  Storeys(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSoundCalls();
    Flag(544) = 1;
    scene_->menuRequests[kRequestWarp] = 0;
    scene_->save.bag.count[581] = c.itemA;
    scene_->save.bag.count[579] = c.itemB;
    Flag(716) = c.free;
    Flag(579) = c.blockA;
    Flag(667) = c.blockB;
    scene_->mapView.floorMode = c.floorMode ? 1 : 0;
    Key(kKeyWarp);
    Frame();
    EXPECT_EQ(scene_->menuRequests[kRequestWarp], c.warps ? 1 : 0);
    EXPECT_EQ(Flag(544), c.warps ? 0 : 1);
    for (const int32_t se : Sounds()) EXPECT_NE(se, kMapViewSeClose);
  }
  // A request left set from elsewhere also closes it.
  Flag(544) = 1;
  scene_->mapView.floorMode = 0;
  scene_->menuRequests[kRequestWarp] = 1;
  Frame();
  EXPECT_EQ(Flag(544), 0);
}

// The view does not close while the scene state refuses.
TEST_F(MapViewWorld, NoCloseWhileTheSceneRefuses) {
  context_->sceneState = 0x400u;
  Press(kBtnEast);
  Frame();
  EXPECT_EQ(Flag(544), 1);
  context_->sceneState = 0u;
  Press(kBtnEast);
  Frame();
  EXPECT_EQ(Flag(544), 0);
}

// On the reference device: opening queues nothing without a release record, the capture takes
// "mencap" (made at screen size), copies the picture into it and makes the backdrop; leaving
// cross-fades over 10 frames and lets the capture go.
class MapViewDevice : public MapViewWorld {
 public:
  MapViewDevice() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    MapViewWorld::SetUp();
    context_->kernel = harness_.kernel();
    context_->textures = mgr_.get();
    context_->releaseNow = 1;
  }
  void TearDown() override {
    MapViewWorld::TearDown();
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
  }
  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
};

TEST_F(MapViewDevice, CaptureAndLeaveWithCrossFade) {
  OpenMapView(scene_.get());
  MapViewCapture(scene_.get());
  ASSERT_EQ(scene_->mapView.captureHeld, 1);
  const int32_t slot = scene_->mapView.captureSlot;
  EXPECT_EQ(FindTexByName(mgr_.get(), kMapViewCaptureName, 0), slot);
  EXPECT_EQ(P().backdrops, std::vector<int32_t>{slot});
  // A second capture request while one is held takes nothing more.
  MapViewCapture(scene_.get());
  EXPECT_EQ(TexSlotRefCount(mgr_.get(), slot), 1);

  Press(kBtnEast);
  CaptureStdout([&] { Frame(); });
  EXPECT_EQ(harness_.kernel()->frame.crossFadeFrames, 10);
  EXPECT_EQ(scene_->mapView.captureHeld, 0);
  EXPECT_EQ(FindTexByName(mgr_.get(), kMapViewCaptureName, 0), -1);
  EXPECT_EQ(P().backdrops, (std::vector<int32_t>{slot, -1}));
}

// A capture someone else made is shared: the view takes and gives back a reference of its own.
TEST_F(MapViewDevice, FoundCaptureKeepsItsOwner) {
  const int32_t owned = CreateScreenTex(harness_.kernel(), nullptr, kMapViewCaptureName, -1, -1);
  ASSERT_GE(owned, 0);
  OpenMapView(scene_.get());
  MapViewCapture(scene_.get());
  EXPECT_EQ(scene_->mapView.captureSlot, owned);
  EXPECT_EQ(TexSlotRefCount(mgr_.get(), owned), 2);
  CaptureStdout([&] { CloseMapView(scene_.get()); });
  EXPECT_EQ(TexSlotRefCount(mgr_.get(), owned), 1);
  EXPECT_EQ(FindTexByName(mgr_.get(), kMapViewCaptureName, 0), owned);
  ReleaseTex(mgr_.get(), owned, 0);
}

}  // namespace
