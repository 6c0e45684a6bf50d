// The markers of the map's entries: when the leader comes within 16 units of an entry's edge a
// ribbon of twenty small glowing beads shows along that edge, centred on the point nearest to
// the leader, fading towards its ends and scrolling slowly; up to four entries at once. The map
// step updates the four slots, the 3D passes draw them.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct FieldScene;
struct Matrix44;

constexpr int32_t kEntryMarkerSlots = 4;
constexpr int32_t kEntryMarkerBeads = 20;
constexpr int32_t kEntryMarkerTemplate = 20;  // one bead: (4 + 1) x 2 rings x 2
constexpr int32_t kEntryMarkerMaxVertices = (kEntryMarkerTemplate + 2) * kEntryMarkerBeads * kEntryMarkerSlots;

struct EntryMarkerSlot {
  uint8_t seen;       // the record was in range during the last update
  int32_t record;     // EntryTable index; -1 free
  float fade;         // 0..1
  float distance;     // squared 2D distance from the leader to the marker line
  float angle;        // the record's turn
  float slope;        // along the line, for "#R" records
  Vec4 point;         // the line's point nearest to the leader, at the ground below it
  Vec4 midpoint;
  int32_t centre;     // twice the distance along the line to the point (half units)
  int32_t low, high;  // the half-unit span the ribbon may reach
};

struct EntryMarkers {
  EntryMarkerSlot slots[kEntryMarkerSlots];
  StripVertex bead[kEntryMarkerTemplate];  // the template, coloured by height
  int32_t beadCount;
  StripVertex strip[kEntryMarkerMaxVertices];
};

// Builds the bead template and frees every slot (the scene start).
void InitEntryMarkers(EntryMarkers* markers);
// Once per map update.
void UpdateEntryMarkers(FieldScene* scene);
// The strip of every slot with a record; the vertex count (0: nothing to draw).
int32_t BuildEntryMarkerStrip(FieldScene* scene, float time);
// Draws the strip with the 3D pass's view and projection.
void DrawEntryMarkers(FieldScene* scene, const Matrix44* view, const Matrix44* projection);
