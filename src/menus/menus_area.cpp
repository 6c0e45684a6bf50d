#include "menus/menus_area.h"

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
