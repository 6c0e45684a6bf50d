#include "ui/map_marker_commands.h"

#include <cmath>

#include "field/field_map.h"
#include "field/map_layers.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_markers.h"
#include "game/map_regions.h"
#include "game/map_state.h"
#include "game/menu_commands.h"
#include "game/script_command_context.h"
#include "game/world_seal.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "libmisc/tcmemmgr.h"
#include "ui/popups/minimap_popups.h"

namespace map_marker_commands {
namespace {

constexpr int32_t kFlagCurrentLayer = 535;
constexpr float kCellSize = 25.0f;
constexpr float kPixelsPerUnit = 0.16f;

// The floor layer under a point; the game's current layer when no floor is hit (or no field
// is loaded).
int32_t LayerBelow(GameScene* scene, float x, float y, float height) {
  int32_t layer = scene->context ? scene->context->gameFlags[kFlagCurrentLayer] : 0;
  if (scene->field) GetMapFloorHeight(SceneField(scene), Vec4{x, y, height, 0.0f}, &layer);
  return layer;
}

const uint8_t* SetMapMarker(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t kind = ScriptArgInt(args[0]);
  const int32_t value = ScriptArgInt(args[1]);
  const int32_t id = ScriptArgInt(args[2]);
  const float x = ScriptArgFloat(args[3]);
  const float y = ScriptArgFloat(args[4]);
  const float height = ScriptArgFloat(args[5]);
  const float a = ScriptArgFloat(args[6]);
  const float b = ScriptArgFloat(args[7]);
  const int32_t extra = ScriptArgInt(args[8]);
  const int32_t mapNumber = ScriptArgInt(args[9]);
  int32_t layer = ScriptArgInt(args[10]);
  if (layer < 0) layer = LayerBelow(scene, x, y, height);
  // The given map number is kept, and the marker goes into the highest free slot.
  AddMapMarker(scene, kind, value, id, ScriptArgInt(args[3]), ScriptArgInt(args[4]), a, b, height, extra, 1, layer,
               1, mapNumber);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DelMapMarker(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    RemoveMapMarker(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[3]),
                    ScriptArgInt(args[4]), -1);
  return ScriptFinish(done, run, nextPc);
}

// The kinds an event may have placed; the others (story and map furniture) stay.
constexpr int32_t kEventMarkerKinds[] = {4, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 20, 21,
                                         22, 23, 24, 25, 26, 28, 32, 33, 35};

const uint8_t* DelMapMarkerAll(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    for (int32_t kind : kEventMarkerKinds) RemoveMapMarkersOfKind(scene, kind);
  return ScriptFinish(done, run, nextPc);
}

// Last to first, so removing one leaves the entries still to visit where they were.
const uint8_t* DeleteArgMarker(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t owner = ScriptArgInt(args[0]);
  TCMemMgr& pool = GamePool(kPoolArgMark);
  for (int32_t i = pool.items ? pool.count - 1 : -1; i >= 0; --i) {
    auto* mark = static_cast<ArgMark*>(pool.items[i]);
    if (mark && mark->value == owner) ArgMarkRemove(mark);
  }
  return ScriptFinish(done, run, nextPc);
}

// The open map screen's view, or null while the scene shows no map screen.
MapScreenView* OpenMapView() {
  GameScene* scene = ScriptGameScene();
  auto view = GetMenuCommandHooks().mapScreenView;
  if (!scene || scene->menuType != 1 || !scene->menuHandle || !view) return nullptr;
  return view(scene->menuHandle);
}

int32_t ViewSlot(const MapScreenView& v) { return v.kind == 1 ? 0 : 1; }

const uint8_t* SetMapViewPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (MapScreenView* v = OpenMapView()) {
    v->targetX = static_cast<float>(ScriptArgInt(args[0]));
    v->targetY = static_cast<float>(ScriptArgInt(args[1]));
    v->moveValue = static_cast<float>(ScriptArgInt(args[2]));
    v->moveProgress = 0.0f;
    v->startX = v->position[ViewSlot(*v)][0];
    v->startY = v->position[ViewSlot(*v)][1];
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetMapZoom(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (MapScreenView* v = OpenMapView()) {
    v->targetZoom = ScriptArgFloat(args[0]);
    v->zoomValue = ScriptArgFloat(args[1]);
    v->zoomProgress = 0.0f;
    v->startZoom = v->zoom[ViewSlot(*v)];
  }
  return ScriptFinish(done, run, nextPc);
}

// The map's range widened to whole 25-unit cells, then the point in minimap pixels (rows run
// against the world's y); a point off the map reveals nothing.
const uint8_t* OpenMinimap(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t mapId = ScriptArgInt(args[0]);
  const int32_t floor = ScriptArgInt(args[1]);
  const float x = ScriptArgFloat(args[2]);
  const float y = ScriptArgFloat(args[3]);
  const float radius = ScriptArgFloat(args[4]);
  LoadMapRangeTable();
  int32_t minX, minY, minZ, maxX, maxY, maxZ;
  GetMapRange(mapId, &minX, &minY, &minZ, &maxX, &maxY, &maxZ);
  ReleaseMapRangeTable();
  const float x0 = std::floor(static_cast<float>(minX) / kCellSize) * kCellSize;
  const float y0 = std::floor(static_cast<float>(minY) / kCellSize) * kCellSize;
  const float width = std::floor((static_cast<float>(maxX) - x0) * 0.04f + 0.9999f) * kCellSize;
  const float height = std::floor((static_cast<float>(maxY) - y0) * 0.04f + 0.9999f) * kCellSize;
  const int32_t w = RoundAddHalfTrunc(width * kPixelsPerUnit);
  const int32_t h = RoundAddHalfTrunc(height * kPixelsPerUnit);
  const int32_t px = RoundAddHalfTrunc(x * kPixelsPerUnit) - RoundAddHalfTrunc(x0 * kPixelsPerUnit);
  const int32_t py = RoundAddHalfTrunc(y0 * kPixelsPerUnit) - RoundAddHalfTrunc(y * kPixelsPerUnit) + h;
  if (px >= 0 && px < w && py >= 0 && py < h) RevealMinimapAt(scene, px, py, mapId, floor, radius);
  return ScriptFinish(done, run, nextPc);
}

// Sets one world-map seal bit by its id; the place-name command's operation of the same name
// does more (the current place and its seal).
const uint8_t* SetWorldMappingSeal(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* context = ScriptGameContext();
  if (!context || !context->scene) return ScriptFinish(done, run, nextPc);
  const int32_t id = ScriptArgInt(args[0]);
  if (!ScriptInRange(id, kMonsterTypeFirst, kMonsterTypeLast)) {
    ErrorLog("SetWorldMapping SealID is over.\n");
    return ScriptFinish(done, run, nextPc);
  }
  const int32_t bit = id - kMonsterTypeFirst;
  context->seal.monsterTypes[bit / 32] |= 1u << (bit % 32);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace map_marker_commands

void InstallMapMarkerCommands(ScriptHandler* table) {
  using namespace map_marker_commands;
  table[0x80D5 - kScriptOpBase] = SetMapMarker;
  table[0x80D6 - kScriptOpBase] = DelMapMarker;
  table[0x80D7 - kScriptOpBase] = DeleteArgMarker;
  table[0x8100 - kScriptOpBase] = SetMapViewPos;
  table[0x8122 - kScriptOpBase] = OpenMinimap;
  table[0x813D - kScriptOpBase] = SetWorldMappingSeal;
  table[0x8180 - kScriptOpBase] = DelMapMarkerAll;
  table[0x8230 - kScriptOpBase] = SetMapZoom;
}
