// The table area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

struct BalanceTable;
struct CalcQueries;
class ScrOperatorBase;

struct TableArea {
  // The game's hooks for the expression evaluator and the CHRWORK conversion.
  std::atomic<const CalcQueries*> calcQueries{nullptr};
  // The symbol text that CalcSymbolValue resolves names against (the game's "script/inccc.scp").
  std::atomic<ScrOperatorBase*> symbolManager{nullptr};
  std::atomic<int32_t> symbolKey{-1};
  // The balance table the boot published; read-only once published.
  std::atomic<BalanceTable*> balance{nullptr};
  // The motion-set lock: every motion-definition reader's busy byte and loaded state. Taken
  // before a reader pool's lock and before the object-set table's lock.
  SysLock motionLock{};
};

TableArea& GetTableArea();
// Every member back to its start value (tests).
void ResetTableArea();
