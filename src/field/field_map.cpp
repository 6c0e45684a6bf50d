#include "field/field_map.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "chara/arrange_base.h"
#include "field/env_presets.h"
#include "field/field_area.h"
#include "field/map_frame.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr Vec4 kFarPosition{-100000.0f, 0.0f, 0.0f, 0.0f};
constexpr Vec4 kQuadOrigins[3] = {{-300.0f, -275.0f, 0, 0}, {0, 0, 0, 0}, {250.0f, 350.0f, 0, 0}};
constexpr Vec4 kDefaultLight{0.541674f, -0.454519f, -0.707106f, 0.0f};

struct SpecialPrefix {
  const char* text;
  uint32_t bits;
  uint32_t test;
  bool any;  // counted when any bit of test is set, else when all are
  int32_t count;  // index into MapSpecialNodes::counts
};
// counts: CA_ 0, CM_ 1, CT_ 2, FA_ 3, CI_ 4, WL_ 5, CK_ 6, CS_ 7, EV_ 8, NR_ 9, SK_ 10, NK_ 11,
// FN_ 12, WS_ 13, DO_ 14, CR_ 15, CD_ 16
constexpr SpecialPrefix kPrefixes[kMapSpecialKinds] = {
    {"CA_", 0x1, 0x1, false, 0},           {"CT_", 0x2, 0x2, false, 2},
    {"CM_", 0x8, 0x8, false, 1},           {"CI_", 0x2000001, 0x2000001, true, 4},
    {"CK_", 0x1000, 0x1000, false, 6},     {"CS_", 0x2000, 0x2000, false, 7},
    {"SK_", 0x100000, 0x100000, false, 10}, {"WL_", 0x200000, 0x200000, false, 5},
    {"NR_", 0x8000000, 0x8000000, false, 9}, {"FA_", 0x1000000, 0x1000000, false, 3},
    {"EV_", 0x4000000, 0x4000000, false, 8}, {"NK_", 0x800001, 0x800001, true, 11},
    {"FN_", 0x400000, 0x400000, false, 12}, {"WS_", 0x4000, 0x4000, false, 13},
    {"DO_", 0x10000, 0x10000, false, 14},  {"CR_", 0x4, 0x4, false, 15},
    {"CD_", 0x20000, 0x20000, false, 16},
};

template <typename F>
void ForTree(CNode* n, F&& f) {
  if (!n) return;
  f(n);
  for (int32_t i = 0; i < n->m_childcount; ++i) ForTree(n->m_children[i], f);
}

const char* ResolvedModelPath(const char* file) {
  const char* prefix = CurrentPath(GetPathState(), "");
  if (*prefix && std::strstr(file, prefix)) return file;
  return CurrentPath(GetPathState(), file);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

}  // namespace

CNode* NewMapRootNode() {
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  CNode* n = new (block) CNode();
  n->Init();
  return n;
}

void DeleteMapRootNode(CNode*& n) {
  if (!n) return;
  n->Release(0);
  n->~CNode();
  MemFree(n);
  n = nullptr;
}

// The nodes of the model whose names begin with prefix, without those inside another's subtree.
int32_t CollectTopNodes(CNode* model, const char* prefix, CNode*** out) {
  *out = nullptr;
  int32_t count = 0;
  for (int32_t c = 0;; ++c) {
    int32_t counter = c;
    if (!model->FindNodePrefix(prefix, &counter)) break;
    count = c + 1;
  }
  if (count == 0) return 0;
  auto* scratch = static_cast<CNode**>(MemCalloc(static_cast<size_t>(count), sizeof(CNode*)));
  if (!scratch) return 0;
  for (int32_t c = 0; c < count; ++c) {
    int32_t counter = c;
    scratch[c] = model->FindNodePrefix(prefix, &counter);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!scratch[i]) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      if (!scratch[j]) continue;
      if (FindMapNode(scratch[i], scratch[j]->m_name) == scratch[j]) {
        scratch[j] = nullptr;
      } else if (FindMapNode(scratch[j], scratch[i]->m_name) == scratch[i]) {
        scratch[i] = nullptr;
        break;
      }
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (scratch[i]) scratch[kept++] = scratch[i];
  if (kept == 0) {
    MemFree(scratch);
    return 0;
  }
  *out = scratch;
  return kept;
}

namespace {

void ClearRecord(FieldMap* map) {
  std::memset(static_cast<void*>(map), 0, sizeof(FieldMap));
  map->start = kFarPosition;
  for (Vec4& p : map->positions) p = kFarPosition;
  for (int32_t i = 0; i < 3; ++i) map->quadOrigins[i] = kQuadOrigins[i];
  map->menuMapId = -1;
  map->mapListRow = -1;
  map->picture.slot = -1;
  map->picture2.slot = -1;
}

void DropTexture(int32_t slot) {
  if (CTexMgr* textures = CurrentTexMgr(); slot > 0 && textures) ReleaseTex(textures, slot, 0);
}

void PlaceModel(FieldScene* scene, CNode* model, bool follow) {
  if (!model) return;
  Matrix44 parent = scene->camera.view;
  if (follow) parent.m[12] = parent.m[13] = parent.m[14] = 0.0f;
  model->ResetColor();
  model->Animate(scene->mapTime, 0);
  model->CalcMatrix(&scene->map.rootMatrix, follow ? &parent : &scene->camera.view);
}

}  // namespace

void FieldSceneInit(FieldScene* scene, GameContext* context) {
  std::memset(static_cast<void*>(scene), 0, sizeof(FieldScene));
  ClearRecord(&scene->map);
  scene->context = context;
  MatrixIdentity(&scene->mapRoot);
  MatrixIdentity(&scene->camera.view);
  MatrixIdentity(&scene->camera.mapMatrix);
  scene->envOverride = -1;
  scene->sealId = -1;
  scene->areaChange.pendingEntry = -1;
  scene->areaChange.mapNumber = -2;
  scene->lightBudget = 48;
  InitEntryMarkers(&scene->entryMarkers);
  scene->fieldStep = scene->frameStep = scene->timeStep = 1.0f;
  scene->light.direction = kDefaultLight;
  scene->light.draw1 = scene->light.draw2 = kDefaultLight;
  ClearSceneRegions(scene);
  scene->secondLightColour[0] = 1.0f;
  scene->secondLightColour[1] = scene->secondLightColour[2] = 0.1f;
  // Full colour unless something dims the map: the tint rises to it from black.
  for (float& factor : scene->tintFactor) factor = 1.0f;
  FrameSceneValuesInit(&scene->frame);
}

void FieldSceneFree(FieldScene* scene) {
  ReleaseFieldMap(scene, scene->map.mapName);
  ReleaseMapModelState(&scene->mapModels);
  if (scene->mapLights) {
    SysLockDelete(&scene->mapLights->lock);
    scene->mapLights->~MapLightManager();
    MemFree(scene->mapLights);
    scene->mapLights = nullptr;
  }
  EntryTableFree(&scene->entries);
  EventBoxTableFree(&scene->boxes);
}

bool FieldSceneAttach(GameScene* scene, GameContext* context) {
  if (scene->field) return true;
  void* block = MemAlloc(sizeof(FieldScene));
  if (!block) {
    ErrorLog("mem tarin : FieldScene\n");
    return false;
  }
  auto* field = static_cast<FieldScene*>(block);
  FieldSceneInit(field, context);
  scene->field = field;
  scene->fieldMap = &field->map;
  return true;
}

FieldScene* SceneField(const GameScene* scene) { return static_cast<FieldScene*>(scene->field); }
FieldMap* SceneFieldMap(const GameScene* scene) { return static_cast<FieldMap*>(scene->fieldMap); }

void FieldSceneDetach(GameScene* scene) {
  if (!scene->field) return;
  SceneToModelDrawClear();
  FieldSceneFree(SceneField(scene));
  MemFree(SceneField(scene));
  scene->field = nullptr;
  scene->fieldMap = nullptr;
}

MapLightManager* FieldSceneMapLights(FieldScene* scene) {
  // Effect workers and character jobs may be the first to ask: the first made is published,
  // a block made at the same time by another thread goes again.
  std::atomic_ref<MapLightManager*> slot(scene->mapLights);
  MapLightManager* current = slot.load(std::memory_order_acquire);
  if (current) return current;
  void* block = MemCalloc(1, sizeof(MapLightManager));
  if (!block) return nullptr;
  auto* made = new (block) MapLightManager();
  ResetMapLights(made);
  if (slot.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
  SysLockDelete(&made->lock);
  made->~MapLightManager();
  MemFree(made);
  return current;
}

void PlacePartyAtStart(FieldScene* scene, const Vec4& start) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context || !context->objects.get() || !context->scene) return;
  for (int32_t slot = 0; slot < kPartySlotCount; ++slot) {
    SceneObject* object = context->objects->partySlots[slot].character;
    CArrangeBase* chr = object ? ArrangeOf(object) : nullptr;
    if (!chr) continue;
    const int32_t state = context->scene->save.memberState[slot];
    // Members 0.001 apart along x, so that no two stand in one point.
    if (!chr->IsParked() && state >= 1 && state <= 3)
      chr->SetPos(start.x + 0.001f * static_cast<float>(slot), start.y, start.z);
    else
      chr->SetPos(-100000.0f, 0.0f, 0.0f);
  }
}

int32_t FieldFlag(const FieldScene* scene, int32_t n) {
  if (!scene || !scene->context || n < 0 || n >= kGameFlagCount) return 0;
  return scene->context->gameFlags[n];
}

void FieldSetFlag(FieldScene* scene, int32_t n, int32_t value) {
  if (scene && scene->context && n >= 0 && n < kGameFlagCount) scene->context->gameFlags[n] = value;
}

void MapNameOf(char* out, const char* path) {
  char name[kPathSize];
  PathBaseName(name, path ? path : "", sizeof(name));
  const size_t n = strnlen(name, kMapNameBytes - 1);
  std::memcpy(out, name, n);
  out[n] = 0;
}

void MapBaseNameOf(char* out, const char* mapName) {
  int32_t state = 0;
  int32_t k = 0;
  for (int32_t i = 0; mapName[i] && k < kMapNameBytes - 1; ++i) {
    const char c = mapName[i];
    const bool digit = c >= '0' && c <= '9';
    if (state == 1 && !digit) {
      if (c == '-') {
        state = 0;
      } else {
        if (c == '_' && mapName[i + 1] == 'g') {
          out[k++] = c;
          if (k < kMapNameBytes - 1) out[k++] = 'g';
        }
        break;
      }
    } else if (state == 0 && digit) {
      state = 1;
    }
    out[k++] = c;
  }
  out[k] = 0;
}

CNode* FindMapNode(CNode* model, const char* name) {
  if (!model || !name) return nullptr;
  int32_t counter = 0;
  if (name[0] == '@') return model->FindNodePrefix(name + 1, &counter);
  return model->FindNode(name, &counter);
}

bool LoadFieldMap(FieldScene* scene, const Vec4& start, uint8_t follow, const char* mainFile,
                  const char* secondFile, const char* mapName) {
  FieldMap* map = &scene->map;
  map->soundKind = 0;
  map->start = start;
  map->mapListValue = 0.0f;
  map->mainModel = NewMapRootNode();
  std::memset(map->eventBlock, 0, sizeof(map->eventBlock));
  // Presets a map-argument record read before this map was loaded are let go, not dropped.
  FreeEnvPresets(map);
  map->lightBudget = scene->lightBudget;
  MapNameOf(map->mapName, mapName);
  MapBaseNameOf(map->baseName, map->mapName);

  // The map's argument file (mapName) names its models: the line names it too, as what it names
  // may be what is damaged.
  const char* namedBy = mapName && mapName[0] ? mapName : "the map's arguments";
  if (!mainFile || !FileExists(ResolvedModelPath(mainFile))) {
    // Without its model there is no map to walk on.
    if (mainFile && mainFile[0])
      LogRefusedFile(ResolvedModelPath(mainFile), "not found (the map's model, named in %s)", namedBy);
    ReleaseFieldMap(scene, map->mapName);
    return false;
  }
  const bool namesSecond = secondFile && secondFile[0] && secondFile[0] != '-';
  const bool hasSecond = namesSecond && FileExists(ResolvedModelPath(secondFile));
  if (namesSecond && !hasSecond)
    LogRefusedFile(ResolvedModelPath(secondFile), "not found (the map's second model, named in %s)", namedBy);
  map->secondModel = NewMapRootNode();
  if (hasSecond && map->secondModel) {
    MapNameOf(map->secondName, secondFile);
    if (!map->secondModel->LoadIt3(secondFile, 0, 0, 0, nullptr)) {
      ErrorLog("LoadFieldMap : second model load failed %s\n", secondFile);
      ReleaseFieldMap(scene, map->mapName);
      return false;
    }
    map->secondModel->BindBones(map->secondModel, nullptr, nullptr);
    map->secondModel->SetupMatrix(0);
    map->secondModel->ResolveAttach(map->secondModel);
  }
  if (map->secondModel) {
    map->secondModel->PreDraw(1);
    map->secondModel->BuildNodeList();
    UpdateNodeTree(map->secondModel);
  }
  map->followFlag = follow;

  // The area change goes on with an empty main model; say which file let it down.
  if (map->mainModel && !map->mainModel->LoadIt3(mainFile, 2, 0, 0, nullptr))
    ErrorLog("LoadFieldMap : main model load failed %s\n", mainFile);
  if (map->mainModel) {
    if (CNode* system = map->mainModel->AddChild("CT_system")) {
      ForTree(system, [](CNode* n) { n->m_flags |= kNodeCollidable; });
      system->m_collattr = 1;
    }
  }
  map->layerModel = nullptr;
  map->menuMapId = -1;
  map->mapListRowValue = 0;
  map->storeyCount = 0;
  return true;
}

bool SetupFieldMap(FieldScene* scene) {
  FieldMap* map = &scene->map;
  CNode* main = map->mainModel;
  if (main) {
    map->shadeCount = CollectTopNodes(main, "SHADE_", &map->shadeNodes);
    for (int32_t i = 0; i < map->shadeCount; ++i)
      ForTree(map->shadeNodes[i], [](CNode* n) { n->m_flags &= ~kNodeHidden; });
    map->hsCount = CollectTopNodes(main, "HS_", &map->hsNodes);
    int32_t counter = 0;
    map->dlight = main->FindNodePrefix("DLight", &counter);
    if (map->dlight) map->dlight->m_collattr = 1;
  }
  for (CNode* model : {main, map->secondModel}) {
    if (!model) continue;
    model->BindBones(model, nullptr, nullptr);
    model->SetupMatrix(0);
    model->ResolveAttach(model);
    model->PreDraw(1);
    model->BuildNodeList();
  }
  if (main) UpdateNodeTree(main);

  Vec4 dir = kDefaultLight;
  if (map->dlight) {
    Matrix44 world;
    map->dlight->GetWorldMatrix(&IdentityMatrix, 0.0f, &world, 1, 0);
    dir = {world.m[4], world.m[5], world.m[6], 0.0f};
    Vec3Normalize(&dir);
    dir.w = 1.0f;
  }
  scene->light.direction = dir;
  scene->light.draw1 = scene->light.draw2 = dir;
  scene->light.secondWork = scene->light.second;

  if (main) CollectModelSystemNodes(main, &map->special);
  map->collision = CollisionMeshList{map->special.nodes, map->special.masks, map->special.total, {}};
  for (CNode* model : {main, map->secondModel})
    ForTree(model, [](CNode* n) {
      n->m_flagsbackup = n->m_flags;
      n->m_statebackup = n->m_state;
    });

  map->objectCount = 0;
  std::memset(map->objects, 0, sizeof(map->objects));
  const float ao[8] = {24.0f, 0.7f, 5.0f, 24.0f, 0.7f, 5.0f, 2.0f, 2.0f};
  std::memcpy(map->ao, ao, sizeof(ao));
  map->volumeFirst = map->volumeFirstCopy = {1.0f, 1.0f, 1.0f, 1.0f};
  map->volumeSecond = map->volumeSecondCopy = {1.0f, 0.0f, 0.25f, 0.0f};
  map->volumeFlag = 0;

  SceneLightToDraw(scene);
  map->rootMatrix = scene->mapRoot;
  PlaceModel(scene, main, false);
  PlaceModel(scene, map->secondModel, map->followFlag != 0);
  scene->sceneChanged = 1;

  Vec4 start = map->start;
  if (scene->leader.present && (FieldFlag(scene, 506) == 102 || FieldFlag(scene, 672) != 0))
    start = scene->leader.position;
  PlacePartyAtStart(scene, start);

  if (main && std::strcmp(main->m_name, "fogset") == 0)
    for (int32_t b : {0, 2}) {
      scene->fog[b].color[0] = main->m_color.x;
      scene->fog[b].color[1] = main->m_color.y;
      scene->fog[b].color[2] = main->m_color.z;
    }
  if (map->secondModel && std::strcmp(map->secondModel->m_name, "fogset") == 0) {
    scene->fog[1].color[0] = map->secondModel->m_color.x;
    scene->fog[1].color[1] = map->secondModel->m_color.y;
    scene->fog[1].color[2] = map->secondModel->m_color.z;
  }
  for (int32_t k = 0; k < 3; ++k) SeedFogBlock(scene, k);
  for (int32_t k = 0; k < 3; ++k) scene->fog[k + 3] = scene->fog[k];
  return true;
}

bool ReleaseFieldMap(FieldScene* scene, const char* mapName) {
  FieldMap* map = &scene->map;
  if (!mapName || !SameNoCase(mapName, map->mapName)) return true;
  DeleteMapRootNode(map->layerModel);
  MemFree(map->layerNodes);
  DeleteMapRootNode(map->mainModel);
  DeleteMapRootNode(map->secondModel);
  MemFree(map->shadeNodes);
  MemFree(map->hsNodes);
  MemFree(map->special.nodes);
  for (int32_t i = 0; i < map->objectCount && i < kMapObjectEntries; ++i) MemFree(map->objects[i].owned);
  ReleaseSubMaps(scene);
  if (map->picture.enabled) DropTexture(map->picture.slot);
  DropTexture(map->picture2.slot);
  FreeEnvPresets(map);
  if (const auto release = GetFieldArea().hooks.releaseMiniAreas) release(scene);
  ClearRecord(map);
  return true;
}

CNode* CollectModelSystemNodes(CNode* model, MapSpecialNodes* out) {
  std::memset(out, 0, sizeof(*out));
  if (!model || !model->m_collnodes) return nullptr;
  auto matches = [](const CNode* n) {
    if (!n || !(n->m_flags & kNodeCollidable)) return 0u;
    uint32_t mask = 0;
    for (const SpecialPrefix& p : kPrefixes)
      if (std::strstr(n->m_name, p.text)) mask |= p.bits;
    return mask;
  };
  int32_t total = 0;
  for (int32_t i = 0; i < model->m_collnodecount; ++i)
    if (matches(model->m_collnodes[i])) ++total;
  if (total == 0) return nullptr;
  void* block = MemCalloc(static_cast<size_t>(total), sizeof(CNode*) + sizeof(uint32_t));
  if (!block) {
    ErrorLog("mem tarin : MapSpecialNodes\n");
    return nullptr;
  }
  out->nodes = static_cast<CNode**>(block);
  out->masks = reinterpret_cast<uint32_t*>(out->nodes + total);
  for (int32_t i = 0; i < model->m_collnodecount; ++i) {
    CNode* n = model->m_collnodes[i];
    const uint32_t mask = matches(n);
    if (!mask) continue;
    out->nodes[out->total] = n;
    out->masks[out->total] = mask;
    ++out->total;
    for (const SpecialPrefix& p : kPrefixes) {
      const bool counted = p.any ? (mask & p.test) != 0 : (mask & p.test) == p.test;
      if (counted) ++out->counts[p.count];
    }
  }
  return model;
}

int32_t CollectCharSystemNodes(CNode* model, CNode*** out) {
  MapSpecialNodes special;
  CollectModelSystemNodes(model, &special);
  *out = special.nodes;
  return special.total;
}

void SetMapNodeKey(FieldMap* map, const char* nodeName, int32_t frame, float x, float y, float z) {
  CNode* main = map->mainModel;
  if (!main || !nodeName) return;
  CNode* node = FindMapNode(main, nodeName);
  if (!node) {
    int32_t counter = 0;
    CNode* system = main->FindNode("CT_system", &counter);
    if (!system) {
      system = main->AddChild("CT_system");
      if (!system) return;
      ForTree(system, [](CNode* n) { n->m_flags |= kNodeCollidable; });
      system->m_collattr = 1;
    }
    node = system->AddChild(nodeName);
    if (!node) return;
    node->m_collattr = 1;
  }
  if (!node->m_animat) {
    node->CreateAnim();
    if (!node->m_animat) return;
    KeyBuild key;
    KeyBuildInit(&key);
    KeyBuildSetValue(&key, 0, 0, 0, 1);
    node->m_animat->tracks[1].InsertKey(0, &key);
    KeyBuildSetValue(&key, 1, 1, 1, 1);
    node->m_animat->tracks[2].InsertKey(0, &key);
  }
  node->m_flags |= kNodeKeyAnimated;
  KeyBuild key;
  KeyBuildInit(&key);
  KeyBuildSetValue(&key, x, y, z, 0);
  KeyBuildSetMode(&key, kKeyLinear);
  node->m_animat->tracks[0].InsertKey(frame, &key);
}

void ClearSceneRegions(FieldScene* scene) {
  for (int32_t i = 0; i < kTrackPoints; ++i) {
    scene->track[i][0] = scene->track[i][1] = -32768.0f;
    scene->trackMapIds[i] = 0;
  }
  scene->trackIndex = 0;
}
