#include "table/content_packs.h"

int32_t DlcPackScan() { return 0; }
int32_t MergePackEquipTables() { return 0; }
