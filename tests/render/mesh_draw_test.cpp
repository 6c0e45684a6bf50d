#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "draw2d_fixture.h"
#include "libmisc/heap.h"
#include "render/kernel/shader_list.h"
#include "render/mesh/material.h"
#include "render/mesh/mesh_draw.h"
#include "render/mesh/vpack.h"
#include "support/capture.h"

namespace {

// A pack of n vertices at the given positions, with blend indices when given.
CVPackV100 MakePack(const std::vector<Vec4>& positions, int16_t material, const std::vector<uint8_t>& blend = {},
                    std::vector<int32_t> palette = {}) {
  CVPackV100 pack;
  pack.Init();
  const uint32_t mask = kVPackPosition0 | (blend.empty() ? 0u : kVPackBlendIndices0);
  EXPECT_TRUE(pack.Create(static_cast<int32_t>(positions.size()), mask, kVPackStorageHeap));
  for (size_t v = 0; v < positions.size(); ++v) {
    ElementValue value;
    std::memcpy(value.data, &positions[v], 16);
    pack.SetElement(static_cast<int32_t>(v), kVPackPosition0, value);
    if (!blend.empty()) {
      ElementValue b;
      b.kind = 2;
      std::memcpy(b.data, &blend[v * 4], 4);
      pack.SetElement(static_cast<int32_t>(v), kVPackBlendIndices0, b);
    }
  }
  pack.material = material;
  pack.palettecount = static_cast<uint8_t>(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) pack.palette[i] = palette[i];
  return pack;
}

VPackIndex MakeIndex(const std::vector<uint32_t>& indices) {
  VPackIndex index;
  index.Init();
  index.Alloc(static_cast<int32_t>(indices.size()), 0);
  std::memcpy(index.indices, indices.data(), indices.size() * 4);
  return index;
}

ModelMaterial MakeMaterial(int32_t blend, int32_t sides, int32_t samplers = 0) {
  ModelMaterial m;
  m.Init();
  m.blend = blend;
  m.sides = sides;
  if (samplers > 0) {
    m.samplers = static_cast<MaterialSampler*>(MemCalloc(static_cast<size_t>(samplers), sizeof(MaterialSampler)));
    m.samplercount = samplers;
    for (int32_t i = 0; i < samplers; ++i) m.samplers[i] = MaterialSampler{1, 1, 2, 40, -1};
  }
  return m;
}

class MeshSet : public Draw2DFixture {
 protected:
  void TearDown() override {
    set_.Free();
    for (CVPackV100& p : packs_) p.Release();
    for (VPackIndex& i : indexes_) i.Free();
    for (ModelMaterial& m : materials_) m.Free();
    SetMeshDrawHooks(DefaultMeshDrawHooks());
    Draw2DFixture::TearDown();
  }
  void Build(int32_t program = 0, int32_t bones = 0) {
    set_.Build(packs_.data(), indexes_.data(), static_cast<int32_t>(packs_.size()), materials_.data(),
               static_cast<int32_t>(materials_.size()), program, bones);
  }
  MeshDrawRequest Request() {
    MeshDrawRequest r;
    r.world = &IdentityMatrix;
    r.view = &IdentityMatrix;
    r.projection = &IdentityMatrix;
    return r;
  }
  std::vector<CVPackV100> packs_;
  std::vector<VPackIndex> indexes_;
  std::vector<ModelMaterial> materials_;
  VPackSet set_;
};

TEST_F(MeshSet, DoubleSidedMeshesDrawEveryTriangleAgainReversedOnTheCopies) {
  const std::vector<Vec4> five = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}};
  packs_.push_back(MakePack(five, 0));
  packs_.push_back(MakePack(five, 1));
  const std::vector<uint32_t> tris = {0, 1, 2, 1, 3, 2, 2, 3, 4};
  indexes_.push_back(MakeIndex(tris));
  indexes_.push_back(MakeIndex(tris));
  materials_.push_back(MakeMaterial(0, 3));
  materials_.push_back(MakeMaterial(0, 2));
  Build();
  ASSERT_EQ(set_.m_built, 1);
  ASSERT_EQ(set_.m_drawpackcount, 2);
  const VPackIndex& doubled = set_.m_indexcopies[0];
  ASSERT_EQ(doubled.count, 18);
  const uint32_t expected[18] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 5, 7, 6, 6, 7, 8, 7, 9, 8};
  for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(doubled.At(i), expected[i]) << i;
  EXPECT_EQ(set_.m_vpacks[0].vertexcount, 10);
  ElementValue copy;
  ASSERT_TRUE(set_.m_vpacks[0].GetElement(7, kVPackPosition0, &copy));
  float w;
  std::memcpy(&w, copy.data + 12, 4);
  EXPECT_EQ(w, -1.0f);
  EXPECT_EQ(set_.m_drawpacks[0].kind, 0);  // kind 3 becomes 0: the back faces are geometry now
  // Kind 2 is drawn as given, without culling.
  EXPECT_EQ(set_.m_indexcopies[1].count, 9);
  EXPECT_EQ(set_.m_vpacks[1].vertexcount, 5);
  EXPECT_EQ(set_.m_drawpacks[1].kind, 2);
  EXPECT_EQ(set_.m_layoutmasks[0], kListLayoutMask);
  EXPECT_NE(set_.m_vertexbuffers[0], nullptr);
  EXPECT_NE(set_.m_indexbuffers[0], nullptr);
  // The sphere: the centre of the positions' box, 0.52 times its diagonal.
  EXPECT_FLOAT_EQ(set_.m_spheres[0].x, 1.0f);
  EXPECT_FLOAT_EQ(set_.m_spheres[0].y, 1.0f);
  EXPECT_FLOAT_EQ(set_.m_spheres[0].z, 0.0f);
  EXPECT_FLOAT_EQ(set_.m_spheres[0].w, 0.52f * std::sqrt(8.0f));
  // A second build does nothing.
  hal::gpu::Buffer* first = set_.m_vertexbuffers[0];
  Build();
  EXPECT_EQ(set_.m_vertexbuffers[0], first);
}

TEST_F(MeshSet, ConcurrentBuildsBuildOnce) {
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 3));
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) threads.emplace_back([this] { Build(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(set_.m_built, 1);
  EXPECT_EQ(set_.m_indexcopies[0].count, 6);  // doubled once, not again
  EXPECT_EQ(set_.m_buildlock.load(), 0);
}

TEST_F(MeshSet, BonePalettesAreRemappedThroughThePacksTable) {
  // Local indices 1 and 2 stand for bones 4 and 7; 3 names an entry the pack does not fill.
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0, {1, 2, 0, 3, 2, 2, 2, 2, 0, 0, 0, 9},
                            {4, 7}));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 0));
  Build(0, 8);
  ASSERT_EQ(set_.m_hasbones, 1);
  ASSERT_EQ(set_.m_remappresent, 1);
  ASSERT_NE(set_.m_bonebuffer, nullptr);
  EXPECT_EQ(std::memcmp(&set_.m_bonebuffer[0], &IdentityMatrix, sizeof(Matrix44)), 0);
  const uint8_t remap[8] = {4, 7, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(set_.m_bonepalette, remap, 8), 0);
  const uint8_t expected[3][4] = {{4, 7, 0, 0}, {7, 7, 7, 7}, {0, 0, 0, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    ElementValue value;
    ASSERT_TRUE(set_.m_vpacks[0].GetElement(v, kVPackBlendIndices0, &value));
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(value.data[c], expected[v][c]) << v << "," << c;
  }
  EXPECT_EQ(set_.m_vpacks[0].palettecount, 0);
}

TEST_F(MeshSet, AMaterialNumberOutsideTheNodesMaterialsIsLoggedAndDrawnPlain) {
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 5));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 3));
  const std::string log = CaptureStdout([&] { Build(); });
  EXPECT_NE(log.find("material 5"), std::string::npos);
  EXPECT_EQ(set_.m_indexcopies[0].count, 3);
  EXPECT_EQ(set_.m_drawpacks[0].texcount, 0);
}

TEST_F(MeshSet, TexturePositionsBeyondTheMaterialsEntriesAreLogged) {
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 0, 1));
  Build();
  ModelMaterial named = MakeMaterial(0, 0, 1);
  named.GrowTextures(2);
  std::strcpy(named.textures[0], "");
  std::strcpy(named.textures[1], "nowhere.itp");
  int32_t result = 0;
  const std::string log = CaptureStdout([&] { result = set_.AssignTextures(&named, 1, "folder"); });
  EXPECT_EQ(result, 1);
  EXPECT_NE(log.find("SetTextureNo hen"), std::string::npos);
  EXPECT_EQ(set_.m_drawpacks[0].textures[0].slot, -1);
  named.Free();
  VPackSet empty;
  EXPECT_EQ(empty.AssignTextures(nullptr, 0, nullptr), 0);
}

// What the hooks saw.
struct MeshDrawHookLog {
  static inline std::vector<std::string> calls;
  static inline int32_t program = -99;
  static int32_t Program(const MeshProgramQuery* q) {
    calls.push_back("program " + std::to_string(q->program));
    return program;
  }
  static int32_t Cull(const Vec4* sphere, const ModelDrawRecord*, void*) {
    calls.push_back("cull " + std::to_string(static_cast<int>(sphere->w * 100)));
    return sphere->x < 5.0f;  // the far mesh is culled
  }
  static void Texture(const PackMaterialRecord* r) { calls.push_back("texture " + std::to_string(r->mesh)); }
  static void Constants(const ModelDrawRecord* d) { calls.push_back("constants " + std::to_string(d->program)); }
  static void After(const ModelDrawRecord*) { calls.push_back("after"); }
};

TEST_F(MeshSet, DrawsRecordOnePerMeshWithTheHooksInOrder) {
  const std::vector<Vec4> near = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const std::vector<Vec4> far = {{10, 0, 0, 1}, {11, 0, 0, 1}, {10, 1, 0, 1}};
  packs_.push_back(MakePack(near, 0));
  packs_.push_back(MakePack(near, 0));
  packs_.push_back(MakePack(far, 1));
  packs_.push_back(MakePack(near, 1));
  for (int32_t i = 0; i < 4; ++i) indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(3, 0));
  materials_.push_back(MakeMaterial(0, 2));
  Build();
  MeshDrawHooks hooks = DefaultMeshDrawHooks();
  hooks.program = &MeshDrawHookLog::Program;
  hooks.cull = &MeshDrawHookLog::Cull;
  hooks.texture = &MeshDrawHookLog::Texture;
  hooks.constants = &MeshDrawHookLog::Constants;
  hooks.afterConstants = &MeshDrawHookLog::After;
  SetMeshDrawHooks(hooks);
  MeshDrawHookLog::calls.clear();
  MeshDrawHookLog::program = 12;  // no shaders loaded: falls back to 18 without a palette
  Open();
  const int32_t depthBefore = kernel()->draw.stateBlock[kStateDepthWrite * 2];
  Matrix44 world = IdentityMatrix;
  world.m[0] = world.m[5] = world.m[10] = 2.0f;
  MeshDrawRequest request = Request();
  request.world = &world;
  request.program = 2;
  ASSERT_EQ(DrawMeshSet(kernel(), &set_, request), 1);
  const int32_t r = static_cast<int32_t>(set_.m_spheres[0].w * 2 * 100);
  const std::vector<std::string> expected = {
      "program 12",  "cull " + std::to_string(r), "texture 0", "constants 18", "after",
      "cull " + std::to_string(r),  // same material: no material work
      "cull " + std::to_string(r),  // the far mesh is culled
      "cull " + std::to_string(r), "texture 3"};
  EXPECT_EQ(MeshDrawHookLog::calls, expected);
  EXPECT_EQ(Payloads<DrawPayload>(kCmdDraw).size(), 3u);
  for (const DrawPayload* d : Payloads<DrawPayload>(kCmdDraw)) {
    EXPECT_EQ(d->indexCount, 3);
    EXPECT_EQ(d->stride, set_.m_vpacks[0].stride);
  }
  // Blend type 3 is mode 14 without depth writing; the draw puts both back.
  std::vector<const RenderStatePayload*> states = Payloads<RenderStatePayload>(kCmdRenderState);
  bool mode14 = false, depthOff = false;
  for (const RenderStatePayload* s : states) {
    mode14 |= s->id == kStateBlend && s->a == 14;
    depthOff |= s->id == kStateDepthWrite && s->a == 0;
  }
  EXPECT_TRUE(mode14);
  EXPECT_EQ(depthOff, depthBefore != 0);
  EXPECT_EQ(kernel()->draw.stateBlock[kStateDepthWrite * 2], depthBefore);
  EXPECT_NE(kernel()->draw.stateBlock[kStateBlend * 2], 14);
  // A refusing program hook records nothing.
  Mark();
  MeshDrawHookLog::program = -1;
  EXPECT_EQ(DrawMeshSet(kernel(), &set_, request), 0);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(MeshSet, BlendTypesSetTheirModesAndDepthWriting) {
  const struct {
    int32_t blend;
    int32_t mode;
    bool depthOff;
  } cases[] = {{1, 1, true}, {2, 2, true}, {3, 14, true}, {4, 15, true}, {5, 3, false}, {0, 0, false}};
  for (const auto& c : cases) {
    set_.Free();
    for (ModelMaterial& m : materials_) m.Free();
    for (CVPackV100& p : packs_) p.Release();
    for (VPackIndex& i : indexes_) i.Free();
    packs_.assign(1, MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0));
    indexes_.assign(1, MakeIndex({0, 1, 2}));
    materials_.assign(1, MakeMaterial(c.blend, 0));
    Build();
    Open();
    SetState(kernel(), kStateDepthBuffer, 1, 0);  // depth writes are recorded only with a depth buffer
    SetState(kernel(), kStateDepthWrite, 1, 0);
    SetState(kernel(), kStateBlend, 7, 0);
    Mark();
    MeshDrawRequest request = Request();
    request.blendOverride = -1;
    ASSERT_EQ(DrawMeshSet(kernel(), &set_, request), 1);
    bool mode = false, depthOff = false;
    for (const RenderStatePayload* s : Payloads<RenderStatePayload>(kCmdRenderState)) {
      if (s->id == kStateBlend && s->a == c.mode) mode = true;
      if (s->id == kStateDepthWrite && s->a == 0) depthOff = true;
    }
    EXPECT_TRUE(mode) << c.blend;
    EXPECT_EQ(depthOff, c.depthOff) << c.blend;
    EXPECT_EQ(kernel()->draw.stateBlock[kStateBlend * 2], 7) << c.blend;
    Close();
  }
}

TEST_F(MeshSet, DefaultConstantsSendMatricesColoursAndTheProgramsBlocks) {
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 0));
  Build(0, 2);
  Open();
  MeshDrawRequest request = Request();
  ASSERT_EQ(DrawMeshSet(kernel(), &set_, request), 1);  // falls back to 10 with the palette
  std::vector<std::pair<int32_t, int32_t>> vertexBlocks;
  for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants))
    if (c->stage == kStageVertex) vertexBlocks.push_back({c->reg, c->count});
  // Then the fog block, the light words of the demo programs' sun and its shadow map's words.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 48}, {1, 8}, {2, 3 * 16}, {3, 7}, {4, 12}, {5, 40}};
  EXPECT_EQ(vertexBlocks, expected);
  // The pixel words and a white texture on unit 0: the shadow map is off.
  EXPECT_EQ(Payloads<BindTexturePayload>(kCmdBindTexture).size(), 1u);
  Close();
}

// With the sun's shadow map on, the demo programs take its words and its depth on unit 1.
TEST_F(MeshSet, TheDemoProgramsTakeTheShadowMapWhileItIsOn) {
  packs_.push_back(MakePack({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0));
  indexes_.push_back(MakeIndex({0, 1, 2}));
  materials_.push_back(MakeMaterial(0, 0));
  Build(0, 2);
  Open();
  kernel()->settings.shadowWords[32] = 1.0f;
  kernel()->settings.shadowWords[33] = 2.0f;
  kernel()->settings.shadowDepthSlot = 0;
  MeshDrawRequest request = Request();
  ASSERT_EQ(DrawMeshSet(kernel(), &set_, request), 1);
  const ShaderConstantsPayload* shadow = nullptr;
  for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants))
    if (c->stage == kStageVertex && c->reg == 5) shadow = c;
  ASSERT_NE(shadow, nullptr);
  ASSERT_EQ(shadow->count, 40);
  EXPECT_EQ(static_cast<const float*>(shadow->data)[32], 1.0f);
  EXPECT_EQ(static_cast<const float*>(shadow->data)[33], 2.0f);
  bool unitOne = false;
  for (const BindTexturePayload* b : Payloads<BindTexturePayload>(kCmdBindTexture)) unitOne = unitOne || b->slot == 1;
  EXPECT_TRUE(unitOne);
  kernel()->settings.shadowWords[32] = 0.0f;
  kernel()->settings.shadowDepthSlot = -1;
  Close();
}

}  // namespace
