#include "libmisc/asyncload.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"

namespace {

constexpr int32_t kMinBuffer = 16;

// A request the full pool refuses: its buffer goes with it.
void DestroyRefused(void* object) {
  auto* request = static_cast<AsyncLoadRequest*>(object);
  MemFree(request->buffer);
  MemFree(request);
}

}  // namespace

void* AsyncBufferAlloc(AsyncLoadRequest* request, int32_t size) {
  if (request->buffer) {
    // The read thread would still write into the old buffer.
    if (request->state.load(std::memory_order_acquire) == 0 && request->done == 0) {
      ErrorLog("AsyncBufferAlloc : read shitenai (%s)\n", request->name);
      return nullptr;
    }
    MemFree(request->buffer);
    request->buffer = nullptr;
    request->state.store(kAsyncStateIdle, std::memory_order_relaxed);
    request->name[0] = '\0';
    request->done = 0;
    request->bufferSize = 0;
  }
  const int32_t bytes = size > kMinBuffer ? size : kMinBuffer;
  request->buffer = MemAlloc(static_cast<size_t>(bytes));
  request->bufferSize = request->buffer ? bytes : 0;
  request->state.store(kAsyncStateIdle, std::memory_order_relaxed);
  return request->buffer;
}

bool AsyncRequestStart(AsyncLoadRequest* request, const char* path, uint64_t value) {
  if (!request->buffer) return false;
  request->value = value;
  request->state.store(0, std::memory_order_relaxed);
  PathBaseName(request->name, path, sizeof request->name);
  if (AsyncReadRequest(path, request->buffer, request->bufferSize, &request->state, nullptr, nullptr) == -1) {
    request->state.store(kAsyncStateIdle, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void CAsyncMgrCreate() { TCMemMgr::Create(CAsyncMgrPool(), kAsyncMgrOverNum, "CAsyncMgr", DestroyRefused); }

TCMemMgr* CAsyncMgrPool() { return &GetLibmiscArea().asyncLoadPool; }

bool CAsyncMgrIsPending(const char* name) {
  TCMemMgr& pool = *CAsyncMgrPool();
  if (!pool.items || !name) return false;
  // Requests may be added from any thread, so the walk holds the pool's semaphore.
  SemaWait(&pool.sema, 0, kSemaForever);
  bool pending = false;
  for (int32_t i = 0; i < pool.count && !pending; ++i) {
    const auto* request = static_cast<const AsyncLoadRequest*>(pool.items[i]);
    pending = request->buffer && request->done == 0 && std::strcmp(request->name, name) == 0;
  }
  SemaPost(&pool.sema);
  return pending;
}

void CAsyncMgrRelease() { TCMemMgr::Release(CAsyncMgrPool()); }

AsyncLoadRequest* CAsyncMgrPoolAdd(AsyncLoadRequest* request) {
  return static_cast<AsyncLoadRequest*>(TCMemMgr::Add(CAsyncMgrPool(), request));
}

void CAsyncMgrPoolRemove(AsyncLoadRequest* request) { TCMemMgr::Remove(CAsyncMgrPool(), request); }

bool CAsyncMgrPoolHolds(const AsyncLoadRequest* request) { return TCMemMgr::Holds(CAsyncMgrPool(), request); }
