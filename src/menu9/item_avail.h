// The menus' item-availability table, built by Menu9Init and once more at the end of the boot
// (after the script texts are loaded).
#pragma once

struct Menu9System;

// Items 0-999 that may be offered: an item with a content-pack code, and an item whose script
// (its own "file:label", else "item:" and its name) exists in the loaded scripts.
void Menu9BuildItemAvailTable(Menu9System* system);
