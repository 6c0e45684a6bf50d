// What the camera reads of the map and the scene: the map's default pose, the slope meshes'
// tilt, the minimap's map mode; and the party character's services pointed at their areas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/char_icon.h"
#include "game/game_area_reset.h"
#include "game/map_state.h"
#include "game/scene_tick_hooks.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/player_internal.h"
#include "player/player_targets.h"
#include "game/save_members.h"
#include "support/camera_world.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace camera_wiring_test {
namespace {

using camworld::P;

constexpr float kDeg = 0.0174533f;

// A field scene under the camera world's scene whose map gave the pose.
struct MapPose {
  explicit MapPose(camworld::World& w, bool given) : field(new FieldScene()) {
    field->context = w.context();
    w.scene()->field = field.get();
    const float ideal[6] = {20.0f, 30.0f, 50.0f, 2.0f, 3.0f, -30.0f};
    for (int32_t i = 0; i < 6; ++i) field->camera.ideal[i] = ideal[i];
    field->map.hasCamera = given ? 1 : 0;
  }
  std::unique_ptr<FieldScene> field;
};

TEST(CameraMapPose, TheMapsPoseReplacesTheBalanceDefaults) {
  for (bool given : {false, true}) {
    camworld::World w;
    MapPose map(w, given);
    w.Start();
    w.Tick(60);
    const CameraGameplayState& p = w.cam()->play;
    EXPECT_EQ(p.distance, given ? 20.0f : 14.0f);
    EXPECT_EQ(p.basePitch, given ? 30.0f : 20.0f);
    EXPECT_EQ(p.fov, given ? 50.0f : 40.0f);
    EXPECT_EQ(p.lookHeightMax, given ? 2.0f : 1.0f);
    EXPECT_EQ(p.lookHeightMin, given ? 3.0f : 1.5f);
    // The sixth value is the eighth follow value; the pitch range is not part of the map's pose.
    EXPECT_EQ(p.followExtra, given ? -30.0f : 0.0f);
    EXPECT_EQ(p.pitchMin, -40.0f);
    EXPECT_EQ(p.pitchMax, 60.0f);
    EXPECT_NEAR(CameraDistance(w.cam()), given ? 20.0f : 14.0f, 1e-3f);
    const Vec4 e = *CameraEyePoint(w.cam()), t = *CameraTargetPoint(w.cam());
    EXPECT_NEAR(std::atan2(e.z - t.z, std::hypot(e.x - t.x, e.y - t.y)), (given ? 30.0f : 20.0f) * kDeg, 1e-3f);
  }
}

// The scene's marker step is the camera's: a marker fades in over the steps and turns to face
// the view the camera left.
TEST(CameraCharIcons, TheScenesMarkerStepFadesInAndFacesTheCamera) {
  camworld::World w;
  w.Start();
  CameraInstall();
  const auto step = GetSceneTickHooks().steps[kTickCharIconUpdate];
  ASSERT_NE(step, nullptr);
  CharIcon* icon =
      CharIconAdd(&w.scene()->charIcons, nullptr, 24, 1.0f, 2.0f, 1.0f, 0.0f, 0, false, true, false, false, false);
  ASSERT_NE(icon, nullptr);
  step(w.scene(), 0.5f);
  EXPECT_EQ(icon->state, 1);
  EXPECT_FLOAT_EQ(icon->fade, 0.5f);
  step(w.scene(), 0.5f);
  EXPECT_EQ(icon->state, 2);
  EXPECT_FLOAT_EQ(icon->fade, 1.0f);
  const Matrix44& view = w.cam()->view;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(icon->matrix.m[4 * r + c], view.m[4 * c + r]) << r << c;
  EXPECT_FLOAT_EQ(icon->matrix.m[12], 1.0f);
  EXPECT_FLOAT_EQ(icon->matrix.m[14], 2.0f);
  CharIconClearAll(&w.scene()->charIcons);
}

TEST(CameraMapPose, TheMapLoadAppliesItAndLeavingTheMapDropsIt) {
  camworld::World w;
  MapPose map(w, false);
  w.Start();
  w.context()->scene = w.scene();
  CameraInstall();
  FieldArea& field = GetFieldArea();
  // The arrangement's record: the pose lands in the camera as the map is read.
  ASSERT_NE(field.hooks.cameraSnapToIdeal, nullptr);
  map.field->map.hasCamera = 1;
  field.hooks.cameraSnapToIdeal(map.field.get(), 1);
  EXPECT_EQ(w.cam()->play.distance, 20.0f);
  EXPECT_EQ(w.cam()->play.fov, 50.0f);
  // The area change's reset follows the leader at the new distance.
  field.areaChange.step(w.scene(), AreaStep::kCameraReset);
  w.Tick(30);
  EXPECT_NEAR(CameraDistance(w.cam()), 20.0f, 1e-3f);
  // Leaving the map goes back to the balance row.
  field.areaChange.step(w.scene(), AreaStep::kReleaseOldMap);
  EXPECT_EQ(w.cam()->play.distance, 14.0f);
  EXPECT_EQ(w.cam()->play.followExtra, 0.0f);
  ResetFieldArea();
  ResetGameArea();
}

TEST(CameraSlope, TiltPercentFromTheSlopeMeshName) {
  const struct {
    const char* name;
    float percent;
  } cases[] = {{"SK_60", 60.0f},   {"CA_SK_35_ramp", 35.0f}, {"SK_0", 0.0f}, {"SK_ramp", -1.0f},
               {"CA_floor", -1.0f}, {"SK_", -1.0f},          {nullptr, -1.0f}};
  for (const auto& c : cases) EXPECT_EQ(SurfaceTiltPercent(c.name), c.percent) << (c.name ? c.name : "null");
}

TEST(CameraSlope, TheMapRayReportsTheHitMeshsTilt) {
  mapworld::World world;
  world.AddMapMesh("SK_80_slope", mapworld::Floor(0, 0, 10, 0.0f));
  world.AddMapMesh("SK_plain", mapworld::Floor(50, 0, 10, 0.0f));
  auto scene = std::make_unique<GameScene>();
  const CameraHooks h = CameraHookDefaults();
  const Vec4 down = P(0, 0, -5);
  for (const auto& [x, want] : {std::pair{0.0f, 80.0f}, std::pair{50.0f, -1.0f}}) {
    const Vec4 from = P(x, 0, 2);
    Vec4 hit{}, normal{};
    float tilt = 99.0f;
    ASSERT_TRUE(h.rayTest(scene.get(), &from, &down, 0x100000u, &hit, &normal, &tilt)) << x;
    EXPECT_EQ(tilt, want) << x;
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
  }
}

TEST(CameraMinimap, TheSceneFieldsChooseTheRangeAndTheMapMode) {
  // Range columns 1, 2, 3, 4; the eye stands r * 76.36351 * zoom above the target.
  const struct {
    int32_t mode, size;
    float zoom, range;
  } cases[] = {{0, 0, 0.0f, 1.0f}, {0, 2, 0.0f, 3.0f}, {1, 2, 2.5f, 10.0f}};
  for (const auto& c : cases) {
    camworld::World w;
    w.Start();
    w.context()->minimapMode = c.mode;
    w.scene()->minimapSize = c.size;
    w.scene()->fullMapZoom = c.zoom;
    CameraBuildMinimapView(w.cam(), 0.0f);
    const SceneCamera* cam = w.cam();
    EXPECT_NEAR(cam->minimapEye.z - cam->minimapTarget.z, c.range * 76.36351f, 1e-2f) << c.mode << c.size;
    // The world-map mode's wide lens: aspect 1.76471 against 1.
    EXPECT_NEAR(cam->minimapProjection.m[5] / cam->minimapProjection.m[0], c.mode == 1 ? 1.76471f : 1.0f, 1e-4f);
  }
}

// In the map view (game flag 544) the minimap camera looks down on the view's centre, the eye's
// x and y, which the player pans; the world-map mode and the field minimap keep the target.
TEST(CameraMinimap, TheMapViewLooksDownOnItsCentre) {
  for (const int32_t mode : {0, 1}) {
    camworld::World w;
    w.Start();
    SceneCamera* cam = w.cam();
    w.context()->minimapMode = mode;
    cam->finishedTarget = Vec4{1.0f, 2.0f, 3.0f, 0.0f};
    cam->eye = Vec4{40.0f, -50.0f, 9.0f, 0.0f};
    CameraBuildMinimapView(cam, 0.0f);
    EXPECT_EQ(cam->minimapTarget.x, 1.0f) << mode;
    w.context()->gameFlags[544] = 1;
    CameraBuildMinimapView(cam, 0.0f);
    EXPECT_EQ(cam->minimapTarget.x, mode == 0 ? 40.0f : 1.0f) << mode;
    EXPECT_EQ(cam->minimapTarget.y, mode == 0 ? -50.0f : 2.0f) << mode;
    EXPECT_EQ(cam->minimapTarget.z, 3.0f) << mode;
    EXPECT_EQ(cam->minimapEye.x, cam->minimapTarget.x) << mode;
  }
}

TEST(PlayerServices, TheInstallReachesTheEarlierAreas) {
  playerworld::World w;
  PlayerServicesInstall();

  playerworld::TestPlayer* p = w.AddLeader(P(0, 0, 0));
  // Condition levels: kind 6 counts as level 1 once it runs; kinds beyond the table read 0.
  p->m_conditions.condTime[6] = 5.0f;
  EXPECT_EQ(player::ConditionLevel(p, 6), 1);
  EXPECT_EQ(player::ConditionLevel(p, 40), 0);
  // A boss battle by flag 512.
  EXPECT_FALSE(player::BossBattle());
  w.context()->gameFlags[512] = 1;
  EXPECT_TRUE(player::BossBattle());
  // The leader's step reveals the minimap around it.
  EXPECT_FALSE(MinimapIsExplored(w.scene(), P(0, 0, 0), -1, nullptr));
  p->ActionStep();
  EXPECT_TRUE(MinimapIsExplored(w.scene(), P(0, 0, 0), -1, nullptr));
  // A skill the scene has no table for is not affordable.
  EXPECT_FALSE(player::SkillAffordable(p, 5));
}

// The target search reads a party searcher's attack attribute from its member record.
TEST(PlayerServices, TheTargetSearchAsksTheSearchersAttackAttribute) {
  playerworld::World w;
  TargetsInstall();
  playerworld::TestPlayer* p = w.AddLeader(P(0, 0, 0));
  PartyMemberRecord record{};
  p->PartyRecord = &record;
  const auto attr = GetCharaArea().searchHooks.attackAttr;
  ASSERT_NE(attr, nullptr);
  for (const auto& [type, bits] : {std::pair{24, 1u}, {25, 2u}, {26, 4u}, {67, 7u}, {0, 0u}}) {
    record.attackType = type;
    EXPECT_EQ(attr(p), bits) << type;
  }
  GetCharaArea().searchHooks.attackAttr = nullptr;
}

TEST(PlayerServices, ControlModeByCameraSettingBossAndFlag509) {
  const struct {
    int8_t camera;
    bool boss, flag509, leader, disguised;
    int32_t want;
  } cases[] = {
      {0, true, false, true, false, 0},    {1, true, false, true, false, 1},   {2, true, true, false, false, 2},
      {-1, false, false, true, false, 2},  {-1, true, false, true, false, 0},  {-1, false, true, false, false, 0},
      {-1, false, true, true, true, 0},    {-1, false, true, true, false, 2},  {7, false, false, true, false, 2},
  };
  for (const auto& c : cases) {
    playerworld::World w;
    PlayerServicesInstall();
    playerworld::TestPlayer* p = w.AddLeader(P(0, 0, 0));
    p->Disguised = c.disguised ? 1 : 0;
    if (!c.leader) w.context()->objects->leader = nullptr;
    w.context()->registeredBoss = c.boss ? p : nullptr;
    w.context()->gameFlags[509] = c.flag509 ? 1 : 0;
    w.scene()->sceneCamera.controlModeOverride = c.camera;
    EXPECT_EQ(GetControlMode(w.scene()), c.want)
        << int(c.camera) << c.boss << c.flag509 << c.leader << c.disguised;
    // The scene update and the event camera ask the same question.
    ASSERT_NE(GetSceneTickHooks().controlMode, nullptr);
    EXPECT_EQ(GetSceneTickHooks().controlMode(), c.want);
  }
  GetSceneTickHooks().controlMode = nullptr;
}

// Without a mode byte of 0 to 2 the active camera setting decides by its flags: the second one
// while a blend runs past its start, else the first; a setting without those flags goes on to the
// boss test.
TEST(PlayerServices, ControlModeByTheActiveCameraSetting) {
  const struct {
    uint32_t first, second;
    int32_t blendCount;
    float position;
    int32_t want;
  } cases[] = {
      {2u, 8u, 0, 0.0f, 2},        {8u, 2u, 0, 1.0f, 1},          {8u, 2u, 3, 1.0f, 2},
      {8u, 2u, 3, 0.0f, 1},        {0x800000u, 0u, 0, 0.0f, 0},   {0x800000u | 8u, 0u, 0, 0.0f, 1},
      {0x1000u, 0u, 0, 0.0f, 0},   {0u, 0u, 0, 0.0f, 0},
  };
  for (const auto& c : cases) {
    playerworld::World w;
    playerworld::TestPlayer* p = w.AddLeader(P(0, 0, 0));
    w.context()->registeredBoss = p;  // the fall-through answer: 0
    SceneCamera& camera = w.scene()->sceneCamera;
    camera.controlModeOverride = 9;
    camera.settingUsed[0] = camera.settingUsed[1] = 1;
    camera.settingFlags[0] = c.first;
    camera.settingFlags[1] = c.second;
    camera.blendCount = c.blendCount;
    camera.blendPosition = c.position;
    camera.blendStart = 0.5f;
    EXPECT_EQ(GetControlMode(w.scene()), c.want) << c.first << " " << c.second << " " << c.blendCount;
  }
  // Whatever the settings say, a mode byte of 0 answers 0.
  playerworld::World w;
  w.AddLeader(P(0, 0, 0));
  w.scene()->sceneCamera.settingUsed[0] = 1;
  w.scene()->sceneCamera.settingFlags[0] = 2u;
  w.scene()->sceneCamera.controlModeOverride = 0;
  EXPECT_EQ(GetControlMode(w.scene()), 0);
}

// A character the camera follows, locks on, focuses on or takes its followed point from goes
// away: the camera keeps no pointer to it and stays on its last point.
TEST(CameraDetach, ACharacterGoingAwayLeavesNoPointerInTheCamera) {
  camworld::World w;
  w.Start();
  CameraInstall();
  GetCharaArea().game = w.context();
  SceneCamera* cam = w.cam();
  auto* gone = new CCharMgr();
  gone->m_pos = P(5, 6, 7);
  cam->followedChr = gone;
  cam->followedPoint = gone->GetPos();
  cam->play.followed = gone;
  cam->play.lockTarget = gone;
  cam->focusObject = gone;
  delete gone;
  EXPECT_EQ(cam->followedChr, nullptr);
  EXPECT_EQ(cam->followedPoint, &cam->leaderPoint);
  EXPECT_EQ(cam->leaderPoint.x, 5.0f);
  EXPECT_EQ(cam->leaderPoint.z, 7.0f);
  EXPECT_EQ(cam->play.followed, nullptr);
  EXPECT_EQ(cam->play.lockTarget, nullptr);
  EXPECT_EQ(cam->focusObject, nullptr);
  w.Tick(5);  // reads only what is still there (the sanitizers watch)
  // Another character going away changes nothing.
  cam->play.followed = w.leader();
  delete new CCharMgr();
  EXPECT_EQ(cam->play.followed, w.leader());
  GetCharaArea().detach.camera = nullptr;
  GetCharaArea().game = nullptr;
}

}  // namespace
}  // namespace camera_wiring_test
