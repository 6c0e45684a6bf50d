// Actions and their bindings. Game code asks whether an action is held, newly pressed or
// repeating (CheckAction); ActionBindings maps each action id (0..194) to two keyboard or mouse
// codes and one pad slot; PadBindings (embedded in the game context) maps pad slots to pad
// inputs and falls back to the keyboard while the pad is idle.
#pragma once
#include <cstdint>
#include <map>

struct PadState;
struct KeyMapping;

constexpr int32_t kActionCount = 195;
constexpr int32_t kPadSlotCount = 53;

struct ActionBinding {
  int32_t key1;
  int32_t key2;
  int32_t padSlot;
  int32_t rebindable;  // 1: the key-configuration screen may change it
};

// The three bound codes of an action; -1 for none.
struct ActionKeys {
  int32_t key1;
  int32_t key2;
  int32_t padSlot;
};

struct ActionBindings {
  std::map<int32_t, ActionBinding> current;
  std::map<int32_t, ActionBinding> defaults;  // never holds settings values
};

// The instance, built on first use from the defaults and the settings' key mapping.
ActionBindings& GetActionBindings();
// Fills `bindings` from the default table, copies it to the defaults, then applies the mapping.
void BuildActionBindings(ActionBindings& bindings, const std::map<int32_t, KeyMapping>& keyMapping);
// Rebuilds the instance with a mapping (tests, a reloaded settings file).
void RebuildActionBindings(const std::map<int32_t, KeyMapping>& keyMapping);

ActionKeys ActionBindingsAt(const ActionBindings& bindings, int32_t action);
ActionKeys ActionBindingsAt(int32_t action);
int32_t ActionBindingsKey1(int32_t action);
int32_t ActionBindingsPadSlot(int32_t action);
// Flags: 1 key1, 2 key2, 4 pad slot. Only rebindable actions change.
void ActionBindingsSet(int32_t action, const ActionKeys& values, uint32_t flags);
// The rebindable bindings, as settings.xml saves them.
void ActionBindingsCollectRebindable(std::map<int32_t, KeyMapping>& out);

enum : int32_t { kCheckHeld = 0, kCheckPressed = 1, kCheckRepeat = 2 };
// Non-zero when the action fires in the mode: keys and mouse first, then the pad.
int32_t CheckAction(const ActionBindings& bindings, int32_t action, int32_t mode);

// Pad slots to pad inputs, and the pad's fallback to keys.
struct PadBindings {
  int32_t leftDeadZone;
  int32_t rightDeadZone;
  int32_t rows[3][kPadSlotCount];  // 0: redirection target; 1: a key code per slot; 2: spare
  int32_t flags[2];
  PadState* padState;
};

void ResetPadBindings(PadBindings& bindings, PadState* state);

// The game context's record, which CheckAction consults for the pad; null reads as a pad that
// is never pressed (keys still answer). The game context installs it when it is created.
void SetGamePadBindings(PadBindings* bindings);
PadBindings* GetGamePadBindings();

// 1 newly pressed, 3 repeat pulse, 0 otherwise (keys answer while the pad input is up).
int32_t IsPadTriggered(const PadBindings& bindings, int32_t slot, int32_t remap);
// Non-zero on a press or a repeat pulse.
int32_t IsPadRepeated(const PadBindings& bindings, int32_t slot);
// Non-zero while held.
int32_t IsPadHeld(const PadBindings& bindings, int32_t slot, int32_t remap);
// Held on the pad, or a D-pad key newly down.
int32_t IsPadHeldOrKeyDown(const PadBindings& bindings, int32_t slot);

int32_t GetLeftStickX(const PadBindings& bindings);
int32_t GetLeftStickY(const PadBindings& bindings);
int32_t GetRightStickX(const PadBindings& bindings);
int32_t GetRightStickY(const PadBindings& bindings);

uint32_t GetPadButtonBit(const PadBindings& bindings, int32_t slot, int32_t remap);
// Group bits: 1 face, 2 shoulders/triggers/stick clicks, 4 Start/Back, 8 D-pad, 16 left stick,
// 32 right stick. Any key or mouse button down also answers 1.
int32_t IsAnyInputActive(const PadBindings& bindings, uint32_t groups);

// Pad slot -> action of the keyboard fallback; -1 when the slot has none.
int32_t PadSlotToAction(int32_t slot);
// The D-pad slot's action (8..11 -> 112, 113, 110, 111) and its key1 or (second) key2; -1 none.
int32_t DpadSlotKey(int32_t slot, int32_t second);
