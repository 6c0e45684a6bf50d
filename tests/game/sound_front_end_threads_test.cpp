// Plays and script fades from job threads share the front end's slots with the main thread's
// fade step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/fake_csound.h"

namespace {

TEST(SoundFrontEndThreads, FourThreadsPlayWhileTheMainThreadStepsTheFades) {
  FakeCSound fake;
  std::unique_ptr<PathState> paths(new PathState());
  PathStateClear(paths.get());
  std::unique_ptr<SoundFrontEnd> f(new SoundFrontEnd());
  ResetSoundFrontEnd(f.get(), &fake, paths.get());
  for (int32_t n = 0; n < 8; ++n) {
    SETableEntry& e = f->seTable[n];
    std::strcpy(e.name, "tick");
    e.volume = 100;
    e.retriggerInterval = static_cast<int8_t>(1 + n % 3);
    e.maxPlaying = 2;
  }
  fake.voiceNames = {"tick", "tick"};
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> handed{0};
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      started.fetch_add(1);
      for (int32_t i = 0; i < 400; ++i) {
        const float at[3] = {static_cast<float>(i), 0, 0};
        handed.fetch_add(PlaySEAt(f.get(), (t + i) % 8, at, 100, false, 0x100 + t, false, 1.0f, false, -1, nullptr));
        if (i % 50 == 0) StartSEFade(f.get(), 1, 0x200 + t, 0, 100, 5);
      }
    });
  StartSEFade(f.get(), 1, 0x44, 0, 100, 1000000);
  for (int32_t frame = 0; frame < 400 || started.load() < 4; ++frame) UpdateSEFades(f.get(), 1.0f);
  for (std::thread& w : workers) w.join();
  // Each play either reached the engine or was refused by an interval still running.
  EXPECT_EQ(static_cast<int32_t>(fake.plays.size()), handed.load());
  EXPECT_GT(handed.load(), 0);
  EXPECT_EQ(fake.stopsByName.size(), fake.plays.size());
  for (const SERetriggerSlot& s : f->retriggerSlots) EXPECT_TRUE(s.number == -1 || (s.number >= 0 && s.number < 8));
}

}  // namespace
