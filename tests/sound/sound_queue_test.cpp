// The request queue without threads: ordering, cancelling, hand-over and waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/sound_engine.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"

namespace {

SoundRequest Req(int32_t type, int32_t queuePriority, int32_t p1 = 0) {
  SoundRequest r{};
  r.type = type;
  r.queuePriority = queuePriority;
  r.p1 = p1;
  return r;
}

SoundRequest PlayWithIds(std::initializer_list<int32_t> ids, int32_t loop = 0) {
  SoundRequest r = Req(kSoundReqPlay, 1);
  for (int32_t id : ids) r.ids[r.idCount++] = id;
  r.p2 = loop;
  return r;
}

class SoundQueue : public testing::Test {
 protected:
  void SetUp() override {
    CondLockInit(&wake_);
    ASSERT_TRUE(queue_.Init(16, "SE", &wake_));
  }
  void TearDown() override {
    queue_.Free();
    CondLockDelete(&wake_);
  }
  // The list from the head: type, p1 and cancelled flag of each request.
  std::vector<std::string> List() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> guard(queue_.mutex);
    for (const SoundRequest* r = queue_.head; r; r = r->next)
      out.push_back(std::to_string(r->type) + ":" + std::to_string(r->p1) + (r->cancelled ? "x" : ""));
    return out;
  }
  CondLock wake_{};
  SoundRequestQueue queue_;
};

using Names = std::vector<std::string>;

// Each scenario posts its requests in order and reads the list back from the head.
TEST_F(SoundQueue, PostingOrdersAndCancelsByScenario) {
  struct Scenario {
    const char* what;
    std::vector<SoundRequest> posts;
    Names expected;
  };
  SoundRequest stopAll = Req(kSoundReqStop, 1, 0);
  SoundRequest stopIds = Req(kSoundReqStop, 1, 2);
  stopIds.ids[0] = 7;
  stopIds.idCount = 1;
  SoundRequest stopName = Req(kSoundReqStop, 1, 1);
  std::strcpy(stopName.name, "se001");
  SoundRequest play7 = PlayWithIds({3, 7});
  play7.p1 = 70;
  SoundRequest play8 = PlayWithIds({8});
  play8.p1 = 80;
  const Scenario scenarios[] = {
      {"priority: ahead of lower ones, behind equal ones, never before the head",
       {Req(kSoundReqLoad, 0, 1), Req(kSoundReqPlay, 1, 2), Req(kSoundReqPlay, 1, 3), Req(kSoundReqCreateEngine, 2, 4),
        Req(kSoundReqLoad, 0, 5)},
       {"3:1", "1:4", "4:2", "4:3", "3:5"}},
      {"a stop of all cancels every queued play, not loads",
       {Req(kSoundReqLoad, 0, 1), PlayWithIds({1}), PlayWithIds({2}), stopAll},
       {"3:1", "4:0x", "4:0x", "5:0"}},
      {"a stop by ids cancels only plays that carry one",
       {Req(kSoundReqLoad, 0, 1), play7, play8, stopIds},
       {"3:1", "4:70x", "4:80", "5:2"}},
      {"a stop by name cancels nothing",
       {Req(kSoundReqLoad, 0, 1), PlayWithIds({1}), stopName},
       {"3:1", "4:0", "5:1"}},
      {"a music volume request replaces the queued one of its channel, back to the first other type",
       {Req(kSoundReqBgmSetVolume, 0, 2), Req(kSoundReqBgmPause, 0, 2), Req(kSoundReqBgmSetVolume, 0, 2),
        Req(kSoundReqBgmSetVolume, 0, 3), Req(kSoundReqBgmSetVolume, 0, 2)},
       {"18:2", "17:2", "18:2x", "18:3", "18:2"}},
  };
  for (const Scenario& s : scenarios) {
    TearDown();
    SetUp();
    for (const SoundRequest& r : s.posts) EXPECT_NE(queue_.Post(r, 0), 0u) << s.what;
    EXPECT_EQ(List(), s.expected) << s.what;
  }
}

TEST_F(SoundQueue, FinishedHeadKeepsItsIdAndResultForWaiters) {
  FakeClock clock(0, 0);
  const uint32_t id = queue_.Post(Req(kSoundReqLoad, 0), 0);
  SoundRequest copy;
  ASSERT_EQ(queue_.PeekHead(&copy), id);
  copy.result = 42;
  queue_.FinishHead(copy);
  EXPECT_EQ(queue_.QueuedCount(), 0);
  EXPECT_EQ(queue_.WaitResult(id, clock), 42);
  EXPECT_EQ(queue_.WaitResult(0, clock), -1);
  EXPECT_EQ(queue_.WaitResult(id + 100, clock), -1);
  EXPECT_TRUE(clock.Sleeps().empty());
  // Once the slot array is gone a waiter is answered at once, and nothing can be posted.
  queue_.Free();
  EXPECT_EQ(queue_.WaitResult(id, clock), -1);
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 0u);
  SoundRequest none;
  EXPECT_EQ(queue_.PeekHead(&none), 0u);
}

TEST_F(SoundQueue, WaitingHeadLetsRunnableRequestsPassAndWaitersTakeTurnsOldestFirst) {
  // Three plays: the first two wait for their files, the third can run.
  for (int32_t n = 1; n <= 3; ++n) queue_.Post(Req(kSoundReqPlay, 1, n), 0);
  SoundRequest head;
  queue_.PeekHead(&head);
  head.state = kSoundStateWaitingFile;
  queue_.UpdateQueued(0, head, kSoundCopyState);
  {
    std::lock_guard<std::mutex> guard(queue_.mutex);
    queue_.head->next->state = kSoundStateWaitingCue;
  }
  EXPECT_TRUE(queue_.YieldHead(head));
  EXPECT_EQ(List(), (Names{"4:3", "4:2", "4:1"}));

  // The runnable one finishes; both left wait: the oldest (1) comes to the head.
  queue_.PeekHead(&head);
  queue_.FinishHead(head);
  queue_.PeekHead(&head);
  EXPECT_EQ(head.p1, 2);
  EXPECT_TRUE(queue_.YieldHead(head));
  EXPECT_EQ(List(), (Names{"4:1", "4:2"}));
  // Already the oldest at the head: no swap.
  queue_.PeekHead(&head);
  EXPECT_FALSE(queue_.YieldHead(head));
}

TEST_F(SoundQueue, FullQueueRefusesAndIdsSkipZero) {
  TearDown();
  CondLockInit(&wake_);
  ASSERT_TRUE(queue_.Init(3, "SE", &wake_));
  queue_.nextId = 0xFFFFFFFEu;
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 0xFFFFFFFEu);
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 0xFFFFFFFFu);
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 1u);
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 0u);  // full
  SoundRequest head;
  queue_.PeekHead(&head);
  queue_.FinishHead(head);
  EXPECT_EQ(queue_.Post(Req(kSoundReqLoad, 0), 0), 2u);  // the freed slot is reused
}

class SoundCalls : public testing::Test {
 protected:
  void SetUp() override {
    ConfigureTestSound(&sound_, &clock_);
    ASSERT_TRUE(sound_.Init());
  }
  FakeClock clock_{1000000, 0};
  CSound sound_;
};

TEST_F(SoundCalls, IsPlayingSeesQueuedPlaysAndTheirLoopFlag) {
  const int32_t id = 0x1234;
  EXPECT_EQ(sound_.IsPlaying(&id), 0);
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  play.ids[0] = id;
  play.idCount = 1;
  EXPECT_NE(sound_.Play(play), 0u);
  EXPECT_EQ(sound_.IsPlaying(&id), 1);
  play.loop = 1;
  sound_.Play(play);
  EXPECT_EQ(sound_.IsPlaying(&id), 2);
  // A stop by its id cancels both: they no longer count.
  SoundRequest stop{};
  stop.type = kSoundReqStop;
  stop.p1 = 2;
  stop.ids[0] = id;
  stop.idCount = 1;
  stop.queuePriority = 1;
  sound_.PostRequest(sound_.seQueue, stop);
  EXPECT_EQ(sound_.IsPlaying(&id), 0);
}

TEST_F(SoundCalls, PlayRefusesAVoiceHandleAndAFullQueue) {
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  play.voiceHandle = 3;
  EXPECT_EQ(sound_.Play(play), 0u);
  play.voiceHandle = -1;
  for (int32_t i = 0; i < kSeQueueSlots; ++i) ASSERT_NE(sound_.Play(play), 0u) << i;
  EXPECT_EQ(sound_.Play(play), 0u);
  EXPECT_EQ(sound_.LoadByName("se002", 0), -1);
}

TEST_F(SoundCalls, LevelHistoryGivesAtMostFiftyNewestLevels) {
  float out[50];
  float span = -1.0f;
  int32_t count = -1;
  EXPECT_EQ(sound_.GetLevelHistory(out, &span, &count, 0), 0.0f);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(span, 0.0f);
  // 70 entries, the newest at full scale, the one before it at -35 dB.
  for (int32_t i = 0; i < 70; ++i) sound_.levels.rings[0][i] = 0.5f;
  sound_.levels.rings[0][68] = 0.0177828f;
  sound_.levels.rings[0][69] = 1.0f;
  sound_.levels.writeIndex = 70;
  sound_.levels.count = 70;
  EXPECT_FLOAT_EQ(sound_.GetLevelHistory(out, &span, &count, 0), 1.0f);
  EXPECT_EQ(count, 50);
  EXPECT_FLOAT_EQ(span, 500.0f);
  EXPECT_NEAR(out[1], 0.0f, 1e-4f);
  EXPECT_NEAR(out[2], 1.0f - 0.30103f * 0.5714286f, 1e-4f);  // 0.5 is -6 dB
  // Without an output array only the newest level is given.
  EXPECT_FLOAT_EQ(sound_.GetLevelHistory(nullptr, nullptr, &count, 0), 1.0f);
  EXPECT_EQ(count, 0);
}

TEST_F(SoundCalls, TheSeTurnFinishesUnknownAndCancelledRequests) {
  SoundRequest odd{};
  odd.type = 99;
  const uint32_t oddId = sound_.PostRequest(sound_.seQueue, odd);
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  const uint32_t playId = sound_.Play(play);
  SoundRequest stopAll{};
  stopAll.type = kSoundReqStop;
  stopAll.queuePriority = 1;
  sound_.PostRequest(sound_.seQueue, stopAll);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(sound_.SeTurn());
  EXPECT_FALSE(sound_.SeTurn());
  EXPECT_EQ(sound_.seQueue.WaitResult(oddId, clock_), 0);
  EXPECT_EQ(sound_.seQueue.WaitResult(playId, clock_), 0);  // cancelled: never ran
}

TEST_F(SoundCalls, MusicRequestsAreFinishedWithResultZeroUntilStreamsExist) {
  EXPECT_EQ(sound_.StopBgm(3, 500), 1);
  EXPECT_EQ(sound_.PauseBgm(17), 0);
  EXPECT_EQ(sound_.PauseBgm(3), 1);
  BgmGroupSetup setup;
  setup.Reset();
  EXPECT_EQ(sound_.PlayBgmGroup(setup), 0);  // no items
  setup.itemCount = 2;
  std::strcpy(setup.items[0].path, "bgm/a.ogg");
  std::strcpy(setup.items[1].path, "bgm/b.ogg");
  EXPECT_EQ(sound_.PlayBgmGroup(setup), 0);  // both on channel 0
  setup.items[1].channel = 1;
  EXPECT_EQ(sound_.PlayBgmGroup(setup), 1);
  EXPECT_EQ(sound_.bgmQueue.QueuedCount(), 3);
  while (sound_.BgmTurn()) {
  }
  EXPECT_EQ(sound_.bgmQueue.QueuedCount(), 0);
  EXPECT_FALSE(sound_.IsStreamActive(0));
}

TEST_F(SoundCalls, AfterShutdownEveryCallIsNotAvailable) {
  sound_.Shutdown();
  const int32_t id = 5;
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  EXPECT_EQ(sound_.Play(play), 0u);
  EXPECT_EQ(sound_.LoadByName("se001", 0), -1);
  EXPECT_EQ(sound_.SetVolumeById(id, 1.0f), 0);
  EXPECT_EQ(sound_.IsPlaying(&id), 0);
  EXPECT_EQ(sound_.CountActiveVoices(), -1);
  EXPECT_EQ(sound_.CountVoicesByName("se001"), -1);
  EXPECT_EQ(sound_.StopBgm(0, 0), 0);
  EXPECT_EQ(sound_.StopMovieStream(), 0);
  // A poster that read the flag just before it dropped finds no array: nothing is written.
  EXPECT_EQ(sound_.PostRequest(sound_.seQueue, SoundRequest{}), 0u);
  EXPECT_EQ(sound_.seQueue.WaitResult(1, clock_), -1);
  EXPECT_EQ(sound_.Shutdown(), 1);
}

TEST_F(SoundCalls, VoiceLanguageChangesOnTheSeThreadInItsPlaceInTheQueue) {
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  SoundRequest load{};
  load.type = kSoundReqLoad;
  sound_.PostRequest(sound_.seQueue, load);  // priority 0: stays behind
  sound_.SetVoiceLanguage(1);
  sound_.Play(play);  // priority 1: after the language change
  EXPECT_EQ(sound_.voiceLanguage, 0);  // nothing changes on the caller's thread
  std::vector<int32_t> types;
  {
    std::lock_guard<std::mutex> guard(sound_.seQueue.mutex);
    for (const SoundRequest* r = sound_.seQueue.head; r; r = r->next) types.push_back(r->type);
  }
  EXPECT_EQ(types, (std::vector<int32_t>{kSoundReqLoad, kSoundReqVoiceLanguage, kSoundReqPlay}));
  while (sound_.SeTurn()) {
  }
  EXPECT_EQ(sound_.voiceLanguage, 1);
}

}  // namespace
