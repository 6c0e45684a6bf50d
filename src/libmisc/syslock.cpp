#include "libmisc/syslock.h"

#include <chrono>

#include "hal/clock.h"
#include "libmisc/errorlog.h"

namespace {

// Transient state while one thread initialises a zero lock; others wait for state 1.
constexpr int32_t kInitialising = -1;
constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

// Locks come alive on first use so that statics and zero-filled records need no set-up.
// Only one thread may initialise. The lock word needs none: zero is free, so a first user may
// take it before the state is set.
__attribute__((noinline)) void InitSlow(SysLock* lock) {
  int32_t state = lock->state.load(std::memory_order_acquire);
  if (state > 0) return;
  int32_t expected = 0;
  if (state == 0 && lock->state.compare_exchange_strong(expected, kInitialising, std::memory_order_acq_rel)) {
    lock->owner.store(0, std::memory_order_relaxed);
    lock->state.store(1, std::memory_order_release);
    return;
  }
  while (lock->state.load(std::memory_order_acquire) == kInitialising) hal::YieldThread();
}

inline void InitIfZero(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) <= 0) InitSlow(lock);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// The state and owner are read before the word is taken. Under contention a plain read
// fetches the line shared and the take then has to claim it again; asking for it writable at
// once makes that one transfer (measured about 15% faster at four threads). A no-op where the
// instruction is missing.
inline void PrefetchForWrite(SysLock* lock) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("prefetchw %0" : : "m"(lock->word));
#else
  __builtin_prefetch(&lock->word, 1);
#endif
}

// Lock word: 0 free, 1 held, 2 held while others may sleep on it.
bool TryTake(SysLock* lock) {
  uint32_t expected = 0;
  return lock->word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

uint32_t WholeMs() { return static_cast<uint32_t>(static_cast<int64_t>(hal::NowMs())); }

// The first try found the word held. Without a time limit: sleep on the word marked 2 so
// that the holder's leave wakes one sleeper. No spinning first: with short holds spinners
// steal the line from a holder about to enter again, and spinning measured slower at two to
// eight threads. With a limit: spin, then yield, until the time runs out (false).
__attribute__((noinline)) bool TakeContended(SysLock* lock, int32_t timeoutMs) {
  if (timeoutMs < 0) {
    // Already marked: sleep without another read-modify-write of the holder's line.
    uint32_t word = lock->word.load(std::memory_order_relaxed);
    if (word != 2) word = lock->word.exchange(2, std::memory_order_acquire);
    while (word != 0) {
      hal::WordWait(&lock->word, 2);
      word = lock->word.exchange(2, std::memory_order_acquire);
    }
    return true;
  }
  const uint32_t start = WholeMs();
  int tries = 0;
  while (!TryTake(lock)) {
    // Short holds are waited out by spinning; only then give up the time slice.
    if (++tries > 200) {
      hal::YieldThread();
    } else {
      CpuRelax();
    }
    if (WholeMs() - start >= static_cast<uint32_t>(timeoutMs)) return false;
  }
  return true;
}

inline void Give(SysLock* lock) {
  if (lock->word.exchange(0, std::memory_order_release) == 2) hal::WordWakeOne(&lock->word);
}

int32_t Self() { return static_cast<int32_t>(hal::CurrentThreadId()); }

}  // namespace

int32_t SysLockInit(SysLock* lock) {
  lock->owner.store(0, std::memory_order_relaxed);
  lock->word.store(0, std::memory_order_relaxed);
  lock->state.store(1, std::memory_order_release);
  return 1;
}

uint32_t SysLockEnter(SysLock* lock, int32_t, int32_t timeoutMs) {
  PrefetchForWrite(lock);
  InitIfZero(lock);
  const uint32_t self = hal::CurrentThreadId();
  // Owner and count are written only by the holder, which the lock word already orders, so
  // plain relaxed accesses do. Only the holder can find its own id here.
  if (lock->owner.load(std::memory_order_relaxed) == self) {
    const int32_t state = lock->state.load(std::memory_order_relaxed);
    if (state > 1) {
      lock->state.store(state + 1, std::memory_order_relaxed);
      return 1;
    }
  }
  if (!TryTake(lock) && !TakeContended(lock, timeoutMs)) return kSysLockTimedOut;
  lock->owner.store(self, std::memory_order_relaxed);
  lock->state.store(2, std::memory_order_relaxed);
  return 1;
}

int32_t SysLockLeave(SysLock* lock) {
  const int32_t state = lock->state.load(std::memory_order_acquire);
  if (state <= 0) {
    InitIfZero(lock);
    return 2;
  }
  if (state == 1) return 2;
  if (lock->owner.load(std::memory_order_relaxed) != hal::CurrentThreadId()) {
    ErrorLog("sema unlock sisugi\n");
    return 2;
  }
  if (state <= 2) {
    lock->owner.store(kNoOwner, std::memory_order_relaxed);
    lock->state.store(1, std::memory_order_relaxed);
    Give(lock);
  } else {
    lock->state.store(state - 1, std::memory_order_relaxed);
  }
  return 1;
}

int32_t SysLockRelease(SysLock* lock) { return SysLockLeave(lock); }

void SysLockDelete(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) <= 0) return;
  while (lock->state.load(std::memory_order_acquire) > 1) {
    // A lock held by another thread cannot be deleted; leaving it alive beats looping for ever.
    if (SysLockLeave(lock) != 1) return;
  }
  lock->owner.store(0, std::memory_order_relaxed);
  lock->word.store(0, std::memory_order_relaxed);
  lock->state.store(0, std::memory_order_release);
}

void CRWLock::Init(CRWLock* lock) {
  lock->readers.store(0);
  lock->writersWaiting.store(0);
  lock->writes = 0;
  lock->writer.store(-1);
  for (int i = 0; i < kReaderSlots; ++i) {
    lock->readerIds[i].store(-1);
    lock->readerDepths[i] = 0;
  }
  SysLockInit(&lock->inner);
}

void CRWLock::Release(CRWLock* lock) {
  if (lock->writer.load() != -1)
    ErrorLog("CRWLock::Release() Write Locking Now.\n");
  else if (lock->readers.load() > 0)
    ErrorLog("CRWLock::Release() Read Locking Now.\n");
  SysLockDelete(&lock->inner);
}

void CRWLock::ReadLock(CRWLock* lock) {
  const int32_t self = Self();
  SysLockEnter(&lock->inner);
  lock->writer.store(self);
  for (;;) {
    int freeSlot = -1;
    for (int i = 0; i < kReaderSlots; ++i) {
      int32_t id = lock->readerIds[i].load(std::memory_order_relaxed);
      if (id == self) {
        ++lock->readerDepths[i];
        lock->readers.fetch_add(1);
        lock->writer.store(-1);
        SysLockLeave(&lock->inner);
        return;
      }
      if (id == -1 && freeSlot < 0) freeSlot = i;
    }
    // A new reader lets a waiting writer go first (the writer holding the lock itself has
    // stopped waiting, and may read inside its write).
    if (freeSlot >= 0 && lock->writersWaiting.load() > 0 && lock->writes == 0) freeSlot = -2;
    if (freeSlot >= 0) {
      lock->readerIds[freeSlot].store(self, std::memory_order_relaxed);
      lock->readerDepths[freeSlot] = 1;
      lock->readers.fetch_add(1);
      lock->writer.store(-1);
      SysLockLeave(&lock->inner);
      return;
    }
    // All eight slots taken, or a writer waits: let a reader leave.
    lock->writer.store(-1);
    SysLockLeave(&lock->inner);
    hal::YieldThread();
    SysLockEnter(&lock->inner);
    lock->writer.store(self);
  }
}

int32_t CRWLock::ReadUnlock(CRWLock* lock) {
  const int32_t self = Self();
  SysLockEnter(&lock->inner);
  lock->writer.store(self);
  for (int i = 0; i < kReaderSlots; ++i) {
    if (lock->readerIds[i].load(std::memory_order_relaxed) == self) {
      if (--lock->readerDepths[i] <= 0) {
        lock->readerDepths[i] = 0;
        lock->readerIds[i].store(-1, std::memory_order_relaxed);
      }
      break;
    }
  }
  lock->readers.fetch_sub(1);
  lock->writer.store(-1);
  return SysLockLeave(&lock->inner);
}

int32_t CRWLock::WriteLock(CRWLock* lock) {
  const int32_t self = Self();
  lock->writersWaiting.fetch_add(1);
  for (;;) {
    if (lock->writer.load() != self && lock->readers.load() != 0) {
      bool otherReader = false;
      for (int i = 0; i < kReaderSlots; ++i) {
        int32_t id = lock->readerIds[i].load(std::memory_order_relaxed);
        if (id != -1 && id != self) otherReader = true;
      }
      if (otherReader) {
        hal::YieldThread();
        continue;
      }
    }
    SysLockEnter(&lock->inner);
    lock->writer.store(self);
    bool onlyMine = true;
    for (int i = 0; i < kReaderSlots; ++i) {
      int32_t id = lock->readerIds[i].load(std::memory_order_relaxed);
      if (id != -1 && id != self) onlyMine = false;
    }
    // A sole reader may upgrade to writing.
    if (lock->readers.load() == 0 || onlyMine) {
      ++lock->writes;
      lock->writersWaiting.fetch_sub(1);
      return self;
    }
    lock->writer.store(-1);
    SysLockLeave(&lock->inner);
    hal::YieldThread();
  }
}

void CRWLock::WriteUnlock(CRWLock* lock) {
  --lock->writes;
  if (lock->writes <= 0 && lock->readers.load() <= 0) lock->writer.store(-1);
  SysLockLeave(&lock->inner);
}

void SemaInit(SemaCount* sema, int32_t maximum, int32_t count) {
  sema->maximum = maximum;
  sema->count.store(count, std::memory_order_relaxed);
  sema->posts.store(0, std::memory_order_relaxed);
  sema->sleepers.store(0, std::memory_order_release);
}

void SemaDelete(SemaCount*) {}

namespace {

bool SemaTryTake(SemaCount* sema) {
  // Sequentially consistent: a waiter's look at the count is ordered after its sleeper count.
  int32_t count = sema->count.load();
  while (count >= 1)
    if (sema->count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
      return true;
  return false;
}

}  // namespace

uint32_t SemaWait(SemaCount* sema, int32_t, uint32_t timeoutUs) {
  if (SemaTryTake(sema)) return kSemaTaken;
  if (timeoutUs == 0) return 0;
  const bool forever = timeoutUs == kSemaForever;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
  for (;;) {
    // Counted before the look at the count: a post after that look either bumps `posts`
    // before the sleep (which then returns at once) or sees a sleeper to wake.
    const uint32_t seen = sema->posts.load();
    sema->sleepers.fetch_add(1);
    if (SemaTryTake(sema)) {
      sema->sleepers.fetch_sub(1);
      return kSemaTaken;
    }
    if (forever) {
      hal::WordWait(&sema->posts, seen);
    } else {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left > std::chrono::nanoseconds::zero())
        hal::WordWaitFor(&sema->posts, seen,
                         static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()));
    }
    sema->sleepers.fetch_sub(1);
    if (SemaTryTake(sema)) return kSemaTaken;
    if (!forever && std::chrono::steady_clock::now() >= deadline) return 0;
  }
}

void SemaPost(SemaCount* sema) {
  int32_t count = sema->count.load(std::memory_order_relaxed);
  do {
    if (count >= sema->maximum) return;
  } while (!sema->count.compare_exchange_weak(count, count + 1, std::memory_order_seq_cst, std::memory_order_relaxed));
  sema->posts.fetch_add(1);
  if (sema->sleepers.load() > 0) hal::WordWakeOne(&sema->posts);
}

int32_t CondLockInit(CondLock* lock) {
  hal::CondInit(&lock->cond);
  hal::CsInit(&lock->section);
  return 0;
}

void CondLockDelete(CondLock* lock) {
  hal::CsDelete(&lock->section);
  hal::CondDelete(&lock->cond);
}

int32_t EventWaitMicros(CondLock* lock, uint32_t micros) {
  hal::CsEnter(&lock->section);
  bool woken = hal::CondWaitMicros(&lock->cond, &lock->section, micros);
  hal::CsLeave(&lock->section);
  return woken ? 1 : 0;
}

void CondLockWake(CondLock* lock) {
  hal::CsEnter(&lock->section);
  hal::CondWakeAll(&lock->cond);
  hal::CsLeave(&lock->section);
}

void SetThreadName(const char* name) { hal::SetCurrentThreadName(name); }
void SleepMicros(uint32_t micros) { hal::SleepUs(micros); }
void YieldThread() { hal::YieldThread(); }
