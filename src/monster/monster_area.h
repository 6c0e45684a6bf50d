// The monster area's state: one record, the only mutable file-scope object of the area.
#pragma once

// Fired bullets.
#include "monster/fire_bullet.h"

struct MonsterArea {
  int unused = 0;  // the area's state comes with its subsystem
  // Fired bullets: the list lock, the serial counter and the hooks.
  FireBulletState bullets;
};

MonsterArea& GetMonsterArea();
// Every member back to its start value (tests).
void ResetMonsterArea();
