#include "hal/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "hal/file.h"
#include "hal/input.h"
#include "hal/pad.h"
#include "hal/window.h"

namespace hal::headless {
namespace input_script {
namespace {

enum Kind : uint8_t { kStick, kTrigger, kButton, kKey, kMouseButton, kPointer, kFocus };

struct Action {
  const char* name;
  Kind kind;
  uint16_t bit;  // buttons; a key's virtual-key code; a mouse button's down flag; 0 x, 1 y
  uint16_t makeCode = 0;  // keys whose left and right forms share a virtual-key code
};

constexpr Action kActions[] = {
    {"lx", kStick, 0},        {"ly", kStick, 0},         {"rx", kStick, 0},          {"ry", kStick, 0},
    {"lt", kTrigger, 0},      {"rt", kTrigger, 0},       {"a", kButton, kPadA},      {"b", kButton, kPadB},
    {"x", kButton, kPadX},    {"y", kButton, kPadY},     {"lb", kButton, kPadLeftShoulder},
    {"rb", kButton, kPadRightShoulder},                  {"start", kButton, kPadStart},
    {"back", kButton, kPadBack},                         {"ls", kButton, kPadLeftThumb},
    {"rs", kButton, kPadRightThumb},                     {"up", kButton, kPadUp},
    {"down", kButton, kPadDown},                         {"left", kButton, kPadLeft},
    {"right", kButton, kPadRight},
    // The keyboard by the keys' names, the mouse's buttons and the pointer in the window.
    {"key:space", kKey, 0x20},                           {"key:enter", kKey, 0x0D},
    {"key:esc", kKey, 0x1B},                             {"key:tab", kKey, 0x09},
    {"key:lshift", kKey, kVkShift, 0x2A},                {"key:lctrl", kKey, kVkControl, 0x1D},
    {"key:up", kKey, 0x26},                              {"key:down", kKey, 0x28},
    {"key:left", kKey, 0x25},                            {"key:right", kKey, 0x27},
    {"mouse:left", kMouseButton, kRawLeftDown},          {"mouse:right", kMouseButton, kRawRightDown},
    {"mouse:middle", kMouseButton, kRawMiddleDown},      {"mouse:x", kPointer, 0},
    {"mouse:y", kPointer, 1},
    // The game's window gaining (1) or losing (0) the desktop's focus, as switching to another
    // program does.
    {"focus", kFocus, 0},
};
constexpr int32_t kActionCount = static_cast<int32_t>(sizeof kActions / sizeof kActions[0]);

struct ScriptState {
  std::mutex mutex;
  std::vector<InputScriptEvent> events;
  size_t next = 0;
  PadGamepad pad{};
  int32_t pointer[2] = {0, 0};
  bool loaded = false;
};

// A letter or digit key ("key:w", "key:7") by its virtual-key code, which is the upper-case
// character; -1 for any other word.
int32_t CharacterKey(const std::string& name) {
  if (name.size() != 5 || name.compare(0, 4, "key:") != 0) return -1;
  const char c = name[4];
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= '0' && c <= '9') return c;
  return -1;
}
constexpr int32_t kCharacterKeyBase = 1000;  // action numbers of letter and digit keys

// Keys, mouse buttons and the pointer reach the game as the window's input packets do.
void SendDesk(ScriptState& s, const InputScriptEvent& e) {
  if (e.action >= kCharacterKeyBase) {
    PushKey(static_cast<uint16_t>(e.action - kCharacterKeyBase), e.value != 0);
    return;
  }
  const Action& a = kActions[e.action];
  switch (a.kind) {
    case kKey:
      PushKey(a.bit, e.value != 0, a.makeCode);
      break;
    case kMouseButton:
      // Each button's up flag is the bit above its down flag.
      PushMouse(0, 0, static_cast<uint16_t>(e.value ? a.bit : a.bit << 1));
      break;
    case kPointer:
      s.pointer[a.bit] = e.value;
      MoveMouse(RawInputTarget(kUsageKeyboard), s.pointer[0], s.pointer[1]);
      break;
    case kFocus:
      SetAppActive(e.value != 0);
      break;
    default:
      break;
  }
}
bool Desk(const InputScriptEvent& e) {
  return e.action >= kCharacterKeyBase || kActions[e.action].kind >= kKey;
}

ScriptState& ScriptS() {
  static ScriptState state;
  return state;
}

bool ParseInt(const std::string& word, long lo, long hi, int32_t* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

int16_t Thumb(int32_t v) { return static_cast<int16_t>(v * 32767 / 127); }

void Apply(PadGamepad& pad, const InputScriptEvent& e) {
  const Action& a = kActions[e.action];
  switch (a.kind) {
    case kStick: {
      int16_t* axes[4] = {&pad.thumbLX, &pad.thumbLY, &pad.thumbRX, &pad.thumbRY};
      *axes[e.action] = Thumb(e.value);
      break;
    }
    case kTrigger:
      (e.action == 4 ? pad.leftTrigger : pad.rightTrigger) = static_cast<uint8_t>(e.value);
      break;
    case kButton:
      pad.buttons = static_cast<uint16_t>(e.value ? pad.buttons | a.bit : pad.buttons & ~a.bit);
      break;
    case kKey:
    case kMouseButton:
    case kPointer:
    case kFocus:
      break;  // the desk's input, sent as the window's packets
  }
}

}  // namespace
}  // namespace input_script

bool ParseInputScript(const std::string& text, std::vector<InputScriptEvent>* events, std::string* error) {
  events->clear();
  std::istringstream in(text);
  std::string line;
  int32_t number = 0, lastTick = 0;
  auto fail = [&](const std::string& why) {
    events->clear();
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string tickWord, name, valueWord, extra;
    if (!(words >> tickWord)) continue;
    if (!(words >> name >> valueWord) || (words >> extra)) return fail("expected TICK ACTION VALUE");
    int32_t tick = 0;
    if (!input_script::ParseInt(tickWord, 0, 1000000000L, &tick)) return fail("bad tick '" + tickWord + "'");
    if (tick < lastTick) return fail("tick " + tickWord + " comes before an earlier line's");
    int32_t action = -1;
    for (int32_t i = 0; i < input_script::kActionCount; ++i)
      if (name == input_script::kActions[i].name) action = i;
    if (const int32_t key = input_script::CharacterKey(name); key >= 0) action = input_script::kCharacterKeyBase + key;
    if (action < 0) return fail("unknown action '" + name + "'");
    const input_script::Kind kind =
        action >= input_script::kCharacterKeyBase ? input_script::kKey : input_script::kActions[action].kind;
    const bool stick = kind == input_script::kStick;
    const long lo = stick ? -127 : 0,
               hi = stick ? 127 : kind == input_script::kTrigger ? 255 : kind == input_script::kPointer ? 16384 : 1;
    int32_t value = 0;
    if (!input_script::ParseInt(valueWord, lo, hi, &value))
      return fail("value '" + valueWord + "' of " + name + " is not in " + std::to_string(lo) + ".." +
                  std::to_string(hi));
    events->push_back({tick, action, value});
    lastTick = tick;
  }
  return true;
}

bool LoadInputScript(const char* path, std::string* error) {
  // Opened as the data files are: without blocking, and only a regular file (a pipe or a device
  // named here would otherwise hold the start for ever).
  FileHandle handle = kInvalidFile;
  const FileStatus status = path ? FileOpenRead(path, &handle) : FileStatus::kInvalidName;
  if (status != FileStatus::kOk) {
    *error = std::string("cannot read ") + (path ? path : "(no file)") + ": " + FileStatusText(status);
    return false;
  }
  constexpr int64_t kMaxBytes = int64_t{16} << 20;
  int64_t size = 0;
  std::string text;
  bool read = FileSizeOf(handle, &size) && size <= kMaxBytes;
  if (read) {
    text.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    read = size == 0 || (FileReadBytes(handle, text.data(), static_cast<uint32_t>(size), &got) && got == size);
  }
  FileCloseHandle(handle);
  if (!read) {
    *error = std::string(path) + (size > kMaxBytes ? " is larger than 16 MB" : ": a read failed");
    return false;
  }
  std::vector<InputScriptEvent> events;
  if (!ParseInputScript(text, &events, error)) {
    *error = std::string(path) + ": " + *error;
    return false;
  }
  input_script::ScriptState& s = input_script::ScriptS();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.events = std::move(events);
  s.next = 0;
  s.pad = {};
  s.pointer[0] = s.pointer[1] = 0;
  s.loaded = true;
  return true;
}

void StepInputScript(int32_t tick) {
  input_script::ScriptState& s = input_script::ScriptS();
  PadGamepad pad;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded) return;
    while (s.next < s.events.size() && s.events[s.next].tick <= tick) {
      const InputScriptEvent& e = s.events[s.next++];
      if (input_script::Desk(e)) input_script::SendDesk(s, e);
      else input_script::Apply(s.pad, e);
    }
    pad = s.pad;
  }
  // The pad is plugged in from the first tick, so that the game sees one all along.
  ScriptPad(0, pad);
}

void ClearInputScript() {
  input_script::ScriptState& s = input_script::ScriptS();
  bool played;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    played = s.loaded;
    s.events.clear();
    s.next = 0;
    s.pad = {};
    s.loaded = false;
  }
  // The scripted pad goes with its script.
  if (played) UnplugPad(0);
}

bool InputScriptLoaded() {
  input_script::ScriptState& s = input_script::ScriptS();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.loaded;
}

}  // namespace hal::headless
