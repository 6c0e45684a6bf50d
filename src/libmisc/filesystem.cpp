#include "libmisc/filesystem.h"

#include <cstdio>
#include <cstring>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"

namespace {

constexpr int32_t kRequestIds = 1024;
constexpr uint32_t kWorkerWaitMs = 500;
constexpr uint32_t kFullRingLogEvery = 1000;

enum : int32_t { kWorkerNotRunning = 0, kWorkerRunning = 1, kWorkerStop = 2 };

struct AsyncSlot {
  void* destination;
  std::atomic<int32_t>* result;
  int64_t size;
  AsyncReadCallback callback;
  int32_t id;
  void* user;
  char name[kPathSize];
};

// The file system's shared state. Zero-filled locks come alive on first use.
struct FileSystemState {
  SysLock fileSystemLock;
  SysLock plainFileLock;
  SysLock unpackLock;
  SysLock ringLock;
  std::atomic<uint8_t*> readBuffer;
  void* scratch;
  std::atomic<uint32_t> thread{~0u};
  // Under the ring lock.
  AsyncSlot ring[kAsyncRingSlots];
  int32_t writeIndex;
  int32_t readIndex;
  int32_t requestCounter;
  // The worker's wake-up. The worker tests for work and for a stop under the event's section
  // before it waits, and wakers take the section, so no wake-up falls between test and wait.
  CondLock event;
  std::atomic<bool> eventReady;
  std::atomic<int32_t> workerState;
  hal::ThreadId worker = hal::kNoThread;
  bool assetsStarted;
};

constinit FileSystemState g_fs{};

void WakeWorker() {
  if (g_fs.eventReady.load(std::memory_order_acquire)) CondLockWake(&g_fs.event);
}

void Serve(const AsyncSlot& job) {
  bool ok = false;
  int64_t bytes = 0;
  if (job.size == 0) {
    ok = true;  // nothing to read, so the file is never opened
  } else if (job.size > 0) {
    FileRecord record;
    if (FileOpen(&record, job.name, "rb")) {
      bytes = FileRead(&record, job.destination, 1, job.size);
      FileClose(&record);
      ok = true;  // a short read still succeeds; the byte count tells
    }
  }
  if (job.callback) {
    AsyncReadCompletion completion{ok ? 1 : 0, job.id, bytes};
    job.callback(&completion, job.user);
  }
  // Release: a poller that sees the word also sees the bytes.
  if (job.result) job.result->store(ok ? 1 : -1, std::memory_order_release);
}

bool RingEmpty() {
  SysLockGuard guard(&g_fs.ringLock);
  return g_fs.readIndex == g_fs.writeIndex;
}

uint32_t AsyncReadThread(void*) {
  SetThreadName("AsyncReadThread");
  g_fs.workerState.store(kWorkerRunning, std::memory_order_release);
  for (;;) {
    AsyncSlot job;
    bool have = false;
    {
      SysLockGuard guard(&g_fs.ringLock);
      if (g_fs.readIndex != g_fs.writeIndex) {
        job = g_fs.ring[g_fs.readIndex];
        g_fs.readIndex = (g_fs.readIndex + 1) % kAsyncRingSlots;
        have = true;
      }
    }
    if (have) Serve(job);
    hal::CsEnter(&g_fs.event.section);
    if (RingEmpty() && g_fs.workerState.load(std::memory_order_acquire) == kWorkerRunning)
      hal::CondWait(&g_fs.event.cond, &g_fs.event.section, kWorkerWaitMs);
    hal::CsLeave(&g_fs.event.section);
    if (g_fs.workerState.load(std::memory_order_acquire) != kWorkerRunning) break;
  }
  return 0;
}

}  // namespace

int32_t FileSystemStart() {
  std::fputs("//                                              //\n", stdout);
  std::fputs("// VelmarchFileSystem Init                      //\n", stdout);
  std::fflush(stdout);

  if (!g_fs.readBuffer.load(std::memory_order_acquire))
    g_fs.readBuffer.store(static_cast<uint8_t*>(MemAlloc(kFileReadBufferSize)), std::memory_order_release);
  if (!g_fs.scratch) g_fs.scratch = MemAlloc(kFileScratchSize);
  FileCacheReset();

  g_fs.thread.store(hal::CurrentThreadId(), std::memory_order_release);
  {
    SysLockGuard guard(&g_fs.ringLock);
    g_fs.writeIndex = 0;
    g_fs.readIndex = 0;
  }
  if (g_fs.worker == hal::kNoThread) {
    if (!g_fs.eventReady.load(std::memory_order_acquire)) {
      CondLockInit(&g_fs.event);
      g_fs.eventReady.store(true, std::memory_order_release);
    }
    g_fs.workerState.store(kWorkerNotRunning, std::memory_order_release);
    hal::ThreadOptions options;
    // The Windows figure (32 KiB) only sets the first commit there; the reserve stays the
    // default, so the default is the faithful size here.
    options.stack_size = 0;
    g_fs.worker = hal::StartThread(AsyncReadThread, nullptr, options);
    if (g_fs.worker == hal::kNoThread) {
      ErrorLog("Create Failure!!\n");
    } else {
      while (g_fs.workerState.load(std::memory_order_acquire) == kWorkerNotRunning) hal::SleepMs(1);
    }
  }

  const AssetHooks* hooks = GetAssetHooks();
  if (hooks && hooks->start && !g_fs.assetsStarted) g_fs.assetsStarted = hooks->start();
  return 0;
}

int32_t FileSystemEnd() {
  const AssetHooks* hooks = GetAssetHooks();
  if (g_fs.assetsStarted && hooks && hooks->end) hooks->end();
  g_fs.assetsStarted = false;

  if (g_fs.worker != hal::kNoThread) {
    g_fs.workerState.store(kWorkerStop, std::memory_order_release);
    WakeWorker();
    while (hal::ThreadIsAlive(g_fs.worker)) hal::SleepMs(1);
    g_fs.worker = hal::kNoThread;
  }
  // Deleted here rather than by the worker, so a late wake-up never meets a dead section.
  if (g_fs.eventReady.exchange(false, std::memory_order_acq_rel)) CondLockDelete(&g_fs.event);
  g_fs.workerState.store(kWorkerNotRunning, std::memory_order_release);

  MemFree(g_fs.scratch);
  g_fs.scratch = nullptr;
  MemFree(g_fs.readBuffer.exchange(nullptr, std::memory_order_acq_rel));
  SysLockDelete(&g_fs.plainFileLock);
  SysLockDelete(&g_fs.unpackLock);
  g_fs.thread.store(~0u, std::memory_order_release);
  return 0;
}

int32_t AsyncReadRequest(const char* name, void* destination, int64_t size, std::atomic<int32_t>* result,
                         AsyncReadCallback callback, void* user) {
  if (!name || std::strlen(name) > kPathSize - 1) {
    // A cut name would read another file.
    ErrorLog("AsyncReadRequest : name hen (%.64s)", name ? name : "(null)");
    return -1;
  }
  int32_t id = 0;
  for (uint32_t waits = 0;; ++waits) {
    {
      // The full test and the fill under one hold: two callers can never take the last slot.
      SysLockGuard guard(&g_fs.ringLock);
      if ((g_fs.writeIndex + 1) % kAsyncRingSlots != g_fs.readIndex) {
        id = g_fs.requestCounter;
        g_fs.requestCounter = (g_fs.requestCounter + 1) % kRequestIds;
        if (result) result->store(0, std::memory_order_relaxed);
        AsyncSlot& slot = g_fs.ring[g_fs.writeIndex];
        g_fs.writeIndex = (g_fs.writeIndex + 1) % kAsyncRingSlots;
        std::memcpy(slot.name, name, std::strlen(name) + 1);
        slot.destination = destination;
        slot.size = size;
        slot.result = result;
        slot.callback = callback;
        slot.user = user;
        slot.id = id;
        break;
      }
    }
    // Full: wait outside the lock so the worker can take a request.
    if (waits % kFullRingLogEvery == 0) ErrorLog("AsyncRead ... Waiting\n");
    hal::SleepMs(1);
  }
  WakeWorker();
  return id;
}

bool FileSystemStarted() { return g_fs.readBuffer.load(std::memory_order_acquire) != nullptr; }
SysLock* FileSystemLock() { return &g_fs.fileSystemLock; }
SysLock* PlainFileLock() { return &g_fs.plainFileLock; }
SysLock* UnpackLock() { return &g_fs.unpackLock; }
uint8_t* FileSystemReadBuffer() { return g_fs.readBuffer.load(std::memory_order_acquire); }
void* FileSystemScratchBlock() { return g_fs.scratch; }
uint32_t FileSystemThreadId() { return g_fs.thread.load(std::memory_order_acquire); }
