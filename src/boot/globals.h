// Process-wide objects that live from before the entry to after it returns, the exit steps
// that tear them down in reverse order, and the arrange-object pool accessors.
#pragma once
#include <cstdint>

struct TCMemMgr;

// Does nothing; for places that require a callback.
void NoOp(void*);

// The "CArgBsMgr" pool of placed objects. The game context creates it; until then it holds
// nothing and the accessors see an empty list.
constexpr int32_t kArrangeObjectOverNum = 1025;
void CreateArrangeObjectPool();
TCMemMgr* ArrangeObjectPool();
// Unregisters the object and frees its memory; an object not in the pool is left alone.
void DeleteArrangeObject(void* object);
int32_t ArrangeObjectCount();
// The pool's object array (null before the pool exists).
void** ArrangeObjectList();
// Frees every object still held and the pool's array.
void ReleaseArrangeObjectPool();

// Registers the exit steps once (later calls do nothing). Call it first in the entry: the exit
// steps run after everything built later has gone. Reads the settings record if it is not
// there yet.
void RegisterGlobalTeardown();
// The exit steps, last-built first: arrange objects, the CAsyncMgr pool, the platform
// interface, the settings record, the draw-thread runner. Each step is harmless when its
// object is gone already, so running them twice is safe.
void RunGlobalTeardown();
// Called with each step's name just before it runs (tests); null for none.
void SetGlobalTeardownObserver(void (*observer)(const char* step));
