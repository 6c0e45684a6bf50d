#include "game/picture_requests.h"

#include <new>

#include "libmisc/asyncload.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"

namespace {

int32_t QueueDiskRead(const char* path, void* buffer, int64_t size, std::atomic<int32_t>* state) {
  return AsyncReadRequest(path, buffer, size, state, nullptr, nullptr);
}

constexpr PictureReader kDisk{FileSizeByName, QueueDiskRead};

}  // namespace

const PictureReader& DiskPictureReader() { return kDisk; }

AsyncLoadRequest* CAsyncMgrRequestAlloc() { return static_cast<AsyncLoadRequest*>(MemAlloc(sizeof(AsyncLoadRequest))); }

AsyncLoadRequest* StartPictureRequest(const char* path, const PictureReader& reader) {
  const int64_t size = reader.fileSize(path);
  if (size <= 0 || size > INT32_MAX) return nullptr;
  AsyncLoadRequest* request = CAsyncMgrRequestAlloc();
  if (!request) return nullptr;
  new (request) AsyncLoadRequest{};
  request->state.store(0, std::memory_order_relaxed);
  if (!CAsyncMgrPoolAdd(request)) return nullptr;
  if (AsyncBufferAlloc(request, static_cast<int32_t>(size))) {
    request->state.store(0, std::memory_order_relaxed);
    request->value = 1;
    PathBaseName(request->name, path, sizeof request->name);
    if (reader.queueRead(path, request->buffer, size, &request->state) != -1) return request;
  }
  request->state.store(kAsyncStateIdle, std::memory_order_relaxed);
  request->done = 1;
  return request;
}
