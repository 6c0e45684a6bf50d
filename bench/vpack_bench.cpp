// Old-format vertex conversion (packed 40-byte and float 112-byte vertices into the 52-byte
// layout) in vertices per second, beside the same memory work without the arithmetic: each
// source record read and a 52-byte record written, a copy of its first bytes (the packed
// record's last 12 bytes zero); and mesh-cache look-ups, hit and miss, in a cache filled to its
// 16,000 entries. The copy's source and destination start on their own pages: placed a few
// bytes apart modulo 4 KiB, as two heap blocks may be, the processor's string copy runs at a
// tenth of its speed and the reference would measure that placement instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/model_cache.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"
#include "support/it3_writer.h"

namespace {

constexpr int32_t kVertices = 4096;
constexpr size_t kOutBytes = 52;  // the converted vertex

// kind 0 packed, 1 float: a header and varied vertices.
struct Source {
  PackLoadHeader header;
  std::vector<uint8_t> data;
  explicit Source(int32_t kind) {
    header.Init();
    it3::OldPackHeader h;
    h.vertexCount = kVertices;
    h.paletteCount = 4;
    it3::Bytes bytes = it3::PackHeaderBytes(h);
    std::memcpy(header.bytes, bytes.data(), bytes.size());
    for (int32_t i = 0; i < kVertices; ++i) {
      float f = static_cast<float>(i % 97) / 97.0f;
      it3::Bytes v;
      if (kind == 0) {
        it3::PackedVertex p;
        p.pos[0] = f;
        p.uv[1] = f;
        p.color0[0] = static_cast<int8_t>(i % 128);
        p.weights[0] = static_cast<int8_t>(i % 100);
        p.weights[1] = 20;
        p.blendIndices[0] = static_cast<uint8_t>(i % 9);
        p.normal[2] = 127;
        v = it3::PackedVertexBytes(p);
      } else {
        it3::FloatVertex p;
        p.pos[0] = f;
        for (int k = 0; k < 4; ++k) {
          p.normal[k] = f - 0.5f;
          p.color0[k] = f;
          p.weights[k] = 0.25f * f;
          p.blendIndices[k] = 3.0f * static_cast<float>(k) / 255.0f;
        }
        v = it3::FloatVertexBytes(p);
      }
      data.insert(data.end(), v.begin(), v.end());
    }
    header.vertices = data.data();
    header.dataBytes = static_cast<int64_t>(data.size());
  }
};

void Convert(benchmark::State& state, int32_t kind) {
  Source source(kind);
  CVPackV100 pack;
  pack.Init();
  for (auto _ : state) {
    pack.FromLoadHeader(source.header, kind);
    benchmark::DoNotOptimize(pack.vertices);
  }
  pack.Release();
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.data.size() + kVertices * kOutBytes));
}

// A block of bytes that starts on a page of its own.
struct PageBlock {
  explicit PageBlock(size_t n) : bytes(static_cast<uint8_t*>(std::aligned_alloc(4096, (n + 4095) / 4096 * 4096))) {
    std::memset(bytes, 0, n);
  }
  ~PageBlock() { std::free(bytes); }
  uint8_t* bytes;
};

void CopyRecords(benchmark::State& state, int32_t kind) {
  Source source(kind);
  const size_t record = source.data.size() / kVertices, kept = std::min(record, kOutBytes);
  PageBlock in(source.data.size()), out(kVertices * kOutBytes);
  std::memcpy(in.bytes, source.data.data(), source.data.size());
  for (auto _ : state) {
    const uint8_t* from = in.bytes;
    uint8_t* to = out.bytes;
    for (int32_t v = 0; v < kVertices; ++v, from += record, to += kOutBytes) {
      std::memcpy(to, from, kept);
      if (kept < kOutBytes) std::memset(to + kept, 0, kOutBytes - kept);
    }
    benchmark::DoNotOptimize(out.bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.data.size() + kVertices * kOutBytes));
}

void BM_ConvertPackedVertices(benchmark::State& state) { Convert(state, 0); }
void BM_ConvertFloatVertices(benchmark::State& state) { Convert(state, 1); }
void BM_CopyPackedVertexRecords(benchmark::State& state) { CopyRecords(state, 0); }
void BM_CopyFloatVertexRecords(benchmark::State& state) { CopyRecords(state, 1); }
BENCHMARK(BM_ConvertPackedVertices);
BENCHMARK(BM_CopyPackedVertexRecords);
BENCHMARK(BM_ConvertFloatVertices);
BENCHMARK(BM_CopyFloatVertexRecords);

// A texture manager whose mesh cache is full: 16,000 nodes of 400 model files.
struct FullCache {
  std::unique_ptr<CTexMgr> textures = std::make_unique<CTexMgr>();
  std::vector<VPackSet> sets = std::vector<VPackSet>(kMeshCacheEntries);
  FullCache() {
    CTexMgr::Init(textures.get(), nullptr);
    for (int32_t i = 0; i < kMeshCacheEntries; ++i) {
      std::string file = "chr/pc" + std::to_string(i / 40) + ".it3";
      std::string node = "Mesh_part" + std::to_string(i % 40);
      MeshCacheAdd(&sets[static_cast<size_t>(i)], nullptr, nullptr, 1, file.c_str(), node.c_str());
    }
  }
  ~FullCache() { CTexMgr::Shutdown(textures.get()); }
};

// Each hit takes a reference and gives it back.
void BM_MeshCacheHit(benchmark::State& state) {
  FullCache cache;
  const int32_t entry = static_cast<int32_t>(state.range(0));
  std::string file = "chr/pc" + std::to_string(entry / 40) + ".it3";
  std::string node = "Mesh_part" + std::to_string(entry % 40);
  for (auto _ : state) {
    VPackSet* set = nullptr;
    benchmark::DoNotOptimize(MeshCacheFind(file.c_str(), node.c_str(), 0, 0, &set, nullptr, nullptr, nullptr));
    MeshCacheRelease(set);
  }
}
BENCHMARK(BM_MeshCacheHit)->Arg(0)->Arg(8000)->Arg(15999);

void BM_MeshCacheMiss(benchmark::State& state) {
  FullCache cache;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeshCacheFind("chr/pc_new.it3", "Mesh_part0", 0, 0, nullptr, nullptr, nullptr, nullptr));
  }
}
BENCHMARK(BM_MeshCacheMiss);

}  // namespace

BENCHMARK_MAIN();
