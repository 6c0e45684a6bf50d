// Vertex building of one effect frame: 500 trails of 32 points in each vertex format and 2,000
// tapered tubes, in bytes of vertices per second, beside memcpy of the same output size. Also
// AllocPacketVertices per call beside a plain bump allocator.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "effect/effect_data.h"
#include "effect/effect_packet.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kTrails = 500;
constexpr int32_t kPoints = 32;
constexpr int32_t kTubes = 2000;

struct Trails {
  EffectElement element{};
  std::vector<EffectInstance> instances = std::vector<EffectInstance>(kTrails);
  std::vector<PyrelTrailPoint> points = std::vector<PyrelTrailPoint>(size_t{kTrails} * kPoints);
  int32_t perTrail = 0;
  explicit Trails(int32_t shaderType) {
    EffectElement::SetDefaults(&element);
    element.shapeType = 9;
    element.segmentsV = 1;
    element.shaderType = shaderType;
    for (int32_t t = 0; t < kTrails; ++t) {
      EffectInstance& inst = instances[static_cast<size_t>(t)];
      std::memset(static_cast<void*>(&inst), 0, sizeof inst);
      inst.element = &element;
      PyrelTrailPoint* newer = nullptr;
      for (int32_t i = 0; i < kPoints; ++i) {
        PyrelTrailPoint& p = points[static_cast<size_t>(t * kPoints + i)];
        std::memset(&p, 0, sizeof p);
        p.edgeA = Vec4{static_cast<float>(i), -0.5f, static_cast<float>(t), 0.0f};
        p.edgeB = Vec4{static_cast<float>(i), 0.5f, static_cast<float>(t), 0.0f};
        p.colour[3] = 255;
        p.newer = newer;
        if (newer)
          newer->older = &p;
        else
          inst.trailHead = &p;
        inst.trailTail = newer = &p;
      }
      inst.trailCount = kPoints;
    }
    perTrail = TrailVertexCount(&instances[0]);
  }
};

int32_t Build(int32_t stride, DrawPacket* packet, void* out, int32_t count, const EffectInstance* inst) {
  if (stride == 24) return BuildTrailVertices24(out, count, inst);
  if (stride == 32) return BuildTrailVertices32(packet, out, count, inst);
  return BuildTrailVertices64(packet, out, count, inst);
}

void BM_TrailVertices(benchmark::State& state) {
  const auto stride = static_cast<int32_t>(state.range(0));
  Trails t(stride == 24 ? 2 : (stride == 32 ? 0 : 1));
  std::vector<uint8_t> out(size_t{kTrails} * static_cast<size_t>(t.perTrail) * static_cast<size_t>(stride) + 64);
  DrawPacket packet{};
  for (auto _ : state) {
    uint8_t* p = out.data();
    for (const EffectInstance& inst : t.instances) {
      const int32_t n = Build(stride, &packet, p, t.perTrail, &inst);
      p += n * stride;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTrails * t.perTrail * stride);
}
BENCHMARK(BM_TrailVertices)->Arg(24)->Arg(32)->Arg(64);

struct Tubes {
  EffectElement element{};
  std::vector<EffectMeshVertex> mesh;
  std::vector<EffectInstance> instances = std::vector<EffectInstance>(kTubes);
  Tubes() {
    EffectElement::SetDefaults(&element);
    element.shapeType = 5;
    element.shaderType = 1;
    element.shaderFlags = 2;
    element.segmentsU = 16;
    element.segmentsV = 2;
    int32_t kind = 0;
    const int32_t n = BuildShapeMesh(nullptr, &kind, &element);
    mesh.resize(static_cast<size_t>(n));
    BuildShapeMesh(mesh.data(), &kind, &element);
    element.meshes[0] = ElementMesh{reinterpret_cast<uint8_t*>(mesh.data()), n, kind};
    for (EffectInstance& inst : instances) {
      std::memset(static_cast<void*>(&inst), 0, sizeof inst);
      PyrelInstanceDefaults(&inst);
      inst.element = &element;
      inst.scaleW = 0.5f;
    }
  }
};

void BM_TaperedTubes(benchmark::State& state) {
  Tubes t;
  const int32_t n = t.element.meshes[0].count;
  std::vector<EffectVertex64> out(static_cast<size_t>(kTubes) * static_cast<size_t>(n));
  for (auto _ : state) {
    EffectVertex64* p = out.data();
    for (const EffectInstance& inst : t.instances) p += BuildTaperedMeshVertices(nullptr, p, n, 3, &inst, 0.5f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTubes * n * 64);
}
BENCHMARK(BM_TaperedTubes);

// memcpy of the bytes one of the cases above writes: 500 trails of 32 points in 64-byte
// vertices (the largest trail case) and the tube output.
void BM_MemcpyReference(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in(bytes, 1), out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyReference)->Arg(kTrails * 64 * 24)->Arg(kTrails * 64 * 32)->Arg(kTrails * 64 * 64)->Arg(kTubes * 102 * 64);

struct Manager {
  CPyrelManager* m = nullptr;
  PyrelSettings settings{};
  EffectInstance inst{};
  Manager() {
    MemInit();
    m = new (MemCalloc(1, sizeof(CPyrelManager))) CPyrelManager();
    settings.workerCount = 1;
    settings.instanceCapacity = 16;
    settings.dataSetCapacity = 1;
    settings.trailCapacity = 16;
    settings.drawPacketCapacity = 64;
    settings.cueCapacity = 16;
    settings.listCapacity = 8;
    settings.stackSize = 256 * 1024;
    PyrelInit(m, &settings);
    std::memset(static_cast<void*>(&inst), 0, sizeof inst);
  }
  ~Manager() {
    PyrelShutdown(m);
    m->~CPyrelManager();
    MemFree(m);
  }
};

// 4,000 requests of 100 to 400 bytes a frame, then the chunks start empty again.
void BM_AllocPacketVertices(benchmark::State& state) {
  Manager g;
  for (auto _ : state) {
    for (uint32_t i = 0; i < 4000; ++i) benchmark::DoNotOptimize(AllocPacketVertices(g.m, 0, &g.inst, 100 + (i & 3) * 100));
    AgeDrawBuffers(g.m, 0, false);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}
BENCHMARK(BM_AllocPacketVertices);

void BM_BumpReference(benchmark::State& state) {
  std::vector<uint8_t> block(size_t{4} << 20);
  for (auto _ : state) {
    size_t used = 0;
    for (uint32_t i = 0; i < 4000; ++i) {
      const size_t b = (100 + (i & 3) * 100 + 15) & ~size_t{15};
      benchmark::DoNotOptimize(block.data() + used);
      used += b;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}
BENCHMARK(BM_BumpReference);

}  // namespace

BENCHMARK_MAIN();
