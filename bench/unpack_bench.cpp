// ExecUnpack's output rate on about 4 MB of text-like data packed in the bit-stream form and in
// the multi-block form, read in place from a FileCache block; zlib's uncompress and LZ4's safe
// decoder on the same data, the bit-stream decoder as first written, and a memcpy of the same size
// as references.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/unpack.h"
#include "unpack_bitwise_reference.h"
#include "writers/lz_writer.h"

namespace {

constexpr size_t kSize = 4000000;  // inside the bit-stream form's 4,120,832-byte limit

struct Inputs {
  lz::Bytes data = lz::SampleText(kSize, 2024);
  lz::Bytes single = lz::PackSingle(data.data(), data.size());
  lz::Bytes multi = lz::PackMulti(data.data(), data.size(), 65536, 8);
  std::vector<Bytef> deflated;
  std::vector<char> lz4;
  Inputs() {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    deflated.resize(length);
    compress2(deflated.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    deflated.resize(length);
    lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), lz4.data(),
                                       static_cast<int>(data.size()), static_cast<int>(lz4.size()));
    lz4.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
};

const Inputs& Get() {
  static const Inputs inputs;
  return inputs;
}

void RunExecUnpack(benchmark::State& state, const lz::Bytes& packed) {
  const Inputs& in = Get();
  FileCacheAdd("bench.bin", const_cast<uint8_t*>(packed.data()), static_cast<int32_t>(packed.size()), 0);
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    FileRecord r;
    FileOpen(&r, "bench.bin", "rb");
    int64_t n = ExecUnpack(&r, out.data(), static_cast<int64_t>(kSize));
    FileClose(&r);
    if (n != static_cast<int64_t>(kSize)) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), in.data.data(), kSize) != 0) state.SkipWithError("wrong output");
  FileCacheRemove("bench.bin");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(kSize);
}

void BM_ExecUnpack(benchmark::State& state) { RunExecUnpack(state, Get().single); }

void BM_ExecUnpackMultiBlock(benchmark::State& state) { RunExecUnpack(state, Get().multi); }

// The same stream as BM_ExecUnpack, past the file's 4-byte length, by the first decoder.
void BM_BitStreamFirstDecoder(benchmark::State& state) {
  const Inputs& in = Get();
  const lz::Bytes& packed = in.single;
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    int64_t n = bitwise_reference::UnpackBitStream(packed.data() + 4, static_cast<int64_t>(packed.size()) - 4,
                                                   out.data(), static_cast<int64_t>(kSize));
    if (n != static_cast<int64_t>(kSize)) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), in.data.data(), kSize) != 0) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_ZlibUncompress(benchmark::State& state) {
  const Inputs& in = Get();
  std::vector<Bytef> out(kSize);
  for (auto _ : state) {
    uLongf length = static_cast<uLongf>(kSize);
    if (uncompress(out.data(), &length, in.deflated.data(), static_cast<uLong>(in.deflated.size())) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.counters["ratio"] = static_cast<double>(in.deflated.size()) / static_cast<double>(kSize);
}

void BM_Lz4DecompressSafe(benchmark::State& state) {
  const Inputs& in = Get();
  std::vector<char> out(kSize);
  for (auto _ : state) {
    if (LZ4_decompress_safe(in.lz4.data(), out.data(), static_cast<int>(in.lz4.size()), static_cast<int>(kSize)) !=
        static_cast<int>(kSize))
      state.SkipWithError("LZ4 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.counters["ratio"] = static_cast<double>(in.lz4.size()) / static_cast<double>(kSize);
}

void BM_Memcpy(benchmark::State& state) {
  const Inputs& in = Get();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

}  // namespace

BENCHMARK(BM_ExecUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecUnpackMultiBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitStreamFirstDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4DecompressSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
