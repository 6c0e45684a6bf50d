// The scene's table of floating number markers: 128 entries and the recursive lock every
// operation on them holds (setters run in the parallel character jobs). The field objects
// fill, step and draw the entries; the game keeps the record because the scene owns it.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "libmisc/syslock.h"

constexpr int32_t kCharMarkers = 128;

// One marker; free while kind is 0.
struct CharMarker {
  int32_t kind;
  uint8_t follow;            // 1: projected again every step (no caller sets it)
  int32_t value;
  float x, y, z;             // offset from the anchor, or the world point without one
  float screenX, screenY;    // -100000000 until projected
  const Vec4* anchor;        // followed until the projection; may be null
  const void* owner;         // the character the marker belongs to
  float alpha;
  float red, green, blue;
  float shownX, shownY;      // -9999999: hidden
  float jitterX, jitterY;
  float scale;
  float depthFactor;
  float timer;               // frames since set
};

struct CharMarkerTable {
  CharMarker entries[kCharMarkers];
  SysLock lock;
};

// A character goes away: each of its anchored markers keeps the anchor's last position, and
// none of its markers names it any more.
void DetachCharMarkers(CharMarkerTable* table, const void* character);
