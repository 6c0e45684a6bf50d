// The tables that bring models or motion sets with them: the playable characters (and the
// motion definitions they name), the 3D icon models and the shops.
#pragma once
#include <cstdint>

#include "libmisc/tcmemmgr.h"
#include "table/object_set.h"

class CNode;

constexpr int32_t kPcEntryCount = 20;
constexpr int32_t kPcEntryBytes = 224;
constexpr int32_t kPcRecordBytes = 228;  // in the file; the last 4 bytes are not kept
constexpr int32_t kIconModelSlots = 1000;
constexpr int32_t kShopRecordBytes = 4948;

struct PcEntry {
  uint8_t data[kPcEntryBytes];
  void* character;  // bound at run time
};

struct PcTable {
  PcEntry entries[kPcEntryCount];
  int32_t end;  // -1 once loaded
};

struct IconModelTable {
  CNode* models[kIconModelSlots];  // several slots may share one model
  char names[kIconModelSlots][32];  // lower-cased base name of each slot's model file
};

struct Shop2Table {
  int32_t count;
  uint8_t* records;  // count x 4948 bytes
};

// root is the data folder the tables' names are relative to.
// The ".tbb" twin of "text/pc.tbl": each motion definition it names is loaded into the pool
// (class 2) unless a reader of that base name is there. A missing file leaves zeroed records.
int32_t LoadPcTable(PcTable* table, const char* root, TCMemMgr* pool, ObjectSetTable* objectSets);

// Releases the old models, then loads the records of the twin of name (e.g. "text/3dicon.tbl").
int32_t LoadIconModels(IconModelTable* table, const char* root, const char* name);
// Loads (or shares by base name) the model of one slot; a missing file leaves the slot empty.
void SetIconModel(IconModelTable* table, const char* root, int32_t slot, const char* name);
// Every model once, every slot cleared.
void FreeIconModels(IconModelTable* table);
// A drawable copy of the slot's model that the caller owns; null for a slot out of range or empty.
CNode* CreateIconModelInstance(IconModelTable* table, int32_t slot);

// "text/shop2.tbb": a count and one packed stream of count records.
int32_t LoadShop2Table(Shop2Table* table, const char* root);
void FreeShop2Table(Shop2Table* table);
