// The engine's own locks: the recursive SysLock that guards shared tables, the reader/writer
// CRWLock built on it, the counting semaphore of the pools and a timed condition wait.
// A zero-filled SysLock is a valid lock, initialised on first use; a CRWLock needs Init.
#pragma once
#include <atomic>
#include <cstdint>

#include "hal/thread.h"

// Aligned so that its three words never straddle two cache lines. Once set up, the count and
// owner are written only by the holder; the word alone is what threads fight over.
struct alignas(16) SysLock {
  // 0 not initialised; 1 free; n >= 2 held with n - 1 nested enters.
  std::atomic<int32_t> state;
  std::atomic<uint32_t> owner;
  // Who holds the lock itself: 0 nobody, 1 a thread, 2 a thread while others may sleep on it.
  std::atomic<uint32_t> word;
};

constexpr uint32_t kSysLockTimedOut = 0xFFFFFFFFu;

int32_t SysLockInit(SysLock* lock);
// timeoutMs < 0 waits for ever. Returns 1 when held, kSysLockTimedOut when the time ran out.
uint32_t SysLockEnter(SysLock* lock, int32_t unused, int32_t timeoutMs);
inline uint32_t SysLockEnter(SysLock* lock) { return SysLockEnter(lock, 0, -1); }
// 1 when left; 2 when the lock was not held (or was held by another thread).
int32_t SysLockLeave(SysLock* lock);
int32_t SysLockRelease(SysLock* lock);
// Leaves until free, deletes the section, state 0. The caller must hold it or know it is free.
void SysLockDelete(SysLock* lock);

// Scoped enter/leave for code that holds a SysLock for one block.
class SysLockGuard {
 public:
  explicit SysLockGuard(SysLock* lock) : lock_(lock) { SysLockEnter(lock_); }
  ~SysLockGuard() { SysLockLeave(lock_); }
  SysLockGuard(const SysLockGuard&) = delete;
  SysLockGuard& operator=(const SysLockGuard&) = delete;

 private:
  SysLock* lock_;
};

// Readers share, a writer is alone. A waiting writer holds back readers that do not read
// already, so that a stream of short reads cannot keep it out for ever; a thread that reads
// already may read again (nested reads would otherwise wait on a writer that waits on them).
struct CRWLock {
  static constexpr int kReaderSlots = 8;

  std::atomic<int32_t> readers;
  std::atomic<int32_t> writersWaiting;
  int32_t writes;
  SysLock inner;
  std::atomic<int32_t> writer;
  std::atomic<int32_t> readerIds[kReaderSlots];
  int32_t readerDepths[kReaderSlots];

  static void Init(CRWLock* lock);
  static void Release(CRWLock* lock);
  static void ReadLock(CRWLock* lock);
  static int32_t ReadUnlock(CRWLock* lock);
  static int32_t WriteLock(CRWLock* lock);
  static void WriteUnlock(CRWLock* lock);
};

// Counting semaphore with a maximum. Waiters sleep in the kernel on `posts`, which every post
// that raised the count bumps; a post wakes one sleeper, and only when one sleeps.
struct SemaCount {
  constexpr SemaCount() = default;
  // Records holding a semaphore are reset by assignment while nobody uses it.
  SemaCount(const SemaCount& other) { *this = other; }
  SemaCount& operator=(const SemaCount& other) {
    count.store(other.count.load(std::memory_order_relaxed), std::memory_order_relaxed);
    posts.store(other.posts.load(std::memory_order_relaxed), std::memory_order_relaxed);
    sleepers.store(other.sleepers.load(std::memory_order_relaxed), std::memory_order_relaxed);
    maximum = other.maximum;
    return *this;
  }

  std::atomic<int32_t> count{0};
  std::atomic<uint32_t> posts{0};
  std::atomic<int32_t> sleepers{0};
  int32_t maximum = 0;
};

constexpr uint32_t kSemaTaken = 0xFFFFFFFFu;
constexpr uint32_t kSemaForever = 0xFFFFFFFFu;

void SemaInit(SemaCount* sema, int32_t maximum, int32_t count);
void SemaDelete(SemaCount* sema);
// timeoutUs in microseconds (kSemaForever: no limit). kSemaTaken when taken, 0 on time-out.
uint32_t SemaWait(SemaCount* sema, int32_t unused, uint32_t timeoutUs);
void SemaPost(SemaCount* sema);

struct CondLock {
  hal::CondVar cond;
  hal::CriticalSection section;
};

int32_t CondLockInit(CondLock* lock);
void CondLockDelete(CondLock* lock);
// 0 on time-out, 1 when woken (the limit is in microseconds).
int32_t EventWaitMicros(CondLock* lock, uint32_t micros);
void CondLockWake(CondLock* lock);

void SetThreadName(const char* name);
// Sleeps at least micros microseconds (0: yields).
void SleepMicros(uint32_t micros);
void YieldThread();
