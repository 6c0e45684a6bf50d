// The monster area's state: one record, the only mutable file-scope object of the area.
#pragma once

struct MonsterArea {
  int unused = 0;  // the area's state comes with its subsystem
};

MonsterArea& GetMonsterArea();
// Every member back to its start value (tests).
void ResetMonsterArea();
