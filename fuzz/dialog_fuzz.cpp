// Feeds arbitrary bytes to the dialogs as a talk text, a popup text and backlog messages: each
// is set, typed to the end, drawn to a recording list and committed to the message log; then
// the bytes are read as saved log entries. The first byte picks the window mode, the popup
// kind and a speaker; 0xFF bytes split the rest into the three texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "game/select_menu.h"
#include "game/talk_window.h"

namespace {

struct Speaker {
  const char* name;
};

// The drawn calls, checked for text bounds by reading every byte.
size_t g_drawn = 0;

void Measure(const char* text, float size, float* width, int32_t* lines, float* lineHeight, uint8_t* raised) {
  const size_t n = std::strlen(text);
  *width = static_cast<float>(n) * size * 0.5f;
  *lines = 1;
  for (size_t i = 0; i < n; ++i) *lines += text[i] == '\n';
  *lineHeight = size;
  *raised = n % 7 == 3;
}

void DrawText(float, float, const char* text, float, float, int32_t maxBytes, int32_t, uint32_t) {
  const size_t n = std::strlen(text);
  if (maxBytes >= 0 && static_cast<size_t>(maxBytes) < n) g_drawn += static_cast<size_t>(maxBytes);
  else g_drawn += n;
}

void DrawQuads(int32_t, const DialogQuad*, int32_t count) { g_drawn += static_cast<size_t>(count); }

void Install() {
  DialogServices& s = GetDialogServices();
  s = DialogServices{};
  s.measure = Measure;
  s.drawText = DrawText;
  s.drawQuads = DrawQuads;
  s.speakerName = [](void* p) { return static_cast<Speaker*>(p)->name; };
  s.projectSpeaker = [](void*, int32_t which, float* x, float* y, bool* behind) {
    *x = 700.0f;
    *y = which == 0 ? 500.0f : 300.0f;
    *behind = false;
    return true;
  };
  // Every flag reads as its own number, every bag count as twice its item.
  static const std::unique_ptr<GameContext> context = [] {
    auto c = std::make_unique<GameContext>();
    for (int32_t f = 0; f < kGameFlagCount; ++f) c->gameFlags[f] = f;
    return c;
  }();
  static const std::unique_ptr<GameScene> scene = [] {
    auto sc = std::make_unique<GameScene>();
    for (int32_t i = 0; i < kItemBagCount; ++i) sc->save.bag.count[i] = static_cast<int16_t>(i * 2);
    return sc;
  }();
  scene->context = context.get();
  context->scene = scene.get();
  SceneContext() = context.get();
  s.advanceInput = [] { return 1; };
  s.messageSpeed = 2;
  s.sceneExists = 1;
}

void TypeToEnd(TalkWindow* w) {
  for (int32_t frame = 0; frame < 64 && (w->active || w->openTimer > 0.0f); ++frame) {
    TalkWindowUpdate(w, 1.0f);
    TalkWindowDraw(w);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  if (size < 1) return 0;
  Install();
  static std::unique_ptr<MessageLog> log(new MessageLog);
  BacklogClear(log.get());
  DialogServices& s = GetDialogServices();
  s.log = log.get();
  const uint8_t control = data[0];
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && part < 2) {
      ++part;
      continue;
    }
    parts[part].push_back(static_cast<char>(data[i]));
  }
  Speaker speaker{"Speaker"};
  void* who = (control & 0x80) ? &speaker : nullptr;
  s.contextFlags = (control & 0x40) ? 0x10000u : 0u;

  auto talk = std::make_unique<TalkWindow>();
  TalkWindowInit(talk.get(), control % 3);
  // The talk text, its embedded NULs ending it as a C string would.
  const std::string line1 = parts[0].c_str();
  if (who) TalkWindowSetSpeakerText(talk.get(), who, line1.c_str(), nullptr, "third");
  else TalkWindowSetText(talk.get(), "Name", line1.c_str(), "second", nullptr, control & 1);
  talk->prompt = 1;
  TypeToEnd(talk.get());

  // The popup text: lines at line feeds, NUL-separated in one block.
  std::string block;
  std::vector<int32_t> offsets;
  size_t start = 0;
  const std::string& popup = parts[1];
  for (size_t i = 0; i <= popup.size(); ++i) {
    if (i == popup.size() || popup[i] == '\n') {
      std::string line = popup.substr(start, i - start);
      line = line.c_str();
      offsets.push_back(static_cast<int32_t>(block.size()));
      block += line;
      block.push_back('\0');
      start = i + 1;
    }
  }
  TalkWindowInit(talk.get(), 2);
  TalkWindowSetPopup(talk.get(), who, block.data(), offsets.data(), static_cast<int32_t>(offsets.size()),
                     (control >> 2) & 7, static_cast<float>(control & 3) * 10.0f, 0.0f, control & 0x20);
  TypeToEnd(talk.get());
  TalkWindowClose(talk.get(), 0);

  // Backlog messages of every kind a sender uses, pushed through.
  const std::string message = parts[2].c_str();
  for (int32_t kind = 0; kind <= 2; ++kind) AddBacklogMessage(log.get(), "Who", message.c_str(), kind);
  for (int32_t i = 0; i < 4; ++i) BacklogPushEntry(log.get());

  // The bytes as the first saved entries (repeated), empty places after them.
  static std::unique_ptr<MessageLogEntry[]> saved(new MessageLogEntry[kBacklogEntries]);
  for (int32_t i = 0; i < kBacklogEntries; ++i) InitBacklogEntry(&saved[i]);
  for (int32_t i = 0; i < 4; ++i) {
    auto* raw = reinterpret_cast<uint8_t*>(&saved[i]);
    for (size_t b = 0; b < sizeof(MessageLogEntry); ++b) raw[b] = data[(b + static_cast<size_t>(i)) % size];
  }
  BacklogRestore(log.get(), saved.get());
  AddBacklogMessage(log.get(), nullptr, message.c_str(), 0);

  // A select menu with the message as its rows.
  auto menu = std::make_unique<SelectMenu>();
  SelectMenuInit(menu.get());
  SelectMenuClear(menu.get());
  for (int32_t i = 0; i < 3; ++i) SelectMenuAddItem(menu.get(), message.c_str(), i, i == 2, 0);
  SelectMenuSetCaption(menu.get(), parts[0].c_str(), 1);
  menu->menuType = control % 6;
  SelectMenuOpen(menu.get(), 5, -1, -1, -1, (control & 8) ? -2.0f : -1.0f, 2, 1);
  SelectMenuOnEvent(menu.get(), 0, control % 3);
  for (int32_t i = 0; i < 4; ++i) {
    SelectMenuUpdate(menu.get());
    SelectMenuDraw(menu.get());
  }
  SelectMenuClear(menu.get());
  s.log = nullptr;
  return 0;
}
