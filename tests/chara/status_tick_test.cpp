// The per-update time step: step modes, hit-stop, slow motion, the menu pause, the tick counter
// and its interval test, and the characters' timers and swoon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chara/arrange_base.h"
#include "chara/status_tick.h"
#include "effect/common_effects.h"
#include "effect/effect_area.h"
#include "game/game_scene.h"
#include "game/status_tick.h"
#include "game/time_scale.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/render_context.h"
#include "support/status_world.h"

namespace status_tick_test {
namespace {

using statusworld::TestChr;

// A scene whose steps start settled at one frame per update (step mode 0), with its characters
// in the placed-object list the step walks.
struct Tick : statusworld::World {
  Tick() {
    context->frameRateMode = 0;
    StatusTickState& s = scene->status;
    s.gameSpeed = s.hitStopScale = s.flashMoveScale = 1.0f;
    scene->baseStep = scene->gameStep = scene->worldStep = 1.0f;
  }
  ~Tick() {
    for (TestChr* c : placed) TCMemMgr::Unlink(&GamePool(kPoolArgBs), c);
  }
  TestChr* Place(TestChr* c) {
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    placed.push_back(c);
    return c;
  }
  void Run(int32_t n = 1, bool menuPause = false) {
    for (int32_t i = 0; i < n; ++i) StatusTickStep(scene, menuPause);
  }
  std::vector<TestChr*> placed;
};

TEST(StatusTick, StepModesAndTheMeasuredFrame) {
  struct Case {
    int32_t mode;
    float measured;
    int32_t speed;
    float w;
  } cases[] = {
      {0, 3.0f, 2, 1.0f}, {1, 3.0f, 2, 2.0f},  {1, 1.5f, 1, 0.75f}, {2, 5.0f, 2, 4.0f},
      {2, 3.0f, 3, 6.0f}, {3, 3.0f, 2, 0.5f},  {4, 0.2f, 1, 2.0f},  {9, 3.0f, 2, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Tick t;
    auto kernel = std::make_unique<RenderContext>();
    kernel->frame.frameStep = c.measured;
    kernel->frame.speedSetting = c.speed;
    t.context->kernel = kernel.get();
    t.context->frameRateMode = c.mode;
    t.scene->status.gameSpeed = 0.5f;
    t.scene->baseStep = t.scene->gameStep = t.scene->worldStep = 0.0f;
    t.Run();
    // Each step moves 99 % of the way from its old value.
    EXPECT_FLOAT_EQ(t.scene->baseStep, c.w * 0.99f);
    EXPECT_FLOAT_EQ(t.scene->gameStep, c.w * 0.5f * 0.99f);
    EXPECT_FLOAT_EQ(t.scene->worldStep, c.w * 0.5f * 0.99f);
    EXPECT_FLOAT_EQ(kernel->frame.smoothedStep, c.measured * 0.98f);
    t.context->kernel = nullptr;
  }
}

// Three frames of hit-stop halve the scale each update, then it climbs back; a character that
// ignores hit-stop keeps its full step, the others take the scale.
TEST(StatusTick, HitStopScalesTheCharacters) {
  Tick t;
  TestChr* hit = t.Place(t.Add(4, 100.0f, 100.0f));
  TestChr* free = t.Place(t.Add(4, 100.0f, 100.0f));
  free->m_ignoreTimeScale = 1;
  t.scene->status.hitStopFrames = 3;
  const float want[] = {0.5f, 0.25f, 0.125f, 0.43125f};
  for (float scale : want) {
    t.Run();
    EXPECT_FLOAT_EQ(t.scene->status.hitStopScale, scale);
    EXPECT_FLOAT_EQ(hit->m_frameFactor, scale);
    EXPECT_FLOAT_EQ(free->m_frameFactor, 1.0f);
    EXPECT_EQ(t.scene->status.hitPulse, 1.0f);
  }
  EXPECT_EQ(t.scene->status.hitStopFrames, 0);
}

// Two slow-motion requests: the world runs at the smaller scale while it lasts, then at the
// other until it ends too; every character's step follows the world step.
TEST(StatusTick, SlowMotionRequestsSetTheWorldStep) {
  Tick t;
  TestChr* c = t.Place(t.Add(2, 100.0f, 100.0f));
  AddTimeScaleRequest(&t.scene->slowRequests, 0.5f, 30);
  AddTimeScaleRequest(&t.scene->slowRequests, 0.25f, 10);
  for (int32_t frame = 1; frame <= 32; ++frame) {
    t.Run();
    const float want = frame < 10 ? 0.25f : frame < 30 ? 0.5f : 1.0f;
    EXPECT_EQ(t.scene->worldTimeScale, want) << frame;
    EXPECT_FLOAT_EQ(c->m_frameFactor, t.scene->worldStep);
  }
}

// The menu pause: the HUD still fades, nothing else moves.
TEST(StatusTick, MenuPauseHoldsEveryTimer) {
  Tick t;
  TestChr* c = t.Place(t.Add(4, 100.0f, 100.0f));
  c->m_timers.slow = 10.0f;
  c->m_timers.overhead = 10.0f;
  c->m_stunTime = 50.0f;
  c->m_timers.swoonRecovery = 3;
  t.scene->status.slotFlash[0] = 5.0f;
  t.scene->status.tickCounter = 7.0f;
  t.Run(3, true);
  EXPECT_FLOAT_EQ(t.scene->status.hudOpacity, 0.3f);
  EXPECT_EQ(c->m_timers.slow, 10.0f);
  EXPECT_EQ(c->m_timers.overhead, 10.0f);
  EXPECT_EQ(c->m_stunTime, 50.0f);
  EXPECT_EQ(t.scene->status.slotFlash[0], 5.0f);
  EXPECT_EQ(t.scene->status.tickCounter, 7.0f);
  // Unpaused, they run.
  t.Run();
  EXPECT_EQ(c->m_timers.slow, 9.0f);
  EXPECT_EQ(c->m_stunTime, 47.0f);
  EXPECT_EQ(t.scene->status.slotFlash[0], 4.0f);
  EXPECT_EQ(t.scene->status.tickCounter, 8.0f);
  // The character's step during the slow timer: x 0.3.
  EXPECT_FLOAT_EQ(c->m_frameFactor, 0.3f);
}

// A swoon of 100 with recovery 10 and divisor 3 wears off by 3 a frame (integer division),
// starts the swoon motion and its effect, and ends with the end motion.
TEST(StatusTick, SwoonRecoversAndEnds) {
  Tick t;
  GetCommonEffectList() = CommonEffectList{{1234}, 1};
  EffectRequestRecorder& rec = GetEffectArea().requests;
  rec.on = true;
  const auto spawns = [&rec] {
    std::vector<EffectRequest> out;
    for (const EffectRequest& r : rec.calls)
      if (r.kind == kEffectRequestSpawnAt) out.push_back(r);
    return out;
  };
  TestChr* c = t.Place(t.Add(4, 100.0f, 100.0f));
  c->m_stunTime = 100.0f;
  c->m_timers.swoonRecovery = 10;
  c->m_timers.swoonDivisor = 3;
  t.Run();
  EXPECT_EQ(c->m_stunTime, 97.0f);
  EXPECT_EQ(c->m_timers.swoonDisplay, 97);
  ASSERT_EQ(c->started.size(), 1u);
  EXPECT_EQ(c->started[0], "ANI_SWOON_S");
  ASSERT_EQ(spawns().size(), 1u);
  EXPECT_EQ(spawns()[0].effectId, 1234);
  EXPECT_EQ(spawns()[0].owner, c);
  EXPECT_FLOAT_EQ(c->m_timers.swoonEffect, 14.0f);
  // The effect comes again once its timer has run out: 14 more frames.
  t.Run(14);
  EXPECT_EQ(spawns().size(), 2u);
  EXPECT_EQ(c->m_stunTime, 100.0f - 3.0f * 15.0f);
  // Held while the others are frozen.
  t.scene->status.freezeOthers = 1;
  t.scene->status.freezeHold = 1;
  t.Run();
  EXPECT_EQ(c->m_stunTime, 55.0f);
  t.scene->status.freezeHold = 0;
  // Running out in the swoon motion plays the end motion.
  c->Play("ANI_SWOON");
  c->m_stunTime = 2.0f;
  c->started.clear();
  t.Run();
  EXPECT_EQ(c->m_stunTime, 0.0f);
  EXPECT_EQ(c->m_timers.swoonDisplay, 0);
  ASSERT_EQ(c->started.size(), 1u);
  EXPECT_EQ(c->started[0], "ANI_SWOON_E");
  rec.on = false;
  rec.calls.clear();
  GetCommonEffectList() = CommonEffectList{};
}

// The tick counter wraps with its previous value, so the interval test sees one step either
// side of the wrap alike.
TEST(StatusTick, TickCounterWrapAndIntervals) {
  Tick t;
  StatusTickState& s = t.scene->status;
  struct Case {
    float from, to;
    bool passed;
  } cases[] = {{179.6f, 180.4f, true}, {180.4f, 181.2f, false}, {178.0f, 178.9f, false},
               {100.0f, 400.0f, true}, {359.5f, 360.0f, true}};
  for (const Case& c : cases) {
    s.prevTickCounter = c.from;
    s.tickCounter = c.to;
    EXPECT_EQ(TimeIntervalPassed(t.scene, 180, 0), c.passed) << c.from << " " << c.to;
    EXPECT_EQ(TimeIntervalPassed(t.scene, 1, 0), std::trunc(c.from) != std::trunc(c.to));
  }
  // Counted at two steps an update, from one below the wrap.
  t.context->frameRateMode = 4;
  t.scene->baseStep = t.scene->gameStep = t.scene->worldStep = 2.0f;
  s.tickCounter = kTickCounterWrap - 1.0f;
  t.Run();
  EXPECT_EQ(s.tickCounter, 1.0f);
  EXPECT_EQ(s.prevTickCounter, -1.0f);
  EXPECT_TRUE(TimeIntervalPassed(t.scene, 1, 0));
  EXPECT_FALSE(TimeIntervalPassed(t.scene, 3, 2));
}

TEST(StatusTick, WaveSin) {
  EXPECT_NEAR(WaveSin(0.0f, 60.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(WaveSin(15.0f, 60.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(WaveSin(75.0f, 60.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(WaveSin(45.0f, 60.0f), -1.0f, 1e-5f);
  EXPECT_NEAR(WaveSin(-15.0f, 60.0f), -1.0f, 1e-5f);
}

// The flash move runs down by the tick step; when it drops below 1 the leader is protected and
// its after-move timer starts.
TEST(StatusTick, FlashMoveEndsWithProtection) {
  Tick t;
  TestChr* leader = t.Place(t.AddMember(0, 0, 100.0f, 100.0f));
  StatusTickState& s = t.scene->status;
  s.flashMoveTime = 3.5f;
  t.Run();
  EXPECT_FLOAT_EQ(s.flashMoveScale, 0.5f);
  EXPECT_FLOAT_EQ(leader->m_frameFactor, 1.3f);  // the controlled character is faster
  t.Run(2);
  EXPECT_EQ(s.flashMoveTime, 0.0f);
  EXPECT_EQ(leader->m_timers.protection, 15.0f - 1.0f);  // counted down in the same update
  EXPECT_EQ(leader->m_timers.afterMove, 20.0f);
}

// A change of the floor flag fades the floor display out, takes the new floor, fades it in.
TEST(StatusTick, FloorFadeFollowsTheFloorFlag) {
  Tick t;
  StatusTickState& s = t.scene->status;
  s.floorFade = 5.0f;
  t.context->gameFlags[535] = 2;
  t.Run(5);
  EXPECT_EQ(s.floorFade, 0.0f);
  EXPECT_EQ(s.shownFloor, 0);
  t.Run();
  EXPECT_EQ(s.shownFloor, 2);
  t.Run(7);
  EXPECT_EQ(s.floorFade, 5.0f);
}

}  // namespace
}  // namespace status_tick_test
