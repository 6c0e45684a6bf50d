// The view's pan held within the map's bounds and a margin of 30 / zoom.
#include <gtest/gtest.h>

#include <memory>

#include "field/field_map.h"
#include "field/map_view.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"

namespace camera_pan_test {
namespace {

struct Pan {
  Pan() {
    context = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    scene = std::make_unique<GameScene>();
    scene->context = context;
    context->scene = scene.get();
    FieldSceneAttach(scene.get(), context);
    float* s = SceneField(scene.get())->map.menuSize;
    s[0] = s[1] = 100.0f;  // 0 .. 100 on both axes
    s[2] = s[3] = 0.0f;
    scene->mapView.zoom = 2.0f;
  }
  ~Pan() {
    FieldSceneDetach(scene.get());
    context->~GameContext();
    MemFree(context);
  }
  GameContext* context;
  std::unique_ptr<GameScene> scene;
};

TEST(CameraPan, StopsAtTheBoundsPlusTheMargin) {
  const struct {
    float cx, cy, dx, dy;
    float wantDx, wantDy;
  } cases[] = {
      {95, 50, 100, 0, 20, 0},      // margin 30 / 2 = 15 past the edge at 100
      {50, 50, 10, -5, 10, -5},     // inside: the whole move
      {5, 5, -100, -100, -20, -20}, // both lower edges
      {50, 50, 0, 200, 0, 65},
  };
  for (const auto& k : cases) {
    Pan p;
    p.scene->sceneCamera.eye = Vec4{k.cx, k.cy, 0.0f, 1.0f};
    float d[3] = {k.dx, k.dy, 0.0f};
    ClampCameraPan(p.scene.get(), d);
    EXPECT_NEAR(d[0], k.wantDx, 1e-3f) << k.cx << " " << k.dx;
    EXPECT_NEAR(d[1], k.wantDy, 1e-3f) << k.cy << " " << k.dy;
    EXPECT_NEAR(p.scene->sceneCamera.eye.x, k.cx + k.wantDx, 1e-3f);
  }
  // The centre's height follows delta's z, within 50 of the leader's.
  Pan p;
  struct Leader : SceneObject {
    float pos[4] = {0, 0, 10, 1};
    const float* Position() const override { return pos; }
  } leader;
  p.context->objects->leader = &leader;
  float d[3] = {0.0f, 0.0f, 100.0f};
  ClampCameraPan(p.scene.get(), d);
  EXPECT_EQ(p.scene->sceneCamera.eye.z, 60.0f);
  p.context->objects->leader = nullptr;
}

}  // namespace
}  // namespace camera_pan_test
