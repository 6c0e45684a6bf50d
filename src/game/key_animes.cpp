#include "game/key_animes.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "model/node_anim.h"

namespace {

TCMemMgr& Pool() { return GamePool(kPoolScrKeyAni); }

ScrKeyAnime* At(int32_t i) { return static_cast<ScrKeyAnime*>(Pool().items[i]); }

}  // namespace

SysLock* LockKeyAnimePool() {
  SysLock* lock = &GetGameArea().keyAnimeLock;
  SysLockEnter(lock);
  return lock;
}

ScrKeyAnime* CreateKeyAnime(int32_t key) {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  auto* object = static_cast<ScrKeyAnime*>(MemAlloc(sizeof(ScrKeyAnime)));
  if (object) *object = ScrKeyAnime{kKeyAnimeSettingUp, 0, nullptr};
  // A refused object is freed by the pool, which logs why.
  if (!TCMemMgr::Add(&Pool(), object)) return nullptr;
  auto* tracks = static_cast<CKeyTrack*>(MemAlloc(sizeof(CKeyTrack)));
  if (!tracks) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    RemoveKeyAnime(object);
    return nullptr;
  }
  std::memset(static_cast<void*>(tracks), 0, sizeof(CKeyTrack));
  object->tracks = tracks;
  object->trackCount = 1;
  object->key = key;
  return object;
}

ScrKeyAnime* FirstKeyAnime(int32_t key) {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  if (!Pool().items) return nullptr;
  for (int32_t i = 0; i < Pool().count; ++i)
    if (At(i)->key == key) return At(i);
  return nullptr;
}

CKeyTrack* FindKeyAnime(int32_t key) {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  if (!Pool().items) return nullptr;
  for (int32_t i = 0; i < Pool().count; ++i) {
    ScrKeyAnime* object = At(i);
    if (object->key == key && object->trackCount > 0 && object->tracks) return object->tracks;
  }
  return nullptr;
}

void ClearKeyAnimes(ScrKeyAnime* object) {
  if (!object) return;
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  for (int32_t i = 0; object->tracks && i < object->trackCount; ++i) object->tracks[i].Free();
  MemFree(object->tracks);
  object->tracks = nullptr;
  object->trackCount = 0;
}

void RemoveKeyAnime(ScrKeyAnime* object) {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  TCMemMgr::Remove(&Pool(), object);
}

void ClearAllKeyAnimes() {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  if (!Pool().items) return;
  for (int32_t i = Pool().count - 1; i >= 0; --i) {
    ScrKeyAnime* object = At(i);
    ClearKeyAnimes(object);
    RemoveKeyAnime(object);
  }
}

int32_t KeyAnimeCount() {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  return Pool().items ? Pool().count : 0;
}

KeyAnimeSample SampleKeyAnime(int32_t key, float time) {
  SysLockGuard guard(&GetGameArea().keyAnimeLock);
  KeyAnimeSample out{};
  const CKeyTrack* track = FindKeyAnime(key);
  if (!track) return out;
  out.found = true;
  out.hasKeys = track->count > 0 && track->keys;
  if (!out.hasKeys) return out;
  out.end = static_cast<float>(track->keys[track->count - 1].frame);
  track->SampleChannel(time, &out.value, false, false, nullptr);
  return out;
}
