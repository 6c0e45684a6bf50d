// A command cue: a fixed table of commands that callers on any thread push and one consumer
// executes in push order. Callers may wait for a command's result by its id. The asset manager
// runs its mount, unmount and load commands through one.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

struct CommandCue;

struct CueEntry {
  uint32_t id;       // 0 never names a command
  int32_t kind;
  int32_t result;
  uint8_t free;      // 1 free or finished, 0 pending
  int32_t prev;      // pending list, oldest first; -1 none
  int32_t next;
  void* request;     // the caller's request block, released by the cue when finished
};

// A consumer's copy of the oldest pending command.
struct CueCommand {
  uint32_t id;
  int32_t kind;
  void* request;
  int32_t entry;
};

using CueFreeFn = void (*)(void* request);
using CueNotifyFn = void (*)(CommandCue* cue);

struct CommandCue {
  SysLock lock;
  CueFreeFn freeRequest;  // frees what a request owns; the cue frees the request itself
  CueNotifyFn onPush;     // wakes the consumer
  CueNotifyFn onPop;
  CueEntry* entries;
  int32_t entryCount;
  int32_t searchIndex;
  int32_t head;
  int32_t tail;
  uint32_t nextId;
  uint32_t timeoutMs;     // a push into a full cue gives up after this long; 0 never
  std::atomic<uint32_t> finished;  // bumped at each finish: waiters sleep on it
  char name[16];
};

constexpr int32_t kCueEntries = 256;

// Null when out of memory. Requests are blocks of the general heap (MemAlloc).
CommandCue* CueCreate(const char* name, int32_t entryCount, CueFreeFn freeRequest, CueNotifyFn onPush,
                      uint32_t timeoutMs);
// Frees the requests still queued (free callback first), the entries and the cue.
void CueDestroy(CommandCue* cue);

// The command's id. A full cue is retried every 4 ms with a log line; after the time-out the
// push gives up and returns 0 (the request stays the caller's).
uint32_t CuePush(CommandCue* cue, int32_t kind, void* request);
// The command's result once it has finished; -1 when no pending or finished entry has the id.
int32_t CueWait(CommandCue* cue, uint32_t id);

// The consumer's side: a copy of the oldest pending command, which stays pending until
// CueFinish releases its request, records the result and unlinks it.
bool CueTakeHead(CommandCue* cue, CueCommand* out);
void CueFinish(CommandCue* cue, const CueCommand& command, int32_t result);
bool CueHasPending(CommandCue* cue);
