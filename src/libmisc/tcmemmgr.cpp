#include "libmisc/tcmemmgr.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

void TCMemMgr::Create(TCMemMgr* pool, int32_t overNum, const char* name, void (*destroyRefused)(void*)) {
  if (pool->items) {
    ErrorLog("OKASHI\n");
    Release(pool);
  }
  if (overNum < 1) overNum = 1;
  pool->items = static_cast<void**>(MemCalloc(static_cast<size_t>(overNum), sizeof(void*)));
  pool->OverNum = pool->items ? overNum : 0;
  pool->count = 0;
  pool->semaReady = 1;
  SemaInit(&pool->sema, 1, 1);
  std::memset(pool->name, 0, sizeof pool->name);
  if (name) std::strncpy(pool->name, name, sizeof pool->name - 1);
  pool->destroyRefused = destroyRefused;
}

void* TCMemMgr::Add(TCMemMgr* pool, void* object) {
  if (!object) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  if (!pool->items) {
    // A pool that was never created (or already released) holds nothing.
    ErrorLog("yabeeee! CPUNEW Add(T*) OverNum %d.\n", pool->OverNum);
    if (pool->destroyRefused) pool->destroyRefused(object); else MemFree(object);
    return nullptr;
  }
  SemaWait(&pool->sema, 0, kSemaForever);
  pool->items[pool->count] = object;
  pool->count += 1;
  if (pool->count < pool->OverNum) {
    SemaPost(&pool->sema);
    return object;
  }
  // Full: give the slot back so the next add cannot write past the array.
  pool->count -= 1;
  pool->items[pool->count] = nullptr;
  const int32_t overNum = pool->OverNum;
  SemaPost(&pool->sema);
  ErrorLog("yabeeee! CPUNEW Add(T*) OverNum %d.\n", overNum);
  if (pool->destroyRefused) pool->destroyRefused(object); else MemFree(object);
  return nullptr;
}

void TCMemMgr::Remove(TCMemMgr* pool, void* object) {
  if (Unlink(pool, object)) MemFree(object);
}

bool TCMemMgr::Unlink(TCMemMgr* pool, void* object) {
  if (!pool->items || !object) return false;
  bool found = false;
  SemaWait(&pool->sema, 0, kSemaForever);
  for (int32_t i = 0; i < pool->count; ++i) {
    if (pool->items[i] != object) continue;
    std::memmove(&pool->items[i], &pool->items[i + 1], sizeof(void*) * static_cast<size_t>(pool->count - i - 1));
    pool->count -= 1;
    pool->items[pool->count] = nullptr;
    found = true;
    break;
  }
  SemaPost(&pool->sema);
  return found;
}

bool TCMemMgr::Holds(TCMemMgr* pool, const void* object) {
  if (!pool->items || !object) return false;
  bool found = false;
  SemaWait(&pool->sema, 0, kSemaForever);
  for (int32_t i = 0; i < pool->count && !found; ++i) found = pool->items[i] == object;
  SemaPost(&pool->sema);
  return found;
}

void TCMemMgr::Release(TCMemMgr* pool) {
  if (pool->items) {
    for (int32_t i = pool->count - 1; i >= 0; --i) MemFree(pool->items[i]);
    MemFree(pool->items);
    pool->items = nullptr;
  }
  pool->OverNum = 0;
  pool->count = 0;
  if (pool->semaReady) {
    SemaDelete(&pool->sema);
    pool->semaReady = 0;
  }
}
