#include "libmisc/commandcue.h"

#include <cstring>

#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"

namespace {

constexpr uint32_t kFullRetryMs = 4;

void ReleaseRequest(CommandCue* cue, CueEntry* entry) {
  if (entry->request) {
    if (cue->freeRequest) cue->freeRequest(entry->request);
    MemFree(entry->request);
    entry->request = nullptr;
  }
}

}  // namespace

CommandCue* CueCreate(const char* name, int32_t entryCount, CueFreeFn freeRequest, CueNotifyFn onPush,
                      uint32_t timeoutMs) {
  if (entryCount < 1) return nullptr;
  auto* cue = static_cast<CommandCue*>(MemCalloc(1, sizeof(CommandCue)));
  if (!cue) return nullptr;
  cue->entries = static_cast<CueEntry*>(MemCalloc(static_cast<size_t>(entryCount), sizeof(CueEntry)));
  if (!cue->entries) {
    MemFree(cue);
    return nullptr;
  }
  SysLockInit(&cue->lock);
  for (int32_t i = 0; i < entryCount; ++i) {
    cue->entries[i].free = 1;
    cue->entries[i].prev = -1;
    cue->entries[i].next = -1;
  }
  cue->entryCount = entryCount;
  cue->head = -1;
  cue->tail = -1;
  cue->nextId = 1;
  cue->freeRequest = freeRequest;
  cue->onPush = onPush;
  cue->timeoutMs = timeoutMs;
  SafeCopyString(cue->name, name, sizeof cue->name);
  return cue;
}

void CueDestroy(CommandCue* cue) {
  if (!cue) return;
  for (int32_t i = 0; i < cue->entryCount; ++i) ReleaseRequest(cue, &cue->entries[i]);
  MemFree(cue->entries);
  SysLockDelete(&cue->lock);
  MemFree(cue);
}

uint32_t CuePush(CommandCue* cue, int32_t kind, void* request) {
  if (!cue) return 0;
  double firstFailMs = -1.0;
  for (;;) {
    uint32_t id = 0;
    {
      SysLockGuard guard(&cue->lock);
      for (int32_t looked = 0; looked < cue->entryCount; ++looked) {
        const int32_t i = cue->searchIndex;
        cue->searchIndex = (cue->searchIndex + 1) % cue->entryCount;
        CueEntry& e = cue->entries[i];
        if (!e.free) continue;
        id = cue->nextId;
        cue->nextId = cue->nextId == 0xFFFFFFFFu ? 1 : cue->nextId + 1;
        e.id = id;
        e.kind = kind;
        e.result = 0;
        e.free = 0;
        e.request = request;
        e.next = -1;
        e.prev = cue->tail;
        if (cue->tail >= 0) cue->entries[cue->tail].next = i;
        cue->tail = i;
        if (cue->head < 0) cue->head = i;
        break;
      }
    }
    if (id != 0) {
      if (cue->onPush) cue->onPush(cue);
      return id;
    }
    if (firstFailMs < 0.0) firstFailMs = hal::NowMs();
    hal::SleepMs(kFullRetryMs);
    const double waited = hal::NowMs() - firstFailMs;
    if (cue->timeoutMs != 0 && waited >= cue->timeoutMs) {
      ErrorLog("command cue tarin!! (%s), timeout!!\n", cue->name);
      if (cue->onPush) cue->onPush(cue);
      return 0;
    }
    ErrorLog("command cue tarin!! (%s), retry time %d ms\n", cue->name, static_cast<int32_t>(waited));
  }
}

int32_t CueWait(CommandCue* cue, uint32_t id) {
  if (!cue || id == 0) return -1;
  for (;;) {
    const uint32_t seen = cue->finished.load(std::memory_order_acquire);
    {
      SysLockGuard guard(&cue->lock);
      int32_t found = -1;
      for (int32_t i = 0; i < cue->entryCount; ++i) {
        if (cue->entries[i].id == id) {
          found = i;
          break;
        }
      }
      if (found < 0) return -1;
      if (cue->entries[found].free) return cue->entries[found].result;
    }
    // Woken by the next finish, whichever command it was.
    hal::WordWait(&cue->finished, seen);
  }
}

bool CueTakeHead(CommandCue* cue, CueCommand* out) {
  SysLockGuard guard(&cue->lock);
  if (cue->head < 0) return false;
  const CueEntry& e = cue->entries[cue->head];
  out->id = e.id;
  out->kind = e.kind;
  out->request = e.request;
  out->entry = cue->head;
  return true;
}

void CueFinish(CommandCue* cue, const CueCommand& command, int32_t result) {
  {
    SysLockGuard guard(&cue->lock);
    if (command.entry < 0 || command.entry >= cue->entryCount) return;
    CueEntry& e = cue->entries[command.entry];
    if (e.free || e.id != command.id) return;
    ReleaseRequest(cue, &e);
    e.result = result;
    e.free = 1;
    if (e.prev >= 0) cue->entries[e.prev].next = e.next;
    else cue->head = e.next;
    if (e.next >= 0) cue->entries[e.next].prev = e.prev;
    else cue->tail = e.prev;
    e.prev = -1;
    e.next = -1;
  }
  cue->finished.fetch_add(1, std::memory_order_acq_rel);
  hal::WordWakeAll(&cue->finished);
  if (cue->onPop) cue->onPop(cue);
}

bool CueHasPending(CommandCue* cue) {
  SysLockGuard guard(&cue->lock);
  return cue->head >= 0;
}
