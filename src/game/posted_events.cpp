#include "game/posted_events.h"

#include <algorithm>

bool PostedEventQueue::Post(int32_t number) {
  SysLockGuard guard(&lock);
  if (pendingCount >= kPostedEventCapacity) return false;
  pending[pendingCount++] = PostedEvent{number, 0};
  return true;
}

int32_t PostedEventQueue::Publish() {
  frameCounter = frameCounter >= 0x3FFFFFFEu ? 0 : frameCounter + 1;
  SysLockGuard guard(&lock);
  const int32_t n = pendingCount;
  pendingCount = 0;
  groupCount = 0;
  if (n == 0) return 0;
  std::copy(pending, pending + n, published);
  // Compared as unsigned values, so that -1 (no event) sorts last.
  std::stable_sort(published, published + n, [](const PostedEvent& a, const PostedEvent& b) {
    return static_cast<uint32_t>(a.number) < static_cast<uint32_t>(b.number);
  });
  for (int32_t i = 0; i < n;) {
    int32_t j = i;
    while (j < n && published[j].number == published[i].number) ++j;
    if (published[i].number != kPostedEventNone) groups[groupCount++] = PostedEventGroup{published[i].number, j - i, published + i};
    i = j;
  }
  return n;
}

int32_t FindPostedEvent(const PostedEventQueue* queue, int32_t number) {
  if (!queue) return -1;
  // The table is sorted as unsigned numbers.
  int32_t lo = 0, hi = queue->groupCount;
  const auto key = static_cast<uint32_t>(number);
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (static_cast<uint32_t>(queue->groups[mid].number) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < queue->groupCount && queue->groups[lo].number == number ? lo : -1;
}

const PostedEventGroup* PostedEventQueue::Find(int32_t number) const {
  const int32_t i = FindPostedEvent(this, number);
  return i >= 0 ? groups + i : nullptr;
}
