#include "render/kernel/gpu_resource.h"

#include <cstring>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/render_context.h"

namespace {

constexpr uintptr_t kSlotReserved = 1;

void InitLock(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) SysLockInit(lock);
}

}  // namespace

// ---- GPU buffer table ----

bool CVramBufferInit(CVramBuffer* table, RenderContext* owner, int32_t slotCount) {
  table->owner = owner;
  table->slots = static_cast<uintptr_t*>(MemCalloc(static_cast<size_t>(slotCount), sizeof(uintptr_t)));
  table->slotCount = table->slots ? slotCount : 0;
  InitLock(&table->lock);
  if (!table->slots) ErrorLog("CVramBuffer tarin mem.\n");
  return table->slots != nullptr;
}

void CVramBufferDestroy(CVramBuffer* table) {
  if (table->slots) {
    for (int32_t i = 0; i < table->slotCount; ++i) {
      if (table->slots[i] > kSlotReserved) reinterpret_cast<hal::gpu::Buffer*>(table->slots[i])->Release();
      table->slots[i] = 0;
    }
    MemFree(table->slots);
  }
  table->slots = nullptr;
  table->slotCount = 0;
  SysLockDelete(&table->lock);
}

hal::gpu::Buffer* CVramBuffer::VRAMNew(CVramBuffer* table, int32_t size, int32_t type) {
  hal::gpu::BufferDesc desc;
  const uint32_t requested = size > 0 ? static_cast<uint32_t>(size) : 0;
  const uint32_t rounded = (requested + 15) & ~15u;
  switch (type) {
    case 0:
      desc = {requested, hal::gpu::Usage::kDefault, hal::gpu::kBindVertexBuffer, 0, 0, 0};
      break;
    case 1:
      desc = {requested, hal::gpu::Usage::kDefault, hal::gpu::kBindIndexBuffer, 0, 0, 0};
      break;
    case 2:
      desc = {rounded, hal::gpu::Usage::kDynamic, hal::gpu::kBindConstantBuffer, hal::gpu::kCpuWrite, 0, 0};
      break;
    case 3:
      desc = {rounded, hal::gpu::Usage::kDefault, hal::gpu::kBindShaderResource | hal::gpu::kBindUnorderedAccess, 0,
              0, 0};
      break;
    case 4:
      desc = {requested, hal::gpu::Usage::kDynamic, hal::gpu::kBindVertexBuffer, hal::gpu::kCpuWrite, 0, 0};
      break;
    default:
      ErrorLog("CVramBuffer::VRAMNew VRAMNEW_TYPE hen.\n");
      return nullptr;
  }
  RenderContext* kernel = table->owner;
  if (!kernel || !kernel->gpu.device || !table->slots) return nullptr;

  int32_t slot = -1;
  {
    SysLockGuard guard(&table->lock);
    for (int32_t i = 0; i < table->slotCount; ++i) {
      if (table->slots[i] == 0) {
        table->slots[i] = kSlotReserved;
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) {
    ErrorLog("CVramBuffer::VRAMNew aki nasi.\n");
    return nullptr;
  }
  // The device lock is taken only after the table lock is left.
  hal::gpu::Buffer* buffer = nullptr;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateBuffer(desc, nullptr, &buffer);
  }
  SysLockGuard guard(&table->lock);
  table->slots[slot] = reinterpret_cast<uintptr_t>(buffer);  // null frees the slot again
  return buffer;
}

int32_t ReleaseTrackedResource(CVramBuffer* table, hal::gpu::Buffer* buffer) {
  if (!buffer || !table->slots) return 0;
  bool found = false;
  {
    SysLockGuard guard(&table->lock);
    for (int32_t i = 0; i < table->slotCount; ++i) {
      if (table->slots[i] == reinterpret_cast<uintptr_t>(buffer)) {
        table->slots[i] = 0;
        found = true;
        break;
      }
    }
  }
  if (!found) return 0;
  buffer->Release();
  return 1;
}

bool UpdateBufferData(hal::gpu::Buffer* buffer, const void* data, uint32_t rowPitch) {
  RenderContext* kernel = GetRenderContext();
  if (!buffer || !kernel || !kernel->gpu.context) return true;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->UpdateSubresource(buffer, 0, nullptr, data, rowPitch, 1);
  return true;
}

// ---- Constant-buffer pool ----

void ConstantBufferPoolInit(ConstantBufferPool* pool, RenderContext* owner) {
  pool->owner = owner;
  pool->frameIndex = 0;
  for (auto& frame : pool->lists)
    for (ConstantBufferList& list : frame) list = {nullptr, 0, 0};
  for (int32_t& count : pool->useCounts) count = 0;
  InitLock(&pool->mutex);
}

void ConstantBufferPoolDestroy(ConstantBufferPool* pool) {
  for (auto& frame : pool->lists) {
    for (ConstantBufferList& list : frame) {
      for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i]) list.items[i]->Release();
      MemFree(list.items);
      list = {nullptr, 0, 0};
    }
  }
  SysLockDelete(&pool->mutex);
}

int32_t ConstantBufferClass(uint32_t bytes) {
  if (bytes <= 2) return 0;
  uint32_t v = bytes - 1;
  int32_t bit = 0;
  while (v >>= 1) ++bit;
  return bit;
}

hal::gpu::Buffer* GetPooledConstantBuffer(ConstantBufferPool* pool, uint32_t bytes) {
  const int32_t sizeClass = ConstantBufferClass(bytes);
  RenderContext* kernel = pool->owner;
  // Constant buffers hold at most 64 KiB: class 15.
  if (sizeClass > 15 || !kernel || !kernel->gpu.device) return nullptr;
  SysLockGuard guard(&pool->mutex);
  const int32_t index = pool->useCounts[sizeClass]++;
  ConstantBufferList& list = pool->lists[pool->frameIndex][sizeClass];
  if (list.count <= index) {
    const uint32_t size = ((2u << sizeClass) + 15) & ~15u;
    hal::gpu::BufferDesc desc{size, hal::gpu::Usage::kDynamic, hal::gpu::kBindConstantBuffer, hal::gpu::kCpuWrite, 0,
                              0};
    hal::gpu::Buffer* buffer = nullptr;
    {
      SysLockGuard deviceGuard(&kernel->gpu.deviceContextLock);
      kernel->gpu.device->CreateBuffer(desc, nullptr, &buffer);
    }
    if (!buffer) {
      pool->useCounts[sizeClass]--;
      return nullptr;
    }
    if (list.count == list.capacity) {
      const int32_t capacity = list.capacity ? list.capacity * 2 : 8;
      void* grown = MemRealloc(list.items, static_cast<size_t>(capacity) * sizeof(hal::gpu::Buffer*));
      if (!grown) {
        buffer->Release();
        pool->useCounts[sizeClass]--;
        return nullptr;
      }
      list.items = static_cast<hal::gpu::Buffer**>(grown);
      list.capacity = capacity;
    }
    list.items[list.count++] = buffer;
  }
  return list.items[index];
}

void ConstantBufferPoolNextFrame(ConstantBufferPool* pool) {
  SysLockGuard guard(&pool->mutex);
  pool->frameIndex = (pool->frameIndex + 1) % kPoolFrames;
  for (int32_t& count : pool->useCounts) count = 0;
}

// ---- Release queue ----

namespace {

uint32_t SubmittedFrames(const IUnknownReleaseCue* queue) {
  return queue->owner ? queue->owner->settings.submittedFrames.load(std::memory_order_acquire) : 0;
}

// Unrolls the ring into one twice as large, oldest entry first. The caller holds the lock.
bool GrowRing(IUnknownReleaseCue* queue) {
  const int32_t capacity = queue->capacity ? queue->capacity * 2 : 1024;
  auto* objects = static_cast<hal::gpu::Object**>(MemCalloc(static_cast<size_t>(capacity), sizeof(void*)));
  auto* stamps = static_cast<uint32_t*>(MemCalloc(static_cast<size_t>(capacity), sizeof(uint32_t)));
  if (!objects || !stamps) {
    MemFree(objects);
    MemFree(stamps);
    return false;
  }
  for (int32_t i = 0; i < queue->count; ++i) {
    const int32_t from = (queue->readIndex + i) % queue->capacity;
    objects[i] = queue->objects[from];
    stamps[i] = queue->stamps[from];
  }
  MemFree(queue->objects);
  MemFree(queue->stamps);
  queue->objects = objects;
  queue->stamps = stamps;
  queue->capacity = capacity;
  queue->readIndex = 0;
  queue->writeIndex = queue->count % capacity;
  return true;
}

// The caller holds the lock.
void ReleaseDueLocked(IUnknownReleaseCue* queue) {
  const uint32_t counter = SubmittedFrames(queue);
  while (queue->count > 0) {
    const int32_t i = queue->readIndex;
    hal::gpu::Object* object = queue->objects[i];
    // Three submitted frames after its stamp no queued frame can use the object; the
    // difference stays right when the counter wraps.
    if (object && counter - queue->stamps[i] < 3) break;
    if (object) object->Release();
    queue->objects[i] = nullptr;
    queue->stamps[i] = 0;
    queue->readIndex = (i + 1) % queue->capacity;
    queue->count--;
  }
}

}  // namespace

bool ReleaseCueInit(IUnknownReleaseCue* queue, RenderContext* owner, int32_t capacity) {
  queue->owner = owner;
  InitLock(&queue->lock);
  queue->objects = static_cast<hal::gpu::Object**>(MemCalloc(static_cast<size_t>(capacity), sizeof(void*)));
  queue->stamps = static_cast<uint32_t*>(MemCalloc(static_cast<size_t>(capacity), sizeof(uint32_t)));
  if (!queue->objects || !queue->stamps) {
    MemFree(queue->objects);
    MemFree(queue->stamps);
    queue->objects = nullptr;
    queue->stamps = nullptr;
    capacity = 0;
    ErrorLog("IUnknownReleaseCue tarin mem.\n");
  }
  queue->capacity = capacity;
  queue->readIndex = queue->writeIndex = queue->count = 0;
  return queue->objects != nullptr;
}

void ReleaseCueDestroy(IUnknownReleaseCue* queue) {
  if (queue->lock.state.load(std::memory_order_acquire) == 0) return;
  ReleaseAllResources(queue);
  SysLockEnter(&queue->lock);
  MemFree(queue->objects);
  MemFree(queue->stamps);
  queue->objects = nullptr;
  queue->stamps = nullptr;
  queue->capacity = 0;
  queue->owner = nullptr;
  SysLockDelete(&queue->lock);
}

void IUnknownReleaseCue::SetReleaseResource(IUnknownReleaseCue* queue, hal::gpu::Object* object) {
  if (!object) return;
  SysLockGuard guard(&queue->lock);
  if (queue->count == queue->capacity) {
    ErrorLog("IUnknownReleaseCue SetReleaseResource Error.\n");
    ReleaseDueLocked(queue);
    // Nothing is old enough: keep every waiting entry and make room.
    if (queue->count == queue->capacity && !GrowRing(queue)) {
      // Without memory the object cannot wait; the context still holds what it has bound.
      object->Release();
      return;
    }
  }
  queue->objects[queue->writeIndex] = object;
  queue->stamps[queue->writeIndex] = SubmittedFrames(queue);
  queue->writeIndex = (queue->writeIndex + 1) % queue->capacity;
  queue->count++;
  if (queue->count == queue->capacity) ErrorLog("IUnknownReleaseCue Over.\n");
}

void ReleaseDueResources(IUnknownReleaseCue* queue) {
  SysLockGuard guard(&queue->lock);
  ReleaseDueLocked(queue);
}

void ReleaseAllResources(IUnknownReleaseCue* queue) {
  SysLockGuard guard(&queue->lock);
  if (queue->capacity == 0) return;
  for (int32_t n = 0; n < queue->count; ++n) {
    const int32_t i = (queue->readIndex + n) % queue->capacity;
    if (queue->objects[i]) queue->objects[i]->Release();
  }
  std::memset(queue->objects, 0, static_cast<size_t>(queue->capacity) * sizeof(void*));
  std::memset(queue->stamps, 0, static_cast<size_t>(queue->capacity) * sizeof(uint32_t));
  queue->readIndex = queue->writeIndex = queue->count = 0;
}
