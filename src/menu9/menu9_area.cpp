#include "menu9/menu9_area.h"

#include <new>

#include "game/game_context.h"
#include "libmisc/heap.h"

namespace {

Menu9Area& Storage() {
  static Menu9Area area;  // the area's one record
  return area;
}

}  // namespace

Menu9Area& GetMenu9Area() { return Storage(); }

void ResetMenu9Area() {
  // The cache entries hold atomics: the record is reset member by member, the entries in place.
  Menu9Area& area = Storage();
  area.system = nullptr;
  area.game = nullptr;
  area.focus = Menu9FocusStack{};
  area.menuClock = 0.0;
  area.clockFrame = -1;
  for (Menu9ScreenClass& screen : area.screens) screen = Menu9ScreenClass{};
  area.draw = Menu9DrawState{};
  area.drawOrders = Menu9DrawOrders{};
  area.resolveScriptLabel = nullptr;
  for (Menu9AsyncTexture& entry : area.asyncTextures.entries) {
    MemFree(entry.data);
    MemFree(entry.jobData == entry.data ? nullptr : entry.jobData);
    entry.~Menu9AsyncTexture();
    new (&entry) Menu9AsyncTexture{};
  }
  area.asyncTextures.context = nullptr;
  area.asyncTextures.lastPumpFrame = 0;
  area.asyncTextures.counter = 0;
  area.asyncTextures.running = 0;
  area.asyncReader = DefaultMenu9AsyncReader();
  area.hooksChained = false;
  area.nextFramePass = nullptr;
  area.nextAreaStep = nullptr;
}

void Menu9BindDrawing(GameContext* context, TextRenderer* text) {
  Menu9Area& area = Storage();
  area.game = context;
  area.draw.text = text;
}

void InstallMenu9Drawing(GameContext* context, TextRenderer* text) {
  Menu9BindDrawing(context, text);
  Menu9InitAsyncTextures(&Storage().asyncTextures, context);
}

int32_t Menu9FrameNumber() {
  const Menu9Canvas& c = GetMenu9Area().draw.canvas;
  return c.frameNumber ? c.frameNumber() : 0;
}

CPyrelManager* Menu9Effects() {
  const GameContext* game = GetMenu9Area().game;
  return game ? game->effects : nullptr;
}

CTexMgr* Menu9Textures() {
  const GameContext* game = GetMenu9Area().game;
  return game ? game->textures : nullptr;
}
