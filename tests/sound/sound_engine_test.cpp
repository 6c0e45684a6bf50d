// Set-up, failure and shutdown of the engine, the master fade, and the four threads running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "libmisc/filesystem.h"
#include "sound/sound_engine.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"

namespace {

std::unique_ptr<hal::audio::Sink> NoSink(void*) { return nullptr; }
std::unique_ptr<hal::audio::Sink> NullSink(void*) { return std::make_unique<hal::audio::NullSink>(0.1); }
void* NoBlock(size_t) { return nullptr; }

void ExpectNotAvailable(CSound& sound) {
  SoundPlayParams play;
  std::strcpy(play.name, "se001");
  const int32_t id = 1;
  EXPECT_EQ(sound.Play(play), 0u);
  EXPECT_EQ(sound.LoadByName("se001", 0), -1);
  EXPECT_EQ(sound.IsPlaying(&id), 0);
  EXPECT_EQ(sound.CountActiveVoices(), -1);
  EXPECT_EQ(sound.StopBgm(0, 0), 0);
}

void ExpectNoThread(const CSound& sound) {
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(sound.threads[i], 0u) << i;
}

TEST(SoundEngine, InitFailsCleanlyWithoutItsHeapBlockOrItsEngine) {
  struct Case {
    const char* what;
    void* (*alloc)(size_t);
    std::unique_ptr<hal::audio::Sink> (*sink)(void*);
    bool manual;
  } const cases[] = {
      {"no heap block", NoBlock, NullSink, false},
      {"the engine cannot be made, threads", nullptr, NoSink, false},
      {"the engine cannot be made, no threads", nullptr, NoSink, true},
  };
  for (const Case& c : cases) {
    CSound sound;
    SoundEngineConfig config;
    config.makeSink = c.sink;
    config.allocHeapBlock = c.alloc;
    config.heapBytes = 1u << 20;
    config.manualThreads = c.manual;
    sound.Configure(config);
    EXPECT_FALSE(sound.Init()) << c.what;
    EXPECT_EQ(sound.initialised.load(), 0) << c.what;
    ExpectNoThread(sound);
    EXPECT_EQ(sound.heapBlock, nullptr) << c.what;
    EXPECT_FALSE(sound.engine) << c.what;
    ExpectNotAvailable(sound);
    EXPECT_EQ(sound.Shutdown(), 1) << c.what;
  }
}

TEST(SoundEngine, MasterLevelFollowsActivationWithinTwoHundredMilliseconds) {
  static std::atomic<int32_t> active{1};
  FakeClock clock(5000000, 0);
  CSound sound;
  ConfigureTestSound(&sound, &clock);
  SoundEngineConfig config = sound.config;
  config.appActive = [] { return active.load(); };
  sound.Configure(config);
  ASSERT_TRUE(sound.Init());
  sound.SoundPass();  // the first pass only takes the time stamp at full level
  EXPECT_EQ(sound.masterLevel, 1.0f);

  active = 0;
  for (int32_t ms = 10; ms <= 200; ms += 10) {
    clock.AdvanceMs(10);
    sound.SoundPass();
    if (ms == 100) { EXPECT_NEAR(sound.masterLevel, 0.5f, 1e-5f); }
  }
  EXPECT_EQ(sound.masterLevel, 0.0f);
  sound.ManualOutput()->RenderPasses(1);
  EXPECT_EQ(sound.mastering->GetVolume(), 0.0f);

  // A stall of a second moves the level by at most half.
  active = 1;
  clock.AdvanceMs(1000);
  sound.SoundPass();
  EXPECT_NEAR(sound.masterLevel, 0.5f, 1e-5f);
  for (int32_t ms = 0; ms < 100; ms += 10) {
    clock.AdvanceMs(10);
    sound.SoundPass();
  }
  EXPECT_EQ(sound.masterLevel, 1.0f);
}

// The four threads on the null sink: posts from four threads at once, then shutdown. The
// requests name no loaded sound, so they finish without playing; every post is answered.
TEST(SoundEngine, ThreadsServePostsFromFourThreadsAndShutDown) {
  CSound sound;
  SoundEngineConfig config;
  config.makeSink = NullSink;
  config.heapBytes = 1u << 20;
  config.appActive = [] { return 1; };
  sound.Configure(config);
  ASSERT_TRUE(sound.Init());
  for (int32_t i = 0; i < 4; ++i) EXPECT_NE(sound.threads[i], 0u) << i;
  EXPECT_EQ(FileThreadRoleOf(sound.threadIds[kSeThread].load()), kFileRoleSoundSe);
  EXPECT_EQ(FileThreadRoleOf(sound.threadIds[kSeLoadThread].load()), kFileRoleSoundSeLoad);
  EXPECT_NE(sound.bgmThreadId, -1);

  std::vector<std::thread> posters;
  std::atomic<int32_t> answered{0};
  for (int32_t t = 0; t < 4; ++t)
    posters.emplace_back([&sound, &answered, t] {
      for (int32_t i = 0; i < 25; ++i) {
        SoundPlayParams play;
        std::strcpy(play.name, "missing");
        play.ids[0] = t * 100 + i;
        play.idCount = 1;
        const uint32_t id = sound.Play(play);
        if (id != 0 && sound.seQueue.WaitResult(id, sound.Clock()) == -1) answered.fetch_add(1);
        sound.StopByName("missing", 1, 0);
        const int32_t playId = t * 100 + i;
        sound.IsPlaying(&playId);
      }
    });
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(answered.load(), 100);
  EXPECT_EQ(sound.StopMovieStream(), -1);  // answered by the BGM thread
  EXPECT_EQ(sound.Shutdown(), 1);
  ExpectNoThread(sound);
  ExpectNotAvailable(sound);
}

TEST(SoundEngine, FileThreadRolesTakeAFreeOrTheSamePair) {
  // The main thread may already hold its role from a file-system start; the others are free.
  // Ids above any the system gives a thread: the engines of the tests before registered their
  // real threads, whose ids may be any small number.
  constexpr uint32_t kFirst = 0xFFFFFF01u, kSecond = 0xFFFFFF02u;
  EXPECT_TRUE(FileThreadRoleRegister(-20, kFirst));
  EXPECT_TRUE(FileThreadRoleRegister(-20, kSecond));  // the same role: its pair is taken over
  EXPECT_EQ(FileThreadRoleOf(kFirst), kFileRoleUnregistered);
  EXPECT_EQ(FileThreadRoleOf(kSecond), -20);
  EXPECT_EQ(FileThreadRoleOf(0xFFFFFFF0u), kFileRoleUnregistered);  // no thread of this process has it
}

}  // namespace
