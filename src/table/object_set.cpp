// The object-set table: finding, creating and releasing rows, the model load, and the name
// lookups every motion change goes through.
#include "table/object_set.h"

#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"

namespace {

void ObjectSetCopyBounded(char* dst, size_t size, const char* src) {
  size_t n = 0;
  if (src) {
    while (n + 1 < size && src[n]) ++n;
    std::memcpy(dst, src, n);
  }
  dst[n] = '\0';
}

CTexMgr* FaceTextures(const ObjectSetTable* table) { return table->textures ? table->textures : CurrentTexMgr(); }

void FreeModel(CNode*& model, int32_t releaseTextures) {
  if (!model) return;
  model->UnprotectTextures();
  model->Release(releaseTextures);
  model->~CNode();
  MemFree(model);
  model = nullptr;
}

// checkKeep: the last holder is going, so a slot still kept by its boot byte is worth a line.
void ReleaseFaceSlots(ObjectSetTable* table, ObjectSetRow& r, bool checkKeep) {
  CTexMgr* mgr = FaceTextures(table);
  for (int32_t i = 0; r.faceSet && i < r.faceSetCount; ++i) {
    const int32_t slot = r.faceSet[i].slot;
    if (slot < 0 || slot >= TexSlotCount || !mgr) continue;
    {
      SysLockGuard guard(&mgr->lock);
      if (mgr->keep[slot] == 2) mgr->keep[slot] = 0;
      if (checkKeep && mgr->keep[slot] == 1 && mgr->refCounts[slot] <= 1) ErrorLog("tex_ProtectErr33!! %d", slot);
    }
    ReleaseTex(mgr, slot, 0);
  }
}

// Frees every list of a row (the joined stream block once, through the first entry).
void FreeLists(ObjectSetTable* table, ObjectSetRow& r, bool checkKeep) {
  MemFree(r.motionSets);
  if (r.animations && r.animationCount > 0) MemFree(r.animations[0].stream);
  MemFree(r.animations);
  r.animationSums = nullptr;
  ReleaseFaceSlots(table, r, checkKeep);
  MemFree(r.faceSet);
  MemFree(r.globalTimerNodes);
  MemFree(r.subAtari);
  MemFree(r.ikSets);
  MemFree(r.lights);
  MemFree(r.skipNodes);
  MemFree(r.colorNodes);
  MemFree(r.footNodes);
  MemFree(r.hookShotNodes);
  MemFree(r.evAni);
  MemFree(r.lod);
  r.motionSets = nullptr;
  r.animations = nullptr;
  r.faceSet = nullptr;
  r.globalTimerNodes = nullptr;
  r.subAtari = nullptr;
  r.ikSets = nullptr;
  r.lights = nullptr;
  r.skipNodes = nullptr;
  r.colorNodes = nullptr;
  r.footNodes = nullptr;
  r.hookShotNodes = nullptr;
  r.evAni = nullptr;
  r.lod = nullptr;
  r.motionSetCount = r.animationCount = r.faceSetCount = r.globalTimerCount = r.subAtariCount = 0;
  r.ikSetCount = r.lightCount = r.skipNodeCount = r.colorNodeCount = r.footNodeCount = 0;
  r.hookShotNodeCount = r.evAniCount = r.lodCount = 0;
}

}  // namespace

int32_t ObjectSetTableInit(ObjectSetTable* table, const ObjectSetServices& services) {
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  table->owner = services.owner;
  table->scriptText = services.scriptText;
  table->calc = services.calc;
  table->textures = services.textures;
  table->dataRoot = services.dataRoot;
  table->motScrPool = services.motScrPool;
  SysLockInit(&table->lock);
  return 1;
}

int32_t ObjectSetTableDestroy(ObjectSetTable* table) {
  if (!table) return 0;
  SysLockEnter(&table->lock);
  for (ObjectSetRow& r : table->rows) {
    if (!r.name[0]) continue;
    FreeModel(r.model, 0);
    FreeLists(table, r, false);
    r.name[0] = '\0';
  }
  SysLockLeave(&table->lock);
  SysLockDelete(&table->lock);
  return 1;
}

int32_t ObjectSetFindRow(ObjectSetTable* table, const char* id, const char* name, int32_t noReference) {
  if (!table || !id || !name || !name[0]) return -1;
  SysLockGuard guard(&table->lock);
  for (int32_t i = 0; i < kObjectSetRows; ++i) {
    ObjectSetRow& r = table->rows[i];
    if (std::strncmp(r.id, id, sizeof r.id) == 0 && std::strncmp(r.name, name, sizeof r.name) == 0 &&
        std::strlen(id) < sizeof r.id && std::strlen(name) < sizeof r.name) {
      if (!noReference) ++r.refCount;
      return i;
    }
  }
  return -1;
}

bool CreateObjectSet(ObjectSetTable* table, const char* id, const char* name, int32_t* index) {
  if (index) *index = -1;
  if (!table) return true;
  if (!id) id = "";
  if (!name) name = "";
  char idKey[kObjectSetIdBytes];
  char nameKey[kObjectSetNameBytes];
  ObjectSetCopyBounded(idKey, sizeof idKey, id);
  ObjectSetCopyBounded(nameKey, sizeof nameKey, name);
  SysLockGuard guard(&table->lock);
  int32_t free = -1;
  for (int32_t i = 0; i < kObjectSetRows; ++i) {
    ObjectSetRow& r = table->rows[i];
    if (r.refCount > 0 && r.name[0] && std::strcmp(r.id, idKey) == 0 && std::strcmp(r.name, nameKey) == 0) {
      ++r.refCount;
      if (index) *index = i;
      return false;
    }
    if (free < 0 && !r.name[0] && r.refCount <= 0) free = i;
  }
  // An empty name cannot mark a row in use.
  if (free < 0 || !nameKey[0]) return true;
  ObjectSetRow& r = table->rows[free];
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  std::memcpy(r.id, idKey, sizeof idKey);
  std::memcpy(r.name, nameKey, sizeof nameKey);
  r.targetValue = 1.5f;
  r.slopeLimit = 99999.0f;
  r.clip[0] = 1.0f;
  r.refCount = 1;
  if (index) *index = free;
  return true;
}

int32_t ObjectSetRowRelease(ObjectSetTable* table, int32_t row) {
  ObjectSetRow* found = ObjectSetRowAt(table, row);
  if (!found) return 0;
  SysLockGuard guard(&table->lock);
  ObjectSetRow& r = *found;
  if (r.refCount <= 0) return 0;
  if (r.refCount > 1) {
    --r.refCount;
    return 1;
  }
  r.refCount = 0;
  if (!r.name[0]) return 2;
  FreeModel(r.model, 1);
  FreeLists(table, r, true);
  r.id[0] = '\0';
  r.name[0] = '\0';
  for (CNode*& n : r.motionNodes) n = nullptr;
  for (CNode*& n : r.subMotionNodes) n = nullptr;
  r.hasModel = 0;
  r.ready = 0;
  return 2;
}

int32_t ObjectSetLoadModel(ObjectSetTable* table, int32_t row, const char* path) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  // Nodes of the old tree go with it.
  FreeModel(r->model, 0);
  for (CNode*& n : r->motionNodes) n = nullptr;
  for (CNode*& n : r->subMotionNodes) n = nullptr;
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return 1;
  CNode* model = new (block) CNode();
  model->Init();
  model->LoadIt3(path ? path : "", 0, 0, 0, nullptr);
  model->BindBones(model, nullptr, nullptr);
  model->SetupMatrix(0);
  model->ResolveAttach(model);
  model->PreDraw(1);
  model->BuildNodeList();
  model->LinkSharedSkins();
  UpdateNodeTree(model);
  model->BackupFlags();
  model->BackupState();
  model->ProtectTextures();
  UpdateNodeTree(model);
  r->model = model;
  return 1;
}

namespace {

// Entries whose 1-byte sum differs are passed over before any string comparison.
template <typename Entry>
int32_t FindNamed(const Entry* entries, int32_t count, const char* name) {
  if (!entries || !name) return -1;
  const uint8_t sum = NameSum(name);
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].nameSum != sum) continue;
    // Equal within 32 bytes and ended inside them: the wanted name ends at the same byte.
    if (std::strncmp(entries[i].name, name, kMotionNameBytes) == 0 &&
        std::memchr(entries[i].name, 0, kMotionNameBytes)) {
      return i;
    }
  }
  return -1;
}

}  // namespace

int32_t ObjectSetFindMotion(const ObjectSetTable* table, int32_t row, const char* name) {
  const ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !name) return -1;
  if (!r->animationSums || !r->animations) return FindNamed(r->animations, r->animationCount, name);
  // The dense sums find the candidates; only they are compared as strings.
  const uint8_t sum = NameSum(name);
  const uint8_t* sums = r->animationSums;
  const uint8_t* end = sums + r->animationCount;
  for (const uint8_t* p = sums; p < end; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, sum, static_cast<size_t>(end - p)));
    if (!p) break;
    const AnimationEntry& e = r->animations[p - sums];
    if (std::strncmp(e.name, name, kMotionNameBytes) == 0 && std::memchr(e.name, 0, kMotionNameBytes)) {
      return static_cast<int32_t>(p - sums);
    }
  }
  return -1;
}

int32_t ObjectSetFindFrameSet(const ObjectSetTable* table, int32_t row, const char* name) {
  const ObjectSetRow* r = ObjectSetRowAt(table, row);
  return r ? FindNamed(r->motionSets, r->motionSetCount, name) : -1;
}
