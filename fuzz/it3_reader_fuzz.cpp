// Reads arbitrary bytes as an .it3 model into a node tree, makes an instance of it and runs the
// post-load steps; then applies the same bytes as a motion file to a small tree made in code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "fuzz_support.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "model/it3_reader.h"
#include "model/node.h"
#include "support/it3_writer.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

it3::Bytes Children(std::initializer_list<const char*> names) {
  it3::Writer w;
  w.Name("", 64).U32(static_cast<uint32_t>(names.size()));
  for (const char* n : names) w.Name(n, 64);
  return w.Data();
}

it3::Bytes Kan5() {
  it3::Writer w;
  w.U32(2).U32(0).U32(0).U32(0).U32(0).Zeros(20);
  w.I32(0).I32(10).Vec4(0, 0, 0, 0).Vec4(1, 2, 3, 0).U8(0).U8(0);
  return w.Data();
}

fuzz::Seeds MakeSeeds() {
  it3::Writer model;
  model.Chunk("INFO", it3::InfoBody("Scene", kIdentity, 0)).Chunk("CHID", Children({"Mesh_a", "Bone_b"}));
  it3::OldPackHeader h;
  h.vertexCount = 3;
  it3::Bytes vertices;
  for (int v = 0; v < 3; ++v) {
    it3::PackedVertex pv;
    pv.pos[0] = static_cast<float>(v);
    pv.weights[3] = 1;
    const it3::Bytes b = it3::PackedVertexBytes(pv);
    vertices.insert(vertices.end(), b.begin(), b.end());
  }
  it3::Writer vpa;
  vpa.U32(1).U32(static_cast<uint32_t>(vertices.size())).U32(0).Raw(it3::PackHeaderBytes(h)).Pieced(vertices, false);
  vpa.U32(6).U32(3).Pieced(it3::Bytes{0, 0, 1, 0, 2, 0}, false);
  model.Chunk("INFO", it3::InfoBody("Mesh_a", kIdentity, 0)).Chunk("VPA5", vpa.Data());
  it3::Writer vpa6;
  vpa6.U32(1).U32(static_cast<uint32_t>(vertices.size())).U32(0).Raw(it3::PackHeaderBytes(h)).Pieced(vertices, false);
  vpa6.U32(0).U32(9);
  model.Chunk("VPA6", vpa6.Data());
  model.Chunk("INFO", it3::InfoBody("Bone_b", kIdentity, 0x100000)).Chunk("KAN5", Kan5());
  it3::Writer bone;
  bone.U32(2).Name("Bone_b", 64).U32(1).Packed(it3::Bytes(64, 'b')).Packed(it3::Bytes(6 * 64, 0)).Packed(it3::Bytes(6 * 64, 0));
  model.Chunk("BON3", bone.Data());
  it3::Writer plug;
  plug.U32(1).U32(8).U32(8).U32(1).U32(5);
  for (int g = 1; g < 16; ++g) plug.U32(0);
  model.Chunk("PLUG", plug.Data());
  it3::Writer motion;
  motion.Chunk("INFO", it3::InfoBody("Null_b", kIdentity, 0x100000)).Chunk("KAN5", Kan5());
  it3::Writer man;
  man.U32(1).Raw(kIdentity, 64);
  motion.Chunk("INFO", it3::InfoBody("Mesh_a", kIdentity, 0)).Chunk("MANI", man.Data());
  return {{"model", model.Data()}, {"motion", motion.Data()}};
}

struct World : fuzz::FileWorld {
  World() : fuzz::FileWorld("it3_reader") {}
};

void ReadModel(const uint8_t* data, size_t size) {
  auto* block = static_cast<uint8_t*>(MemAlloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  if (FileCacheAdd("fuzz.it3", block, static_cast<int32_t>(size), 1) != 0) {
    MemFree(block);
    return;
  }
  FileRecord file;
  if (FileOpen(&file, "fuzz.it3", "rb")) {
    CNode root;
    It3ReadOptions options;
    TexHandOver textures;
    options.textures = &textures;
    CNode::Load2(&root, &file, options);
    FileClose(&file);
    root.FreeChildNames();
    root.BindBones(&root, nullptr, nullptr);
    root.SetupMatrix(0);
    root.ResolveAttach(&root);
    CNode instance;
    instance.CopyFrom(&root, 0, 1);
    instance.PreDraw(1);
    instance.Release(0);
    root.Release(0);
    textures.Free();
  }
  if (FileOpen(&file, "fuzz.it3", "rb")) {
    CNode target;
    std::strcpy(target.m_name, "Scene");
    target.AddChild("Mesh_a");
    target.AddChild("Bone_b");
    // AddChild makes names unique; give them the names the seeds use.
    std::strcpy(target.m_children[0]->m_name, "Mesh_a");
    std::strcpy(target.m_children[1]->m_name, "Bone_b");
    target.ReadMotion(&file, true, kMotionFitScale | kMotionFitAnchor);
    FileClose(&file);
    target.Release(0);
  }
  FileCacheRemove("fuzz.it3");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ReadModel(data, size);
  return 0;
}
