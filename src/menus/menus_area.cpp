#include "menus/menus_area.h"

#include "game/game_context.h"
#include "menu9/menu_flags.h"
#include "table/scene_voice.h"

namespace {
MenusArea g_area;
}  // namespace

MenusArea& GetMenusArea() { return g_area; }
void ResetMenusArea() { g_area = MenusArea{}; }

void ShopPlayMemberVoice(int32_t speaker) {
  GameContext* c = Menu9Game();
  if (!c || speaker < 0) return;
  PlaySceneVoice(c->sceneVoices.get(), nullptr, &speaker, 101, 0, -1, 360, 0);
}
