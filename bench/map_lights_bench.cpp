// The map-light frame step (animate, cull against the view, sort into the draw list with slot
// retention) for 1024 lights and a budget of 48, beside a plain loop doing the same view-volume
// tests over the same lights followed by a partial sort of the 64 nearest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "field/map_lights.h"
#include "hal/crt_rand.h"

namespace {

constexpr int kLights = 1024;

struct Scene {
  Matrix44 view = IdentityMatrix;
  Vec4 eye{0, 0, 0, 1};
  float fovY = 1.0f, aspect = 16.0f / 9.0f, nearZ = 0.1f, farZ = 300.0f;
};

// Lights scattered around the camera, about half of them inside the view volume.
std::vector<Vec4> Positions() {
  hal::CrtSrand(1234);
  std::vector<Vec4> p(kLights);
  for (Vec4& v : p)
    v = Vec4{RandomUnitFloat() * 200.0f - 100.0f, RandomUnitFloat() * 60.0f - 30.0f, RandomUnitFloat() * 250.0f - 50.0f,
             1.0f};
  return p;
}

void BM_MapLightStep(benchmark::State& state) {
  auto m = std::make_unique<MapLightManager>();
  ResetMapLights(m.get());
  const std::vector<Vec4> pos = Positions();
  for (const Vec4& p : pos) {
    const int32_t id = AddMapLight(m.get(), "light", p, Vec4{1, 0.8f, 0.6f, 1}, 4.0f, 1.0f, 0.5f);
    MapLight* l = GetMapLightById(m.get(), id);
    l->animSpeed = 1.0f;
    l->radiusAmp = 0.5f;
    l->intensityAmp = 0.2f;
  }
  const Scene s;
  for (int i = 0; i < 20; ++i) UpdateMapLights(m.get(), 1.0f, true, s.view, s.eye, s.fovY, s.aspect, s.nearZ, s.farZ);
  for (auto _ : state) {
    UpdateMapLights(m.get(), 1.0f, true, s.view, s.eye, s.fovY, s.aspect, s.nearZ, s.farZ);
    benchmark::DoNotOptimize(m->drawCount);
  }
  state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_MapLightStep);

// The references: the same view-volume test per light, then the 64 nearest. The plain one
// animates one shared radius per frame; the other also runs each light's own sine first, as the
// step must, to show what the step costs beyond its animation.
void PlainCullAndPartialSort(benchmark::State& state, bool animateEach) {
  const std::vector<Vec4> pos = Positions();
  const Scene s;
  const float t = std::tan(s.fovY * 0.5f);
  const float a = 1.0f / (t * s.aspect), b = 1.0f / t;
  const float la = std::sqrt(a * a + 1.0f), lb = std::sqrt(b * b + 1.0f);
  const float sx = a / la, sz = 1.0f / la, ty = b / lb, tz = 1.0f / lb;
  struct Entry {
    float key;
    int index;
  };
  std::vector<Entry> visible;
  visible.reserve(kLights);
  std::vector<float> phase(kLights), radius(kLights);
  for (float& ph : phase) ph = kTwoPi * RandomUnitFloat();
  float shared = 0.0f;
  for (auto _ : state) {
    visible.clear();
    if (animateEach) {
      for (int i = 0; i < kLights; ++i) {
        phase[i] += 0.10472f;
        if (phase[i] >= kTwoPi) phase[i] -= kTwoPi;
        radius[i] = 4.0f + 0.5f * std::sin(phase[i]);
      }
    } else {
      shared += 0.1f;
    }
    const float sharedRadius = 4.0f + 0.5f * std::sin(shared);
    for (int i = 0; i < kLights; ++i) {
      const float r = animateEach ? radius[i] : sharedRadius;
      const Vec4& p = pos[i];
      const float* m = s.view.m;
      const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
      const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
      const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
      if (z + r < s.nearZ || z - r > s.farZ || -std::fabs(x) * sx + z * sz + r < 0.0f ||
          -std::fabs(y) * ty + z * tz + r < 0.0f)
        continue;
      const float dx = p.x - s.eye.x, dy = p.y - s.eye.y, dz = p.z - s.eye.z;
      visible.push_back(Entry{dx * dx + dy * dy + dz * dz - r * r, i});
    }
    const size_t n = std::min<size_t>(64, visible.size());
    std::partial_sort(visible.begin(), visible.begin() + static_cast<std::ptrdiff_t>(n), visible.end(),
                      [](const Entry& l, const Entry& rr) { return l.key < rr.key; });
    benchmark::DoNotOptimize(visible.data());
  }
  state.SetItemsProcessed(state.iterations() * kLights);
}

void BM_PlainCullAndPartialSort(benchmark::State& state) { PlainCullAndPartialSort(state, false); }
BENCHMARK(BM_PlainCullAndPartialSort);

void BM_PlainAnimateCullAndPartialSort(benchmark::State& state) { PlainCullAndPartialSort(state, true); }
BENCHMARK(BM_PlainAnimateCullAndPartialSort);

}  // namespace

BENCHMARK_MAIN();
