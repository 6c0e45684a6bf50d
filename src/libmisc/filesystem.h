// File-system start and end, its shared locks and buffers, and the asynchronous read thread:
// one worker that reads whole files for callers queued in a ring of 32 slots.
#pragma once
#include <atomic>
#include <cstdint>

struct SysLock;

constexpr int32_t kFileReadBufferSize = 524288;
constexpr int32_t kFileScratchSize = 307200;
constexpr int32_t kAsyncRingSlots = 32;

// Returns 0. Prints the file-system banner, starts the read worker and the asset manager.
int32_t FileSystemStart();
// Returns 0. Ends the asset manager and the worker (requests still queued are not served),
// then frees the buffers.
int32_t FileSystemEnd();

struct AsyncReadCompletion {
  int32_t success;  // 1 or 0
  int32_t id;
  int64_t bytes;
};
using AsyncReadCallback = void (*)(const AsyncReadCompletion* completion, void* user);

// Queues a whole-file read: size bytes of the named file into destination. The result word,
// when given, is 0 once queued and becomes 1 (done) or -1 (failed) with release ordering, so a
// poller that reads it with acquire ordering sees the bytes. The callback runs on the worker.
// Waits while the ring is full. Returns the request id (0-1023), or -1 for a missing or
// over-long name (nothing queued, the result word untouched).
int32_t AsyncReadRequest(const char* name, void* destination, int64_t size, std::atomic<int32_t>* result,
                         AsyncReadCallback callback, void* user);
// Queues a call of job(argument) on the read worker, with no file to read (a tag names it in the
// ring). The request id, or -1 when the call record cannot be made.
int32_t AsyncReadCall(const char* tag, void (*job)(void*), void* argument);

// Shared state for the file API, the cache and the unpacker.
bool FileSystemStarted();           // the read buffer is there
SysLock* FileSystemLock();          // the FileCache tables
SysLock* PlainFileLock();           // disk access of the locked source kinds
SysLock* UnpackLock();              // ExecUnpack and its read buffer
uint8_t* FileSystemReadBuffer();    // kFileReadBufferSize bytes, or null before the start
void* FileSystemScratchBlock();     // kFileScratchSize bytes lent to the model code
uint32_t FileSystemThreadId();      // the thread that started the file system; ~0u before

// Which worker a thread is, as the asynchronous reads tag their requests: four (role, thread)
// pairs under the file-system lock. The main thread holds kFileRoleMain from the file-system
// start; the sound engine registers its SE and SE load threads.
constexpr int32_t kFileThreadRoles = 4;
constexpr int32_t kFileRoleFree = -1;
constexpr int32_t kFileRoleUnregistered = -3;
constexpr int32_t kFileRoleMain = -4;
constexpr int32_t kFileRoleSoundSe = -7;
constexpr int32_t kFileRoleSoundSeLoad = -8;
struct FileThreadRoleEntry {
  int32_t role = kFileRoleFree;
  uint32_t thread = ~0u;
};
struct FileThreadRoleTable {
  FileThreadRoleEntry entries[kFileThreadRoles];
};
// Takes the first pair that is free or already has the role; false when all four hold others.
bool FileThreadRoleRegister(int32_t role, uint32_t threadId);
// The role of a thread, kFileRoleUnregistered when it has none.
int32_t FileThreadRoleOf(uint32_t threadId);
