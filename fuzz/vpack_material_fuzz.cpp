// Arbitrary bytes as a "VPAC" block, an old pack header with its vertices, a variable
// material record and a fixed 384-byte material record. Each is handed over in a heap block of
// exactly its size, so a read past it shows under AddressSanitizer; what reads is then used
// (copied, converted, measured) so that bad contents show too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "libmisc/heap.h"
#include "model/material.h"
#include "model/vpack.h"
#include "support/it3_writer.h"

namespace {

uint8_t* Copy(const uint8_t* data, size_t size) {
  auto* block = static_cast<uint8_t*>(MemAlloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  return block;
}

void UsePack(CVPackV100* pack) {
  ElementValue value;
  for (int i = 0; i < 16; ++i) {
    pack->GetElement(pack->vertexcount - 1, 1u << i, &value);
    pack->SetElement(0, 1u << i, value);
  }
  pack->CalcBounds(Vec4{0, 0, 0, 0}, Vec4{0, 0, 0, 0}, true);
  if (pack->vertexcount <= 4096) {
    CVPackV100 copy;
    copy.Init();
    copy.CopyFrom(*pack, kVPackOldMask, kVPackStorageHeap, true);
    copy.Release();
  }
  pack->Release();
}

void ReadBlock(const uint8_t* data, size_t size) {
  uint8_t* block = Copy(data, size);
  CVPackV100 pack;
  pack.Init();
  if (CVPackLoadBuffer::Read(&pack, block, static_cast<int64_t>(size))) {
    for (int32_t v = 0; v < pack.vertexcount; ++v) {
      int32_t e = pack.FindElement(kVPackBlendIndices0);
      if (e < 0) break;
      for (int i = 0; i < 4; ++i) {
        if (pack.vertices[static_cast<size_t>(v) * pack.stride + pack.offsets[e] + i] > 8) __builtin_trap();
      }
    }
  }
  UsePack(&pack);
  MemFree(block);
}

void ReadOldPack(const uint8_t* data, size_t size, int32_t kind) {
  if (size < kPackHeaderBytes) return;
  PackLoadHeader header;
  header.Init();
  std::memcpy(header.bytes, data, kPackHeaderBytes);
  header.bytes[16] &= 0xFE;  // the vertices stay ours
  header.vertices = Copy(data + kPackHeaderBytes, size - kPackHeaderBytes);
  header.dataBytes = static_cast<int64_t>(size - kPackHeaderBytes);
  CVPackV100 pack;
  pack.Init();
  pack.FromLoadHeader(header, kind);
  UsePack(&pack);
  MemFree(header.vertices);
}

void ReadMaterial(const uint8_t* data, size_t size) {
  uint8_t* record = Copy(data, size);
  ModelMaterial m;
  m.Init();
  if (CMaterialLoadBuffer::Read(&m, record, static_cast<int64_t>(size))) {
    ModelMaterial copy;
    copy.Init();
    copy.CopyDrawPart(m);
    for (int32_t i = 0; i < m.texturecount; ++i) {
      if (std::memchr(m.textures[i], 0, kMaterialTexNameBytes) == nullptr) __builtin_trap();
    }
    if (std::memchr(m.name, 0, kMaterialNameBytes) == nullptr) __builtin_trap();
    copy.Free();
  }
  m.Free();
  if (size >= kMaterialRecordBytes) {
    m.FromRecord255(record);
    m.Free();
  }
  MemFree(record);
}

fuzz::Seeds MakeSeeds() {
  it3::VpacBlock b;
  b.vertexCount = 2;
  b.mask = 0x1 | 0x10 | 0x4000;
  b.paletteCount = 2;
  b.vertexData.assign(2 * 24, 3);
  it3::OldPackHeader h;
  h.vertexCount = 2;
  it3::Bytes packed = it3::PackHeaderBytes(h);
  for (int i = 0; i < 2; ++i) {
    it3::PackedVertex v;
    v.color0[0] = 127;
    v.blendIndices[0] = static_cast<uint8_t>(i + 1);
    packed = fuzz::Join(packed, it3::PackedVertexBytes(v));
  }
  it3::Bytes floats = it3::PackHeaderBytes(h);
  for (int i = 0; i < 2; ++i) floats = fuzz::Join(floats, it3::FloatVertexBytes(it3::FloatVertex{}));
  it3::MaterialVar m;
  m.params = {1, 2, 3, 4};
  m.samplers = {{1, 0, 1, 2}, {0, 0, 0, 0}};
  m.name = "mat";
  m.nameLength = 4;
  m.textures = {"a.itp", "b.itp"};
  it3::Material384 r;
  r.name = "fixed";
  r.flags380 = 0x46;
  return {
      {"vpac", fuzz::Join({0}, it3::VpacBytes(b))},
      {"old-packed", fuzz::Join({1}, packed)},
      {"old-float", fuzz::Join({2}, floats)},
      {"material", fuzz::Join({3}, it3::MaterialCurrentBytes(m))},
      {"material-legacy", fuzz::Join({3}, it3::MaterialLegacyBytes(m))},
      {"material-384", fuzz::Join({3}, it3::Material384Bytes(r))},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  MemInit();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (data[0] & 3) {
    case 0: ReadBlock(body, n); break;
    case 1: ReadOldPack(body, n, 0); break;
    case 2: ReadOldPack(body, n, 1); break;
    default: ReadMaterial(body, n); break;
  }
  return 0;
}
