// The 2,000 map markers of the scene (minimap and map-menu icons) under the scene's marker
// reader/writer lock, and the two trackers that point at single markers.
#pragma once
#include <cstdint>

struct GameScene;

struct MarkerTracker {
  int32_t index;      // -2 none
  int32_t value;      // -1 after a reset
  int32_t values[6];
  int32_t locked;     // nonzero: kept when its marker is removed
};

// One row of the marker-kind table: a custom kind and the icon kind it draws.
struct MarkerKindRow {
  int32_t kind;
  int32_t icon;
};

// Both trackers reset, the table left as it is.
void InitMarkerTrackers(GameScene* scene);
void ResetMarkerTracker(MarkerTracker* tracker);

int32_t FindMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                      int32_t extraKey, int32_t id);
int32_t AddMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                     float worldX, float worldY, float worldZ, int32_t id, int32_t useValue, int32_t extraKey,
                     uint8_t bank, int32_t value);
void RemoveMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                     int32_t extraKey);
void RemoveMapMarkersOfKind(GameScene* scene, int32_t kind);
// Every marker of a map (the area change drops those of a map whose exploration does not last).
void RemoveMapMarkersOfMap(GameScene* scene, int32_t mapNumber);
void SetMapMarkerBit(GameScene* scene, int32_t id, int32_t bit);
// The icon of a custom kind from the table; 0 when the kind is not listed.
int32_t MarkerKindIcon(const MarkerKindRow* table, int32_t count, int32_t kind);
