// The posted-event queue: scripts and field objects post event numbers during a frame (from any
// thread); once a frame the numbers become a table sorted by number, which code reads during
// the next frame. A number is visible for exactly one published frame.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

constexpr int32_t kPostedEventCapacity = 512;  // entries one frame can post
constexpr int32_t kPostedEventNone = -1;       // sorts last and gets no group

struct PostedEvent {
  int32_t number;
  int32_t value;  // 0
};

// One run of equal numbers in the published table.
struct PostedEventGroup {
  int32_t number;
  int32_t count;
  const PostedEvent* entries;
};

struct PostedEventQueue {
  SysLock lock{};  // posting and publishing
  PostedEvent pending[kPostedEventCapacity] = {};
  int32_t pendingCount = 0;
  uint32_t frameCounter = 0;
  PostedEvent published[kPostedEventCapacity] = {};
  PostedEventGroup groups[kPostedEventCapacity] = {};
  int32_t groupCount = 0;

  PostedEventQueue() = default;
  PostedEventQueue(const PostedEventQueue&) = delete;
  PostedEventQueue& operator=(const PostedEventQueue&) = delete;
  ~PostedEventQueue() { SysLockDelete(&lock); }

  // False when this frame's entries are used up: the number is dropped.
  bool Post(int32_t number);
  // Once a frame: the pending numbers become the table. The number of entries published.
  int32_t Publish();
  // The published run of that number, or null.
  const PostedEventGroup* Find(int32_t number) const;
};

// The binary search of the published table: the index of the group of that number, or -1.
int32_t FindPostedEvent(const PostedEventQueue* queue, int32_t number);
