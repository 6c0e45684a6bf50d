#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/unpack.h"
#include "model/it3_format.h"
#include "model/material.h"
#include "model/vpack.h"
#include "support/capture.h"
#include "support/it3_writer.h"

namespace {

using it3::Bytes;

// .it3 bytes served from the file cache, opened as the model reader opens them.
class It3File : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    if (open_) FileClose(&file_);
    FileCacheReset();
    FileSystemEnd();
  }
  FileRecord* Open(const Bytes& bytes) {
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_EQ(FileCacheAdd("model.it3", block, static_cast<int32_t>(bytes.size()), 1), 0);
    open_ = FileOpen(&file_, "model.it3", "rb") != 0;
    EXPECT_TRUE(open_);
    return &file_;
  }
  // The tags of the chunks a reader walks, as text.
  std::vector<std::string> Walk(FileRecord* f) {
    std::vector<std::string> tags;
    It3ChunkHead head;
    while (It3ReadChunkHead(f, &head)) {
      tags.emplace_back(reinterpret_cast<const char*>(&head.tag), 4);
      It3NextChunk(f, head);
    }
    return tags;
  }

  FileRecord file_;
  bool open_ = false;
};

TEST(It3Tags, FamiliesOfTheKnownTags) {
  struct Row {
    const char* tag;
    It3Family family;
  };
  const Row rows[] = {
      {"INFO", It3Family::kInfo},        {"INFZ", It3Family::kInfz},       {"RTY2", It3Family::kRenderType},
      {"LIG3", It3Family::kLight},       {"TEX2", It3Family::kTexture},    {"MAT6", It3Family::kMaterial},
      {"MATE", It3Family::kMaterial},    {"VPAC", It3Family::kVertexPack}, {"VP11", It3Family::kVertexPack},
      {"VPAX", It3Family::kVertexPack},  {"VPA3", It3Family::kUnknown},    {"VPA1", It3Family::kUnknown},
      {"ATR2", It3Family::kCollision},   {"BON3", It3Family::kSkin},       {"PLG2", It3Family::kPlug},
      {"KAN7", It3Family::kKeyAnim},     {"KAN3", It3Family::kOldKeyAnim}, {"KANI", It3Family::kOldKeyAnim},
      {"MAN2", It3Family::kMatrixAnim},  {"IKPW", It3Family::kIk},         {"CSTR", It3Family::kConstraint},
      {"info", It3Family::kUnknown},
  };
  for (const Row& r : rows) {
    uint32_t tag;
    std::memcpy(&tag, r.tag, 4);
    EXPECT_EQ(It3TagFamily(tag), r.family) << r.tag;
  }
  EXPECT_EQ(It3Tag("INFO"), 0x4F464E49u);
}

// Chunks before the first INFO, unknown tags, VPA3, a chunk longer than its handler reads and
// a zero-length chunk at the very end: the walk steps by the stated lengths.
TEST_F(It3File, TheWalkStepsByTheStatedLength) {
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  it3::Writer w;
  w.Chunk("ALTT", it3::Writer().U32(300).Data());
  w.Chunk("INFO", it3::InfoBody("root", identity, 0x10));
  w.Chunk("ZZZZ", Bytes(13, 0xAB));
  w.Chunk("VPA3", Bytes(7, 0));
  w.Chunk("RTYP", Bytes(16 + 9, 1));  // nine bytes beyond what is read
  w.Chunk("INFS", it3::Writer().U32(1).U32(2).U32(3).Data());
  w.Head("CDLO", 0);
  FileRecord* f = Open(w.Data());
  EXPECT_EQ(Walk(f), (std::vector<std::string>{"ALTT", "INFO", "ZZZZ", "VPA3", "RTYP", "INFS"}));

  // A zero-length chunk inside the file is still a chunk.
  it3::Writer inner;
  inner.Head("INFS", 0).Chunk("ZFNK", it3::Writer().U32(4).Data());
  FileClose(&file_);
  FileCacheReset();
  f = Open(inner.Data());
  EXPECT_EQ(Walk(f), (std::vector<std::string>{"INFS", "ZFNK"}));
}

TEST_F(It3File, ABodyReachingPastTheEndIsSeen) {
  it3::Writer w;
  w.Head("MANI", 1000).U32(2);
  FileRecord* f = Open(w.Data());
  It3ChunkHead head;
  ASSERT_TRUE(It3ReadChunkHead(f, &head));
  EXPECT_EQ(head.length, 1000u);
  EXPECT_TRUE(It3ChunkOverruns(f, head));
  It3NextChunk(f, head);
  EXPECT_FALSE(It3ReadChunkHead(f, &head));
}

Bytes Sample(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
  return b;
}

// Pieced runs: 0x40000-byte blocks and the rest; none for an empty VPA9 run.
TEST_F(It3File, PiecedRunsSplitAt0x40000) {
  struct Row {
    size_t n;
    bool vpa9;
    int64_t blocks;
  };
  const Row rows[] = {{262144, true, 1}, {262145, true, 2}, {0, true, 0}, {0, false, 1}, {5, false, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(It3PieceCount(static_cast<int64_t>(r.n), r.vpa9), r.blocks) << r.n;
    Bytes data = Sample(r.n);
    it3::Writer w;
    w.Pieced(data, r.vpa9).U32(0xC0FFEE);
    FileClose(&file_);
    FileCacheReset();
    FileRecord* f = Open(w.Data());
    // Count the packed blocks by stepping over them.
    int64_t blocks = 0;
    while (FileTell(f) < static_cast<int64_t>(w.Size()) - 4) {
      SkipPacked(f);
      ++blocks;
    }
    EXPECT_EQ(blocks, r.blocks) << r.n;
    FileSeek(f, 0, 0);
    Bytes out(r.n + 1, 0xEE);
    std::string log = CaptureStdout([&] { EXPECT_EQ(It3ReadPieced(f, out.data(), static_cast<int64_t>(r.n), r.vpa9), static_cast<int64_t>(r.n)); });
    EXPECT_EQ(log, "") << r.n;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.n)), data);
    EXPECT_EQ(out[r.n], 0xEE);
    uint32_t tail = 0;
    FileRead(f, &tail, 4, 1);
    EXPECT_EQ(tail, 0xC0FFEEu) << r.n;
  }
}

TEST_F(It3File, BitStreamAndStoredBlocksReadAlike) {
  Bytes data = Sample(3000);
  it3::Writer w;
  w.Packed(data, it3::Packing::kBitStream).Packed(data, it3::Packing::kStored);
  FileRecord* f = Open(w.Data());
  for (int i = 0; i < 2; ++i) {
    Bytes out(data.size());
    EXPECT_EQ(It3ReadPacked(f, out.data(), static_cast<int64_t>(out.size())), 3000);
    EXPECT_EQ(out, data);
  }
}

// A VP11 chunk as a reader meets it: pack count, then per pack a block size and the packed
// "VPAC" block, then per pack an index count and the packed indices.
TEST_F(It3File, VertexPackChunkEndToEnd) {
  it3::VpacBlock b;
  b.vertexCount = 3;
  b.mask = 0x1;
  b.vertexData.reserve(3 * 16);
  for (int v = 0; v < 3; ++v) {
    float pos[4] = {static_cast<float>(v), 1, 2, 1};
    const auto* p = reinterpret_cast<const uint8_t*>(pos);
    b.vertexData.insert(b.vertexData.end(), p, p + 16);
  }
  Bytes block = it3::VpacBytes(b);
  Bytes indices = it3::Writer().U32(0).U32(1).U32(2).Data();
  it3::Writer body;
  body.U32(1).U32(static_cast<uint32_t>(block.size())).Packed(block, it3::Packing::kBitStream);
  body.U32(3).Packed(indices);
  it3::Writer w;
  w.Chunk("VP11", body.Data());
  FileRecord* f = Open(w.Data());
  It3ChunkHead head;
  ASSERT_TRUE(It3ReadChunkHead(f, &head));
  ASSERT_EQ(It3TagFamily(head.tag), It3Family::kVertexPack);
  uint32_t count = 0;
  uint32_t size = 0;
  FileRead(f, &count, 4, 1);
  FileRead(f, &size, 4, 1);
  ASSERT_EQ(count, 1u);
  Bytes unpacked(size);
  ASSERT_EQ(It3ReadPacked(f, unpacked.data(), size), size);
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(CVPackLoadBuffer::Read(&pack, unpacked.data(), size));
  EXPECT_EQ(pack.vertexcount, 3);
  EXPECT_EQ(it3::LeF32(pack.vertices + 2 * 16), 2.0f);
  uint32_t k = 0;
  FileRead(f, &k, 4, 1);
  VPackIndex list;
  list.Init();
  ASSERT_TRUE(list.Alloc(static_cast<int32_t>(k), 0));
  EXPECT_EQ(It3ReadPacked(f, list.indices, k * 4), k * 4);
  EXPECT_EQ(list.At(2), 2u);
  EXPECT_EQ(FileTell(f), head.body + head.length);
  list.Free();
  pack.Release();
}

// A MAT5 chunk: count, record size, the packed records s bytes apart.
TEST_F(It3File, MaterialChunkEndToEnd) {
  it3::MaterialVar v;
  v.name = "cloth";
  v.nameLength = 6;
  v.samplers = {{1, 0, 1, 1}};
  v.textures = {"cloth.itp"};
  Bytes record = it3::MaterialCurrentBytes(v);
  Bytes both = record;
  both.insert(both.end(), record.begin(), record.end());
  it3::Writer body;
  body.U32(2).U32(static_cast<uint32_t>(record.size())).Packed(both);
  it3::Writer w;
  w.Chunk("MAT5", body.Data());
  FileRecord* f = Open(w.Data());
  It3ChunkHead head;
  ASSERT_TRUE(It3ReadChunkHead(f, &head));
  uint32_t count = 0, size = 0;
  FileRead(f, &count, 4, 1);
  FileRead(f, &size, 4, 1);
  Bytes unpacked(static_cast<size_t>(count) * size);
  ASSERT_EQ(It3ReadPacked(f, unpacked.data(), static_cast<int64_t>(unpacked.size())), static_cast<int64_t>(unpacked.size()));
  for (uint32_t i = 0; i < count; ++i) {
    ModelMaterial m;
    m.Init();
    ASSERT_TRUE(CMaterialLoadBuffer::Read(&m, unpacked.data() + i * size, size));
    EXPECT_STREQ(m.name, "cloth");
    EXPECT_STREQ(m.textures[0], "cloth.itp");
    EXPECT_EQ(m.samplers[0].addressU, 1);
    m.Free();
  }
}

}  // namespace
