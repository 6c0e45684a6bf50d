// One frame of UI scene timeline evaluation: 200 image elements (four instances of a scene of
// 50: one scene's node array must fit a block of the scene heap), each with a linear, a
// Hermite and a smooth (spline) track of six keys, against a plain loop computing the same
// interpolations over float arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "libmisc/heap.h"
#include "menu9/rsf_player.h"
#include "writers/rsb_writer.h"

namespace {

constexpr int kElements = 200;
constexpr int kInstances = 4;
constexpr int kPerScene = kElements / kInstances;
constexpr int kKeys = 6;
constexpr uint16_t kLength = 600;

RsbWriter::Key Key(uint16_t frame, uint8_t easing, float value) {
  RsbWriter::Key k;
  k.frame = frame;
  k.easing = easing;
  k.value = value;
  k.tangentOut = 0.5f;
  k.tangentIn = -0.5f;
  return k;
}

std::vector<uint8_t> Scene() {
  RsbWriter w;
  w.timelines[0].length = kLength;
  w.timelines[0].keep = 1;
  for (int e = 0; e < kPerScene; ++e) {
    RsbWriter::Element el;
    el.kind = 1;
    el.Float(0, 0).Float(1, 0).Float(15, 0).Int(47, 0);
    w.elements.push_back(el);
    const uint32_t channels[3] = {0, 1, 15 | kRsbTrackSmooth};
    const uint8_t easings[3] = {1, 5, 1};
    for (int t = 0; t < 3; ++t) {
      RsbWriter::Track track;
      track.element = static_cast<uint8_t>(e);
      track.flags = channels[t];
      for (int k = 0; k < kKeys; ++k) {
        track.keys.push_back(Key(static_cast<uint16_t>(k * kLength / (kKeys - 1)), easings[t],
                                 static_cast<float>((e + k * 7) % 11)));
      }
      w.timelines[0].tracks.push_back(track);
    }
  }
  return w.Build();
}

void BM_RsfEvaluateTimeline(benchmark::State& state) {
  MemInit();
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  const std::vector<uint8_t> image = Scene();
  RsfSceneRecord* scene = RsfParseScene(runtime, image.data(), image.size(), nullptr);
  RsfResource resource;
  resource.scene = scene;
  RsfResourceRecord record{};
  record.resource = &resource;
  RsfRecordUse(&record);
  CRsf player;
  player.Initialise(runtime);
  player.scene = &scene->scene;
  RsfInstance* instances[kInstances] = {};
  for (RsfInstance*& i : instances) {
    i = RsfInstantiate(&player, &record);
    if (!i) {
      state.SkipWithError("the scene did not instantiate");
      for (RsfInstance* made : instances)
        if (made) RsfDestroyInstance(made);
      RsfSceneRelease(runtime, scene);
      RsfRuntimeDestroy(runtime);
      return;
    }
  }
  for (RsfInstance* i : instances) RsfUpdateInstance(&player, i, false);  // builds the curves
  float t = 0.0f;
  for (auto _ : state) {
    for (RsfInstance* i : instances) {
      runtime->context.instance = i;
      runtime->context.timeline = i->timelines;
      i->timelines->time = t;
      RsfEvaluateTracks(&player, i->timelines->keys);
      benchmark::DoNotOptimize(i->nodes[kPerScene - 1].channels[15].f);
    }
    t = t + 1.0f >= kLength ? 0.0f : t + 1.0f;
  }
  state.SetItemsProcessed(state.iterations() * kElements * 3);
  for (RsfInstance* i : instances) RsfDestroyInstance(i);
  RsfSceneRelease(runtime, scene);
  RsfRuntimeDestroy(runtime);
}

// The same three interpolations per element over plain arrays.
void BM_PlainInterpolation(benchmark::State& state) {
  std::vector<float> frames(kKeys), values(kElements * kKeys), out(kElements * 3);
  std::vector<float> c1(kElements * kKeys), c2(kElements * kKeys), c3(kElements * kKeys);
  for (int k = 0; k < kKeys; ++k) frames[k] = static_cast<float>(k * kLength / (kKeys - 1));
  for (int e = 0; e < kElements; ++e)
    for (int k = 0; k < kKeys; ++k) values[e * kKeys + k] = static_cast<float>((e + k * 7) % 11);
  float t = 0.0f;
  for (auto _ : state) {
    int k = 0;
    while (k + 1 < kKeys && frames[k + 1] < t) ++k;
    const float d = frames[k + 1] - frames[k];
    const float g = (t - frames[k]) / d;
    const float g2 = g * g, g3 = g2 * g;
    for (int e = 0; e < kElements; ++e) {
      const float a = values[e * kKeys + k], b = values[e * kKeys + k + 1];
      out[e * 3] = a + (b - a) * g;
      out[e * 3 + 1] = (2 * g3 - 3 * g2 + 1) * a + (g3 - 2 * g2 + g) * d * 0.5f + (3 * g2 - 2 * g3) * b +
                       (g3 - g2) * d * -0.5f;
      const int i = e * kKeys + k;
      out[e * 3 + 2] = ((c3[i] * g + c2[i]) * g + c1[i]) * g + a;
    }
    benchmark::DoNotOptimize(out.data());
    t = t + 1.0f >= kLength ? 0.0f : t + 1.0f;
  }
  state.SetItemsProcessed(state.iterations() * kElements * 3);
}

BENCHMARK(BM_RsfEvaluateTimeline);
BENCHMARK(BM_PlainInterpolation);

}  // namespace

BENCHMARK_MAIN();
