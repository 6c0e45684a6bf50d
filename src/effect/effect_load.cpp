// Effect files by name: the manager's table of data sets shared by reference count, sub-effects
// loaded and released with the files that name them, and the resources bound to the sets.
#include <cstring>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect/effect_load.h"
#include "effect/model_cache.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"

namespace {

constexpr int32_t kCheckListSize = 64;

using ResolveNameFn = EffectDataHandle (*)(EffectDataHandle current, const uint8_t* params, int32_t effectId,
                                           int32_t mode);

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool InCheckList(EffectDataSet* const* list, int32_t depth, const EffectDataSet* set) {
  for (int32_t i = 0; i < depth && i < kCheckListSize; ++i)
    if (list[i] == set) return true;
  return false;
}

// A sub-effect named by an effect file lies in the effect root: only a plain file name is taken,
// so a name from the file cannot reach outside the root.
bool SubEffectPath(const CPyrelManager* m, const char* name, char out[kPyrelPathSize]) {
  bool plain = name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
  for (const char* p = name; *p && plain; ++p) plain = *p != '/' && *p != '\\' && *p != ':';
  if (!plain) {
    ErrorLog("Pyrel sub-effect name refused: \"%s\"\n", name);
    return false;
  }
  if (SafeFormat(out, kPyrelPathSize, "%s%s", m->effectRoot, name) < 0 ||
      std::strlen(m->effectRoot) + std::strlen(name) >= kPyrelPathSize) {
    ErrorLog("Pyrel sub-effect path too long: \"%s\"\n", name);
    return false;
  }
  return true;
}

void SetAttributes(const CPyrelManager* m, EffectDataSet* set) {
  for (int32_t i = 0; i < set->elementCount; ++i) {
    EffectElement& e = set->elements[i];
    e.attributeFlag = 0;
    for (int32_t k = 0; k < m->attributeCount && k < kPyrelAttributeSlots; ++k)
      if (static_cast<uint32_t>(m->attributes[k].attribute) == e.attributeId) {
        e.attributeFlag = m->attributes[k].value;
        break;
      }
  }
}

bool FullyResolved(const EffectDataSet& s) { return s.texturesResolved && s.modelsResolved && s.meshesBuilt; }

}  // namespace

char* PyrelMakeEffectPath(const CPyrelManager* m, char* out, const char* name) {
  char exe[kPyrelPathSize] = {};
  GetExeFolder(exe);
  // A drive path, a rooted path or one inside the executable's folder is taken as it is.
  if (std::strchr(name, ':') || name[0] == '/' || (exe[0] && StartsWithNoCase(name, exe))) {
    SafeCopyString(out, name, kPyrelPathSize);
    return out;
  }
  char file[32];
  PathFileName(file, name, sizeof file);
  SafeFormat(out, kPyrelPathSize, "%s%s", m->effectRoot, file);
  return out;
}

EffectDataSet* PyrelFindEffectData(CPyrelManager* m, const char* name) {
  if (!m->dataSets || !name) return nullptr;
  char base[32];
  PathBaseName(base, name, sizeof base);
  for (uint32_t i = 0; i < m->dataSetCapacity; ++i) {
    EffectDataSet& s = m->dataSets[i];
    if (s.name[0] && s.ready.load(std::memory_order_acquire) && std::strncmp(s.name, base, 32) == 0) return &s;
  }
  return nullptr;
}

EffectDataSet* PyrelLoadEffectData(CPyrelManager* m, const char* path, EffectDataSet** checkList, int32_t depth) {
  if (!m->dataSets || !path) return nullptr;
  char base[32];
  PathBaseName(base, path, sizeof base);
  // A file that names a file still loading further up names itself: it is not counted again.
  if (checkList)
    for (int32_t i = 0; i < depth && i < kCheckListSize; ++i)
      if (checkList[i] && std::strncmp(checkList[i]->name, base, 32) == 0) {
        checkList[i]->ready.store(1, std::memory_order_release);
        return checkList[i];
      }
  EffectDataSet* set = PyrelFindEffectData(m, path);
  if (set) {
    if (set->refCount > 0x7FFFFFFD)
      ErrorLog("effect ref-counter is overflow!!: \"%s\"", set->name);
    else
      ++set->refCount;
  } else {
    for (uint32_t i = 0; i < m->dataSetCapacity && !set; ++i)
      if (!m->dataSets[i].name[0] && !m->dataSets[i].elements) set = &m->dataSets[i];
    if (!set) {
      ErrorLog("Pyrel effect data set is full");
      return nullptr;
    }
    EffectDataSet::Clear(set);
    if (!EffectDataSet::Load(set, path)) {
      ErrorLog("Load effect NG!! : %s", path);
      CountRefusedFile(path);
      EffectDataSet::Release(set, m->textures, &m->modelCache);
      return nullptr;
    }
    set->refCount = 1;
    set->manager = m;
    uint32_t serial = GetEffectArea().loadCounter.fetch_add(1) + 1;
    if (serial == 0) serial = GetEffectArea().loadCounter.fetch_add(1) + 1;
    set->serial = static_cast<int32_t>(serial);
    SetAttributes(m, set);
  }
  if (checkList) {
    if (depth >= kCheckListSize) {
      set->ready.store(1, std::memory_order_release);
      return set;
    }
    checkList[depth] = set;
  }
  for (int32_t i = 0; i < set->elementCount; ++i) {
    const EffectElement& e = set->elements[i];
    for (int32_t k = 0; k < e.subEffectCount; ++k) {
      if (!e.subEffects[k].name[0]) continue;
      char sub[kPyrelPathSize];
      if (SubEffectPath(m, e.subEffects[k].name, sub)) PyrelLoadEffectData(m, sub, checkList, depth + 1);
    }
  }
  set->ready.store(1, std::memory_order_release);
  return set;
}

void PyrelReleaseEffectDataTree(CPyrelManager* m, EffectDataSet* set, bool recurse, bool force,
                                EffectDataSet** checkList, int32_t capacity, int32_t depth) {
  if (!set || !set->name[0]) return;
  // Every set of the table at most once on a branch: a longer branch repeats one.
  if (depth > static_cast<int32_t>(m->dataSetCapacity)) return;
  if (recurse && checkList) {
    if (InCheckList(checkList, depth < capacity ? depth : capacity, set)) return;
    if (depth < capacity) checkList[depth] = set;
  }
  if (force || set->refCount <= 1) set->ready.store(0, std::memory_order_release);
  if (recurse)
    for (int32_t i = 0; i < set->elementCount; ++i) {
      const EffectElement& e = set->elements[i];
      for (int32_t k = 0; k < e.subEffectCount; ++k)
        if (e.subEffects[k].name[0])
          PyrelReleaseEffectDataTree(m, PyrelFindEffectData(m, e.subEffects[k].name), true, force, checkList, capacity,
                                     depth + 1);
    }
  if (force) {
    set->refCount = 0;
  } else if (--set->refCount > 0) {
    return;
  }
  EffectDataSet::Release(set, m->textures, &m->modelCache);
}

void PyrelReleaseEffectData(CPyrelManager* m, EffectDataHandle handle, bool force) {
  SysLockGuard guard(&m->lock);
  if (!PyrelDataHandleLive(m, handle)) return;
  EffectDataSet* set = &m->dataSets[handle & 0xFFFFFFu];
  if (!set->name[0]) return;
  EffectDataSet* list[kCheckListSize] = {};
  PyrelReleaseEffectDataTree(m, set, true, force, list, kCheckListSize, 0);
}

void PyrelReleaseAllEffectData(CPyrelManager* m) {
  if (!m->dataSets) return;
  SysLockGuard guard(&m->lock);
  for (uint32_t i = 0; i < m->dataSetCapacity; ++i) {
    EffectDataSet& s = m->dataSets[i];
    s.ready.store(0, std::memory_order_release);
    s.refCount = 0;
    EffectDataSet::Release(&s, m->textures, &m->modelCache);
  }
}

bool PyrelResolveResources(CPyrelManager* m) {
  if (!m->dataSets) return false;
  SysLockGuard guard(&m->lock);
  bool any = false;
  for (uint32_t i = 0; i < m->dataSetCapacity; ++i) {
    EffectDataSet& s = m->dataSets[i];
    if (!s.name[0] || FullyResolved(s)) continue;
    if (!s.texturesResolved) {
      for (int32_t k = 0; k < s.elementCount; ++k)
        any |= EffectElement::LoadTextures(&s.elements[k], m->textureFolder, m->textures);
      s.texturesResolved = 1;
    }
    if (!s.modelsResolved) {
      for (int32_t k = 0; k < s.elementCount; ++k) {
        EffectElement& e = s.elements[k];
        if (e.shapeType != 2 || !e.modelName[0] || e.modelHandle) continue;
        e.modelHandle = ModelCache::Load(&m->modelCache, e.modelName, m->objectFolder);
        any |= e.modelHandle != 0;
        for (const char* p = e.modelName; *p; ++p)
          if (static_cast<uint8_t>(*p) >= 0x80) {
            ErrorLog("Paricle(%d): Invalid obj name \"%s\"", e.id, e.modelName);
            break;
          }
      }
      s.modelsResolved = 1;
    }
    const bool hadMeshes = s.meshesBuilt;
    any |= EffectDataSet::BuildMeshes(&s) && !hadMeshes && s.vertexCount > 0;
  }
  return any;
}

int32_t PyrelProtectTextures(CPyrelManager* m, bool protect) {
  if (!m->dataSets) return 0;
  SysLockGuard guard(&m->lock);
  int32_t count = 0;
  for (uint32_t i = 0; i < m->dataSetCapacity; ++i) {
    EffectDataSet& s = m->dataSets[i];
    if (!s.name[0] || !(s.texturesResolved || s.modelsResolved)) continue;
    count += protect ? EffectDataSet::ProtectTextures(&s, m->textures, &m->modelCache)
                     : EffectDataSet::UnprotectTextures(&s, m->textures, &m->modelCache);
  }
  return count;
}

EffectElement* PyrelResolveElement(CPyrelManager* m, EffectDataHandle handle, const uint8_t* params,
                                   uint32_t effectId, int32_t mode, bool* staleAnswer, EffectDataSet** searched) {
  *staleAnswer = false;
  EffectDataSet* set = PyrelDataHandleLive(m, handle) ? &m->dataSets[handle & 0xFFFFFFu] : nullptr;
  *searched = set;
  EffectElement* e = set ? EffectDataSet::FindElement(set, static_cast<int32_t>(effectId)) : nullptr;
  if (e) return e;
  const auto resolve = reinterpret_cast<ResolveNameFn>(m->callbacks[15]);
  if (!resolve) return nullptr;
  const EffectDataHandle other = resolve(handle, params, static_cast<int32_t>(effectId), mode);
  if (other == 0) return nullptr;
  if (!PyrelDataHandleLive(m, other)) {
    *staleAnswer = true;
    return nullptr;
  }
  set = &m->dataSets[other & 0xFFFFFFu];
  *searched = set;
  return EffectDataSet::FindElement(set, static_cast<int32_t>(effectId));
}

bool PyrelFrameInProgress(CPyrelManager* m) {
  if (!PyrelFrameReady(m)) return false;
  if (!(hal::EventFlagsPeek(&m->evf) & kEvfIdle)) return true;
  SysLockGuard guard(&m->ring.lock);
  return m->ring.consumedStart >= 0;
}

namespace EffectBridge {

EffectDataHandle LoadEffectFile(CPyrelManager* m, const char* name) {
  EffectRequest r{};
  r.kind = kEffectRequestLoadFile;
  if (name) SafeCopyString(r.path, name, sizeof r.path);
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer;
  if (!GetEffectArea().bridgeOn || !m || !name || !name[0]) return 0;
  char path[kPyrelPathSize];
  PyrelMakeEffectPath(m, path, name);
  EffectDataHandle handle = 0;
  {
    SysLockGuard guard(&m->lock);
    EffectDataSet* list[kCheckListSize] = {};
    if (EffectDataSet* set = PyrelLoadEffectData(m, path, list, 0)) handle = PyrelDataHandleOf(m, set);
  }
  if (handle) {
    PyrelResolveResources(m);
    if (m->callbacks[10]) {
      SysLockGuard guard(&m->lock);
      if (PyrelDataHandleLive(m, handle)) EffectDataSet::PreloadSounds(&m->dataSets[handle & 0xFFFFFFu]);
    }
  }
  PyrelProtectTextures(m, true);
  return handle;
}

bool ReleaseEffectFile(CPyrelManager* m, EffectDataHandle handle, bool force) {
  EffectRequest r{};
  r.kind = kEffectRequestReleaseFile;
  r.dataHandle = handle;
  r.immediate = force;
  uint64_t answer = 0;
  if (EffectRequestRecorded(r, &answer)) return answer != 0;
  if (!GetEffectArea().bridgeOn || !m || handle == 0) return false;
  // The release drives a whole frame itself: from inside a frame (a hook on a worker, or
  // between Update and Sync) that frame would wait on itself.
  if (PyrelFrameInProgress(m)) {
    ErrorLog("ReleaseEffectFile refused: an effect frame is in progress\n");
    return false;
  }
  PyrelProtectTextures(m, false);
  PyrelStopEffectData(m, handle);
  PyrelUpdate(m, -1, 0.0f, nullptr, nullptr, 0, 0);
  PyrelSync(m);
  PyrelReleaseEffectData(m, handle, force);
  PyrelProtectTextures(m, true);
  return false;
}

EffectDataHandle FindEffectFile(CPyrelManager* m, const char* name) {
  if (!GetEffectArea().bridgeOn || !m || !name) return 0;
  SysLockGuard guard(&m->lock);
  EffectDataSet* set = PyrelFindEffectData(m, name);
  return set ? PyrelDataHandleOf(m, set) : 0;
}

}  // namespace EffectBridge
