#include "field/map_arg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "field/arb_cursor.h"
#include "field/attached_args.h"
#include "field/env_presets.h"
#include "field/field_area.h"
#include "field/map_list.h"
#include "field/map_model_ops.h"
#include "field/field_map.h"
#include "field/map_apply.h"
#include "field/map_frame.h"
#include "field/place_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/refused_files.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/texture/tex_mgr.h"
#include "table/balance.h"
#include "table/motion_pool.h"

namespace {

// The scene whose draw passes and camera read the map's glare, depth of field and clip values;
// none while a bare field loads.
GameScene* DrawnScene(FieldScene* field) { return field && field->context ? field->context->scene : nullptr; }

constexpr int32_t kTextBytes = 260;
constexpr int32_t kMotionPathBytes = 96;
constexpr uint16_t kObjectList = 0x4012;
constexpr uint16_t kMiniAreaItem = 0x4027;
constexpr int32_t kSealFirst = 0x100001;
constexpr int32_t kSealLast = 0x100179;
constexpr int32_t kBalanceCameraRow = static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM);
static_assert(kBalanceCameraRow == 129);

FieldHooks& Hooks() { return GetFieldArea().hooks; }

struct ArbRead {
  FieldScene* scene;
  ArbCursor c;
  bool fresh;
  const char* path;
  char name[kMapNameBytes];
  bool headerRead;  // a second header in one file replaces the map the first one loaded
  bool attached = false;  // a further file's list: its parts' lists are not read again
};

bool Floats(ArbCursor* c, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!c->F32(&out[i])) return false;
  return true;
}

// The payload of an object list record at tagPos, by its length; false when it runs past the end.
bool RecordSpan(const ArbCursor& c, size_t tagPos, size_t* payload, size_t* next) {
  ArbCursor r = ArbCursorAt(c.data, c.size, tagPos + 2);
  uint32_t length = 0;
  if (!r.U32(&length) || length < 4 || length > c.size - (tagPos + 2)) return false;
  *payload = tagPos + 6;
  *next = tagPos + 2 + length;
  return true;
}

void PlaceList(FieldScene* scene, const ArbCursor& c, size_t payload, size_t next, bool fresh, int32_t ordinary,
               int32_t mapModel) {
  const PlaceArgs args{fresh, ordinary, mapModel, {0.0f, 0.0f, 0.0f}, 0.0f};
  ArbCursor list = ArbCursorAt(c.data, next, payload);
  PlaceArgObjects(scene, &list, args);
  PlaceAttachedArgObjects(scene, fresh, ordinary, mapModel);
}

// The first object list after from, records skipped by their lengths, before the end tag.
void PlaceMapModelObjects(ArbRead* r, size_t from) {
  size_t pos = from;
  while (pos + 2 <= r->c.size) {
    ArbCursor t = ArbCursorAt(r->c.data, r->c.size, pos);
    uint16_t tag = 0;
    t.U16(&tag);
    if (tag == kArbEnd) return;
    size_t payload = 0, next = 0;
    if (!RecordSpan(r->c, pos, &payload, &next)) return;
    if (tag == kObjectList) {
      PlaceList(r->scene, r->c, payload, next, true, 0, 1);
      return;
    }
    pos = next;
  }
}

// A map's entry and event-box tables: a damaged one is named by its reader; a map whose header
// names them and that lacks one plays with no entry points or no events, so it is named too.
template <typename Load>
void LoadMapTable(const char* name, const char* what, Load load) {
  char path[kPathSize];
  SafeCopyString(path, DataPath(GetPathState(), name), sizeof path);
  if (!FileExists(path)) LogRefusedFile(path, "not found (%s)", what);
  load(path);
}

void ReadMapHeaderRecord(ArbRead* r, size_t tagPos) {
  char model[kTextBytes], second[kTextBytes];
  float p[3];
  int32_t follow = 0;
  if (!r->c.Text(model, sizeof(model)) || !r->c.Text(second, sizeof(second)) || !Floats(&r->c, p, 3) ||
      !r->c.I32(&follow))
    return;
  FieldScene* scene = r->scene;
  char entry[kTextBytes];
  std::snprintf(entry, sizeof(entry), "map/entry/%s.ent", r->name);
  if (r->fresh) {
    scene->drawFog[0] = -0.00001f;
    scene->drawFog[1] = 100000.0f;
    scene->drawFog[2] = 0.0f;
    scene->drawFog[3] = 1.0f;
    std::memset(scene->drawFogColor, 0, sizeof(scene->drawFogColor));
    if (r->headerRead) ReleaseFieldMap(scene, scene->map.mapName);
    r->headerRead = true;
    LoadFieldMap(scene, Vec4{p[0], p[1], p[2], 0.0f}, follow != 0, model, second, r->path);
    PlaceMapModelObjects(r, tagPos);
    SetupFieldMap(scene);
    UpdateFieldMapFrame(scene);
    LoadMapTable(entry, "the map's entry points", [scene](const char* path) { EntryTableLoad(&scene->entries, path); });
    char boxes[kTextBytes];
    std::snprintf(boxes, sizeof(boxes), "map/%s/%s.evb", r->name, r->name);
    LoadMapTable(boxes, "the map's event boxes", [scene](const char* path) { EventBoxTableLoad(&scene->boxes, path); });
  } else {
    EntryTableLoad(&scene->entries, DataPath(GetPathState(), entry));
    for (int32_t i = 0; i < scene->boxes.count; ++i) {
      uint8_t* rec = scene->boxes.records + static_cast<size_t>(i) * kEventBoxRecordSize;
      std::memset(rec + 140, 0, 4);
    }
  }
}

void ReadMapAreaRecord(ArbRead* r) {
  int32_t ids[4];
  float colours[10];
  if (!r->c.I32(&ids[0]) || !r->c.I32(&ids[1]) || !r->c.I32(&ids[2]) || !r->c.I32(&ids[3]) ||
      !Floats(&r->c, colours, 10))
    return;
  FieldScene* scene = r->scene;
  FieldMap* map = &scene->map;
  ApplyAreaId(scene, ids[0]);
  scene->menuOrigin[0] = ids[1];
  scene->menuOrigin[1] = ids[2];
  ApplyMapId(scene, ids[0], ids[3], true);
  map->envColorTarget = {colours[0], colours[1], colours[2], 1.0f};
  scene->envColorTargetCopy = map->envColorTarget;
  map->sceneColor1 = {colours[3], colours[4], colours[5], colours[6]};
  map->sceneColor2.x = colours[7];
  map->sceneColor2.y = colours[8];
  map->sceneColor2.z = colours[9];
  map->colorHold = 0;
  MapListRow row{};
  const bool found = FindMapListRow(scene->context, ids[3], &row) >= 0;
  map->mapListValue = found ? row.value : 0.0f;
}

void ReadEnvironmentBlock(ArbRead* r, int32_t k) {
  int32_t enabled = 0;
  if (!r->c.I32(&enabled)) return;
  if (enabled) {
    float w[2][11];
    if (!Floats(&r->c, &w[0][0], 22)) return;
    ApplyEnvEntry(r->scene, k, 0, w[0]);
    ApplyEnvEntry(r->scene, k, 1, w[1]);
  }
  ApplyEnvState(r->scene, k, enabled != 0);
}

void ReadGlare(ArbRead* r) {
  int32_t first = 0;
  float v[8];
  if (!r->c.I32(&first) || !Floats(&r->c, v + 1, 7)) return;
  v[0] = static_cast<float>(first);
  ApplyGlare(r->scene, v);
}

void ReadClip(ArbRead* r) {
  float nearClip = 0, farClip = 0;
  if (!r->c.F32(&nearClip) || !r->c.F32(&farClip)) return;
  FieldCamera& cam = r->scene->camera;
  cam.nearClip = std::max(nearClip, 0.1f);
  cam.farClip = farClip;
  // The scene's clip defaults and the camera's own, which every camera reset takes.
  if (GameScene* game = DrawnScene(r->scene)) {
    game->camera.nearZ = game->sceneCamera.defaultNear = cam.nearClip;
    game->camera.farZ = game->sceneCamera.defaultFar = cam.farClip;
  }
}

void ReadShadow(ArbRead* r) {
  float v[5];
  if (!Floats(&r->c, v, 5)) return;
  FieldScene* scene = r->scene;
  std::memcpy(scene->map.shadowBounds, v, sizeof(v));
  const float s = GetMapValue(GetSettings());
  const float work[6] = {v[0], v[1], std::sqrt(std::max(v[1] * 0.25f, 0.0f)), s * v[2], v[3], s * v[4]};
  std::memcpy(scene->shadowWork, work, sizeof(work));
}

void ReadFlags(ArbRead* r) {
  int32_t n = 0;
  if (!r->c.I32(&n)) return;
  for (int32_t i = 0; i < n; ++i) {
    int32_t flag = 0;
    if (!r->c.I32(&flag)) return;
    // A number from the file indexes the flag array: refuse both ends.
    if (flag < 0 || flag > 19999) {
      ErrorLog("SetFlag flag_no okashii\n");
      continue;
    }
    FieldSetFlag(r->scene, flag, 1);
  }
}

void LoadMapMotionSets(ArbRead* r) {
  int32_t n = 0;
  if (!r->c.I32(&n)) return;
  for (int32_t i = 0; i < n; ++i) {
    char text[kMotionPathBytes];
    if (!r->c.Text(text, sizeof(text))) return;
    if (!r->fresh) continue;
    if (r->scene->context && GamePool(kPoolMotScr).items) {
      char path[kPathSize];
      SafeCopyString(path, DataPath(GetPathState(), text), sizeof path);
      TellMissingMotionSet(path, r->path);
      // A reader already in the pool under the text's base name is shared.
      MotionPoolLoad(&GamePool(kPoolMotScr), r->scene->context->objectSets.get(), path, 1);
    }
  }
  if (r->attached) return;
  LoadDungeonMotionSets(r->scene, r->fresh);
}

void PlaceGroupObjects(ArbRead* r) {
  int32_t n = 0;
  if (!r->c.I32(&n)) return;
  for (int32_t i = 0; i < n; ++i) {
    char name[kTextBytes];
    int32_t g[8];
    if (!r->c.Text(name, sizeof(name))) return;
    for (int32_t& v : g)
      if (!r->c.I32(&v)) return;
    if (r->fresh && Hooks().placeGroupObject) Hooks().placeGroupObject(r->scene, name, g);
  }
}

void ReadMapScript(ArbRead* r) {
  char text[kTextBytes];
  if (!r->c.Text(text, sizeof(text))) return;
  if (std::strchr(text, ':') && Hooks().objectKindByName) Hooks().objectKindByName(r->scene, text);
}

void ReadMapNodeNames(ArbRead* r) {
  char names[4][kTextBytes];
  for (auto& n : names)
    if (!r->c.Text(n, sizeof(n))) return;
  for (int32_t i = 0; i < 4; ++i) r->scene->map.keyNodes[i] = FindMapNode(r->scene->map.mainModel, names[i]);
}

void ReadDefaultCamera(ArbRead* r) {
  float w[6];
  if (!Floats(&r->c, w, 6)) return;
  FieldScene* scene = r->scene;
  const BalanceTable* balance = scene->context ? scene->context->balance : nullptr;
  const float b3 = GetBalanceValue(balance, kBalanceCameraRow, 3);
  const float b4 = GetBalanceValue(balance, kBalanceCameraRow, 4);
  FieldCamera& cam = scene->camera;
  const float ideal[6] = {w[0], w[2], w[1], w[3] + b3, w[4] + b4, w[5]};
  std::memcpy(cam.ideal, ideal, sizeof(ideal));
  scene->map.hasCamera = 1;
  cam.poseMarker = -1.0f;
  if (Hooks().cameraSnapToIdeal) Hooks().cameraSnapToIdeal(scene, 1);
  else std::memcpy(cam.pose, cam.ideal, sizeof(cam.pose));
  std::memcpy(scene->map.camera, w, sizeof(w));
}

constexpr size_t kMinTextItemBytes = 7;

void ReadTextList(ArbRead* r, bool submaps) {
  int32_t n = 0;
  if (!r->c.I32(&n)) return;
  // Each text item takes at least 7 bytes (tag, length, terminator): a larger count cannot be
  // in the file, and would size the submap list from hostile bytes.
  if (n < 0 || static_cast<size_t>(n) > r->c.Left() / kMinTextItemBytes) {
    ErrorLog("read arb : text list count %d hen\n", n);
    r->c.failed = true;
    return;
  }
  if (submaps) {
    CreateSubMapList(r->scene, std::max(n, 0));
  }
  for (int32_t i = 0; i < n; ++i) {
    char text[kTextBytes];
    if (!r->c.Text(text, sizeof(text))) return;
    if (submaps) {
      AddSubMap(r->scene, text);
    } else if (r->fresh && Hooks().keepMapScript) {
      Hooks().keepMapScript(r->scene, text);
    }
  }
}

void ReadPicture(ArbRead* r) {
  float a = 0, e = 0, f = 0, g = 0;
  int32_t b = 0, c = 0, d = 0;
  char text[kTextBytes];
  if (!r->c.F32(&a) || !r->c.I32(&b) || !r->c.I32(&c) || !r->c.I32(&d) || !r->c.F32(&e) || !r->c.F32(&f) ||
      !r->c.F32(&g) || !r->c.Text(text, sizeof(text)))
    return;
  ProjectedPicture& p = r->scene->map.picture;
  p.enabled = 1;
  p.scale = std::clamp(a, 0.01f, 100.0f);
  p.b = b;
  p.c = c;
  p.d = std::clamp(d, 0, 255);
  p.e = std::clamp(e, 0.0f, 1.0f);
  p.f = std::clamp(f, p.e, 1.0f);
  p.g = std::clamp(g, 0.0f, 100.0f);
  p.slot = LoadMapTexture(text);
}

void ReadSecondPicture(ArbRead* r) {
  float a = 0, b = 0;
  char text[kTextBytes];
  if (!r->c.F32(&a) || !r->c.F32(&b) || !r->c.Text(text, sizeof(text))) return;
  ApplySecondPicture(r->scene, a, b, text);
}

void ReadMiniAreas(ArbRead* r) {
  for (;;) {
    ArbCursor peek = r->c;
    uint16_t tag = 0;
    if (!peek.U16(&tag) || tag != kMiniAreaItem) return;
    r->c = peek;
    uint32_t length = 0;
    char name[kTextBytes];
    int32_t n = 0, kind = 0, flag = 0;
    float height = 0;
    if (!r->c.U32(&length) || !r->c.Text(name, sizeof(name)) || !r->c.I32(&n) || !r->c.F32(&height) ||
        !r->c.I32(&kind) || !r->c.I32(&flag))
      return;
    if (n < 0 || static_cast<size_t>(n) > r->c.Left() / 8) {
      ErrorLog("read arb : mini area %s points %d hen\n", name, n);
      r->c.failed = true;
      return;
    }
    const float* raw = nullptr;
    float* points = n ? static_cast<float*>(MemAlloc(static_cast<size_t>(n) * 8)) : nullptr;
    if (n && !points) {
      r->c.failed = true;
      return;
    }
    for (int32_t i = 0; i < 2 * n; ++i) r->c.F32(&points[i]);
    raw = points;
    if (Hooks().addMiniArea) Hooks().addMiniArea(r->scene, MiniAreaDesc{name, height, kind, flag != 0, raw, n});
    MemFree(points);
  }
}

void ReadInt(ArbRead* r, int32_t* out) {
  int32_t v = 0;
  if (r->c.I32(&v)) *out = v;
}

// One known record's payload; false for a tag without a handler.
bool ApplyRecord(ArbRead* r, uint16_t tag, size_t tagPos) {
  FieldScene* scene = r->scene;
  FieldMap* map = &scene->map;
  switch (tag) {
    case 0x4002: ReadMapHeaderRecord(r, tagPos); return true;
    case 0x4003: ReadMapAreaRecord(r); return true;
    case 0x4004: ReadGlare(r); return true;
    case 0x4006: ReadClip(r); return true;
    case 0x4007: ReadShadow(r); return true;
    case 0x4008: ReadEnvironmentBlock(r, 0); return true;
    case 0x4009: ReadFlags(r); return true;
    case 0x400A: r->c.Skip(4); return true;
    case 0x400B: LoadMapMotionSets(r); return true;
    case 0x400D: PlaceGroupObjects(r); return true;
    case 0x400F: ReadInt(r, &scene->groundKind); return true;
    case 0x4015: ReadMapScript(r); return true;
    case 0x4016: ReadEnvironmentBlock(r, 1); return true;
    case 0x4017: {
      float v[5];
      if (Floats(&r->c, v, 5)) ApplyDof(scene, v);
      return true;
    }
    case 0x4018: {
      float w[11];
      if (Floats(&r->c, w, 11)) ApplyGradation(scene, w);
      return true;
    }
    case 0x4019: ReadMapNodeNames(r); return true;
    case 0x401A: ReadDefaultCamera(r); return true;
    case 0x401B: ReadEnvironmentBlock(r, 2); return true;
    case 0x401C: ReadInt(r, &map->soundKind); return true;
    case 0x401D: {
      int32_t v = 0;
      if (r->c.I32(&v)) scene->fishingKind = (v >= 1 && v <= 3) ? v : 0;
      return true;
    }
    case 0x401E: {
      float v = 0;
      if (r->c.F32(&v)) map->ao[6] = map->ao[7] = v;
      return true;
    }
    case 0x401F: {
      float v[3];
      if (Floats(&r->c, v, 3))
        for (int32_t i = 0; i < 3; ++i) map->ao[i] = map->ao[i + 3] = v[i];
      return true;
    }
    case 0x4020: {
      float v[6];
      if (Floats(&r->c, v, 6)) {
        map->volumeFirst = map->volumeFirstCopy = {v[0], v[1], v[2], 1.0f};
        map->volumeSecond = map->volumeSecondCopy = {v[3], v[4], v[5], 0.0f};
      }
      return true;
    }
    case 0x4021: ReadTextList(r, false); return true;
    case 0x4022: ReadTextList(r, true); return true;
    case 0x4023: {
      char text[kTextBytes];
      if (!r->c.Text(text, sizeof(text))) return true;
      LoadSubMapRegion(scene, text);
      return true;
    }
    case 0x4024: ReadPicture(r); return true;
    case 0x4025: ReadSecondPicture(r); return true;
    case 0x4026: ReadMiniAreas(r); return true;
    case 0x4028: ReadEnvironmentPresets(scene, &r->c); return true;
    case 0x4029: {
      int32_t v = 0;
      if (r->c.I32(&v)) {
        scene->lightBudget = map->lightBudget = std::clamp(v, 1, 48);
        if (MapLightManager* lights = FieldSceneMapLights(scene)) SetMapLightBudget(lights, v);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

int32_t LoadMapTexture(const char* name) {
  CTexMgr* textures = CurrentTexMgr();
  if (!name || !name[0] || !textures) return -1;
  return textures->LoadTexFile(DataPath(GetPathState(), name), 0, 0);
}

void ApplyAreaId(FieldScene* scene, int32_t areaId) {
  scene->areaId = areaId;
  scene->areaName[0] = 0;
  scene->sealId = -1;
  char name[64] = {};
  int32_t seal = -1;
  if (areaId != -1 && FindAreaName(scene->context, areaId, name, &seal)) {
    name[63] = 0;
    std::snprintf(scene->areaName, sizeof(scene->areaName), "%s", name);
    scene->sealId = seal;
    if (seal >= kSealFirst && seal <= kSealLast) {
      const int32_t bit = seal - kSealFirst;
      scene->sealBits[bit / 32] |= 1u << (bit % 32);
    }
  }
}

void ApplyMapId(FieldScene* scene, int32_t areaId, int32_t mapId, bool setOrigin) {
  FieldMap* map = &scene->map;
  map->areaId = areaId;
  map->mapId = mapId;
  map->menuMapId = mapId;
  MapListRow row{};
  const int32_t index = FindMapListRow(scene->context, mapId, &row);
  map->mapListRow = index;
  map->gridValues[0] = index >= 0 ? row.grid[0] : 0.0f;
  map->gridValues[1] = index >= 0 ? row.grid[1] : 0.0f;
  map->storeyCount = index >= 0 ? row.floors : 0;
  if (mapId == 0) {
    const float size[4] = {100.0f, 100.0f, -50.0f, -50.0f};
    std::memcpy(map->menuSize, size, sizeof(size));
  } else if (setOrigin) {
    scene->menuOriginF[0] = static_cast<float>(scene->menuOrigin[0]);
    scene->menuOriginF[1] = static_cast<float>(scene->menuOrigin[1]);
  }
  LoadMapLayerModel(scene);
}

void ApplyEnvEntry(FieldScene* scene, int32_t k, int32_t j, const float* w) {
  FieldMap* map = &scene->map;
  const int32_t e = k + 3 * j;
  map->envColors[e] = {w[0], w[1], w[2], 1.0f};
  const float values[8] = {w[3], w[4], 1.0f - std::clamp(w[6], 0.0f, 1.0f), 1.0f - std::clamp(w[7], 0.0f, 1.0f),
                           std::max(w[5], 0.01f), w[8], w[9], w[10]};
  for (int32_t a = 0; a < 8; ++a) map->envParams[a][e] = values[a];
}

void ApplyEnvState(FieldScene* scene, int32_t k, bool enabled) {
  for (int32_t j = 0; j < 4; ++j) scene->map.envState[k + 3 * j] = enabled ? 1 : 0;
}

// The glare pass reads seven of the eight values: the fourth is the map's blur count.
void ApplyGlare(FieldScene* scene, const float* values) {
  for (int32_t i = 0; i < 8; ++i) scene->map.glare[i] = i == 3 ? std::round(values[i]) : values[i];
  if (GameScene* game = DrawnScene(scene))
    for (int32_t i = 0, k = 0; i < 8; ++i)
      if (i != 3) game->glare.current[k++] = values[i];
}

// The values take effect at once: a running transition ends.
void ApplyDof(FieldScene* scene, const float* values) {
  std::memcpy(scene->map.dof, values, sizeof(scene->map.dof));
  if (GameScene* game = DrawnScene(scene)) {
    DofParams& dof = game->dof;
    std::memcpy(dof.current, values, sizeof dof.current);
    dof.length = dof.elapsed = 0.0f;
    dof.ease = 0;
  }
}

void ApplyGradation(FieldScene* scene, const float* w) {
  float* g = scene->map.gradation;
  for (int32_t i = 0; i < 4; ++i) {
    g[i] = w[i];
    g[4 + i] = w[5 + i];
  }
  g[8] = w[4];
  scene->map.lensFlare[0] = w[9];
  scene->map.lensFlare[1] = w[10];
}

void ApplySecondPicture(FieldScene* scene, float a, float b, const char* texture) {
  SecondPicture& p = scene->map.picture2;
  p.a = std::max(a, 0.0f);
  p.b = std::max(b, 0.0f);
  p.slot = LoadMapTexture(texture);
  p.flag = p.slot > 0 ? 1 : 0;
}

void ArbPathOf(char* out, size_t size, const char* path) {
  std::snprintf(out, size, "%s", path ? path : "");
  const size_t n = std::strlen(out);
  if (n) out[n - 1] = 'b';
}

void ApplyMapArgBytes(FieldScene* scene, const uint8_t* data, size_t size, const char* path, bool fresh) {
  ArbRead r{scene, ArbCursorAt(data, size, kArbHeaderBytes), fresh, path, {}, false, false};
  MapNameOf(r.name, path);
  while (!r.c.failed && r.c.pos + 2 <= size) {
    const size_t tagPos = r.c.pos;
    uint16_t tag = 0;
    r.c.U16(&tag);
    if (tag == kArbEnd) return;
    if (tag == kObjectList) {
      // The placement reads the list; the walk goes on after the record by its length.
      size_t payload = 0, next = 0;
      if (!RecordSpan(r.c, tagPos, &payload, &next)) {
        ErrorLog("read arb : object list past the end\n");
        return;
      }
      PlaceList(scene, r.c, payload, next, fresh, 1, 0);
      r.c.pos = next;
      continue;
    }
    uint32_t length = 0;
    if (!r.c.U32(&length)) break;
    ApplyRecord(&r, tag, tagPos);
  }
  if (r.c.failed) {
    ErrorLog("read arb : %s truncated at %zu\n", r.name, r.c.pos);
    CountRefusedFile(path);
  }
}

uint8_t* ReadArbFile(const char* path, size_t* size) {
  *size = 0;
  FileRecord file;
  if (!path || !FileOpen(&file, path, "rb")) return nullptr;
  const int64_t length = FileLength(&file);
  // Walk the record heads alone, a window at a time: bytes after the end tag are never read,
  // and no end tag is looked for past the bound.
  const int64_t limit = std::min(length, kArbMaxBytes);
  uint8_t window[4096];
  int64_t windowStart = 0, windowBytes = 0;
  auto bytesAt = [&](int64_t at, int64_t n, uint8_t* out) {
    if (at < windowStart || at + n > windowStart + windowBytes) {
      windowStart = at;
      windowBytes = 0;
      if (FileSeek(&file, at, 0) != at) return false;
      windowBytes = std::max<int64_t>(0, FileRead(&file, window, 1, std::min<int64_t>(sizeof window, limit - at)));
    }
    if (at + n > windowStart + windowBytes) return false;
    std::memcpy(out, window + (at - windowStart), static_cast<size_t>(n));
    return true;
  };
  int64_t extent = -1;
  uint8_t head[6];
  for (int64_t pos = static_cast<int64_t>(kArbHeaderBytes); pos + 2 <= limit && bytesAt(pos, 2, head);) {
    if (ReadLeU16(head) == kArbEnd) {
      extent = pos + 2;
      break;
    }
    if (pos + 6 > limit || !bytesAt(pos, 6, head)) break;
    const int64_t recordLength = ReadLeU32(head + 2);
    if (recordLength < 4 || recordLength > length - (pos + 2)) break;
    pos += 2 + recordLength;
  }
  if (extent < 0) {
    // Records that lead to no end tag: the readers walk such a file by its contents, to its end.
    if (length > kArbMaxBytes) {
      FileClose(&file);
      ErrorLog("read arb : %s too large (%lld bytes, no end tag in the first %lld)\n", path,
               static_cast<long long>(length), static_cast<long long>(kArbMaxBytes));
      return nullptr;
    }
    extent = length;
    // Every argument file ends with its end tag: one without is cut (or worse).
    if (length > 0) LogRefusedFile(path, "no end tag in its %lld bytes (cut short?); its records are read as far as they hold", static_cast<long long>(length));
  }
  if (extent <= 0) {
    if (length == 0) LogRefusedFile(path, "empty file");
    FileClose(&file);
    return nullptr;
  }
  int64_t got = 0;
  uint8_t* data = FileReadHead(&file, extent, &got);
  FileClose(&file);
  if (!data) {
    ErrorLog("mem tarin : arb %s\n", path);
    return nullptr;
  }
  *size = static_cast<size_t>(got);
  return data;
}

int32_t LoadMapArg(FieldScene* scene, const char* path) {
  scene->loader.textManager = scene->context ? scene->context->scriptText : nullptr;
  char name[kMapNameBytes];
  MapNameOf(name, path);
  const bool fresh = scene->map.mapName[0] == 0 || std::strcmp(name, scene->map.mapName) != 0;
  size_t size = 0;
  uint8_t* data = ReadArbFile(path, &size);
  if (!data) {
    // The map the game asked for has no argument file: nothing of it is placed.
    if (path && !FileExists(path)) LogRefusedFile(path, "not found");
    scene->loader.state = -1;
    return 0;
  }
  scene->loader.state = 0x40000000;
  // A map without the fishing entry has no fishing, whatever the map before it had.
  scene->fishingKind = 0;
  // Likewise a map without its ground record walks on kind 0; the footsteps read the kind where
  // no floor-attribute surface lies under a character.
  scene->groundKind = 0;
  ApplyMapArgBytes(scene, data, size, path, fresh);
  MemFree(data);
  if (scene->context && scene->context->scene) scene->context->scene->services.defaultGroundKind = scene->groundKind;
  return 1;
}

bool ReadArgMotionSetList(FieldScene* scene, const char* path, bool fresh) {
  char arb[kPathSize];
  ArbPathOf(arb, sizeof(arb), path);
  size_t got = 0;
  uint8_t* data = ReadArbFile(arb, &got);
  if (!data) return false;
  bool found = false;
  ArbRead r{scene, ArbCursorAt(data, got, kArbHeaderBytes), fresh, arb, {}, false, true};
  size_t pos = kArbHeaderBytes;
  while (pos + 2 <= r.c.size) {
    ArbCursor t = ArbCursorAt(data, r.c.size, pos);
    uint16_t tag = 0;
    t.U16(&tag);
    if (tag == kArbEnd) break;
    size_t payload = 0, next = 0;
    if (!RecordSpan(t, pos, &payload, &next)) break;
    if (tag == 0x400B) {
      r.c.pos = payload;
      LoadMapMotionSets(&r);
      found = true;
      break;
    }
    pos = next;
  }
  MemFree(data);
  return found;
}
