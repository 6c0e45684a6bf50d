#include "field/submaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/node_groups.h"
#include "field/scatter_groups.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "render/kernel/render_context.h"

namespace {

constexpr float kRayLength = 3000.0f;

TCMemMgr* SubMapPool() {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  if (!pool->items) TCMemMgr::Create(pool, kSubMapPool + 1, "CSubMap");
  return pool;
}

void FreeShadeLists(CSubMap* s) {
  for (int32_t k = 0; k < kLodLevels; ++k) {
    MemFree(s->shadeLists[k]);
    s->shadeLists[k] = nullptr;
    s->shadeCounts[k] = 0;
    s->shadeIds[k] = -1;
  }
}

// Releases what the record owns; the pool frees the record.
void ReleaseRecord(CSubMap* s) {
  ReleaseLodModels(&s->lod, s->lod.group);
  FreeShadeLists(s);
}

void FreeRegion(SubMapSet* set) {
  if (!set->region) return;
  set->region->Release(1);
  set->region->~CNode();
  MemFree(set->region);
  set->region = nullptr;
}

// A region node's level: the digit after "<name>_lv"; above 4 counts as 4, none as 0.
int32_t RegionLevel(const char* nodeName, const char* subName) {
  const size_t n = std::strlen(subName);
  const char* p = nodeName + std::min(n, std::strlen(nodeName));
  if (std::strncmp(p, "_lv", 3) != 0 || p[3] < '0' || p[3] > '9') return 0;
  return std::min(p[3] - '0', 4);
}

void SetCollidableTree(CNode* node, bool on) {
  if (on)
    node->m_flags |= kNodeCollidable;
  else
    node->m_flags &= ~kNodeCollidable;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetCollidableTree(node->m_children[i], on);
}

// The nearest hit in the region tree. The mesh test looks at one node only, and the level
// nodes of a loaded region model are the root's children (or lower), so the whole tree is walked
// with one best distance.
int32_t HitRegionTree(CNode* node, int32_t* done, float* bestSq, const Vec4* a, const Vec4* b, MeshHit* hit) {
  int32_t result = CNode::HitCheckMesh(node, done, bestSq, kNodeCollidable, a, b, hit, 0, 0, 0);
  for (int32_t i = 0; i < node->m_childcount && !*done; ++i)
    if (node->m_children[i] && HitRegionTree(node->m_children[i], done, bestSq, a, b, hit)) result = 1;
  return result;
}

int32_t HitMesh(CNode* node, float* bestSq, const Vec4* a, const Vec4* b, MeshHit* hit) {
  int32_t done = 0;
  return HitRegionTree(node, &done, bestSq, a, b, hit);
}

// One ray through the region model: every hit node is hidden in turn until nothing is hit.
void CastRegionRay(CNode* region, const char* subName, const Vec4& from, const Vec4& to, bool down, bool* hitLevel,
                   bool* facingAway) {
  region->BackupFlags();
  for (int32_t guard = 0; guard < 4096; ++guard) {
    float best = kMeshHitFar;
    MeshHit hit{};
    if (!HitMesh(region, &best, &from, &to, &hit) || !hit.node) break;
    hit.node->m_flags &= ~kNodeCollidable;
    const int32_t k = RegionLevel(hit.node->m_name, subName);
    hitLevel[k] = true;
    if (down ? hit.normal.z <= 0.0f : hit.normal.z >= 0.0f) facingAway[k] = true;
  }
  region->RestoreFlags(kNodeCollidable);
}

void PlaceLevel(FieldScene* scene, CSubMap* s, int32_t level) {
  for (CNode* m : s->lod.views)
    if (m) m->ResetColor();
  if (level < 0 || level >= kLodLevels) return;
  CNode* m = s->lod.views[level];
  if (!m || (m->m_state & kStateFinal)) return;
  m->Animate(scene->mapTime, 0);
  m->CalcMatrix(&s->matrix, &scene->camera.view);
}

void ChooseByRegion(FieldScene* scene, CSubMap* s) {
  CNode* region = scene->submaps.region;
  const char* name = s->lod.baseName ? s->lod.baseName : "";
  SetCollidableTree(region, false);
  for (int32_t n = 0;; ++n) {
    int32_t counter = n;
    CNode* node = region->FindNodePrefix(name, &counter);
    if (!node) break;
    node->m_flags |= kNodeCollidable;
  }
  bool hitLevel[kLodLevels] = {};
  bool facingAway[kLodLevels] = {};
  const Vec4& eye = scene->camera.position;
  const Vec4 below{eye.x, eye.y, eye.z - kRayLength, eye.w};
  const Vec4 above{eye.x, eye.y, eye.z + kRayLength, eye.w};
  CastRegionRay(region, name, eye, below, true, hitLevel, facingAway);
  CastRegionRay(region, name, eye, above, false, hitLevel, facingAway);
  SetCollidableTree(region, true);
  int32_t level = 4;
  for (int32_t k = 0; k < kLodLevels; ++k) {
    if (!hitLevel[k] || facingAway[k]) continue;
    level = k;
    break;
  }
  if (s->lod.levelCap != -1 && level > s->lod.levelCap) level = s->lod.levelCap;
  s->lod.level = level;
  PlaceLevel(scene, s, SubMapEffectiveLevel(s));
}

}  // namespace

bool CreateSubMapList(FieldScene* scene, int32_t count) {
  ReleaseSubMaps(scene);
  SubMapSet* set = &scene->submaps;
  set->count = 0;
  if (count < 1) return false;
  set->list = static_cast<CSubMap**>(MemCalloc(static_cast<size_t>(count), sizeof(CSubMap*)));
  if (!set->list) return false;
  set->count = count;
  set->sortCount = -1;
  return true;
}

bool AddSubMap(FieldScene* scene, const char* file) {
  auto* s = static_cast<CSubMap*>(MemCalloc(1, sizeof(CSubMap)));
  if (s) InitLodModel(&s->lod, nullptr);
  if (!TCMemMgr::Add(SubMapPool(), s)) return false;  // logged, the record freed
  for (int32_t& id : s->shadeIds) id = -1;
  MatrixIdentity(&s->matrix);
  LoadLodModel(&s->lod, file ? file : "", nullptr, nullptr, nullptr);
  if (FieldFlag(scene, 723) != 0) std::memset(s->lod.deferred, 0, sizeof s->lod.deferred);
  SetupLodModel(&s->lod);
  ComputeLodBounds(&s->lod);
  SizeSubMapLevels(s);
  MatrixIdentity(&s->matrix);
  RebuildSubMapShadeLists();
  return true;
}

void RebuildSubMapShadeLists() {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* s = static_cast<CSubMap*>(pool->items[i]);
    for (int32_t k = 0; k < kLodLevels; ++k) {
      const int32_t id = s->lod.levelSlots[k];
      if (id == s->shadeIds[k]) continue;
      s->shadeIds[k] = id;
      MemFree(s->shadeLists[k]);
      s->shadeLists[k] = nullptr;
      s->shadeCounts[k] = 0;
      CNode* model = id >= 0 && id < kLodLevels ? s->lod.slotModels[id] : nullptr;
      if (!model) continue;
      s->shadeCounts[k] = CollectTopNodes(model, "SHADE_", &s->shadeLists[k]);
      for (int32_t n = 0; n < s->shadeCounts[k]; ++n) s->shadeLists[k][n]->BuildNodeList();
    }
  }
}

bool LoadSubMapRegion(FieldScene* scene, const char* file) {
  SubMapSet* set = &scene->submaps;
  FreeRegion(set);
  const char* path = CurrentPath(GetPathState(), file ? file : "");
  if (!file || FileSizeByName(path) == 0) {
    ErrorLog("[SUBMAP_REGION] file not found. [%s]\n", file ? file : "");
    return false;
  }
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return false;
  CNode* node = new (block) CNode();
  node->Init();
  node->LoadIt3(path, 0, 0, 0, nullptr);
  node->PreDraw(1);
  node->BuildNodeList();
  node->BackupFlags();
  node->BackupState();
  set->region = node;
  return true;
}

void ReleaseSubMaps(FieldScene* scene) {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  SubMapSet* set = &scene->submaps;
  const bool held = pool->count > 0;
  // Each record's level models are released once; the release clears what it frees.
  for (int32_t i = pool->count - 1; i >= 0; --i) {
    auto* s = static_cast<CSubMap*>(pool->items[i]);
    ReleaseRecord(s);
    TCMemMgr::Remove(pool, s);
  }
  if (held || set->list) {
    MemFree(set->list);
    set->list = nullptr;
  }
  set->count = 0;
  set->sortCount = -1;
  FreeRegion(set);
}

void SizeSubMapLevels(CSubMap* s) {
  const Vec4& lo = s->lod.boundsMin;
  const Vec4& hi = s->lod.boundsMax;
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  s->lod.radius = std::max(0.5f, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
  const float a = 7.5f * std::pow(s->lod.radius, 0.75f);
  for (int32_t k = 0; k < kLodLevels; ++k) s->lod.thresholds[k] = a * static_cast<float>(k + 1);
}

int32_t SubMapEffectiveLevel(const CSubMap* s) {
  return s->lod.levelCap != -1 && s->lod.levelCap < s->lod.level ? s->lod.levelCap : s->lod.level;
}

int32_t CompareSubMapOrder(const CSubMap* a, const CSubMap* b) {
  const int32_t la = SubMapEffectiveLevel(a), lb = SubMapEffectiveLevel(b);
  const bool oa = la < 0 || la > 4, ob = lb < 0 || lb > 4;
  if (oa != ob) return oa ? 1 : -1;
  if (!oa && la != lb) return la < lb ? -1 : 1;
  if (a->lod.distance < b->lod.distance) return -1;
  if (a->lod.distance > b->lod.distance) return 1;
  return 0;
}

void StepSubMaps(FieldScene* scene) {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  const int32_t n = pool->count;
  if (n <= 0) return;
  SubMapSet* set = &scene->submaps;
  if (set->count != n || !set->list) {
    MemFree(set->list);
    set->list = static_cast<CSubMap**>(MemCalloc(static_cast<size_t>(n), sizeof(CSubMap*)));
    set->count = set->list ? n : 0;
    if (!set->list) return;
  }
  const Vec4& eye = scene->camera.position;
  if (!set->region) {
    const Vec4 forward = scene->camera.viewDirection;
    for (int32_t i = 0; i < n; ++i) {
      auto* s = static_cast<CSubMap*>(pool->items[i]);
      for (CNode* m : s->lod.views)
        if (m) m->ResetColor();
      CNode* first = s->lod.views[0];
      if (first && !(first->m_state & kStateFinal)) {
        first->Animate(scene->mapTime, 0);
        first->CalcMatrix(&s->matrix, &scene->camera.view);
      }
      SelectLodLevel(&s->lod, &s->matrix, &scene->camera.view, static_cast<uint32_t>(scene->mapTime), &eye, &forward,
                     1.0f);
      set->list[i] = s;
    }
  } else {
    CNode* region = set->region;
    region->ResetColor();
    region->Animate(scene->mapTime, 0);
    region->CalcMatrix(&IdentityMatrix, &scene->camera.view);
    for (int32_t i = 0; i < n; ++i) {
      auto* s = static_cast<CSubMap*>(pool->items[i]);
      float sphere[4];
      GetLodWorldSphere(&s->lod, &s->matrix, sphere);
      std::memcpy(s->lod.worldCentre, sphere, sizeof s->lod.worldCentre);
      s->lod.worldScale = sphere[3];
      const float dx = sphere[0] - eye.x, dy = sphere[1] - eye.y, dz = sphere[2] - eye.z;
      s->lod.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      s->lod.level = s->lod.levelCap != -1 && s->lod.levelCap < 4 ? s->lod.levelCap : 4;
      set->list[i] = s;
    }
    for (int32_t i = 0; i < n; ++i) ChooseByRegion(scene, set->list[i]);
  }
  std::sort(set->list, set->list + n,
            [](const CSubMap* a, const CSubMap* b) { return CompareSubMapOrder(a, b) < 0; });
  set->sortCount = n;
}

int32_t SubMapCount() { return GetFieldArea().subMaps.count; }

void RefreshMapObjectStates(GameScene* scene) {
  const uint8_t allowLoad = scene && scene->context && scene->context->gameFlags[745] == 0 ? 1 : 0;
  const uint32_t serial = scene && scene->context && scene->context->kernel
                              ? scene->context->kernel->frame.frameSerial.load()
                              : 0;
  TCMemMgr* pool = &GetFieldArea().subMaps;
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* s = static_cast<CSubMap*>(pool->items[i]);
    if (!s) continue;
    StreamLodLevels(&s->lod, nullptr, allowLoad, serial);
    // Each slot reads its own deferred and arrived marks; the model index only says whether the
    // slot has a model at all.
    for (int32_t j = 0; j < kLodLevels; ++j)
      s->levelStates[j] = s->lod.levelSlots[j] != -1 && s->lod.deferred[j] && s->lod.streamedIn[j] ? 2 : 1;
  }
  RebuildSubMapShadeLists();
}

bool AnyMapObjectBusy() {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  for (int32_t i = 0; i < pool->count; ++i) {
    const auto* s = static_cast<const CSubMap*>(pool->items[i]);
    for (int32_t j = 0; s && j < kLodLevels; ++j)
      if (s->lod.deferred[j] && s->lod.levelSlots[j] != -1 && s->lod.levelJobs[j] != 0) return true;
  }
  return false;
}

CSubMap* SubMapAtIndex(int32_t index) {
  TCMemMgr* pool = &GetFieldArea().subMaps;
  return index >= 0 && index < pool->count ? static_cast<CSubMap*>(pool->items[index]) : nullptr;
}

void ReleaseFieldPools() {
  FieldArea& area = GetFieldArea();
  for (int32_t i = area.subMaps.count - 1; i >= 0; --i) ReleaseRecord(static_cast<CSubMap*>(area.subMaps.items[i]));
  if (area.lodNodes.items) RemoveAllLoDNodes();
  ReleaseGroupObjects();
  TCMemMgr::Release(&area.charaLights);
  TCMemMgr::Release(&area.lodNodes);
  TCMemMgr::Release(&area.subMaps);
  TCMemMgr::Release(&area.groupObjs);
}
