// A 5,000-vertex skinned model read from memory by the .it3 reader, in loads per second: a fresh
// read that converts its packs, and, cached against cached, a second read of the file while the
// first copy holds its packs in the mesh cache beside a second instance made from the loaded
// model. Each reports the nodes and packs it ends with, checked equal to a fresh load's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "model/it3_reader.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "support/it3_writer.h"

namespace {

constexpr int32_t kVertices = 5000;
constexpr int32_t kBones = 24;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A root, a chain of bones with two-key animations, and one skinned mesh of kVertices packed
// vertices in two packs, with materials and a BON3 binding.
it3::Bytes SkinnedModel() {
  it3::Writer w;
  it3::Writer chid;
  chid.Name("", 64).U32(2).Name("Bone_0", 64).Name("Mesh_skin", 64);
  w.Chunk("INFO", it3::InfoBody("Scene", kIdentity, 0)).Chunk("CHID", chid.Data());
  for (int32_t b = 0; b < kBones; ++b) {
    float m[16];
    std::memcpy(m, kIdentity, sizeof(m));
    m[13] = 1.0f;
    w.Chunk("INFO", it3::InfoBody("Bone_" + std::to_string(b), m, 0x100000));
    if (b + 1 < kBones) {
      it3::Writer c;
      c.Name("", 64).U32(1).Name("Bone_" + std::to_string(b + 1), 64);
      w.Chunk("CHID", c.Data());
    }
    it3::Writer kan;
    // Translation, rotation and scale, two keys each (a missing track would be logged).
    kan.U32(2).U32(2).U32(2).U32(0).U32(0).Zeros(20);
    kan.I32(0).I32(30).Vec4(0, 1, 0, 0).Vec4(0, 1.2f, 0, 0).U8(0).U8(0);
    kan.I32(0).I32(30).Vec4(0, 0, 0, 1).Vec4(0, 0.38f, 0, 0.92f).U8(0).U8(0);
    kan.I32(0).I32(30).Vec4(1, 1, 1, 0).Vec4(1, 1, 1, 0).U8(0).U8(0);
    w.Chunk("KAN5", kan.Data());
  }
  w.Chunk("INFO", it3::InfoBody("Mesh_skin", kIdentity, 0));
  const int32_t packs = 2;
  const int32_t perPack = kVertices / packs;
  it3::Bytes vertices;
  for (int32_t v = 0; v < kVertices; ++v) {
    it3::PackedVertex pv;
    pv.pos[0] = static_cast<float>(v % 71);
    pv.pos[1] = static_cast<float>(v / 71);
    pv.uv[0] = static_cast<float>(v % 13) / 13.0f;
    pv.blendIndices[0] = static_cast<uint8_t>(1 + v % 4);
    pv.blendIndices[1] = static_cast<uint8_t>(1 + (v + 1) % 4);
    pv.weights[0] = 90;
    pv.weights[1] = 37;
    pv.weights[3] = 1;
    pv.normal[2] = 127;
    const it3::Bytes b = it3::PackedVertexBytes(pv);
    vertices.insert(vertices.end(), b.begin(), b.end());
  }
  it3::Writer vpa;
  vpa.U32(packs).U32(static_cast<uint32_t>(vertices.size()));
  for (int32_t p = 0; p < packs; ++p) {
    it3::OldPackHeader h;
    h.vertexCount = perPack;
    h.paletteCount = 4;
    for (int32_t i = 0; i < 4; ++i) h.palette[i] = 3 * (p * 4 + i);
    vpa.U32(0).Raw(it3::PackHeaderBytes(h));
  }
  vpa.Pieced(vertices, false);
  it3::Bytes indices;
  const int32_t triangles = perPack - 2;
  for (int32_t p = 0; p < packs; ++p) {
    for (int32_t t = 0; t < triangles; ++t) {
      for (int32_t k = 0; k < 3; ++k) {
        const uint16_t i = static_cast<uint16_t>(t + k);
        indices.push_back(static_cast<uint8_t>(i));
        indices.push_back(static_cast<uint8_t>(i >> 8));
      }
    }
  }
  vpa.U32(static_cast<uint32_t>(indices.size()));
  for (int32_t p = 0; p < packs; ++p) vpa.U32(static_cast<uint32_t>(triangles * 3));
  vpa.Pieced(indices, false);
  w.Chunk("VPA5", vpa.Data());
  it3::Material384 mat;
  mat.name = "skin";
  mat.textures[0] = "skin_diffuse";
  it3::Writer mate;
  mate.U32(1).Raw(it3::Material384Bytes(mat));
  w.Chunk("MAT3", mate.Data());
  it3::Bytes names;
  for (int32_t b = 0; b < kBones; ++b) {
    it3::Writer n;
    n.Name("Bone_" + std::to_string(b), 64);
    names.insert(names.end(), n.Data().begin(), n.Data().end());
  }
  it3::Bytes matrices;
  for (int32_t b = 0; b < kBones + 4; ++b)
    matrices.insert(matrices.end(), reinterpret_cast<const uint8_t*>(kIdentity), reinterpret_cast<const uint8_t*>(kIdentity) + 64);
  it3::Writer bon3;
  bon3.U32(kBones).Name("Bone_0", 64).U32(kBones).Packed(names).Packed(matrices).Packed(matrices);
  w.Chunk("BON3", bon3.Data());
  return w.Data();
}

struct World {
  std::unique_ptr<CTexMgr> textures;
  World() {
    MemInit();
    FileSystemStart();
    textures = std::make_unique<CTexMgr>();
    CTexMgr::Init(textures.get(), nullptr);
    const it3::Bytes bytes = SkinnedModel();
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    FileCacheAdd("bench_skin.it3", block, static_cast<int32_t>(bytes.size()), 1);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

bool Load(CNode* root, uint32_t flags) {
  FileRecord file;
  if (!FileOpen(&file, "bench_skin.it3", "rb")) return false;
  It3ReadOptions options;
  options.loadFlags = flags;
  const int32_t result = CNode::Load2(root, &file, options);
  FileClose(&file);
  root->FreeChildNames();
  return result == 1;
}

// Nodes, mesh nodes and vertex packs of a loaded tree, as one number.
int64_t Shape(const CNode& root) {
  int64_t packs = 0;
  for (int32_t i = 0; i < root.m_nodelistcount && root.m_nodelist; ++i)
    if (root.m_nodelist[i]) packs += root.m_nodelist[i]->m_vpackcount;
  return (static_cast<int64_t>(root.m_childcount) * 1000 + root.m_meshnodecount) * 1000 + packs;
}

int64_t FreshShape() {
  CNode root;
  const int64_t shape = Load(&root, kModelLoadPrivateMesh) ? Shape(root) : -1;
  root.Release(0);
  return shape;
}

// A fresh read: packs read and converted (load flag 0x1 keeps the mesh cache out of it).
void BM_FreshLoad(benchmark::State& state) {
  GetWorld();
  CNode root;
  for (auto _ : state) {
    root.Release(0);
    if (!Load(&root, kModelLoadPrivateMesh)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(root.m_childcount);
  }
  state.counters["shape"] = static_cast<double>(Shape(root));
  root.Release(0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshLoad)->Unit(benchmark::kMicrosecond);

// A second read of the file while the first copy keeps its packs in the mesh cache.
void BM_CachedLoad(benchmark::State& state) {
  GetWorld();
  const int64_t fresh = FreshShape();
  CNode source;
  if (!Load(&source, 0)) state.SkipWithError("load failed");
  CNode copy;
  if (!Load(&copy, 0) || Shape(copy) != fresh) state.SkipWithError("cached load differs from a fresh load");
  for (auto _ : state) {
    copy.Release(0);
    if (!Load(&copy, 0)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(copy.m_childcount);
  }
  state.counters["shape"] = static_cast<double>(Shape(copy));
  copy.Release(0);
  source.Release(0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedLoad)->Unit(benchmark::kMicrosecond);

// A second instance of a loaded model from the caches.
void BM_CachedInstance(benchmark::State& state) {
  GetWorld();
  const int64_t fresh = FreshShape();
  CNode source;
  if (!Load(&source, 0)) state.SkipWithError("load failed");
  CNode instance;
  instance.CopyFrom(&source, 0, 1);
  if (Shape(instance) != fresh) state.SkipWithError("instance differs from a fresh load");
  for (auto _ : state) {
    instance.CopyFrom(&source, 0, 1);
    benchmark::DoNotOptimize(instance.m_childcount);
  }
  state.counters["shape"] = static_cast<double>(Shape(instance));
  instance.Release(0);
  source.Release(0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedInstance)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
