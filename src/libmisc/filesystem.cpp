#include "libmisc/filesystem.h"

#include <cstdio>
#include <cstring>

#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"

namespace {

constexpr int32_t kRequestIds = 1024;
constexpr uint32_t kFilesystemWorkerWaitMs = 500;
constexpr uint32_t kFullRingLogEvery = 1000;

enum : int32_t { kWorkerNotRunning = 0, kWorkerRunning = 1, kWorkerStop = 2 };

FileSystemState& Fs() { return GetLibmiscArea().fileSystem; }

void FilesystemWakeWorker() {
  FileSystemState& fs = Fs();
  if (fs.eventReady.load(std::memory_order_acquire)) CondLockWake(&fs.event);
}

void Serve(const AsyncReadSlot& job) {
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
  FileSystemState& fs = Fs();
  SysLockGuard guard(&fs.ringLock);
  return fs.readIndex == fs.writeIndex;
}

uint32_t AsyncReadThread(void*) {
  FileSystemState& fs = Fs();
  SetThreadName("AsyncReadThread");
  fs.workerState.store(kWorkerRunning, std::memory_order_release);
  fs.workerState.notify_all();
  for (;;) {
    AsyncReadSlot job;
    bool have = false;
    {
      SysLockGuard guard(&fs.ringLock);
      if (fs.readIndex != fs.writeIndex) {
        job = fs.ring[fs.readIndex];
        fs.readIndex = (fs.readIndex + 1) % kAsyncRingSlots;
        have = true;
      }
    }
    if (have) Serve(job);
    hal::CsEnter(&fs.event.section);
    if (RingEmpty() && fs.workerState.load(std::memory_order_acquire) == kWorkerRunning)
      hal::CondWait(&fs.event.cond, &fs.event.section, kFilesystemWorkerWaitMs);
    hal::CsLeave(&fs.event.section);
    if (fs.workerState.load(std::memory_order_acquire) != kWorkerRunning) break;
  }
  return 0;
}

}  // namespace

int32_t FileSystemStart() {
  FileSystemState& fs = Fs();
  std::fputs("//                                              //\n", stdout);
  std::fputs("// VelmarchFileSystem Init                      //\n", stdout);
  std::fflush(stdout);

  if (!fs.readBuffer.load(std::memory_order_acquire))
    fs.readBuffer.store(static_cast<uint8_t*>(MemAlloc(kFileReadBufferSize)), std::memory_order_release);
  if (!fs.scratch) fs.scratch = MemAlloc(kFileScratchSize);
  FileCacheReset();
  ResetRefusedFiles();

  fs.thread.store(hal::CurrentThreadId(), std::memory_order_release);
  FileThreadRoleRegister(kFileRoleMain, hal::CurrentThreadId());
  {
    SysLockGuard guard(&fs.ringLock);
    fs.writeIndex = 0;
    fs.readIndex = 0;
  }
  if (fs.worker == hal::kNoThread) {
    if (!fs.eventReady.load(std::memory_order_acquire)) {
      CondLockInit(&fs.event);
      fs.eventReady.store(true, std::memory_order_release);
    }
    fs.workerState.store(kWorkerNotRunning, std::memory_order_release);
    hal::ThreadOptions options;
    // The Windows figure (32 KiB) only sets the first commit there; the reserve stays the
    // default, so the default is the faithful size here.
    options.stack_size = 0;
    fs.worker = hal::StartThread(AsyncReadThread, nullptr, options);
    if (fs.worker == hal::kNoThread) {
      ErrorLog("Create Failure!!\n");
    } else {
      // The worker says it runs before it takes its first request.
      fs.workerState.wait(kWorkerNotRunning, std::memory_order_acquire);
    }
  }

  const AssetHooks* hooks = GetAssetHooks();
  if (hooks && hooks->start && !fs.assetsStarted) fs.assetsStarted = hooks->start();
  return 0;
}

int32_t FileSystemEnd() {
  FileSystemState& fs = Fs();
  const AssetHooks* hooks = GetAssetHooks();
  if (fs.assetsStarted && hooks && hooks->end) hooks->end();
  fs.assetsStarted = false;

  if (fs.worker != hal::kNoThread) {
    fs.workerState.store(kWorkerStop, std::memory_order_release);
    FilesystemWakeWorker();
    hal::WaitThreadEnd(fs.worker);
    fs.worker = hal::kNoThread;
  }
  // Deleted here rather than by the worker, so a late wake-up never meets a dead section.
  if (fs.eventReady.exchange(false, std::memory_order_acq_rel)) CondLockDelete(&fs.event);
  fs.workerState.store(kWorkerNotRunning, std::memory_order_release);

  MemFree(fs.scratch);
  fs.scratch = nullptr;
  MemFree(fs.readBuffer.exchange(nullptr, std::memory_order_acq_rel));
  SysLockDelete(&fs.plainFileLock);
  SysLockDelete(&fs.unpackLock);
  fs.thread.store(~0u, std::memory_order_release);
  return 0;
}

int32_t AsyncReadRequest(const char* name, void* destination, int64_t size, std::atomic<int32_t>* result,
                         AsyncReadCallback callback, void* user) {
  if (!name || std::strlen(name) > kPathSize - 1) {
    // A cut name would read another file.
    ErrorLog("AsyncReadRequest : name hen (%.64s)", name ? name : "(null)");
    return -1;
  }
  FileSystemState& fs = Fs();
  int32_t id = 0;
  for (uint32_t waits = 0;; ++waits) {
    {
      // The full test and the fill under one hold: two callers can never take the last slot.
      SysLockGuard guard(&fs.ringLock);
      if ((fs.writeIndex + 1) % kAsyncRingSlots != fs.readIndex) {
        id = fs.requestCounter;
        fs.requestCounter = (fs.requestCounter + 1) % kRequestIds;
        if (result) result->store(0, std::memory_order_relaxed);
        AsyncReadSlot& slot = fs.ring[fs.writeIndex];
        fs.writeIndex = (fs.writeIndex + 1) % kAsyncRingSlots;
        std::memcpy(slot.name, name, std::strlen(name) + 1);
        slot.destination = destination;
        slot.size = size;
        slot.result = result;
        slot.callback = callback;
        slot.user = user;
        slot.id = id;
        slot.role = FileThreadRoleOf(hal::CurrentThreadId());
        break;
      }
    }
    // Full: wait outside the lock so the worker can take a request.
    if (waits % kFullRingLogEvery == 0) ErrorLog("AsyncRead ... Waiting\n");
    hal::SleepMs(1);
  }
  FilesystemWakeWorker();
  return id;
}

int32_t AsyncReadCall(const char* tag, void (*job)(void*), void* argument) {
  struct Call {
    void (*job)(void*);
    void* argument;
  };
  // The call record lives on the heap until the worker has run it.
  auto* call = static_cast<Call*>(MemAlloc(sizeof(Call)));
  if (!call) return -1;
  *call = Call{job, argument};
  const int32_t id = AsyncReadRequest(
      tag, nullptr, 0, nullptr,
      [](const AsyncReadCompletion*, void* user) {
        auto* c = static_cast<Call*>(user);
        c->job(c->argument);
        MemFree(c);
      },
      call);
  if (id < 0) MemFree(call);
  return id;
}

bool FileSystemStarted() { return Fs().readBuffer.load(std::memory_order_acquire) != nullptr; }
SysLock* FileSystemLock() { return &Fs().fileSystemLock; }
SysLock* PlainFileLock() { return &Fs().plainFileLock; }
SysLock* UnpackLock() { return &Fs().unpackLock; }
uint8_t* FileSystemReadBuffer() { return Fs().readBuffer.load(std::memory_order_acquire); }
void* FileSystemScratchBlock() { return Fs().scratch; }
uint32_t FileSystemThreadId() { return Fs().thread.load(std::memory_order_acquire); }

bool FileThreadRoleRegister(int32_t role, uint32_t threadId) {
  FileSystemState& fs = Fs();
  SysLockGuard guard(&fs.fileSystemLock);
  for (FileThreadRoleEntry& entry : fs.threadRoles.entries) {
    if (entry.role != kFileRoleFree && entry.role != role) continue;
    entry.role = role;
    entry.thread = threadId;
    return true;
  }
  return false;
}

int32_t FileThreadRoleOf(uint32_t threadId) {
  FileSystemState& fs = Fs();
  SysLockGuard guard(&fs.fileSystemLock);
  for (const FileThreadRoleEntry& entry : fs.threadRoles.entries)
    if (entry.role != kFileRoleFree && entry.thread == threadId) return entry.role;
  return kFileRoleUnregistered;
}
