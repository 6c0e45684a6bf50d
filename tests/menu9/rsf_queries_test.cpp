// The player's answers to command handlers: buttons with their pairs and blocks, the repeat
// rhythm, the pointer and two-touch block, the camera's values.
#include <gtest/gtest.h>

#include <cmath>

#include "rsf_fixture.h"

namespace {

RsbWriter Empty() {
  RsbWriter w;
  w.timelines[0].length = 10;
  return w;
}

struct Held {
  int32_t button, count;
};

TEST(RsfQueries, ButtonsWithTheirPartnersAndBlocks) {
  Played p(Empty());
  RsfContext& c = *p.player.context;
  struct Case {
    const char* what;
    std::vector<Held> held;
    uint32_t flags;
    int32_t button;
    bool pressed, down;
  };
  const Case cases[] = {
      {"own first frame", {{5, 1}}, 0, 5, true, true},
      {"own held on", {{5, 9}}, 0, 5, false, true},
      {"nothing held", {}, 0, 5, false, false},
      {"12's first frame answers for 0", {{12, 1}}, 0, 0, true, true},
      {"0's first frame answers for 12", {{0, 1}}, 0, 12, true, true},
      // While any of 0-3 is held, 0-3 take no partner unless flag 0x8 asks for them.
      {"no partner while 1 is held", {{1, 3}, {12, 1}}, 0, 0, false, false},
      {"flag 0x8 keeps the partner", {{1, 3}, {12, 1}}, 0x8, 0, true, true},
      // A held partner and flag 0x10 with button 4 held: false.
      {"blocked by 0x10 and button 4", {{12, 1}, {4, 2}}, 0x10, 0, false, false},
      {"0x10 without button 4", {{12, 1}}, 0x10, 0, true, true},
      {"0x80 and button 6", {{0, 1}, {6, 1}}, 0x80, 12, false, false},
      {"no partner held: no block", {{0, 1}, {6, 1}}, 0x80, 0, true, true},
      {"index past the buttons", {{5, 1}}, 0, 26, false, false},
      {"negative index", {{5, 1}}, 0, -1, false, false},
  };
  for (const Case& k : cases) {
    p.player.ClearButtons();
    p.runtime->flags = k.flags;
    for (const Held& h : k.held) c.held[h.button] = h.count;
    EXPECT_EQ(p.player.ButtonPressed(k.button), k.pressed) << k.what;
    EXPECT_EQ(p.player.ButtonHeld(k.button), k.down) << k.what;
  }
  p.runtime->flags = 0;
}

TEST(RsfQueries, RepeatRhythmAndTriggers) {
  Played p(Empty());
  RsfContext& c = *p.player.context;
  const std::pair<int32_t, int32_t> rhythm[] = {{0, 0}, {1, 1}, {2, 0}, {13, 0}, {14, 2},
                                                {15, 0}, {16, 0}, {17, 3}, {20, 3}, {21, 0}};
  for (const auto& [count, answer] : rhythm) {
    c.held[8] = count;
    EXPECT_EQ(p.player.ButtonRepeat(8), answer) << count;
  }
  // For 0-3 the block applies whatever the partner's count.
  p.player.ClearButtons();
  c.held[2] = 1;
  c.held[5] = 1;
  p.runtime->flags = 0x20;
  EXPECT_EQ(p.player.ButtonRepeat(2), 0);
  EXPECT_TRUE(p.player.ButtonPressed(2));
  p.runtime->flags = 0;
  c.trigger[3] = 1;
  c.triggerRow2[3] = 1;
  EXPECT_TRUE(p.player.ButtonTriggered(3));
  p.player.ClearButtons();
  EXPECT_FALSE(p.player.ButtonTriggered(3));
  EXPECT_EQ(c.held[2], 0);
  EXPECT_EQ(c.triggerRow2[3], 0);
}

TEST(RsfQueries, PointerAndTwoTouches) {
  Played p(Empty());
  RsfDrawRecord::Pointer& ptr = p.draw.pointer;
  p.player.SetInputWord(7);
  EXPECT_EQ(p.player.context->input[0], 7);
  p.player.context->input[1] = 42;
  // Without a count every answer is its zero.
  EXPECT_FALSE(p.player.PointerDown());
  EXPECT_FALSE(p.player.PointerActive());
  EXPECT_EQ(p.player.PointerWord(), 0);
  ptr.positions[1][0] = 300.9f;
  EXPECT_EQ(p.player.PointerPosition(1, 0), 0);
  ptr.count = 1;
  ptr.state = 2;
  EXPECT_FALSE(p.player.PointerDown());
  EXPECT_EQ(p.player.PointerWord(), 42);
  EXPECT_EQ(p.player.PointerPosition(1, 0), 300);
  EXPECT_EQ(p.player.PointerPosition(3, 0), 0);
  ptr.state = 1;
  EXPECT_TRUE(p.player.PointerDown());
  ptr.count = -1;
  EXPECT_TRUE(p.player.PointerReleased());
  EXPECT_FALSE(p.player.PointerFurther());
  // Two touches: none while the index is negative.
  const float first[4] = {100, 200, 50, 50}, second[4] = {50, 250, 50, 50}, moves[4] = {3, 0, 4, 0};
  std::copy(first, first + 4, ptr.first);
  std::copy(second, second + 4, ptr.second);
  std::copy(moves, moves + 4, ptr.moves);
  ptr.touchState = 1;
  EXPECT_FALSE(p.player.TwoTouch());
  EXPECT_EQ(p.player.PinchRatio(), 0.0f);
  EXPECT_EQ(p.player.TouchMovement(), 0.0f);
  ptr.touchIndex = 0;
  EXPECT_TRUE(p.player.TwoTouch());
  EXPECT_FLOAT_EQ(p.player.TouchMovement(), 5.0f);
  EXPECT_FLOAT_EQ(p.player.PinchRatio(), 2.0f);
  EXPECT_FLOAT_EQ(p.player.TouchCentre(0), 150.0f);
  EXPECT_FLOAT_EQ(p.player.TouchCentre(1), 50.0f);
  // Two points at one place: the ratio's divisor stays at least 0.001.
  std::fill(ptr.first, ptr.first + 4, 10.0f);
  EXPECT_FLOAT_EQ(p.player.PinchRatio(), 200.0f / 0.001f);
}

TEST(RsfQueries, CameraValuesAreZeroWithoutTheCamera) {
  Played p(Empty());
  RsfCameraValues none = p.player.CameraValues();
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.floats[3], 0.0f);
  p.runtime->cameraValues = [](RsfCameraValues* out) {
    out->value = 3;
    out->floats[2] = 1.5f;
    return true;
  };
  const RsfCameraValues got = p.player.CameraValues();
  EXPECT_EQ(got.value, 3);
  EXPECT_EQ(got.floats[2], 1.5f);
}

}  // namespace
