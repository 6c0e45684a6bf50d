// Motion lookups by name on a row of 200 animation entries, hits and misses, beside
// std::unordered_map<std::string, int> over the same names.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "libmisc/heap.h"
#include "table/object_set.h"

namespace {

constexpr int32_t kEntries = 200;

struct Row {
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  std::vector<std::string> names;
  std::vector<std::string> misses;
  std::unordered_map<std::string, int> map;
  int32_t row = -1;

  Row() {
    MemInit();
    ObjectSetTableInit(table.get(), ObjectSetServices{});
    CreateObjectSet(table.get(), "bench", "kind", &row);
    CreateAnimationSet(table.get(), row, kEntries);
    static const char* const kStems[] = {"ANI_IDLE", "ANI_RUN", "Attack", "Damage", "Skill", "Guard", "Jump", "Walk"};
    for (int32_t i = 0; i < kEntries; ++i) {
      const std::string name = std::string(kStems[i % 8]) + "_" + std::to_string(i);
      AnimationEntry& e = table->rows[row].animations[i];
      std::memcpy(e.name, name.c_str(), name.size() + 1);
      e.nameSum = NameSum(e.name);
      names.push_back(name);
      map.emplace(name, i);
      misses.push_back(std::string(kStems[i % 8]) + "_x" + std::to_string(i));
    }
    ObjectSetRefreshNameSums(table.get(), row);
  }
  ~Row() {
    ObjectSetRowRelease(table.get(), row);
    ObjectSetTableDestroy(table.get());
  }
};

Row& Get() {
  static Row row;
  return row;
}

void Lookups(benchmark::State& state, const std::vector<std::string>& names, bool hits, bool map) {
  Row& r = Get();
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& name = names[i];
    i = i + 1 == names.size() ? 0 : i + 1;
    int32_t index;
    if (map) {
      const auto it = r.map.find(name);
      index = it == r.map.end() ? -1 : it->second;
    } else {
      index = ObjectSetFindMotion(r.table.get(), r.row, name.c_str());
    }
    benchmark::DoNotOptimize(index);
    found += index >= 0;
  }
  if ((found > 0) != hits) state.SkipWithError("lookup results differ from the names");
  state.SetItemsProcessed(state.iterations());
}

void BM_FindMotionHits(benchmark::State& state) { Lookups(state, Get().names, true, false); }
void BM_FindMotionMisses(benchmark::State& state) { Lookups(state, Get().misses, false, false); }
void BM_HashMapHits(benchmark::State& state) { Lookups(state, Get().names, true, true); }
void BM_HashMapMisses(benchmark::State& state) { Lookups(state, Get().misses, false, true); }

BENCHMARK(BM_FindMotionHits);
BENCHMARK(BM_FindMotionMisses);
BENCHMARK(BM_HashMapHits);
BENCHMARK(BM_HashMapMisses);

}  // namespace

BENCHMARK_MAIN();
