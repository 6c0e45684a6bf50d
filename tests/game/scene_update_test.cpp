// The scene tick and the scene frame step as call traces of the later areas, recorded by
// RecordingTickHooks, on a started scene of the scene fixture.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "effect/effect_area.h"
#include "game/field_control.h"
#include "game/game_area.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_frame_step.h"
#include "game/time_scale.h"
#include "game/title_screen.h"
#include "scene_fixture.h"
#include "support/recording_tick_hooks.h"

namespace {

class SceneTickTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    tick_.Install();
    ObjectChannelInit(context()->objects.get());
    scene_ = Start(kStartNewGame, 1);
    ASSERT_NE(scene_, nullptr);
    context()->objects->leader = &leaderStandIn_;
    // Start scripts the scene start queued are not this test's.
    ObjectEventRing& ring = context()->objects->ring;
    ring.read = ring.write = ring.count = 0;
  }
  void TearDown() override {
    context()->objects->leader = nullptr;
    SceneFixture::TearDown();
    ObjectChannelDestroy(context()->objects.get());
    tick_.Uninstall();
  }
  int32_t Tick(int32_t last = 1, int32_t first = 0) {
    tick_.log.clear();
    int32_t result = 0;
    CaptureStdout([&] { result = SceneUpdate(context(), last, first); });
    return result;
  }
  int32_t RingCount(const char* text) {
    const ObjectEventRing& ring = context()->objects->ring;
    int32_t n = 0;
    for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
      if (std::strcmp(ring.texts[r], text) == 0) ++n;
    return n;
  }

  SceneObject leaderStandIn_;  // a leader with only the empty answers
  RecordingTickHooks tick_;
  GameScene* scene_ = nullptr;
};

TEST_F(SceneTickTest, WithoutALeaderOnlyTheFirstFiveStepsRunAndTheFrameEnds) {
  context()->objects->leader = nullptr;
  EXPECT_EQ(Tick(), 0);
  EXPECT_TRUE(tick_.Has("VoiceChatterReleaseStep"));
  EXPECT_TRUE(tick_.Has("StatusTickStep"));
  EXPECT_TRUE(tick_.Has("EnvBlendStep"));
  for (const char* later : {"SmoothSceneLight", "PlayerFieldTick", "EnterPasses", "MapMenuProcess", "WaitPasses",
                            "PrepareEventCall", "UpdateMoodFactors"})
    EXPECT_FALSE(tick_.Has(later)) << later;
}

TEST_F(SceneTickTest, AGameplayTickRunsThePassesBetweenTheTailAndTheWait) {
  EXPECT_EQ(Tick(), 1);
  const int32_t enter = tick_.At("EnterPasses");
  ASSERT_GE(enter, 0);
  EXPECT_LT(tick_.At("PlayerFieldTick"), enter);
  EXPECT_LT(tick_.At("SceneEntryListStep"), enter);
  EXPECT_GT(tick_.At("WaitPasses"), enter);
  EXPECT_GT(tick_.At("VolumeObjectsStep"), tick_.At("WaitPasses"));
  EXPECT_EQ(scene_->passesEntered, 1);
  // The frame's first tick leaves the script runner to the frame step.
  EXPECT_TRUE(tick_.Has("RunEventScripts"));
  Tick(1, 1);
  EXPECT_FALSE(tick_.Has("RunEventScripts"));
  // A field tick that ends the gameplay branch takes the short tail: the step pass alone. A
  // camp page 1 request opens that menu, which ends the branch without ending the frame.
  context()->sceneState = 0;  // no event holds the player
  scene_->menuRequests[kRequestPage1A] = 1;
  Tick();
  EXPECT_TRUE(tick_.Has("EnterStepPass"));
  EXPECT_FALSE(tick_.Has("EnterPasses"));
  EXPECT_FALSE(tick_.Has("MapJumpStep"));
  EXPECT_EQ(scene_->menuType, 15);
}

// The leader's event checks read the place and life the passes write: when the main thread
// does not wait for the passes at once (a window run), they still wait for every job of the
// pass pool. A slow job entered beside the passes stands in for a long pass.
TEST_F(SceneTickTest, TheLeadersEventChecksWaitForThePassesWhenTheyOverlapTheMainThread) {
  const bool lockstep = GetGameArea().lockstepPasses;
  GetGameArea().lockstepPasses = false;
  static std::atomic<int32_t> slowDone{0}, seenAtCheck{-1};  // test-only: the slow job and the check's view
  slowDone = 0;
  seenAtCheck = -1;
  SceneTickHooks& h = GetSceneTickHooks();
  h.steps[kTickSceneQueueStep] = [](GameScene* scene, float) {
    UserLevelThread::Entry(&scene->jobPool, [](void*) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      slowDone = 1;
      return 0;
    }, nullptr);
  };
  h.steps[kTickCheckEventAreas] = [](GameScene*, float) { seenAtCheck = slowDone.load(); };
  context()->sceneState = 0;  // no event holds the player
  EXPECT_EQ(Tick(), 1);
  EXPECT_TRUE(tick_.Has("CheckEventAreas"));
  EXPECT_EQ(seenAtCheck.load(), 1);
  GetGameArea().lockstepPasses = lockstep;
}

// A wiped party starts the game over once: while its stages run, or while a reload is asked
// for, the party stays wiped and nothing starts it again.
TEST_F(SceneTickTest, AWipedPartyStartsTheGameOverOnlyFromPlay) {
  tick_.partyWiped = true;
  Tick();
  EXPECT_EQ(tick_.Count("StartGameOver"), 1);
  scene_->gameOverStage = 1;  // what the recorded start would have set
  for (int32_t n = 0; n < 3; ++n) {
    Tick();
    EXPECT_EQ(tick_.Count("StartGameOver"), 0);
  }
  scene_->gameOverStage = 0;
  context()->gameFlags[505] = 200;
  Tick();
  EXPECT_EQ(tick_.Count("StartGameOver"), 0);
  context()->gameFlags[505] = 0;
  tick_.partyWiped = false;
  Tick();
  EXPECT_EQ(tick_.Count("StartGameOver"), 0);
}

TEST_F(SceneTickTest, AReportedPauseSetsTheBitReturnsAtOnceNextTickAndClearsAfter) {
  tick_.pause = 1;
  EXPECT_EQ(Tick(), 1);
  EXPECT_TRUE(scene_->sceneState & 0x20u);
  EXPECT_FALSE(tick_.Has("VoiceChatterReleaseStep"));
  EXPECT_TRUE(tick_.Has("PulseCycleStep"));     // steps 2 on still run, inactive
  EXPECT_FALSE(tick_.Has("UpdateMoneyRecord"));
  EXPECT_EQ(Tick(), 1);
  EXPECT_TRUE(tick_.log.empty());
  tick_.pause = 0;
  Tick();
  EXPECT_FALSE(scene_->sceneState & 0x20u);
  EXPECT_TRUE(tick_.Has("VoiceChatterReleaseStep"));
  // No platform service: logged, and the tick goes on unpaused.
  tick_.pause = -1;
  std::string out = CaptureStdout([&] { SceneUpdate(context(), 1, 0); });
  EXPECT_NE(out.find("SystemServiceCore is unavailable!!"), std::string::npos) << out;
}

TEST_F(SceneTickTest, MoneyIsClampedOnActiveTicksOnly) {
  scene_->save.money = 12000000u;
  scene_->sceneState = 0x08u;
  Tick();
  EXPECT_EQ(scene_->save.money, 12000000u);
  scene_->sceneState = 0;
  Tick();
  EXPECT_EQ(scene_->save.money, 9999999u);
}

// A hit of the leader starts the battle timer; each active tick lowers it by the base step, and
// a map jump (flag 506) ends it at once.
TEST_F(SceneTickTest, TheBattleTimerRunsDownAndAMapJumpEndsIt) {
  context()->sceneState = 0;  // no event holds the player
  std::atomic<float>& timer = scene_->hit.leaderAttackTimer;
  timer = 300.0f;
  Tick();
  const float afterOne = timer.load();
  EXPECT_FLOAT_EQ(afterOne, 300.0f - scene_->baseStep);
  EXPECT_GT(scene_->baseStep, 0.0f);
  Tick();
  EXPECT_FLOAT_EQ(timer.load(), afterOne - scene_->baseStep);
  context()->gameFlags[506] = 1;
  Tick();
  EXPECT_EQ(timer.load(), 0.0f);
  context()->gameFlags[506] = 0;
  Tick();  // spent: it stays at 0
  EXPECT_EQ(timer.load(), 0.0f);
}

TEST_F(SceneTickTest, PinchMovesTowardItsTargetByATenthOfTheStepWithoutOvershoot) {
  struct Case {
    float hp, start, expected;
  } cases[] = {
      {30.0f, 0.5f, 0.4f},    // exactly 30 %: toward 0
      {0.0f, 0.5f, 0.6f},     // HP 0: toward 1
      {30.0f, 0.05f, 0.0f},   // stops at the target
      {0.0f, 0.95f, 1.0f},
  };
  context()->sceneState = 0;  // no event holds the player
  for (const Case& c : cases) {
    tick_.hp = c.hp;
    scene_->pinchLevel = c.start;
    Tick();
    EXPECT_NEAR(scene_->pinchLevel, c.expected, 1e-5f) << c.hp << " " << c.start;
  }
}

TEST_F(SceneTickTest, AMapMenuFinishingWithAction1OpensTheCampMenuAndEndsTheFrame) {
  scene_->menuType = 1;
  scene_->menuHandle = &tick_;
  tick_.menuFinished = true;
  tick_.mapMenuAction = 1;
  // A button still down from the map menu.
  pad_.menuTriggerMask = kMenuDecideSouth;
  pad_.holdTimer[0] = 0.0f;
  inputMask_ = 0x10;
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(scene_->menuType, 15);
  EXPECT_NE(scene_->menuHandle, nullptr);
  EXPECT_EQ(scene_->screenMode, 2);
  EXPECT_EQ(Flag(626), 0);
  EXPECT_EQ(RingCount("system:sys_warpmenucl"), 1);
  EXPECT_TRUE(tick_.Has("Menu9OpenCampMenu"));
  EXPECT_EQ(context()->fade.kind, 4);  // the 10-frame cross-fade
  EXPECT_EQ(context()->fade.frames, 11);
  // The input is forgotten.
  EXPECT_EQ(pad_.menuTriggerMask, 0u);
  EXPECT_EQ(pad_.holdTimer[0], 1.0f);
  EXPECT_EQ(inputMask_, 0);
  // The menu branch skips gameplay: no passes this tick.
  EXPECT_FALSE(tick_.Has("EnterPasses"));
  EXPECT_EQ(scene_->passesEntered, 0);
}

TEST_F(SceneTickTest, OnlyCampCloseCode5QueuesTheWarpMenuOnce) {
  for (int32_t code : {5, 3}) {
    context()->objects->ring = ObjectEventRing{};
    scene_->menuType = 15;
    scene_->menuHandle = &tick_;
    tick_.campCloseCode = -1;
    Tick();
    EXPECT_EQ(scene_->menuType, 15);  // still open while its entry is valid
    tick_.campCloseCode = code;
    Tick();
    EXPECT_EQ(scene_->menuHandle, nullptr);
    EXPECT_EQ(RingCount("system:sys_warpmenu"), code == 5 ? 1 : 0) << code;
    EXPECT_EQ(Flag(626), code == 5 ? 1 : 0) << code;
    context()->gameFlags[626] = 0;
  }
}

TEST_F(SceneTickTest, AMenuTypeOutsideTheTableIsClosedAtOnce) {
  scene_->menuType = 30;
  scene_->menuHandle = &tick_;
  std::string out = CaptureStdout([&] { SceneUpdate(context(), 1, 0); });
  EXPECT_EQ(scene_->menuHandle, nullptr);
  EXPECT_NE(out.find("NOT FOUND MENU TYPE!"), std::string::npos);
}

// ---- The frame step ----------------------------------------------------------------------------

TEST_F(SceneTickTest, ReturnToTitleWithoutAFadeTearsTheSceneDownInTheSameFrame) {
  scene_->returnToTitle = 1;
  int32_t result = 1;
  tick_.log.clear();
  CaptureStdout([&] { result = SceneMenuUpdate(context(), 1, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(context()->scene, nullptr);
  EXPECT_EQ(slots_[2].proc, &TitleMenu);
  EXPECT_EQ(slots_[3].proc, &TitleTask);
  // Stage 0 skips the script teardown under the context lock.
  EXPECT_FALSE(tick_.Has("ReleaseMainScript"));
  EXPECT_TRUE(tick_.Has("ReleaseSceneResources"));
  scene_ = nullptr;
}

TEST_F(SceneTickTest, ReturnToTitleWaitsWhileAFadeRuns) {
  scene_->returnToTitle = 1;
  ScreenFade& fade = context()->fade;
  fade.kind = 2;
  fade.frames = 11;
  fade.level = 4.0f;
  CaptureStdout([&] { EXPECT_EQ(SceneMenuUpdate(context(), 1, 0), 1); });
  EXPECT_EQ(context()->scene, scene_);
}

// The context's own fade: a fade to cover is over once the fade update has brought its level to
// the frame count; one frame short of it still holds the return.
TEST_F(SceneTickTest, ReturnToTitleWaitsUntilTheContextFadeReachesItsFrameCount) {
  scene_->returnToTitle = 1;
  ScreenFade& fade = context()->fade;
  fade.kind = 2;
  fade.frames = 3;
  for (float level : {1.0f, 2.0f, 2.999f}) {
    fade.level = level;
    CaptureStdout([&] { EXPECT_EQ(SceneMenuUpdate(context(), 1, 0), 1) << level; });
    ASSERT_EQ(context()->scene, scene_) << level;
  }
  fade.level = 3.0f;
  CaptureStdout([&] { EXPECT_EQ(SceneMenuUpdate(context(), 1, 0), 0); });
  EXPECT_EQ(context()->scene, nullptr);
  scene_ = nullptr;
}

TEST_F(SceneTickTest, ATimeAttackRetryRaisesTheTryCountAndRestoresFlag655OnlyWhen654WasSet) {
  struct Case {
    int32_t copied654, loaded9508, expected9508, expected655;
  } cases[] = {{1, 5, 6, 7}, {1, 999, 999, 7}, {0, 5, 5, 0}};
  for (const Case& c : cases) {
    int32_t* flags = context()->gameFlags;
    // The kept image the retry reads back.
    flags[9508] = c.loaded9508;
    flags[655] = 0;
    flags[556] = 1;
    CaptureStdout([&] { SaveImageWrite(scene_, 1); });
    flags[9508] = 0;
    flags[505] = 200;
    flags[556] = 1;
    flags[654] = c.copied654;
    flags[655] = 7;
    CaptureStdout([&] { EXPECT_EQ(SceneMenuUpdate(context(), 1, 0), 0); });
    EXPECT_EQ(flags[9508], c.expected9508) << c.copied654 << " " << c.loaded9508;
    EXPECT_EQ(flags[655], c.expected655) << c.copied654;
  }
}

TEST_F(SceneTickTest, AGalleryReloadInMode1QueuesNothingAndInMode2ItsMenu) {
  int32_t* flags = context()->gameFlags;
  // Mode 1 reads the kept image, mode 2 the snapshot: each carries its own mark.
  constexpr int32_t kMark = 9000;
  flags[kMark] = 1;
  CaptureStdout([&] { SaveImageWrite(scene_, 1); });
  flags[kMark] = 2;
  CaptureStdout([&] { SaveImageWrite(scene_, 2); });
  flags[kMark] = 0;
  flags[505] = 200;
  flags[583] = 1;
  CaptureStdout([&] { SceneMenuUpdate(context(), 1, 0); });
  EXPECT_EQ(flags[kMark], 1);
  EXPECT_EQ(context()->objects->ring.count, 0);
  flags[505] = 300;
  flags[583] = 1;
  CaptureStdout([&] { SceneMenuUpdate(context(), 1, 0); });
  EXPECT_EQ(flags[kMark], 2);
  EXPECT_EQ(flags[583], 0);
}

TEST_F(SceneTickTest, FogTakesTheLastLightsScaleAndZeroWhenFarIsNotBeyondNear) {
  struct Case {
    float nearZ, farZ, scale;
  } cases[] = {{10.0f, 110.0f, -0.01f}, {100.0f, 100.0f, 0.0f}, {100.0f, 50.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FogScale(c.nearZ, c.farZ), c.scale) << c.nearZ << " " << c.farZ;

  scene_->lightTable[0] = SceneAreaLight{{1, 2, 3}, 10.0f, 110.0f, 0.5f};
  scene_->lightTable[2] = SceneAreaLight{{4, 5, 6}, 0.0f, 50.0f, 0.25f};
  scene_->overrideLight = SceneAreaLight{{7, 8, 9}, 20.0f, 20.0f, 0.75f};
  SceneAreaLightsStep(scene_);
  EXPECT_FLOAT_EQ(scene_->fogRecord.scale, -0.01f);
  EXPECT_EQ(scene_->fogRecord.colour, 1u);
  scene_->mapAltLight = scene_->altLightByte = 1;
  SceneAreaLightsStep(scene_);
  EXPECT_FLOAT_EQ(scene_->fogRecord.farZ, 50.0f);
  scene_->mapSecondLight = 1;  // the second light decides
  SceneAreaLightsStep(scene_);
  EXPECT_FLOAT_EQ(scene_->fogRecord.scale, 0.0f);
  EXPECT_FLOAT_EQ(scene_->fogRecord.density, 0.75f);
}

}  // namespace

// Slow-motion requests (0.5 for 30 frames, 0.25 for 10): the world step runs at the smallest
// scale still running, the game step at full speed; the footstep cooldown counts once a tick.
TEST_F(SceneTickTest, SlowMotionRequestsScaleTheWorldStep) {
  scene_->sceneState = 0;
  AddTimeScaleRequest(scene_, 0.5f, 30);
  AddTimeScaleRequest(scene_, 0.25f, 10);
  std::vector<float> world;
  for (int32_t i = 0; i < 31; ++i) {
    Tick();
    EXPECT_FLOAT_EQ(scene_->gameStep, 1.0f);
    world.push_back(scene_->worldStep);
  }
  EXPECT_TRUE(tick_.Has("FootstepCooldown"));
  for (int32_t i = 0; i < 31; ++i) {
    const float expected = i < 9 ? 0.25f : i < 29 ? 0.5f : 1.0f;
    EXPECT_FLOAT_EQ(world[static_cast<size_t>(i)], expected) << "tick " << i + 1;
  }
  EXPECT_FLOAT_EQ(scene_->worldTimeScale, 1.0f);
}

// The scene's frame counts are its clock truncated, now and a tick before: the periodic work
// of characters and the route walks count on them moving.
TEST_F(SceneTickTest, TheFrameCountsFollowTheClock) {
  scene_->sceneState = 0;
  scene_->gameClock = 88.5;
  Tick();
  EXPECT_EQ(scene_->prevFrameCount, 88);
  EXPECT_EQ(scene_->frameCount, 89);
  Tick();
  EXPECT_EQ(scene_->prevFrameCount, 89);
  EXPECT_EQ(scene_->frameCount, 90);
}

// Five running requests: a longer one replaces the one with the least time left, a shorter one
// is dropped.
TEST(TimeScaleTable, AFullTableReplacesTheShortestOnlyForALongerRequest) {
  TimeScaleTable t{};
  for (int32_t i = 0; i < 5; ++i) AddTimeScaleRequest(&t, 0.9f - 0.1f * static_cast<float>(i), 50 - 10 * i);
  AddTimeScaleRequest(&t, 0.1f, 5);   // every entry lasts longer: dropped
  for (float s : t.scale) EXPECT_NE(s, 0.1f);
  AddTimeScaleRequest(&t, 0.2f, 15);  // replaces the 10-frame entry
  EXPECT_FLOAT_EQ(t.remaining[4], 15.0f);
  EXPECT_FLOAT_EQ(t.scale[4], 0.2f);
  EXPECT_FLOAT_EQ(TimeScaleTableStep(&t, 1.0f), 0.2f);
  // Scales above 1 never speed the world up.
  TimeScaleTable fast{};
  AddTimeScaleRequest(&fast, 2.0f, 10);
  EXPECT_FLOAT_EQ(TimeScaleTableStep(&fast, 1.0f), 1.0f);
}

namespace {
int32_t g_group0Answers = 0;  // how many more times a group-0 cue is reported pending
}  // namespace

// The tick's effect frame: one normal update with the camera, its sync, then flush updates of
// no time while group-0 cues are pending, at most five.
TEST_F(SceneTickTest, TheEffectFrameFlushesPendingGroupZeroCuesAtMostFiveTimes) {
  const struct {
    int32_t pending, flushes;
  } cases[] = {{0, 0}, {2, 2}, {100, 5}};
  for (const auto& c : cases) {
    ResetEffectArea();
    EffectRequestRecorder& rec = GetEffectArea().requests;
    rec.on = true;
    g_group0Answers = c.pending;
    rec.answer = [](const EffectRequest& r) -> uint64_t {
      return r.kind == kEffectRequestGroup0Cue && g_group0Answers-- > 0 ? 1 : 0;
    };
    EXPECT_EQ(Tick(), 1);
    rec.on = false;
    std::vector<EffectRequest> frames;
    for (const EffectRequest& r : rec.calls)
      if (r.kind == kEffectRequestUpdate || r.kind == kEffectRequestSync) frames.push_back(r);
    ASSERT_EQ(frames.size(), 2u * (1 + c.flushes)) << c.pending;
    for (size_t i = 0; i < frames.size(); i += 2) {
      EXPECT_EQ(frames[i].kind, kEffectRequestUpdate);
      EXPECT_EQ(frames[i + 1].kind, kEffectRequestSync);
      EXPECT_EQ(frames[i].mode, 0);
      // The first is a normal frame of the active scene's time with all three bytes set.
      EXPECT_EQ(frames[i].timeScale, i == 0 ? 1.0f : 0.0f) << i;
      EXPECT_EQ(frames[i].effectId, i == 0 ? 7 : 0) << i;
    }
  }
  ResetEffectArea();
}
