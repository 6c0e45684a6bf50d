// The monster area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>

struct BalanceTable;

struct MonsterArea {
  std::atomic<BalanceTable*> balance{nullptr};  // the published balance table
};

MonsterArea& GetMonsterArea();
// Every member back to its start value (tests).
void ResetMonsterArea();
