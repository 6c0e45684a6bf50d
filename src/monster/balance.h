// The balance table read at boot: the compiled "text/balance.tbb" as a grid of texts. Lookups
// by name come with the monster subsystem; until then the table is only read and published.
#pragma once
#include "libmisc/csvtable.h"

struct BalanceTable {
  CsvTextReader table;
  bool loaded;
};

// Reads the table into the record and publishes it; false when the file could not be read.
bool LoadBalanceTable(BalanceTable* balance);
void FreeBalanceTable(BalanceTable* balance);
// The published table (null before the boot, or after it was freed).
BalanceTable* GetBalanceTable();
