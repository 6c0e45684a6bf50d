#include "field/attached_args.h"

#include <cstdio>
#include <cstring>

#include "field/map_list.h"
#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_arg.h"
#include "field/random_dungeon.h"
#include "game/context_services.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/clip_sequence.h"
#include "model/node.h"

namespace {

constexpr uint16_t kObjectList = 0x4012;

// Opens the used connectors of a placed part and closes the others (the one clip of each motion
// list of the connector's node, from now), under its point node in the main and layer models.
void SetDoorways(FieldScene* scene, const DungeonNode* node, const char* pointName) {
  const FieldMap& map = scene->map;
  if (!map.mainModel) return;
  CNode* points[2] = {FindMapNode(map.mainModel, pointName), map.layerModel ? FindMapNode(map.layerModel, pointName) : nullptr};
  if (!points[0] && !points[1]) return;
  const int32_t now = static_cast<int32_t>(scene->mapTime);
  for (int32_t k = 0; k < kDungeonConnectors; ++k) {
    const char* connector = node->part->connectors[k];
    if (!connector[0]) continue;
    const char* clip = node->used[k] ? "open" : "close";
    for (CNode* point : points)
      if (CNode* door = point ? FindMapNode(point, connector) : nullptr) MotionListSetClip(door, clip, now, 0);
  }
}

bool DungeonActive(FieldScene* scene) {
  return scene && scene->context && GetFlag(scene->context, kDungeonFlag) != 0 && GetFieldArea().dungeonLayout;
}

void PartPath(char* out, size_t size, const char* name) {
  const int n = std::snprintf(out, size, "%s/%s", GetPathState() ? GetPathState()->dataFolder : ".", name);
  if (n < 0 || static_cast<size_t>(n) >= size) out[0] = 0;  // a cut path would name another file
}

}  // namespace

void DungeonNodeNames(int32_t i, char* unit, size_t unitSize, char* point, size_t pointSize) {
  if (std::snprintf(unit, unitSize, "%s%02d", "__rndun", i / 32 + 1) < 0) unit[0] = 0;
  if (std::snprintf(point, pointSize, "%s%03d", "__rndpt", i + 1) < 0) point[0] = 0;
}

bool ReadArgObjectList(FieldScene* scene, const char* path, const PlaceArgs& args) {
  char arb[kPathSize];
  ArbPathOf(arb, sizeof arb, path);
  size_t n = 0;
  uint8_t* data = ReadArbFile(arb, &n);
  if (!data) return false;
  size_t pos = kArbHeaderBytes;
  while (pos + 6 <= n) {
    ArbCursor t = ArbCursorAt(data, n, pos);
    uint16_t tag = 0;
    uint32_t length = 0;
    t.U16(&tag);
    if (tag == kArbEnd || !t.U32(&length) || length < 4 || length > n - (pos + 2)) break;
    if (tag == kObjectList) {
      ArbCursor list = ArbCursorAt(data, pos + 2 + length, pos + 6);
      PlaceArgObjects(scene, &list, args);
      break;
    }
    pos += 2 + length;
  }
  MemFree(data);
  return true;
}

namespace {

// Sets (or, with empty names, clears) the node-scope names: the model parts attach under them
// and the scatter groups search below them.
void SetNodeScope(FieldScene* scene, const char* unit, const char* point) {
  FieldArea& area = GetFieldArea();
  SafeCopyString(area.nodeUnitName, unit, sizeof area.nodeUnitName);
  SafeCopyString(area.nodePointName, point, sizeof area.nodePointName);
  if (!scene) return;
  SafeCopyString(scene->mapModels.attachPath[0], unit, sizeof scene->mapModels.attachPath[0]);
  SafeCopyString(scene->mapModels.attachPath[1], point, sizeof scene->mapModels.attachPath[1]);
  scene->scopeNames[0] = unit[0] ? area.nodeUnitName : nullptr;
  scene->scopeNames[1] = point[0] ? area.nodePointName : nullptr;
}

}  // namespace

bool LoadAddArg(FieldScene* scene, const char* file, float x, float y, float z, float angle) {
  if (!file || !file[0]) return false;
  char path[kPathSize];
  PartPath(path, sizeof path, file);
  return path[0] && ReadArgObjectList(scene, path, PlaceArgs{true, 1, 1, {x, y, z}, angle});
}

void PlaceAttachedArgObjects(FieldScene* scene, bool fresh, int32_t ordinary, int32_t mapModel) {
  FieldArea& area = GetFieldArea();
  MapListRow row{};
  if (scene && MapListRowAt(scene->context, scene->map.mapListRow, &row) && row.attachedFile &&
      row.attachedFile[0]) {
    char path[kPathSize];
    PartPath(path, sizeof path, row.attachedFile);
    if (path[0]) ReadArgObjectList(scene, path, PlaceArgs{fresh, ordinary, mapModel, {0.0f, 0.0f, 0.0f}, 0.0f});
  }
  if (DungeonActive(scene)) {
    int32_t named = 0;
    for (const DungeonNode* node = area.dungeonLayout->first; node; node = node->next) {
      if (!node->part || !node->part->name[0]) continue;
      char unit[sizeof area.nodeUnitName], point[sizeof area.nodePointName];
      DungeonNodeNames(named++, unit, sizeof unit, point, sizeof point);
      SetNodeScope(scene, unit, point);
      char path[kPathSize];
      PartPath(path, sizeof path, node->part->name);
      const PlaceArgs args{fresh, ordinary, mapModel,
                           {kDungeonGridStep * static_cast<float>(node->x), kDungeonGridStep * static_cast<float>(node->y),
                            kDungeonHeightStep * static_cast<float>(node->z)},
                           0.0f};
      if (path[0]) ReadArgObjectList(scene, path, args);
      SetDoorways(scene, node, area.nodePointName);
      SetNodeScope(scene, "", "");
    }
  }
  SetNodeScope(scene, "", "");
}

void LoadDungeonMotionSets(FieldScene* scene, bool fresh) {
  if (!DungeonActive(scene)) return;
  const DungeonNode* first = GetFieldArea().dungeonLayout->first;
  for (const DungeonNode* node = first; node; node = node->next) {
    if (!node->part || !node->part->name[0]) continue;
    bool seen = false;
    for (const DungeonNode* e = first; e != node && !seen; e = e->next) seen = e->part == node->part;
    if (seen) continue;
    char path[kPathSize];
    PartPath(path, sizeof path, node->part->name);
    ReadArgMotionSetList(scene, path, fresh);
  }
}
