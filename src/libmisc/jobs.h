// Worker pools: CLib2JobMgr, a ring of queued jobs served by pinned worker threads, and
// UserLevelThread, a table of job slots whose workers always take the oldest queued job.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

// Starts fn(data) on a new thread pinned to mask AND the processors present; returns its id
// once the thread runs.
uint32_t CreateThreadWithAffinity(uint32_t (*fn)(void*), void* data, int32_t priority, uint32_t mask);
int32_t GetProcessorCount();
// The affinity a thread really gets: mask AND the lowest `processors` bits (all bits from 32
// processors up); an empty result becomes processor 0.
uint32_t EffectiveAffinity(uint32_t mask, int32_t processors);

enum : int32_t { kJobQueued = 0, kJobRunning = 1, kJobDone = 2, kJobFailed = 3 };

// A queued job; allocated by CLib2JobMgr::Add on the general heap, freed by its poller (MemFree).
struct CLib2Job {
  bool (*operation)(void* data, std::atomic<int32_t>* cancel);  // null: a stop job
  void* data;
  std::atomic<int32_t> state;   // kJobQueued .. kJobFailed (3 also means cancelled)
  std::atomic<int32_t> cancel;  // 1 once cancelled; the operation may watch it
};

struct CLib2JobMgr {
  static constexpr int32_t kCapacity = 128;

  SysLock ringLock;
  SemaCount jobSema;
  char name[32];
  int32_t capacity;
  int32_t workerCount;
  uint32_t* workerIds;
  int32_t readIndex;
  int32_t writeIndex;
  CLib2Job** ring;

  static void Init(CLib2JobMgr* mgr, int32_t workers, uint32_t mask);
  // Null when the ring is full and wait is false.
  static CLib2Job* Add(CLib2JobMgr* mgr, bool (*fn)(void*, std::atomic<int32_t>*), void* data, bool wait);
  static int32_t Cancel(CLib2JobMgr* mgr, CLib2Job* job);
  static void Shutdown(CLib2JobMgr* mgr);
};

struct JobGroupEntry {
  int32_t active;
  int32_t complete;  // marked for completion
  CLib2Job* job;
  void (*onDone)(void* data, CLib2Job* job, JobGroupEntry* entry);
  void* data;
};

struct JobGroup {
  JobGroupEntry* entries;
  int32_t count;
  CLib2JobMgr* mgr;
};

// Finishes the marked jobs of a group that are done (completion, free, inactive) and cancels
// the marked ones still pending.
void JobGroupPoll(JobGroup* group);

struct UserLevelThreadSlot {
  int32_t (*operation)(void* data);
  void* data;
  std::atomic<uint8_t> state;  // 0 free, 1 queued, 2 running, 3 done
  int32_t result;
  int32_t entry;
};

struct UserLevelThreadSync;  // the slot mutex and wake condition

struct UserLevelThread {
  UserLevelThreadSync* sync;
  int32_t sequence;
  int32_t workerCount;
  int32_t slotCount;
  int32_t priority;
  uint32_t* workerIds;  // each written by its worker as it starts: final once the shutdown begins
  UserLevelThreadSlot* slots;
  std::atomic<uint8_t> stop;

  // At most UserLevelThreadWorkerLimit() workers start when a limit is set.
  static void Init(UserLevelThread* pool, int32_t slots, int32_t workers, int32_t priority2);
  // Slot index, or -1 when every slot is taken.
  static int32_t Entry(UserLevelThread* pool, int32_t (*fn)(void*), void* data);
  // index -1 waits for every slot in use. 0, or -1 for a bad index.
  static int32_t Wait(UserLevelThread* pool, int32_t index);
  static int32_t Shutdown(UserLevelThread* pool);
};

// The most workers a pool starts with from now on (0: as many as each asks): runs compared on
// different worker counts set it before they start.
void SetUserLevelThreadWorkerLimit(int32_t workers);
int32_t UserLevelThreadWorkerLimit();

// The program's own pseudo-random generator: 0..2147483647.
int32_t RandomInt();
// Back to the state at program start (state 0, call counter 0).
void RandomIntReset();

// Debug prints compiled to nothing.
void DummyPrint(const char* format, ...);
