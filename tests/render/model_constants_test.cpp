#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw2d_fixture.h"
#include "render/mesh/mesh_draw.h"
#include "render/mesh/model_constants.h"
#include "render/mesh/vpack.h"

namespace {

TEST(ShaderBankShift, MapsBetweenTheBanksAndLeavesOthers) {
  const struct {
    int32_t program, tobase, expected;
  } cases[] = {{75, 1, 13}, {13, 0, 75}, {60, 0, 60}, {72, 1, 10}, {251, 1, 189}, {189, 0, 251}, {10, 1, 10},
               {78, 1, 78}, {47, 0, 47}, {50, 0, 112}, {112, 1, 50}, {52, 0, 52}, {230, 1, 168}, {229, 1, 229}};
  for (const auto& c : cases) EXPECT_EQ(ShaderBankShift(c.program, c.tobase), c.expected) << c.program << "," << c.tobase;
}

// One pack material and a draw record around it; the callbacks are called directly.
class ModelConstants : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    params_.assign(4, Vec4{0.5f, 0.25f, 0.75f, 1.0f});
    samplers_ = {VPackTexEntry{{1, 0, 0, 0}, -1}, VPackTexEntry{{1, 2, 0, 0}, -1}};
    Open();
  }
  void TearDown() override {
    if (!closed_) Close();
    GetModelDrawEnvironment() = ModelDrawEnvironment();
    Draw2DFixture::TearDown();
  }
  VPackDrawPack Material() {
    VPackDrawPack m;
    m.material = 0;
    m.params = params_.data();
    m.paramcount = static_cast<int32_t>(params_.size());
    m.textures = samplers_.empty() ? nullptr : samplers_.data();
    m.texcount = static_cast<int32_t>(samplers_.size());
    return m;
  }
  ModelDrawRecord Draw(int32_t program) {
    ModelDrawRecord d;
    d.program = program;
    d.requested = program;
    d.world = d.view = d.projection = &IdentityMatrix;
    d.kernel = kernel();
    return d;
  }
  // Word counts of the constant blocks of a stage since the mark, in order.
  std::vector<int32_t> Blocks(int32_t stage) const {
    std::vector<int32_t> out;
    for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants))
      if (c->stage == stage) out.push_back(c->count);
    return out;
  }
  const float* Block(int32_t stage, int32_t index) const {
    int32_t i = 0;
    for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants))
      if (c->stage == stage && i++ == index) return static_cast<const float*>(c->data);
    return nullptr;
  }
  std::vector<int32_t> Units() const {
    std::vector<int32_t> out;
    for (const BindTexturePayload* b : Payloads<BindTexturePayload>(kCmdBindTexture)) out.push_back(b->slot);
    return out;
  }
  std::vector<Vec4> params_;
  std::vector<VPackTexEntry> samplers_;
  bool closed_ = false;
};

TEST_F(ModelConstants, PackConstantsFollowTheProgramFamily) {
  const struct {
    int32_t program;
    std::vector<int32_t> blocks;  // pixel-stage word counts
    std::vector<int32_t> units;
    int32_t familyBlock;          // index of the block checked below, -1 none
    int32_t word;
    float value;
  } cases[] = {
      // 40-word block, shadow block, one light entry, then the family block.
      {10, {40, 12, 8, 14}, {0, 1, 2, 3, 4, 11, 12}, 3, 8, 10.0f},  // range group A, fewer than 5 parameters
      {12, {40, 12, 8, 32}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}, 3, 16, 1.0f},  // range group B
      {33, {40, 12, 8, 32}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12}, 3, 17, 10.0f},
      {37, {40, 12, 8, 56}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 3, 52, 1.0f},  // mirror U of sampler 1
      {58, {12}, {0, 11, 12}, 0, 5, 1000.0f},
      {165, {40, 12}, {0, 1, 11, 12}, 1, 0, 0.75f * 0.5f},
      {166, {12}, {0, 11, 12}, 0, 4, 0.1f},
      {180, {40, 12, 8, 14}, {0, 1, 2, 3, 4, 11, 12}, 3, 12, 0.25f},  // P3.y
  };
  for (const auto& c : cases) {
    Mark();
    const VPackDrawPack m = Material();
    const ModelDrawRecord draw = Draw(c.program);
    const PackMaterialRecord record{&draw, 0, &m};
    SetPackConstants(&record);
    EXPECT_EQ(Blocks(kStagePixel), c.blocks) << c.program;
    EXPECT_EQ(Units(), c.units) << c.program;
    const float* block = Block(kStagePixel, c.familyBlock);
    ASSERT_NE(block, nullptr) << c.program;
    EXPECT_FLOAT_EQ(block[c.word], c.value) << c.program;
  }
}

TEST_F(ModelConstants, DrawConstantsFollowTheProgramFamily) {
  const struct {
    int32_t program;
    std::vector<int32_t> blocks;  // vertex-stage word counts
  } cases[] = {
      {10, {92, 16, 25, 768, 4}},  // extended, bones, lit, direction
      {12, {92, 16, 25, 768}},     // tracked positions
      {33, {60, 25, 768}},         {37, {60, 25, 768, 2}}, {58, {60, 12}},
      {165, {60, 2}},              {166, {60, 16}},        {180, {60, 25, 768, 4}},
  };
  for (const auto& c : cases) {
    Mark();
    const ModelDrawRecord draw = Draw(c.program);
    SetDrawConstants(&draw);
    EXPECT_EQ(Blocks(kStageVertex), c.blocks) << c.program;
  }
  // Without a scene the direction is (1, 0, 0, 0) and the 166 matrix flips y.
  Mark();
  const ModelDrawRecord d166 = Draw(166);
  SetDrawConstants(&d166);
  EXPECT_FLOAT_EQ(Block(kStageVertex, 1)[5], -0.5f);
}

TEST_F(ModelConstants, TheShadowModeAndNodeNameWeightsReachThe40WordBlock) {
  ModelDrawEnvironment& env = GetModelDrawEnvironment();
  auto run = [&](const char* name) {
    static std::string current;
    current = name ? name : "";
    env.nodeName = [](const RenderNode*) { return current.c_str(); };
    Mark();
    const VPackDrawPack m = Material();
    ModelDrawRecord draw = Draw(10);
    draw.node = reinterpret_cast<RenderNode*>(&draw);  // any non-null node: only its name is read
    const PackMaterialRecord record{&draw, 0, &m};
    SetPackConstants(&record);
    std::vector<float> out(Block(kStagePixel, 0), Block(kStagePixel, 0) + 40);
    return out;
  };
  ModelScene scene;
  ModelDrawSettings settings;
  scene.hasLevelRecord = 1;
  scene.indoorLevel = 5.0f;
  env.scene = &scene;
  env.settings = &settings;
  env.shadowCasters = kShadowCastersNone;
  env.shadowFiltering = kShadowFilterSoft;
  std::vector<float> b = run("NIS_lamp");
  EXPECT_FLOAT_EQ(b[15], -1.0f);  // no shadow casters, whatever the filtering
  EXPECT_FLOAT_EQ(b[25], 0.5f);   // L2 = (x, 1 - m, m, 0) with m = 0.5
  EXPECT_FLOAT_EQ(b[26], 0.5f);
  env.lightingSwitch = 1;
  b = run("NIS_lamp");
  EXPECT_FLOAT_EQ(b[25], 1.0f);
  EXPECT_FLOAT_EQ(b[26], 0.0f);
  env.lightingSwitch = 0;
  env.shadowCasters = kShadowCastersSome;
  b = run("UIS_");
  EXPECT_FLOAT_EQ(b[15], 10.0f);
  EXPECT_FLOAT_EQ(b[25], 1.0f);
  b = run("UIS_more");  // only the exact name counts
  EXPECT_FLOAT_EQ(b[25], 0.0f);
}

TEST_F(ModelConstants, AMaterialWithoutSamplersBindsTheDefaultPlainly) {
  samplers_.clear();
  const VPackDrawPack m = Material();
  const ModelDrawRecord draw = Draw(60);
  const PackMaterialRecord record{&draw, 0, &m};
  SetPackConstants(&record);
  const std::vector<const BindTexturePayload*> binds = Payloads<BindTexturePayload>(kCmdBindTexture);
  ASSERT_FALSE(binds.empty());
  EXPECT_EQ(binds[0]->slot, 0);
  EXPECT_EQ(binds[0]->filter, 1);
  EXPECT_EQ(binds[0]->addressU, 1);
  EXPECT_EQ(binds[0]->addressV, 1);
  // Mirror flags need the sampler: with one sampler both words of sampler 1 are 0.
  samplers_ = {VPackTexEntry{{1, 2, 0, 0}, -1}};
  Mark();
  const VPackDrawPack one = Material();
  const ModelDrawRecord d37 = Draw(37);
  const PackMaterialRecord r37{&d37, 0, &one};
  SetPackConstants(&r37);
  EXPECT_FLOAT_EQ(Block(kStagePixel, 3)[52], 0.0f);
  EXPECT_FLOAT_EQ(Block(kStagePixel, 3)[53], 0.0f);
}

TEST_F(ModelConstants, BufferDrawsPushEightBlocksWithTheWholeLightTable) {
  ModelScene scene;
  scene.lightCount = 3;
  scene.lightTable[767] = 42.0f;
  GetModelDrawEnvironment().scene = &scene;
  DrawConstantsDesc desc{};
  desc.world = desc.view = desc.projection = IdentityMatrix;
  desc.lightScale = 1.0f;
  ASSERT_TRUE(SetBufferDrawConstants(kernel(), &desc));
  const std::vector<int32_t> expected = {48, 8, 2, 8, 8, 8, 1, 768};
  EXPECT_EQ(Blocks(kStageVertex), expected);
  EXPECT_FLOAT_EQ(Block(kStageVertex, 6)[0], 3.0f);
  EXPECT_FLOAT_EQ(Block(kStageVertex, 7)[767], 42.0f);
  EXPECT_EQ(Payloads<InstanceBufferPayload>(kCmdInstanceBuffer).size(), 1u);
  // A low light scale sends no light count but still the table.
  Mark();
  desc.lightScale = 0.1f;
  ASSERT_TRUE(SetBufferDrawConstants(kernel(), &desc));
  EXPECT_EQ(Blocks(kStageVertex), expected);
  EXPECT_FLOAT_EQ(Block(kStageVertex, 6)[0], 0.0f);
  // The 2D draws keep their own constants.
  Mark();
  desc.is2D = 1;
  EXPECT_FALSE(SetBufferDrawConstants(kernel(), &desc));
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(ModelConstants, InstalledCallbacksRunInsideMeshDraws) {
  InstallModelDrawCallbacks();
  ShaderProgramRecord& record = kernel()->shaders.programs[33];
  const ShaderProgramRecord before = record;
  record.vertex = 0;  // a usable program without byte code, drawn without a palette
  record.flags[0] = 0;
  CVPackV100 pack;
  pack.Init();
  ASSERT_TRUE(pack.Create(3, kVPackPosition0, kVPackStorageHeap));
  pack.material = 0;
  VPackIndex index;
  index.Init();
  index.Alloc(3, 0);
  static_cast<uint32_t*>(index.indices)[1] = 1;
  static_cast<uint32_t*>(index.indices)[2] = 2;
  VPackSet set;
  set.Build(&pack, &index, 1, nullptr, 0, 23, 0);
  Mark();
  MeshDrawRequest request;
  request.world = request.view = request.projection = &IdentityMatrix;
  request.program = 23;
  ASSERT_EQ(DrawMeshSet(kernel(), &set, request), 1);
  EXPECT_EQ(Blocks(kStagePixel), (std::vector<int32_t>{40, 12, 8, 32}));
  EXPECT_EQ(Blocks(kStageVertex), (std::vector<int32_t>{60, 25, 768}));
  EXPECT_EQ(Payloads<DrawPayload>(kCmdDraw).size(), 1u);
  // The recorded commands name the set's constant buffers: the row runs before the set goes.
  Close();
  closed_ = true;
  set.Free();
  pack.Release();
  index.Free();
  SetMeshDrawHooks(DefaultMeshDrawHooks());
  SetGameDrawConstantsHook(nullptr);
  record = before;
}

}  // namespace
