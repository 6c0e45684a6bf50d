// Additional-content packs: the boot scans the packs found under the data folder and merges
// their equipment tables. Until the table subsystem reads packs, no pack is found.
#pragma once
#include <cstdint>

// The number of packs found.
int32_t DlcPackScan();
// Merges the equipment tables of the scanned packs; the number merged.
int32_t MergePackEquipTables();
