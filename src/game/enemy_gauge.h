// The scene's enemy gauge list: 32 slots, each tracking one character with a shown ratio, a
// row and its slide timers; the rows of the slots in use run from 0 without gaps in display
// order. The front end's gauge list code fills it, the HUD draws it, the target searches read it.
#pragma once
#include <cstdint>

class SceneObject;

constexpr int32_t kEnemyGaugeSlots = 32;

struct EnemyGaugeSlot {
  SceneObject* character;  // the owner; kept after the slot is freed
  int32_t state;        // -1 free, 1 in use
  float display;        // the shown ratio 0..1
  int32_t row;          // display row from 0, rows 17 units apart
  float lastRatio;      // the HP ratio seen last tick
  float hold;           // ticks the gauge stays out
  float leave;          // 0 not leaving; counts up while it leaves
  float slideX;         // -54 fully out, 0 tucked in, a new slot starts at 5
  float glideY;         // returns to 0 after a row change
  int32_t boss;         // the owner was the boss at insertion (lock-on sets it too)
  float score;          // squared distance to the nearest party member; lower is more important
};

struct EnemyGaugeList {
  EnemyGaugeSlot slots[kEnemyGaugeSlots];
  uint8_t hudBlock[64];   // cleared with the list; the HUD draw's
  int64_t tickWords[2];   // cleared at the start of every tick, filled by the HUD
  int32_t tickWord;
  int32_t featured;       // -1 none
  int32_t featuredTimer;  // ticks
};
