// The posted-event queue: numbers posted in one frame form the sorted table of the next, with
// one group per number, -1 dropped and the order unsigned; FindPostedEvent searches it.
#include "game/posted_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace posted_events_test {
namespace {

TEST(PostedEvents, PublishGroupsSortsUnsignedAndDropsMinusOne) {
  auto q = std::make_unique<PostedEventQueue>();
  for (int32_t n : {40, 7, -1, 40, -5, 7, 7, 0, -1}) ASSERT_TRUE(q->Post(n));
  EXPECT_EQ(FindPostedEvent(q.get(), 40), -1) << "not before the next frame";
  EXPECT_EQ(q->Publish(), 9);
  struct Want {
    int32_t number, count;
  } const want[] = {{0, 1}, {7, 3}, {40, 2}, {-5, 1}};  // -5 sorts as 0xFFFFFFFB
  ASSERT_EQ(q->groupCount, 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(q->groups[i].number, want[i].number) << i;
    EXPECT_EQ(q->groups[i].count, want[i].count) << i;
    EXPECT_EQ(FindPostedEvent(q.get(), want[i].number), i) << i;
    for (int32_t k = 0; k < q->groups[i].count; ++k) EXPECT_EQ(q->groups[i].entries[k].number, want[i].number);
  }
  for (int32_t n : {-1, 1, 8, 41, -6}) EXPECT_EQ(FindPostedEvent(q.get(), n), -1) << n;
  EXPECT_EQ(FindPostedEvent(nullptr, 7), -1);
  // Visible for exactly one published frame.
  EXPECT_EQ(q->Publish(), 0);
  EXPECT_EQ(FindPostedEvent(q.get(), 7), -1);
  EXPECT_EQ(q->Find(7), nullptr);
}

TEST(PostedEvents, AFullFrameDropsThePostAndKeepsTheRest) {
  auto q = std::make_unique<PostedEventQueue>();
  for (int32_t i = 0; i < kPostedEventCapacity; ++i) ASSERT_TRUE(q->Post(i % 3));
  EXPECT_FALSE(q->Post(99));
  EXPECT_EQ(q->Publish(), kPostedEventCapacity);
  EXPECT_EQ(FindPostedEvent(q.get(), 99), -1);
  ASSERT_EQ(q->groupCount, 3);
  EXPECT_EQ(q->groups[0].count + q->groups[1].count + q->groups[2].count, kPostedEventCapacity);
}

}  // namespace
}  // namespace posted_events_test
