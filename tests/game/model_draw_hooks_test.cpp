// The game's per-mesh draw rules as plain functions: shader remapping, variants by vertex
// attribute sets, culling against the game's views, and the default constant buffer.
#include "game/model_draw_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/kernel/shaders.h"

namespace {

struct Table {
  std::vector<ShaderProgramRecord> programs = std::vector<ShaderProgramRecord>(kShaderPrograms);
  Table() {
    for (ShaderProgramRecord& p : programs) p.vertex = 1;  // every entry set
  }
  void Unset(int32_t id) { programs[id].vertex = -1; }
};

int32_t Select(const Table& t, int32_t shader, uint8_t alternate, const MeshMaterialParams& m = {}, uint32_t flags = 0,
               bool scene = false, int32_t flag724 = 0) {
  ShaderSelectInput in{};
  in.material = &m;
  in.shader = shader;
  in.flags = flags;
  in.alternate = alternate;
  in.sceneRunning = scene;
  in.flag724 = flag724;
  in.table = t.programs.data();
  return MeshShaderSelect(in);
}

}  // namespace

TEST(ModelDrawHooks, ShaderRemapWithAndWithoutTheAlternate) {
  Table t;
  struct Case {
    int32_t shader;
    uint8_t alternate;
    int32_t expected;  // after the lit twin
  } const cases[] = {
      {166, 1, -1},  {29, 1, 26},   {31, 1, 28},   {42, 1, 46},  {50, 1, 46},  {125, 1, 121}, {165, 1, 167},
      {170, 1, 169}, {25, 1, 26},   {99, 1, 11},   {25, 0, 30},  {45, 0, 41},  {12, 0, 13},   {166, 0, 166},
      {165, 0, 165}, {167, 0, 165}, {99, 0, 15},   {180, 0, 181}, {55, 0, 56},
  };
  for (const Case& k : cases) EXPECT_EQ(Select(t, k.shader, k.alternate), k.expected) << k.shader << "/" << +k.alternate;

  // An unset result falls back to 10 (alternate) or 14; a forced entry to 14.
  t.Unset(26);
  t.Unset(25);
  EXPECT_EQ(Select(t, 29, 1), 11);
  t.programs[12].flags[0] = 1;
  EXPECT_EQ(Select(t, 12, 0), 15);
}

TEST(ModelDrawHooks, LitTwinsFollowTheMaterialAndFlags) {
  Table t;
  MeshMaterialParams plain;
  plain.mode = 1;
  // Mode 1 with flag bit 0x8000 and flag 724 clear keeps the plain id.
  EXPECT_EQ(Select(t, 12, 0, plain, 0x8000), 12);
  EXPECT_EQ(Select(t, 12, 0, plain, 0), 13);
  EXPECT_EQ(Select(t, 12, 0, plain, 0x8000, true, 1), 13);
  // Without a running scene flag 724 reads 0: the title's model keeps its plain shader.
  EXPECT_EQ(Select(t, 12, 0, plain, 0x8000, false, 0), 12);
}

TEST(ModelDrawHooks, SceneMaterialsPickOutlineTintAndBlendShaders) {
  Table t;
  MeshMaterialParams m;
  m.blend = 1;
  m.outline = 1;
  EXPECT_EQ(Select(t, 12, 0, m, 0, true), 58);
  EXPECT_EQ(Select(t, 12, 0, m, 0x20000, true), 51);
  EXPECT_EQ(Select(t, 12, 0, m, 0, false), 13);  // no scene: no outline
  m.outline = 0;
  m.tint[1] = 5;
  m.mode = 1;
  EXPECT_EQ(Select(t, 55, 0, m, 0x8000, true), 59);  // the plain 55 (no lit twin)
  EXPECT_EQ(Select(t, 55, 0, m, 0, true), 60);       // its lit twin 56 is an ordinary id
  EXPECT_EQ(Select(t, 165, 0, m, 0, true), -1);
  EXPECT_EQ(Select(t, 29, 0, m, 0, true), 60);   // neither extra nor converted
  t.programs[30].flags[2] = 1;
  EXPECT_EQ(Select(t, 29, 0, m, 0, true), 61);
  t.programs[30].flags[0] = 1;
  EXPECT_EQ(Select(t, 29, 0, m, 0, true), 64);
  MeshMaterialParams b;
  b.blend = 0;
  EXPECT_EQ(Select(t, 35, 0, b, 0x20000), 71);
  EXPECT_EQ(Select(t, 35, 0, b, 0x20001), 36);
  EXPECT_EQ(Select(t, 165, 0, b, 0x20000), -1);
}

TEST(ModelDrawHooks, VariantsFollowTheAttributeSets) {
  int32_t none[16] = {};
  int32_t all[16] = {};
  all[9] = all[10] = all[14] = 1;
  struct Case {
    int32_t c, r, n;
    const int32_t* values;
    int32_t expected;
  } const cases[] = {
      {12, 12, 1, none, 134}, {12, 12, 4, all, 12},  {13, 12, 2, none, 139}, {12, 11, 1, none, 12},
      {74, 74, 1, none, 196}, {33, 33, 2, none, 130}, {33, 33, 4, all, 33},  {33, 40, 1, none, 33},
      {50, 12, 1, none, 50},
  };
  for (const Case& k : cases) EXPECT_EQ(MeshShaderVariant(k.c, k.r, k.n, k.values), k.expected) << k.c << "/" << k.r;
  int32_t only9[16] = {};
  only9[9] = 1;
  EXPECT_EQ(MeshShaderVariant(12, 12, 3, only9), 144);
}

TEST(ModelDrawHooks, CullAgainstTheFiveViewKinds) {
  GameViewRecord views[kGameViews];
  for (GameViewRecord& v : views) {
    v.eye = Vec4{0, 0, 0, 1};
    v.forward = Vec4{0, 1, 0, 0};
    v.planes[0] = Vec4{1, 0, 0, 0};  // keep x >= 0
    v.planes[1] = Vec4{0, 0, 1, 0};
    v.planes[2] = Vec4{0, 0, -1, 0};
    v.planes[3] = Vec4{-1, 0, 0, 0};
    v.nearZ = 1.0f;
    v.farZ = 100.0f;
  }
  views[1].kind = 1;
  views[2].kind = 2;
  views[3].kind = 3;
  views[4].kind = 4;
  Matrix44 world = IdentityMatrix;
  MeshCullItem item{};
  item.world = &world;
  struct Case {
    Vec4 sphere;
    int32_t view;
    int32_t expected;
  } const cases[] = {
      {{0, 50, 0, 1}, 0, 1},   {{0, 0.5f, 0, 0.1f}, 0, 0},  {{0, 0.5f, 0, 1}, 0, 1},  {{0, 101.5f, 0, 1}, 0, 0},
      {{0, 100.5f, 0, 1}, 0, 1}, {{-5, 50, 0, 1}, 0, 0},   {{0.5f, 50, 0, 1}, 0, 1},  {{0, -50, 0, 1}, 1, 1},
      {{0, -50, 0, 1}, 3, 1},  {{0, -50, 0, 1}, 4, 0},     {{0, -50, 0, 1}, 5, 1},    {{0, -50, 0, 1}, 9, 1},
  };
  for (const Case& k : cases) EXPECT_EQ(MeshCullTest(k.sphere, item, views, k.view, 0), k.expected) << k.view;

  // Shadow items: view kind 1 draws them only for always-draw models, kind 2 always.
  item.shadow = 1;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 1, 0), 0);
  item.alwaysDraw = true;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 1, 0), 1);
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 4, 0), 1);
  // The shadow source's view index is the default record's.
  item.alwaysDraw = false;
  item.shadowSource = true;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 0, 5), 1);
  // A material's view index wins; an own constant buffer always draws.
  item = MeshCullItem{};
  item.world = &world;
  item.hasMaterial = true;
  item.materialView = 7;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 0, 0), 1);
  item.hasMaterial = false;
  item.ownBuffer = true;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 0, 0), 1);
  // Forced entries draw in kind 2 and in the other kinds for normal items.
  item.ownBuffer = false;
  item.forced = true;
  EXPECT_EQ(MeshCullTest(Vec4{0, -50, 0, 1}, item, views, 4, 0), 1);

  // Kind 2 projects the sphere: inside the unit square and the depth range.
  Matrix44 projection = IdentityMatrix;
  item = MeshCullItem{};
  item.world = &world;
  item.projection = &projection;
  views[2].nearZ = -10.0f;
  views[2].farZ = 10.0f;
  EXPECT_EQ(MeshCullTest(Vec4{0.5f, 0.5f, 0, 0.1f}, item, views, 2, 0), 1);
  EXPECT_EQ(MeshCullTest(Vec4{3.0f, 0.5f, 0, 0.5f}, item, views, 2, 0), 0);
  EXPECT_EQ(MeshCullTest(Vec4{1.2f, 0.5f, 0, 0.5f}, item, views, 2, 0), 1);
  EXPECT_EQ(MeshCullTest(Vec4{0.5f, 0.5f, 20.0f, 0.5f}, item, views, 2, 0), 0);
}

TEST(ModelDrawHooks, TheDefaultConstantBufferHoldsItsSixteenWords) {
  uint32_t words[16];
  DefaultConstantWords(words);
  float f[14];
  std::memcpy(f, words, sizeof f);
  const float expected[14] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 0.0f};
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(f[i], expected[i]) << i;
  EXPECT_EQ(static_cast<int32_t>(words[14]), -1);
  EXPECT_EQ(words[15], 0u);
}
