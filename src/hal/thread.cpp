#include "hal/thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "hal/vmem.h"

namespace hal {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CriticalSection::storage));
static_assert(sizeof(pthread_cond_t) <= sizeof(CondVar::storage));

namespace {

pthread_mutex_t* Mutex(CriticalSection* cs) { return reinterpret_cast<pthread_mutex_t*>(cs->storage); }
pthread_cond_t* Cond(CondVar* cv) { return reinterpret_cast<pthread_cond_t*>(cv->storage); }

}  // namespace

// Outside the anonymous namespace: ThreadStart, declared in the header, holds them.
// A stack of our own: base is its lowest usable byte, just above a guard page.
struct OwnStack {
  void* base;
  size_t size;
};

struct ThreadStartArg {
  ThreadStart* start;
  int index;
  OwnStack stack;  // base null: a stack of the system's
};

namespace {

// Stacks of ended threads, kept for the threads started next. A stack the system hands out is
// given back page by page as its thread ends, and on some machines each give-back flushes the
// address translations of every processor that runs the process: a pool started for one burst
// would pay that for each of its workers. A thread on a stack of ours is joinable. Once it has
// returned it is listed as ended, and a later start joins it (a join succeeds only once the
// thread is gone from its stack) and takes the stack back.
struct StackCache {
  struct Ended {
    pthread_t thread;
    OwnStack stack;
  };
  std::mutex mutex;
  std::vector<OwnStack> kept;
  std::vector<Ended> ended;
};

// Ids of threads started here that have not yet returned, a wake-up for each return, and the
// kept stacks.
struct AliveThreads {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_set<ThreadId> ids;
  StackCache stacks;
};

void JoinEndedAtExit();

AliveThreads& Alive() {
  static auto* alive = [] {
    auto* made = new AliveThreads();  // outlives static destruction
    std::atexit(JoinEndedAtExit);
    return made;
  }();
  return *alive;
}

StackCache& Stacks() { return Alive().stacks; }

// Threads that ended after the last start are joined before the process ends, so that none
// is left unjoined. An ended thread takes the lock no more, so the joins can wait under it.
void JoinEndedAtExit() {
  StackCache& cache = Stacks();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (const StackCache::Ended& ended : cache.ended) pthread_join(ended.thread, nullptr);
  cache.ended.clear();
}

constexpr size_t kKeptStacks = 32;

void UnmapStack(const OwnStack& stack) {
  VmemUnmap(static_cast<char*>(stack.base) - VmemPageSize(), stack.size + VmemPageSize());
}

// Under the cache's lock.
void KeepStack(StackCache& cache, const OwnStack& stack) {
  if (cache.kept.size() < kKeptStacks) cache.kept.push_back(stack);
  else UnmapStack(stack);
}

// A stack of size bytes (a multiple of the page): a kept one, or a new mapping with a guard
// page below it. False when the system has no room for it.
bool TakeStack(size_t size, OwnStack* out) {
  StackCache& cache = Stacks();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (size_t i = 0; i < cache.ended.size();) {
      if (pthread_tryjoin_np(cache.ended[i].thread, nullptr) == 0) {
        KeepStack(cache, cache.ended[i].stack);
        cache.ended[i] = cache.ended.back();
        cache.ended.pop_back();
      } else {
        ++i;
      }
    }
    for (size_t i = 0; i < cache.kept.size(); ++i)
      if (cache.kept[i].size == size) {
        *out = cache.kept[i];
        cache.kept[i] = cache.kept.back();
        cache.kept.pop_back();
        return true;
      }
  }
  const size_t page = VmemPageSize();
  if (size > SIZE_MAX - page) return false;
  void* raw = VmemMap(size + page, page);
  if (!raw) return false;
  if (mprotect(raw, page, PROT_NONE) != 0) {
    VmemUnmap(raw, size + page);
    return false;
  }
  *out = OwnStack{static_cast<char*>(raw) + page, size};
  return true;
}

void GiveBackStack(const OwnStack& stack) {
  StackCache& cache = Stacks();
  std::lock_guard<std::mutex> lock(cache.mutex);
  KeepStack(cache, stack);
}

}  // namespace

// One start of several threads. Thread 0 is started by the caller and thread i starts threads
// 2i+1 and 2i+2 before it runs its function, so the starts, each of which can take tens of
// microseconds, spread over the new threads instead of queuing on the caller. The caller owns
// the record and frees it in FinishThreads once every thread has counted itself in or has
// failed to start; a thread's last touch is that count (the wake after it only names the
// word's address), so nothing else needs to know which side lets go last.
struct ThreadStart {
  ThreadFn fn;
  void* data;
  ThreadId* ids;
  int count;
  size_t stackSize;               // 0: stacks of the system's
  cpu_set_t set;                  // given to each new thread; empty: it keeps its starter's
  ThreadStartArg* args;
  std::atomic<uint32_t> pending;  // threads neither running nor failed
  std::atomic<uint32_t> failed;
};

namespace {

// Thread i and every thread below it in the start order.
uint32_t StartSubtree(int index, int count) {
  uint32_t size = 0;
  for (int64_t lo = index, hi = index; lo < count; lo = 2 * lo + 1, hi = 2 * hi + 2)
    size += static_cast<uint32_t>(std::min<int64_t>(hi, count - 1) - lo + 1);
  return size;
}

void* Trampoline(void* arg);

// Starts thread index of the start. When that fails, the threads it would have started never
// run either, and all of them count as failed. The calling thread has not counted itself in
// yet (or is the caller), so the count cannot reach 0 here while another thread frees it.
void SpawnStarted(ThreadStart* start, int index) {
  ThreadStartArg& arg = start->args[index];
  arg.stack = OwnStack{nullptr, 0};
  pthread_attr_t attr;
  bool ok = pthread_attr_init(&attr) == 0;
  if (ok) {
    // A thread on a stack of ours stays joinable, so that its stack can be taken back.
    if (start->stackSize == 0) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    else if ((ok = TakeStack(start->stackSize, &arg.stack))) pthread_attr_setstack(&attr, arg.stack.base, arg.stack.size);
    pthread_t thread;
    if (ok && (ok = pthread_create(&thread, &attr, Trampoline, &arg) == 0) && CPU_COUNT(&start->set) > 0)
      pthread_setaffinity_np(thread, sizeof start->set, &start->set);
    if (!ok && arg.stack.base) GiveBackStack(arg.stack);
    pthread_attr_destroy(&attr);
  }
  if (ok) return;
  const uint32_t lost = StartSubtree(index, start->count);
  start->failed.fetch_add(lost, std::memory_order_relaxed);
  if (start->pending.fetch_sub(lost, std::memory_order_acq_rel) == lost) WordWakeOne(&start->pending);
}

void* Trampoline(void* arg) {
  const ThreadStartArg me = *static_cast<ThreadStartArg*>(arg);
  ThreadStart* start = me.start;
  ThreadFn fn = start->fn;
  void* data = start->data;
  for (int child = 2 * me.index + 1; child <= 2 * me.index + 2 && child < start->count; ++child)
    SpawnStarted(start, child);
  ThreadId self = CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(Alive().mutex);
    Alive().ids.insert(self);
  }
  start->ids[me.index] = self;
  if (start->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) WordWakeOne(&start->pending);
  fn(data);
  if (me.stack.base) {
    // Listed before the end is seen, so that a thread seen to end is joined at the latest at
    // the exit; a later start joins it once it is gone and takes the stack.
    StackCache& cache = Stacks();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.ended.push_back(StackCache::Ended{pthread_self(), me.stack});
  }
  std::lock_guard<std::mutex> lock(Alive().mutex);
  Alive().ids.erase(self);
  Alive().changed.notify_all();
  return nullptr;
}

}  // namespace

namespace detail {
ThreadId FetchThreadId() {
  t_threadId = static_cast<ThreadId>(syscall(SYS_gettid));
  return t_threadId;
}
}  // namespace detail

int ProcessorCount() {
  // Asked once: the system answers by reading a file, and every pool start asks.
  static const int count = [] {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }();
  return count;
}

int UsableProcessorCount() {
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return ProcessorCount();
    const int n = CPU_COUNT(&set);
    return std::clamp(n, 1, ProcessorCount());
  }();
  return count;
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

void SleepUs(uint64_t us) {
  if (us == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

void YieldThread() { sched_yield(); }

void SetCurrentThreadName(const char* name) {
  if (!name) return;
  char cut[16];  // the kernel keeps 15 characters
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

ThreadStart* BeginThreads(ThreadFn fn, void* data, int count, const ThreadOptions& options, ThreadId* ids) {
  for (int i = 0; i < count; ++i) ids[i] = kNoThread;
  if (count <= 0) return nullptr;
  auto* start = new ThreadStart{};
  start->fn = fn;
  start->data = data;
  start->ids = ids;
  start->count = count;
  start->pending.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  if (options.stack_size > 0) {
    // Whole pages, and no less than the system's least.
    const size_t page = VmemPageSize();
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    const size_t size = options.stack_size < minimum ? minimum : options.stack_size;
    start->stackSize = size > SIZE_MAX - page ? SIZE_MAX : (size + page - 1) / page * page;
  }
  CPU_ZERO(&start->set);
  if (options.affinity != 0) {
    // Only processors the process may use (those of its first thread, which a launcher such as
    // taskset sets) count; with none of them in the mask the thread keeps the process's set.
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) != 0) CPU_ZERO(&allowed);
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
      if ((options.affinity & (uint64_t{1} << cpu)) && CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &start->set);
    // A new thread inherits its starter's set: setting the same set again only costs a call
    // per thread.
    cpu_set_t own;
    if (CPU_COUNT(&start->set) > 0 && pthread_getaffinity_np(pthread_self(), sizeof own, &own) == 0 &&
        CPU_EQUAL(&start->set, &own))
      CPU_ZERO(&start->set);
  }
  // Thread priorities above normal need rights a game process does not have here; the value is advisory.
  start->args = new ThreadStartArg[static_cast<size_t>(count)];
  for (int i = 0; i < count; ++i) start->args[i] = ThreadStartArg{start, i, OwnStack{nullptr, 0}};
  SpawnStarted(start, 0);
  return start;
}

int FinishThreads(ThreadStart* start) {
  if (!start) return 0;
  // Sleeps rather than yields: on a loaded machine a yielding caller takes turns from the very
  // threads it waits for.
  for (uint32_t left; (left = start->pending.load(std::memory_order_acquire)) != 0;) WordWait(&start->pending, left);
  const int started = start->count - static_cast<int>(start->failed.load(std::memory_order_relaxed));
  delete[] start->args;
  delete start;
  return started;
}

int StartThreads(ThreadFn fn, void* data, int count, const ThreadOptions& options, ThreadId* ids) {
  return FinishThreads(BeginThreads(fn, data, count, options, ids));
}

ThreadId StartThread(ThreadFn fn, void* data, const ThreadOptions& options) {
  ThreadId id = kNoThread;
  StartThreads(fn, data, 1, options, &id);
  return id;
}

bool ThreadIsAlive(ThreadId id) {
  std::lock_guard<std::mutex> lock(Alive().mutex);
  return Alive().ids.count(id) != 0;
}

void WaitThreadEnd(ThreadId id) {
  AliveThreads& alive = Alive();
  std::unique_lock<std::mutex> lock(alive.mutex);
  alive.changed.wait(lock, [&alive, id] { return alive.ids.count(id) == 0; });
}

void CsInit(CriticalSection* cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(Mutex(cs), &attr);
  pthread_mutexattr_destroy(&attr);
}

void CsDelete(CriticalSection* cs) { pthread_mutex_destroy(Mutex(cs)); }
void CsEnter(CriticalSection* cs) { pthread_mutex_lock(Mutex(cs)); }
bool CsTryEnter(CriticalSection* cs) { return pthread_mutex_trylock(Mutex(cs)) == 0; }
void CsLeave(CriticalSection* cs) { pthread_mutex_unlock(Mutex(cs)); }

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void WordWait(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WordWakeOne(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WordWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

bool WordWaitFor(std::atomic<uint32_t>* word, uint32_t expected, uint64_t ns) {
  const timespec ts{static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
  const long rc =
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, &ts, nullptr, 0);
  return !(rc == -1 && errno == ETIMEDOUT);
}

void WordWake(std::atomic<uint32_t>* word, int count) {
  if (count <= 0) return;
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void CondInit(CondVar* cv) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(Cond(cv), &attr);
  pthread_condattr_destroy(&attr);
}

void CondDelete(CondVar* cv) { pthread_cond_destroy(Cond(cv)); }

bool CondWait(CondVar* cv, CriticalSection* cs, uint32_t ms) {
  if (ms == kWaitForever) return pthread_cond_wait(Cond(cv), Mutex(cs)) == 0;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(Cond(cv), Mutex(cs), &deadline) == 0;
}

bool CondWaitMicros(CondVar* cv, CriticalSection* cs, uint64_t us) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(us / 1000000);
  deadline.tv_nsec += static_cast<long>(us % 1000000) * 1000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(Cond(cv), Mutex(cs), &deadline) == 0;
}

void CondWake(CondVar* cv) { pthread_cond_signal(Cond(cv)); }
void CondWakeAll(CondVar* cv) { pthread_cond_broadcast(Cond(cv)); }

static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle));

ThreadHandle StartJoinableThread(ThreadFn fn, void* data, const ThreadOptions& options, const char* name) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  if (options.stack_size > 0) {
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, options.stack_size < minimum ? minimum : options.stack_size);
  }
  struct Start {
    ThreadFn fn;
    void* data;
    static void* Run(void* arg) {
      Start start = *static_cast<Start*>(arg);
      delete static_cast<Start*>(arg);
      start.fn(start.data);
      return nullptr;
    }
  };
  auto* start = new Start{fn, data};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, Start::Run, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return 0;
  }
  if (name) {
    char cut[16];  // the kernel keeps 15 characters
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(thread, cut);
  }
  if (options.affinity != 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
      if (options.affinity & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    pthread_setaffinity_np(thread, sizeof set, &set);  // a refusal leaves the thread unpinned
  }
  ThreadHandle handle = 0;
  std::memcpy(&handle, &thread, sizeof thread);
  return handle;
}

void JoinThread(ThreadHandle handle) {
  if (handle == 0) return;
  pthread_t thread;
  std::memcpy(&thread, &handle, sizeof thread);
  pthread_join(thread, nullptr);
}

bool EventFlagsInit(EventFlags* flags) {
  flags->bits.store(0);
  flags->waiters.store(0);
  flags->slotted.store(0);
  for (EventFlags::Sleeper& sleeper : flags->sleepers) {
    sleeper.mask.store(0);
    sleeper.word.store(0);
  }
  flags->ready = 1;
  return true;
}

void EventFlagsDelete(EventFlags* flags) {
  flags->ready = 0;
  flags->bits.store(0);
}

uint32_t EventFlagsSet(EventFlags* flags, uint32_t mask) {
  if (!flags->ready) return 0;
  const uint32_t before = flags->bits.fetch_or(mask);
  const uint32_t changed = mask & ~before;
  if (!changed) return 0;
  // Sequentially consistent with the waiter's register-then-check: either it sees the new bits
  // or we see it registered.
  if (flags->waiters.load() != 0)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&flags->bits), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
  if (flags->slotted.load() != 0) {
    const uint32_t now = before | mask;
    for (EventFlags::Sleeper& sleeper : flags->sleepers) {
      const uint32_t wants = sleeper.mask.load();
      if (wants == 0 || (now & wants) != wants || (changed & wants) == 0) continue;
      sleeper.word.fetch_add(1);
      WordWakeOne(&sleeper.word);
    }
  }
  return changed;
}

uint32_t EventFlagsReset(EventFlags* flags, uint32_t mask) {
  if (!flags->ready) return 0;
  return mask & flags->bits.fetch_and(~mask);
}

int32_t EventFlagsWaitAll(EventFlags* flags, uint32_t mask) {
  if (!flags->ready) return 0;
  for (int32_t spin = 0; spin < 512; ++spin) {
    if ((flags->bits.load(std::memory_order_acquire) & mask) == mask) return 1;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  for (EventFlags::Sleeper& sleeper : flags->sleepers) {
    uint32_t free = 0;
    if (sleeper.mask.load(std::memory_order_relaxed) != 0 || !sleeper.mask.compare_exchange_strong(free, mask)) continue;
    flags->slotted.fetch_add(1);
    for (;;) {
      const uint32_t seen = sleeper.word.load();
      if ((flags->bits.load() & mask) == mask) break;
      WordWait(&sleeper.word, seen);
    }
    flags->slotted.fetch_sub(1);
    sleeper.mask.store(0);
    return 1;
  }
  for (;;) {
    flags->waiters.fetch_add(1);
    const uint32_t bits = flags->bits.load();
    if ((bits & mask) == mask) {
      flags->waiters.fetch_sub(1);
      return 1;
    }
    // Returns at once when the word no longer holds what was seen.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&flags->bits), FUTEX_WAIT_PRIVATE, bits, nullptr, nullptr, 0);
    flags->waiters.fetch_sub(1);
  }
}

uint32_t EventFlagsPeek(EventFlags* flags) {
  if (!flags->ready) return 0;
  return flags->bits.load(std::memory_order_acquire);
}

}  // namespace hal

namespace hal {
uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }
}  // namespace hal
