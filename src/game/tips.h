// Loading tips: "text/tips.tbb" read at game set-up, and the pick of the tip a loading screen or
// the notes page shows.
#pragma once
#include <cstdint>

#include "game/context_sizes.h"  // kTipIds

struct GameContext;

struct TipRecord {
  int32_t id;          // 0..959
  int32_t needFlag;    // 1 or more: this flag must be set
  int32_t blockFlag1;  // 1 or more: this flag must be clear
  int32_t blockFlag2;
  int32_t noteFlag;
  int32_t unused5;
  int32_t category;
  int32_t sortKey;
  uint32_t picture;    // pool offsets
  uint32_t picture2;
  int32_t unused10;
  int32_t unused11;
};
static_assert(sizeof(TipRecord) == 48, "");

struct TipsTable {
  GameContext* context;   // flags and the seen-tips set
  uint8_t* block;         // records, then the pool
  TipRecord* records;
  const char* pool;
  uint32_t poolSize;
  int32_t count;
  uint8_t header[24];
  int32_t* idMap;         // record of each id, -1 none
  int32_t idCapacity;
  int32_t lastTip;
  // The system save data's tips byte; null reads as its default, 1.
  const uint8_t* systemSwitch;
  // The empty table's line is given once a load: the file's own line has named it.
  bool emptyTold;
};

// Capacity 960, no last tip, nothing loaded.
void TipsTableInit(TipsTable* table, GameContext* context);
// Reads the table from the data root; false (and the table left empty) on a missing file, a
// wrong version, a short read or a text offset outside the pool.
bool LoadTipsTable(TipsTable* table);
void FreeTipsTable(TipsTable* table);
// The pool text at offset ("" outside the pool).
const char* TipText(const TipsTable* table, uint32_t offset);
// The tip to show, or -1; any: the notes page (no switches apply).
int32_t ShuffleTips(TipsTable* table, bool any);
