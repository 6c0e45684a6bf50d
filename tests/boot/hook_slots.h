// Every slot of every hook record, as tools/hookslots finds them in the headers of src/.
#pragma once
#include <vector>

struct HookSlot {
  const char* record;
  const char* slot;       // empty when the record cannot be reached
  const char* way;        // the expression that reaches the record
  bool reachable;
  bool set;
};

// Reads every slot now; call it while the game runs.
std::vector<HookSlot> CollectHookSlots();
