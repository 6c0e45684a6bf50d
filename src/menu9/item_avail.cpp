#include "menu9/item_avail.h"

#include <cstring>

void Menu9BuildItemAvailTable(MenuData* menu) {
  std::memset(menu->itemAvail, 0, sizeof menu->itemAvail);
  menu->built = 1;
}
