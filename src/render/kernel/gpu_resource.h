// The renderer's ownership of GPU objects: the table of GPU buffers, the per-frame pool of
// constant buffers and the queue of objects released two submitted frames after their last use.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

namespace hal::gpu {
class Buffer;
class Object;
}  // namespace hal::gpu

struct RenderContext;

constexpr int32_t kVramSlots = 204800;

// Slot values: 0 free, 1 reserved while its buffer is created, else the buffer.
struct CVramBuffer {
  uintptr_t* slots = nullptr;
  int32_t slotCount = 0;
  SysLock lock{};
  RenderContext* owner = nullptr;

  // Types: 0 vertex, 1 index, 2 dynamic constant, 3 resource and unordered access, 4 dynamic
  // vertex. Null on a bad type ("VRAMNEW_TYPE hen"), a full table ("aki nasi") or a refusal.
  static hal::gpu::Buffer* VRAMNew(CVramBuffer* table, int32_t size, int32_t type);
};

// 1 when the buffer was in the table (it is released), else 0.
int32_t ReleaseTrackedResource(CVramBuffer* table, hal::gpu::Buffer* buffer);
bool UpdateBufferData(hal::gpu::Buffer* buffer, const void* data, uint32_t rowPitch);

constexpr int32_t kPoolFrames = 3;
constexpr int32_t kPoolClasses = 90;

struct ConstantBufferList {
  hal::gpu::Buffer** items;
  int32_t count;
  int32_t capacity;
};

struct ConstantBufferPool {
  int32_t frameIndex = 0;  // 0..2, advanced at every presentation
  ConstantBufferList lists[kPoolFrames][kPoolClasses] = {};
  int32_t useCounts[kPoolClasses] = {};
  SysLock mutex{};
  RenderContext* owner = nullptr;
};

// Size class of a request: the highest set bit of n - 1 (0 for 1 or 2 bytes).
int32_t ConstantBufferClass(uint32_t bytes);
// A dynamic constant buffer of at least that size, written at most once per frame; null when
// the size is beyond the largest class or the buffer cannot be made.
hal::gpu::Buffer* GetPooledConstantBuffer(ConstantBufferPool* pool, uint32_t bytes);

constexpr int32_t kReleaseCueEntries = 327670;

// A ring of objects stamped with the submitted-frame counter. Any executing thread queues;
// the frame begin releases. A full ring is never overwritten: it grows.
struct IUnknownReleaseCue {
  RenderContext* owner = nullptr;
  hal::gpu::Object** objects = nullptr;
  uint32_t* stamps = nullptr;
  int32_t capacity = 0;
  int32_t readIndex = 0;
  int32_t writeIndex = 0;
  int32_t count = 0;
  SysLock lock{};

  // Null is ignored.
  static void SetReleaseResource(IUnknownReleaseCue* queue, hal::gpu::Object* object);
};

