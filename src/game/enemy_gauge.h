// The scene's enemy gauge list as the target searches read it: 32 slots, each tracking one
// character with a display value and a row; the rows of the slots in use run from 0 without
// gaps in display order. The dialog code that shows the gauges fills it.
#pragma once
#include <cstdint>

class CCharMgr;

constexpr int32_t kEnemyGaugeSlots = 32;

struct EnemyGaugeSlot {
  CCharMgr* character;
  int32_t state;   // 0 or more: in use
  float display;   // 0: not shown
  int32_t row;
};

struct EnemyGaugeList {
  EnemyGaugeSlot slots[kEnemyGaugeSlots];
};
