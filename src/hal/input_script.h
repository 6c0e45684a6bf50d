// A scripted pad for headless runs: a text file of "TICK ACTION VALUE" lines plays pad 0. The
// pad keeps each value until a later line changes it. TICK counts the main loop's frames from
// 0; ticks never go down. ACTION is a stick axis (lx, ly, rx, ry: -127..127, y up), a trigger
// (lt, rt: 0..255) or a button (a, b, x, y, lb, rb, start, back, ls, rs, up, down, left,
// right: 0 or 1). The keyboard and the mouse play as the window's input does: a key by name
// ("key:w" for a letter or digit, key:space, key:enter, key:esc, key:tab, key:lshift, key:lctrl,
// key:up, key:down, key:left, key:right: 1 pressed, 0 let go), a mouse button (mouse:left,
// mouse:right, mouse:middle: 1 or 0) and the pointer's place in the window (mouse:x, mouse:y:
// 0..16384 pixels of the client area); focus 0 or 1 takes the desktop's focus from the game's
// window or gives it back. '#' starts a comment; blank lines are skipped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hal::headless {

struct InputScriptEvent {
  int32_t tick;
  int32_t action;  // index into the action names; a letter or digit key: 1000 + its key code
  int32_t value;
};

// False with a message naming the first bad line; `events` then holds nothing.
bool ParseInputScript(const std::string& text, std::vector<InputScriptEvent>* events, std::string* error);
// Reads and parses a file into the running script (replacing any); false with a message.
bool LoadInputScript(const char* path, std::string* error);
// Applies the lines of this tick and of every earlier tick not applied yet to pad 0.
void StepInputScript(int32_t tick);
void ClearInputScript();
bool InputScriptLoaded();

}  // namespace hal::headless
