// The menus' item-availability table, built by Menu9Init and once more at the end of the boot.
#pragma once

struct Menu9System;

// Until items and shops exist every entry is unavailable.
void Menu9BuildItemAvailTable(Menu9System* system);
