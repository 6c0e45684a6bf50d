#include "menu9/item_avail.h"

#include <cstring>

#include "menu9/menu9_system.h"

void Menu9BuildItemAvailTable(Menu9System* system) {
  if (!system) return;
  std::memset(system->itemAvail, 0, sizeof system->itemAvail);
  system->itemAvailBuilt = 1;
}
