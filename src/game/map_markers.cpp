#include "game/map_markers.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/rw_guard.h"

namespace {

constexpr int32_t kFlagOffsetX = 642;
constexpr int32_t kFlagOffsetY = 643;

int32_t MapMarkersFlag(const GameScene* scene, int32_t n) {
  return scene->context ? scene->context->gameFlags[n] : 0;
}

int32_t StoredX(const GameScene* scene, int32_t x) { return x + MapMarkersFlag(scene, kFlagOffsetX) / 3; }
int32_t StoredY(const GameScene* scene, int32_t y) { return y - MapMarkersFlag(scene, kFlagOffsetY) / 3; }

bool ShortIdKind(int32_t kind) { return kind == 3 || kind == 5 || kind == 6 || kind == 16; }

void FreeEntry(GameScene* scene, int32_t index) {
  scene->save.markers[index].kind = 0;
  for (MarkerTracker& tracker : scene->markerTrackers)
    if (tracker.index == index && !tracker.locked) ResetMarkerTracker(&tracker);
}

}  // namespace

void ResetMarkerTracker(MarkerTracker* tracker) {
  if (tracker->locked) return;
  tracker->index = -2;
  tracker->value = -1;
  for (int32_t& v : tracker->values) v = 0;
}

void InitMarkerTrackers(GameScene* scene) {
  for (MarkerTracker& tracker : scene->markerTrackers) {
    tracker.locked = 0;
    ResetMarkerTracker(&tracker);
  }
}

int32_t FindMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                      int32_t extraKey, int32_t id) {
  if (!scene) return -1;
  const int32_t sx = StoredX(scene, x);
  const int32_t sy = StoredY(scene, y);
  const uint32_t idMask = ShortIdKind(kind) ? 0x00FFFFFFu : 0xFFFFFFFFu;
  RWReadGuard guard(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i) {
    const SceneMapMarker& m = scene->save.markers[i];
    if (m.kind != kind || kind == 0) continue;
    if (subKind != -1) {
      if (m.subKind == subKind) return i;
      continue;
    }
    if (m.mapNumber != mapNumber || m.x != sx || m.y != sy) continue;
    if (extraKey != -1 && m.extraKey != extraKey) continue;
    if (id != -1 && ((static_cast<uint32_t>(m.id) ^ static_cast<uint32_t>(id)) & idMask) != 0) continue;
    return i;
  }
  return -1;
}

int32_t AddMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                     float worldX, float worldY, float worldZ, int32_t id, int32_t useValue, int32_t extraKey,
                     uint8_t bank, int32_t value) {
  if (!scene) return -1;
  const int32_t found = FindMapMarker(scene, kind, mapNumber, subKind, x, y, extraKey, id);
  if (found >= 0) return found;
  RWWriteGuard guard(&scene->markerLock);
  int32_t index = -1;
  if (bank == 0) {
    for (int32_t i = 0; i < kSceneMapMarkers && index < 0; ++i)
      if (scene->save.markers[i].kind == 0) index = i;
  } else {
    for (int32_t i = kSceneMapMarkers - 1; i >= 0 && index < 0; --i)
      if (scene->save.markers[i].kind == 0) index = i;
  }
  if (index < 0) return -1;
  SceneMapMarker& m = scene->save.markers[index];
  m.kind = static_cast<int16_t>(kind);
  m.subKind = static_cast<int16_t>(subKind);
  m.x = StoredX(scene, x);
  m.y = StoredY(scene, y);
  m.mapNumber = mapNumber;
  m.extraKey = extraKey;
  m.world[0] = worldX;
  m.world[1] = worldY;
  m.world[2] = worldZ;
  m.value = useValue || !scene->mapState.hasMapRecord ? value : scene->mapState.areaValue;
  m.id = id;
  return index;
}

void RemoveMapMarker(GameScene* scene, int32_t kind, int32_t mapNumber, int32_t subKind, int32_t x, int32_t y,
                     int32_t extraKey) {
  if (!scene) return;
  const int32_t sx = StoredX(scene, x);
  const int32_t sy = StoredY(scene, y);
  RWWriteGuard guard(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i) {
    const SceneMapMarker& m = scene->save.markers[i];
    if (m.kind == 0 || m.kind != kind) continue;
    if (subKind != -1) {
      if (m.subKind != subKind) continue;
    } else if (m.mapNumber != mapNumber || m.x != sx || m.y != sy || (extraKey != -1 && m.extraKey != extraKey)) {
      continue;
    }
    FreeEntry(scene, i);
  }
}

void RemoveMapMarkersOfKind(GameScene* scene, int32_t kind) {
  if (!scene || kind == 0) return;
  RWWriteGuard guard(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i)
    if (scene->save.markers[i].kind == kind) FreeEntry(scene, i);
}

void RemoveMapMarkersOfMap(GameScene* scene, int32_t mapNumber) {
  if (!scene) return;
  RWWriteGuard guard(&scene->markerLock);
  for (int32_t i = 0; i < kSceneMapMarkers; ++i)
    if (scene->save.markers[i].kind != 0 && scene->save.markers[i].mapNumber == mapNumber) FreeEntry(scene, i);
}

void SetMapMarkerBit(GameScene* scene, int32_t id, int32_t bit) {
  if (!scene || bit < 0 || bit > 7) return;
  RWWriteGuard guard(&scene->markerLock);
  for (SceneMapMarker& m : scene->save.markers) {
    if (!ShortIdKind(m.kind) || ((static_cast<uint32_t>(m.id) ^ static_cast<uint32_t>(id)) & 0x00FFFFFFu) != 0) continue;
    m.id = static_cast<int32_t>(static_cast<uint32_t>(m.id) | (1u << (24 + bit)));
    return;
  }
}

int32_t MarkerKindIcon(const MarkerKindRow* table, int32_t count, int32_t kind) {
  for (int32_t i = 0; table && i < count; ++i)
    if (table[i].kind == kind) return table[i].icon;
  return 0;
}
