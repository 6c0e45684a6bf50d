// The shop and mixing tables the shops read, held by the Menu9 system and freed with
// Menu9FreeTables.
#pragma once

struct Menu9System;

// Loads the tables into the system's six table pointers; until the shops exist the tables stay
// empty and the load succeeds.
bool LoadShopTables(Menu9System* system);
