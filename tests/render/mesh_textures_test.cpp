#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/material.h"
#include "render/mesh/vpack.h"
#include "render/tex_fixture.h"

namespace {

class MeshTextures : public TexFixture {
 protected:
  void Write(const std::string& name, uint8_t lastAlpha) {
    itp::Options o;
    o.width = 4;
    o.height = 2;
    o.format = 5;
    o.layout = 5;
    o.alphaClass = 1;
    itp::Bytes pixels(32, 0xFF);
    pixels[7] = lastAlpha;
    dir_.Write("data/" + name + ".itp", itp::Write(o, {pixels}));
  }
};

// A material that asks for the opaque blend gets it only when none of its textures has alpha.
TEST_F(MeshTextures, TheOpaqueTestFollowsTheTexturesAlpha) {
  Write("solid", 0xFF);
  Write("clear", 0x80);
  CVPackV100 packs[2];
  VPackIndex indexes[2];
  ModelMaterial materials[2];
  for (int32_t i = 0; i < 2; ++i) {
    packs[i].Init();
    ASSERT_TRUE(packs[i].Create(3, kVPackPosition0, kVPackStorageHeap));
    packs[i].material = static_cast<int16_t>(i);
    indexes[i].Init();
    indexes[i].Alloc(3, 0);
    materials[i].Init();
    materials[i].autoblend = 1;
    materials[i].samplers = static_cast<MaterialSampler*>(MemCalloc(2, sizeof(MaterialSampler)));
    materials[i].samplercount = 2;
    materials[i].GrowTextures(2);
  }
  std::strcpy(materials[0].textures[0], "solid");
  std::strcpy(materials[1].textures[0], "solid");
  std::strcpy(materials[1].textures[1], "clear");
  VPackSet set;
  set.Build(packs, indexes, 2, materials, 2, 0, 0);
  EXPECT_EQ(set.m_drawpacks[0].opaque, 0);  // undecided until the textures are known
  int32_t result = 0;
  CaptureStdout([&] { result = set.AssignTextures(materials, 2, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_GE(set.m_drawpacks[0].textures[0].slot, 0);
  EXPECT_EQ(set.m_drawpacks[0].textures[1].slot, -1);
  EXPECT_EQ(set.m_drawpacks[0].opaque, 1);
  EXPECT_EQ(set.m_drawpacks[1].opaque, 0);
  EXPECT_EQ(set.m_drawpacks[1].wait, 0);
  set.Free();
  for (int32_t i = 0; i < 2; ++i) {
    packs[i].Release();
    indexes[i].Free();
    materials[i].Free();
  }
}

}  // namespace
