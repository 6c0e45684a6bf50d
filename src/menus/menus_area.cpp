#include "menus/menus_area.h"

namespace {
MenusArea g_area;
}  // namespace

MenusArea& GetMenusArea() { return g_area; }
void ResetMenusArea() { g_area = MenusArea{}; }
