#include "sound/sound_request.h"

#include <cstring>

#include "hal/clock.h"
#include "libmisc/heap.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

bool IsWaiting(const SoundRequest* r) {
  return r->state == kSoundStateWaitingFile || r->state == kSoundStateWaitingCue;
}

// The ids of a play, 1 to 4 of them, include one of the given ones.
bool PlayCarriesAny(const SoundRequest* play, const int32_t* ids, int32_t count) {
  if (play->idCount < 1 || play->idCount > kSoundRequestIds) return false;
  for (int32_t i = 0; i < play->idCount; ++i)
    for (int32_t j = 0; j < count; ++j)
      if (play->ids[i] == ids[j]) return true;
  return false;
}

// Swaps the contents of two linked slots, leaving the links where they are.
void SwapContents(SoundRequest* a, SoundRequest* b) {
  SoundRequest* aNext = a->next;
  SoundRequest* aPrev = a->previous;
  SoundRequest* bNext = b->next;
  SoundRequest* bPrev = b->previous;
  SoundRequest t = *a;
  *a = *b;
  *b = t;
  a->next = aNext;
  a->previous = aPrev;
  b->next = bNext;
  b->previous = bPrev;
}

}  // namespace

bool SoundRequestQueue::Init(int32_t slotCount, const char* queueName, CondLock* wakeTarget) {
  Guard guard(mutex);
  slots = static_cast<SoundRequest*>(MemAlloc(sizeof(SoundRequest) * static_cast<size_t>(slotCount)));
  count = slots ? slotCount : 0;
  for (int32_t i = 0; i < count; ++i) {
    std::memset(&slots[i], 0, sizeof slots[i]);
    slots[i].free = 1;
  }
  head = tail = nullptr;
  cursor = 0;
  nextId = 1;
  wake = wakeTarget;
  std::memset(name, 0, sizeof name);
  std::strncpy(name, queueName ? queueName : "", sizeof name - 1);
  return slots != nullptr;
}

void SoundRequestQueue::Free() {
  Guard guard(mutex);
  if (slots) {
    for (int32_t i = 0; i < count; ++i) MemFree(slots[i].attached);
    MemFree(slots);
  }
  slots = nullptr;
  count = 0;
  head = tail = nullptr;
  cursor = 0;
}

uint32_t SoundRequestQueue::Post(const SoundRequest& request, uint32_t timeStamp) {
  Guard guard(mutex);
  if (!slots || count <= 0) return 0;
  SoundRequest* slot = nullptr;
  const int32_t start = cursor;
  do {
    SoundRequest* candidate = &slots[cursor];
    cursor = (cursor + 1) % count;
    if (candidate->free) {
      slot = candidate;
      break;
    }
  } while (cursor != start);
  if (!slot) return 0;

  *slot = request;
  slot->timeStamp = timeStamp;
  slot->free = 0;
  slot->cancelled = 0;
  slot->id = nextId;
  nextId = nextId == 0xFFFFFFFFu ? 1 : nextId + 1;
  slot->next = slot->previous = nullptr;

  if (!head) {
    head = tail = slot;
  } else if (slot->queuePriority > 0) {
    // Never ahead of the head: it may be the request its thread is working on.
    SoundRequest* at = head;
    while (at->next && at->next->queuePriority >= slot->queuePriority) at = at->next;
    slot->next = at->next;
    slot->previous = at;
    if (at->next) at->next->previous = slot;
    at->next = slot;
    while (tail->next) tail = tail->next;
  } else {
    slot->previous = tail;
    tail->next = slot;
    tail = slot;
  }
  CancelQueued(slot);
  if (wake) CondLockWake(wake);
  return slot->id;
}

int32_t SoundRequestQueue::CancelQueued(const SoundRequest* request) {
  int32_t cancelled = 0;
  if (request->type == kSoundReqStop && (request->p1 == 0 || request->p1 == 2)) {
    const bool all = request->p1 == 0;
    const int32_t n = request->idCount < kSoundRequestIds ? request->idCount : kSoundRequestIds;
    if (!all && n < 1) return 0;
    for (SoundRequest* r = request->previous; r; r = r->previous) {
      if (r->type != kSoundReqPlay || r->cancelled) continue;
      if (all || PlayCarriesAny(r, request->ids, n)) {
        r->cancelled = 1;
        ++cancelled;
      }
    }
  } else if (request->type == kSoundReqBgmSetVolume) {
    for (SoundRequest* r = request->previous; r && r->type == kSoundReqBgmSetVolume; r = r->previous) {
      if (r->p1 == request->p1 && !r->cancelled) {
        r->cancelled = 1;
        ++cancelled;
      }
    }
  }
  return cancelled;
}

uint32_t SoundRequestQueue::PeekHead(SoundRequest* copy) {
  Guard guard(mutex);
  if (!slots || !head) return 0;
  *copy = *head;
  return head->id;
}

void SoundRequestQueue::FinishHead(const SoundRequest& copy) {
  Guard guard(mutex);
  if (!slots || !head) return;
  SoundRequest* done = head;
  done->result = copy.result;
  done->state = copy.state;
  done->free = 1;
  MemFree(done->attached);
  done->attached = nullptr;
  head = done->next;
  if (head) head->previous = nullptr;
  else tail = nullptr;
  done->next = done->previous = nullptr;
}

bool SoundRequestQueue::YieldHead(const SoundRequest& copy) {
  Guard guard(mutex);
  if (!slots || !head) return false;
  head->result = copy.result;
  head->state = copy.state;
  if (!head->next || !IsWaiting(head)) return false;
  for (SoundRequest* r = head->next; r; r = r->next) {
    if (!IsWaiting(r)) {
      SwapContents(head, r);
      return true;
    }
  }
  // Every request waits: the oldest goes first.
  SoundRequest* oldest = head;
  uint32_t oldestAge = nextId - head->id;
  for (SoundRequest* r = head->next; r; r = r->next) {
    const uint32_t age = nextId - r->id;
    if (age > oldestAge) {
      oldest = r;
      oldestAge = age;
    }
  }
  if (oldest == head) return false;
  SwapContents(head, oldest);
  return true;
}

void SoundRequestQueue::UpdateQueued(uint32_t id, const SoundRequest& copy, int32_t which) {
  Guard guard(mutex);
  if (!slots) return;
  SoundRequest* target = nullptr;
  if (id == 0) {
    target = head;
  } else {
    for (SoundRequest* r = head; r; r = r->next)
      if (r->id == id) {
        target = r;
        break;
      }
  }
  if (!target) return;
  if (which & kSoundCopyResult) target->result = copy.result;
  if (which & kSoundCopyState) target->state = copy.state;
  if (which & kSoundCopyLoadResult) target->loadResult = copy.loadResult;
}

void SoundRequestQueue::SetLoadResult(uint32_t id, int32_t loadResult) {
  Guard guard(mutex);
  if (!slots) return;
  for (SoundRequest* r = head; r; r = r->next)
    if (r->id == id) {
      r->loadResult = loadResult;
      return;
    }
}

int32_t SoundRequestQueue::WaitResult(uint32_t id, const hal::Clock& clock) {
  if (id == 0) return -1;
  for (;;) {
    {
      Guard guard(mutex);
      if (!slots) return -1;
      const SoundRequest* found = nullptr;
      for (int32_t i = 0; i < count; ++i)
        if (slots[i].id == id) {
          found = &slots[i];
          break;
        }
      if (!found) return -1;
      if (found->free) return found->result;
    }
    clock.Sleep(1);
  }
}

bool SoundRequestQueue::HasQueuedPlay(int32_t id, bool* looping) {
  Guard guard(mutex);
  if (!slots) return false;
  bool found = false;
  for (const SoundRequest* r = head; r; r = r->next) {
    if (r->free || r->cancelled || r->type != kSoundReqPlay) continue;
    if (!PlayCarriesAny(r, &id, 1)) continue;
    found = true;
    if (r->p2) *looping = true;
  }
  return found;
}

int32_t SoundRequestQueue::QueuedCount() {
  Guard guard(mutex);
  int32_t n = 0;
  if (slots)
    for (const SoundRequest* r = head; r; r = r->next) ++n;
  return n;
}
