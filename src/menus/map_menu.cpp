#include "menus/map_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "game/context_sizes.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_rules.h"
#include "game/map_services.h"
#include "field/map_models.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "game/scene_records.h"
#include "game/scene_start.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"
#include "menus/menus_area.h"
#include "menus/modal_dialog.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kMapPi = 3.14159265358979f;
constexpr float kPitchMin = 0.5236f;
constexpr float kPitchMax = 1.0472f;
constexpr int32_t kFogRelease = 27;
constexpr int32_t kWorkBufferBytes = 9216;

MapMenuHooks& Hooks() { return GetMenusArea().mapHooks; }

int32_t Flag(int32_t n) { return MapFlag(n); }
void SetFlag(int32_t n, int32_t value) {
  int32_t* flags = GetMapServices().flags;
  if (flags && n >= 0 && n < kGameFlagCount) flags[n] = value;
}

void Se(int32_t number) {
  if (Hooks().playSe) Hooks().playSe(number);
}

int32_t CurrentMap(GameScene* scene) { return Hooks().currentMap ? Hooks().currentMap(scene) : -1; }

int32_t PlayerFloor(GameScene* scene) { return Hooks().playerFloor ? Hooks().playerFloor(scene) : 0; }

bool PanelBusy(const MapMenuState* state) { return MapInfoPanelBusy(state); }

int32_t LoadTexture(const char* name) {
  if (!name || !*name || !Hooks().loadTexture) return -1;
  return Hooks().loadTexture(name);
}

void ReleaseTexture(int32_t* slot) {
  if (*slot >= 0 && Hooks().releaseTexture) Hooks().releaseTexture(*slot);
  *slot = -1;
}

void ReleaseFog(MapPage* page) {
  page->fogReady = 0;
  if (page->fogMesh) {
    if (Hooks().releaseFog)
      Hooks().releaseFog(page->fogMesh);
    else
      SetAtode(kFogRelease, page->fogMesh, 0);
  }
  page->fogMesh = nullptr;
  page->fogCount = 0;
}

void ClearPage(MapPage* page) {
  *page = MapPage{};
  page->picture = -1;
  page->record = -1;
  page->mapId = -1;
}

// Reads the icon list under the scene's map-icon lock for the whole walk.
struct IconListRead {
  GameScene* scene;
  MapIconEntry* list;
  explicit IconListRead(GameScene* s) : scene(s), list(Hooks().iconList ? Hooks().iconList(s) : nullptr) {
    if (list && scene) CRWLock::ReadLock(&scene->markerLock);
  }
  ~IconListRead() {
    if (list && scene) CRWLock::ReadUnlock(&scene->markerLock);
  }
  IconListRead(const IconListRead&) = delete;
  IconListRead& operator=(const IconListRead&) = delete;
};

// The record of a table whose `key` field equals id.
template <typename Record, typename Key>
const Record* FindRecord(const Record* (*table)(int32_t*), Key Record::*key, int32_t id) {
  int32_t count = 0;
  const Record* records = table(&count);
  for (int32_t i = 0; i < count; ++i)
    if (records[i].*key == id) return &records[i];
  return nullptr;
}

const WarpRecord* FindWarp(int32_t id) { return FindRecord(WarpRecords, &WarpRecord::warpId, id); }
const LocationRecord* FindLocation(int32_t id) { return FindRecord(LocationRecords, &LocationRecord::id, id); }
const EventMarkerRecord* FindMarker(int32_t id) {
  return FindRecord(EventMarkerRecords, &EventMarkerRecord::markerId, id);
}

int32_t FindMenuRecord(int32_t mapId, int32_t floor) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  for (int32_t i = 0; i < count; ++i)
    if (records[i].mapId == mapId && records[i].floor == floor) return i;
  return -1;
}

const MapMenuRecord* MenuRecord(int32_t index) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  return index >= 0 && index < count ? &records[index] : nullptr;
}

const MapDataSetRecord* CurrentDataSet() {
  int32_t count = 0;
  const MapDataSetRecord* records = MapDataSetRecords(&count);
  for (int32_t i = 0; i < count; ++i)
    if (records[i].setId == Flag(595)) return &records[i];
  return nullptr;
}

int32_t SixFloorIndex(int32_t mapId) {
  for (int32_t i = 0; i < 6; ++i)
    if (kSixFloorMaps[i] == mapId) return i;
  return -1;
}

bool InDisableList(GameScene* scene, int32_t id) {
  if (!scene) return false;
  for (int32_t i = 0; i < kMapWarpDisableSize; ++i) {
    const uint8_t v = static_cast<uint8_t>(scene->fieldControl.warpDisable[i]);
    if (v == 0xFF) return false;
    if (v == id) return true;
  }
  return false;
}

bool WarpingBlocked() { return Flag(512) != 0 || Flag(637) != 0; }

// The warp id an icon or marker stands for; -1 none.
int32_t IconWarpId(int32_t type, const MapIconEntry* icon, const EventMarkerRecord* marker) {
  const int32_t id = icon ? icon->iconId : marker ? marker->param : -1;
  if (!icon && !marker) return -1;
  if (type == 13 || type == 20) return id;
  if (type == 14) {
    const LocationRecord* location = FindLocation(id);
    return location ? location->warpId : -1;
  }
  return -1;
}

// Under restricted map mode (flag 578) only these kinds qualify.
bool RestrictedKindAllowed(GameScene* scene, int32_t type, int32_t iconId) {
  if (Flag(578) == 0) return true;
  if (type == 4 || type == 9 || type == 28) return true;
  if (type == 13 || type == 20) return !WarpingBlocked() && !InDisableList(scene, iconId);
  return false;
}

int32_t FloorKey(const MapMenuState* state) { return IsSixFloorMap(state) ? 0 : state->page[0].floor; }

void PagePos(const MapPage& page, float x, float y, float* px, float* py) { MapWorldToPage(page, x, y, px, py); }

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void MakeWarpRequest(GameScene* scene, const char* name, const float* arrival) {
  if (!scene) return;
  WarpTarget*& target = scene->fieldControl.warpTarget;
  delete target;
  target = new WarpTarget{};
  if (name) SafeCopyString(target->mapText, name, sizeof target->mapText);
  if (arrival) std::memcpy(target->point, arrival, sizeof target->point);
  target->counter = 0;
}

void FinishWarpRequest(MapMenuState* state, int32_t warpId) {
  SetFlag(506, 101);
  SetFlag(19, warpId);
  SetFlag(742, warpId);
  state->returnToCamp = 0;
}

void SetHover(MapMenuState* state, int32_t kind, int32_t id, float x, float y, float ring) {
  if (kind != state->hoverKind || id != state->hoverId) {
    Se(1027);
    state->hoverKind = kind;
    state->hoverId = id;
    state->snapX = x;
    state->snapY = y;
    state->snapRing = ring;
  }
}

void ClearHover(MapMenuState* state) {
  state->hoverKind = 0;
  state->hoverId = -1;
}

// Smoothing shared by the cursor and the zoom and tilt inputs.
float Smooth(float target, float value) {
  value = (target - value) * 0.3f + value;
  return std::fabs(value) < 0.001f ? 0.0f : value;
}

void ApplyPitch(MapMenuState* state, float tilt) {
  state->pitchInput = Smooth(tilt * 0.0872665f, state->pitchInput);
  if (state->pitchInput != 0.0f) state->pitch = Clamp(state->pitch + state->pitchInput, kPitchMin, kPitchMax);
}

float ZoomDirection(const MapMenuInput& input, float step) {
  if (input.padHeld & kMapPadZoomIn) return step;
  if (input.padHeld & kMapPadZoomOut) return -step;
  if (input.wheel > 0) return step;
  if (input.wheel < 0) return -step;
  return 0.0f;
}

void StartWorldView(GameScene* scene, MapMenuState* state, int32_t mapId) {
  state->mode = 1;
  WorldMapSetup(scene, state, mapId);
}

}  // namespace

void SetMapMenuHooks(const MapMenuHooks& hooks) { GetMenusArea().mapHooks = hooks; }
MapMenuHooks& GetMapMenuHooks() { return Hooks(); }

bool IsSixFloorMapId(int32_t mapId) { return SixFloorIndex(mapId) >= 0; }
bool IsSixFloorMap(const MapMenuState* state) { return state && IsSixFloorMapId(state->page[0].mapId); }

int32_t GetMapFloorCount(const MapMenuState* state) {
  if (!state) return 0;
  if (IsSixFloorMap(state)) return 6;
  MapListInfo info{};
  return MapListLookup(state->page[0].mapId, &info) ? info.floorCount : 0;
}

bool IsWarpBlocked(GameScene* scene, int32_t warpId) {
  if (warpId < 0) return false;
  return WarpingBlocked() || InDisableList(scene, warpId);
}

bool IsAreaWarpBlocked(GameScene* scene, int32_t mapId) {
  const MapMenuRecord* record = MenuRecord(FindMenuRecord(mapId, 0));
  if (!record) return true;
  int32_t count = 0;
  const WarpRecord* warps = WarpRecords(&count);
  for (int32_t i = 0; i < count; ++i) {
    const WarpRecord& w = warps[i];
    if (w.warpGroup != record->warpGroup || (w.kind != 10 && w.kind != 1)) continue;
    if (WarpingBlocked()) continue;
    if (!InDisableList(scene, w.warpId)) return false;
  }
  return true;
}

uint32_t MapWarpColour(GameScene* scene, int32_t kind, int32_t warpId) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF7F7F7Fu;
  if (kind == 13 || kind == 20) return IsWarpBlocked(scene, warpId) ? kGrey : kWhite;
  if (kind == 14) {
    const LocationRecord* location = FindLocation(warpId);
    return location && IsWarpBlocked(scene, location->warpId) ? kGrey : kWhite;
  }
  if (kind == 18 || kind == 19 || kind == 36) return IsAreaWarpBlocked(scene, warpId) ? kGrey : kWhite;
  return kWhite;
}

void MapPageSnapRange(MapPage* page, int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY,
                      int32_t maxZ) {
  const double sx0 = std::floor(minX / 25.0) * 25.0;
  const double sy0 = std::floor(minY / 25.0) * 25.0;
  const double width = std::max(0.0, std::floor((maxX - sx0) / 25.0 + 0.9999) * 25.0);
  const double height = std::max(0.0, std::floor((maxY - sy0) / 25.0 + 0.9999) * 25.0);
  page->widthPx = static_cast<int32_t>(std::round(width * 0.16));
  page->heightPx = static_cast<int32_t>(std::round(height * 0.16));
  page->scaleX = width > 0 ? static_cast<float>(page->widthPx / width) : 0.0f;
  page->scaleY = height > 0 ? static_cast<float>(page->heightPx / height) : 0.0f;
  page->offsetX = static_cast<float>(-sx0);
  page->topY = static_cast<float>(sy0 + height);
  page->minX = static_cast<int32_t>(sx0);
  page->minY = static_cast<int32_t>(sy0);
  page->minZ = minZ;
  page->maxX = static_cast<int32_t>(sx0 + width);
  page->maxY = static_cast<int32_t>(sy0 + height);
  page->maxZ = maxZ;
}

void MapIconCellUV(int32_t kind, float sheetWidth, float sheetHeight, float* uL, float* vT, float* uR, float* vB) {
  const int32_t column = (kind - 1) % 8;
  const int32_t row = (kind + 7) / 8;
  const float iw = sheetWidth > 0 ? 0.5f / sheetWidth : 0.0f;
  const float ih = sheetHeight > 0 ? 0.5f / sheetHeight : 0.0f;
  *uL = column / 8.0f + iw;
  *uR = (column + 1) / 8.0f - iw;
  *vT = row / 8.0f + ih;
  *vB = (row + 1) / 8.0f - ih;
}

void BuildMapIconQuad(float x0, float y0, float x1, float y1, float z, float uL, float vT, float uR, float vB,
                      float alpha, uint32_t colour, MapFogVertex out[4]) {
  BuildMapIconQuadBytes(x0, y0, x1, y1, z, uL, vT, uR, vB, MapIconAlphaByte(alpha), colour, out);
}

void DrawMapIconQuad(CTexMgr* textures, int32_t slot, const Matrix44* world, const Matrix44* view,
                     const Matrix44* projection, float x0, float y0, float x1, float y1, float z, float uL, float vT,
                     float uR, float vB, float alpha, uint32_t colour) {
  if (slot < 0 || slot >= TexSlotCount || !textures) {
    ErrorLog("TexID 変");
    return;
  }
  RenderContext* kernel = textures->kernel;
  if (!kernel || !PrimitiveGate(kernel)) return;
  MapFogVertex quad[4];
  BuildMapIconQuad(x0, y0, x1, y1, z, uL, vT, uR, vB, alpha, colour, quad);
  Draw3DBuffCustom(kernel, &textures->records[slot], world, view, projection, quad, sizeof(MapFogVertex), 4,
                   kPrimTriangleStrip, nullptr, nullptr, nullptr, 0);
}

// ---- Opening and closing ----

bool OpenMapMenu(GameScene* scene, int32_t returnToCamp, int32_t mapId, int32_t openFlags) {
  if (!scene) return false;
  CloseSceneMenu(scene);
  auto* state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
  if (!state) {
    ErrorLog("map menu: out of memory\n");
    return false;
  }
  scene->menuType = 1;
  scene->menuHandle = state;
  MapMenuInit(scene, state, returnToCamp, mapId, static_cast<uint32_t>(openFlags));
  scene->menuActive = 1;
  if (scene->context && scene->context->kernel) StartCrossFade(scene->context->kernel, 10);
  return true;
}

void ReleaseMapMenu(GameScene* scene, void* handle) {
  if (!handle) return;
  auto* state = static_cast<MapMenuState*>(handle);
  MapMenuClose(scene, state);
  MemFree(state);
  if (scene) std::memset(scene->fieldControl.warpDisable, -1, sizeof scene->fieldControl.warpDisable);
}

void CloseMapMenu(GameScene* scene) {
  if (!scene || scene->menuType != 1 || !scene->menuHandle) return;
  ReleaseMapMenu(scene, scene->menuHandle);
  scene->menuHandle = nullptr;
  scene->menuType = 0;
  scene->menuActive = 0;
}

namespace {

// A span snapped as the pages snap theirs: its start and its length, both in steps of 25.
void SnapSpan(double lo, double hi, double* start, double* length) {
  *start = std::floor(lo / 25.0) * 25.0;
  *length = std::max(0.0, std::floor((hi - *start) / 25.0 + 0.9999) * 25.0);
}

// The model map 526's sub-areas are picked on, and how its units lie on that map's page.
void LoadMinimapModel(GameScene* scene, MapMenuState* state) {
  state->minimapModel = nullptr;
  state->minimapOwned = 0;
  if (state->openFlags & kMapOpenNoModel) return;
  if (CurrentMap(scene) == kMapMinimapMap) {
    state->minimapModel = Hooks().sceneMapModel ? Hooks().sceneMapModel(scene) : nullptr;
  } else if (Hooks().loadMinimapModel) {
    state->minimapModel = Hooks().loadMinimapModel("map/minimap/mp1000.it3");
    state->minimapOwned = state->minimapModel ? 1 : 0;
  }
  if (!state->minimapModel) return;
  MapPage page{};
  int32_t r[6] = {};
  GetMapRange(kMapMinimapMap, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
  MapPageSnapRange(&page, r[0], r[1], r[2], r[3], r[4], r[5]);
  Vec4 mn{}, mx{};
  MapLayerBounds(state->minimapModel, &mn, &mx);
  double x0 = 0, width = 0, y0 = 0, height = 0;
  SnapSpan(mn.x, mx.x, &x0, &width);
  SnapSpan(mn.y, mx.y, &y0, &height);
  state->minimapScale[0] = width > 0 ? static_cast<float>(page.widthPx / width) : 0.0f;
  state->minimapScale[1] = height > 0 ? static_cast<float>(page.heightPx / height) : 0.0f;
  state->minimapOffsetX = static_cast<float>(-x0);
  state->minimapTopY = static_cast<float>(y0 + height);
}

CNode* SubAreaNode(CNode* model, const char* name) {
  if (!model || !name || !*name) return nullptr;
  int32_t counter = 0;
  return name[0] == '@' ? model->FindNodePrefix(name + 1, &counter) : model->FindNode(name, &counter);
}

}  // namespace

// The sub-area of map 526 under page 0's cursor: a vertical segment through the cursor, in the
// minimap model's units, against the sub-areas' nodes alone.
int32_t MapPickSubArea(const MapMenuState* state) {
  const MapPage& page = state->page[0];
  CNode* model = state->minimapModel;
  if (!model || page.mapId != kMapMinimapMap || (state->openFlags & kMapOpenNoModel) ||
      !(state->minimapScale[0] > 0.0f) || !(state->minimapScale[1] > 0.0f))
    return -1;
  const SubAreaTable& table = GetSubAreaTable();
  model->BackupFlags();
  model->ClearFlags(kNodeCollidable);
  for (int32_t i = 0; i < table.count; ++i)
    if (table.records[i].mapId == kMapMinimapMap)
      if (CNode* node = SubAreaNode(model, table.records[i].nodeName)) MapSetFlagsTree(node, kNodeCollidable);
  const float x = page.cursorX / state->minimapScale[0] - state->minimapOffsetX;
  const float y = state->minimapTopY - page.cursorY / state->minimapScale[1];
  const Vec4 a{x, y, 10000.0f, 1.0f};
  const Vec4 b{x, y, -10000.0f, 1.0f};
  const CNode* hit = MapNearestMeshHit(model, a, b);
  int32_t found = -1;
  for (int32_t i = 0; hit && found < 0 && i < table.count; ++i) {
    if (table.records[i].mapId != kMapMinimapMap) continue;
    if (const CNode* node = SubAreaNode(model, table.records[i].nodeName); node && MapNodeWithin(hit, node)) found = i;
  }
  model->RestoreFlags(kNodeCollidable);
  return found;
}

void MapMenuInit(GameScene* scene, MapMenuState* state, int32_t returnToCamp, int32_t mapId, uint32_t openFlags) {
  *state = MapMenuState{};
  state->openFlags = openFlags;
  state->requestedMap = mapId;
  state->worldPicture = -1;
  ClearPage(&state->page[0]);
  ClearPage(&state->page[1]);
  state->worldSelection = state->secondSelection = -1;
  state->hoveredSubArea = -1;
  MapInfoPanelClear(&state->panel);
  state->panel.loadSerial = 3;

  StaticLoadMapMenuTable();
  StaticLoadMapOpenTable();
  StaticLoadWarpTable();
  LoadMapRangeTable();
  StaticLoadCoopEventTable();
  StaticLoadLocationTable();
  StaticLoadEventMarkerTable();
  StaticLoadMissionTextTable();
  StaticLoadAreaInfoTable();
  StaticLoadMapDataSetTable();
  LoadSubAreaInfoTable();

  state->iconSheet = LoadTexture("system/map_icon.itp");
  state->menuSheet = LoadTexture("system/menu9_00.itp");
  const bool second = Flag(1301) != 0;
  state->helpLarge = LoadTexture(second ? "visual/help/map_icon_hp_l2.itp" : "visual/help/map_icon_hp_l1.itp");
  state->helpSmall = LoadTexture(second ? "visual/help/map_icon_hp_s2.itp" : "visual/help/map_icon_hp_s1.itp");
  state->windowSheet = LoadTexture("system/if_win.itp");
  LoadMinimapModel(scene, state);

  state->setPictureA = state->setPictureB = -1;
  const MapTable& sets = GetMapTable(MapTableKind::kDataSet);
  if (const MapDataSetRecord* set = CurrentDataSet()) {
    state->setPictureA = LoadTexture(MapTableText(sets, set->picture));
    state->setPictureB = LoadTexture(MapTableText(sets, set->picture2));
  }

  state->mode = 1;
  int32_t markerCount = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  for (int32_t i = 0; i < markerCount && state->highlightCount < kMapHighlights; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (!CheckFlagCondition(&m)) continue;
    if (m.type == 4 || m.type == 11 || m.type == 32 || m.type == 39)
      state->highlights[state->highlightCount++] = {m.worldX, m.worldY, 0.0f, 1.0f, m.type};
  }

  bool opened = false;
  if (mapId >= 0 && (Flag(630) & 1) != 0) {
    const int32_t floor = mapId == CurrentMap(scene) ? PlayerFloor(scene) : 0;
    if (FindMenuRecord(mapId, floor) >= 0) {
      MapPageOpen(scene, state, mapId, floor);
      opened = true;
    }
  }
  if (!opened) StartWorldView(scene, state, CurrentMap(scene));

  state->shownTitle = -1;
  state->wantedTitle = CurrentMap(scene);
  state->hoverId = -1;
  state->hoverKind = 1;
  state->returnToCamp = returnToCamp;
  state->pitch = 0.7854f;
  state->worldZoom = 3.0f;
  GetMenusArea().mapMarkerFilter = 0;
  GetMapCompletionCounts(scene, &state->doneA, &state->totalA);
  GetMapMarkerCounts(scene, &state->doneB, &state->totalB);
  state->totalA = std::max(state->totalA, 1);
  state->totalB = std::max(state->totalB, 1);
  state->workBuffer = static_cast<uint8_t*>(MemCalloc(1, kWorkBufferBytes));
  state->scratch = -1;
}

void MapMenuClose(GameScene* scene, MapMenuState* state) {
  (void)scene;
  for (MapPage& page : state->page)
    if (page.inUse) ReleaseFog(&page);
  ReleaseTexture(&state->page[0].picture);
  ReleaseTexture(&state->page[1].picture);
  ClearPage(&state->page[0]);
  ClearPage(&state->page[1]);

  WorldMapRelease(state);
  MapInfoPanelClear(&state->panel);
  MapInfoPanelReleaseRequest(&state->panel);

  ReleaseTexture(&state->setPictureA);
  ReleaseTexture(&state->setPictureB);
  ReleaseTexture(&state->iconSheet);
  ReleaseTexture(&state->menuSheet);
  ReleaseTexture(&state->helpLarge);
  ReleaseTexture(&state->helpSmall);
  ReleaseTexture(&state->windowSheet);

  for (int32_t k = 0; k < kMapTableKinds; ++k) ReleaseMapTable(static_cast<MapTableKind>(k));
  ReleaseMapRangeTable();
  ReleaseSubAreaInfoTable();

  MemFree(state->workBuffer);
  state->workBuffer = nullptr;
  if (state->minimapOwned && state->minimapModel && Hooks().releaseMinimapModel)
    Hooks().releaseMinimapModel(state->minimapModel);
  state->minimapModel = nullptr;
  state->minimapOwned = 0;
}

// ---- Pages ----

namespace {

void SetUpPage(GameScene* scene, MapMenuState* state, int32_t k, int32_t mapId, int32_t recordFloor) {
  MapPage& page = state->page[k];
  page.record = FindMenuRecord(mapId, recordFloor);
  const MapMenuRecord* record = MenuRecord(page.record);
  page.pageScale = record && record->scale > 1.0f ? record->scale : 1.0f;
  page.zoom = 3.0f * page.pageScale;
  int32_t r[6] = {};
  GetMapRange(mapId, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
  MapPageSnapRange(&page, r[0], r[1], r[2], r[3], r[4], r[5]);
  MapPageResetCursor(scene, state, k);
  MapPageLoadPicture(state, k);
  MapPageBuildFog(scene, state, k);
}

}  // namespace

void MapPageOpen(GameScene* scene, MapMenuState* state, int32_t mapId, int32_t floor) {
  ReleaseFog(&state->page[0]);
  ReleaseTexture(&state->page[0].picture);
  ReleaseFog(&state->page[1]);
  ReleaseTexture(&state->page[1].picture);
  ClearPage(&state->page[0]);
  ClearPage(&state->page[1]);
  MapPage& page = state->page[0];
  page.mapId = mapId;
  page.floor = IsSixFloorMapId(mapId) ? SixFloorIndex(mapId) : floor;
  page.inUse = 1;
  SetUpPage(scene, state, 0, mapId, floor);
  state->page[1].pageScale = page.pageScale;
  state->wantedTitle = mapId;
  SetFlag(630, Flag(630) | 1);
  state->mode = 0;

  state->highlightCount = 0;
  int32_t count = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&count);
  for (int32_t i = 0; i < count && state->highlightCount < kMapHighlights; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (m.mapId != mapId || !CheckFlagCondition(&m)) continue;
    if (m.type == 4 || m.type == 11 || m.type == 32 || m.type == 39)
      state->highlights[state->highlightCount++] = {m.areaX, m.areaY, 0.0f, 1.0f, m.type};
  }

  page.linkMarker = nullptr;
  const int32_t current = CurrentMap(scene);
  const bool playersPage = current == mapId && (IsSixFloorMapId(mapId) || page.floor == Flag(535));
  if (playersPage) return;
  int32_t warpCount = 0;
  const WarpRecord* warps = WarpRecords(&warpCount);
  for (int32_t i = 0; i < count && !page.linkMarker; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (m.mapId != mapId || !CheckFlagCondition(&m) || (m.type != 18 && m.type != 19 && m.type != 36)) continue;
    const MapMenuRecord* target = MenuRecord(FindMenuRecord(m.param, 0));
    if (!target) continue;
    for (int32_t w = 0; w < warpCount; ++w)
      if ((warps[w].kind == 1 || warps[w].kind == 10) && warps[w].warpGroup == target->warpGroup &&
          warps[w].mapId == current) {
        page.linkMarker = &m;
        break;
      }
  }
}

void MapPageSwitch(GameScene* scene, MapMenuState* state, int32_t mapId, int32_t floor) {
  MapPage& next = state->page[1];
  if (next.inUse) {
    ReleaseTexture(&next.picture);
    ReleaseFog(&next);
  }
  const bool six = IsSixFloorMap(state);
  if (six && mapId != -1 && floor >= 0 && floor < 6) mapId = kSixFloorMaps[floor];
  state->page[0].state = 2;
  ClearPage(&next);
  next.mapId = mapId;
  next.floor = IsSixFloorMapId(mapId) ? SixFloorIndex(mapId) : floor;
  state->hoverId = -1;
  state->hoverKind = 1;
  if (mapId == -1 && floor == -1) return;
  next.inUse = 1;
  state->page[0].switching = 1;
  next.switching = 1;
  SetUpPage(scene, state, 1, mapId, six ? 0 : floor);
}

void MapPageStep(GameScene* scene, MapMenuState* state, float step) {
  (void)scene;
  MapPage& page = state->page[0];
  if (!page.inUse || state->worldState != 0) return;
  if (page.state == 2 && !state->page[1].inUse)
    state->pageFade = std::max(0.0f, state->pageFade - step);
  else
    state->pageFade = std::min(6.0f, state->pageFade + step);
  if (page.state == 0 && page.fogReady && page.fogCount > 0) {
    page.fadeTimer += step;
    if (page.fadeTimer >= 6.0f) {
      page.fadeTimer = 6.0f;
      page.state = 1;
      page.switching = 0;
    }
  } else if (page.state == 2) {
    page.fadeTimer -= step;
    if (page.fadeTimer <= 0.0f) {
      ReleaseFog(&page);
      ReleaseTexture(&page.picture);
      ClearPage(&page);
      if (state->page[1].inUse) {
        page = state->page[1];
        state->wantedTitle = page.mapId;
        ClearPage(&state->page[1]);
      }
    }
  }
}

void MapPageLoadPicture(MapMenuState* state, int32_t k) {
  MapPage& page = state->page[k];
  if (!page.inUse) return;
  const char* name = "";
  if (const MapMenuRecord* r = MenuRecord(page.record)) {
    const MapTable& table = GetMapTable(MapTableKind::kMenu);
    if (r->picture3Flag > 0 && Flag(r->picture3Flag))
      name = MapTableText(table, r->picture3);
    else if (r->picture2Flag > 0 && Flag(r->picture2Flag))
      name = MapTableText(table, r->picture2);
    else
      name = MapTableText(table, r->picture);
  }
  page.picture = LoadTexture(name);
}

void MapPageReleasePicture(MapMenuState* state, int32_t k) {
  if (state->page[k].inUse) ReleaseTexture(&state->page[k].picture);
}

void MapPageResetCursor(GameScene* scene, MapMenuState* state, int32_t k) {
  MapPage& page = state->page[k];
  float x = 0, y = 0;
  if (page.mapId == CurrentMap(scene) && Hooks().playerPosition && Hooks().playerPosition(scene, &x, &y)) {
    MapWorldToPage(page, x, y, &page.cursorX, &page.cursorY);
  } else {
    page.cursorX = static_cast<float>(page.widthPx / 2);
    page.cursorY = static_cast<float>(page.heightPx / 2);
  }
  page.scrollX = page.cursorX;
  page.scrollY = page.cursorY;
}

void MapPageBuildFog(GameScene* scene, MapMenuState* state, int32_t k) {
  MapPage& page = state->page[k];
  ReleaseFog(&page);
  MapListInfo info{};
  const int32_t stride = MapListLookup(page.mapId, &info) ? info.floorStride : 0;
  const int32_t f = IsSixFloorMapId(page.mapId) ? 0 : page.floor;
  const int64_t base = (static_cast<int64_t>(page.mapId) + static_cast<int64_t>(f) * stride) * 1024 + 256;
  const int32_t g = (std::max(page.widthPx, 0) + 7) / 8 * 8;
  const int32_t rowsY = std::max(page.heightPx, 0);

  const int32_t o = (static_cast<int32_t>(std::ceil(rowsY * 0.57735026 * 2.0)) + 1) / 2;
  const int32_t t = o + 1;
  const bool even = g % 2 == 0;
  const int32_t n = (g + 1) / 2 + 1 + (even ? 1 : 0);
  const int32_t w = even ? -1 : 0;
  const float ak = w * 0.0625f - (even ? 0.03125f : 0.0f);
  const float al = n * 0.125f + w * 0.0625f + (even ? 0.03125f : 0.0f) - ak;

  const MapMenuRecord* record = MenuRecord(page.record);
  const bool allOpen = (state->openFlags & kMapOpenNoFog) != 0 || (record && record->masking == 0);
  const MapServices& services = GetMapServices();
  auto cellSet = [&](int32_t column, int32_t row) {
    if (column < 0 || column >= g || row < 0 || row >= rowsY || !services.exploreBits) return false;
    const int64_t bit = base + static_cast<int64_t>(row) * g + column;
    if (bit < 0 || bit / 8 >= services.exploreBytes) return false;
    return ((services.exploreBits[bit / 8] >> (bit % 8)) & 1) != 0;
  };

  const int32_t lattice = t * n;
  auto* grid = static_cast<MapFogVertex*>(MemCalloc(static_cast<size_t>(std::max(lattice, 1)), sizeof(MapFogVertex)));
  if (!grid) {
    ErrorLog("map fog: out of memory\n");
    return;
  }
  float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  auto extend = [&](float x, float y) {
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  };
  for (int32_t I = 0; I < t; ++I) {
    for (int32_t i = 0; i < n; ++i) {
      const bool shifted = (I % 2 == 0 && i != 0) || (I % 2 == 1 && i == n - 1);
      const float x = static_cast<float>(2 * i + w - (shifted ? 1 : 0));
      const float y = I * 1.7320508f;
      MapFogVertex& v = grid[I * n + i];
      v.u = ak + i * al / n - (shifted ? al / (2.0f * n) : 0.0f);
      v.v = I * 0.10825317f;
      v.x = x;
      v.y = y;
      v.z = 0;
      const int32_t r = static_cast<int32_t>(std::floor(y));
      const int32_t s = static_cast<int32_t>(std::floor(std::min(x - w, static_cast<float>(g))));
      const bool explored = allOpen || cellSet(s, r) || cellSet(s - 1, r) || cellSet(s, r - 1);
      v.rgba[0] = v.rgba[1] = v.rgba[2] = 255;
      v.rgba[3] = explored ? 0 : 255;
      if (explored) extend(x, y);
    }
  }

  {
    IconListRead icons(scene);
    for (int32_t i = 0; icons.list && i < kMapIconListSize; ++i) {
      const MapIconEntry& e = icons.list[i];
      if (e.mapId != page.mapId || e.type < 1 || e.type > 56) continue;
      float px, py;
      PagePos(page, e.areaX, e.areaY, &px, &py);
      extend(px, py);
    }
  }
  int32_t markerCount = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  for (int32_t i = 0; i < markerCount; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (m.mapId != page.mapId || m.hidden || !m.onAreaMap || !CheckFlagCondition(&m)) continue;
    float px, py;
    PagePos(page, m.areaX, m.areaY, &px, &py);
    extend(px, py);
  }
  float playerX = 0, playerY = 0;
  const bool players = page.mapId == CurrentMap(scene) && Hooks().playerPosition &&
                       Hooks().playerPosition(scene, &playerX, &playerY);
  if (players) MapWorldToPage(page, playerX, playerY, &playerX, &playerY);
  if (box[0] > box[2]) {
    box[0] = players ? playerX - 0.1f : n + w + 0.4f;
    box[2] = players ? playerX + 0.1f : n + w + 0.6f;
  }
  if (box[1] > box[3]) {
    box[1] = players ? playerY - 0.1f : t - 0.1f;
    box[3] = players ? playerY + 0.1f : t + 0.1f;
  }
  std::memcpy(page.explored, box, sizeof box);

  const int32_t count = std::max((o * n + t) * 2 - 4, 0);
  auto* mesh = static_cast<MapFogVertex*>(MemCalloc(static_cast<size_t>(std::max(count, 1)), sizeof(MapFogVertex)));
  if (!mesh) {
    MemFree(grid);
    ErrorLog("map fog: out of memory\n");
    return;
  }
  int32_t out = 0;
  auto put = [&](int32_t index) {
    if (out < count && index >= 0 && index < lattice) mesh[out] = grid[index];
    ++out;
  };
  for (int32_t i = 0; i < o; ++i) {
    const bool odd = i % 2 == 1;
    if (i > 0) put(odd ? (i + 1) * n : i * n);
    for (int32_t l = 0; l < n; ++l) {
      if (odd) {
        put((i + 1) * n + l);
        put(i * n + l);
      } else {
        put(i * n + l);
        put((i + 1) * n + l);
      }
    }
    if (i < o - 1) put(odd ? (i + 1) * n - 1 : (i + 2) * n - 1);
  }
  MemFree(grid);
  page.fogMesh = mesh;
  page.fogCount = std::min(out, count);
  page.fogReady = 1;
}

// ---- Icons and actions ----

const MapIconEntry* MapGetHoveredIcon(GameScene* scene, const MapMenuState* state) {
  if (state->hoverId < 0) return nullptr;
  if (state->hoverKind == 1) {
    const EventMarkerRecord* marker = FindMarker(state->hoverId);
    return marker ? &marker->icon : nullptr;
  }
  if (state->hoverKind == 0 && state->hoverId < kMapIconListSize) {
    MapIconEntry* list = Hooks().iconList ? Hooks().iconList(scene) : nullptr;
    return list ? &list[state->hoverId] : nullptr;
  }
  return nullptr;
}

namespace {

// Whether a kind survives the map set's filter mode, the restricted-kind flag 766 and the
// marker-filter category: the rules that do not depend on the icon itself.
bool KindPasses(int32_t type, int32_t filterMode, bool flag766, int32_t category) {
  const auto in = [type](std::initializer_list<int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
  };
  const bool range30to35 = type >= 30 && type <= 35;
  if (filterMode == 1 && (in({4, 7, 20, 28}) || (type >= 9 && type <= 16) || range30to35)) return false;
  if (filterMode == 2 && (in({4, 7, 20, 28}) || (type >= 11 && type <= 16) || range30to35)) return false;
  if (filterMode == 0 && (type == 9 || type == 10)) return false;
  if (type == 18) return true;
  if (flag766) return in({4, 30, 31, 36});
  switch (category) {
    case 1: return type == 4 || type == 28;
    case 2: return type == 11;
    case 3: return type == 49 || (type >= 41 && type <= 46);
    case 4: return type == 32;
    case 5: return (type >= 12 && type <= 14) || (type >= 17 && type <= 26);
    case 6: return type == 1 || type == 27;
    default: return true;
  }
}

}  // namespace

MapIconFilterPass MapIconFilterBegin(const MapMenuState* state) {
  const MapDataSetRecord* set = CurrentDataSet();
  const int32_t mode = set ? set->filterMode : 0;
  const bool flag766 = Flag(766) != 0;
  const int32_t category = GetMenusArea().mapMarkerFilter;
  MapIconFilterPass pass{state, 0, mode, flag766, category};
  for (int32_t type = 0; type < 64; ++type)
    if (KindPasses(type, mode, flag766, category)) pass.kinds |= uint64_t{1} << type;
  return pass;
}

bool MapIconFilterChecked(const MapIconFilterPass& pass, int32_t type, const MapIconEntry* icon,
                          const EventMarkerRecord* marker) {
  const MapMenuState* state = pass.state;
  if (type >= 0 && type < 64 ? !(pass.kinds >> type & 1u)
                             : !KindPasses(type, pass.filterMode, pass.flag766, pass.category))
    return false;
  if (marker && (marker->type == 49 || (marker->type >= 40 && marker->type <= 46))) {
    const float x = state->mode == 1 ? marker->worldX : marker->areaX;
    const float y = state->mode == 1 ? marker->worldY : marker->areaY;
    for (int32_t i = 0; i < state->highlightCount; ++i)
      if (std::fabs(state->highlights[i].x - x) < 0.0001f && std::fabs(state->highlights[i].y - y) < 0.0001f)
        return false;
  }
  if (type == 13 || type == 20 || type == 14) {
    const int32_t warpId = IconWarpId(type, icon, marker);
    const WarpRecord* warp = warpId != -1 ? FindWarp(warpId) : nullptr;
    if (warp && ((state->mode == 1 && warp->kind == 10) || warp->kind == 1)) return false;
  }
  return true;
}

bool MapIconFilter(GameScene* scene, const MapMenuState* state, int32_t type, const MapIconEntry* icon,
                   const EventMarkerRecord* marker) {
  (void)scene;
  return MapIconFilter(MapIconFilterBegin(state), type, icon, marker);
}

MapWorldPosPass MapIconWorldPosBegin() {
  MapWorldPosPass pass{};
  pass.restricted = Flag(578) != 0;
  pass.warpingBlocked = WarpingBlocked();
  pass.markers = EventMarkerRecords(&pass.markerCount);
  pass.warps = WarpRecords(&pass.warpCount);
  pass.locations = LocationRecords(&pass.locationCount);
  pass.coops = CoopEventRecords(&pass.coopCount);
  return pass;
}

bool MapIconWorldPos(GameScene* scene, const MapWorldPosPass& pass, const MapIconEntry* icon, float* x, float* y) {
  if (!icon) return false;
  const int32_t type = icon->type;
  // Only these kinds have a world position: the others are turned away before any look-up.
  constexpr uint64_t kPlaced = (uint64_t{1} << 4) | (uint64_t{1} << 9) | (uint64_t{1} << 10) | (uint64_t{1} << 11) |
                               (uint64_t{1} << 13) | (uint64_t{1} << 14) | (uint64_t{1} << 15) | (uint64_t{1} << 18) |
                               (uint64_t{1} << 19) | (uint64_t{1} << 20) | (uint64_t{0xF} << 32) | (uint64_t{1} << 36);
  if (type < 0 || type >= 64 || !(kPlaced >> type & 1u)) return false;
  if (pass.restricted && type != 4 && type != 9 && type != 16 && type != 28) {
    if (!(type == 13 || type == 20) || pass.warpingBlocked || InDisableList(scene, icon->iconId)) return false;
  }
  // The first record of a table with the id, its world position.
  const auto first = [&](const auto* records, int32_t count, auto key, int32_t id) {
    for (int32_t i = 0; records && i < count; ++i)
      if (records[i].*key == id) {
        *x = records[i].worldX;
        *y = records[i].worldY;
        return true;
      }
    return false;
  };
  const auto* owner = static_cast<const EventMarkerRecord*>(icon->owner);
  switch (type) {
    case 4: case 9: case 10: case 11: case 32: case 33: case 34: case 35:
      return first(pass.markers, pass.markerCount, &EventMarkerRecord::markerId, icon->iconId);
    case 13: case 20: return first(pass.warps, pass.warpCount, &WarpRecord::warpId, icon->iconId);
    case 14:
      for (int32_t i = 0; pass.locations && i < pass.locationCount; ++i)
        if (pass.locations[i].id == icon->iconId)
          return first(pass.warps, pass.warpCount, &WarpRecord::warpId, pass.locations[i].warpId);
      return false;
    case 15: return first(pass.coops, pass.coopCount, &CoopEventRecord::id, icon->iconId);
    case 18:
    case 19:
    case 36:
      if (!owner || (type != 18 && !IsSealRegionVisited(owner->param))) return false;
      *x = owner->worldX;
      *y = owner->worldY;
      return true;
    default: return false;
  }
}

bool MapIconWorldPos(GameScene* scene, const MapIconEntry* icon, float* x, float* y) {
  return MapIconWorldPos(scene, MapIconWorldPosBegin(), icon, x, y);
}

namespace {

struct Candidate {
  int32_t kind, id;
  float x, y;
};

// Area-view candidates of page 0 (markers in table order, then the icon list), or world-view
// ones; `hoverable` applies the hover rules, otherwise the snapping rules.
template <typename Visit>
void ForEachCandidate(GameScene* scene, const MapMenuState* state, bool hover, Visit visit) {
  const MapPage& page = state->page[0];
  const bool area = state->mode == 0;
  const int32_t key = FloorKey(state);
  const MapIconFilterPass filter = MapIconFilterBegin(state);
  const MapWorldPosPass places = area ? MapWorldPosPass{} : MapIconWorldPosBegin();
  int32_t count = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&count);
  for (int32_t i = 0; i < count; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (!CheckFlagCondition(&m) || m.hidden || m.type < 1) continue;
    if (!hover && (state->hoverKind == 1 && state->hoverId == m.markerId)) continue;
    float x = 0, y = 0;
    if (area) {
      if (!m.onAreaMap || m.mapId != page.mapId || (m.floor != -1 && m.floor != key)) continue;
      if (hover && (!RestrictedKindAllowed(scene, m.type, m.icon.iconId) || m.type > 57)) continue;
      if ((m.type == 19 || m.type == 36) && !IsSealRegionVisited(m.param)) continue;
      if (!MapIconFilter(filter, m.type, nullptr, &m)) continue;
      PagePos(page, m.areaX, m.areaY, &x, &y);
    } else {
      if (!m.onWorldMap || !(m.worldX > 0) || !(m.worldY > 0)) continue;
      if (!MapIconWorldPos(scene, places, &m.icon, &x, &y)) continue;
      if (!MapIconFilter(filter, m.type, nullptr, &m)) continue;
    }
    visit(Candidate{1, m.markerId, x, y});
  }
  IconListRead icons(scene);
  for (int32_t i = 0; icons.list && i < kMapIconListSize; ++i) {
    const MapIconEntry& e = icons.list[i];
    if (e.type < 1) continue;
    if (!hover && state->hoverKind == 0 && state->hoverId == i) continue;
    float x = 0, y = 0;
    if (area) {
      if (e.mapId != page.mapId || e.floor != key) continue;
      if (hover && (!RestrictedKindAllowed(scene, e.type, e.iconId) || e.type > 57)) continue;
      if (!MapIconFilter(filter, e.type, &e, nullptr)) continue;
      PagePos(page, e.areaX, e.areaY, &x, &y);
    } else {
      if (!MapIconWorldPos(scene, places, &e, &x, &y) || !MapIconFilter(filter, e.type, &e, nullptr)) continue;
    }
    visit(Candidate{0, i, x, y});
  }
}

// Nearest candidate within `reach` per axis; ties keep the earlier one.
bool FindHover(GameScene* scene, const MapMenuState* state, float cx, float cy, float reach, float axisScale,
               Candidate* best) {
  bool found = false;
  float bestQ = 0;
  ForEachCandidate(scene, state, true, [&](const Candidate& c) {
    const float dx = c.x - cx, dy = c.y - cy;
    if (std::fabs(dx) * axisScale > reach || std::fabs(dy) * axisScale > reach) return;
    const float q = dx * dx + dy * dy;
    if (!found || q < bestQ) {
      found = true;
      bestQ = q;
      *best = c;
    }
  });
  return found;
}

void PullAndHover(MapMenuState* state, float* cx, float* cy, const Candidate* best, float ring) {
  if (!best) {
    ClearHover(state);
    return;
  }
  if (state->idleTimer > 15.0f) {
    const float pull = (state->idleTimer - 15.0f) / 15.0f;
    *cx += (best->x - *cx) * pull;
    *cy += (best->y - *cy) * pull;
    if (std::fabs(best->x - *cx) < 0.1f && std::fabs(best->y - *cy) < 0.1f) {
      *cx = best->x;
      *cy = best->y;
    }
  }
  SetHover(state, best->kind, best->id, best->x, best->y, ring);
}

bool InputBlocked(const MapMenuInput& input) { return input.blocked || (input.gameState & 0x200401u) != 0; }

bool HoveredIsAreaLink(GameScene* scene, const MapMenuState* state, int32_t* target) {
  const MapIconEntry* icon = MapGetHoveredIcon(scene, state);
  if (!icon || (icon->type != 18 && icon->type != 19 && icon->type != 36)) return false;
  const auto* owner = static_cast<const EventMarkerRecord*>(icon->owner);
  *target = owner ? owner->param : icon->iconId;
  return true;
}

bool HomeWarp(GameScene* scene, MapMenuState* state) {
  const MapDataSetRecord* set = CurrentDataSet();
  const int32_t mode = set ? set->filterMode : -1;
  if (mode == 2) return Flag(579) == 0 && MapHomeWarpAsk(scene, state);
  if (mode == 1) return false;
  return MapHomeWarpByMarker(scene, state);
}

}  // namespace

bool MapSnapCursor(GameScene* scene, MapMenuState* state, const MapMenuInput& input) {
  float dx = 0, dy = 0;
  if (input.padPressed & kMapPadLeft) dx -= 1;
  if (input.padPressed & kMapPadRight) dx += 1;
  if (input.padPressed & kMapPadUp) dy -= 1;
  if (input.padPressed & kMapPadDown) dy += 1;
  if (dx == 0 && dy == 0) return false;
  const float len = std::sqrt(dx * dx + dy * dy);
  dx /= len;
  dy /= len;
  const bool area = state->mode == 0;
  const float ox = area ? state->page[0].cursorX : state->worldCursor[0];
  const float oy = area ? state->page[0].cursorY : state->worldCursor[1];
  bool haveFront = false, haveSide = false, haveWrap = false;
  Candidate front{}, side{}, wrap{};
  float frontQ = 0, sideD = 0, wrapQ = 0;
  ForEachCandidate(scene, state, false, [&](const Candidate& c) {
    const float vx = c.x - ox, vy = c.y - oy;
    const float q = vx * vx + vy * vy;
    const float d = std::sqrt(q);
    const float x = d > 0 ? (vx * dx + vy * dy) / d : 0.0f;
    if ((q < 400.0f && x > 0) || x >= 0.5f) {
      const float weighted = q < 400.0f && x > 0 ? q : q * (2.0f - x) * (2.0f - x);
      if (!haveFront || weighted < frontQ) {
        haveFront = true;
        frontQ = weighted;
        front = c;
      }
    } else if (x > 0 && x < 0.5f && d > 10.0f) {
      if (!haveSide || d < sideD) {
        haveSide = true;
        sideD = d;
        side = c;
      }
    } else {
      const float weighted = q * (0.55f - 0.45f * x) * (0.55f - 0.45f * x);
      if (!haveWrap || weighted > wrapQ) {
        haveWrap = true;
        wrapQ = weighted;
        wrap = c;
      }
    }
  });
  const Candidate* pick = haveFront ? &front : haveSide ? &side : haveWrap ? &wrap : nullptr;
  if (!pick) return false;
  if (pick->kind != state->hoverKind || pick->id != state->hoverId) Se(1027);
  state->hoverKind = pick->kind;
  state->hoverId = pick->id;
  state->snapX = pick->x;
  state->snapY = pick->y;
  if (area) {
    state->page[0].cursorX = pick->x;
    state->page[0].cursorY = pick->y;
    state->snapRing = state->page[0].zoom * 10.0f;
  } else {
    state->worldCursor[0] = pick->x;
    state->worldCursor[1] = pick->y;
    state->snapRing = state->worldZoom * 9.0f;
  }
  return true;
}

void MapTogglePin(GameScene* scene, MapMenuState* state) {
  MapNavPin& pin = GetMenusArea().mapPins[Flag(716) != 0 ? 1 : 0];
  if (pin.kind == state->hoverKind && pin.id == state->hoverId) {
    pin = MapNavPin{0, -2, 0, 0, 0, -1, 0, 0, 0};
    Se(1029);
    return;
  }
  const MapIconEntry* icon = MapGetHoveredIcon(scene, state);
  if (!icon || icon->type <= 0) return;
  const auto* owner = static_cast<const EventMarkerRecord*>(icon->owner);
  float x = 0, y = 0;
  int32_t kind = 0, id = state->hoverId;
  if (owner && owner->worldX > 0 && owner->worldY > 0) {
    x = owner->worldX;
    y = owner->worldY;
    kind = 1;
    id = owner->markerId;
  } else if (!MapIconWorldPos(scene, icon, &x, &y)) {
    return;
  }
  pin = MapNavPin{kind, id, icon->areaX, icon->areaY, icon->pin, icon->mapId, icon->floor, x, y};
  Se(1028);
}

void MapToggleLegend(MapMenuState* state) {
  state->legendShown = !state->legendShown;
  Se(state->legendShown ? 999 : 1000);
}

bool MapDecide(GameScene* scene, MapMenuState* state, int32_t kind, int32_t id) {
  MapMenuState probe = *state;
  probe.hoverKind = kind;
  probe.hoverId = id;
  const MapIconEntry* icon = MapGetHoveredIcon(scene, &probe);
  if (!icon) return false;
  int32_t warpId = -1;
  if (icon->type == 13 || icon->type == 20) {
    warpId = icon->iconId;
  } else if (icon->type == 14) {
    const LocationRecord* location = FindLocation(icon->iconId);
    if (!location) return false;
    warpId = location->warpId;
  } else if (icon->type == 18 || icon->type == 19 || icon->type == 36) {
    // Area entries warp to the destination chosen in the panel's list, used once.
    const WarpRecord* chosen = state->panel.chosen;
    state->panel.chosen = nullptr;
    if (!chosen) return false;
    warpId = chosen->warpId;
  } else {
    return false;
  }
  return warpId != -1 && MapRequestWarp(scene, state, warpId);
}

bool MapRequestWarp(GameScene* scene, MapMenuState* state, int32_t warpId) {
  const WarpRecord* warp = FindWarp(warpId);
  if (!warp) return false;
  if (WarpingBlocked() || InDisableList(scene, warpId)) {
    SetFlag(19, warpId);
    if (Hooks().queueScript) Hooks().queueScript(scene, "system:sys_warpdisable");
    return false;
  }
  Se(999);
  // The name and the question text are data: the question is cut on a character boundary.
  char question[kModalQuestionBytes];
  const char* format = Hooks().warpQuestion ? Hooks().warpQuestion() : nullptr;
  const char* name = GetWarpName(warp);
  if (!format || !*format) format = "%s";
  {
    // Only the first %s of the literal takes the name; the literal is never used as a format.
    const char* mark = std::strstr(format, "%s");
    const std::string head = mark ? std::string(format, mark) : std::string(format);
    SafeFormatUtf8(question, sizeof question, "%s%s%s", head.c_str(), mark && name ? name : "", mark ? mark + 2 : "");
  }
  const int32_t answer = Hooks().runModalDialog ? Hooks().runModalDialog(scene, question, 0, 1, 5, 0) : 0;
  if (answer != 1) return false;
  float arrival[4];
  std::memcpy(&arrival[0], warp->request, sizeof warp->request);
  std::memcpy(&arrival[3], &warp->requestValue, sizeof(float));
  MakeWarpRequest(scene, MapTableText(GetMapTable(MapTableKind::kWarp), warp->destination), arrival);
  FinishWarpRequest(state, warpId);
  return true;
}

bool MapHomeWarpByMarker(GameScene* scene, MapMenuState* state) {
  int32_t count = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&count);
  for (int32_t i = 0; i < count; ++i)
    if (markers[i].type == 18 && CheckFlagCondition(&markers[i])) return MapRequestWarp(scene, state, 1);
  return false;
}

bool MapHomeWarpAsk(GameScene* scene, MapMenuState* state) {
  Se(999);
  const char* text = LiteralText(12);
  const int32_t answer = Hooks().runModalDialog ? Hooks().runModalDialog(scene, text ? text : "", 0, 1, 5, 0) : 0;
  if (answer != 1) return false;
  MakeWarpRequest(scene, nullptr, nullptr);
  FinishWarpRequest(state, 1);
  return true;
}

// ---- Per-frame update ----

namespace {

// The acts both views take alike, after their own: the home warp (result 1 when it is asked),
// the pin, the legend, and otherwise the cursor's snap.
void SharedViewActs(GameScene* scene, MapMenuState* state, const MapMenuInput& input, int32_t* result) {
  const uint32_t acts = input.actions;
  if (acts & kMapActHome) {
    if (HomeWarp(scene, state)) *result = 1;
  } else if (acts & kMapActPin) {
    if (state->hoverId >= 0) MapTogglePin(scene, state);
  } else if (acts & kMapActLegend) {
    MapToggleLegend(state);
  } else {
    MapSnapCursor(scene, state, input);
  }
}

}  // namespace

int32_t MapAreaViewUpdate(GameScene* scene, MapMenuState* state, const MapMenuInput& input) {
  const float step = input.step;
  state->floorListBlend = state->floorListOpen ? std::min(1.0f, state->floorListBlend + 0.2f * step)
                                               : std::max(0.0f, state->floorListBlend - 0.2f * step);
  MapPage& page = state->page[0];
  if (page.state != 0 && (page.fadeTimer <= 0.0f || page.state == 2)) {
    ClearHover(state);
    return 0;
  }
  if (InputBlocked(input)) return 0;
  const bool busy = PanelBusy(state);
  const bool locked = state->legendShown || busy || state->floorListOpen;

  // Cursor by the stick, turned into the page's frame.
  const float yaw = 0.0f;  // the map list carries no camera yaw yet
  float gx = locked ? 0.0f : input.stickX / 48.0f, gy = locked ? 0.0f : input.stickY / 48.0f;
  const float rx = gx * std::cos(-yaw) - gy * std::sin(-yaw), ry = gy * std::cos(-yaw) + gx * std::sin(-yaw);
  const float k = ((6.0f - page.zoom / page.pageScale) * 0.125f + 0.5f) / page.pageScale;
  state->speedX = Smooth(rx * k, state->speedX);
  state->speedY = Smooth(ry * k, state->speedY);
  page.cursorX += state->speedX * step;
  page.cursorY += state->speedY * step;
  if (gx != 0 || gy != 0) state->idleTimer = 0;
  page.cursorX = Clamp(page.cursorX, page.explored[0], page.explored[2]);
  page.cursorY = Clamp(page.cursorY, page.explored[1], page.explored[3]);
  page.scrollX = Clamp(page.scrollX, page.explored[0], page.explored[2]);
  page.scrollY = Clamp(page.scrollY, page.explored[1], page.explored[3]);

  Candidate best{};
  const bool found = FindHover(scene, state, page.cursorX, page.cursorY, 3.5f, page.pageScale, &best);
  PullAndHover(state, &page.cursorX, &page.cursorY, found ? &best : nullptr, page.zoom * 10.0f);

  float tilt = input.rightY / 127.0f * step;
  if (tilt == 0.0f || locked) tilt = input.mouseDy / 32.0f * step;
  const float zoomDir = locked ? 0.0f : ZoomDirection(input, step);
  state->zoomInput = Smooth(zoomDir * 0.1f, state->zoomInput);
  if (state->zoomInput != 0.0f)
    page.zoom = Clamp(page.zoom * (1.0f + state->zoomInput), 2.0f * page.pageScale, 6.0f * page.pageScale);
  ApplyPitch(state, tilt);

  int32_t result = 0;
  if (!busy) {
    const uint32_t pressed = input.padPressed, acts = input.actions;
    const int32_t floors = GetMapFloorCount(state);
    if (state->legendShown) {
      if ((acts & kMapActLegend) || (pressed & (kMapPadCancel | kMapPadDecide))) MapToggleLegend(state);
    } else if (state->floorListOpen) {
      const uint32_t repeat = input.padRepeat | pressed;
      if ((repeat & (kMapPadUp | kMapPadDown)) && floors >= 2) {
        const int32_t delta = (repeat & kMapPadUp) ? -1 : 1;
        const int32_t next = ((page.floor + delta) % floors + floors) % floors;
        const float cx = page.cursorX, cy = page.cursorY, sx = page.scrollX, sy = page.scrollY;
        MapPageSwitch(scene, state, page.mapId, next);
        state->page[1].cursorX = cx;
        state->page[1].cursorY = cy;
        state->page[1].scrollX = sx;
        state->page[1].scrollY = sy;
        Se(1001);
      } else if ((acts & kMapActFloors) || (pressed & (kMapPadCancel | kMapPadFloors))) {
        state->floorListOpen = 0;
        Se(1000);
      }
    } else if ((pressed & kMapPadDecide) || state->panel.chosen) {
      if (MapDecide(scene, state, state->hoverKind, state->hoverId)) result = 1;
    } else if (pressed & kMapPadCancel) {
      if (Flag(667) == 0) Se(1000);
      result = 1;
    } else if ((acts & kMapActFloors) || (pressed & kMapPadFloors)) {
      if (floors >= 2) {
        state->floorListOpen = 1;
        state->floorAtListOpen = page.floor;
        Se(999);
      }
    } else if (acts & kMapActEnter) {
      int32_t target = -1;
      if (HoveredIsAreaLink(scene, state, &target)) {
        MapPageSwitch(scene, state, target, target == CurrentMap(scene) ? PlayerFloor(scene) : 0);
      } else {
        const int32_t map = page.mapId;
        MapPageSwitch(scene, state, -1, -1);
        StartWorldView(scene, state, map);
        Se(1025);
      }
    } else {
      SharedViewActs(scene, state, input, &result);
    }
  }
  page.scrollX += (page.cursorX - page.scrollX) * 0.5f;
  page.scrollY += (page.cursorY - page.scrollY) * 0.5f;
  state->hoveredSubArea = MapPickSubArea(state);
  return result;
}

int32_t MapWorldViewUpdate(GameScene* scene, MapMenuState* state, const MapMenuInput& input) {
  const float step = input.step;
  // The area under the cursor is the selection while no area is being entered.
  if (state->worldState < 2) {
    const int32_t pick = MapWorldPickArea(state, state->worldCursor[0], state->worldCursor[1], false);
    if (pick != state->worldSelection) {
      state->worldSelection = pick;
      state->wantedTitle = pick >= 0 ? state->worldAreas[pick] : -1;
    }
    state->secondSelection = MapWorldPickArea(state, state->worldCursor[0], state->worldCursor[1], true);
  }
  for (int32_t i = 0; i < state->worldAreaCount && i < kMapWorldAreas; ++i)
    state->areaHighlight[i] = i == state->worldSelection ? std::min(1.0f, state->areaHighlight[i] + 0.15f * step)
                                                         : std::max(0.0f, state->areaHighlight[i] - 0.15f * step);
  if (state->worldTimer <= 0.0f || state->worldState > 1) {
    ClearHover(state);
    return 0;
  }
  if (InputBlocked(input)) return 0;
  const bool busy = PanelBusy(state);
  const bool locked = state->legendShown || busy;
  const float ax = locked ? 0.0f : input.stickX, ay = locked ? 0.0f : input.stickY;
  state->speedX = Smooth((6.0f - state->worldZoom) * ax * 0.0036764706f + ax * 0.015625f, state->speedX);
  state->speedY = Smooth((6.0f - state->worldZoom) * ay * 0.0036764706f + ay * 0.015625f, state->speedY);
  float* cursor = state->worldCursor;
  cursor[0] += state->speedX * step;
  cursor[1] += state->speedY * step;
  if (ax != 0 || ay != 0) state->idleTimer = 0;
  cursor[0] = Clamp(cursor[0], state->worldBounds[0], state->worldBounds[2]);
  cursor[1] = Clamp(cursor[1], state->worldBounds[1], state->worldBounds[3]);

  Candidate best{};
  const bool found = FindHover(scene, state, cursor[0], cursor[1], 5.3f, 1.0f, &best);
  PullAndHover(state, &cursor[0], &cursor[1], found ? &best : nullptr, state->worldZoom * 9.0f);

  float tilt = input.rightY / 127.0f * step;
  if (tilt == 0.0f || locked) tilt = input.mouseDy / 32.0f * step;
  const float zoomDir = locked || state->floorListOpen ? 0.0f : ZoomDirection(input, step);
  state->zoomInput = Smooth(zoomDir * 0.1f, state->zoomInput);
  if (state->zoomInput != 0.0f) state->worldZoom = Clamp(state->worldZoom * (1.0f + state->zoomInput), 1.75f, 6.0f);
  ApplyPitch(state, tilt);

  int32_t result = 0;
  const uint32_t pressed = input.padPressed, acts = input.actions;
  if (busy) {
  } else if (state->legendShown) {
    if ((acts & kMapActLegend) || (pressed & (kMapPadCancel | kMapPadDecide))) MapToggleLegend(state);
  } else if ((pressed & kMapPadDecide) || state->panel.chosen) {
    if (MapDecide(scene, state, state->hoverKind, state->hoverId)) result = 1;
  } else if (pressed & kMapPadCancel) {
    Se(1000);
    result = 1;
  } else if ((acts & kMapActEnter) && state->worldSelection >= 0) {
    state->worldState = 2;
    int32_t target = -1;
    if (HoveredIsAreaLink(scene, state, &target)) {
      if (IsSixFloorMapId(target) && IsSixFloorMapId(CurrentMap(scene))) target = CurrentMap(scene);
      for (int32_t i = 0; i < state->worldAreaCount; ++i)
        if (state->worldAreas[i] == target) state->worldSelection = i;
    }
    Se(1026);
  } else {
    SharedViewActs(scene, state, input, &result);
  }
  state->worldScroll[0] += (cursor[0] - state->worldScroll[0]) * 0.5f;
  state->worldScroll[1] += (cursor[1] - state->worldScroll[1]) * 0.5f;
  return result;
}

int32_t MapMenuProcess(GameScene* scene, MapMenuState* state, const MapMenuInput& input) {
  if (input.gameState & kSceneStateModalDialog) return 0;
  const float step = input.step;
  state->scratch = -1;
  state->clock += step;
  if (state->clock > 150000.0f) state->clock -= 150000.0f;
  state->idleTimer = std::min(30.0f, state->idleTimer + step);
  MapPageStep(scene, state, step);

  if (state->page[0].state == 0) {
    if (state->worldState == 2) {
      state->worldTimer -= step;
      if (state->worldTimer <= 0.0f) {
        state->worldState = 0;
        state->worldTimer = 0;
        if (state->worldSelection >= 0 && state->worldSelection < state->worldAreaCount) {
          const int32_t m = state->worldAreas[state->worldSelection];
          MapPageOpen(scene, state, m, m == CurrentMap(scene) ? PlayerFloor(scene) : 0);
        }
        WorldMapRelease(state);
      }
    } else if (state->worldState == 0 && state->worldReady && state->worldAreaCount > 0) {
      state->worldTimer = std::min(6.0f, state->worldTimer + step);
      if (state->worldTimer >= 6.0f) state->worldState = 1;
    }
  }

  if (state->wantedTitle != state->shownTitle) {
    state->titleFade -= step;
    if (state->titleFade <= 0.0f) {
      state->shownTitle = state->wantedTitle;
      state->titleFade = 0;
      Se(1031);
    }
  } else if (state->shownTitle > 0) {
    state->titleFade = std::min(8.0f, state->titleFade + step);
  }

  // Script-driven scroll and zoom: an eased move over the tween's duration.
  auto ease = [&](float* elapsed, float duration) {
    *elapsed = std::min(*elapsed + step, duration);
    const float t = Clamp(duration > 0 ? *elapsed / duration : 1.0f, 0.0f, 1.0f);
    return Clamp((std::cos((t - 1.0f) * kMapPi) + 1.0f) * 0.5f, 0.0f, 1.0f);
  };
  float* st = state->scrollTween;
  if (st[4] > 0.1f) {
    const float e = ease(&st[5], st[4]);
    const float x = st[2] + (st[0] - st[2]) * e, y = st[3] + (st[1] - st[3]) * e;
    if (state->mode == 1) {
      state->worldScroll[0] = state->worldCursor[0] = x;
      state->worldScroll[1] = state->worldCursor[1] = y;
    } else {
      state->page[0].scrollX = x;
      state->page[0].scrollY = y;
    }
    if (st[5] >= st[4]) std::fill(st, st + 6, 0.0f);
  }
  float* zt = state->zoomTween;
  if (zt[2] > 0.1f) {
    const float e = ease(&zt[3], zt[2]);
    const float z = zt[1] + (zt[0] - zt[1]) * e;
    if (state->mode == 1)
      state->worldZoom = std::max(z, 1.75f);
    else
      state->page[0].zoom = std::max(z, 2.0f);
    if (zt[3] >= zt[2]) std::fill(zt, zt + 4, 0.0f);
  }

  MapInfoPanelDrive(scene, state, input);

  state->legendFade = state->legendShown ? std::min(8.0f, state->legendFade + 1.0f)
                                         : std::max(0.0f, state->legendFade - 1.0f);

  const int32_t result = state->mode == 0 ? MapAreaViewUpdate(scene, state, input)
                                          : MapWorldViewUpdate(scene, state, input);

  int32_t& filter = GetMenusArea().mapMarkerFilter;
  if (!InputBlocked(input) && !state->legendShown && !PanelBusy(state)) {
    if (input.actions & kMapActFilterNext) {
      filter = filter >= 6 ? 0 : filter + 1;
      Se(1001);
    } else if (input.actions & kMapActFilterPrev) {
      filter = filter <= 0 ? 6 : filter - 1;
      Se(1001);
    }
  }
  float d = static_cast<float>(filter) - state->filterPosition;
  if (d > 3.5f) d -= 7.0f;
  if (d < -3.5f) d += 7.0f;
  state->filterPosition += d * 0.3f * step;
  const float whole = std::ceil(state->filterPosition);
  if (whole - state->filterPosition < 0.001f) state->filterPosition = whole;
  if (state->filterPosition < 0.0f) state->filterPosition += 7.0f;
  if (state->filterPosition >= 7.0f) state->filterPosition -= 7.0f;
  return result;
}

// ---- Script requests on an open menu ----

void MapMenuResetView(MapMenuState* state) {
  float* st = state->scrollTween;
  st[2] = state->mode == 1 ? state->worldScroll[0] : state->page[0].scrollX;
  st[3] = state->mode == 1 ? state->worldScroll[1] : state->page[0].scrollY;
  st[0] = st[1] = st[4] = st[5] = 0.0f;
}

void MapMenuSelectArea(MapMenuState* state, int32_t mapId) {
  if (state->mode != 1) return;
  for (int32_t i = 0; i < state->worldAreaCount; ++i)
    if (state->worldAreas[i] == mapId) {
      state->worldSelection = i;
      state->worldState = 2;
      return;
    }
}

void MapMenuEnterCurrentPlace(GameScene* scene, MapMenuState* state) {
  if (state->mode != 0) return;
  const int32_t map = state->page[0].mapId;
  MapPageSwitch(scene, state, -1, -1);
  StartWorldView(scene, state, map);
}

void MapMenuSetViewPos(MapMenuState* state, float x, float y, float duration) {
  float* st = state->scrollTween;
  st[0] = x;
  st[1] = y;
  st[2] = state->mode == 1 ? state->worldScroll[0] : state->page[0].scrollX;
  st[3] = state->mode == 1 ? state->worldScroll[1] : state->page[0].scrollY;
  st[4] = duration;
  st[5] = 0.0f;
}

void MapMenuSetZoom(MapMenuState* state, float zoom, float duration) {
  float* zt = state->zoomTween;
  zt[0] = zoom;
  zt[1] = state->mode == 1 ? state->worldZoom : state->page[0].zoom;
  zt[2] = duration;
  zt[3] = 0.0f;
}
