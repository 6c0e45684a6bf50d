// One effect frame of 3,072 running instances of mixed elements (sprites and billboards with
// position, revolution, rotation, scale and colour tracks) on 4 workers, beside the same frame
// on 1 worker in the same binary. The instances are endless, so every iteration steps them all.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kInstances = 3072;

struct Frame {
  CPyrelManager* manager = nullptr;
  PyrelSettings settings{};
  explicit Frame(uint32_t workers) {
    MemInit();
    void* block = MemCalloc(1, sizeof(CPyrelManager));
    manager = new (block) CPyrelManager();
    settings.workerCount = workers;
    settings.instanceCapacity = kInstances;
    settings.dataSetCapacity = 4;
    settings.trailCapacity = 64;
    settings.drawPacketCapacity = 64;
    settings.cueCapacity = kInstances + 16;
    settings.listCapacity = 8;
    settings.stackSize = 256 * 1024;
    for (uint32_t& a : settings.affinity) a = 0xFFFFFFFFu;
    settings.lightProgramKind = 1;
    settings.generalProgramKind = 4;
    PyrelInit(manager, &settings);
    AddSet();
    for (int32_t i = 0; i < kInstances; ++i) {
      PyrelPlayParams p{};
      p.dataHandle = (uint64_t{1} << 32) | 0x1000000u;
      p.effectId = static_cast<uint32_t>(i % 4);
      p.timeScale = 1.0f;
      p.world = IdentityMatrix;
      PyrelPlayEffect(manager, 0, &p);
    }
    Step();
  }
  ~Frame() {
    PyrelShutdown(manager);
    manager->~CPyrelManager();
    MemFree(manager);
  }
  void Step() {
    PyrelUpdate(manager, -1, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 0);
    PyrelSync(manager);
  }
  // Four endless elements: a sprite, a billboarded plane, a tube and a sphere, each with the
  // tracks of a busy effect.
  void AddSet() {
    EffectDataSet& set = manager->dataSets[0];
    set.elements = static_cast<EffectElement*>(EffectAlloc(sizeof(EffectElement) * 4));
    set.elementCount = 4;
    const int32_t shapes[4] = {1, 3, 5, 7};
    for (int32_t i = 0; i < 4; ++i) {
      EffectElement& e = set.elements[i];
      EffectElement::SetDefaults(&e);
      e.owner = &set;
      e.id = i;
      e.life = -1.0f;
      e.shapeType = shapes[i];
      e.mainShortA = i == 1 ? 1 : 0;
      e.motions[kMotionVelocity] = ElementMotion{{0.1f, 0.0f, 0.2f, 0}, {0.05f, 0.05f, 0.05f, 0}, 1};
      e.motions[kMotionRevolutionSpeed] = ElementMotion{{0, 0, 12, 0}, {3, 3, 3, 0}, 1};
      for (int32_t track : {kTrackPOSI, kTrackREVO, kTrackROTA, kTrackSCAL, kTrackCOLO}) {
        e.tracks[track].trackFlags = 1;
        for (int32_t k = 0; k < 8; ++k) {
          KeyBuild key{};
          KeyBuildInit(&key);
          KeyBuildSetValue(&key, 0.1f * static_cast<float>(k), 1.0f, 0.5f, 1.0f);
          e.tracks[track].keys.InsertKey(k * 10, &key);
        }
        e.tracks[track].keys.SetFlags(kTrackWrap);
      }
    }
    std::strcpy(set.name, "bench");
    set.refCount = 1;
    set.manager = manager;
    set.serial = 1;
    set.ready.store(1);
  }
};

void BM_EffectFrame(benchmark::State& state) {
  ResetEffectArea();
  Frame frame(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) frame.Step();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
  // Per second divided by 1000: instances stepped per millisecond by each worker.
  state.counters["per_ms_per_worker"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kInstances / 1000.0 / static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectFrame)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
