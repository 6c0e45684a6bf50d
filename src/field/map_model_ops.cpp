#include "field/map_model_ops.h"

#include <cmath>
#include <cstring>
#include <new>

#include "field/map_list.h"
#include "effect/effect_api.h"
#include "field/area_change.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_layers.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace {

constexpr uint32_t kNodeFlagHit = 0x10;     // bit 4: the node takes part in the segment test
constexpr uint32_t kNodeFlagLoaded = 0x100; // bit 8: cleared on an attached model
constexpr int32_t kMonsterFirst = 0x100001;
constexpr int32_t kMonsterLast = 0x1000FF;

template <typename F>
void ForTree(CNode* n, F&& f) {
  if (!n) return;
  f(n);
  for (int32_t i = 0; i < n->m_childcount; ++i) ForTree(n->m_children[i], f);
}

bool RowOf(const FieldScene* scene, MapListRow* row) {
  *row = MapListRow{};
  return MapListRowAt(scene->context, scene->map.mapListRow, row);
}

void ClearClasses(MapModelState* s) {
  MemFree(s->layerClasses);
  s->layerClasses = nullptr;
  s->classCount = 0;
}

CNode* FindUnder(CNode* parent, const char* name) {
  int32_t counter = 0;
  if (name[0] == '@') return parent->FindNodePrefix(name + 1, &counter);
  return parent->FindNode(name, &counter);
}

}  // namespace

bool LoadMapLayerModel(FieldScene* scene) {
  if (!scene) return false;
  FieldMap* map = &scene->map;
  DeleteMapRootNode(map->layerModel);
  MapListRow row;
  if (!RowOf(scene, &row) || !row.layerModel || !row.layerModel[0]) return false;
  CNode* root = NewMapRootNode();
  if (!root) return false;
  if (!root->LoadIt3(row.layerModel, 0, 0, 0, nullptr)) {
    ErrorLog("LoadMapLayerModel : %s not loaded\n", row.layerModel);
    DeleteMapRootNode(root);
    return false;
  }
  const char* key = scene->areaName;
  int32_t counter = 0;
  if (key[0] && !root->FindNodePrefix(key, &counter)) SafeFormat(root->m_name, sizeof root->m_name, "%s", key);
  map->layerModel = root;
  return true;
}

void SetupMapModel(FieldScene* scene) {
  if (!scene) return;
  FieldMap* map = &scene->map;
  MapModelState* s = &scene->mapModels;
  MapListRow row;
  const bool hasRow = RowOf(scene, &row);
  SafeFormat(s->eventText, sizeof s->eventText, "%s", hasRow && row.eventText ? row.eventText : "");
  ClearClasses(s);

  CNode* layer = map->layerModel;
  if (layer) {
    layer->BindBones(layer, nullptr, nullptr);
    layer->SetupMatrix(0);
    layer->ResolveAttach(layer);
    layer->PreDraw(1);
    layer->BuildNodeList();
    layer->BackupFlags();
    layer->BackupState();
    layer->AnimateAndCalc(&IdentityMatrix, &IdentityMatrix, 0.0f, 0);
    const int32_t n = layer->m_collnodes ? layer->m_collnodecount : 0;
    if (n > 0) {
      s->layerClasses = static_cast<int32_t*>(MemCalloc(static_cast<size_t>(n), sizeof(int32_t)));
      if (s->layerClasses) s->classCount = BuildMinimapLayer(layer, s->layerClasses, n);
    }
    BuildLayerParts(scene);
  }

  Vec4 lo{}, hi{};
  s->grid = MinimapGrid{};
  if (layer) {
    MapLayerBounds(layer, &lo, &hi);
    // A layer without mesh nodes gives the inverted box: no grid rather than a negative one.
    if (lo.x <= hi.x && lo.y <= hi.y) s->grid = MinimapGridOf(lo, hi);
  }
  s->layerBounds[0] = lo.x;
  s->layerBounds[1] = lo.y;
  s->layerBounds[2] = hi.x;
  s->layerBounds[3] = hi.y;
  // Map 0 keeps the fixed size the map argument gave it; the HUD fog reads the grid from here.
  if (map->mapId != 0) {
    map->menuSize[0] = s->grid.width;
    map->menuSize[1] = s->grid.height;
    map->menuSize[2] = s->grid.originX;
    map->menuSize[3] = s->grid.originY;
  }

  const char* colon = std::strchr(s->eventText, ':');
  const auto post = GetFieldArea().hooks.mapEventText;
  if (colon && post) {
    char file[sizeof s->eventText];
    const size_t length = static_cast<size_t>(colon - s->eventText);
    std::memcpy(file, s->eventText, length);
    file[length] = 0;
    post(scene, file, s->eventText);
  }
}

bool CurrentMinimapMap(const FieldScene* scene, MinimapMap* out) {
  if (!scene) return false;
  const FieldMap& map = scene->map;
  MapListRow row;
  const bool hasRow = RowOf(scene, &row);
  const MinimapGrid& grid = scene->mapModels.grid;
  *out = MinimapMap{scene->areaName,
                    map.mapId,
                    hasRow ? static_cast<int32_t>(row.grid[0]) : 0,
                    hasRow ? row.floors : 0,
                    grid.originX,
                    grid.originY,
                    grid.width,
                    grid.height};
  return true;
}

bool IsOverMapNode(FieldScene* scene, const Vec4& position, const char* name) {
  if (!scene || !name || !scene->map.layerModel) return false;
  CNode* layer = scene->map.layerModel;
  const char* wanted = std::strcmp(name, "currentmap") == 0 ? scene->areaName : name;
  CNode* target = FindMapNode(layer, wanted);
  if (!target) return false;

  layer->BackupFlags();
  ForTree(layer, [](CNode* n) { n->m_flags &= ~kNodeFlagHit; });
  ForTree(target, [](CNode* n) { n->m_flags |= n->m_flagsbackup & kNodeFlagHit; });

  const Vec4 top{position.x, position.y, position.z + 10000.0f, 0.0f};
  const Vec4 bottom{position.x, position.y, position.z - 10000.0f, 0.0f};
  const auto hook = GetFieldArea().hooks.hitCheckMesh;
  float bestSq = kMeshHitFar;
  bool any = false;
  for (int32_t i = 0; layer->m_collnodes && i < layer->m_collnodecount; ++i) {
    MeshHit hit{};
    int32_t done = 0;
    CNode* node = layer->m_collnodes[i];
    const int32_t r = hook ? hook(node, &done, &bestSq, 4, &top, &bottom, &hit, 1, 0, 0)
                           : CNode::HitCheckMesh(node, &done, &bestSq, 4, &top, &bottom, &hit, 1, 0, 0);
    any = any || r != 0;
    if (done) break;
  }
  ForTree(layer, [](CNode* n) { n->m_flags = n->m_flagsbackup; });
  return any;
}

CNode* AttachMapModel(FieldScene* scene, AttachTarget target, const char* parentName, const char* source,
                      const char* name, float x, float y, float z, float angleDegrees) {
  if (!scene || !source || !name || !name[0]) return nullptr;
  FieldMap* map = &scene->map;
  CNode* parent = nullptr;
  if (target == AttachTarget::kLayer) {
    if (!map->layerModel) return nullptr;
    parent = parentName && parentName[0] ? FindMapNode(map->layerModel, parentName) : nullptr;
    if (!parent) parent = map->layerModel;
  } else {
    if (!map->mainModel) return nullptr;
    if (parentName && parentName[0]) {
      parent = FindMapNode(map->mainModel, parentName);
      if (!parent && map->secondModel) parent = FindMapNode(map->secondModel, parentName);
    }
    if (!parent) parent = map->mainModel;
  }
  for (const char* step : scene->mapModels.attachPath) {
    if (!step[0]) continue;
    CNode* next = FindUnder(parent, step);
    if (!next) next = parent->AddChild(step[0] == '@' ? step + 1 : step);
    if (!next) return nullptr;
    parent = next;
  }
  // A name already under the parent: the model is there; loading it twice would double it.
  if (FindUnder(parent, name)) return nullptr;
  CNode* node = parent->AddChild(name);
  if (!node) return nullptr;
  const float angle = angleDegrees * 0.0174533f;
  if (!node->LoadIt3(source, 0, 0, 0, nullptr)) {
    ErrorLog("AttachMapModel : %s not loaded\n", source);
    return nullptr;
  }
  ForTree(node, [](CNode* n) { n->m_flags &= ~kNodeFlagLoaded; });
  node->Rename(name);
  node->m_pos = Vec4{x, y, z, node->m_pos.w};
  node->m_rot = Vec4{0.0f, 0.0f, angle, node->m_rot.w};
  node->m_scale = Vec4{1.0f, 1.0f, 1.0f, node->m_scale.w};
  node->BindBones(node, nullptr, nullptr);
  node->SetupMatrix(0);
  node->ResolveAttach(node);
  node->PreDraw(1);
  node->ProtectTextures();
  return node;
}

int32_t MinimapObjectKind(int32_t kind, int32_t id, WarpTypeLookup lookup) {
  int32_t type = -1;
  if (kind != 13 || !lookup || !lookup(id, &type)) return kind;
  if (type == 0 || type == 2 || type == 10) return 17;
  if (type == 11) return 18;
  return kind;
}

namespace {

const ChrEffectEntry* FindEffect(const MapModelState* s, int32_t id) {
  for (int32_t i = 0; i < s->effectCount; ++i)
    if (s->effects[i].typeId == id) return &s->effects[i];
  return nullptr;
}

struct PendingEffect {
  int32_t id;
  char name[32];
  uint64_t handle;
  bool loaded;  // loaded here rather than found among the effect system's sets
};

}  // namespace

void LoadChrEffectFiles(GameScene* scene) {
  if (!scene || !scene->field) return;
  const AreaChangeHooks& h = GetAreaChangeHooks();
  if (!h.placedCount || !h.placedEffect) return;
  MapModelState* s = &SceneField(scene)->mapModels;
  // The loader threads add placed objects under the arrangement lock.
  SysLock* arrangeLock = AsyncLoadArrangeLock();
  const auto lock = [&](bool enter) {
    if (enter)
      SysLockEnter(arrangeLock);
    else
      SysLockLeave(arrangeLock);
  };
  CPyrelManager* effects = scene->context ? scene->context->effects : nullptr;
  const PathState* paths = GetPathState();
  PendingEffect pending[kChrEffectFiles];
  // Every round either stops or adds at least one entry to the table.
  for (int32_t round = 0; round <= kChrEffectFiles + 1; ++round) {
    lock(true);
    int32_t count = 0;
    const int32_t room = kChrEffectFiles - s->effectCount;
    const int32_t placed = h.placedCount(scene);
    for (int32_t i = 0; i < placed; ++i) {
      int32_t id = 0;
      const char* file = nullptr;
      if (!h.placedEffect(scene, i, &id, &file) || id < kMonsterFirst || id > kMonsterLast) continue;
      const ChrEffectEntry* e = FindEffect(s, id);
      if (h.setEffectHandle) h.setEffectHandle(scene, i, e ? e->handle : 0);
      if (e || !file || !file[0] || strnlen(file, 32) > 31 || count >= room) continue;
      bool listed = false;
      for (int32_t k = 0; k < count && !listed; ++k) listed = pending[k].id == id;
      if (listed) continue;
      pending[count] = PendingEffect{id, {}, 0, false};
      SafeFormat(pending[count].name, sizeof pending[count].name, "%s", file);
      ++count;
    }
    lock(false);
    if (count == 0 || s->effectCount >= kChrEffectFiles) return;
    hal::YieldThread();

    for (int32_t k = 0; k < count; ++k) {
      PendingEffect& p = pending[k];
      char path[320];
      SafeFormat(path, sizeof path, "%s/efx_ze9/%s.efh", paths ? paths->dataFolder : ".", p.name);
      SysLockEnter(&scene->chrEffectLock);
      p.handle = EffectBridge::FindEffectFile(effects, p.name);
      if (!p.handle) {
        p.handle = EffectBridge::LoadEffectFile(effects, path);
        p.loaded = p.handle != 0;
        if (!p.handle) ErrorLog("LoadChrEffectFiles : %s not loaded\n", path);
      }
      SysLockLeave(&scene->chrEffectLock);
    }

    lock(true);
    for (int32_t k = 0; k < count; ++k) {
      const PendingEffect& p = pending[k];
      if (FindEffect(s, p.id)) continue;
      if (s->effectCount >= kChrEffectFiles) {
        if (p.loaded) EffectBridge::ReleaseEffectFile(effects, p.handle, true);
        continue;
      }
      ChrEffectEntry& e = s->effects[s->effectCount++];
      e.typeId = p.id;
      e.handle = p.handle;
      std::memcpy(e.name, p.name, sizeof e.name);
    }
    lock(false);
  }
}

void ReleaseMapModelState(MapModelState* state) {
  if (!state) return;
  ClearClasses(state);
}
