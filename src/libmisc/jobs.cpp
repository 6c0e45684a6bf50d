#include "libmisc/jobs.h"

#include <chrono>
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

namespace {

hal::ThreadOptions WorkerOptions(int32_t priority, uint32_t mask) {
  hal::ThreadOptions options;
  options.priority = priority;
  options.affinity = EffectiveAffinity(mask, GetProcessorCount());
  // With a size given, the stacks of a pool's ended workers are kept for the next pool, which
  // then starts without mapping and faulting in fresh stacks.
  options.stack_size = size_t{2} << 20;
  return options;
}

}  // namespace

uint32_t CreateThreadWithAffinity(uint32_t (*fn)(void*), void* data, int32_t priority, uint32_t mask) {
  // StartThread returns once the new thread runs, so callers may rely on it having started.
  return hal::StartThread(fn, data, WorkerOptions(priority, mask));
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
  // Each worker needs a ring place for its stop job at the shutdown.
  mgr->workerCount = workers > 0 ? (workers < kCapacity ? workers : kCapacity - 1) : 0;
  mgr->workerIds = static_cast<uint32_t*>(MemCalloc(mgr->workerCount > 0 ? mgr->workerCount : 1, sizeof(uint32_t)));
  // All workers start at once (each new thread starts further ones); those that failed to
  // start are dropped, so that the shutdown sends stop jobs only to workers that run.
  if (mgr->workerCount > 0) {
    hal::StartThreads(JobWorker, mgr, mgr->workerCount, WorkerOptions(0, mask), mgr->workerIds);
    int32_t running = 0;
    for (int32_t i = 0; i < mgr->workerCount; ++i)
      if (mgr->workerIds[i] != hal::kNoThread) mgr->workerIds[running++] = mgr->workerIds[i];
    mgr->workerCount = running;
  }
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
  // Each worker takes one stop job and returns; the stop job's state is its last touch of
  // shared memory. Sleeping until every worker's thread has returned covers both.
  for (int32_t i = 0; i < mgr->workerCount; ++i) hal::WaitThreadEnd(mgr->workerIds[i]);
  for (int32_t i = 0; i < count; ++i) MemFree(stops[i]);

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
//
// Jobs come in bursts (a tick deals its character lists, then waits for them). Entries are
// queued in entry order in a ring that workers take from without the lock, and an idle worker
// and a waiter spin for a short while before they sleep: a sleeping thread costs a wake-up,
// which on a busy or virtual machine can take longer than the job itself. Wake-ups are only
// sent to threads that really sleep. Idle workers sleep on a word of their own rather than
// under the lock, so that the shutdown wakes them all at once instead of one after another.

struct UserLevelThreadSync {
  std::recursive_mutex mutex;         // entries, slot release
  std::condition_variable_any done;   // threads waiting for a slot
  std::atomic<int32_t>* order = nullptr;  // queued slot indices, by entry
  std::atomic<uint64_t> head{0};      // next ring position to take
  std::atomic<uint64_t> tail{0};      // next ring position to fill
  std::atomic<uint32_t> wake{0};      // bumped to wake idle workers
  std::atomic<int32_t> sleepers{0};   // workers asleep on wake
  std::atomic<int32_t> waiters{0};    // threads blocked on done
  std::atomic<int32_t> highWater{0};  // one past the highest slot in use
  hal::ThreadStart* start = nullptr;  // the workers' start, ended by the shutdown
};

namespace {

// An idle worker spins long enough to bridge the gap while the next burst is dealt; a waiter
// only briefly, so that it does not take a core from the workers it waits for.
constexpr auto kSpin = std::chrono::microseconds(400);
constexpr auto kWaitSpin = std::chrono::microseconds(100);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until ready() or the spin time is up; true when ready.
template <typename Ready>
bool SpinFor(Ready ready, std::chrono::microseconds spin = kSpin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  for (int32_t round = 0;; ++round) {
    if (ready()) return true;
    if ((round & 63) == 63) {
      if (std::chrono::steady_clock::now() >= until) return false;
      hal::YieldThread();
    } else {
      CpuRelax();
    }
  }
}

bool Queued(const UserLevelThreadSync* sync) { return sync->head.load() < sync->tail.load(); }

// The oldest queued slot, taken; null when none is queued. A ring position is only refilled
// once a slot is free, and every position between head and tail holds a slot still in use, so
// the position read before the swap is still the one the swap takes.
UserLevelThreadSlot* Take(UserLevelThread* pool) {
  UserLevelThreadSync* sync = pool->sync;
  const uint64_t ring = static_cast<uint64_t>(pool->slotCount);
  uint64_t head = sync->head.load();
  for (;;) {
    if (head >= sync->tail.load()) return nullptr;
    const int32_t index = sync->order[head % ring].load(std::memory_order_relaxed);
    if (sync->head.compare_exchange_weak(head, head + 1)) {
      UserLevelThreadSlot* slot = &pool->slots[index];
      slot->state.store(2);
      return slot;
    }
  }
}

uint32_t PoolWorker(void* arg) {
  auto* pool = static_cast<UserLevelThread*>(arg);
  UserLevelThreadSync* sync = pool->sync;
  SetThreadName("libcpu WorkerThread");
  while (!pool->stop.load()) {
    if (UserLevelThreadSlot* slot = Take(pool)) {
      slot->result = slot->operation(slot->data);
      slot->state.store(3);
      if (sync->waiters.load() > 0) {
        std::lock_guard<std::recursive_mutex> lock(sync->mutex);
        sync->done.notify_all();
      }
      continue;
    }
    if (SpinFor([&] { return Queued(sync) || pool->stop.load(); })) continue;
    // Counted before the test, so an entry or the shutdown either is seen here or sees a
    // sleeper to wake; a wake between the read of the word and the sleep ends the sleep at once.
    const uint32_t seen = sync->wake.load();
    sync->sleepers.fetch_add(1);
    if (!Queued(sync) && !pool->stop.load()) hal::WordWait(&sync->wake, seen);
    sync->sleepers.fetch_sub(1);
  }
  // The shutdown frees the pool once this thread has ended: nothing of it is touched from here.
  return 0;
}

}  // namespace

namespace {
std::atomic<int32_t> workerLimit{0};
}  // namespace

void SetUserLevelThreadWorkerLimit(int32_t workers) { workerLimit.store(workers > 0 ? workers : 0); }
int32_t UserLevelThreadWorkerLimit() { return workerLimit.load(); }

void UserLevelThread::Init(UserLevelThread* pool, int32_t slots, int32_t workers, int32_t priority2) {
  if (const int32_t limit = workerLimit.load(); limit > 0 && workers > limit) workers = limit;
  pool->sync = new UserLevelThreadSync();
  pool->priority = priority2 / 2;
  pool->stop.store(0);
  pool->sequence = 0;
  pool->slotCount = slots > 0 ? slots : 0;
  pool->workerCount = workers > 0 ? workers : 0;
  pool->slots = static_cast<UserLevelThreadSlot*>(MemCalloc(pool->slotCount > 0 ? pool->slotCount : 1, sizeof(UserLevelThreadSlot)));
  pool->sync->order = new std::atomic<int32_t>[pool->slotCount > 0 ? pool->slotCount : 1]();
  pool->workerIds = static_cast<uint32_t*>(MemCalloc(pool->workerCount > 0 ? pool->workerCount : 1, sizeof(uint32_t)));
  // The workers come up while the caller enters its first jobs; the shutdown ends the start.
  // A start that failed leaves no id, and the shutdown passes it over.
  pool->sync->start = hal::BeginThreads(PoolWorker, pool, pool->workerCount, WorkerOptions(pool->priority, 0xFFFFFFFFu),
                                        pool->workerIds);
}

int32_t UserLevelThread::Entry(UserLevelThread* pool, int32_t (*fn)(void*), void* data) {
  UserLevelThreadSync* sync = pool->sync;
  int32_t index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(sync->mutex);
    for (int32_t i = 0; i < pool->slotCount; ++i) {
      UserLevelThreadSlot* slot = &pool->slots[i];
      if (slot->operation) continue;
      slot->operation = fn;
      slot->data = data;
      slot->result = 0;
      slot->entry = pool->sequence++;
      slot->state.store(1);
      if (i >= sync->highWater.load(std::memory_order_relaxed)) sync->highWater.store(i + 1);
      const uint64_t tail = sync->tail.load();
      sync->order[tail % static_cast<uint64_t>(pool->slotCount)].store(i, std::memory_order_relaxed);
      sync->tail.store(tail + 1);  // publishes the slot to the workers
      index = i;
      break;
    }
    if (index < 0) ErrorLog("UserLevelThread Entry num Over\n");
  }
  if (index >= 0 && sync->sleepers.load() > 0) {
    sync->wake.fetch_add(1);
    hal::WordWakeOne(&sync->wake);
  }
  return index;
}

int32_t UserLevelThread::Wait(UserLevelThread* pool, int32_t index) {
  UserLevelThreadSync* sync = pool->sync;
  if (!sync) return index == -1 ? 0 : -1;  // never started, or shut down: nothing in use
  if (index == -1) {
    // Only the slots below the high-water mark can be in use; a free slot reads state 0.
    const int32_t end = sync->highWater.load();
    for (int32_t i = 0; i < end; ++i)
      if (pool->slots[i].state.load() != 0) Wait(pool, i);
    return 0;
  }
  if (index < -1 || index >= pool->slotCount) return -1;
  UserLevelThreadSlot* slot = &pool->slots[index];
  auto finished = [slot] {
    const uint8_t s = slot->state.load();
    return s == 3 || s == 0;
  };
  const bool spun = SpinFor(finished, kWaitSpin);
  std::unique_lock<std::recursive_mutex> lock(sync->mutex);
  if (!spun) {
    // Counted before the test, so a worker finishing now either is seen here or sees a waiter.
    sync->waiters.fetch_add(1);
    sync->done.wait(lock, finished);
    sync->waiters.fetch_sub(1);
  }
  slot->operation = nullptr;
  slot->data = nullptr;
  slot->result = 0;
  slot->entry = 0;
  slot->state.store(0);
  int32_t end = sync->highWater.load(std::memory_order_relaxed);
  while (end > 0 && !pool->slots[end - 1].operation) --end;
  sync->highWater.store(end);
  return 0;
}

int32_t UserLevelThread::Shutdown(UserLevelThread* pool) {
  if (!pool->sync) return 0;
  UserLevelThreadSync* sync = pool->sync;
  pool->stop.store(1);
  sync->wake.fetch_add(1);
  hal::WordWakeAll(&sync->wake);
  // Every id is written once the start has ended. Then sleeps until each worker's thread has
  // returned (a wake-up per return), instead of polling each thread, which on a busy machine
  // costs a scheduling round per look.
  hal::FinishThreads(sync->start);
  sync->start = nullptr;
  for (int32_t i = 0; i < pool->workerCount; ++i)
    if (pool->workerIds[i] != hal::kNoThread) hal::WaitThreadEnd(pool->workerIds[i]);
  MemFree(pool->slots);
  MemFree(pool->workerIds);
  delete[] pool->sync->order;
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
