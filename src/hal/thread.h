// Threads, critical sections, condition variables and sleeps of the platform layer.
// Records here are plain storage: a zero-filled record is valid to Init.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace hal {

using ThreadId = uint32_t;
constexpr ThreadId kNoThread = 0xFFFFFFFFu;

namespace detail {
// The calling thread's id once asked for, else 0 (no thread has id 0). Constant-initialised so
// that reading it is a plain thread-local load: locks ask on every enter and leave.
inline thread_local ThreadId t_threadId = 0;
ThreadId FetchThreadId();
}  // namespace detail

// Id of the calling thread, unique among running threads of the process.
inline ThreadId CurrentThreadId() {
  const ThreadId id = detail::t_threadId;
  return id != 0 ? id : detail::FetchThreadId();
}

// Id of the calling process.
uint32_t CurrentProcessId();

// Number of processors present (at least 1).
int ProcessorCount();
// Number of processors the process may run on (at least 1, at most ProcessorCount()): fewer
// where it was started on some of them only (taskset, a container's CPU set).
int UsableProcessorCount();

void SleepMs(uint32_t ms);
// Sleeps at least us microseconds (0: gives up the time slice).
void SleepUs(uint64_t us);
// Gives up the rest of the time slice (Sleep(0)).
void YieldThread();

// Names the calling thread for debuggers and tools (cut to what the system keeps).
void SetCurrentThreadName(const char* name);

struct ThreadOptions {
  int priority = 0;           // advisory; values above normal need rights the process may lack
  uint64_t affinity = 0;      // processor mask, 0 = any processor
  size_t stack_size = 0;      // 0 = the system default
};

using ThreadFn = uint32_t (*)(void* data);

// Starts fn(data) on a new thread and returns its id once the thread runs; kNoThread on failure.
// The thread is detached: use ThreadIsAlive to see when it has finished.
ThreadId StartThread(ThreadFn fn, void* data, const ThreadOptions& options = {});

// Starts count threads running fn(data) and returns how many started; ids[i] is each one's id,
// or kNoThread where its start failed. Cheaper than one StartThread each: the starts overlap.
int StartThreads(ThreadFn fn, void* data, int count, const ThreadOptions& options, ThreadId* ids);

// StartThreads in two halves, for a caller with other work while the threads come up.
// BeginThreads returns once the first thread is being started; each new thread starts up to two
// more before it runs fn(data), and writes its id into ids[i], which must outlive the start.
// FinishThreads waits until every thread runs or has failed to start (its id stays kNoThread),
// ends the start and returns how many run. Null (no thread) when count <= 0; Finish takes null.
struct ThreadStart;
ThreadStart* BeginThreads(ThreadFn fn, void* data, int count, const ThreadOptions& options, ThreadId* ids);
int FinishThreads(ThreadStart* start);

// True while a thread started by StartThread has not returned from its function.
bool ThreadIsAlive(ThreadId id);
// Sleeps until that thread has returned from its function (at once for an id not running).
void WaitThreadEnd(ThreadId id);

// Recursive critical section. Init before use; a zero record is not yet a lock.
struct CriticalSection {
  alignas(16) unsigned char storage[64];
};
void CsInit(CriticalSection* cs);
void CsDelete(CriticalSection* cs);
void CsEnter(CriticalSection* cs);
bool CsTryEnter(CriticalSection* cs);
void CsLeave(CriticalSection* cs);

// A wait on one 32-bit word, as cheap as the system allows: WordWait sleeps while *word holds
// expected (it may also return early); WordWakeOne wakes one thread sleeping on the word,
// WordWakeAll every one.
void WordWait(std::atomic<uint32_t>* word, uint32_t expected);
void WordWakeOne(std::atomic<uint32_t>* word);
void WordWakeAll(std::atomic<uint32_t>* word);
// WordWait for at most ns nanoseconds: false when the time ran out, true otherwise (woken, the
// word changed, or an early return).
bool WordWaitFor(std::atomic<uint32_t>* word, uint32_t expected, uint64_t ns);
// Wakes up to count threads sleeping on the word.
void WordWake(std::atomic<uint32_t>* word, int count);

// Condition variable used with a CriticalSection held once by the waiter.
struct CondVar {
  alignas(16) unsigned char storage[64];
};
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
void CondInit(CondVar* cv);
void CondDelete(CondVar* cv);
// Waits up to ms milliseconds (kWaitForever: no limit); true when woken, false on time-out.
bool CondWait(CondVar* cv, CriticalSection* cs, uint32_t ms);
// The same with the limit in microseconds (no kWaitForever here).
bool CondWaitMicros(CondVar* cv, CriticalSection* cs, uint64_t us);
void CondWake(CondVar* cv);
void CondWakeAll(CondVar* cv);

// A joinable thread: the handle is 0 when it could not start. The name (cut to 15 characters)
// is set before the function runs; a non-zero affinity is applied when the system accepts it
// and ignored otherwise; the priority is not used. JoinThread waits for the end and frees it.
using ThreadHandle = uint64_t;
ThreadHandle StartJoinableThread(ThreadFn fn, void* data, const ThreadOptions& options, const char* name);
void JoinThread(ThreadHandle handle);

// Thirty-two manual-reset flags in one word: flags stay set until reset. A waiter sleeps in a
// slot of its own that names the bits it waits for, and a set wakes only the sleepers whose
// bits are then all set; waiters beyond the slots sleep on the word itself and are woken by
// every set that changed a flag. A record that was never Init answers 0 to everything.
struct EventFlags {
  static constexpr int kSleeperSlots = 8;
  struct Sleeper {
    std::atomic<uint32_t> mask;  // 0: a free slot
    std::atomic<uint32_t> word;  // bumped to wake the slot's sleeper
  };
  std::atomic<uint32_t> bits;
  std::atomic<uint32_t> waiters;   // sleepers on the word itself
  std::atomic<uint32_t> slotted;   // sleepers in slots
  uint8_t ready;
  Sleeper sleepers[kSleeperSlots];
};
bool EventFlagsInit(EventFlags* flags);
void EventFlagsDelete(EventFlags* flags);
// Both return the bits that actually changed.
uint32_t EventFlagsSet(EventFlags* flags, uint32_t mask);
uint32_t EventFlagsReset(EventFlags* flags, uint32_t mask);
// Waits without limit until every bit of the mask is set: 1, or 0 when the group is not ready.
// It spins briefly before sleeping: barriers between busy threads are mostly met at once.
int32_t EventFlagsWaitAll(EventFlags* flags, uint32_t mask);
uint32_t EventFlagsPeek(EventFlags* flags);

}  // namespace hal
