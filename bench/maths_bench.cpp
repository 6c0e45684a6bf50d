// Matrix products and inverses per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "libmisc/maths.h"

namespace {

// A spread of well-conditioned affine matrices (scale, rotation, translation).
std::vector<Matrix44> MakeInputs() {
  std::vector<Matrix44> out;
  for (int i = 0; i < 64; ++i) {
    Vec4 axis{1.0f + 0.1f * static_cast<float>(i), 2.0f, -0.5f * static_cast<float>(i % 7), 0};
    Vec4 q;
    QuatFromAxisAngle(&q, &axis, 0.05f * static_cast<float>(i));
    Matrix44 m;
    QuatToMatrix(&m, &q);
    float s = 1.0f + 0.01f * static_cast<float>(i);
    for (int k = 0; k < 12; ++k) m.m[k] *= s;
    m.m[12] = static_cast<float>(i);
    m.m[13] = -2.0f * static_cast<float>(i);
    m.m[14] = 0.5f;
    out.push_back(m);
  }
  return out;
}

const std::vector<Matrix44>& Inputs() {
  static const std::vector<Matrix44> inputs = MakeInputs();
  return inputs;
}

void BM_MatrixMultiply(benchmark::State& state) {
  const auto& in = Inputs();
  Matrix44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixMultiply(&in[i & 63], &out, &in[(i + 1) & 63]);
    benchmark::DoNotOptimize(out);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MatrixMultiplyAffine(benchmark::State& state) {
  const auto& in = Inputs();
  Matrix44 temp, out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixMultiplyAffine(&temp, &out, &in[i & 63], &in[(i + 1) & 63]);
    benchmark::DoNotOptimize(out);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MatrixInverse(benchmark::State& state) {
  const auto& in = Inputs();
  Matrix44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixInverse(&out, &in[i & 63]);
    benchmark::DoNotOptimize(out);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MatrixInverseAffine(benchmark::State& state) {
  const auto& in = Inputs();
  Matrix44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixInverseAffine(&out, &in[i & 63]);
    benchmark::DoNotOptimize(out);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_MatrixMultiply);
BENCHMARK(BM_MatrixMultiplyAffine);
BENCHMARK(BM_MatrixInverse);
BENCHMARK(BM_MatrixInverseAffine);

BENCHMARK_MAIN();
