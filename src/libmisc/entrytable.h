// The trigger volumes of a field map: the entry table (".ent", 228-byte records: where a
// character enters or leaves the map) and the event-box table (".evb", 172-byte records: named
// volumes that start events), with the point-inside tests; and the button-edge record that
// turns a button mask into per-button "pressed" and "held" bytes. The records stay raw bytes:
// the map loader owns the meaning of the fields not used here.
#pragma once
#include <cstdint>

constexpr int32_t kEntryRecordSize = 228;
constexpr int32_t kEventBoxRecordSize = 172;

struct EntryTable {
  int32_t count;
  uint8_t* records;  // count x 228 bytes, general heap
};

struct EventBoxTable {
  int32_t count;
  uint8_t* records;  // count x 172 bytes, general heap
};

// Free the previous records, then load; false (and an empty table) when the file is missing or
// malformed (logged).
bool EntryTableLoad(EntryTable* table, const char* path);
bool EventBoxTableLoad(EventBoxTable* table, const char* path);
void EntryTableFree(EntryTable* table);
void EventBoxTableFree(EventBoxTable* table);

// Index of the first active record from start that holds the point, widened by margin; -1.
int32_t EntryTableFind(const EntryTable* table, float x, float y, float z, float margin, int32_t start);
// Record i, or null outside 0 .. count - 1.
uint8_t* EntryTableAt(const EntryTable* table, int32_t i);

// With any: the first active box from start that holds the point. Without: only a box being
// entered is reported, once, until the point has been outside it again (the inside flags
// carry that state from call to call).
int32_t EventBoxFind(EventBoxTable* table, float x, float y, float z, float margin, int32_t start, bool any);
// The first active box from start that holds the point, read only: the inside flags are left
// as they are, so threads may ask it at once while nothing writes the table.
int32_t EventBoxFindAny(const EventBoxTable* table, float x, float y, float z, float margin, int32_t start);
// The kind word of box index (0 camera box, 1 camera-reset box, other values event boxes); -1
// outside the table.
int32_t EventBoxKind(const EventBoxTable* table, int32_t index);
// The event-box kind in which party members make no jumps.
constexpr int32_t kEventBoxNoJump = 8;
// 1 when the point (x, y, z) is inside box index, else 0.
int32_t EntryHitTest(const EventBoxTable* table, const float* point, float margin, int32_t index);
// Index of the first box whose name equals the text exactly; -1.
int32_t EventBoxFindByName(const EventBoxTable* table, const char* name);
// Sets the enabled word of box index (a box with 0 is never tested); false outside the table.
bool EventBoxSetEnabled(EventBoxTable* table, int32_t index, int32_t enabled);

struct ButtonEdgeState {
  uint32_t mask;
  uint8_t pressed[16];  // newly set by the last update
  uint8_t held[16];
};
int32_t ButtonEdgeUpdate(ButtonEdgeState* state, uint32_t mask);
