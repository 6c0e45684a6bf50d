#include "game/backlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/fake_dialog_services.h"
#include "support/text_cat.h"

namespace {

class BacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
  }
  MessageLogEntry& Pending(int32_t k) { return log_->entries[kBacklogEntries + k]; }

  FakeDialogWorld world_;
  std::unique_ptr<MessageLog> log_;
};

// The queue as one table of steps: each row adds or pushes and checks the counters after.
TEST_F(BacklogTest, QueueAndLogCounters) {
  MessageLog* log = log_.get();
  // Three talk-window pages of one window and one push: one entry logged, two pending.
  log->newWindow = 1;
  AddBacklogMessage(log, "Ana", "one\\p", 2);
  AddBacklogMessage(log, "Ana", "two\\p", 2);
  AddBacklogMessage(log, "Ana", "three\\p", 2);
  EXPECT_EQ(log->pendingCount, 3);
  EXPECT_EQ(log->count, 0);
  BacklogPushEntry(log);
  EXPECT_EQ(log->count, 1);
  EXPECT_EQ(log->pendingCount, 2);
  EXPECT_STREQ(log->entries[0].text, "one\\p");
  EXPECT_EQ(log->entries[0].shown, 1);
  EXPECT_STREQ(Pending(0).text, "two\\p");

  // The 51st pending message drops the oldest pending one.
  BacklogClear(log);
  log->newWindow = 0;
  for (int32_t i = 0; i < 51; ++i) {
    const std::string text = "page " + std::to_string(i) + "\\p";
    AddBacklogMessage(log, "", text.c_str(), 2);
  }
  EXPECT_EQ(log->pendingCount, 50);
  EXPECT_STREQ(Pending(0).text, "page 1\\p");
  EXPECT_STREQ(Pending(49).text, "page 50\\p");
}

TEST_F(BacklogTest, FullLogDropsEntryZeroAndRenumbersTabs) {
  MessageLog* log = log_.get();
  for (int32_t i = 0; i < 1000; ++i) {
    const std::string text = Cat("m", i);
    AddBacklogMessage(log, "", text.c_str(), i % 2);
  }
  EXPECT_EQ(log->count, 1000);
  EXPECT_EQ(log->logIndex, 999);
  EXPECT_EQ(log->layouts[999].seq, 999);
  EXPECT_EQ(log->nextSeq[0], 999);
  // A notice written by its sender (kind 3) into the pending queue, then pushed.
  MessageLogEntry& notice = Pending(log->pendingCount);
  notice.kind = 3;
  std::strcpy(notice.text, "notice");
  ++log->pendingCount;
  BacklogPushEntry(log);
  EXPECT_EQ(log->count, 1000);
  EXPECT_STREQ(log->entries[0].text, "m1");
  EXPECT_EQ(log->layouts[0].seq, 0);
  EXPECT_EQ(log->layouts[998].seq, 998);
  EXPECT_STREQ(log->entries[999].text, "notice");
  EXPECT_EQ(log->layouts[999].seq, 0);  // first of the system tab
  EXPECT_EQ(log->pendingCount, 0);
}

TEST_F(BacklogTest, ComposesCodesAndJoinsPages) {
  MessageLog* log = log_.get();
  world_.flags[12] = 7;
  world_.items[3] = 42;
  struct Case {
    const char* in;
    int32_t kind;
    const char* stored;
  } cases[] = {
      {"flag #12X now", 0, "flag 7 now"},
      {"own #3N of it", 1, "own 42 of it"},
      {"ends\n\n", 0, "ends"},
      {"#5c colour", 0, "#5c colour"},
      {"page #12X\\p trailing", 2, "page 7\\p"},
  };
  for (const Case& c : cases) {
    BacklogClear(log);
    log->newWindow = 1;
    AddBacklogMessage(log, "", c.in, c.kind);
    const MessageLogEntry& e = c.kind == 2 ? Pending(0) : log->entries[0];
    EXPECT_STREQ(e.text, c.stored) << c.in;
  }
  // A page without "\p" joins the next page of the same window.
  BacklogClear(log);
  log->newWindow = 1;
  AddBacklogMessage(log, "", "first half", 2);
  AddBacklogMessage(log, "", "second\\p", 2);
  EXPECT_EQ(log->pendingCount, 1);
  EXPECT_STREQ(Pending(0).text, "first half\nsecond\\p");
  EXPECT_EQ(Pending(0).textLength, static_cast<int32_t>(std::strlen("first half\nsecond\\p")));
  EXPECT_EQ(Pending(1).kind, kBacklogEmptyKind);
}

TEST_F(BacklogTest, SuppressedPlaceIgnoresAdds) {
  MessageLog* log = log_.get();
  BacklogSetSuppress(log, true);
  AddBacklogMessage(log, "", "hidden", 0);
  AddBacklogMessage(log, "", "hidden\\p", 2);
  EXPECT_EQ(log->pendingCount, 0);
  EXPECT_EQ(log->count, 0);
  BacklogSetSuppress(log, false);
  AddBacklogMessage(log, "", "seen", 0);
  EXPECT_EQ(log->count, 1);
}

// A composed text over 767 bytes is cut on a sequence boundary and terminated.
TEST_F(BacklogTest, LongTextIsCutOnASequenceBoundary) {
  MessageLog* log = log_.get();
  std::string text = "a";
  while (text.size() < 1500) text += "\xE3\x81\x82";  // 3-byte sequences from byte 1 on
  AddBacklogMessage(log, "", text.c_str(), 0);
  const MessageLogEntry& e = log->entries[0];
  const size_t n = strnlen(e.text, kBacklogTextBytes);
  ASSERT_LT(n, static_cast<size_t>(kBacklogTextBytes));
  EXPECT_EQ(n, 766u);  // 1 + 255 whole sequences
  EXPECT_EQ(std::string(e.text), text.substr(0, 766));
  // Names likewise at 63 bytes.
  std::string name(62, 'n');
  name += "\xC3\xA9";
  AddBacklogMessage(log, name.c_str(), "x", 0);
  EXPECT_EQ(std::string(log->entries[1].speaker), std::string(62, 'n'));
}

TEST_F(BacklogTest, RestoreTreatsSaveDataAsUntrusted) {
  MessageLog* log = log_.get();
  auto saved = std::make_unique<MessageLogEntry[]>(kBacklogEntries);
  for (int32_t i = 0; i < kBacklogEntries; ++i) InitBacklogEntry(&saved[i]);
  const int32_t kinds[] = {0, 3, 4, 2, 99, 1};
  for (int32_t i = 0; i < 6; ++i) {
    saved[i].kind = kinds[i];
    saved[i].shown = 1;
    std::memset(saved[i].text, 'x', kBacklogTextBytes);      // no terminator
    std::memset(saved[i].speaker, 's', kBacklogNameBytes);   // no terminator
    saved[i].textLength = 100000;
  }
  saved[2].chatterType = 2;
  BacklogRestore(log, saved.get());
  EXPECT_EQ(log->logIndex, 6);
  EXPECT_EQ(log->count, 6);
  EXPECT_EQ(log->pendingCount, 0);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(strnlen(log->entries[i].text, kBacklogTextBytes), 767u);
    EXPECT_EQ(strnlen(log->entries[i].speaker, kBacklogNameBytes), 63u);
    EXPECT_EQ(log->entries[i].textLength, 767);
  }
  EXPECT_EQ(log->entries[4].kind, kBacklogEmptyKind);
  // Tabs: messages 0, 3(kind 2), 5 -> 0, 1, 2; notice 0; voice 0.
  EXPECT_EQ(log->layouts[0].seq, 0);
  EXPECT_EQ(log->layouts[3].seq, 1);
  EXPECT_EQ(log->layouts[5].seq, 2);
  EXPECT_EQ(log->layouts[1].seq, 0);
  EXPECT_EQ(log->layouts[2].seq, 0);
  EXPECT_EQ(log->nextSeq[0], 3);
  EXPECT_EQ(log->nextSeq[1], 1);
  EXPECT_EQ(log->nextSeq[2], 1);
  EXPECT_EQ(log->layouts[2].chatterType, 2);
  EXPECT_EQ(log->layouts[2].faceTex, -1);
  EXPECT_EQ(log->layouts[1].height, 65.0f);
  EXPECT_EQ(log->layouts[2].height, 100.0f);
}

}  // namespace
