#include "game/char_marker_table.h"

void DetachCharMarkers(CharMarkerTable* table, const void* character) {
  if (!table || !character) return;
  SysLockGuard guard(&table->lock);
  for (CharMarker& m : table->entries) {
    if (m.kind == 0 || m.owner != character) continue;
    // An unanchored marker only forgets its owner, so a later character at the same address is
    // not taken for it.
    m.owner = nullptr;
    if (!m.anchor) continue;
    m.x += m.anchor->x;
    m.y += m.anchor->y;
    m.z += m.anchor->z;
    m.anchor = nullptr;
  }
}
