// The effect run time: pool units taken and given back by four groups on four threads against
// malloc/free of the same size; the frame cycle (Update + Sync) with four workers over 20,000
// instances whose step does one 4x4 matrix product, against the same steps inline on one
// thread; and the cost of an empty frame, which is the price of the event protocol alone.
// Besides the step, a worker publishes each instance's state (a 240-byte copy); the last
// benchmark does steps and publishing inline, the work of the frame cycle's workers on one
// thread. The instances play the one-element test data set; "steps_per_frame" counts the steps
// each frame took, so a case that steps nothing shows it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "effect/pyrel_manager.h"
#include "libmisc/maths.h"
#include "support/test_effect_set.h"

namespace {

constexpr int32_t kUnitsPerRound = 16;
constexpr int32_t kInstances = 20000;

CPyrelMemoryPool& SharedPool() {
  static CPyrelMemoryPool* pool = [] {
    auto* p = new CPyrelMemoryPool{};
    CPyrelMemoryPool::Init(p, sizeof(EffectInstance), 4096, 4, "bench");
    return p;
  }();
  return *pool;
}

void BM_PoolAllocFree(benchmark::State& state) {
  CPyrelMemoryPool& pool = SharedPool();
  const auto group = static_cast<uint32_t>(state.thread_index());
  void* units[kUnitsPerRound];
  for (auto _ : state) {
    for (void*& unit : units) unit = CPyrelMemoryPool::Alloc(&pool, group);
    benchmark::DoNotOptimize(units);
    for (void* unit : units) CPyrelMemoryPool::Free(&pool, group, unit, false);
  }
  state.SetItemsProcessed(state.iterations() * kUnitsPerRound);
}
BENCHMARK(BM_PoolAllocFree)->Threads(4)->UseRealTime();

void BM_MallocFree(benchmark::State& state) {
  void* units[kUnitsPerRound];
  for (auto _ : state) {
    for (void*& unit : units) unit = std::malloc(sizeof(EffectInstance));
    benchmark::DoNotOptimize(units);
    for (void* unit : units) std::free(unit);
  }
  state.SetItemsProcessed(state.iterations() * kUnitsPerRound);
}
BENCHMARK(BM_MallocFree)->Threads(4)->UseRealTime();

// The stub step: one matrix product into the instance's world matrix.
const Matrix44& Turn() {
  static const Matrix44 turn = [] {
    Matrix44 m = IdentityMatrix;
    m.m[0] = m.m[5] = 0.99995f;
    m.m[1] = 0.01f;
    m.m[4] = -0.01f;
    return m;
  }();
  return turn;
}

// Steps per pool slot: each instance is stepped by one worker a frame, so no two threads share a count.
std::vector<uint32_t>& StepCounts() {
  static std::vector<uint32_t> counts;
  return counts;
}

void StepMatrix(EffectInstance* inst) {
  Matrix44 out;
  MatrixMultiply(&inst->world, &out, &Turn());
  inst->world = out;
  if (inst->slot < StepCounts().size()) ++StepCounts()[inst->slot];
}

uint64_t TakeSteps() {
  uint64_t total = 0;
  for (uint32_t& c : StepCounts()) total += c, c = 0;
  return total;
}

void CountSteps(benchmark::State& state) {
  const uint64_t steps = TakeSteps();
  if (state.iterations() > 0)
    state.counters["steps_per_frame"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

struct FrameSystem {
  explicit FrameSystem(int32_t instances, uint32_t workers = 4) : manager(std::make_unique<CPyrelManager>()) {
    PyrelSettings s{};
    s.workerCount = workers;
    s.instanceCapacity = instances + 1024;  // the pool keeps a share of units per worker row
    s.cueCapacity = instances + 64;
    s.dataSetCapacity = 1;
    s.trailCapacity = 4;
    s.drawPacketCapacity = 4;
    s.listCapacity = 4;
    for (uint32_t& a : s.affinity) a = 0xFFFFFFFFu;
    PyrelInit(manager.get(), &s);
    AddTestDataSet(manager.get());
    StepCounts().assign(static_cast<size_t>(s.instanceCapacity), 0);
    manager->stages.step = [](CPyrelManager*, EffectInstance* inst, uint32_t, void*) { StepMatrix(inst); };
    PyrelPlayParams p{};
    p.dataHandle = kTestDataHandle;
    p.timeScale = 1.0f;
    p.world = IdentityMatrix;
    for (int32_t i = 0; i < instances; ++i) PyrelPlayEffect(manager.get(), 0, &p);
    PyrelUpdate(manager.get(), 0, 1.0f, nullptr, nullptr, 1, 0);
    PyrelSync(manager.get());
    TakeSteps();
  }
  ~FrameSystem() { PyrelShutdown(manager.get()); }
  std::unique_ptr<CPyrelManager> manager;
};

// Arguments: instances, workers.
void BM_FrameCycle(benchmark::State& state) {
  FrameSystem system(static_cast<int32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    PyrelUpdate(system.manager.get(), 0, 1.0f, nullptr, nullptr, 1, 0);
    PyrelSync(system.manager.get());
  }
  state.SetItemsProcessed(state.iterations());  // frames
  CountSteps(state);
}
BENCHMARK(BM_FrameCycle)->Args({kInstances, 4})->Args({kInstances, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCycle)->Args({0, 4})->Name("BM_EmptyFrame")->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same records and steps, inline on the calling thread.
void BM_FrameInlineOneThread(benchmark::State& state) {
  std::vector<EffectInstance> instances(kInstances);
  StepCounts().assign(kInstances, 0);
  for (size_t i = 0; i < instances.size(); ++i) {
    instances[i].world = IdentityMatrix;
    instances[i].slot = static_cast<uint32_t>(i);
  }
  for (auto _ : state) {
    for (EffectInstance& inst : instances) StepMatrix(&inst);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());  // frames
  CountSteps(state);
}
BENCHMARK(BM_FrameInlineOneThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

// For scale: the same instances of the system stepped and published inline while its workers
// idle, i.e. the workers' whole share of a frame done by one thread.
void BM_FrameInlineWithPublish(benchmark::State& state) {
  FrameSystem system(kInstances);
  CPyrelManager* m = system.manager.get();
  const uint32_t n = m->orderStart[1] - m->orderStart[0];
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) {
      StepMatrix(m->order[i]);
      PyrelPublishState(m, m->order[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());  // frames
  CountSteps(state);
}
BENCHMARK(BM_FrameInlineWithPublish)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
