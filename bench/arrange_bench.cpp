// The per-object spin lock beside std::mutex, uncontended and with 4 threads on 4 objects, and
// ParseObjectRef by name over 1,000 live objects beside an unordered_map look-up of the same
// names. The machine may be loaded: compare the ratios within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "chara/arrange_base.h"
#include "game/object_refs.h"
#include "support/chara_world.h"

namespace {

void SpinLockUncontended(benchmark::State& state) {
  CharaWorld world;
  CArrangeBase* o = AddArrangeObject(new CArrangeBase());
  int64_t counter = 0;
  for (auto _ : state) {
    const int32_t saved = ArrangeLock(o);
    benchmark::DoNotOptimize(++counter);
    ArrangeUnlock(o, saved);
  }
}
BENCHMARK(SpinLockUncontended);

void MutexUncontended(benchmark::State& state) {
  std::mutex m;
  int64_t counter = 0;
  for (auto _ : state) {
    m.lock();
    benchmark::DoNotOptimize(++counter);
    m.unlock();
  }
}
BENCHMARK(MutexUncontended);

// Four threads take the locks of four objects in turn.
struct SharedObjects {
  CharaWorld* world = nullptr;
  CArrangeBase* objects[4] = {};
  std::mutex mutexes[4];
  int64_t counters[4] = {};
};
SharedObjects& Shared() {
  static SharedObjects shared;  // benchmark-only: the objects the threads share
  return shared;
}

void SpinLockContended(benchmark::State& state) {
  SharedObjects& s = Shared();
  if (state.thread_index() == 0) {
    s.world = new CharaWorld();
    for (CArrangeBase*& o : s.objects) o = AddArrangeObject(new CArrangeBase());
  }
  int k = state.thread_index();
  for (auto _ : state) {
    CArrangeBase* o = s.objects[k];
    const int32_t saved = ArrangeLock(o);
    benchmark::DoNotOptimize(++s.counters[k]);
    ArrangeUnlock(o, saved);
    k = (k + 1) & 3;
  }
  if (state.thread_index() == 0) {
    delete s.world;
    s.world = nullptr;
  }
}
BENCHMARK(SpinLockContended)->Threads(4)->UseRealTime();

void MutexContended(benchmark::State& state) {
  SharedObjects& s = Shared();
  int k = state.thread_index();
  for (auto _ : state) {
    s.mutexes[k].lock();
    benchmark::DoNotOptimize(++s.counters[k]);
    s.mutexes[k].unlock();
    k = (k + 1) & 3;
  }
}
BENCHMARK(MutexContended)->Threads(4)->UseRealTime();

constexpr int kObjects = 1000;

std::string NameOf(int i) { return "obj_" + std::to_string(i * 7919 % 100003); }

void ParseObjectRefByName(benchmark::State& state) {
  CharaWorld world;
  for (int i = 0; i < kObjects; ++i) SetCharName(AddArrangeObject(new CArrangeBase()), NameOf(i).c_str(), nullptr, 0);
  std::vector<std::string> names;
  for (int i = 0; i < kObjects; ++i) names.push_back(NameOf((i * 37) % kObjects));
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseObjectRef(world.game, names[n].c_str(), nullptr, 0));
    n = n + 1 == names.size() ? 0 : n + 1;
  }
}
BENCHMARK(ParseObjectRefByName);

void UnorderedMapByName(benchmark::State& state) {
  std::unordered_map<std::string, int> index;
  for (int i = 0; i < kObjects; ++i) index.emplace(NameOf(i), i);
  std::vector<std::string> names;
  for (int i = 0; i < kObjects; ++i) names.push_back(NameOf((i * 37) % kObjects));
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.find(names[n]));
    n = n + 1 == names.size() ? 0 : n + 1;
  }
}
BENCHMARK(UnorderedMapByName);

}  // namespace

// The engine always runs several threads; the C library takes shortcuts in its mutex while a
// process has only one, so a thread is started first to measure both locks as the game has them.
int main(int argc, char** argv) {
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
