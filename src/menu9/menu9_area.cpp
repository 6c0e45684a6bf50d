#include "menu9/menu9_area.h"

#include "game/game_context.h"

namespace {

Menu9Area& Storage() {
  static Menu9Area area;  // the area's one record
  return area;
}

}  // namespace

Menu9Area& GetMenu9Area() { return Storage(); }

void ResetMenu9Area() {
  Menu9Area& area = Storage();
  area = Menu9Area{};
}

int32_t Menu9FrameNumber() {
  const Menu9Renderer& r = GetMenu9Area().renderer;
  return r.frameNumber ? r.frameNumber() : 0;
}

CPyrelManager* Menu9Effects() {
  const GameContext* game = GetMenu9Area().game;
  return game ? game->effects : nullptr;
}

CTexMgr* Menu9Textures() {
  const GameContext* game = GetMenu9Area().game;
  return game ? game->textures : nullptr;
}
