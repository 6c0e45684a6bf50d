#include "menus/menus_area.h"

#include "game/game_context.h"
#include "menu9/menu_flags.h"
#include "table/scene_voice.h"

namespace {
MenusArea g_area;
}  // namespace

MenusArea& GetMenusArea() { return g_area; }
void ResetMenusArea() {
  const MenusArea kept = g_area;
  g_area = MenusArea{};
  g_area.nextMenuStep = kept.nextMenuStep;
  g_area.nextReleaseMenu = kept.nextReleaseMenu;
}

void ShopPlayMemberVoice(int32_t speaker) {
  GameContext* c = Menu9Game();
  if (!c || speaker < 0) return;
  PlaySceneVoice(c->sceneVoices.get(), nullptr, &speaker, 101, 0, -1, 360, 0);
}
