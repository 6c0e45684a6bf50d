// Balance lookups by fixed row index against a search of the key text in the parsed file (what a
// reader would do without the fixed row list) and a hash map of the keys; and the whole load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "table/balance.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  std::string root;
  PathState paths{};
  BalanceTable table{};
  std::vector<int32_t> rows;  // the rows read, spread over the table
  std::unordered_map<std::string, int32_t> byKey;

  World() {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    root = (std::filesystem::temp_directory_path() / "velmarch_balance_bench").string();
    std::filesystem::create_directories(root + "/text");
    ccsv::Rows lines;
    const BalanceRowDescriptor* d = BalanceDescriptors();
    for (int32_t i = 0; i < kBalanceRowCount; ++i) {
      std::vector<std::string> line{d[i].key};
      for (int32_t c = 0; c < d[i].columns; ++c) line.push_back(std::to_string(i * 10 + c) + ".5");
      lines.push_back(line);
      byKey[d[i].key] = i;
    }
    const std::vector<uint8_t> bytes = ccsv::Packed(ccsv::FromRows(lines));
    std::ofstream(root + "/text/balance.tbb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PathStateClear(&paths);
    PathStateSetAllFolders(&paths, root.c_str());
    InstallPathState(&paths);
    LoadBalanceTable(&table);
    PublishBalanceTable(&table);
    for (int32_t i = 0; i < 64; ++i) rows.push_back((i * 97) % kBalanceRowCount);
  }
};

World& Get() {
  static World world;
  return world;
}

void BM_BalanceByRow(benchmark::State& state) {
  World& w = Get();
  for (auto _ : state) {
    float sum = 0;
    for (int32_t row : w.rows) sum += GetBalanceValue(row, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.rows.size()));
}

// Reference: the key text searched among the parsed lines.
void BM_BalanceByKeySearch(benchmark::State& state) {
  World& w = Get();
  const BalanceRowDescriptor* d = BalanceDescriptors();
  const CsvTextReader& r = w.table.reader;
  for (auto _ : state) {
    float sum = 0;
    for (int32_t row : w.rows) {
      for (int32_t line = 0; line < r.rows; ++line)
        if (std::strcmp(r.Cell(line, 0), d[row].key) == 0) {
          sum += std::strtof(r.Cell(line, 1), nullptr);
          break;
        }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.rows.size()));
}

// Reference: a hash map from key text to row.
void BM_BalanceByKeyMap(benchmark::State& state) {
  World& w = Get();
  const BalanceRowDescriptor* d = BalanceDescriptors();
  for (auto _ : state) {
    float sum = 0;
    for (int32_t row : w.rows) sum += GetBalanceValue(w.byKey.find(d[row].key)->second, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.rows.size()));
}

void BM_BalanceLoad(benchmark::State& state) {
  Get();
  for (auto _ : state) {
    BalanceTable table{};
    LoadBalanceTable(&table);
    benchmark::DoNotOptimize(table.block);
    FreeBalanceTable(&table);
  }
}

BENCHMARK(BM_BalanceByRow);
BENCHMARK(BM_BalanceByKeySearch);
BENCHMARK(BM_BalanceByKeyMap);
BENCHMARK(BM_BalanceLoad);

}  // namespace

BENCHMARK_MAIN();
