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

const PostedEventGroup* PostedEventQueue::Find(int32_t number) const {
  const PostedEventGroup* end = groups + groupCount;
  const PostedEventGroup* g = std::lower_bound(groups, end, number, [](const PostedEventGroup& group, int32_t n) {
    return static_cast<uint32_t>(group.number) < static_cast<uint32_t>(n);
  });
  return g != end && g->number == number ? g : nullptr;
}
