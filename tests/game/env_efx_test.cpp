// Environment effects: the start rhythm, the range test per mode, the play switch, the pool
// limit, and what their destruction leaves for the effects that follow them.
#include "game/env_efx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "render/kernel/atode.h"
#include "support/capture.h"
#include "support/deferred_releases.h"

namespace {

constexpr uint64_t kSystemSet = 0x5E7000;

class EnvEfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    CreateGamePool(kPoolEnvEfx);
    EffectRequestRecorder& log = GetEffectArea().requests;
    log.calls.clear();
    log.on = true;
    log.answer = [](const EffectRequest& r) -> uint64_t {
      if (r.kind == kEffectRequestResolveSet) return r.effectId == 77 ? 0 : kSystemSet;
      return r.kind == kEffectRequestSpawnAt ? 1 : 0;
    };
  }
  void TearDown() override {
    DestroyAllEnvEffects();
    EffectRequestRecorder& log = GetEffectArea().requests;
    log.on = false;
    log.answer = nullptr;
    log.calls.clear();
    ResetGameArea();
  }

  static CEnvEfx* Make(int32_t mode, float interval, Vec4 offset = {}, float radius = 50.0f, bool playing = true,
                       int32_t id = 12) {
    const float o[4] = {offset.x, offset.y, offset.z, 0.0f};
    return CEnvEfx::Create(id, mode, 3, playing, interval, o, radius, 2.0f, 0.5f, nullptr);
  }
  static std::vector<EffectRequest> Spawns() {
    std::vector<EffectRequest> out;
    for (const EffectRequest& r : GetEffectArea().requests.calls)
      if (r.kind == kEffectRequestSpawnAt) out.push_back(r);
    return out;
  }
  static int32_t Update(float step, Vec4 viewer = {}) {
    const size_t before = Spawns().size();
    UpdateEnvEffects(nullptr, step, viewer, &cell_);
    return static_cast<int32_t>(Spawns().size() - before);
  }
  static inline float cell_ = 1.0f;
};

TEST_F(EnvEfxTest, StartsAtOnceThenOncePerIntervalAndCatchesUpLongSteps) {
  // interval, step of every update, starts per update, timer after the last
  struct Case {
    float interval;
    std::vector<float> steps;
    std::vector<int32_t> starts;
    float timer;
  };
  const Case cases[] = {
      {60.0f, {1.0f, 1.0f}, {1, 0}, 2.0f},
      {60.0f, {150.0f}, {3}, 30.0f},
      {60.0f, {1.0f, 59.0f, 1.0f}, {1, 0, 1}, 1.0f},
      // Broken data: an interval of 0 counts as 1 frame and ends; a huge step starts a bounded
      // number at once instead of looping for ever.
      {0.0f, {1.0f, 1.0f}, {1, 1}, 1.0f},
      {-5.0f, {1000.0f}, {kEnvEfxMaxStartsPerUpdate}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interval " << c.interval << ", first step " << c.steps[0]);
    CEnvEfx* e = Make(kEnvEfxFixed, c.interval);
    ASSERT_NE(e, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(Update(c.steps[i]), c.starts[i]) << "update " << i;
    EXPECT_FLOAT_EQ(e->timer, c.timer);
    CEnvEfx::Destroy(e);
  }
}

TEST_F(EnvEfxTest, StartsCarryTheSpawnersSetScaleAndTimeCell) {
  CEnvEfx* e = Make(kEnvEfxFixed, 60.0f, Vec4{1.0f, 2.0f, 3.0f, 0.0f});
  ASSERT_EQ(Update(1.0f), 1);
  const EffectRequest s = Spawns().back();
  EXPECT_EQ(s.dataHandle, kSystemSet);
  EXPECT_EQ(s.effectId, 12);
  EXPECT_FALSE(s.hasOffset);  // the spawn matrix places it, not a position
  EXPECT_FLOAT_EQ(s.scale, 2.0f);
  EXPECT_FLOAT_EQ(s.timeScale, 0.5f);
  EXPECT_FLOAT_EQ(e->spawn.m[12], 1.0f);
  EXPECT_FLOAT_EQ(e->spawn.m[13], 2.0f);
  EXPECT_FLOAT_EQ(e->spawn.m[14], 3.0f);
}

TEST_F(EnvEfxTest, ASetNotFoundAtCreationIsLookedUpAgainAtEachStart) {
  CEnvEfx* e = Make(kEnvEfxFixed, 10.0f, {}, 50.0f, true, 77);
  EXPECT_EQ(e->dataHandle, 0u);
  GetEffectArea().requests.answer = [](const EffectRequest& r) -> uint64_t {
    return r.kind == kEffectRequestResolveSet ? kSystemSet + 1 : 0;
  };
  Update(1.0f);
  EXPECT_EQ(e->dataHandle, kSystemSet + 1);
}

TEST_F(EnvEfxTest, OnlyRangedModesAskForTheCameraDistance) {
  const Vec4 far{1000.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 near{3.0f, 4.0f, 0.0f, 0.0f};  // 5 from the origin
  struct Case {
    int32_t mode;
    float radius;
    Vec4 viewer;
    int32_t starts;
  };
  const Case cases[] = {
      {kEnvEfxFixed, 50.0f, far, 1},  {kEnvEfxRanged, 50.0f, far, 0}, {kEnvEfxRanged, 50.0f, near, 1},
      {kEnvEfxRanged, 5.0f, near, 0},  // not below radius squared
      {kEnvEfxRanged, -6.0f, near, 1},  // a negative radius acts like its size
      {kEnvEfxRanged, 0.0f, Vec4{}, 0},  // radius 0 is always out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " radius " << c.radius);
    CEnvEfx* e = Make(c.mode, 60.0f, {}, c.radius);
    EXPECT_EQ(Update(1.0f, c.viewer), c.starts);
    EXPECT_EQ(e->active, c.starts);
    if (c.starts == 0) { EXPECT_FLOAT_EQ(e->timer, 60.0f); }  // held at the interval: starts on re-entry
    CEnvEfx::Destroy(e);
  }
}

TEST_F(EnvEfxTest, AStoppedSpawnerWaitsAtTheIntervalAndStartsOnceSwitchedOn) {
  CEnvEfx* e = Make(kEnvEfxFixed, 60.0f, {}, 50.0f, false);
  e->active = 1;  // it ran until a moment ago
  EXPECT_EQ(Update(5.0f), 0);
  EXPECT_EQ(e->active, 0);
  EXPECT_FLOAT_EQ(e->timer, 60.0f);
  EXPECT_EQ(Update(5.0f), 0);  // neither playing nor active: not even its timer moves
  EXPECT_FLOAT_EQ(e->timer, 60.0f);
  SetEnvEfxPlaying(4, true);  // another group
  EXPECT_EQ(Update(1.0f), 0);
  SetEnvEfxPlaying(3, true);
  EXPECT_EQ(Update(1.0f), 1);
}

TEST_F(EnvEfxTest, SpawnPointsFollowTheirMode) {
  GetEnvEfxHooks().controlled = [](GameScene*, Vec4* p, float* yaw) {
    *p = Vec4{10.0f, 20.0f, 30.0f, 1.0f};
    *yaw = 1.5707964f;
    return true;
  };
  GetEnvEfxHooks().camera = [](GameScene*, Vec4* p, float* yaw) {
    *p = Vec4{-1.0f, -2.0f, -3.0f, 1.0f};
    *yaw = 3.1415929f;  // pi - yaw = 0: no turn
    return true;
  };
  GameScene* scene = reinterpret_cast<GameScene*>(MemCalloc(1, 8));  // only passed through to the hooks
  const Vec4 offset{1.0f, 0.0f, 0.5f, 0.0f};
  struct Case {
    int32_t mode;
    Vec4 position;
  };
  const Case cases[] = {
      {kEnvEfxNode, Vec4{1.0f, 0.0f, 0.5f, 0.0f}},  // no node: identity, so the offset
      // yaw 90 degrees: x' = px + ox cos a + oy sin a, y' = py - ox sin a + oy cos a
      {kEnvEfxControlled, Vec4{10.0f, 19.0f, 30.5f, 0.0f}},
      {kEnvEfxCamera, Vec4{0.0f, -2.0f, -2.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    CEnvEfx* e = Make(c.mode, 60.0f, offset, 1e6f);
    UpdateEnvEffects(scene, 1.0f, Vec4{}, &cell_);
    EXPECT_NEAR(e->spawn.m[12], c.position.x, 1e-5f);
    EXPECT_NEAR(e->spawn.m[13], c.position.y, 1e-5f);
    EXPECT_NEAR(e->spawn.m[14], c.position.z, 1e-5f);
    CEnvEfx::Destroy(e);
  }
  // Without a controlled character the point is the offset turned by nothing.
  GetEnvEfxHooks().controlled = nullptr;
  CEnvEfx* e = Make(kEnvEfxControlled, 60.0f, offset, 1e6f);
  UpdateEnvEffects(scene, 1.0f, Vec4{}, &cell_);
  EXPECT_FLOAT_EQ(e->spawn.m[12], 1.0f);
  EXPECT_FLOAT_EQ(e->spawn.m[0], 1.0f);
  MemFree(scene);
}

TEST_F(EnvEfxTest, The129thCreateIsRefused) {
  for (int32_t i = 0; i < 128; ++i) ASSERT_NE(Make(kEnvEfxFixed, 60.0f), nullptr) << i;
  CEnvEfx* refused = reinterpret_cast<CEnvEfx*>(1);
  const std::string out = CaptureStdout([&] { refused = Make(kEnvEfxFixed, 60.0f); });
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(out.find("yabeeee! CPUNEW Add(T*) OverNum 129.\n"), std::string::npos) << out;
  EXPECT_EQ(EnvEfxCount(), 128);
}

TEST_F(EnvEfxTest, ADestroyedSpawnerIsDetachedBeforeItsMemoryGoes) {
  DeferredReleases releases;
  CEnvEfx* e = Make(kEnvEfxFixed, 60.0f, Vec4{4.0f, 0.0f, 0.0f, 0.0f});
  Update(1.0f);
  CEnvEfx::Destroy(e);
  EXPECT_EQ(EnvEfxCount(), 0);
  // Both the spawner (the effects' target reference) and its matrix are let go of.
  std::vector<void*> detached;
  for (const EffectRequest& r : GetEffectArea().requests.calls)
    if (r.kind == kEffectRequestDetach) detached.push_back(r.owner);
  EXPECT_EQ(detached, (std::vector<void*>{&e->spawn, e}));
  // The running effects may still read the spawn matrix until the detach ran at the next
  // effect update: the block is only queued for release (a free here would trip the sanitizer).
  EXPECT_FLOAT_EQ(e->spawn.m[12], 4.0f);
  CalcAtode(releases.record.get(), 0, 1);  // the forced pass frees it
  // Teardown destroys the rest, last to first, the same way.
  Make(kEnvEfxFixed, 60.0f);
  Make(kEnvEfxFixed, 60.0f);
  DestroyAllEnvEffects();
  EXPECT_EQ(EnvEfxCount(), 0);
  CalcAtode(releases.record.get(), 0, 1);
}

}  // namespace
