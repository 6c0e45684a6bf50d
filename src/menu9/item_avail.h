// The menu's item-availability table, built once at the end of the boot.
#pragma once
#include <cstdint>

#include "game/area_records.h"

constexpr int32_t kItemAvailEntries = 1000;

struct MenuData : GameMenuBase {
  uint8_t itemAvail[kItemAvailEntries];
  uint8_t built;
};

// Until items and shops exist every entry is unavailable.
void Menu9BuildItemAvailTable(MenuData* menu);
