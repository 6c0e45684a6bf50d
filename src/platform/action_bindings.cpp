#include "platform/action_bindings.h"

#include <cstring>
#include <mutex>

#include "platform/button_glyphs.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "platform/platform_area.h"
#include "platform/settings.h"

namespace {

struct DefaultRow {
  int32_t action, key1, key2, padSlot, rebindable;
};

// Key codes are virtual-key codes; 1, 2, 4 are the mouse buttons; 151..157 only pick glyphs.
constexpr DefaultRow kDefaults[] = {
    {0, 13, -1, 3, 0},     {8, 69, -1, 5, 0},     {9, 81, -1, 4, 0},      {10, 90, -1, 7, 0},
    {11, 70, -1, 6, 0},    {17, 153, -1, 14, 0},  {30, 1, -1, 0, 0},      {38, 88, -1, 1, 0},
    {100, 1, 13, 0, 0},    {101, 2, 27, 3, 0},    {102, 73, -1, 2, 0},    {103, 70, -1, 6, 1},
    {104, 32, -1, 3, 1},   {105, 4, -1, 1, 1},    {106, 153, -1, 48, 1},  {107, 81, -1, 2, 1},
    {108, 82, -1, -1, 1},  {109, 151, -1, 47, 0}, {110, 87, -1, 47, 1},   {111, 83, -1, 47, 1},
    {112, 65, -1, 47, 1},  {113, 68, -1, 47, 1},  {114, 162, -1, -1, 1},  {115, 152, 152, 48, 0},
    {116, 88, -1, 17, 1},  {117, 90, -1, 7, 1},   {118, 90, -1, 7, 1},    {119, 67, -1, 10, 1},
    {120, 77, -1, 8, 1},   {121, 4, -1, 1, 0},    {122, 70, -1, 6, 0},    {123, 70, -1, 6, 0},
    {124, 90, -1, 7, 0},   {125, 72, -1, 16, 0},  {126, 74, -1, -1, 1},   {127, 49, -1, 0, 1},
    {128, 50, -1, 3, 1},   {129, 51, -1, 2, 1},   {130, 52, -1, 1, 1},    {131, 53, -1, 4, 1},
    {132, 1, -1, 0, 1},    {133, 2, -1, 4, 1},    {134, 160, -1, 4, 1},   {135, 84, -1, 14, 1},
    {136, 157, -1, 5, 1},  {137, 73, -1, 9, 1},   {138, 71, -1, 16, 1},   {139, 39, -1, 9, 0},
    {140, 81, -1, 2, 0},   {141, 9, -1, 11, 1},   {142, 151, -1, 48, 0},  {143, 69, -1, 5, 1},
    {144, 81, -1, 2, 1},   {145, 86, -1, 5, 0},   {146, 72, -1, -1, 1},   {147, 153, -1, 48, 0},
    {148, 153, -1, 14, 0}, {149, 153, -1, 15, 0}, {150, 155, -1, 51, 0},  {151, 156, -1, 52, 0},
    {152, 160, -1, 1, 0},  {153, 153, -1, 47, 0}, {154, 153, -1, 47, 0},  {155, 164, -1, 14, 1},
    {156, 84, -1, 15, 1},  {157, 86, -1, 17, 1},  {158, 9, -1, 2, 0},     {159, 76, -1, 10, 1},
    {160, 78, -1, -1, 1},  {161, 32, -1, 2, 0},   {162, 72, -1, 17, 0},   {163, 67, -1, 2, 0},
    {164, 160, -1, -1, 0}, {165, 13, -1, 0, 0},   {166, 67, -1, 2, 0},    {167, 90, -1, 7, 0},
    {168, 70, -1, 6, 0},   {169, 0, -1, 0, 0},    {170, 0, -1, 3, 0},     {171, 0, -1, 2, 0},
    {172, 88, -1, 1, 0},   {173, 0, -1, 8, 0},    {174, 0, -1, 10, 0},    {175, 0, -1, 9, 0},
    {176, 0, -1, 11, 0},   {177, 69, -1, 5, 0},   {178, 81, -1, 4, 0},    {179, 90, -1, 7, 0},
    {180, 70, -1, 6, 0},   {181, 151, -1, 47, 0}, {182, 152, -1, 48, 0},  {183, 151, -1, -1, 0},
    {184, 153, -1, 14, 0}, {185, 153, -1, 15, 0}, {186, 72, -1, 16, 0},   {187, 72, -1, 17, 0},
};
static_assert(sizeof kDefaults / sizeof kDefaults[0] == 96);

struct SlotAction {
  int32_t slot, action;
};
constexpr SlotAction kFallbackActions[] = {
    {12, 100}, {13, 101}, {22, 134}, {23, 143}, {24, 131}, {25, 108}, {33, 145},
    {34, 144}, {35, 137}, {36, 157}, {37, 120}, {38, 119}, {39, 146}, {40, 159},
    {41, 117}, {42, 138}, {43, 160}, {44, 126}, {45, 118}, {46, 114},
};
constexpr SlotAction kDpadActions[] = {{8, 112}, {9, 113}, {10, 110}, {11, 111}};

constexpr int32_t kMouseCodes[] = {1, 2, 4, 5, 6};

// What a pad slot reads in PadState.
enum class SlotKind { kNone, kButton, kBackLeftHalf, kBackRightHalf, kDoublePush, kSwipe };
struct SlotInput {
  SlotKind kind;
  int32_t button;  // kBtn* for buttons; swipe direction 1..4 for swipes
  uint32_t bit;
};

SlotInput SlotOf(int32_t slot) {
  switch (slot) {
    case 0: return {SlotKind::kButton, kBtnEast, 0x8};
    case 1: return {SlotKind::kButton, kBtnNorth, 0x4};
    case 2: case 34: return {SlotKind::kButton, kBtnWest, 0x1};
    case 3: return {SlotKind::kButton, kBtnSouth, 0x2};
    case 4: case 22: case 24: return {SlotKind::kButton, kBtnL1, 0x10};
    case 5: case 23: case 33: return {SlotKind::kButton, kBtnR1, 0x20};
    case 6: return {SlotKind::kButton, kBtnStart, 0x200};
    case 7: return {SlotKind::kButton, kBtnBack, 0x100};
    case 8: case 37: return {SlotKind::kButton, kBtnLeft, 0x400};
    case 9: case 35: return {SlotKind::kButton, kBtnRight, 0x2000};
    case 10: case 40: return {SlotKind::kButton, kBtnUp, 0x1000};
    case 11: return {SlotKind::kButton, kBtnDown, 0x800};
    case 14: return {SlotKind::kButton, kBtnL2, 0x40};
    case 15: return {SlotKind::kButton, kBtnR2, 0x80};
    case 16: return {SlotKind::kButton, kBtnL3, 0x4000};
    case 17: return {SlotKind::kButton, kBtnR3, 0x8000};
    case 26: case 41: case 45: return {SlotKind::kBackLeftHalf, kBtnBack, 0x10000000};
    case 27: case 36: return {SlotKind::kBackRightHalf, kBtnBack, 0x20000000};
    case 28: return {SlotKind::kDoublePush, 0, 0x40000000};
    case 29: return {SlotKind::kSwipe, 1, 0x1000000};
    case 30: return {SlotKind::kSwipe, 2, 0x2000000};
    case 31: return {SlotKind::kSwipe, 3, 0x4000000};
    case 32: return {SlotKind::kSwipe, 4, 0x8000000};
    default: return {SlotKind::kNone, 0, 0};
  }
}

// Pressed state and held flag of a slot.
void ReadSlot(const PadState* s, int32_t slot, uint32_t* pressed, uint32_t* held) {
  *pressed = 0;
  *held = 0;
  if (!s || slot < 0 || slot > 46) return;
  const SlotInput in = SlotOf(slot);
  switch (in.kind) {
    case SlotKind::kButton:
      *pressed = s->pressed[in.button];
      *held = s->held[in.button];
      break;
    case SlotKind::kBackLeftHalf:
    case SlotKind::kBackRightHalf:
      if (s->touchHalf == (in.kind == SlotKind::kBackLeftHalf ? 1u : 2u)) {
        *held = s->held[kBtnBack];
        *pressed = s->touchNew ? 1 : s->pressed[kBtnBack];
      }
      break;
    case SlotKind::kDoublePush:
      *pressed = s->pushPressed;
      *held = s->pushActive;
      break;
    case SlotKind::kSwipe:
      if (s->swipeDirection == static_cast<uint32_t>(in.button)) {
        *pressed = static_cast<uint32_t>(s->swipePressed);
        *held = s->swipeHeld;
      }
      break;
    case SlotKind::kNone:
      break;
  }
}

// Slots 12 and 13 always go through row 0; others only when asked.
int32_t Redirect(const PadBindings& b, int32_t slot, int32_t remap) {
  if ((remap || slot == 12 || slot == 13) && slot >= 0 && slot < kPadSlotCount) return b.rows[0][slot];
  return slot;
}

// 0 is no virtual-key code, though an unmapped key may leave its byte set.
bool KeyValid(int32_t key) { return key > 0 && key <= 255; }

int32_t KeyCounter(int32_t key) { return KeyValid(key) ? GetKeyboardInput()->held[key] : 0; }
int32_t KeyPrevCounter(int32_t key) { return KeyValid(key) ? GetKeyboardInput()->heldPrev[key] : 0; }
bool KeyNewlyDown(int32_t key) { return KeyCounter(key) != 0 && KeyPrevCounter(key) == 0; }

// Held count 1, or the delay and then every interval ticks.
bool KeyRepeats(int32_t key) {
  const int32_t c = KeyCounter(key);
  if (c == 1) return true;
  const InputDeviceState* d = GetInputDeviceState();
  if (c < d->repeatDelay || c <= 0) return false;
  if (d->repeatInterval <= 0) return c == d->repeatDelay;
  return (c - d->repeatDelay) % d->repeatInterval == 0;
}

int32_t DpadAction(int32_t slot) {
  for (const SlotAction& e : kDpadActions)
    if (e.slot == slot) return e.action;
  return -1;
}

bool DpadKeyNewlyDown(int32_t slot) {
  const int32_t action = DpadAction(slot);
  if (action < 0) return false;
  const ActionKeys k = ActionBindingsAt(action);
  return KeyNewlyDown(k.key1) || KeyNewlyDown(k.key2);
}

// The keyboard fallback of IsPadTriggered runs CheckAction, whose pad step may come back here.
// A bound pad slot that is itself a fallback slot would recurse without end, so the nested
// call answers from the pad alone. The depth belongs to one call stack, not to the area's
// record: a thread-local.
thread_local int32_t g_fallbackDepth = 0;

// The start values of a pad binding record, without a pad state.
constexpr PadBindings DefaultPadBindings() {
  PadBindings b{};
  for (auto& row : b.rows)
    for (int32_t& e : row) e = -1;
  for (int32_t s = 0; s < kPadSlotCount; ++s) {
    const bool identity = (s <= 11) || (s >= 14 && s <= 17) || (s >= 22 && s <= 48);
    if (identity) b.rows[0][s] = s;
  }
  b.rows[0][12] = 0;  // confirm on the east face
  b.rows[0][13] = 3;  // cancel on the south face
  b.flags[0] = 1;
  b.flags[1] = 1;
  return b;
}

constexpr PadBindings kIdlePadBindings = DefaultPadBindings();

const PadBindings& PadBindingsOrIdle() {
  if (PadBindings* b = GetGamePadBindings()) return *b;
  return kIdlePadBindings;
}

void RebuildOverlay() { RebuildUsedHelpGlyphOverlay(); }

int32_t StickAxis(int32_t v, int32_t d) {
  if (v > d) return static_cast<int32_t>(static_cast<float>(v - d) / static_cast<float>(127 - d) * 127.0f);
  if (v < -d) return static_cast<int32_t>(static_cast<float>(-d - v) / static_cast<float>(127 - d) * -127.0f);
  return 0;
}

bool ActionKeyDown(int32_t action) {
  const ActionKeys k = ActionBindingsAt(action);
  return KeyCounter(k.key1) != 0 || KeyCounter(k.key2) != 0;
}

int32_t KeyAxis(int32_t negative, int32_t positive) {
  const bool n = ActionKeyDown(negative), p = ActionKeyDown(positive);
  if (n == p) return 0;
  return n ? -127 : 127;
}

}  // namespace

void BuildActionBindings(ActionBindings& b, const std::map<int32_t, KeyMapping>& keyMapping) {
  b.current.clear();
  for (const DefaultRow& r : kDefaults) b.current.emplace(r.action, ActionBinding{r.key1, r.key2, r.padSlot, r.rebindable});
  b.defaults = b.current;
  for (const auto& [action, m] : keyMapping) {
    auto it = b.current.try_emplace(action, ActionBinding{-1, -1, -1, 0}).first;
    it->second.key1 = m.key1;
    it->second.key2 = m.key2;
    it->second.padSlot = m.padSlot;
  }
}

ActionBindings& GetActionBindings() {
  PlatformArea& area = GetPlatformArea();
  std::call_once(area.actionBindingsFirstUse, [&area] {
    if (area.actionBindingsBuilt) return;
    BuildActionBindings(area.actionBindings, GetSettings().keyMapping);
    area.actionBindingsBuilt = true;
  });
  return area.actionBindings;
}

void RebuildActionBindings(const std::map<int32_t, KeyMapping>& keyMapping) {
  PlatformArea& area = GetPlatformArea();
  BuildActionBindings(area.actionBindings, keyMapping);
  area.actionBindingsBuilt = true;
}

ActionKeys ActionBindingsAt(const ActionBindings& b, int32_t action) {
  if (action >= kActionCount) return {-1, -1, -1};
  auto it = b.current.find(action);
  if (it == b.current.end()) return {-1, -1, -1};
  return {it->second.key1, it->second.key2, it->second.padSlot};
}

ActionKeys ActionBindingsAt(int32_t action) { return ActionBindingsAt(GetActionBindings(), action); }
int32_t ActionBindingsKey1(int32_t action) { return ActionBindingsAt(action).key1; }
int32_t ActionBindingsPadSlot(int32_t action) { return ActionBindingsAt(action).padSlot; }

void ActionBindingsSet(int32_t action, const ActionKeys& values, uint32_t flags) {
  ActionBindings& b = GetActionBindings();
  auto it = b.current.find(action);
  if (it == b.current.end() || it->second.rebindable != 1) return;
  if (flags & 1) {
    it->second.key1 = values.key1;
    RebuildOverlay();
  }
  if (flags & 2) it->second.key2 = values.key2;
  if (flags & 4) {
    it->second.padSlot = values.padSlot;
    RebuildOverlay();
  }
}

void ActionBindingsCollectRebindable(std::map<int32_t, KeyMapping>& out) {
  const std::map<int32_t, ActionBinding> copy = GetActionBindings().current;
  out.clear();
  for (const auto& [action, b] : copy)
    if (b.rebindable == 1) out[action] = KeyMapping{b.key1, b.key2, b.padSlot};
}

int32_t CheckAction(const ActionBindings& bindings, int32_t action, int32_t mode) {
  const ActionKeys k = ActionBindingsAt(bindings, action);
  const MouseInput* m = GetMouseInput();
  const int32_t clickKey = ActionBindingsAt(bindings, 100).key1;
  for (const int32_t key : {k.key1, k.key2}) {
    for (const int32_t code : kMouseCodes) {
      if (code != key) continue;
      // A click belongs to the click regions while a group of them is active.
      if (code == clickKey && ClickRegionAnyActive()) continue;
      if (mode == kCheckHeld && m->current.button[code]) return 1;
      if (mode == kCheckPressed && m->current.button[code] && !m->previous.button[code]) return 1;
    }
  }
  for (const int32_t key : {k.key1, k.key2}) {
    if (!KeyValid(key)) continue;
    if (mode == kCheckHeld && KeyCounter(key) != 0) return 1;
    if (mode == kCheckPressed && KeyNewlyDown(key)) return 1;
    if (mode == kCheckRepeat && KeyRepeats(key)) return 1;
  }
  const PadBindings& pad = PadBindingsOrIdle();
  if (mode == kCheckHeld) return IsPadHeld(pad, k.padSlot, 0) == 1 ? 1 : 0;
  if (mode == kCheckPressed) return IsPadTriggered(pad, k.padSlot, 0) == 1 ? 1 : 0;
  return 0;
}

void ResetPadBindings(PadBindings& b, PadState* state) {
  b = DefaultPadBindings();
  b.padState = state;
}

void SetGamePadBindings(PadBindings* bindings) { GetPlatformArea().gamePadBindings = bindings; }
PadBindings* GetGamePadBindings() { return GetPlatformArea().gamePadBindings; }

int32_t IsPadTriggered(const PadBindings& b, int32_t slot, int32_t remap) {
  uint32_t pressed, held;
  ReadSlot(b.padState, Redirect(b, slot, remap), &pressed, &held);
  if (held) return static_cast<int32_t>(pressed);
  if (g_fallbackDepth > 0) return 0;
  const int32_t action = PadSlotToAction(slot);
  if (action < 0) return 0;
  ++g_fallbackDepth;
  const int32_t fired = CheckAction(GetActionBindings(), action, kCheckPressed);
  --g_fallbackDepth;
  return fired ? 1 : 0;
}

int32_t IsPadHeld(const PadBindings& b, int32_t slot, int32_t remap) {
  uint32_t pressed, held;
  ReadSlot(b.padState, Redirect(b, slot, remap), &pressed, &held);
  if (held) return static_cast<int32_t>(held);
  if (slot >= 8 && slot <= 11) {
    if (DpadKeyNewlyDown(slot)) return 1;
  }
  const int32_t action = PadSlotToAction(slot);
  if (action >= 0 && ActionKeyDown(action)) return 1;
  return 0;
}

int32_t IsPadRepeated(const PadBindings& b, int32_t slot) {
  const PadState* s = b.padState;
  int32_t result = 0;
  if (slot >= 8 && slot <= 11) {
    static constexpr int32_t kDir[4] = {kDirLeft, kDirRight, kDirUp, kDirDown};
    if (s) result = static_cast<int32_t>(s->dirPressed[kDir[slot - 8]]);
  } else if (slot >= 18 && slot <= 21) {
    static constexpr int32_t kDir[4] = {kDirLeft, kDirRight, kDirUp, kDirDown};
    if (s) result = static_cast<int32_t>(s->rstickPressed[kDir[slot - 18]]);
  } else {
    result = IsPadTriggered(b, slot, 1);
  }
  if (result) return result;
  if (slot >= 8 && slot <= 11) {
    const ActionKeys k = ActionBindingsAt(DpadAction(slot));
    for (const int32_t key : {k.key1, k.key2})
      if (KeyValid(key) && KeyRepeats(key)) return 1;
  }
  return 0;
}

int32_t IsPadHeldOrKeyDown(const PadBindings& b, int32_t slot) {
  if (const int32_t held = IsPadHeld(b, slot, 1)) return held;
  return DpadKeyNewlyDown(slot) ? 1 : 0;
}

int32_t GetLeftStickX(const PadBindings& b) {
  const int32_t v = StickAxis(b.padState ? b.padState->leftX : 0, b.leftDeadZone);
  return v ? v : KeyAxis(112, 113);
}

int32_t GetLeftStickY(const PadBindings& b) {
  const int32_t v = StickAxis(b.padState ? b.padState->leftY : 0, b.leftDeadZone);
  return v ? v : KeyAxis(110, 111);
}

int32_t GetRightStickX(const PadBindings& b) { return StickAxis(b.padState ? b.padState->rightX : 0, b.rightDeadZone); }
int32_t GetRightStickY(const PadBindings& b) { return StickAxis(b.padState ? b.padState->rightY : 0, b.rightDeadZone); }

uint32_t GetPadButtonBit(const PadBindings& b, int32_t slot, int32_t remap) {
  if ((remap || slot == 12 || slot == 13) && slot >= 0 && slot < kPadSlotCount) {
    if (b.rows[1][slot] == -1)
      slot = b.rows[2][slot];
    else if (b.rows[0][slot] == -1)
      slot = b.rows[1][slot];
    else
      slot = b.rows[0][slot];
  }
  if (slot < 0 || slot > 46) return 0;
  return SlotOf(slot).bit;
}

int32_t IsAnyInputActive(const PadBindings& b, uint32_t groups) {
  if (const PadState* s = b.padState) {
    auto any = [s](std::initializer_list<int32_t> buttons) {
      for (int32_t i : buttons)
        if (s->held[i]) return true;
      return false;
    };
    if ((groups & 1) && any({kBtnWest, kBtnEast, kBtnNorth, kBtnSouth})) return 1;
    if ((groups & 2) && any({kBtnL1, kBtnR1, kBtnL2, kBtnR2, kBtnL3, kBtnR3})) return 1;
    if ((groups & 4) && any({kBtnStart, kBtnBack})) return 1;
    if ((groups & 8) && any({kBtnLeft, kBtnRight, kBtnUp, kBtnDown})) return 1;
    if ((groups & 16) && (s->leftX || s->leftY)) return 1;
    if ((groups & 32) && (s->rightX || s->rightY)) return 1;
  }
  const KeyboardInput* k = GetKeyboardInput();
  for (int32_t c : k->held)
    if (c) return 1;
  const MouseInput* m = GetMouseInput();
  for (int i = 0; i < 7; ++i)
    if (m->current.button[i]) return 1;
  return 0;
}

int32_t PadSlotToAction(int32_t slot) {
  for (const SlotAction& e : kFallbackActions)
    if (e.slot == slot) return e.action;
  return -1;
}

int32_t DpadSlotKey(int32_t slot, int32_t second) {
  const int32_t action = DpadAction(slot);
  if (action < 0) return -1;
  const ActionKeys k = ActionBindingsAt(action);
  return second ? k.key2 : k.key1;
}
