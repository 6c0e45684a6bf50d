#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/button_glyphs.h"
#include "platform/pad_state.h"
#include "input_fixture.h"

namespace {

class BindingsTest : public InputLayerTest {
 public:
  void SetUp() override {
    InputLayerTest::SetUp();
    InitInputState(pad_);
    ResetPadBindings(bindings_, &pad_);
    SetGamePadBindings(&bindings_);
    GetInputDeviceState()->repeatInterval = 6;
    GetInputDeviceState()->repeatDelay = 16;
  }

  void Press(int32_t button, uint8_t pressed) {
    pad_.held[button] = 1;
    pad_.pressed[button] = pressed;
  }

  PadState pad_{};
  PadBindings bindings_{};
};

TEST_F(BindingsTest, CheckActionAcrossModesAndDevices) {
  // Action 100: mouse left, Enter, pad slot 0 (east face).
  struct Case {
    const char* name;
    std::function<void(BindingsTest&)> input;
    int32_t held, pressed, repeat;
  } cases[] = {
      {"nothing", [](BindingsTest&) {}, 0, 0, 0},
      {"click", [](BindingsTest&) { GetMouseInput()->current.button[1] = 1; }, 1, 1, 0},
      {"mouse held",
       [](BindingsTest&) { GetMouseInput()->current.button[1] = GetMouseInput()->previous.button[1] = 1; }, 1, 0, 0},
      {"Enter first tick", [](BindingsTest& t) { t.HoldKey(13, 1); }, 1, 1, 1},
      {"Enter held", [](BindingsTest& t) { t.HoldKey(13, 5); }, 1, 0, 0},
      {"Enter at the repeat delay", [](BindingsTest& t) { t.HoldKey(13, 16); }, 1, 0, 1},
      {"Enter between repeats", [](BindingsTest& t) { t.HoldKey(13, 21); }, 1, 0, 0},
      {"Enter on a repeat", [](BindingsTest& t) { t.HoldKey(13, 22); }, 1, 0, 1},
      {"pad east pressed", [](BindingsTest& t) { t.Press(kBtnEast, kPressNew); }, 1, 1, 0},
      {"pad east repeat pulse", [](BindingsTest& t) { t.Press(kBtnEast, kPressRepeat); }, 1, 0, 0},
      {"pad east held", [](BindingsTest& t) { t.Press(kBtnEast, 0); }, 1, 0, 0},
      {"another pad button", [](BindingsTest& t) { t.Press(kBtnSouth, kPressNew); }, 0, 0, 0},
      {"another key", [](BindingsTest& t) { t.HoldKey('W', 1); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetInputDevices();
    GetInputDeviceState()->repeatInterval = 6;
    GetInputDeviceState()->repeatDelay = 16;
    InitInputState(pad_);
    c.input(*this);
    const ActionBindings& b = GetActionBindings();
    EXPECT_EQ(CheckAction(b, 100, kCheckHeld), c.held);
    EXPECT_EQ(CheckAction(b, 100, kCheckPressed), c.pressed);
    EXPECT_EQ(CheckAction(b, 100, kCheckRepeat), c.repeat);
  }
}

TEST_F(BindingsTest, AClickBelongsToTheRegionsWhileAGroupIsActive) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  r.enabled = 1;
  ClickRegionAdd(10, {0, 1}, MouseMenuItem{0, 0, 10, 10, [](const MouseMenuItemID&, const MouseMenuItem&) {}, 1});
  ClickRegionActivate(10, true);
  GetMouseInput()->current.button[1] = 1;
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 0);
  EXPECT_EQ(CheckAction(GetActionBindings(), 132, kCheckPressed), 0);  // also on mouse left
  HoldKey(13, 1);
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 1);
  // The right button is not the click.
  GetMouseInput()->current.button[2] = 1;
  EXPECT_EQ(CheckAction(GetActionBindings(), 101, kCheckPressed), 1);
  ClickRegionDeactivateAll(false);
  HoldKey(13, 0);
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 1);
}

TEST_F(BindingsTest, ConfirmAndCancelSlotsFollowRowZero) {
  Press(kBtnEast, kPressNew);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 1);
  EXPECT_EQ(IsPadTriggered(bindings_, 13, 0), 0);
  InitInputState(pad_);
  Press(kBtnSouth, kPressNew);
  EXPECT_EQ(IsPadTriggered(bindings_, 13, 0), 1);
  EXPECT_EQ(IsPadHeld(bindings_, 13, 0), 1);

  // Swapped by the player: 12 on the south face, 13 on the east face (the game context keeps
  // row 0 and the actions' pad slots together).
  std::map<int32_t, KeyMapping> swapped;
  swapped[100] = {1, 13, 3};
  swapped[101] = {2, 27, 0};
  RebuildActionBindings(swapped);
  bindings_.rows[0][12] = 3;
  bindings_.rows[0][13] = 0;
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 1);
  EXPECT_EQ(IsPadTriggered(bindings_, 13, 0), 0);
  InitInputState(pad_);
  Press(kBtnEast, kPressNew);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 0);
  EXPECT_EQ(IsPadTriggered(bindings_, 13, 0), 1);
  InitInputState(pad_);
  Press(kBtnSouth, kPressNew);

  // Other slots are redirected only when asked.
  bindings_.rows[0][2] = 3;
  EXPECT_EQ(IsPadTriggered(bindings_, 2, 0), 0);
  EXPECT_EQ(IsPadTriggered(bindings_, 2, 1), 1);
  // A repeat pulse reads 3 here and is no press for CheckAction.
  InitInputState(pad_);
  Press(kBtnSouth, kPressRepeat);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), kPressRepeat);
  EXPECT_EQ(IsPadRepeated(bindings_, 12), kPressRepeat);
  EXPECT_EQ(CheckAction(GetActionBindings(), 0, kCheckPressed), 0);  // action 0: pad slot 3
  EXPECT_EQ(CheckAction(GetActionBindings(), 0, kCheckHeld), 1);

  // Targets outside the pad inputs, and slots outside the table, read as nothing.
  bindings_.rows[0][12] = 47;
  EXPECT_EQ(IsPadHeld(bindings_, 12, 0), 0);
  bindings_.rows[0][12] = -1;
  EXPECT_EQ(IsPadHeld(bindings_, 12, 0), 0);
  EXPECT_EQ(IsPadHeld(bindings_, -5, 1), 0);
  EXPECT_EQ(IsPadTriggered(bindings_, 500, 1), 0);
}

TEST_F(BindingsTest, VirtualSlotsReadTheirOwnState) {
  struct Case {
    const char* name;
    std::function<void(PadState&)> input;
    int32_t slot, triggered, held;
  } cases[] = {
      {"double push", [](PadState& s) { s.pushPressed = 1, s.pushActive = 1; }, 28, 1, 1},
      {"swipe up", [](PadState& s) { s.swipeDirection = 1, s.swipePressed = 1, s.swipeHeld = 1; }, 29, 1, 1},
      {"swipe up asked as down", [](PadState& s) { s.swipeDirection = 1, s.swipePressed = 1, s.swipeHeld = 1; },
       30, 0, 0},
      {"Back on the left half, new contact",
       [](PadState& s) { s.touchHalf = 1, s.touchNew = 1, s.held[kBtnBack] = 1; }, 26, 1, 1},
      {"Back on the left half asked as right", [](PadState& s) { s.touchHalf = 1, s.held[kBtnBack] = 1; }, 27, 0, 0},
      {"Back on the right half, old contact",
       [](PadState& s) { s.touchHalf = 2, s.held[kBtnBack] = 1, s.pressed[kBtnBack] = 0; }, 36, 0, 1},
      {"L1 through slot 22", [](PadState& s) { s.held[kBtnL1] = 1, s.pressed[kBtnL1] = 1; }, 22, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitInputState(pad_);
    c.input(pad_);
    EXPECT_EQ(IsPadTriggered(bindings_, c.slot, 0), c.triggered);
    EXPECT_EQ(IsPadHeld(bindings_, c.slot, 0) != 0, c.held != 0);
  }
}

TEST_F(BindingsTest, AnIdlePadFallsBackToTheKeyboard) {
  // Slot 12 -> action 100 (Enter), slot 13 -> action 101 (Esc).
  HoldKey(13, 1);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 1);
  HoldKey(13, 2);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 0);
  EXPECT_EQ(IsPadHeld(bindings_, 12, 0), 1);
  HoldKey(27, 9);
  EXPECT_EQ(IsPadHeld(bindings_, 13, 0), 1);
  // While the pad input is held the keyboard is not asked.
  Press(kBtnSouth, 0);
  HoldKey(27, 1);
  EXPECT_EQ(IsPadTriggered(bindings_, 13, 0), 0);
  InitInputState(pad_);

  // D-pad slots: the movement keys count when newly down, and repeat on the key timing.
  HoldKey('A', 1);
  EXPECT_EQ(IsPadHeld(bindings_, 8, 0), 1);
  EXPECT_EQ(IsPadHeldOrKeyDown(bindings_, 8), 1);
  EXPECT_EQ(IsPadRepeated(bindings_, 8), 1);
  HoldKey('A', 2);
  EXPECT_EQ(IsPadHeld(bindings_, 8, 0), 0);
  EXPECT_EQ(IsPadRepeated(bindings_, 8), 0);
  HoldKey('A', 16);
  EXPECT_EQ(IsPadRepeated(bindings_, 8), 1);
  HoldKey('A', 0);
  pad_.dirPressed[kDirLeft] = kPressRepeat;
  EXPECT_EQ(IsPadRepeated(bindings_, 8), kPressRepeat);
  pad_.rstickPressed[kDirUp] = 1;
  EXPECT_EQ(IsPadRepeated(bindings_, 20), 1);
  EXPECT_EQ(IsPadRepeated(bindings_, 21), 0);
  // Without the game's record a pad query still answers to the keys.
  SetGamePadBindings(nullptr);
  HoldKey(13, 1);
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 1);
}

TEST_F(BindingsTest, APadSlotBoundToAFallbackSlotDoesNotRecurse) {
  // settings.xml is the player's file: action 100 on pad slot 12 makes the fallback of slot 12
  // ask action 100 again.
  std::map<int32_t, KeyMapping> mapping;
  mapping[100] = {13, -1, 12};
  mapping[101] = {27, -1, 13};
  RebuildActionBindings(mapping);
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 0);
  HoldKey(13, 1);
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 1);
  EXPECT_EQ(IsPadTriggered(bindings_, 12, 0), 1);
  HoldKey(13, 0);
  Press(kBtnEast, kPressNew);  // slot 12 -> row 0 -> east
  EXPECT_EQ(CheckAction(GetActionBindings(), 100, kCheckPressed), 1);
  EXPECT_EQ(CheckAction(GetActionBindings(), 101, kCheckPressed), 0);
}

TEST_F(BindingsTest, SticksScaleOutsideTheDeadZoneAndFallBackToKeys) {
  bindings_.leftDeadZone = 27;
  pad_.leftX = 100;
  pad_.leftY = -100;
  EXPECT_EQ(GetLeftStickX(bindings_), 92);  // 73 / 100 x 127
  EXPECT_EQ(GetLeftStickY(bindings_), -92);
  pad_.leftX = 27;
  pad_.leftY = 0;
  EXPECT_EQ(GetLeftStickX(bindings_), 0);
  HoldKey('W', 3);
  EXPECT_EQ(GetLeftStickY(bindings_), -127);
  HoldKey('S', 1);
  EXPECT_EQ(GetLeftStickY(bindings_), 0);
  HoldKey('D', 1);
  EXPECT_EQ(GetLeftStickX(bindings_), 127);
  pad_.rightX = 127;
  pad_.rightY = 10;
  bindings_.rightDeadZone = 10;
  EXPECT_EQ(GetRightStickX(bindings_), 127);
  EXPECT_EQ(GetRightStickY(bindings_), 0);  // no key fallback
}

TEST_F(BindingsTest, TheTableStartsFromTheDefaultsAndTakesTheSettings) {
  ActionKeys k = ActionBindingsAt(100);
  EXPECT_EQ(k.key1, 1);
  EXPECT_EQ(k.key2, 13);
  EXPECT_EQ(k.padSlot, 0);
  EXPECT_EQ(ActionBindingsAt(5).key1, -1);     // not in the table
  EXPECT_EQ(ActionBindingsAt(195).key1, -1);   // out of range
  EXPECT_EQ(ActionBindingsAt(187).padSlot, 17);
  EXPECT_EQ(GetActionBindings().current.size(), 96u);
  EXPECT_EQ(CheckAction(GetActionBindings(), 195, kCheckHeld), 0);
  // "No key" bindings do not answer to a key byte left at code 0.
  HoldKey(0, 1);
  EXPECT_EQ(ActionBindingsKey1(169), 0);
  EXPECT_EQ(CheckAction(GetActionBindings(), 169, kCheckPressed), 0);
  HoldKey(0, 0);

  std::map<int32_t, KeyMapping> mapping;
  mapping[110] = {38, -1, 10};  // up arrow for "forward"
  mapping[5] = {50, 51, 2};
  mapping[300] = {50, 51, 2};   // stored, but past the action range
  RebuildActionBindings(mapping);
  const ActionBindings& b = GetActionBindings();
  EXPECT_EQ(ActionBindingsKey1(110), 38);
  EXPECT_EQ(ActionBindingsPadSlot(110), 10);
  EXPECT_EQ(b.defaults.at(110).key1, 'W');
  EXPECT_EQ(b.current.at(5).rebindable, 0);
  EXPECT_EQ(ActionBindingsAt(5).key2, 51);
  EXPECT_EQ(ActionBindingsAt(300).key1, -1);
  EXPECT_EQ(b.defaults.count(5), 0u);
}

// Whether a rebinding rebuilt the help-glyph overlay: the test empties the built overlay's
// placements, which only a rebuild fills again.
bool OverlayRebuiltSinceEmptied() { return !GetPlatformArea().helpGlyphOverlay.placements.empty(); }
void EmptyOverlay() { GetPlatformArea().helpGlyphOverlay.placements.clear(); }

TEST_F(BindingsTest, OnlyRebindableActionsChangeAndTheGlyphsFollow) {
  // An overlay nobody used is not built by a rebinding.
  ActionBindingsSet(110, {38, 40, 10}, 1);
  EXPECT_FALSE(GetPlatformArea().helpGlyphOverlayBuilt);
  RebuildActionBindings({});
  GetHelpGlyphOverlay(0);
  EmptyOverlay();
  ActionBindingsSet(100, {65, 66, 5}, 7);  // not rebindable
  EXPECT_EQ(ActionBindingsKey1(100), 1);
  EXPECT_FALSE(OverlayRebuiltSinceEmptied());
  ActionBindingsSet(5, {65, 66, 5}, 7);  // unknown
  EXPECT_EQ(ActionBindingsKey1(5), -1);

  ActionBindingsSet(110, {38, 40, 10}, 2);
  EXPECT_EQ(ActionBindingsAt(110).key2, 40);
  EXPECT_EQ(ActionBindingsKey1(110), 'W');
  EXPECT_FALSE(OverlayRebuiltSinceEmptied());
  ActionBindingsSet(110, {38, 40, 10}, 1);
  EXPECT_EQ(ActionBindingsKey1(110), 38);
  EXPECT_TRUE(OverlayRebuiltSinceEmptied());
  EmptyOverlay();
  ActionBindingsSet(110, {38, 40, 10}, 4);
  EXPECT_EQ(ActionBindingsPadSlot(110), 10);
  EXPECT_TRUE(OverlayRebuiltSinceEmptied());
  EXPECT_EQ(GetActionBindings().defaults.at(110).key1, 'W');

  std::map<int32_t, KeyMapping> saved;
  ActionBindingsCollectRebindable(saved);
  EXPECT_EQ(saved.count(100), 0u);
  ASSERT_EQ(saved.count(110), 1u);
  EXPECT_EQ(saved[110].key1, 38);
  EXPECT_EQ(saved[110].key2, 40);
  EXPECT_EQ(saved.size(), 38u);
}

TEST_F(BindingsTest, PadBitsAndActivityGroups) {
  EXPECT_EQ(GetPadButtonBit(bindings_, 3, 0), 0x2u);
  EXPECT_EQ(GetPadButtonBit(bindings_, 28, 0), 0x40000000u);
  EXPECT_EQ(GetPadButtonBit(bindings_, 47, 0), 0u);
  // Slot 12 picks row 2 (spare, -1) until row 1 holds a key for it.
  EXPECT_EQ(GetPadButtonBit(bindings_, 12, 0), 0u);
  bindings_.rows[1][12] = 13;
  EXPECT_EQ(GetPadButtonBit(bindings_, 12, 0), 0x8u);
  bindings_.rows[0][12] = -1;
  EXPECT_EQ(GetPadButtonBit(bindings_, 12, 0), 0u);  // row 1's key code 13 is no pad slot here
  bindings_.rows[1][12] = 3;
  EXPECT_EQ(GetPadButtonBit(bindings_, 12, 0), 0x2u);

  struct Case {
    const char* name;
    std::function<void(PadState&)> input;
    uint32_t answering;  // the groups that see it
  } cases[] = {
      {"face", [](PadState& s) { s.held[kBtnNorth] = 1; }, 1},
      {"shoulder", [](PadState& s) { s.held[kBtnR2] = 1; }, 2},
      {"Start", [](PadState& s) { s.held[kBtnStart] = 1; }, 4},
      {"D-pad", [](PadState& s) { s.held[kBtnDown] = 1; }, 8},
      {"left stick", [](PadState& s) { s.leftY = 5; }, 16},
      {"right stick", [](PadState& s) { s.rightX = -5; }, 32},
  };
  for (const Case& c : cases) {
    InitInputState(pad_);
    c.input(pad_);
    for (uint32_t g = 1; g <= 32; g <<= 1)
      EXPECT_EQ(IsAnyInputActive(bindings_, g), g == c.answering ? 1 : 0) << c.name << " group " << g;
  }
  InitInputState(pad_);
  EXPECT_EQ(IsAnyInputActive(bindings_, 63), 0);
  HoldKey(200, 1);
  EXPECT_EQ(IsAnyInputActive(bindings_, 0), 1);
  HoldKey(200, 0);
  GetMouseInput()->current.button[6] = 1;
  EXPECT_EQ(IsAnyInputActive(bindings_, 0), 1);
}

TEST_F(BindingsTest, FixedLookups) {
  EXPECT_EQ(PadSlotToAction(12), 100);
  EXPECT_EQ(PadSlotToAction(46), 114);
  EXPECT_EQ(PadSlotToAction(0), -1);
  EXPECT_EQ(DpadSlotKey(8, 0), 'A');
  EXPECT_EQ(DpadSlotKey(11, 0), 'S');
  EXPECT_EQ(DpadSlotKey(11, 1), -1);
  EXPECT_EQ(DpadSlotKey(12, 0), -1);
  // Reset: identity except 12, 13 and the unused slots.
  EXPECT_EQ(bindings_.rows[0][0], 0);
  EXPECT_EQ(bindings_.rows[0][48], 48);
  EXPECT_EQ(bindings_.rows[0][12], 0);
  EXPECT_EQ(bindings_.rows[0][13], 3);
  EXPECT_EQ(bindings_.rows[0][18], -1);
  EXPECT_EQ(bindings_.rows[0][52], -1);
  EXPECT_EQ(bindings_.rows[1][0], -1);
  EXPECT_EQ(bindings_.flags[0], 1);
  EXPECT_EQ(bindings_.padState, &pad_);
}

}  // namespace
