#include "render/kernel/atode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"

namespace {

uint32_t Serial(const AtodeRecord* record) {
  return record->kernel ? record->kernel->frame.frameSerial.load(std::memory_order_acquire) : 0;
}

uint32_t Fence(const AtodeRecord* record, int32_t group) {
  return record->arenas ? record->arenas->fence[group].load(std::memory_order_acquire) : 0;
}

void SetFence(AtodeRecord* record, int32_t group, uint32_t value) {
  if (record->arenas) record->arenas->fence[group].store(value, std::memory_order_release);
}

// Done: every frame recorded while the group was in use has finished (fence <= serial - 2).
// Compared as a difference, so the first frames and a wrapping serial stay right.
bool Done(uint32_t fence, uint32_t serial) { return static_cast<int32_t>(serial - fence) >= 2; }

void ReleaseEntry(AtodeRecord* record, uint32_t type, void* object) {
  RenderContext* kernel = record->kernel;
  CTexMgr* textures = kernel ? kernel->textureManager : nullptr;
  switch (type) {
    case kAtodeTextureGroup:
      CalcAtode(record, 1, 0);
      if (textures) textures->ReleaseGroup(1);
      CalcAtode(record, 1, 0);
      break;
    case kAtodeKeep:
      break;
    case kAtodeTexture:
      if (object && textures) ReleaseTex(textures, *static_cast<int32_t*>(object), 0);
      break;
    case kAtodeMemory:
      MemFree(object);
      break;
    default:
      if (record->handler) record->handler(type, object);
      break;
  }
}

void Recycle(AtodeRecord* record, int32_t group) {
  if (record->arenas) VFMallocReset(&record->arenas->arena[group]);
  SetFence(record, group, 0);
  std::memset(record->types[group], 0, sizeof record->types[group]);
}

}  // namespace

void AtodeInit(AtodeRecord* record, FrameArenas* arenas, RenderContext* kernel) {
  record->arenas = arenas;
  record->kernel = kernel;
  if (record->lock.state.load(std::memory_order_acquire) == 0) SysLockInit(&record->lock);
}

void AtodeDestroy(AtodeRecord* record) {
  if (GetAtodeRecord() == record) SetAtodeRecord(nullptr);
  SysLockDelete(&record->lock);
}

void SetAtodeRecord(AtodeRecord* record) { GetRenderArea().atodeRecord.store(record, std::memory_order_release); }
AtodeRecord* GetAtodeRecord() { return GetRenderArea().atodeRecord.load(std::memory_order_acquire); }

void AtodeFlush(RenderContext* kernel) {
  if (!kernel) return;
  FlushDrawCommands(kernel);
  kernel->frame.frameSerial.fetch_add(2, std::memory_order_acq_rel);
  kernel->frame.lastSubmittedSeen = kernel->settings.submittedFrames.load(std::memory_order_acquire);
}

void SetAtode(uint32_t type, void* object, int32_t mode) {
  AtodeRecord* record = GetAtodeRecord();
  if (!record) {
    ErrorLog("SetAtode : no release record (type %u).\n", type);
    return;
  }
  SetAtode(record, type, object, mode);
}

void SetAtode(AtodeRecord* record, uint32_t type, void* object, int32_t mode) {
  SysLockGuard guard(&record->lock);
  int32_t group = 3;
  if (mode != 0) {
    if (mode == 2) record->flushRequested = 1;
    const uint32_t serial = Serial(record);
    int32_t chosen = -1;
    for (int32_t g = 0; g < 3 && chosen < 0; ++g)
      if (Fence(record, g) == serial) chosen = g;
    for (int32_t g = 0; g < 3 && chosen < 0; ++g)
      if (Fence(record, g) == 0) chosen = g;
    if (chosen >= 0) {
      group = chosen;
    } else {
      bool inFlight = false;
      for (int32_t g = 0; g < 3; ++g) inFlight = inFlight || !Done(Fence(record, g), serial);
      if (inFlight && !record->flushRequested) {
        ErrorLog("SetAtode okasii\n");
        AtodeFlush(record->kernel);
      }
    }
  }
  SetFence(record, group, Serial(record));

  if (record->state != 0) {
    if (mode == 0) {
      group = 0;
      for (int32_t g = 0; g < kAtodeGroups; ++g) {
        if (Fence(record, g) == record->releasingFence) {
          group = g;
          break;
        }
      }
    }
    if (record->state == 2) {
      ErrorLog("atoding 2\n");
      std::abort();
    }
    for (int32_t i = kAtodeHalf + 1; i < kAtodeEntries; ++i) {
      const uint32_t t = record->types[group][i];
      if (t == 0 || t == kAtodeDone) {
        record->objects[group][i] = object;
        record->types[group][i] = type;
        record->queuedDuringPass = 1;
        return;
      }
    }
    return;
  }
  for (int32_t i = 0; i < kAtodeHalf; ++i) {
    if (record->types[group][i] != 0) continue;
    record->objects[group][i] = object;
    record->types[group][i] = type;
    record->types[group][i + 1] = 0;  // at most the end mark 1024
    return;
  }
  ErrorLog("ATODE miss! %d\n", static_cast<int32_t>(type));
}

void AtodeCancel(AtodeRecord* record, uint32_t type, const void* object) {
  SysLockGuard guard(&record->lock);
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (record->types[g][i] == type && record->objects[g][i] == object) record->types[g][i] = kAtodeDone;
}

void CalcAtode(AtodeRecord* record, int32_t nested, int32_t force) {
  if (record->flushRequested) {
    AtodeFlush(record->kernel);
    record->flushRequested = 0;
    force = 1;
  }
  const uint8_t entry = record->state;
  if (entry == 0) record->state = 1;
  else if (nested || entry == 1) record->state = 2;
  else ErrorLog("\n\n\n\n!!!!CalcAtode atoding2!\n\n\n\n");

  if (record->purge) record->purge(record);

  const uint32_t serial = Serial(record);
  for (int32_t g = 0; g < kAtodeGroups; ++g) {
    if (g != 3 && !Done(Fence(record, g), serial) && !force) continue;
    if (entry == 0) record->releasingFence = Fence(record, g);
    const int32_t first = entry == 0 ? 0 : kAtodeHalf + 1;
    const int32_t end = entry == 0 ? kAtodeHalf : kAtodeEntries;
    for (int32_t i = first; i < end; ++i) {
      const uint32_t type = record->types[g][i];
      if (type == 0) break;
      if (type == kAtodeDone) continue;
      record->types[g][i] = kAtodeDone;
      ReleaseEntry(record, type, record->objects[g][i]);
      if (entry == 0) record->types[g][i] = 0;
    }
  }

  if (record->queuedDuringPass) {
    record->queuedDuringPass = 0;
    CalcAtode(record, 1, 1);
  }

  if (entry != 0) {
    // A nested pass may run in the middle of the outer walk (type 1): group 3 is recycled by
    // the outer pass once its walk is over, and the outer pass's state comes back.
    record->state = nested ? entry : 1;
    return;
  }
  record->state = 0;
  for (int32_t g = 0; g < 3; ++g) {
    if (!Done(Fence(record, g), serial) && !force) continue;
    const uint32_t head = record->types[g][0];
    if (head == 0 || head == kAtodeDone) Recycle(record, g);
  }
  Recycle(record, 3);
}
