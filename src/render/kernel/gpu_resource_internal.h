// The kernel's start-up, per-frame and shutdown steps of its GPU resource tables.
#pragma once
#include <cstdint>

#include "render/kernel/gpu_resource.h"

bool CVramBufferInit(CVramBuffer* table, RenderContext* owner, int32_t slotCount = kVramSlots);
// Releases every buffer still in the table, frees it and deletes the lock.
void CVramBufferDestroy(CVramBuffer* table);

void ConstantBufferPoolInit(ConstantBufferPool* pool, RenderContext* owner);
// Releases every pooled buffer and deletes the mutex.
void ConstantBufferPoolDestroy(ConstantBufferPool* pool);

// The presentation's part: the next frame's lists, use counters back to 0.
void ConstantBufferPoolNextFrame(ConstantBufferPool* pool);

bool ReleaseCueInit(IUnknownReleaseCue* queue, RenderContext* owner, int32_t capacity = kReleaseCueEntries);
// Releases what is left, frees the ring and deletes the lock.
void ReleaseCueDestroy(IUnknownReleaseCue* queue);
// Releases, oldest first, what was queued three or more submitted frames ago.
void ReleaseDueResources(IUnknownReleaseCue* queue);
// Releases everything at once (shutdown).
void ReleaseAllResources(IUnknownReleaseCue* queue);
