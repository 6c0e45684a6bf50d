// TCMemMgr: a named, fixed-capacity array of object pointers under a binary semaphore. A pool
// records the live objects of one class so the game can enumerate and bound them; it never
// allocates objects itself. Objects are blocks of the general heap.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct TCMemMgr {
  // A pool not yet created holds nothing, wherever it lives: owners create theirs when `items`
  // is null, so a pool in reused heap memory must not inherit a stale array and semaphore.
  int32_t OverNum = 0;    // size of items; at most OverNum - 1 objects are held
  void** items = nullptr;  // objects in the order they were added, items[0 .. count - 1]
  int32_t count = 0;
  int32_t semaReady = 0;
  SemaCount sema;
  char name[32] = {};
  // The class's own release of an object the full pool refuses (destructor and free);
  // null frees the block only.
  void (*destroyRefused)(void* object) = nullptr;

  static void Create(TCMemMgr* pool, int32_t overNum, const char* name, void (*destroyRefused)(void*) = nullptr);
  // The object, or null when it was refused (and destroyed) or null.
  static void* Add(TCMemMgr* pool, void* object);
  // Unregisters and frees one object; an object not in the pool is left alone.
  static void Remove(TCMemMgr* pool, void* object);
  // Unregisters one object without freeing it (its owner frees it later); false when absent.
  static bool Unlink(TCMemMgr* pool, void* object);
  // Whether the pool holds the object (a released pool holds nothing).
  static bool Holds(TCMemMgr* pool, const void* object);
  // Frees every held object (memory only) and the array.
  static void Release(TCMemMgr* pool);
};
