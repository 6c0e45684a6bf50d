// PlaySE3D of limited, re-triggered effects against a recording engine that only counts, from
// one and from four threads: the front end's spin lock, and the same front end on a std::mutex.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/fake_csound.h"

namespace {

struct BenchWorld {
  FakeCSound engine;
  std::unique_ptr<PathState> paths{new PathState()};
  std::unique_ptr<SoundFrontEnd> frontEnd{new SoundFrontEnd()};
  std::mutex mutex;
  BenchWorld() {
    PathStateClear(paths.get());
    std::strcpy(paths->dataFolder, "/data");
    ResetSoundFrontEnd(frontEnd.get(), &engine, paths.get());
    engine.recording = false;
    engine.countedVoices = 4;  // every play meets the limit and stops the oldest
    for (int32_t n = 0; n < kSeTableSize; ++n) {
      SETableEntry& e = frontEnd->seTable[n];
      std::snprintf(e.name, sizeof e.name, "se%04d", n);
      e.volume = 100;
      e.pitchStep = n % 5;
      e.maxPlaying = 4;
      e.retriggerInterval = 1;
    }
  }
};

BenchWorld& World() {
  static BenchWorld world;
  return world;
}

void PlayLoop(benchmark::State& state, bool useMutex) {
  BenchWorld& w = World();
  if (state.thread_index() == 0) w.frontEnd->lock.mutex = useMutex ? &w.mutex : nullptr;
  // Each thread walks the numbers from its own start: a number comes back only after the 32
  // re-trigger slots have long forgotten it, so every play takes the whole path.
  int32_t number = state.thread_index() * 750;
  const float at[3] = {1, 2, 3};
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlaySEAt(w.frontEnd.get(), number, at, 100, false, 0x55, false, 1.0f, false, -1, nullptr));
    number = number + 1 == kSeTableSize ? 0 : number + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlaySE3D_SpinLock(benchmark::State& state) { PlayLoop(state, false); }
void BM_PlaySE3D_StdMutex(benchmark::State& state) { PlayLoop(state, true); }

}  // namespace

BENCHMARK(BM_PlaySE3D_SpinLock)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PlaySE3D_StdMutex)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_MAIN();
