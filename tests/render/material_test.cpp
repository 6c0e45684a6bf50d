#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "render/mesh/material.h"
#include "support/capture.h"
#include "support/it3_writer.h"

namespace material_test {
namespace {

using it3::Bytes;

struct Material {
  ModelMaterial m;
  Material() { m.Init(); }
  ~Material() { m.Free(); }
};

TEST(Material384, FlagBytes) {
  struct Row {
    uint8_t b380, b381, b383;
    int32_t blend, autoblend, option, alpharef, sides, filter, u, v;
  };
  const Row rows[] = {
      {0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 1, 0, 0},
      {0x06, 0x00, 0x00, 1, 0, 0, 0, 0, 1, 0, 0},  // 0x02 wins over 0x04
      {0x04, 0x0C, 0x00, 2, 0, 0, 0, 0, 1, 0, 0},
      {0x00, 0x2C, 0x00, 3, 0, 0, 0, 0, 1, 0, 0},
      {0x00, 0x28, 0x00, 4, 0, 0, 0, 0, 1, 0, 0},
      {0x00, 0x20, 0x10, 5, 1, 0, 0, 0, 1, 0, 0},
      {0x01, 0x13, 0x00, 0, 0, 1, 1, 2, 0, 0, 0},
      {0xC0, 0x00, 0x00, 0, 0, 0, 0, 0, 1, 1, 0},  // 0x40 is tested first
      {0x80, 0x00, 0x00, 0, 0, 0, 0, 0, 1, 2, 0},
      {0x30, 0x00, 0x00, 0, 0, 0, 0, 0, 1, 0, 1},
      {0x20, 0x00, 0x00, 0, 0, 0, 0, 0, 1, 0, 2},
  };
  for (const Row& r : rows) {
    it3::Material384 rec;
    rec.flags380 = r.b380;
    rec.flags381 = r.b381;
    rec.flags383 = r.b383;
    Material mat;
    mat.m.FromRecord(it3::Material384Bytes(rec).data());
    SCOPED_TRACE(testing::Message() << std::hex << int(r.b380) << " " << int(r.b381) << " " << int(r.b383));
    EXPECT_EQ(mat.m.blend, r.blend);
    EXPECT_EQ(mat.m.autoblend, r.autoblend);
    EXPECT_EQ(mat.m.option, r.option);
    EXPECT_EQ(mat.m.alpharefselect, r.alpharef);
    EXPECT_EQ(mat.m.sides, r.sides);
    ASSERT_EQ(mat.m.samplercount, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(mat.m.samplers[i].filter, r.filter);
      EXPECT_EQ(mat.m.samplers[i].addressU, r.u);
      EXPECT_EQ(mat.m.samplers[i].addressV, r.v);
    }
  }
}

TEST(Material384, NamesValueAndTheChunkFormsWithValue255) {
  it3::Material384 rec;
  rec.name = std::string(70, 'n');  // fills the field: the 64th byte becomes the terminator
  rec.textures[0] = "body.itp";
  rec.textures[3] = std::string(40, 't');
  rec.value = 42;
  Bytes bytes = it3::Material384Bytes(rec);
  ASSERT_EQ(bytes.size(), 384u);
  Material mat;
  mat.m.FromRecord(bytes.data());
  EXPECT_EQ(std::string(mat.m.name), std::string(63, 'n'));
  EXPECT_EQ(mat.m.texturecount, 4);
  EXPECT_STREQ(mat.m.textures[0], "body.itp");
  EXPECT_STREQ(mat.m.textures[1], "");
  EXPECT_EQ(std::string(mat.m.textures[3]), std::string(31, 't'));
  EXPECT_EQ(mat.m.value, 42);
  EXPECT_EQ(mat.m.paramcount, 4);
  mat.m.FromRecord255(bytes.data());
  EXPECT_EQ(mat.m.value, 255);
  EXPECT_STREQ(mat.m.textures[0], "body.itp");
}

it3::MaterialVar CurrentRecord() {
  it3::MaterialVar v;
  v.blend = 3;
  v.autoblend = 1;
  v.option = 1;
  v.alpharefselect = 1;
  v.sides = 3;
  v.value = 17;
  v.params = {1, 2, 3, 4, 5, 6, 7, 8};  // P = 2
  v.samplers = {{1, -2, 1, 2}, {0, 0, 2, 0}, {1, 3, 0, 1}};  // S = 3
  v.name = "skin";
  v.nameLength = 5;
  v.textures = {"a.itp", "b.itp", "c.itp"};
  return v;
}

bool ReadVar(ModelMaterial* m, const Bytes& record) {
  // Exact-size heap copy: a read past the record shows under AddressSanitizer.
  auto* copy = new uint8_t[record.size() ? record.size() : 1];
  if (!record.empty()) std::memcpy(copy, record.data(), record.size());
  bool ok = CMaterialLoadBuffer::Read(m, copy, static_cast<int64_t>(record.size()));
  delete[] copy;
  return ok;
}

TEST(MaterialRecord, CurrentLayout) {
  Bytes bytes = it3::MaterialCurrentBytes(CurrentRecord());
  // P = 2, S = 3: (5 x 16 + 115) rounded down to 64 is 192.
  EXPECT_EQ(MaterialMateOffset(2, 3), 192);
  ASSERT_EQ(std::memcmp(bytes.data() + 192, "MATE", 4), 0);
  Material mat;
  ASSERT_TRUE(ReadVar(&mat.m, bytes));
  EXPECT_EQ(mat.m.blend, 3);
  EXPECT_EQ(mat.m.autoblend, 1);
  EXPECT_EQ(mat.m.option, 1);
  EXPECT_EQ(mat.m.alpharefselect, 1);
  EXPECT_EQ(mat.m.sides, 3);
  EXPECT_EQ(mat.m.value, 17);
  ASSERT_EQ(mat.m.paramcount, 2);
  EXPECT_EQ(mat.m.params[1].w, 8.0f);
  ASSERT_EQ(mat.m.samplercount, 3);
  EXPECT_EQ(mat.m.samplers[0].filter, 1);
  EXPECT_EQ(mat.m.samplers[0].mipbias, -2);
  EXPECT_EQ(mat.m.samplers[0].addressU, 1);
  EXPECT_EQ(mat.m.samplers[0].addressV, 2);
  EXPECT_EQ(mat.m.samplers[2].addressV, 1);
  EXPECT_STREQ(mat.m.name, "skin");
  ASSERT_EQ(mat.m.texturecount, 3);
  EXPECT_STREQ(mat.m.textures[2], "c.itp");
}

TEST(MaterialRecord, NameLengthAndTextureStride) {
  struct Row {
    int32_t nameLength;
    int32_t stride;
    size_t nameChars;
    size_t textureChars;
  };
  const Row rows[] = {{70, 40, 63, 31}, {64, 32, 63, 31}, {3, 8, 2, 7}, {1, 1, 0, 0}};
  for (const Row& r : rows) {
    it3::MaterialVar v = CurrentRecord();
    v.name = std::string(70, 'n');
    v.nameLength = r.nameLength;
    v.textures = {std::string(50, 'x')};
    v.samplers.resize(1);
    v.textureStride = r.stride;
    Material mat;
    ASSERT_TRUE(ReadVar(&mat.m, it3::MaterialCurrentBytes(v))) << r.nameLength;
    EXPECT_EQ(std::strlen(mat.m.name), r.nameChars) << r.nameLength;
    EXPECT_EQ(std::strlen(mat.m.textures[0]), r.textureChars) << r.stride;
  }
}

TEST(MaterialRecord, LegacyLayout) {
  it3::MaterialVar v = CurrentRecord();
  v.params = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  v.samplers = {{0, 0, 1, 2}, {1, 0, 2, 1}, {1, 0, 0, 0}, {0, 0, 2, 2}, {1, 0, 1, 1}, {1, 0, 1, 1}};
  v.textures = {"t0", "t1", "t2", "t3", "t4", "t5"};
  v.mateSize = 256;
  v.matmSize = 192;
  Bytes bytes = it3::MaterialLegacyBytes(v);  // C = 6
  Material mat;
  ASSERT_TRUE(ReadVar(&mat.m, bytes));
  EXPECT_EQ(mat.m.blend, 3);
  EXPECT_EQ(mat.m.value, 17);
  ASSERT_EQ(mat.m.paramcount, 4);
  EXPECT_EQ(mat.m.params[3].w, 16.0f);
  ASSERT_EQ(mat.m.samplercount, 4);
  ASSERT_EQ(mat.m.texturecount, 4);
  EXPECT_EQ(mat.m.samplers[3].addressU, 2);
  EXPECT_EQ(mat.m.samplers[1].filter, 1);
  EXPECT_EQ(mat.m.samplers[1].addressV, 1);
  EXPECT_EQ(mat.m.samplers[3].mipbias, 0);
  EXPECT_STREQ(mat.m.textures[3], "t3");
  EXPECT_STREQ(mat.m.name, "skin");

  // C = 1: one sampler and one name filled, the arrays keep four entries.
  Material one;
  ASSERT_TRUE(ReadVar(&one.m, it3::MaterialLegacyBytes(v, 1)));
  EXPECT_EQ(one.m.texturecount, 4);
  EXPECT_STREQ(one.m.textures[0], "t0");
  EXPECT_STREQ(one.m.textures[1], "");
  EXPECT_EQ(one.m.samplers[1].addressU, 0);
}

// Each refused record leaves the material reset: no arrays, no name, value 255.
TEST(MaterialRecord, BadRecordsAreRefusedAndLeaveTheMaterialEmpty) {
  struct Row {
    const char* what;
    Bytes record;
    const char* message;  // "" for a refusal without a message
  };
  std::vector<Row> rows;
  auto current = [](auto edit) {
    it3::MaterialVar v = CurrentRecord();
    edit(v);
    return it3::MaterialCurrentBytes(v);
  };
  Bytes whole = it3::MaterialCurrentBytes(CurrentRecord());
  rows.push_back({"no MATM", Bytes{'M', 'A', 'T'}, "CMaterialLoadBuffer : unknown header code."});
  rows.push_back({"MATM version", current([](it3::MaterialVar& v) { v.matmVersion = 0x10102; }),
                  "CMaterialLoadBuffer : unknown header code."});
  rows.push_back({"both old versions", current([](it3::MaterialVar& v) { v.mateVersion = 0x10000; }),
                  "CMaterialLoadBuffer : unknown version error."});
  rows.push_back({"MATM written size", current([](it3::MaterialVar& v) { v.matmSize = 193; }), ""});
  rows.push_back({"MATE written size", current([](it3::MaterialVar& v) { v.mateSize = 193; }), ""});
  // The faults: sizes taken from the record and never held against its real size.
  rows.push_back({"cut inside the MATE part", Bytes(whole.begin(), whole.end() - 1), "record size error"});
  rows.push_back({"cut before the MATE part", Bytes(whole.begin(), whole.begin() + 150), "unknown header code"});
  rows.push_back({"P past the record", current([](it3::MaterialVar& v) { v.writtenP = 1000000; }), "record size error"});
  rows.push_back({"negative P", current([](it3::MaterialVar& v) { v.writtenP = -3; }), "record size error"});
  rows.push_back({"negative S", current([](it3::MaterialVar& v) { v.writtenS = -1; }), "record size error"});
  rows.push_back({"negative T", current([](it3::MaterialVar& v) { v.textureStride = -8; }), "record size error"});
  {
    // Three names of 32 bytes end the record; a stride of 33 would read one byte past it.
    Bytes wider = whole;
    ASSERT_EQ(it3::Le32(wider.data() + 192 + 80), 32u);
    wider[192 + 80] = 33;
    rows.push_back({"S x T past the record", wider, "record size error"});
    Bytes huge = whole;
    std::memset(huge.data() + 192 + 80, 0x7F, 4);
    rows.push_back({"huge T", huge, "record size error"});
  }
  rows.push_back({"name length 0", current([](it3::MaterialVar& v) { v.nameLength = 0; }), "record size error"});
  rows.push_back({"negative name length", current([](it3::MaterialVar& v) { v.nameLength = -5; }),
                  "record size error"});
  {
    it3::MaterialVar v = CurrentRecord();
    Bytes legacy = it3::MaterialLegacyBytes(v);
    rows.push_back({"old record cut short", Bytes(legacy.begin(), legacy.end() - 1), "record size error"});
    v.nameLength = 0;
    rows.push_back({"old record with name length 0", it3::MaterialLegacyBytes(v), "record size error"});
    v = CurrentRecord();
    v.matmSize = 193;
    rows.push_back({"old MATM written size", it3::MaterialLegacyBytes(v), "unknown version error"});
  }
  for (const Row& r : rows) {
    Material mat;
    ASSERT_TRUE(ReadVar(&mat.m, whole));
    std::string log = CaptureStdout([&] { EXPECT_FALSE(ReadVar(&mat.m, r.record)) << r.what; });
    if (*r.message) {
      EXPECT_NE(log.find(r.message), std::string::npos) << r.what << ": " << log;
    }
    EXPECT_EQ(mat.m.params, nullptr) << r.what;
    EXPECT_EQ(mat.m.samplers, nullptr) << r.what;
    EXPECT_EQ(mat.m.textures, nullptr) << r.what;
    EXPECT_EQ(mat.m.texturecount, 0) << r.what;
    EXPECT_EQ(mat.m.blend, 0) << r.what;
    EXPECT_EQ(mat.m.value, 255) << r.what;
    EXPECT_STREQ(mat.m.name, "") << r.what;
  }
}

TEST(MaterialParts, CopyDrawPartAndGrowTextures) {
  Material source;
  ASSERT_TRUE(ReadVar(&source.m, it3::MaterialCurrentBytes(CurrentRecord())));
  Material target;
  target.m.GrowParams();
  target.m.CopyDrawPart(source.m);
  EXPECT_EQ(target.m.blend, 3);
  EXPECT_EQ(target.m.value, 17);
  ASSERT_EQ(target.m.paramcount, 2);
  EXPECT_NE(target.m.params, source.m.params);
  EXPECT_EQ(target.m.params[1].x, 5.0f);
  ASSERT_EQ(target.m.samplercount, 3);
  EXPECT_NE(target.m.samplers, source.m.samplers);
  EXPECT_EQ(target.m.samplers[0].mipbias, -2);
  EXPECT_EQ(target.m.textures, nullptr);  // names are not part of the drawing part

  // Growing keeps the names and brings the samplers to the same count.
  EXPECT_EQ(source.m.GrowTextures(0), -1);
  EXPECT_EQ(source.m.GrowTextures(2), 5);
  EXPECT_EQ(source.m.texturecount, 5);
  EXPECT_STREQ(source.m.textures[1], "b.itp");
  EXPECT_STREQ(source.m.textures[4], "");
  EXPECT_EQ(source.m.samplers[2].addressV, 1);
  EXPECT_EQ(source.m.samplers[4].filter, 0);

  source.m.FreeDrawPart();
  EXPECT_EQ(source.m.value, 255);
  EXPECT_EQ(source.m.samplercount, 0);
  EXPECT_EQ(source.m.texturecount, 5);
}

}  // namespace
}  // namespace material_test
