// A headless sound capture across an area load, made once on an idle machine and once while
// busy threads of the test's own keep every processor the run may use occupied: the sound
// engine's threads then run late and out of step with the frames, and the two captures must
// still be the same byte for byte (the game's frames alone decide what is mixed when).
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "boot_fixture.h"
#include "hal/audio/audio.h"

namespace busy_sound_run_test {
namespace {

// Through the new game's first load (frame 34), the greeting, its close and the first steps
// and voice lines of defence_start.txt.
constexpr int32_t kFrames = 130;

// A thread spinning on each processor the process may run on, until stopped.
class BusyMachine {
 public:
  BusyMachine() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int n = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < std::max(n, 1); ++i)
      threads_.emplace_back([this] {
        volatile uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~BusyMachine() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

class BusySound : public BootRun {
 protected:
  std::vector<int16_t> Capture(const std::string& wav) {
    // Each run starts as the first did: no settings, devices or headless state kept.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    StateOnly();
    const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_start.txt";
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                              "--input-script", script, "--audio-capture", wav}),
                0);
    });
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> pcm;
    EXPECT_TRUE(hal::audio::ReadCaptureFile(wav, &rate, &channels, &pcm)) << out;
    if (!std::getenv("KEEP_BUSY_WAV")) std::remove(wav.c_str());
    return pcm;
  }
};

TEST_F(BusySound, ACaptureAcrossAnAreaLoadIsTheSameOnAnIdleAndABusyMachine) {
  const std::vector<int16_t> idle = Capture(::testing::TempDir() + "velmarch_busy_idle.wav");
  std::vector<int16_t> busy;
  {
    BusyMachine machine;
    busy = Capture(::testing::TempDir() + "velmarch_busy_busy.wav");
  }
  ASSERT_FALSE(idle.empty());
  int64_t loud = 0;
  for (int16_t s : idle) loud += s > 256 || s < -256;
  EXPECT_GT(loud, 1000);  // the field's music and the sounds were heard
  ASSERT_EQ(idle.size(), busy.size());
  size_t first = idle.size();
  for (size_t i = 0; i < idle.size() && first == idle.size(); ++i)
    if (idle[i] != busy[i]) first = i;
  EXPECT_EQ(first, idle.size()) << "the captures part at stereo frame " << first / 2 << " (pass "
                                << first / 2 / hal::audio::kPassFrames << ")";
}

}  // namespace
}  // namespace busy_sound_run_test
