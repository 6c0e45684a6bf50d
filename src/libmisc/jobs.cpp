#include "libmisc/jobs.h"

#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"

// ---------------------------------------------------------------------------------------------
// Threads

uint32_t EffectiveAffinity(uint32_t mask, int32_t processors) {
  uint32_t present = processors >= 32 ? 0xFFFFFFFFu : ((1u << processors) - 1u);
  uint32_t result = mask & present;
  return result == 0 ? 1u : result;
}

int32_t GetProcessorCount() { return hal::ProcessorCount(); }

uint32_t CreateThreadWithAffinity(uint32_t (*fn)(void*), void* data, int32_t priority, uint32_t mask) {
  hal::ThreadOptions options;
  options.priority = priority;
  options.affinity = EffectiveAffinity(mask, GetProcessorCount());
  // StartThread returns once the new thread runs, so callers may rely on it having started.
  return hal::StartThread(fn, data, options);
}

// ---------------------------------------------------------------------------------------------
// CLib2JobMgr

namespace {

int32_t FreeSpace(const CLib2JobMgr* mgr) {
  if (mgr->writeIndex >= mgr->readIndex) return mgr->capacity + mgr->readIndex - mgr->writeIndex - 1;
  return mgr->readIndex - mgr->writeIndex - 1;
}

uint32_t JobWorker(void* arg) {
  auto* mgr = static_cast<CLib2JobMgr*>(arg);
  SetThreadName("CLib2JobMgr::WorkerThread");
  for (;;) {
    SemaWait(&mgr->jobSema, 0, kSemaForever);
    CLib2Job* job = nullptr;
    SysLockEnter(&mgr->ringLock);
    if (mgr->readIndex != mgr->writeIndex) {
      job = mgr->ring[mgr->readIndex];
      mgr->ring[mgr->readIndex] = nullptr;
      mgr->readIndex = (mgr->readIndex + 1) % mgr->capacity;
    }
    SysLockLeave(&mgr->ringLock);
    if (!job) continue;  // cancelled while queued
    if (!job->operation) {
      // The stop job: the manager frees it once it sees the state, so leave it alone after.
      job->state.exchange(kJobDone);
      return 0;
    }
    job->state.exchange(kJobRunning);
    bool ok = job->operation(job->data, &job->cancel);
    job->state.exchange(ok ? kJobDone : kJobFailed);
  }
}

bool Finished(const CLib2Job* job) {
  int32_t s = job->state.load();
  return s == kJobDone || s == kJobFailed;
}

}  // namespace

void CLib2JobMgr::Init(CLib2JobMgr* mgr, int32_t workers, uint32_t mask) {
  SysLockInit(&mgr->ringLock);
  SemaInit(&mgr->jobSema, kCapacity, 0);
  std::memset(mgr->name, 0, sizeof mgr->name);
  std::strncpy(mgr->name, "JobCtSema", sizeof mgr->name - 1);
  mgr->capacity = kCapacity;
  mgr->readIndex = 0;
  mgr->writeIndex = 0;
  mgr->ring = static_cast<CLib2Job**>(MemCalloc(kCapacity, sizeof(CLib2Job*)));
  mgr->workerCount = workers > 0 ? workers : 0;
  mgr->workerIds = static_cast<uint32_t*>(MemCalloc(mgr->workerCount > 0 ? mgr->workerCount : 1, sizeof(uint32_t)));
  for (int32_t i = 0; i < mgr->workerCount; ++i)
    mgr->workerIds[i] = CreateThreadWithAffinity(JobWorker, mgr, 0, mask);
}

CLib2Job* CLib2JobMgr::Add(CLib2JobMgr* mgr, bool (*fn)(void*, std::atomic<int32_t>*), void* data, bool wait) {
  SysLockEnter(&mgr->ringLock);
  while (FreeSpace(mgr) <= 0) {
    if (!wait) {
      SysLockLeave(&mgr->ringLock);
      return nullptr;
    }
    SysLockLeave(&mgr->ringLock);
    hal::YieldThread();
    SysLockEnter(&mgr->ringLock);
  }
  CLib2Job* job = nullptr;
  if (void* block = MemAlloc(sizeof(CLib2Job))) {
    job = new (block) CLib2Job{fn, data, {kJobQueued}, {0}};
    mgr->ring[mgr->writeIndex] = job;
    mgr->writeIndex = (mgr->writeIndex + 1) % mgr->capacity;
  }
  // Posted even when nothing was queued: a worker then finds an empty ring and waits again.
  SemaPost(&mgr->jobSema);
  SysLockLeave(&mgr->ringLock);
  return job;
}

int32_t CLib2JobMgr::Cancel(CLib2JobMgr* mgr, CLib2Job* job) {
  if (!job) return 0;
  job->cancel.exchange(1);
  SysLockEnter(&mgr->ringLock);
  for (int32_t i = mgr->readIndex; i != mgr->writeIndex; i = (i + 1) % mgr->capacity) {
    if (mgr->ring[i] == job) {
      int32_t expected = kJobQueued;
      if (job->state.compare_exchange_strong(expected, kJobFailed)) mgr->ring[i] = nullptr;
      break;
    }
  }
  SysLockLeave(&mgr->ringLock);
  return 0;
}

void CLib2JobMgr::Shutdown(CLib2JobMgr* mgr) {
  if (!mgr->ring) return;
  while (SemaWait(&mgr->jobSema, 0, 0) == kSemaTaken) {
  }
  SysLockEnter(&mgr->ringLock);
  for (int32_t i = mgr->readIndex; i != mgr->writeIndex; i = (i + 1) % mgr->capacity) {
    CLib2Job* job = mgr->ring[i];
    if (job && job->state.load() != kJobDone) {
      job->cancel.exchange(1);
      job->state.exchange(kJobFailed);
    }
    mgr->ring[i] = nullptr;
  }
  mgr->readIndex = mgr->writeIndex;
  SysLockLeave(&mgr->ringLock);

  CLib2Job* stops[kCapacity] = {};
  const int32_t count = mgr->workerCount < kCapacity ? mgr->workerCount : kCapacity - 1;
  for (int32_t i = 0; i < count; ++i) stops[i] = Add(mgr, nullptr, nullptr, true);
  for (;;) {
    bool pending = false;
    for (int32_t i = 0; i < count; ++i) {
      if (!stops[i]) continue;
      if (Finished(stops[i])) {
        MemFree(stops[i]);
        stops[i] = nullptr;
      } else {
        pending = true;
      }
    }
    if (!pending) break;
    hal::SleepMs(1);
  }
  // The stop job's state is the worker's last touch of shared memory; wait for it to return
  // before the ring and the lock go away.
  for (int32_t i = 0; i < mgr->workerCount; ++i)
    while (hal::ThreadIsAlive(mgr->workerIds[i])) hal::SleepMs(1);

  MemFree(mgr->ring);
  MemFree(mgr->workerIds);
  SemaDelete(&mgr->jobSema);
  SysLockDelete(&mgr->ringLock);
  mgr->ring = nullptr;
  mgr->workerIds = nullptr;
  mgr->capacity = 0;
  mgr->workerCount = 0;
  mgr->readIndex = 0;
  mgr->writeIndex = 0;
}

void JobGroupPoll(JobGroup* group) {
  if (!group || !group->entries) return;
  for (int32_t i = 0; i < group->count; ++i) {
    JobGroupEntry* entry = &group->entries[i];
    if (!entry->active || !entry->complete || !entry->job) continue;
    CLib2Job* job = entry->job;
    if (Finished(job)) {
      if (entry->onDone) entry->onDone(entry->data, job, entry);
      if (entry->job) {
        CLib2JobMgr::Cancel(group->mgr, entry->job);
        while (!Finished(entry->job)) hal::YieldThread();
        MemFree(entry->job);
        entry->job = nullptr;
      }
      entry->active = 0;
    } else {
      CLib2JobMgr::Cancel(group->mgr, job);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// UserLevelThread

struct UserLevelThreadSync {
  std::recursive_mutex mutex;
  std::condition_variable_any wake;
};

namespace {

uint32_t PoolWorker(void* arg) {
  auto* pool = static_cast<UserLevelThread*>(arg);
  SetThreadName("libcpu WorkerThread");
  std::unique_lock<std::recursive_mutex> lock(pool->sync->mutex);
  while (!pool->stop.load()) {
    UserLevelThreadSlot* oldest = nullptr;
    for (int32_t i = 0; i < pool->slotCount; ++i) {
      UserLevelThreadSlot* slot = &pool->slots[i];
      if (slot->operation && slot->state.load() == 1 && (!oldest || slot->entry < oldest->entry)) oldest = slot;
    }
    if (!oldest) {
      pool->sync->wake.wait(lock);
      continue;
    }
    oldest->state.store(2);
    lock.unlock();
    int32_t result = oldest->operation(oldest->data);
    lock.lock();
    oldest->result = result;
    oldest->state.store(3);
  }
  return 0;
}

}  // namespace

void UserLevelThread::Init(UserLevelThread* pool, int32_t slots, int32_t workers, int32_t priority2) {
  pool->sync = new UserLevelThreadSync();
  pool->priority = priority2 / 2;
  pool->stop.store(0);
  pool->sequence = 0;
  pool->slotCount = slots > 0 ? slots : 0;
  pool->workerCount = workers > 0 ? workers : 0;
  pool->slots = static_cast<UserLevelThreadSlot*>(MemCalloc(pool->slotCount > 0 ? pool->slotCount : 1, sizeof(UserLevelThreadSlot)));
  pool->workerIds = static_cast<uint32_t*>(MemCalloc(pool->workerCount > 0 ? pool->workerCount : 1, sizeof(uint32_t)));
  for (int32_t i = 0; i < pool->workerCount; ++i)
    pool->workerIds[i] = CreateThreadWithAffinity(PoolWorker, pool, pool->priority, 0xFFFFFFFFu);
}

int32_t UserLevelThread::Entry(UserLevelThread* pool, int32_t (*fn)(void*), void* data) {
  int32_t index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(pool->sync->mutex);
    for (int32_t i = 0; i < pool->slotCount; ++i) {
      UserLevelThreadSlot* slot = &pool->slots[i];
      if (slot->operation) continue;
      slot->operation = fn;
      slot->data = data;
      slot->entry = pool->sequence++;
      slot->state.store(1);
      index = i;
      break;
    }
    if (index < 0) ErrorLog("UserLevelThread Entry num Over\n");
  }
  if (index >= 0) pool->sync->wake.notify_one();
  return index;
}

int32_t UserLevelThread::Wait(UserLevelThread* pool, int32_t index) {
  if (index == -1) {
    for (int32_t i = 0; i < pool->slotCount; ++i) {
      bool used;
      {
        std::lock_guard<std::recursive_mutex> lock(pool->sync->mutex);
        used = pool->slots[i].operation != nullptr;
      }
      if (used) Wait(pool, i);
    }
    return 0;
  }
  if (index < -1 || index >= pool->slotCount) return -1;
  UserLevelThreadSlot* slot = &pool->slots[index];
  for (uint8_t s = slot->state.load(); s != 3 && s != 0; s = slot->state.load()) hal::YieldThread();
  std::lock_guard<std::recursive_mutex> lock(pool->sync->mutex);
  slot->operation = nullptr;
  slot->data = nullptr;
  slot->result = 0;
  slot->entry = 0;
  slot->state.store(0);
  return 0;
}

int32_t UserLevelThread::Shutdown(UserLevelThread* pool) {
  if (!pool->sync) return 0;
  pool->stop.store(1);
  pool->sync->wake.notify_all();
  for (int32_t i = 0; i < pool->workerCount; ++i) {
    while (hal::ThreadIsAlive(pool->workerIds[i])) {
      hal::SleepMs(1);
      // A worker between its stop test and its wait misses one wake-up; wake again.
      {
        std::lock_guard<std::recursive_mutex> lock(pool->sync->mutex);
      }
      pool->sync->wake.notify_all();
    }
  }
  MemFree(pool->slots);
  MemFree(pool->workerIds);
  delete pool->sync;
  pool->sync = nullptr;
  pool->slots = nullptr;
  pool->workerIds = nullptr;
  pool->slotCount = 0;
  pool->workerCount = 0;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// RandomInt: not guarded, like the original; relaxed atomics keep concurrent callers defined.

int32_t RandomInt() {
  LibmiscArea& area = GetLibmiscArea();
  uint32_t counter = area.randomCounter.load(std::memory_order_relaxed) + 1;
  area.randomCounter.store(counter, std::memory_order_relaxed);
  uint32_t s = area.randomState.load(std::memory_order_relaxed);
  uint32_t t = (s * 32u + 123456789u) ^ ((s >> 8) + 643287873u) ^ ((s & 0xFFFFFFC0u) << 2) ^ ((s >> 2) & 0x00FFFFFFu);
  s = (t >> 3) ^ (t << 4);
  if ((counter & 0xFFFu) == 0) s = s + ((s << 5) ^ (s >> 3));
  area.randomState.store(s, std::memory_order_relaxed);
  return static_cast<int32_t>(s & 0x7FFFFFFFu);
}

void RandomIntReset() {
  LibmiscArea& area = GetLibmiscArea();
  area.randomState.store(0, std::memory_order_relaxed);
  area.randomCounter.store(0, std::memory_order_relaxed);
}

void DummyPrint(const char*, ...) {}
