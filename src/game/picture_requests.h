// Background picture loads: a request record in the CAsyncMgr pool reads a picture file into its
// buffer on the asynchronous reader; the scene's request service turns it into a texture later.
#pragma once
#include <atomic>
#include <cstdint>

struct AsyncLoadRequest;

// The file access a request start uses; tests give a fake one.
struct PictureReader {
  // The file's size; 0 or less when missing.
  int64_t (*fileSize)(const char* path);
  // Queues the read of size bytes into buffer; -1 when it cannot be queued.
  int32_t (*queueRead)(const char* path, void* buffer, int64_t size, std::atomic<int32_t>* state);
};

// The real file system and asynchronous reader.
const PictureReader& DiskPictureReader();

// One uninitialised request record from the calling thread's heap.
AsyncLoadRequest* CAsyncMgrRequestAlloc();
// Starts the load of a picture file: null when the file is missing or empty, or the pool is
// full. A request whose buffer or queuing failed is returned with state -2 and done 1.
AsyncLoadRequest* StartPictureRequest(const char* path, const PictureReader& reader = DiskPictureReader());
