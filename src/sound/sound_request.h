// The request record every change to the sound engine travels in, and the engine's two queues
// of them. Any thread posts; the owning thread (SE or BGM) takes the head, works on a private
// copy and finishes it, leaves it at the head, or lets later requests pass.
#pragma once
#include <cstdint>
#include <mutex>

#include "libmisc/syslock.h"

namespace hal {
class Clock;
}

// Request types.
enum SoundRequestType : int32_t {
  kSoundReqCreateEngine = 1,
  kSoundReqLoad = 3,
  kSoundReqPlay = 4,
  kSoundReqStop = 5,
  kSoundReqSetVolume = 8,
  kSoundReqSet3D = 10,
  kSoundReqBgmPlayOne = 14,
  kSoundReqBgmPlayGroup = 15,
  kSoundReqBgmFadeOut = 16,
  kSoundReqBgmPause = 17,
  kSoundReqBgmSetVolume = 18,
  // The voice language changes on the SE thread, which owns the voices and the data it drops.
  kSoundReqVoiceLanguage = 19,
};

// The state of a load or play request.
enum SoundRequestState : int32_t {
  kSoundStateNew = 0,
  kSoundStateReady = 1,
  kSoundStateFailed = 2,
  kSoundStateWaitingFile = 3,
  kSoundStateWaitingCue = 4,
};
// Load results.
constexpr int32_t kSoundLoadLoading = 1;
constexpr int32_t kSoundLoadReady = 2;
constexpr int32_t kSoundLoadFailed = 3;

constexpr int32_t kSoundNameSize = 260;
constexpr int32_t kSoundRequestIds = 4;
constexpr int32_t kSoundEnvelopePoints = 4;

struct SoundEnvelopePoint {
  int32_t durationMs;  // negative: a share of what the others leave of the sound's length
  float level;
};

struct SoundRequest {
  int32_t type;
  char name[kSoundNameSize];
  int32_t p1, p2, p3, p4, p5, p6, p7, p8, p9, p10;
  float f1, f2, f3, f4, f5, f6, f7, f8, f9;
  void* attached;  // a MemAlloc block the request owns; freed when it is finished
  int32_t ids[kSoundRequestIds];
  int32_t idCount;
  int32_t queuePriority;  // 0 appends; above 0 goes ahead of lower priorities
  uint8_t callbackSource[32];
  SoundEnvelopePoint envelope[kSoundEnvelopePoints];
  int32_t envelopeCount;
  uint32_t timeStamp;  // microseconds when posted (low 32 bits)
  uint32_t id;
  int32_t result;
  uint8_t free;
  uint8_t cancelled;
  int32_t state;
  int32_t loadResult;
  SoundRequest* next;
  SoundRequest* previous;
};

// UpdateQueued's choice of fields.
constexpr int32_t kSoundCopyResult = 1;
constexpr int32_t kSoundCopyState = 2;
constexpr int32_t kSoundCopyLoadResult = 4;

// The slots are allocated once; the list orders those in use. Every operation holds the mutex
// for its whole run. Once Free has run every operation finds no array and answers as for an
// empty queue, so a caller racing the engine's shutdown never touches freed memory.
struct SoundRequestQueue {
  SoundRequest* slots = nullptr;
  int32_t count = 0;
  SoundRequest* head = nullptr;
  SoundRequest* tail = nullptr;
  int32_t cursor = 0;
  uint32_t nextId = 1;
  std::mutex mutex;
  CondLock* wake = nullptr;
  char name[16] = {};

  // False when the slots cannot be had.
  bool Init(int32_t slotCount, const char* queueName, CondLock* wakeTarget);
  // Frees the slot array under the mutex.
  void Free();

  // The request copied into a free slot and linked by its queue priority, queued requests it
  // supersedes cancelled, the owner woken. The id, or 0 when no slot is free (or no array).
  uint32_t Post(const SoundRequest& request, uint32_t timeStamp);
  // Caller holds the mutex. Cancels the requests ahead of the new one that it supersedes.
  int32_t CancelQueued(const SoundRequest* request);
  // The head copied out: its id, 0 when the list is empty.
  uint32_t PeekHead(SoundRequest* copy);
  void FinishHead(const SoundRequest& copy);
  // True when another request was swapped to the head.
  bool YieldHead(const SoundRequest& copy);
  // id 0: the head. which: kSoundCopy* bits.
  void UpdateQueued(uint32_t id, const SoundRequest& copy, int32_t which);
  // The load result of the first queued request with this id (the cue it waited for is done).
  void SetLoadResult(uint32_t id, int32_t loadResult);
  // The result of a finished request, waiting (1 ms sleeps on the clock) while it is queued;
  // -1 for id 0, an id no slot holds, or once the array is gone.
  int32_t WaitResult(uint32_t id, const hal::Clock& clock);
  // Whether a queued, uncancelled play carries the id; *looping is set when one loops.
  bool HasQueuedPlay(int32_t id, bool* looping);
  // Requests in the list (tests and the turn's look-ahead).
  int32_t QueuedCount();
};
