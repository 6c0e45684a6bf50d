// 4:2:0 to RGBA on a 1920 x 1080 picture: ours against libyuv's I420ToABGR (bytes R, G, B, A).
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdint>
#include <vector>

#include "hal/image.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Planes {
  std::vector<uint8_t> y, u, v, out;
  Planes() : y(kW * kH), u(kW / 2 * kH / 2), v(kW / 2 * kH / 2), out(kW * kH * 4) {
    uint32_t s = 1;
    auto next = [&s] { return static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24); };
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
  }
};

void BM_HalI420ToRgba(benchmark::State& state) {
  Planes p;
  for (auto _ : state) {
    hal::image::I420ToRgba(p.y.data(), kW, p.u.data(), kW / 2, p.v.data(), kW / 2, kW, kH, p.out.data(), kW * 4);
    benchmark::DoNotOptimize(p.out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HalI420ToRgba);

void BM_LibyuvI420ToABGR(benchmark::State& state) {
  Planes p;
  for (auto _ : state) {
    libyuv::I420ToABGR(p.y.data(), kW, p.u.data(), kW / 2, p.v.data(), kW / 2, p.out.data(), kW * 4, kW, kH);
    benchmark::DoNotOptimize(p.out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibyuvI420ToABGR);

}  // namespace

BENCHMARK_MAIN();
