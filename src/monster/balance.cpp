#include "monster/balance.h"

#include <cstring>

#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "monster/monster_area.h"

bool LoadBalanceTable(BalanceTable* balance) {
  std::memset(&balance->table, 0, sizeof balance->table);
  balance->loaded = ReadCCSV(&balance->table, RootPath("text/balance.tbb"));
  GetMonsterArea().balance.store(balance, std::memory_order_release);
  return balance->loaded;
}

void FreeBalanceTable(BalanceTable* balance) {
  MemFree(balance->table.text);
  MemFree(balance->table.cells);
  std::memset(&balance->table, 0, sizeof balance->table);
  balance->loaded = false;
  BalanceTable* expected = balance;
  GetMonsterArea().balance.compare_exchange_strong(expected, nullptr);
}

BalanceTable* GetBalanceTable() { return GetMonsterArea().balance.load(std::memory_order_acquire); }
