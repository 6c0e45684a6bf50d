#include "monster/balance.h"

#include <atomic>
#include <cstring>

#include "libmisc/heap.h"
#include "libmisc/paths.h"

namespace {
std::atomic<BalanceTable*> g_balance{nullptr};
}

bool LoadBalanceTable(BalanceTable* balance) {
  std::memset(&balance->table, 0, sizeof balance->table);
  balance->loaded = ReadCCSV(&balance->table, RootPath("text/balance.tbb"));
  g_balance.store(balance, std::memory_order_release);
  return balance->loaded;
}

void FreeBalanceTable(BalanceTable* balance) {
  MemFree(balance->table.text);
  MemFree(balance->table.cells);
  std::memset(&balance->table, 0, sizeof balance->table);
  balance->loaded = false;
  BalanceTable* expected = balance;
  g_balance.compare_exchange_strong(expected, nullptr);
}

BalanceTable* GetBalanceTable() { return g_balance.load(std::memory_order_acquire); }
