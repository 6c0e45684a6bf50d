#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/mesh/vpack.h"
#include "support/capture.h"
#include "support/it3_writer.h"

namespace {

using it3::Bytes;

// Converts vertices behind an old header; the pack is released by the caller.
bool Convert(CVPackV100* pack, const it3::OldPackHeader& h, const Bytes& vertices, int32_t kind) {
  PackLoadHeader header;
  header.Init();
  Bytes bytes = it3::PackHeaderBytes(h);
  std::memcpy(header.bytes, bytes.data(), bytes.size());
  // A heap copy of the exact size, so a read past it shows under AddressSanitizer.
  header.vertices = vertices.empty() ? nullptr : new uint8_t[vertices.size()];
  if (!vertices.empty()) std::memcpy(header.vertices, vertices.data(), vertices.size());
  header.dataBytes = static_cast<int64_t>(vertices.size());
  bool ok = pack->FromLoadHeader(header, kind);
  delete[] header.vertices;
  return ok;
}

const uint8_t* Vertex(const CVPackV100& p, int32_t v) { return p.vertices + static_cast<size_t>(v) * p.stride; }
float FloatAt(const uint8_t* p) { return it3::LeF32(p); }

TEST(VPackLayout, CreateLaysOutElementsInBitOrder) {
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(pack.Create(3, kVPackOldMask, kVPackStorageHeap));
  EXPECT_EQ(pack.stride, 52);
  EXPECT_EQ(pack.elementcount, 7);
  const uint32_t offsets[] = {0, 16, 20, 24, 28, 44, 48};
  const uint32_t kinds[] = {1, 2, 3, 3, 1, 3, 3};
  for (int e = 0; e < 7; ++e) {
    EXPECT_EQ(pack.offsets[e], offsets[e]) << e;
    EXPECT_EQ(pack.kinds[e], kinds[e]) << e;
  }
  for (int32_t i = 0; i < 3 * 52; ++i) ASSERT_EQ(pack.vertices[i], 0);

  // Mask 0 or no vertices: false and an empty pack, whatever it held.
  EXPECT_FALSE(pack.Create(4, 0, kVPackStorageHeap));
  EXPECT_EQ(pack.vertices, nullptr);
  EXPECT_EQ(pack.storage, kVPackStorageNone);
  ASSERT_TRUE(pack.Create(1, 0x1, kVPackStorageHeap));
  EXPECT_FALSE(pack.Create(0, kVPackOldMask, kVPackStorageHeap));
  EXPECT_EQ(pack.vertexcount, 0);
  EXPECT_EQ(pack.vertices, nullptr);
  pack.Release();
}

// One packed vertex per row: what the 0x51d1 vertex holds after conversion.
TEST(VPackConvert, PackedVerticesConvertExactly) {
  struct Row {
    const char* what;
    int8_t channel;     // colour 0 red and colour 1 green
    int8_t weights[4];
    uint8_t indices[4];
    uint8_t color;      // expected colour byte
    uint8_t outWeights[4];
    uint8_t outIndices[4];
  };
  const Row rows[] = {
      {"full channel", 127, {64, 64, 0, 0}, {1, 2, 0, 0}, 255, {128, 128, 0, 0}, {1, 2, 0, 0}},
      {"half channel", 64, {127, 0, 0, 0}, {8, 0, 0, 0}, 129, {255, 0, 0, 0}, {8, 0, 0, 0}},
      {"negative channel", -5, {-1, -1, -1, -1}, {9, 200, 3, 0}, 0, {64, 64, 64, 64}, {0, 0, 3, 0}},
      {"zero weights", 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    it3::PackedVertex v;
    v.pos[0] = 1.5f;
    v.pos[1] = -2.0f;
    v.pos[2] = 3.0f;
    v.uv[0] = 0.25f;
    v.uv[1] = 0.75f;
    v.color0[0] = r.channel;
    v.alpha0 = 200;
    v.color1[1] = r.channel;
    std::memcpy(v.weights, r.weights, 4);
    std::memcpy(v.blendIndices, r.indices, 4);
    v.normal[0] = -127;
    v.normal[1] = 5;
    v.normal[2] = 0;
    it3::OldPackHeader h;
    h.vertexCount = 1;
    CVPackV100 pack;
    pack.Init();
    ASSERT_TRUE(Convert(&pack, h, it3::PackedVertexBytes(v), 0)) << r.what;
    const uint8_t* p = Vertex(pack, 0);
    EXPECT_EQ(FloatAt(p), 1.5f);
    EXPECT_EQ(FloatAt(p + 4), -2.0f);
    EXPECT_EQ(FloatAt(p + 12), 1.0f);
    EXPECT_EQ(static_cast<int8_t>(p[16]), -127);
    EXPECT_EQ(p[17], 5);
    EXPECT_EQ(p[19], 0x7F);
    EXPECT_EQ(p[20], r.color) << r.what;
    EXPECT_EQ(p[23], 200);
    EXPECT_EQ(p[25], r.color) << r.what;
    EXPECT_EQ(p[27], 0);
    EXPECT_EQ(FloatAt(p + 28), 0.25f);
    EXPECT_EQ(FloatAt(p + 32), 0.75f);
    EXPECT_EQ(FloatAt(p + 36), 0.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p[44 + i], r.outWeights[i]) << r.what << " weight " << i;
      EXPECT_EQ(p[48 + i], r.outIndices[i]) << r.what << " index " << i;
    }
    pack.Release();
  }
}

TEST(VPackConvert, FloatVerticesConvertExactly) {
  struct Row {
    const char* what;
    float value;        // every normal, colour and weight float
    float index;        // blend index as stored (3 x k / 255)
    int8_t normal;
    uint8_t color;
    uint8_t weight;
    uint8_t outIndex;
  };
  const Row rows[] = {
      {"mid", 0.5f, 3.0f * 5 / 255, 63, 128, 64, 5},
      {"above range", 2.0f, 3.0f * 8 / 255, 127, 255, 64, 8},
      {"negative", -0.5f, 3.0f * 9 / 255, -63, 0, 64, 0},  // -0.5 weights count as 1.0
      {"tiny weights", 0.0001f, 0.0f, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    it3::FloatVertex v;
    v.pos[0] = 4.0f;
    for (int i = 0; i < 4; ++i) {
      v.normal[i] = r.value;
      v.color0[i] = r.value;
      v.weights[i] = r.value;
      v.blendIndices[i] = r.index;
      v.tex[i] = static_cast<float>(i) + 0.5f;
    }
    for (float& c : v.color1) c = r.value;
    it3::OldPackHeader h;
    h.vertexCount = 1;
    CVPackV100 pack;
    pack.Init();
    ASSERT_TRUE(Convert(&pack, h, it3::FloatVertexBytes(v), 1)) << r.what;
    const uint8_t* p = Vertex(pack, 0);
    EXPECT_EQ(FloatAt(p), 4.0f);
    EXPECT_EQ(FloatAt(p + 12), 1.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(static_cast<int8_t>(p[16 + i]), r.normal) << r.what;
      EXPECT_EQ(p[20 + i], r.color) << r.what;
      EXPECT_EQ(p[44 + i], r.weight) << r.what;
      EXPECT_EQ(p[48 + i], r.outIndex) << r.what;
      EXPECT_EQ(FloatAt(p + 28 + 4 * i), static_cast<float>(i) + 0.5f);
    }
    EXPECT_EQ(p[24], r.color);
    EXPECT_EQ(p[27], 0xFF);
    pack.Release();
  }
}

TEST(VPackConvert, HeaderFieldsAndPalette) {
  it3::OldPackHeader h;
  h.sphere[0] = 1;
  h.sphere[1] = 2;
  h.sphere[2] = 3;
  h.material = 7;
  h.vertexCount = 2;
  h.boxmin[0] = -1;
  h.boxmax[3] = 9;
  h.extra = 0x5A;
  h.paletteCount = 2;
  h.palette[0] = 9;
  h.palette[1] = -4;
  h.palette[2] = 5;
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(Convert(&pack, h, Bytes(80, 0), 0));
  EXPECT_EQ(pack.sphere.x, 1.0f);
  EXPECT_EQ(pack.sphere.z, 3.0f);
  EXPECT_EQ(pack.sphere.w, 0.0f);
  EXPECT_EQ(pack.material, 7);
  EXPECT_EQ(pack.boxmin.x, -1.0f);
  EXPECT_EQ(pack.boxmax.w, 9.0f);
  EXPECT_EQ(pack.extrabyte, 0x5A);
  EXPECT_EQ(pack.palettecount, 2);
  EXPECT_EQ(pack.palette[0], 3);
  EXPECT_EQ(pack.palette[1], -1);
  EXPECT_EQ(pack.palette[2], 1);
  // Blend-index values address palette entries 1..8; 0 and anything above 8 is none.
  EXPECT_EQ(pack.PaletteBone(1), 3);
  EXPECT_EQ(pack.PaletteBone(2), -1);
  EXPECT_EQ(pack.PaletteBone(0), -1);
  EXPECT_EQ(pack.PaletteBone(9), -1);
  EXPECT_EQ(pack.PaletteBone(255), -1);
  pack.Release();
}

TEST(VPackConvert, RefusesHeadersItsDataDoesNotBack) {
  CVPackV100 pack;
  pack.Init();
  it3::OldPackHeader h;
  h.vertexCount = 3;
  std::string log = CaptureStdout([&] { EXPECT_FALSE(Convert(&pack, h, Bytes(2 * 40 + 39, 0), 0)); });
  EXPECT_NE(log.find("vertex data too short"), std::string::npos);
  log = CaptureStdout([&] { EXPECT_FALSE(Convert(&pack, h, Bytes(3 * 112 - 1, 0), 1)); });
  EXPECT_NE(log.find("vertex data too short"), std::string::npos);
  h.paletteCount = 9;
  log = CaptureStdout([&] { EXPECT_FALSE(Convert(&pack, h, Bytes(3 * 40, 0), 0)); });
  EXPECT_NE(log.find("palette count"), std::string::npos);
  h.paletteCount = 0;
  h.vertexCount = 0;
  EXPECT_FALSE(Convert(&pack, h, Bytes(40, 0), 0));
  EXPECT_EQ(pack.vertices, nullptr);
}

// A "VPAC" block of n vertices with position and blend indices (20-byte stride).
it3::VpacBlock SmallBlock(int32_t n) {
  it3::VpacBlock b;
  b.vertexCount = n;
  b.mask = 0x1 | 0x4000;
  b.material = 3;
  b.paletteCount = 2;
  b.palette[0] = 11;
  b.palette[1] = 12;
  b.sphere[3] = 5.0f;
  b.vertexData.reserve(static_cast<size_t>(n) * 20);
  for (int32_t v = 0; v < n; ++v) {
    float pos[4] = {static_cast<float>(v), 0, 0, 1};
    const auto* p = reinterpret_cast<const uint8_t*>(pos);
    b.vertexData.insert(b.vertexData.end(), p, p + 16);
    for (uint8_t k : {uint8_t(1), uint8_t(2), uint8_t(9), uint8_t(0)}) b.vertexData.push_back(k);
  }
  return b;
}

bool ReadBlock(CVPackV100* pack, const Bytes& block) {
  // Exact-size heap copy: a read past the block shows under AddressSanitizer.
  auto* copy = new uint8_t[block.size() ? block.size() : 1];
  std::memcpy(copy, block.data(), block.size());
  bool ok = CVPackLoadBuffer::Read(pack, copy, static_cast<int64_t>(block.size()));
  delete[] copy;
  return ok;
}

TEST(VPackBlock, ReadsTheBlockAndClearsBlendIndicesPastThePalette) {
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(ReadBlock(&pack, it3::VpacBytes(SmallBlock(3))));
  EXPECT_EQ(pack.vertexcount, 3);
  EXPECT_EQ(pack.stride, 20);
  EXPECT_EQ(pack.material, 3);
  EXPECT_EQ(pack.palettecount, 2);
  EXPECT_EQ(pack.palette[1], 12);
  EXPECT_EQ(pack.sphere.w, 5.0f);
  EXPECT_EQ(FloatAt(Vertex(pack, 2)), 2.0f);
  const uint8_t* k = Vertex(pack, 1) + 16;
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[1], 2);
  EXPECT_EQ(k[2], 0);  // 9 would address past the eight entries
  pack.Release();
}

// Every refused block leaves the pack as it was.
TEST(VPackBlock, BadBlocksAreLoggedAndKeepThePack) {
  struct Row {
    const char* what;
    Bytes block;
    const char* message;
  };
  auto withVersion = [](uint32_t version) {
    it3::VpacBlock b = SmallBlock(1);
    b.version = version;
    return it3::VpacBytes(b);
  };
  Bytes wrongTag = it3::VpacBytes(SmallBlock(1));
  wrongTag[3] = 'X';
  Bytes shortData = it3::VpacBytes(SmallBlock(2));
  shortData.pop_back();  // 364 + 2 x 20 - 1 bytes
  it3::VpacBlock bigPalette = SmallBlock(1);
  bigPalette.paletteCount = 9;
  it3::VpacBlock hugeCount = SmallBlock(1);
  hugeCount.vertexCount = 0x7FFFFFFF;
  const Row rows[] = {
      {"tag", wrongTag, "CVPackLoadBuffer : unknown header code."},
      {"vertex version", withVersion(0x10001), "CVPackLoadBuffer : vtx version error."},
      {"struct version", withVersion(0x10100), "CVPackLoadBuffer : struct version error."},
      {"head cut short", Bytes(wrongTag.begin(), wrongTag.begin() + 4), "CVPackLoadBuffer : unknown header code."},
      {"vertex data short", shortData, "vertex data size error"},
      {"vertex count past the block", it3::VpacBytes(hugeCount), "vertex data size error"},
      {"palette count 9", it3::VpacBytes(bigPalette), "palette count error"},
      {"block shorter than its head", Bytes(shortData.begin(), shortData.begin() + 363), "block too short"},
  };
  for (const Row& r : rows) {
    CVPackV100 pack;
    pack.Init();
    ASSERT_TRUE(ReadBlock(&pack, it3::VpacBytes(SmallBlock(4))));
    uint8_t* before = pack.vertices;
    std::string log = CaptureStdout([&] { EXPECT_FALSE(ReadBlock(&pack, r.block)) << r.what; });
    EXPECT_NE(log.find(r.message), std::string::npos) << r.what << ": " << log;
    EXPECT_EQ(pack.vertices, before) << r.what;
    EXPECT_EQ(pack.vertexcount, 4) << r.what;
    pack.Release();
  }
  // No vertices, or a mask without elements: false, no message, an empty pack.
  for (auto [count, mask] : {std::pair<int32_t, uint32_t>{0, 0x1}, {2, 0}}) {
    it3::VpacBlock b = SmallBlock(0);
    b.vertexCount = count;
    b.mask = mask;
    CVPackV100 pack;
    pack.Init();
    ASSERT_TRUE(ReadBlock(&pack, it3::VpacBytes(SmallBlock(1))));
    std::string log = CaptureStdout([&] { EXPECT_FALSE(ReadBlock(&pack, it3::VpacBytes(b))); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(pack.vertices, nullptr);
  }
}

TEST(VPackCopy, DoubleSidedCopyConvertsLayoutAndMarksBackFaces) {
  CVPackV100 source;
  source.Init();
  ASSERT_TRUE(ReadBlock(&source, it3::VpacBytes(SmallBlock(3))));
  CVPackV100 copy;
  copy.Init();
  // Position, colour 0 (absent in the source: stays zero), blend indices.
  ASSERT_TRUE(copy.CopyFrom(source, 0x1 | 0x40 | 0x4000, kVPackStorageHeap, true));
  EXPECT_EQ(copy.vertexcount, 6);
  EXPECT_EQ(copy.stride, 24);
  EXPECT_EQ(copy.palette[0], 11);
  EXPECT_EQ(copy.material, 3);
  for (int32_t v = 0; v < 6; ++v) {
    const uint8_t* p = Vertex(copy, v);
    EXPECT_EQ(FloatAt(p), static_cast<float>(v % 3));
    EXPECT_EQ(FloatAt(p + 12), v < 3 ? 1.0f : -1.0f) << v;
    EXPECT_EQ(it3::Le32(p + 16), 0u);
    EXPECT_EQ(p[20], 1);
    EXPECT_EQ(p[21], 2);
  }
  // A target too small for the source: logged, nothing copied.
  CVPackV100 small;
  small.Init();
  ASSERT_TRUE(small.Create(2, source.mask, kVPackStorageHeap));
  std::string log = CaptureStdout([&] { EXPECT_FALSE(small.Set(source, 0)); });
  EXPECT_NE(log.find("CVPackV100::Set(), data size error.\n"), std::string::npos);
  EXPECT_EQ(FloatAt(Vertex(small, 1)), 0.0f);
  CVPackV100 empty;
  empty.Init();
  EXPECT_FALSE(copy.CopyFrom(empty, kVPackOldMask, kVPackStorageHeap, false));
  small.Release();
  copy.Release();
  source.Release();
}

TEST(VPackElement, GetAndSetConvertBetweenKinds) {
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(pack.Create(2, 0x1 | 0x10 | 0x4000, kVPackStorageHeap));
  struct Row {
    uint32_t bit;
    int32_t kind;
    float floats[4];
    uint8_t bytes[4];
    uint8_t wantBytes[4];   // for byte elements
    float wantFloats[4];    // for the float element
  };
  const Row rows[] = {
      {0x1, 0, {1.5f, -2, 3, 4}, {}, {}, {1.5f, -2, 3, 4}},
      {0x1, 1, {}, {0xFF, 2, 0x80, 0}, {}, {-1, 2, -128, 0}},
      {0x1, 2, {}, {0xFF, 2, 0x80, 0}, {}, {255, 2, 128, 0}},
      {0x10, 0, {-1.9f, 300.0f, 2.7f, -256.0f}, {}, {0xFF, 0x2C, 2, 0}, {}},
      {0x4000, 1, {}, {0xFE, 1, 2, 3}, {0xFE, 1, 2, 3}, {}},
      {0x4000, 0, {1e30f, -0.5f, 7.9f, 0}, {}, {0, 0, 7, 0}, {}},
  };
  for (const Row& r : rows) {
    ElementValue in;
    in.kind = r.kind;
    if (r.kind == 0) std::memcpy(in.data, r.floats, 16);
    else std::memcpy(in.data, r.bytes, 4);
    ASSERT_TRUE(pack.SetElement(1, r.bit, in));
    ElementValue out;
    ASSERT_TRUE(pack.GetElement(1, r.bit, &out));
    if (r.bit == 0x1) {
      EXPECT_EQ(out.kind, 0);
      EXPECT_EQ(std::memcmp(out.data, r.wantFloats, 16), 0) << r.kind;
    } else {
      EXPECT_EQ(out.kind, r.bit == 0x10 ? 1 : 2);
      EXPECT_EQ(std::memcmp(out.data, r.wantBytes, 4), 0) << r.bit << " " << r.kind;
    }
  }
  // Two bits, a bit the pack lacks, a vertex outside, a value of another kind: nothing written.
  Bytes before(pack.vertices, pack.vertices + 2 * pack.stride);
  ElementValue v;
  v.kind = 2;
  std::memset(v.data, 0x77, 16);
  EXPECT_FALSE(pack.SetElement(0, 0x11, v));
  EXPECT_FALSE(pack.SetElement(0, 0x40, v));
  EXPECT_FALSE(pack.SetElement(2, 0x1, v));
  v.kind = 3;
  EXPECT_FALSE(pack.SetElement(0, 0x1, v));
  EXPECT_EQ(Bytes(pack.vertices, pack.vertices + 2 * pack.stride), before);
  ElementValue out;
  out.kind = 2;
  out.data[0] = 9;
  EXPECT_FALSE(pack.GetElement(0, 0x80, &out));
  EXPECT_EQ(out.kind, 0);
  EXPECT_EQ(out.data[0], 0);
  pack.Release();
}

TEST(VPackBounds, BoxAndSphereFromPositions) {
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(pack.Create(2, 0x1, kVPackStorageHeap));
  float a[4] = {-1, 0, 2, 1};
  float b[4] = {3, 4, 2, 1};
  std::memcpy(pack.vertices, a, 16);
  std::memcpy(pack.vertices + 16, b, 16);
  ASSERT_TRUE(pack.CalcBounds(Vec4{0.5f, 0, 0, 2}, Vec4{1, 0, 0, 0}, true));
  EXPECT_EQ(pack.boxmin.x, -1.5f);
  EXPECT_EQ(pack.boxmax.x, 3.5f);
  EXPECT_EQ(pack.boxmin.w, -2.0f);
  EXPECT_EQ(pack.boxmax.w, 2.0f);
  EXPECT_EQ(pack.sphere.x, 1.0f);
  EXPECT_EQ(pack.sphere.y, 2.0f);
  // Half extents (2, 2, 0), x doubled by its scale: sqrt(16 + 4).
  EXPECT_FLOAT_EQ(pack.sphere.w, std::sqrt(20.0f));
  pack.Release();
  CVPackV100 noPosition;
  noPosition.Init();
  ASSERT_TRUE(noPosition.Create(1, 0x40, kVPackStorageHeap));
  EXPECT_FALSE(noPosition.CalcBounds(Vec4{}, Vec4{}, false));
  noPosition.Release();
}

TEST(VPackIndexList, CopiesKeepTheIndexWidth) {
  for (int32_t sixteen : {0, 1}) {
    VPackIndex source;
    source.Init();
    ASSERT_TRUE(source.Alloc(3, sixteen));
    EXPECT_EQ(source.ownership, sixteen ? 2u : 1u);
    for (int32_t i = 0; i < 3; ++i) {
      if (sixteen) static_cast<uint16_t*>(source.indices)[i] = static_cast<uint16_t>(100 + i);
      else static_cast<uint32_t*>(source.indices)[i] = 70000u + static_cast<uint32_t>(i);
    }
    VPackIndex copy;
    copy.Init();
    ASSERT_TRUE(copy.CopyFrom(&source));
    EXPECT_EQ(copy.ownership, source.ownership);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.At(2), sixteen ? 102u : 70002u);
    copy.Free();
    source.count = 0;
    EXPECT_FALSE(copy.CopyFrom(&source));
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    EXPECT_EQ(copy.count, 0);
    source.Free();
  }
}

}  // namespace
