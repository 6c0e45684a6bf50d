#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gesture.h"
#include "platform/pad_state.h"
#include "platform/window.h"
#include "input_fixture.h"

namespace {

class UpdateInputTest : public InputLayerTest {
 protected:
  void SetUp() override {
    InputLayerTest::SetUp();
    InitInputState(state_);
  }

  // One tick with the pad reading these XInput buttons and sticks (y up positive).
  void Tick(uint16_t buttons, float step = 1.0f, int32_t lx = 0, int32_t ly = 0, int32_t rx = 0, int32_t ry = 0,
            int32_t lt = 0) {
    GetPadInput()->incoming = {buttons, lx, ly, rx, ry, lt, 0};
    UpdateInput(state_, mask_, step);
  }

  PadState state_{};
  int32_t mask_ = 0;
};

TEST_F(UpdateInputTest, HeldButtonsPulseAfterTheirHoldTimeAndRecordTheLastHold) {
  // At step 0.5: pressed on the first tick, first pulse on the 28th, then every third tick.
  struct Case {
    const char* name;
    uint16_t xinput;
    int32_t lt;
    int32_t pressedIndex;
    int32_t timerIndex;
  } cases[] = {
      {"east", hal::kPadB, 0, kBtnEast, kTimEast},
      {"west", hal::kPadX, 0, kBtnWest, kTimWest},
      {"L2 (trigger)", 0, 200, kBtnL2, kTimL2},
      {"D-pad up", hal::kPadUp, 0, kBtnUp, kTimUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitInputState(state_);
    std::vector<int32_t> pulses;
    for (int32_t tick = 1; tick <= 34; ++tick) {
      Tick(c.xinput, 0.5f, 0, 0, 0, 0, c.lt);
      EXPECT_EQ(state_.held[c.pressedIndex], 1);
      if (state_.pressed[c.pressedIndex]) pulses.push_back(tick * 10 + state_.pressed[c.pressedIndex]);
    }
    EXPECT_EQ(pulses, (std::vector<int32_t>{11, 283, 313, 343}));
    EXPECT_FLOAT_EQ(state_.holdTotal[c.timerIndex], 17.0f);
    EXPECT_EQ(state_.lastHold[c.timerIndex], 0.0f);
    Tick(0, 0.5f);
    EXPECT_EQ(state_.held[c.pressedIndex], 0);
    EXPECT_EQ(state_.pressed[c.pressedIndex], 0);
    EXPECT_FLOAT_EQ(state_.lastHold[c.timerIndex], 17.0f);
    EXPECT_EQ(state_.holdTimer[c.timerIndex], 0.0f);
  }
  EXPECT_EQ(mask_, 0);
  Tick(hal::kPadA | hal::kPadStart);
  EXPECT_EQ(mask_, kGameSouth | kGameStart);
}

TEST_F(UpdateInputTest, MenuMaskTakesRepeatsExceptForTheEastFace) {
  // Step 7: pressed on tick 1, a repeat pulse on every tick after it.
  struct Case {
    const char* name;
    uint16_t xinput;
    uint32_t first, repeat;
  } cases[] = {
      {"up", hal::kPadUp, kMenuUp, kMenuUp},
      {"down", hal::kPadDown, kMenuDown, kMenuDown},
      {"right", hal::kPadRight, kMenuRight, kMenuRight},
      {"left", hal::kPadLeft, kMenuLeft, kMenuLeft},
      {"south", hal::kPadA, kMenuDecideSouth, kMenuDecideSouth},
      {"east", hal::kPadB, kMenuEast, 0},
      {"L1", hal::kPadLeftShoulder, kMenuL1, kMenuL1},
      {"R1", hal::kPadRightShoulder, kMenuR1, kMenuR1},
      {"north", hal::kPadY, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitInputState(state_);
    Tick(c.xinput, 7.0f);
    EXPECT_EQ(state_.menuTriggerMask, c.first);
    Tick(c.xinput, 7.0f);
    EXPECT_EQ(state_.menuTriggerMask, c.repeat);
    Tick(0, 7.0f);
    EXPECT_EQ(state_.menuTriggerMask, 0u);
  }
  // The stick drives the direction buttons, never the menu bits.
  InitInputState(state_);
  Tick(0, 1.0f, 127, 0);
  EXPECT_EQ(state_.dirPressed[kDirRight], 1u);
  EXPECT_EQ(state_.menuTriggerMask, 0u);
}

TEST_F(UpdateInputTest, SticksGiveMainAndDiagonalDirections) {
  // (leftX, leftY) with y growing downwards; held right, left, up, down.
  struct Case {
    int32_t x, y;
    int32_t right, left, up, down;
  } cases[] = {
      {100, 50, 1, 0, 0, 0},  {100, 70, 1, 0, 0, 1},  {-100, -70, 0, 1, 1, 0}, {50, 100, 0, 0, 0, 1},
      {70, 100, 1, 0, 0, 1},  {60, 60, 0, 0, 0, 0},   {65, 0, 1, 0, 0, 0},     {0, -65, 0, 0, 1, 0},
      {-64, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    InitInputState(state_);
    Tick(0, 1.0f, c.x, -c.y, c.x, -c.y);
    EXPECT_EQ(state_.leftX, c.x);
    EXPECT_EQ(state_.leftY, c.y);
    const int32_t want[4] = {c.right, c.left, c.up, c.down};
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(state_.dirHeld[d], want[d]) << d;
      EXPECT_EQ(state_.dirPressed[d], static_cast<uint32_t>(want[d])) << d;
      EXPECT_EQ(state_.rstickHeld[d], want[d]) << d;
    }
    Tick(0, 1.0f, c.x, -c.y, c.x, -c.y);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(state_.dirPressed[d], 0u) << d;
  }
}

TEST_F(UpdateInputTest, TheDPadWinsOverTheStick) {
  for (int i = 0; i < 3; ++i) Tick(hal::kPadLeft, 1.0f, 127, 0);
  EXPECT_EQ(state_.dirHeld[kDirLeft], 1);
  EXPECT_EQ(state_.dirHeld[kDirRight], 0);
  EXPECT_FLOAT_EQ(state_.dirHoldTimer[kDirLeft], state_.holdTimer[kTimLeft]);
  EXPECT_FLOAT_EQ(state_.dirHoldTimer[kDirLeft], 3.0f);
  // Released, the stick takes over with a fresh press.
  Tick(0, 1.0f, 127, 0);
  EXPECT_EQ(state_.dirHeld[kDirRight], 1);
  EXPECT_EQ(state_.dirPressed[kDirRight], 1u);
  EXPECT_EQ(state_.dirHeld[kDirLeft], 0);
}

TEST_F(UpdateInputTest, DoublePushNeedsASecondPushInTheSameDirectionWithinTheWindow) {
  struct Step {
    int32_t x, y;  // pad reading, y up
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t active, pressed, state;
  } cases[] = {
      {"same direction", {{127, 0}, {0, 0}, {127, 0}}, 1, 1, 3},
      {"30 degrees away", {{127, 0}, {0, 0}, {110, -64}}, 1, 1, 3},
      {"45 degrees away", {{127, 0}, {0, 0}, {90, -90}}, 0, 0, 1},
      {"opposite", {{127, 0}, {0, 0}, {-127, 0}}, 0, 0, 1},
      {"after the window",
       {{127, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {127, 0}},
       0, 0, 1},
      {"held through", {{127, 0}, {127, 0}, {127, 0}}, 0, 0, 1},
      {"inside the radius", {{127, 0}, {0, 0}, {90, 0}}, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitInputState(state_);
    for (const Step& s : c.steps) Tick(0, 1.0f, s.x, s.y);
    EXPECT_EQ(state_.pushActive, static_cast<uint32_t>(c.active));
    EXPECT_EQ(state_.pushPressed, static_cast<uint32_t>(c.pressed));
    EXPECT_EQ(state_.pushState, c.state);
  }

  // Once active it stays through a short release, then lets go; a held push pulses.
  InitInputState(state_);
  for (const Step& s : std::vector<Step>{{127, 0}, {0, 0}, {127, 0}}) Tick(0, 1.0f, s.x, s.y);
  Tick(0, 1.0f, 127, 0);
  EXPECT_EQ(state_.pushActive, 1u);
  EXPECT_EQ(state_.pushPressed, 0u);
  int32_t activeTicks = 0;
  for (int i = 0; i < 10; ++i) {
    Tick(0, 1.0f);
    activeTicks += state_.pushActive ? 1 : 0;
  }
  EXPECT_EQ(activeTicks, 6);  // grace 10 counts down; held while it is 4 or more
  EXPECT_EQ(state_.pushState, 0);

  InitInputState(state_);
  for (const Step& s : std::vector<Step>{{127, 0}, {0, 0}, {127, 0}}) Tick(0, 7.0f, s.x, s.y);
  EXPECT_EQ(state_.pushPressed, 1u);
  Tick(0, 7.0f, 127, 0);
  EXPECT_EQ(state_.pushPressed, static_cast<uint32_t>(kPressRepeat));
}

TEST_F(UpdateInputTest, ClearingLeavesNoEdgeForAButtonStillDown) {
  Tick(hal::kPadB | hal::kPadLeft, 1.0f, 127, 0, 50, 50);
  GetKeyboardInput()->down['W'] = 1;
  Tick(hal::kPadB | hal::kPadLeft, 1.0f, 127, 0, 50, 50);
  MouseInput* m = GetMouseInput();
  ASSERT_EQ(m->pointerMode, 1);
  m->current = {300, 200, 120, {0, 1, 0, 0, 0, 0, 0, 0}};
  m->incoming = m->current;

  ClearInputState(state_, mask_);
  EXPECT_EQ(mask_, 0);
  EXPECT_EQ(state_.buttons, kGameEast | kGameLeft);  // the edge base stays
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(state_.pressed[i], 0);
    EXPECT_EQ(state_.held[i], 0);
    EXPECT_EQ(state_.holdTimer[i], 1.0f);
    EXPECT_EQ(state_.lastHold[i], i < 8 ? 1.0f : 0.0f);
  }
  EXPECT_EQ(state_.dirHeld[kDirLeft], 0);
  EXPECT_EQ(state_.leftX, 0);
  EXPECT_EQ(state_.rightX, 50);  // the right stick stays
  EXPECT_EQ(GetKeyboardInput()->down['W'], 0);
  EXPECT_EQ(GetKeyboardInput()->held['W'], 0);
  // Mouse buttons and wheel go; the pointer stays where the cursor is, in pointer mode.
  EXPECT_EQ(m->current.button[1], 0);
  EXPECT_EQ(m->incoming.button[1], 0);
  EXPECT_EQ(m->current.wheel, 0);
  EXPECT_EQ(m->pointerMode, 1);
  EXPECT_EQ(m->current.x, 300);
  EXPECT_EQ(m->incoming.y, 200);

  Tick(hal::kPadB | hal::kPadLeft, 1.0f);
  EXPECT_EQ(state_.pressed[kBtnEast], 0);
  EXPECT_EQ(state_.pressed[kBtnLeft], 0);
  EXPECT_EQ(state_.held[kBtnEast], 1);
  EXPECT_EQ(state_.menuTriggerMask, 0u);
  EXPECT_EQ(state_.dirPressed[kDirLeft], 0u);
  EXPECT_EQ(GetKeyboardInput()->held['W'], 0);
}

TEST_F(UpdateInputTest, ResetStickTimersMakesEverythingHeldAndNothingPressed) {
  for (int i = 0; i < 13; ++i) Tick(hal::kPadA, 1.0f, 127, 0);
  ResetStickTimers(state_, mask_);
  EXPECT_EQ(mask_, 0);
  EXPECT_EQ(state_.menuTriggerMask, 0u);
  EXPECT_EQ(state_.holdTimer[kTimSouth], 12.5f);
  EXPECT_EQ(state_.dirHoldTimer[kDirRight], 12.5f);
  EXPECT_EQ(state_.dirHeld[kDirRight], 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(state_.pressed[i], 0);
    EXPECT_EQ(state_.held[i], 1);
  }
  EXPECT_EQ(state_.leftX, 1);
  EXPECT_EQ(state_.leftY, 1);
  EXPECT_EQ(state_.pushActive, 1u);
  // Still held: the next tick pulses at once instead of starting over.
  Tick(hal::kPadA, 1.5f);
  EXPECT_EQ(state_.pressed[kBtnSouth], kPressRepeat);
}

TEST_F(UpdateInputTest, KeyCountersAndRepeatTimingFollowTheFrameRate) {
  struct Case {
    double average;
    int32_t interval, delay;
  } cases[] = {
      {1.0 / 30.0, 3, 8}, {1.0 / 60.0, 6, 16}, {1.0 / 120.0, 12, 32}, {1.0 / 240.0, 24, 64},
      {0.0, 3, 8},  // no measurement yet
      {1e-12, 3 << 11, 8 << 11},  // absurd rates stay bounded
  };
  for (const Case& c : cases) {
    GetFrameTimer()->average = c.average;
    Tick(0);
    EXPECT_EQ(GetInputDeviceState()->repeatInterval, c.interval) << c.average;
    EXPECT_EQ(GetInputDeviceState()->repeatDelay, c.delay) << c.average;
  }
  KeyboardInput* k = GetKeyboardInput();
  k->down['W'] = 1;
  for (int i = 0; i < 3; ++i) Tick(0, 0.25f);
  EXPECT_EQ(k->held['W'], 3);
  EXPECT_EQ(k->heldPrev['W'], 2);
  EXPECT_EQ(k->tickSeconds, 0.25f);
  k->down['W'] = 0;
  Tick(0);
  EXPECT_EQ(k->held['W'], 0);
  EXPECT_EQ(k->heldPrev['W'], 3);
}

TEST_F(UpdateInputTest, TheTickShiftsMouseAndPad) {
  GetMouseInput()->incoming.button[2] = 1;
  Tick(hal::kPadY, 1.0f, 0, 127);
  EXPECT_EQ(GetMouseInput()->current.button[2], 1);
  EXPECT_EQ(GetPadInput()->current.buttons, hal::kPadY);
  Tick(0);
  EXPECT_EQ(GetPadInput()->previous.buttons, hal::kPadY);
  EXPECT_EQ(GetMouseInput()->previous.button[2], 1);
}

// ---- Pointer gestures ----

struct RegionHit {
  uint32_t id;
  int64_t value;
  int32_t kind, state;
};
std::vector<RegionHit> g_hits;
void RecordHit(uint32_t id, int64_t value, int32_t kind, int32_t state, int32_t) {
  g_hits.push_back({id, value, kind, state});
}

class PointerTest : public UpdateInputTest {
 protected:
  void SetUp() override {
    UpdateInputTest::SetUp();
    GestureRecogniserInit(rec_);
    GestureRecogniserStart(rec_);
    InitPointerControl(pointer_, &rec_);
    pointer_.callback = RecordHit;
    g_hits.clear();
    GetGameWindow()->appActive = 1;
  }
  void TearDown() override {
    ReleasePointerRegions(pointer_);
    ListMenuRelease(-1);
    GetGameWindow()->appActive = 0;
    UpdateInputTest::TearDown();
  }
  void PointerTick(double ms = 16.0) {
    clock_.AdvanceMs(ms);
    UpdatePointer(pointer_, 0, state_);
  }
  PointerRegion* Rect(int32_t id, float l, float t, float r, float b, uint8_t kinds) {
    AddPointerRegion(pointer_, id);
    PointerRegion* region = FindPointerRegion(pointer_, id);
    region->enabled = 1;
    region->contact = kPointerAnyContact;
    region->v[0] = l;
    region->v[1] = t;
    region->v[2] = r;
    region->v[3] = b;
    region->kinds = kinds;
    region->userValue = id * 100;
    return region;
  }

  GestureRecogniser rec_{};
  PointerControl pointer_{};
};

TEST_F(PointerTest, WithoutContactsNothingHappensAndIgnoredTicksCountDown) {
  Rect(1, 0, 0, 1920, 1080, kPointerTap | kPointerPress | kPointerDrag | kPointerPinch);
  SetPointerIgnoreTicks(pointer_, 2);
  for (int i = 0; i < 5; ++i) PointerTick();
  EXPECT_EQ(pointer_.ignoreTicks, 0);
  EXPECT_EQ(pointer_.pressState, 0);
  EXPECT_EQ(pointer_.dragState, 0);
  EXPECT_EQ(pointer_.pinchState, 0);
  EXPECT_EQ(pointer_.hitThisTick, 0);
  EXPECT_TRUE(g_hits.empty());
  EXPECT_EQ(state_.swipeDirection, 0u);
  EXPECT_EQ(state_.touchHalf, 0u);

  pointer_.pointerInUse = 1;
  state_.held[kBtnStart] = 1;
  PointerTick();
  EXPECT_EQ(pointer_.pointerInUse, 0);
}

TEST_F(PointerTest, ATapReachesTheNearestRegionThatTakesTaps) {
  Rect(1, 0, 0, 1920, 1080, kPointerTap);
  Rect(2, 900, 500, 1000, 600, kPointerTap);  // centre nearer the tap
  rec_.touch[0] = {1, 940.0f, 540.0f};
  PointerTick();
  rec_.touch[0].pressed = 0;
  PointerTick();
  EXPECT_TRUE(g_hits.empty());  // a second tap may still follow
  PointerTick(300);
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(g_hits[0].id, 2u);
  EXPECT_EQ(g_hits[0].value, 200);
  EXPECT_EQ(g_hits[0].kind, kPointerTap);
  EXPECT_EQ(pointer_.tapNow, 1);
  EXPECT_EQ(pointer_.hitRegion, 2);
  EXPECT_NEAR(pointer_.tapX, 940.5f, 1.0f);
}

TEST_F(PointerTest, TheBackslashKeyStandsInForTwoContactsAndMarkedRegionsGo) {
  PointerRegion* circle = Rect(7, 960, 540, 0, 50, kPointerPinch);
  circle->shape = 1;
  PointerRegion* doomed = Rect(8, 0, 0, 1920, 1080, kPointerPinch);
  doomed->deleteMark = 1;
  GetKeyboardInput()->down[0xDC] = 1;
  PointerTick();
  EXPECT_EQ(pointer_.pinchState, 1);
  EXPECT_EQ(pointer_.pinchStart[0], pointer_.pinch[0]);
  // (480, 270) mirrored about the centre and moved out by 1 %.
  EXPECT_EQ(pointer_.pinch[0], static_cast<int32_t>(960.0f + 480.0f * 1.01f));
  EXPECT_EQ(pointer_.pinch[2], static_cast<int32_t>(540.0f + 270.0f * 1.01f));
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(g_hits[0].id, 7u);
  EXPECT_EQ(g_hits[0].kind, kPointerPinch);
  EXPECT_EQ(FindPointerRegion(pointer_, 8), nullptr);
  PointerTick();
  EXPECT_EQ(pointer_.pinchState, 2);
  GetKeyboardInput()->down[0xDC] = 0;
  PointerTick();
  EXPECT_EQ(pointer_.pinchState, 3);
  PointerTick();
  EXPECT_EQ(pointer_.pinchState, 0);
}

}  // namespace
