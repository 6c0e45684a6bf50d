// Effect data: track evaluation at random ages beside the key track's own sampling on the same
// keys (the goal: at most 1.5 times its time), and loads of a 64-element effect file from
// memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effect/effect_data.h"
#include "hal/crt_rand.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "writers/efh_writer.h"

namespace {

// Four tracks of 32 keys (linear, Hermite, step, default cubic) and an empty one, so that the
// ages below give all four statuses.
struct Tracks {
  CKeyTrack tracks[5];
  std::vector<float> times;
  Tracks() {
    const int32_t modes[4] = {kKeyLinear, kKeyHermite, kKeyStep, 0};
    for (int32_t t = 0; t < 4; ++t)
      for (int32_t i = 0; i < 32; ++i) {
        KeyBuild k{};
        KeyBuildInit(&k);
        KeyBuildSetValue(&k, std::sin(static_cast<float>(i)), static_cast<float>(i), 0.5f, 1.0f);
        KeyBuildSetMode(&k, modes[t]);
        tracks[t].InsertKey(i * 4, &k);
      }
    hal::CrtSrand(11);
    for (int32_t i = 0; i < 4096; ++i) {
      // Mostly between keys, some on keys, some outside the range.
      const int32_t r = hal::CrtRand() % 10;
      const float t = r == 0 ? static_cast<float>(hal::CrtRand() % 32) * 4.0f
                             : (r == 1 ? 200.0f : static_cast<float>(hal::CrtRand() % 1240) / 10.0f);
      times.push_back(t);
    }
  }
  ~Tracks() {
    for (CKeyTrack& t : tracks) t.Free();
  }
};

Tracks& TheTracks() {
  static Tracks tracks;
  return tracks;
}

void BM_EvalEffectTrack(benchmark::State& state) {
  Tracks& d = TheTracks();
  size_t i = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    const float t = d.times[i & 4095];
    float v[4];
    EvalEffectTrack(&d.tracks[i % 5], t, &v[0], &v[1], &v[2], &v[3]);
    sum += v[0];
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EvalEffectTrack);

// The reference: the key track's own wrap, search and evaluation on the same keys and ages.
void BM_KeyTrackSample(benchmark::State& state) {
  Tracks& d = TheTracks();
  size_t i = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    const float t = d.times[i & 4095];
    float v[4];
    d.tracks[i % 5].SampleChannel(t, &v[0], &v[1], &v[2], &v[3], false, false, nullptr);
    sum += v[0];
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_KeyTrackSample);

std::vector<uint8_t> SixtyFourElements() {
  EfhWriter w(64, 1, 0);
  for (int32_t i = 0; i < 64; ++i) {
    EfhMain m;
    m.id = i * 3;
    m.shapeType = static_cast<int16_t>(i % 9);
    w.Main(i, m).Name(i, "particle");
    EfhTexture t;
    t.name = "spark.itp";
    w.Texture(i, t);
    EfhKey a, b;
    b.time = 30.0f;
    b.value = {1, 1, 1, 1};
    w.Track(i, "COLO", 1, 0, {a, b}).Track(i, "SCAL", 1, 1, {a, b, a});
    w.Motion(i, 1, 1, {0, 0, 1}, {0.1f, 0.1f, 0.1f}).Event(i, 1, {1, 2, 3, 4, 5});
  }
  return w.Bytes();
}

void BM_EfhLoad64Elements(benchmark::State& state) {
  static bool started = [] {
    MemInit();
    return FileSystemStart() != 0;
  }();
  benchmark::DoNotOptimize(started);
  std::vector<uint8_t> bytes = SixtyFourElements();
  FileCacheAdd("bench64.efh", bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  EffectDataSet* set = new EffectDataSet;
  EffectDataSet::Clear(set);
  for (auto _ : state) {
    if (!EffectDataSet::Load(set, "bench64.efh")) state.SkipWithError("the file did not load");
    EffectDataSet::Release(set, nullptr, nullptr);
  }
  delete set;
  FileCacheRemove("bench64.efh");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EfhLoad64Elements);

}  // namespace

BENCHMARK_MAIN();
