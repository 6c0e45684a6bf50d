#include "effect/model_cache.h"

#include <cstring>
#include <new>

#include "effect/effect_area.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"

namespace {

constexpr uint32_t kHandleKind = 0x0A000000u;

CNode* NewNode() {
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  CNode* n = new (block) CNode();
  n->Init();
  return n;
}

void DeleteNode(CNode* n) {
  if (!n) return;
  n->Release(0);
  n->~CNode();
  MemFree(n);
}

// What a model needs before it can draw: bones, matrices, attachments, draw data and the node
// list, as every loaded and every copied model gets it.
void Prepare(CNode* n) {
  n->BindBones(n, nullptr, nullptr);
  n->SetupMatrix(0);
  n->ResolveAttach(n);
  n->PreDraw(1);
  n->SetState(64);
  n->BuildNodeList();
  n->m_flags &= ~0x20u;
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) n->m_children[i]->ClearState(32);
}

void KeyOf(const char* modelName, char key[32]) {
  char file[32];
  PathFileName(file, modelName, sizeof file);
  PathBaseName(key, file, 32);
}

int32_t IndexOf(const ModelCache* c, uint64_t handle) {
  if ((handle & 0xFF000000u) != kHandleKind || (handle >> 32) != 0) return -1;
  const auto index = static_cast<int32_t>(handle & 0xFFFFFFu);
  return index < c->modelCount ? index : -1;
}

}  // namespace

bool ModelCache::Init(ModelCache* c, int32_t modelEntries, int32_t copyEntries, CPyrelManager* manager) {
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  SysLockInit(&c->lock);
  c->manager = manager;
  if (modelEntries <= 0) modelEntries = 1;
  c->models = static_cast<ModelCacheEntry*>(EffectAlloc(sizeof(ModelCacheEntry) * static_cast<size_t>(modelEntries)));
  if (!c->models) return false;
  std::memset(c->models, 0, sizeof(ModelCacheEntry) * static_cast<size_t>(modelEntries));
  c->modelCount = modelEntries;
  if (copyEntries > 0) {
    c->copies = static_cast<ModelCopyEntry*>(EffectAlloc(sizeof(ModelCopyEntry) * static_cast<size_t>(copyEntries)));
    if (!c->copies) return false;
    std::memset(c->copies, 0, sizeof(ModelCopyEntry) * static_cast<size_t>(copyEntries));
    c->copyCount = copyEntries;
  }
  return true;
}

void ModelCache::Destroy(ModelCache* c) {
  {
    SysLockGuard guard(&c->lock);
    for (int32_t i = 0; i < c->copyCount; ++i) DeleteNode(c->copies[i].copy);
    for (int32_t i = 0; i < c->modelCount; ++i) DeleteNode(c->models[i].model);
    EffectFree(c->copies);
    EffectFree(c->models);
    c->copies = nullptr;
    c->models = nullptr;
    c->copyCount = c->modelCount = 0;
  }
  SysLockDelete(&c->lock);
}

uint64_t ModelCache::Load(ModelCache* c, const char* modelName, const char* folder) {
  if (!modelName || !modelName[0] || !c->models) return 0;
  char key[32];
  KeyOf(modelName, key);
  SysLockGuard guard(&c->lock);
  int32_t free = -1;
  for (int32_t i = 0; i < c->modelCount; ++i) {
    ModelCacheEntry& e = c->models[i];
    if (!e.name[0]) {
      if (free < 0) free = i;
      continue;
    }
    if (std::strncmp(e.name, key, 32) != 0) continue;
    if (e.refCount > 0x7FFFFFFD)
      ErrorLog("obj ref-counter is overflow!!: \"%s\"\n", e.name);
    else
      ++e.refCount;
    return kHandleKind | static_cast<uint32_t>(i);
  }
  if (free < 0) {
    ErrorLog("ObjCache tarin!!\n");
    return 0;
  }
  char file[32];
  PathFileName(file, modelName, sizeof file);
  char joined[260];
  SafeFormat(joined, sizeof joined, "%s/%s", folder ? folder : "", file);
  char path[260];
  NormalizePath(path, joined, sizeof path);
  CNode* n = NewNode();
  if (!n || !n->LoadIt3(path, 0, 0, 0, nullptr)) {
    DeleteNode(n);
    ErrorLog("Pyrel LoadObjCache NG!! : %s\n", path);
    return 0;
  }
  Prepare(n);
  ModelCacheEntry& e = c->models[free];
  e.model = n;
  e.refCount = 1;
  SafeCopyString(e.name, key, sizeof e.name);
  return kHandleKind | static_cast<uint32_t>(free);
}

void ModelCache::Release(ModelCache* c, uint64_t handle, bool force) {
  SysLockGuard guard(&c->lock);
  const int32_t i = IndexOf(c, handle);
  if (i < 0 || !c->models[i].name[0]) return;
  ModelCacheEntry& e = c->models[i];
  if (force || e.refCount < 2) {
    DeleteNode(e.model);
    e = ModelCacheEntry{};
  } else {
    --e.refCount;
  }
}

ModelCacheEntry* ModelCache::EntryOf(ModelCache* c, uint64_t handle) {
  const int32_t i = IndexOf(c, handle);
  return i >= 0 && c->models[i].model ? &c->models[i] : nullptr;
}

CNode* ModelCache::Get(ModelCache* c, uint64_t handle) {
  SysLockGuard guard(&c->lock);
  const ModelCacheEntry* e = EntryOf(c, handle);
  return e ? e->model : nullptr;
}

CNode* ModelCache::CreateCopy(ModelCache* c, uint64_t handle) {
  CNode* source = Get(c, handle);
  if (!source) return nullptr;
  CNode* n = NewNode();
  if (!n) return nullptr;
  n->CopyFrom(source, 0, 1);
  Prepare(n);
  return n;
}

ModelCopyEntry* ModelCache::FindFreeCopy(ModelCache* c, uint32_t frameSerial, const ModelCacheEntry* model) {
  ModelCopyEntry* best = nullptr;
  uint32_t bestAge = 0;
  for (int32_t i = 0; i < c->copyCount; ++i) {
    ModelCopyEntry& e = c->copies[i];
    if (!e.name[0] || !e.copy || e.inUse) continue;
    if (model && std::strncmp(e.name, model->name, 32) != 0) continue;
    const uint32_t age = frameSerial - e.lastUse;
    if (!best || age > bestAge) {
      best = &e;
      bestAge = age;
    }
  }
  return best;
}

ModelCopyEntry* ModelCache::AddCopy(ModelCache* c, const ModelCacheEntry* model, CNode* copy, uint32_t frameSerial) {
  if (!model || !model->name[0] || !copy || !c->copies) return nullptr;
  ModelCopyEntry* slot = nullptr;
  for (int32_t i = 0; i < c->copyCount && !slot; ++i)
    if (!c->copies[i].name[0] && !c->copies[i].copy) slot = &c->copies[i];
  if (!slot) {
    uint32_t bestAge = 0;
    for (int32_t i = 0; i < c->copyCount; ++i) {
      ModelCopyEntry& e = c->copies[i];
      if (e.inUse) continue;
      const uint32_t age = frameSerial - e.lastUse;
      if (!slot || age > bestAge) {
        slot = &e;
        bestAge = age;
      }
    }
    if (!slot) return nullptr;
    // The renderer may still draw a copy used this frame or the one before.
    if (slot->copy && frameSerial - slot->lastUse < 2) return nullptr;
    DeleteNode(slot->copy);
  }
  *slot = ModelCopyEntry{};
  SafeCopyString(slot->name, model->name, sizeof slot->name);
  slot->copy = copy;
  slot->size = copy->GetMemorySize();
  return slot;
}

void ModelCache::ReturnCopy(ModelCache* c, CNode* copy, uint32_t frameSerial) {
  if (!copy) return;
  if (c->copies) {
    SysLockGuard guard(&c->lock);
    for (int32_t i = 0; i < c->copyCount; ++i)
      if (c->copies[i].copy == copy) {
        c->copies[i].inUse = 0;
        c->copies[i].lastUse = frameSerial;
        return;
      }
  }
  DeleteNode(copy);
}

CNode* ModelCache::Borrow(ModelCache* c, uint64_t handle, uint32_t frameSerial) {
  {
    SysLockGuard guard(&c->lock);
    const ModelCacheEntry* model = EntryOf(c, handle);
    if (!model) return nullptr;
    if (ModelCopyEntry* e = FindFreeCopy(c, frameSerial, model)) {
      e->inUse = 1;
      e->lastUse = frameSerial;
      return e->copy;
    }
  }
  CNode* copy = CreateCopy(c, handle);
  if (!copy) return nullptr;
  SysLockGuard guard(&c->lock);
  const ModelCacheEntry* model = EntryOf(c, handle);
  if (ModelCopyEntry* e = model ? AddCopy(c, model, copy, frameSerial) : nullptr) {
    e->inUse = 1;
    e->lastUse = frameSerial;
  }
  return copy;
}
