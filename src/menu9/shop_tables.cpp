#include "menu9/shop_tables.h"

#include "menu9/menu9_system.h"

bool LoadShopTables(Menu9System* system) { return system != nullptr; }
