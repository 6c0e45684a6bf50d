#include <cstring>
#include "game/scene_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"

namespace {

class SceneStateTest : public testing::Test {
 protected:
  void SetUp() override { ResetGameArea(); }
  void TearDown() override {
    BindScreenFade(nullptr);
    ResetGameArea();
  }
  GameContext* WithScene() {
    context_->scene = scene_.get();
    return context_.get();
  }

  // Only the presence of the leader is read here, never the object.
  SceneObject* Leader() { return reinterpret_cast<SceneObject*>(&leaderStandIn_); }

  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  alignas(16) unsigned char leaderStandIn_[16] = {};
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

bool g_fishing = false;

TEST_F(SceneStateTest, EachMaskBitRefusesOnlyOnItsOwnCondition) {
  FishingActiveHook() = [] { return g_fishing; };
  struct Case {
    const char* what;
    void (*set)(GameContext*, GameScene*);
    int32_t refusedBy;
  } const cases[] = {
      {"stop flag 0x400", [](GameContext* c, GameScene*) { c->sceneState = 0x400; }, 0x01},
      {"stop flag 0x200000", [](GameContext* c, GameScene*) { c->sceneState = 0x200000; }, 0x01},
      {"other stop flags", [](GameContext* c, GameScene*) { c->sceneState = 0x10 | 0x40; }, 0},
      {"fishing", [](GameContext*, GameScene*) { g_fishing = true; }, 0x02},
      {"event lock 0", [](GameContext*, GameScene* s) { s->eventLock[0] = 1; }, 0x04},
      {"event lock 1", [](GameContext*, GameScene* s) { s->eventLock[1] = 1; }, 0x08},
      {"byte flags 0x08", [](GameContext*, GameScene* s) { s->byteFlags = 0x08; }, 0x10},
      {"byte flags 0x40", [](GameContext*, GameScene* s) { s->byteFlags = 0x40; }, 0x10},
      {"byte flags 0x97", [](GameContext*, GameScene* s) { s->byteFlags = 0x97; }, 0},
  };
  for (const Case& c : cases) {
    g_fishing = false;
    context_->sceneState = 0;
    std::memset(static_cast<void*>(scene_.get()), 0, sizeof(GameScene));
    c.set(WithScene(), scene_.get());
    for (int32_t bit = 1; bit <= 0x10; bit <<= 1)
      EXPECT_EQ(SceneStateAllows(context_.get(), bit), bit != c.refusedBy) << c.what << " mask " << bit;
    EXPECT_EQ(SceneStateAllows(context_.get(), 0x1F), c.refusedBy == 0) << c.what;
  }
  g_fishing = false;
}

TEST_F(SceneStateTest, WithoutASceneOnlyStopFlagsAndFishingRefuse) {
  context_->scene = nullptr;
  EXPECT_TRUE(SceneStateAllows(context_.get(), 0x1C));
  context_->sceneState = 0x1;
  EXPECT_FALSE(SceneStateAllows(context_.get(), 0x1F));
  EXPECT_TRUE(SceneStateAllows(context_.get(), 0x1C));
}

TEST_F(SceneStateTest, PlayerControlFollowsModeFlagsAndTheHeldLeader) {
  struct Case {
    int32_t mode;
    int32_t flag509;
    bool present;
    bool held;
    uint32_t stop;
    bool free;
  } const cases[] = {
      {2, 0, true, false, 0x02, false},  // mode 2 always refuses
      {1, 1, true, true, 0, true},       // mode 1 with a held leader wins over flag 509
      {1, 1, true, false, 0x02, true},   // not held: falls to the stop bit
      {0, 1, false, false, 0x02, false}, // flag 509 without a leader
      {0, 1, true, true, 0x02, false},   // flag 509 with a held leader
      {0, 1, true, false, 0, true},      // flag 509, leader free
      {0, 0, true, true, 0x02, true},    // held, but the stop bit frees control
      {0, 0, true, true, 0, false},      // held
      {0, 0, false, true, 0, true},      // held but absent
  };
  for (const Case& c : cases) {
    GameContext* context = WithScene();
    scene_->flags[616] = c.mode;
    scene_->flags[509] = c.flag509;
    context->objects->leader = c.present ? Leader() : nullptr;
    scene_->leaderHeld = c.held;
    context->sceneState = c.stop;
    EXPECT_EQ(IsPlayerControlFree(context), c.free)
        << c.mode << " " << c.flag509 << " " << c.present << c.held << " " << c.stop;
  }
}

TEST_F(SceneStateTest, CameraEyeFillsOnlyTheGivenOutputs) {
  WithScene();
  scene_->cameraEye[0] = 1.0f;
  scene_->cameraEye[2] = 3.0f;
  float z = 0.0f;
  GetCameraEye(context_.get(), nullptr, nullptr, &z);
  EXPECT_EQ(z, 3.0f);
  GetCameraEye(context_.get(), nullptr, nullptr, nullptr);  // nothing to fill
}

class SceneRenderSizeTest : public SceneStateTest {
 protected:
  SceneFrameInputs Frame(uint32_t counter, float ratio = 1.0f) {
    SceneFrameInputs in;
    in.renderWidth = 1280;
    in.renderHeight = 720;
    in.frameRatio = ratio;
    in.frameCounter = counter;
    in.eye[0] = static_cast<float>(counter);  // the camera moves every frame
    return in;
  }
  SceneRenderSize& Size() { return GetSceneRenderSize(); }
};

TEST_F(SceneRenderSizeTest, EventStopGrowsBy32AndAFadePast95PercentSnaps) {
  context_->sceneState = kStopFlagEvent;
  context_->sceneRenderWidth = 1000;
  context_->sceneRenderHeight = 600;
  UpdateSceneRenderSize(context_.get(), Frame(1), false);
  EXPECT_EQ(context_->sceneRenderWidth, 1032);
  EXPECT_EQ(context_->sceneRenderHeight, 632);
  ScreenFade fade{};
  BindScreenFade(&fade);
  fade.kind = 2;
  fade.frames = 21;
  fade.level = 19.0f;  // exactly 95 %: not past it
  UpdateSceneRenderSize(context_.get(), Frame(2), false);
  EXPECT_EQ(context_->sceneRenderWidth, 1064);
  fade.level = 19.5f;
  UpdateSceneRenderSize(context_.get(), Frame(3), false);
  EXPECT_EQ(context_->sceneRenderWidth, 1280);
  EXPECT_EQ(context_->sceneRenderHeight, 720);
}

TEST_F(SceneRenderSizeTest, WithoutTheEventStopTheNextCallSnaps) {
  context_->sceneRenderWidth = 640;
  context_->sceneRenderHeight = 360;
  UpdateSceneRenderSize(context_.get(), Frame(1), false);
  EXPECT_EQ(context_->sceneRenderWidth, 1280);
  EXPECT_EQ(context_->sceneRenderHeight, 720);
}

TEST_F(SceneRenderSizeTest, SlowFramesLeaveTheSizeAlone) {
  // Slow frames select the shrink, which would never end: the size stays the render size.
  context_->sceneRenderWidth = 1280;
  context_->sceneRenderHeight = 720;
  for (uint32_t frame = 0; frame < 200; ++frame) UpdateSceneRenderSize(context_.get(), Frame(frame * 4, 6.0f), false);
  EXPECT_GT(Size().smoothed, 1.1f);
  EXPECT_EQ(context_->sceneRenderWidth, 1280);
  EXPECT_EQ(context_->sceneRenderHeight, 720);
}

}  // namespace
