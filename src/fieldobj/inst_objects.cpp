#include "fieldobj/inst_objects.h"

#include <cstdio>
#include <cstring>

#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"

namespace inst_objects {
namespace {

constexpr int32_t kFirstCapacity = 8;

InstObjHooks& Hooks() { return GetFieldObjArea().instHooks; }

CSIObject* NewSet(int32_t capacity) {
  const size_t bytes = sizeof(CSIObject) + sizeof(InstObjInstance) * static_cast<size_t>(capacity);
  auto* set = static_cast<CSIObject*>(MemAlloc(bytes));
  if (!set) return nullptr;
  std::memset(static_cast<void*>(set), 0, bytes);
  set->capacity = capacity;
  set->instances = reinterpret_cast<InstObjInstance*>(set + 1);
  return set;
}

// The set moved to a block twice its size; its pool entry follows it.
CSIObject* GrowSet(TCMemMgr& pool, int32_t slot) {
  auto* old = static_cast<CSIObject*>(pool.items[slot]);
  CSIObject* grown = NewSet(old->capacity * 2);
  if (!grown) return nullptr;
  InstObjInstance* instances = grown->instances;
  const int32_t capacity = grown->capacity;
  std::memcpy(static_cast<void*>(grown), old, sizeof(CSIObject));
  std::memcpy(static_cast<void*>(instances), old->instances, sizeof(InstObjInstance) * static_cast<size_t>(old->count));
  grown->instances = instances;
  grown->capacity = capacity;
  pool.items[slot] = grown;
  MemFree(old);
  return grown;
}

int32_t FindSlot(TCMemMgr& pool, const char* name, uint32_t hash) {
  for (int32_t k = 0; pool.items && k < pool.count; ++k) {
    const auto* set = static_cast<const CSIObject*>(pool.items[k]);
    if (set->nameHash == hash && std::strcmp(set->name, name) == 0) return k;
  }
  return -1;
}

}  // namespace
}  // namespace inst_objects

uint32_t InstObjNameHash(const char* name) {
  uint32_t hash = 0;
  for (const char* p = name; *p; ++p) {
    const int32_t v = static_cast<signed char>(*p);
    hash = ((hash << 7) | (hash >> 25)) + static_cast<uint32_t>(v) * 32u;
  }
  return hash;
}

bool InstNameMatches(const char* pattern, const char* name) {
  if (pattern[0] == '@') return std::strncmp(name, pattern + 1, std::strlen(pattern + 1)) == 0;
  return std::strcmp(name, pattern) == 0;
}

InstObjInstance* FindOrCreateInstObj(GameScene*, const InstObjRequest& request) {
  using namespace inst_objects;
  if (!request.setName || !request.instanceName) return nullptr;
  TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!pool.items) return nullptr;
  const uint32_t hash = InstObjNameHash(request.setName);
  int32_t slot = FindSlot(pool, request.setName, hash);
  if (slot < 0) {
    CSIObject* set = NewSet(kFirstCapacity);
    if (!set) return nullptr;
    std::snprintf(set->name, sizeof set->name, "%s", request.setName);
    set->nameHash = hash;
    if (!TCMemMgr::Add(&pool, set)) return nullptr;  // the pool logged and freed it
    slot = pool.count - 1;
  }
  auto* set = static_cast<CSIObject*>(pool.items[slot]);
  if (set->count == set->capacity && !(set = GrowSet(pool, slot))) return nullptr;
  InstObjInstance* instance = &set->instances[set->count++];
  *instance = InstObjInstance{};
  instance->position = Vec4{request.position.x, request.position.y, request.position.z, 0.0f};
  instance->rotation = Vec4{request.rotation.x, request.rotation.y, request.rotation.z, 0.0f};
  const Vec4& s = request.scale;
  instance->scale = Vec4{s.x, s.y, s.z, (s.x + s.y + s.z) * 0.333333f};
  instance->shown = request.shown;
  instance->solid = request.solid;
  instance->exists = 1;
  std::snprintf(instance->name, sizeof instance->name, "%s", request.instanceName);
  ApplyInstObjInstance(set, instance);
  return instance;
}

void ApplyInstObjInstance(CSIObject* set, InstObjInstance* instance) {
  if (auto apply = inst_objects::Hooks().apply) apply(set, instance);
}

void SetInstObjExist(CSIObject* set, int32_t index, const char* pattern, bool exists) {
  for (int32_t k = 0; k < set->count; ++k) {
    InstObjInstance& instance = set->instances[k];
    if (index >= 0 ? k != index : !(pattern && InstNameMatches(pattern, instance.name))) continue;
    instance.exists = exists ? 1 : 0;
    ApplyInstObjInstance(set, &instance);
    if (auto attachments = inst_objects::Hooks().attachments) attachments(set, &instance, exists);
  }
}

void RemoveInstObjInstance(CSIObject* set, int32_t index) {
  if (index < 0 || index >= set->count) return;
  if (auto release = inst_objects::Hooks().release) release(set, &set->instances[index]);
  std::memmove(static_cast<void*>(&set->instances[index]), &set->instances[index + 1],
               sizeof(InstObjInstance) * static_cast<size_t>(set->count - index - 1));
  --set->count;
}

int32_t InstObjSetCount() {
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  return pool.items ? pool.count : 0;
}

CSIObject* InstObjSetAt(int32_t index) {
  const TCMemMgr& pool = GamePool(kPoolSIObject);
  if (!pool.items || index < 0 || index >= pool.count) return nullptr;
  return static_cast<CSIObject*>(pool.items[index]);
}
