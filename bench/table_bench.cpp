// Loading a 10,000-row table: compiled (CCSV plain and packed) against the same table as CSV
// text, each read from a FileCache block so the figures are the readers', not the disk's.
#include <benchmark/benchmark.h>

#include <string>

#include "libmisc/csvtable.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "writers/ccsv_writer.h"

namespace {

constexpr int32_t kRows = 10000;

struct Inputs {
  ccsv::Bytes plain;
  ccsv::Bytes packed;
  std::string csv;
  Inputs() {
    ccsv::Rows rows;
    for (int32_t r = 0; r < kRows; ++r) {
      const std::string n = std::to_string(r);
      rows.push_back({n, "item_" + n, "Item name " + n, std::to_string(r * 37 % 1000), std::to_string(r % 7),
                      r % 5 == 0 ? "" : "A short description, with a comma", "icon" + std::to_string(r % 64),
                      std::to_string(r * 1.5)});
    }
    const ccsv::Table t = ccsv::FromRows(rows);
    plain = ccsv::Plain(t);
    packed = ccsv::Packed(t);
    csv = ccsv::CsvText(rows);
  }
};

const Inputs& Get() {
  static const Inputs inputs;
  return inputs;
}

void FreeTable(CsvTextReader* t) {
  MemFree(t->text);
  MemFree(t->cells);
  *t = CsvTextReader{};
}

void Finish(benchmark::State& state, size_t fileBytes) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
}

void ReadCompiled(benchmark::State& state, const ccsv::Bytes& file) {
  FileCacheAdd("bench.tbb", const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  for (auto _ : state) {
    CsvTextReader t{};
    if (!ReadCCSV(&t, "text/bench.tbb") || t.rows != kRows) state.SkipWithError("ReadCCSV failed");
    benchmark::DoNotOptimize(t.cells);
    FreeTable(&t);
  }
  FileCacheRemove("bench.tbb");
  Finish(state, file.size());
}

void BM_ReadCCSVPlain(benchmark::State& state) { ReadCompiled(state, Get().plain); }
void BM_ReadCCSVPacked(benchmark::State& state) { ReadCompiled(state, Get().packed); }

void BM_CsvTextLoad(benchmark::State& state) {
  const std::string& csv = Get().csv;
  FileCacheAdd("__dlc__.txt", const_cast<char*>(csv.data()), static_cast<int32_t>(csv.size()), 0);
  CsvTextReader t{};
  for (auto _ : state) {
    if (!t.Load() || t.rows != kRows) state.SkipWithError("CsvTextReader::Load failed");
    benchmark::DoNotOptimize(t.cells);
  }
  FreeTable(&t);
  FileCacheRemove("__dlc__.txt");
  Finish(state, csv.size());
}

}  // namespace

BENCHMARK(BM_ReadCCSVPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCCSVPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvTextLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
