// The script key-animation pool and its create, set and release commands.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/context_services.h"
#include "game/key_anime_commands.h"
#include "game/key_animes.h"
#include "libmisc/syslock.h"
#include "model/node_anim.h"
#include "script/script_machine.h"
#include "support/capture.h"

namespace key_animes_test {
namespace {

class KeyAnimesTest : public testing::Test {
 protected:
  void SetUp() override { CreateGamePool(kPoolScrKeyAni); }
  void TearDown() override {
    ClearAllKeyAnimes();
    TCMemMgr::Release(&GamePool(kPoolScrKeyAni));
  }
};

struct Statement {
  ScriptRunState run{};
  ScriptArg args[16]{};
  int32_t done = 0;

  void Int(int32_t i, int32_t v) { args[i].value = ScriptValue{0.0f, v, 0}; }
  void Float(int32_t i, float v) { args[i].value = ScriptValue{v, 0, 1}; }
  void Run(ScriptHandler handler) {
    done = 0;
    handler(nullptr, &done, nullptr, &run, nullptr, args, nullptr);
  }
  void Create(int32_t key, int32_t capacity) {
    *this = Statement{run};
    Int(0, key);
    Int(1, capacity);
    Run(KeyAnimeCreate);
  }
  // A key with value (x, y, z, w) and zero tangents.
  void Set(int32_t t, float x, float y, float z, float w) {
    ScriptRunState kept = run;
    *this = Statement{kept};
    Int(0, t);
    Float(1, x);
    Float(2, y);
    Float(3, z);
    Float(4, w);
    Run(KeyAnimeSet);
  }
  void Release(int32_t key) {
    *this = Statement{run};
    Int(0, key);
    Run(KeyAnimeRelease);
  }
};

TEST_F(KeyAnimesTest, FindsTheFirstObjectOfAKeyAndReleaseRemovesOnlyIt) {
  ScrKeyAnime* one = CreateKeyAnime(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->trackCount, 1);
  CreateKeyAnime(2);
  CKeyTrack* two = FindKeyAnime(2);
  Statement s;
  s.Release(1);
  EXPECT_EQ(s.done, 1);
  EXPECT_EQ(s.run.cont, 1);
  EXPECT_EQ(FindKeyAnime(1), nullptr);
  EXPECT_EQ(FindKeyAnime(2), two);

  ScrKeyAnime* first = CreateKeyAnime(5);
  ScrKeyAnime* second = CreateKeyAnime(5);
  EXPECT_EQ(FindKeyAnime(5), first->tracks);
  CKeyTrack* secondTrack = second->tracks;
  s.Release(5);
  EXPECT_EQ(FindKeyAnime(5), secondTrack);
  EXPECT_EQ(KeyAnimeCount(), 2);
  s.Release(77);  // no object: nothing
  EXPECT_EQ(KeyAnimeCount(), 2);
  // A cleared object is still held but no longer found.
  ClearKeyAnimes(second);
  EXPECT_EQ(FindKeyAnime(5), nullptr);
  EXPECT_EQ(KeyAnimeCount(), 2);
}

TEST_F(KeyAnimesTest, TheSixtyFifthCreateIsRefusedAndLogged) {
  for (int32_t i = 0; i < 64; ++i) ASSERT_NE(CreateKeyAnime(i), nullptr) << i;
  ScrKeyAnime* extra = reinterpret_cast<ScrKeyAnime*>(1);
  const std::string log = CaptureStdout([&] { extra = CreateKeyAnime(100); });
  EXPECT_EQ(extra, nullptr);
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 65.\n"), std::string::npos) << log;
  EXPECT_EQ(KeyAnimeCount(), 64);
  // The command goes on with the object that already has the key.
  Statement s;
  s.Create(3, 0);
  EXPECT_EQ(s.run.keptValue, 3);
  EXPECT_EQ(s.run.keptPointer, FindKeyAnime(3));
  s.Create(100, 0);
  EXPECT_EQ(s.run.keptPointer, nullptr);
  ClearAllKeyAnimes();
  EXPECT_EQ(KeyAnimeCount(), 0);
}

TEST_F(KeyAnimesTest, SetInsertsKeysInFrameOrderAndReplacesAKeyAtTheSameTime) {
  Statement s;
  s.Create(7, 20);
  CKeyTrack* track = FindKeyAnime(7);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->capacity, 24);
  s.Set(30, 3, 0, 0, 0);
  s.Set(10, 1, 0, 0, 0);
  s.Set(10, 2, 5, 6, 7);
  EXPECT_EQ(s.done, 1);
  ASSERT_EQ(track->count, 2);
  EXPECT_EQ(track->keys[0].frame, 10);
  EXPECT_EQ(track->keys[0].value.x, 2.0f);
  EXPECT_EQ(track->keys[0].value.w, 7.0f);
  EXPECT_EQ(track->keys[0].mode, kKeyHermite);
  EXPECT_EQ(track->keys[1].frame, 30);
  const KeyAnimeSample sample = SampleKeyAnime(7, 30.0f);
  EXPECT_TRUE(sample.found && sample.hasKeys);
  EXPECT_EQ(sample.end, 30.0f);
  EXPECT_NEAR(sample.value.x, 3.0f, 1e-5f);
}

// The set statement must not write through the track its create kept once the object is gone.
TEST_F(KeyAnimesTest, SetAfterTheObjectWasFreedInsertsNothing) {
  Statement s;
  s.Create(9, 0);
  ASSERT_NE(s.run.keptPointer, nullptr);
  Statement other;
  other.Release(9);
  s.Set(0, 1, 2, 3, 4);
  EXPECT_EQ(s.done, 1);
  EXPECT_EQ(s.run.keptPointer, nullptr);
  EXPECT_EQ(KeyAnimeCount(), 0);
  // A whole-pool clear between create and set likewise; a new object of the key gets the key.
  s.Create(9, 0);
  ClearAllKeyAnimes();
  CreateKeyAnime(9);
  s.run.keptPointer = reinterpret_cast<void*>(1);  // stale
  s.Set(4, 1, 0, 0, 0);
  ASSERT_NE(FindKeyAnime(9), nullptr);
  EXPECT_EQ(FindKeyAnime(9)->count, 1);
  // Without a kept track nothing happens.
  Statement none;
  none.run.keptValue = 9;
  none.Set(8, 1, 0, 0, 0);
  EXPECT_EQ(FindKeyAnime(9)->count, 1);
}

TEST_F(KeyAnimesTest, CreateSetSampleAndReleaseFromSeveralThreads) {
  std::atomic<bool> bad{false};
  // The pool fills up at times, so the over-limit path runs too; its log is kept out of the output.
  CaptureStdout([&] {
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
      threads.emplace_back([t, &bad] {
        for (int32_t round = 0; round < 200; ++round) {
          const int32_t key = round % 3;  // shared keys, so threads free each other's objects
          Statement s;
          s.Create(key, 4);
          for (int32_t k = 0; k < 6; ++k) s.Set(k * 10, static_cast<float>(t), 0, 0, 0);
          const KeyAnimeSample sample = SampleKeyAnime(key, static_cast<float>(round % 50));
          if (sample.hasKeys && (sample.end < 0.0f || sample.end > 50.0f)) bad = true;
          if (round % 2) s.Release(key);
          if (round % 50 == 49 && t == 0) ClearAllKeyAnimes();
        }
      });
    for (std::thread& th : threads) th.join();
  });
  EXPECT_FALSE(bad);
  EXPECT_LE(KeyAnimeCount(), 64);
}

}  // namespace
}  // namespace key_animes_test
