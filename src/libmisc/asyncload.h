// Background loads of pictures and data for menus and scripts: a request record names the file,
// owns a buffer of the file's size and is handed to the asynchronous read thread. Live requests
// are registered in the CAsyncMgr pool, which the root's start-up creates and its shutdown
// releases.
#pragma once
#include <atomic>
#include <cstdint>

struct TCMemMgr;

constexpr int32_t kAsyncStateIdle = -2;
constexpr int32_t kAsyncMgrOverNum = 33;  // at most 32 requests are held

struct AsyncLoadRequest {
  char name[64];                 // lower-cased base name of the file, at most 63 characters
  void* buffer;                  // general heap, or null
  std::atomic<int32_t> state;    // -2 idle or failed; 0 queued; then 1 done or -1 failed (read thread)
  int32_t done;                  // set by the owner once the data has been used or the load failed
  int32_t bufferSize;
  uint64_t value;                // the caller's (1 for picture loads)
};
static_assert(sizeof(AsyncLoadRequest) == 96, "requests are 96-byte records");

// A fresh buffer of max(size, 16) bytes; a buffer the request held is freed first and the
// request reset. Null when the heap has no memory, or while a queued read still targets the
// old buffer (logged; nothing changes).
void* AsyncBufferAlloc(AsyncLoadRequest* request, int32_t size);
// Queues the read of the whole buffer from path. False without a buffer, or when the read
// could not be queued (the state is then -2).
bool AsyncRequestStart(AsyncLoadRequest* request, const char* path, uint64_t value);

// The pool. Create releases an existing pool first ("OKASHI").
void CAsyncMgrCreate();
TCMemMgr* CAsyncMgrPool();
// True when a pooled request with this name holds a buffer and is not done.
bool CAsyncMgrIsPending(const char* name);
// Frees every held request record (not their buffers) and the pool's array.
void CAsyncMgrRelease();
// Registers one request: the request, or null when the pool refused it (the request and its
// buffer are then freed).
AsyncLoadRequest* CAsyncMgrPoolAdd(AsyncLoadRequest* request);
// Unregisters and frees one request record (its buffer was freed by its user); a request that is
// not in the pool is left alone.
void CAsyncMgrPoolRemove(AsyncLoadRequest* request);
// Whether the request is still registered: the shutdown's release of the pool frees every
// request record, so a holder that outlives it must not read its request.
bool CAsyncMgrPoolHolds(const AsyncLoadRequest* request);
