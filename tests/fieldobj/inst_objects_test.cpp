// Instanced map objects on a game context with a field scene: model classes whose level files
// are small node trees made by a fake level loader, their attachments (map lights, hook-shot
// targets, recorded environment effects), instance slots, the frame update's view test, level
// choice and cross-fade, and the instanced drawing on the reference device.
#include "fieldobj/inst_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "field/field_map.h"
#include "field/map_lights.h"
#include "field/place_objects.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hook_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/lod_model.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_env_efx.h"
#include "support/kernel_harness.h"
#include "support/map_world.h"
#include "support/temp_dir.h"
#include "table/lod_radius.h"

namespace inst_objects_test {
namespace {

struct NodeSpec {
  std::string name;
  Vec4 at;
  float rangeA = 0.0f, rangeB = 0.0f;
};

// The nodes each level file's tree gets, by the file's base name ("rock_lv0.it3").
std::map<std::string, std::vector<NodeSpec>>& Recipes() {
  static std::map<std::string, std::vector<NodeSpec>> recipes;  // test-only
  return recipes;
}

int32_t FakeLoad(CNode* root, const char* path, const char*) {
  const char* slash = std::strrchr(path, '/');
  const std::string file = slash ? slash + 1 : path;
  std::snprintf(root->m_name, sizeof root->m_name, "%s", file.c_str());
  root->m_drawready = 1;
  for (const NodeSpec& spec : Recipes()[file]) {
    CNode* n = root->AddChild(spec.name.c_str());
    std::snprintf(n->m_name, sizeof n->m_name, "%s", spec.name.c_str());
    MatrixIdentity(&n->m_matrix);
    n->m_matrix.m[12] = spec.at.x;
    n->m_matrix.m[13] = spec.at.y;
    n->m_matrix.m[14] = spec.at.z;
    n->m_lightparam = Vec4{spec.rangeA, spec.rangeB, 0.0f, 0.0f};
    n->m_lightcolor = Vec4{1.0f, 0.5f, 0.25f, 1.0f};
  }
  return 1;
}

class InstObjects : public testing::Test {
 protected:
  void SetUp() override {
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    SetLodLoaders(LodLoaders{FakeLoad});
    Recipes().clear();
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(FieldSceneAttach(scene_, Game()));
    scene_->context = Game();
    scene_->frameStep = 1.0f;
    Game()->scene = scene_;
    CreateGamePool(kPoolSIObject);
    ResetFieldObjArea();
    fake_env_efx::Install();
    saved_ = GetSettings();
    GetSettings().drawDistance = 1.0f;
    GetSettings().fovMultiplier = 1.0f;
  }
  void TearDown() override {
    ReleaseAllSIObjects();
    TCMemMgr::Release(&GamePool(kPoolSIObject));
    ClearHookShotTargets();
    ClearTable();
    Game()->scene = nullptr;
    FieldSceneDetach(scene_);
    MemFree(scene_);
    ResetFieldObjArea();
    SetLodLoaders(LodLoaders{});
    GetSettings() = saved_;
  }

  GameContext* Game() { return world_.game; }
  MapLightManager* Lights() { return FieldSceneMapLights(SceneField(scene_)); }

  // Level files of the model in the temporary folder; the model's path name.
  std::string Model(const std::string& name, std::initializer_list<int32_t> levels,
                    const std::vector<NodeSpec>& nodes = {}) {
    for (int32_t level : levels) {
      const std::string file = name + "_lv" + std::to_string(level) + ".it3";
      dir_.Write(file, "model");
      Recipes()[file] = nodes;
    }
    return dir_.Join(name);
  }

  SIInstance* Place(const std::string& model, const char* name, const Vec4& at, bool attach = false,
                    const Vec4& scale = Vec4{1, 1, 1, 0}, const Vec4& rotation = Vec4{}) {
    InstObjRequest r{};
    r.modelName = model.c_str();
    r.instanceName = name;
    r.position = at;
    r.rotation = rotation;
    r.scale = scale;
    r.drawFlag = 1;
    r.attachHookPoints = r.attachLights = r.attachEffects = attach ? 1 : 0;
    return FindOrCreateInstObj(scene_, r);
  }

  // The LOD radius table of the context: one row per (name, size, far value).
  void Table(const std::vector<std::tuple<std::string, float, int32_t>>& rows) {
    std::string pool;
    for (const auto& row : rows) pool += std::get<0>(row) + '\0';
    LodRadiusTable* t = Game()->lodRadius.get();
    LodRadiusTableFree(t);
    void* block = MemCalloc(1, sizeof(LodRadiusRow) * rows.size() + pool.size());
    t->rows = static_cast<LodRadiusRow*>(block);
    t->pool = reinterpret_cast<char*>(t->rows + rows.size());
    std::memcpy(t->pool, pool.data(), pool.size());
    int32_t offset = 0;
    for (const auto& row : rows) {
      t->rows[t->count++] = LodRadiusRow{offset, std::get<1>(row), std::get<2>(row)};
      offset += static_cast<int32_t>(std::get<0>(row).size()) + 1;
    }
  }
  void ClearTable() { LodRadiusTableFree(Game()->lodRadius.get()); }

  // One frame seen from eye along +x: fov 1 radian, square, near 1, far 100.
  void Frame(bool smooth, const Vec4& eye = Vec4{0, 0, 0.5f, 0}, const Vec4& light = Vec4{1, 0, 0, 0}) {
    UpdateSIObjects(scene_, eye, 0.0f, 0.0f, smooth, Vec4{1, 0, 0, 0}, 1.0f, 1.0f, 1.0f, 100.0f, light);
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  TempDir dir_{"instobj"};
  Settings saved_;
};

TEST(InstObjNames, AttachmentNameGrammarsAndTheirDefaults) {
  const struct {
    const char* node;
    InstLightName want;
  } lights[] = {{"ML_lamp_2_50_80_15", {2, 50, 80, 15}},
                {"ML_lamp", {0, 0, 100, 30}},       // the tag only
                {"ML_lamp_7", {7, 0, 100, 30}},
                {"ML_lamp_x_5", {0, 5, 100, 30}}};  // text reads as 0
  for (const auto& c : lights) {
    InstLightName got{};
    ASSERT_TRUE(ParseInstLightName(c.node, &got)) << c.node;
    EXPECT_EQ(got.number, c.want.number) << c.node;
    EXPECT_EQ(got.secondIntensity, c.want.secondIntensity) << c.node;
    EXPECT_EQ(got.intensity, c.want.intensity) << c.node;
    EXPECT_EQ(got.rate, c.want.rate) << c.node;
  }
  const struct {
    const char* node;
    InstEffectName want;
  } effects[] = {{"MEFX_fire_12_2.5_3", {12, 2.5f, 3.0f}}, {"MEFX_fire", {-1, 0.0f, 0.0f}}, {"MEFX_f_4", {4, 0.0f, 0.0f}}};
  for (const auto& c : effects) {
    InstEffectName got{};
    ASSERT_TRUE(ParseInstEffectName(c.node, &got)) << c.node;
    EXPECT_EQ(got.effect, c.want.effect) << c.node;
    EXPECT_FLOAT_EQ(got.interval, c.want.interval) << c.node;
    EXPECT_FLOAT_EQ(got.radius, c.want.radius) << c.node;
  }
  InstLightName light{};
  InstEffectName effect{};
  EXPECT_FALSE(ParseInstLightName("MLX_lamp", &light));
  EXPECT_FALSE(ParseInstEffectName("MEF_fire", &effect));
  const struct {
    const char* instance;
    const char* node;
    const char* light;
    const char* hook;
  } names[] = {{"boulder01", "ML_lamp_2_50", "boulderML_lamp", "boulder0ML_lamp_"},
               {"ab", "ML_x", "abML_x", "abML_x"},
               {"statue_big", "ML_verylongtag_1", "statue_ML_verylongt", "statue_bML_veryl"},
               {"rock", "HSTG_top", "rockHSTG_top", "rockHSTG_top"}};
  for (const auto& c : names) {
    char built[32];
    InstLightNameOf(built, sizeof built, c.instance, c.node);
    EXPECT_STREQ(built, c.light) << c.node;
    InstHookNameOf(built, sizeof built, c.instance, c.node);
    EXPECT_STREQ(built, c.hook) << c.node;
  }
}

TEST_F(InstObjects, OneClassPerNameAndLevelDistancesFromTheTable) {
  const std::string rock = Model("rock", {0, 1});
  const std::string pebble = Model("pebble", {0});
  Table({{"rock", 20.0f, 300}, {"rock", 1.0f, 1}});  // the first row wins
  SIInstance* a = Place(rock, "a", Vec4{1, 2, 3, 0});
  SIInstance* b = Place(rock, "b", Vec4{});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(InstObjSetCount(), 1);
  CSIObject* c = InstObjSetAt(0);
  EXPECT_EQ(c->usedCount, 2);
  EXPECT_EQ(c->capacity, 128);
  EXPECT_EQ(c->listCount, 2);
  // f = max(2, 0.5)^1.333, D = f^0.75 x 10, level k at D x (k + 1)^1.5.
  const float d = std::pow(std::pow(2.0f, 1.333f), 0.75f) * 10.0f;
  for (int32_t k = 0; k < kLodLevels; ++k)
    EXPECT_NEAR(c->lod.thresholds[k], d * std::pow(static_cast<float>(k + 1), 1.5f), 1e-3f) << k;
  EXPECT_FLOAT_EQ(c->lod.farLimit, 300.0f);
  // Not in the table: the far cut of the balance table (none here) and the model's own distances.
  ASSERT_NE(Place(pebble, "p", Vec4{}), nullptr);
  CSIObject* p = InstObjSetAt(1);
  EXPECT_EQ(p->lod.farLimit, 0.0f);
  EXPECT_NEAR(p->lod.thresholds[1] / p->lod.thresholds[0], 2.828427f, 1e-4f);
  // No ground below (no map): the position is kept even with the ground flags.
  InstObjRequest r{};
  r.modelName = rock.c_str();
  r.instanceName = "g";
  r.position = Vec4{4, 5, 6, 0};
  r.rotation = Vec4{0, 0, 1, 0};
  r.scale = Vec4{1, 1, 1, 0};
  r.groundFlags = 0x111;
  SIInstance* g = FindOrCreateInstObj(scene_, r);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->basePosition.z, 6.0f);
  EXPECT_EQ(g->baseRotation.z, 1.0f);
  EXPECT_EQ(Place(rock, "easy_plate_1", Vec4{})->easyPlate, 1);
}

TEST_F(InstObjects, AttachmentsAreMadeAndFollowTheirInstancesThroughGrowth) {
  const std::string m = Model("lamp", {0}, {{"ML_glow_3_40_80_15", Vec4{1, 0, 2, 0}, 2.0f, 6.0f},
                                           {"HSTG_top", Vec4{0, 0, 3, 0}},
                                           {"MEFX_fire_12_0.5_3", Vec4{0, 1, 0, 0}},
                                           {"body", Vec4{}}});
  std::vector<SIInstance*> placed;
  for (int32_t k = 0; k < 129; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "lamp%03d", k);
    placed.push_back(Place(m, name, Vec4{static_cast<float>(k), 10, 0, 0}, true, Vec4{2, 2, 2, 0}));
    ASSERT_NE(placed.back(), nullptr);
  }
  CSIObject* c = InstObjSetAt(0);
  ASSERT_EQ(c->capacity, 256);
  // The attachment nodes are hidden in the model.
  int32_t hidden = 0;
  for (int32_t i = 0; i < c->lod.slotModels[0]->m_childcount; ++i)
    hidden += (c->lod.slotModels[0]->m_children[i]->m_flags & kNodeHidden) ? 1 : 0;
  EXPECT_EQ(hidden, 3);
  MapLightManager* lights = Lights();
  ASSERT_EQ(lights->lightCount, 129);
  // Every light, hook point and effect points into the grown array.
  for (int32_t k = 0; k < 129; ++k) {
    const MapLight& l = lights->lights[k];
    ASSERT_EQ(l.owner, &c->instances[k]) << k;
    EXPECT_EQ(l.followPos, &c->instances[k].position) << k;
    EXPECT_EQ(fake_env_efx::Get().effects[static_cast<size_t>(k)].owner, &c->instances[k]) << k;
    EXPECT_EQ(fake_env_efx::Get().effects[static_cast<size_t>(k)].scale, &c->instances[k].scale) << k;
  }
  const HookTargetList& hooks = *GetFieldObjArea().hookTargets;
  ASSERT_EQ(hooks.count, 129);
  EXPECT_EQ(hooks.items[5].owner, &c->instances[5]);
  EXPECT_STREQ(hooks.items[5].name, "lamp005HSTG_top");
  EXPECT_EQ(hooks.items[5].flags, kHookTargetPoint | kHookTargetByInstance);
  EXPECT_FLOAT_EQ(hooks.items[5].own.z, 6.0f);  // (0, 0, 3) x scale 2
  // The light: relative to its instance, radius s(A + B) / 2, spread s(B - A) / 2, N1..N4.
  const MapLight& l = lights->lights[0];
  EXPECT_STREQ(l.name, "lamp000ML_glow");
  EXPECT_FLOAT_EQ(l.position.x, 2.0f);
  EXPECT_FLOAT_EQ(l.position.z, 4.0f);
  EXPECT_FLOAT_EQ(l.radiusBase, 8.0f);
  EXPECT_FLOAT_EQ(l.radiusAmp, 4.0f);
  EXPECT_FLOAT_EQ(l.intensityBase, 0.8f);
  EXPECT_FLOAT_EQ(l.intensityAmp, 0.4f);
  EXPECT_EQ(l.animMode, 3);
  EXPECT_FLOAT_EQ(l.animSpeed, 2.0f);
  // The effect: mode 4, numbered from 0x70000000, interval and radius at least 1, world position.
  const fake_env_efx::Effect& e = fake_env_efx::Get().effects[1];
  EXPECT_EQ(e.request.effect, 12);
  EXPECT_EQ(e.request.mode, 4);
  EXPECT_EQ(e.request.uniqueId, 0x70000001);
  EXPECT_EQ(fake_env_efx::Get().effects[0].request.uniqueId, 0x70000000);
  EXPECT_FLOAT_EQ(e.request.interval, 1.0f);
  EXPECT_FLOAT_EQ(e.request.radius, 3.0f);
  EXPECT_FLOAT_EQ(e.request.position.x, 1.0f);
  EXPECT_FLOAT_EQ(e.request.position.y, 12.0f);
  // A move takes the light and the effect along; the effect keeps its node.
  SIInstance* first = &c->instances[1];
  first->basePosition = Vec4{50, 0, 0, 0};
  first->baseScale = Vec4{1, 1, 1, 1};
  c->OnInstanceMoved(first);
  EXPECT_EQ(first->followFlags, kFollowOnce);
  EXPECT_FLOAT_EQ(lights->lights[1].position.x, 1.0f);
  EXPECT_FLOAT_EQ(lights->lights[1].radiusBase, 4.0f);
  EXPECT_FLOAT_EQ(fake_env_efx::Get().effects[1].position.x, 50.0f);
  EXPECT_FLOAT_EQ(fake_env_efx::Get().effects[1].position.y, 1.0f);
  EXPECT_EQ(fake_env_efx::Get().effects[0].moves, 0);
}

// Leaving a map takes every class with it, and the next map's effects are numbered afresh.
TEST_F(InstObjects, LeavingTheMapReleasesEveryClassAndRestartsTheEffectNumbers) {
  const std::string crate = Model("crate", {0}, {{"MEFX_e_1", Vec4{}}});
  ASSERT_NE(Place(crate, "a", Vec4{}, true), nullptr);
  ASSERT_NE(Place(crate, "b", Vec4{}, true), nullptr);
  ASSERT_NE(Place(Model("rock", {0}), "c", Vec4{}), nullptr);
  ASSERT_EQ(InstObjSetCount(), 2);
  ReleaseAreaInstancedObjects();
  EXPECT_EQ(InstObjSetCount(), 0);
  ASSERT_NE(Place(crate, "d", Vec4{}, true), nullptr);
  EXPECT_EQ(InstObjSetCount(), 1);
  EXPECT_EQ(fake_env_efx::Get().effects.back().request.uniqueId, 0x70000000);
}

TEST_F(InstObjects, HiddenInstancesKeepTheirSlotsAndDeleteCounts) {
  const std::string m = Model("crate", {0}, {{"ML_l", Vec4{}, 1.0f, 1.0f}, {"HSTG_h", Vec4{}}, {"MEFX_e_1", Vec4{}}});
  Place(m, "a", Vec4{}, true);
  Place(m, "b", Vec4{}, true);
  Place(m, "c", Vec4{}, true);
  CSIObject* c = InstObjSetAt(0);
  // Hide b, add d, show b again: d takes a new slot and b's attachments are still b's.
  c->SetExistState(-1, "b", 0);
  EXPECT_EQ(c->instances[1].exists, 0);
  EXPECT_EQ(GetFieldObjArea().hookTargets->items[1].enabled, 0);
  SIInstance* d = Place(m, "d", Vec4{}, true);
  EXPECT_EQ(d, &c->instances[3]);
  c->SetExistState(-1, "b", 1);
  EXPECT_STREQ(c->instances[1].name, "b");
  EXPECT_EQ(c->instances[1].exists, 1);
  EXPECT_EQ(Lights()->lights[1].owner, &c->instances[1]);
  EXPECT_EQ(GetFieldObjArea().hookTargets->items[1].enabled, 1);
  // Deleting b frees its slot and its attachments; the next instance reuses it.
  EXPECT_TRUE(c->DeleteInstance(&c->instances[1]));
  EXPECT_EQ(c->freeCount, 1);
  EXPECT_TRUE(fake_env_efx::Get().effects[1].released);
  EXPECT_FALSE(fake_env_efx::Get().effects[0].released);
  EXPECT_EQ(GetFieldObjArea().hookTargets->count, 3);
  EXPECT_EQ(Place(m, "e", Vec4{}), &c->instances[1]);
  EXPECT_EQ(c->freeCount, 0);
  // A hidden instance deleted still frees its slot (false: it did not exist).
  c->SetExistState(0, nullptr, 0);
  EXPECT_FALSE(c->DeleteInstance(&c->instances[0]));
  EXPECT_EQ(c->freeCount, 1);
  // The last one in use: the used count drops by one, the earlier free slot stays counted.
  EXPECT_TRUE(c->DeleteInstance(&c->instances[3]));
  EXPECT_EQ(c->usedCount, 3);
  EXPECT_EQ(c->freeCount, 1);
  EXPECT_FALSE(c->DeleteInstance(nullptr));
  // '@' selects by prefix; "@" alone names itself.
  Place(m, "@", Vec4{});
  c->SetExistState(-1, "@", 0);
  EXPECT_EQ(c->instances[0].exists, 0);  // reused by "@"
  EXPECT_EQ(c->instances[2].exists, 1);
}

// The free cursor sees every existing instance with its class's model, world matrix and stored
// position; a hidden one is not offered.
TEST_F(InstObjects, TheFreeCursorSeesTheExistingInstances) {
  const std::string m = Model("crate", {0});
  Place(m, "a", Vec4{1, 2, 3, 0});
  Place(m, "b", Vec4{4, 5, 6, 0});
  CSIObject* c = InstObjSetAt(0);
  c->SetExistState(-1, "b", 0);
  std::vector<FreeCursorInstance> seen;
  VisitFreeCursorInstances(scene_, [](void* user, const FreeCursorInstance& i) {
    static_cast<std::vector<FreeCursorInstance>*>(user)->push_back(i);
  }, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_STREQ(seen[0].name, "a");
  EXPECT_EQ(seen[0].handle, &c->instances[0]);
  EXPECT_EQ(seen[0].placement, &c->instances[0].matrix);
  EXPECT_NE(seen[0].model, nullptr);
  EXPECT_FLOAT_EQ(seen[0].position.z, 3.0f);
}

TEST_F(InstObjects, TheMapPlacementAsksForLightsAndEffectsAndItsGroundFlags) {
  const std::string m = Model("pillar", {0}, {{"ML_l", Vec4{}, 1.0f, 1.0f}, {"HSTG_h", Vec4{}}});
  auto table = std::make_unique<ArgFieldTable>();
  ArgFieldTableInit(table.get());
  ArgFieldTable& t = *table;
  const auto text = [&](int32_t n, const std::string& v) {
    std::snprintf(t.s[n], sizeof t.s[n], "%s", v.c_str());
    t.hasText[n] = 1;
  };
  text(0, m);
  text(1, "p1");
  const float f[11] = {0, 0, 1, 2, 3, 0.1f, 0.2f, 0.3f, 2, 2, 2};
  for (int32_t k = 0; k < 11; ++k) t.f[k] = f[k];
  t.i[11] = 1;
  t.i[12] = 0;
  t.i[13] = 0;
  t.i[14] = 0;  // no hook points
  const PlaceArgs args{true, 1, 0, {10, 0, 0}, 0.0f};
  EXPECT_TRUE(PlaceMapInstObj(SceneField(scene_), t, args));
  ASSERT_EQ(InstObjSetCount(), 1);
  const SIInstance& p = InstObjSetAt(0)->instances[0];
  EXPECT_FLOAT_EQ(p.basePosition.x, 11.0f);
  EXPECT_FLOAT_EQ(p.baseRotation.z, 0.3f);
  EXPECT_EQ(p.drawFlag, 1);
  EXPECT_EQ(p.keepFlag, 0);
  EXPECT_EQ(Lights()->lightCount, 1);
  EXPECT_TRUE(!GetFieldObjArea().hookTargets || GetFieldObjArea().hookTargets->count == 0);
}

TEST_F(InstObjects, TheGroundSnapsAndTiltsAsTheFlagsAsk) {
  mapworld::World world;
  // The pool holds real model classes here, not the world's collision stand-ins.
  GetCharaArea().siObjectCollision = nullptr;
  // A ramp rising along x (slope 0.5) over (0..10, 0..10) and a flat floor further on.
  world.AddMapMesh("CA_ramp", mapworld::Quad(collfix::P(0, 0, 0), collfix::P(10, 0, 5), collfix::P(10, 10, 5),
                                             collfix::P(0, 10, 0), collfix::P(0, 0, 1)));
  world.AddMapMesh("CA_flat", mapworld::Floor(30, 5, 5, 2));
  const std::string m = Model("post", {0});
  const float len = std::sqrt(1.25f);
  const Vec4 rampUp{-0.5f / len, 0.0f, 1.0f / len, 0};
  const struct {
    const char* what;
    Vec4 at;
    int32_t flags;
    float z;
    Vec4 up;  // the rotation's z axis
  } cases[] = {{"snap to the floor", {30, 5, 10, 0}, 0x1, 2.0f, {0, 0, 1, 0}},
               {"snap, no tilt along a cross slope", {4, 5, 10, 0}, 0x11, 2.0f, {0, 0, 1, 0}},
               {"snap, tilt across", {4, 5, 10, 0}, 0x101, 2.0f, rampUp},
               {"snap, tilt both ways", {4, 5, 10, 0}, 0x111, 2.0f, rampUp},
               {"tilt without the snap", {4, 5, 10, 0}, 0x100, 10.0f, rampUp},
               {"no ground below: unchanged", {-50, 0, 10, 0}, 0x111, 10.0f, {0, 0, 1, 0}}};
  for (const auto& c : cases) {
    InstObjRequest r{};
    r.modelName = m.c_str();
    r.instanceName = "p";
    r.position = c.at;
    r.scale = Vec4{1, 1, 1, 0};
    r.groundFlags = c.flags;
    SIInstance* p = FindOrCreateInstObj(scene_, r);
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_NEAR(p->basePosition.z, c.z, 1e-3f) << c.what;
    Matrix44 rot;
    MatrixFromEuler(&rot, &p->baseRotation);
    EXPECT_NEAR(rot.m[8], c.up.x, 1e-3f) << c.what;
    EXPECT_NEAR(rot.m[9], c.up.y, 1e-3f) << c.what;
    EXPECT_NEAR(rot.m[10], c.up.z, 1e-3f) << c.what;
  }
}

TEST_F(InstObjects, TheViewTestKeepsShadowCastersNearTheCamera) {
  const std::string m = Model("stone", {0});
  const struct {
    const char* what;
    Vec4 at;
    Vec4 light;
    float drawDistance;
    bool visible;
  } cases[] = {{"ahead", {10, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, true},
               {"behind, against the light", {-3, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, true},
               {"behind, on the light's side", {-3, 0, 0, 0}, {-1, 0, 0, 0}, 1.0f, false},
               {"behind, too far from the eye", {-5, 20, 0, 0}, {1, 0, 0, 0}, 1.0f, false},
               {"outside the side plane", {10, 20, 0, 0}, {1, 0, 0, 0}, 1.0f, false},
               {"beside the eye, against the light", {-0.5f, 2, 0, 0}, {0, -1, 0, 0}, 1.0f, true},
               {"nearer than the near plane", {0.2f, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, false},
               {"within the draw distance", {45, 0, 0, 0}, {1, 0, 0, 0}, 0.5f, true},
               {"beyond half the far limit", {60, 0, 0, 0}, {1, 0, 0, 0}, 0.5f, false},
               {"the eye inside the bound", {0, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, true}};
  for (const auto& c : cases) {
    ReleaseAllSIObjects();
    GetSettings().drawDistance = c.drawDistance;
    SIInstance* inst = Place(m, "s", c.at);
    ASSERT_NE(inst, nullptr);
    Frame(true, Vec4{0, 0, 0.5f, 0}, c.light);
    EXPECT_EQ(inst->visible, c.visible ? 1 : 0) << c.what;
    EXPECT_EQ(InstObjSetAt(0)->drawCounts[0], c.visible ? 1 : 0) << c.what;
  }
}

TEST_F(InstObjects, LevelsOfDistinctTreesCrossFadeOverTenFrames) {
  const std::string two = Model("tree", {0, 1});
  const std::string one = Model("bush", {0});
  SIInstance* t = Place(two, "t", Vec4{3, 0, 0, 0});
  SIInstance* b = Place(one, "b", Vec4{3, 0, 0, 0});
  CSIObject* tc = InstObjSetAt(0);
  CSIObject* bc = InstObjSetAt(1);
  const float near0 = tc->lod.thresholds[0];
  Frame(true);
  ASSERT_EQ(t->currentLevel, 0);
  ASSERT_EQ(tc->drawCounts[0], 1);
  // The eye moves back: the instance's depth now lies in level 1.
  const Vec4 eye{3.0f - (near0 + 1.0f), 0, 0.5f, 0};
  for (int32_t frame = 0; frame < 10; ++frame) {
    Frame(true, eye);
    ASSERT_EQ(t->previousLevel, 0) << frame;
    ASSERT_EQ(t->currentLevel, 1) << frame;
    ASSERT_EQ(tc->drawCounts[0], 1) << frame;
    ASSERT_EQ(tc->drawCounts[1], 1) << frame;
    const float o = static_cast<float>(frame) * 0.1f;
    EXPECT_NEAR(tc->drawRecords[0][0].alpha, std::min(2.0f * (1.0f - o), 1.0f), 1e-5f) << frame;
    EXPECT_NEAR(tc->drawRecords[1][0].alpha, std::min(2.0f * o, 1.0f), 1e-5f) << frame;
  }
  Frame(true, eye);
  EXPECT_EQ(t->previousLevel, 1);
  EXPECT_EQ(tc->drawCounts[0], 0);
  EXPECT_EQ(tc->drawCounts[1], 1);
  EXPECT_EQ(tc->drawRecords[1][0].alpha, 1.0f);
  // Levels sharing one tree switch at once.
  EXPECT_EQ(b->currentLevel, 1);
  EXPECT_EQ(bc->listCount, 1);
  EXPECT_EQ(bc->drawCounts[0], 1);
  EXPECT_EQ(bc->drawRecords[0][0].alpha, 1.0f);
  // Without the smooth flag the level switches at once, in one list.
  Frame(false);
  EXPECT_EQ(t->currentLevel, 0);
  EXPECT_EQ(tc->drawCounts[0], 1);
  EXPECT_EQ(tc->drawCounts[1], 0);
  EXPECT_EQ(tc->drawRecords[0][0].alpha, 1.0f);
  // A far cut hides the instance beyond far cut x scale.
  tc->lod.farLimit = 2.0f;
  Frame(false);
  Frame(false);
  EXPECT_EQ(t->currentLevel, kSILevelFar);
  EXPECT_EQ(t->visible, 0);
  EXPECT_EQ(tc->drawCounts[0] + tc->drawCounts[1], 0);
}

TEST_F(InstObjects, EasyPlatesShowOnlyWithTheSwitch) {
  const std::string m = Model("plate", {0});
  SIInstance* p = Place(m, "easy_plate_a", Vec4{10, 0, 0, 0});
  Frame(false);
  EXPECT_EQ(p->visible, 0);
  EXPECT_EQ(p->matrixValid, 0);
  SetFlag(Game(), 19, 1);
  Frame(false);
  EXPECT_EQ(p->visible, 1);
}

std::atomic<int32_t> g_drops{0};

// Four job workers update like the main thread alone, while effect workers strike group objects.
TEST_F(InstObjects, FourWorkersUpdateLikeOneWhileEffectsStrikeGroupObjects) {
  for (int32_t c = 0; c < 40; ++c) {
    const std::string m = Model("cls" + std::to_string(c), {0, 1});
    for (int32_t i = 0; i < 20; ++i)
      Place(m, "i", Vec4{2.0f + static_cast<float>(i) * 1.5f, static_cast<float>(c % 5) - 2.0f, 0, 0});
  }
  const auto snapshot = [] {
    std::vector<float> out;
    for (int32_t k = 0; k < InstObjSetCount(); ++k) {
      const CSIObject* c = InstObjSetAt(k);
      for (int32_t l = 0; l < c->listCount; ++l) {
        out.push_back(static_cast<float>(c->drawCounts[l]));
        for (int32_t e = 0; e < c->drawCounts[l]; ++e) out.push_back(c->drawRecords[l][e].alpha);
      }
    }
    return out;
  };
  const Vec4 eyes[3] = {{0, 0, 0.5f, 0}, {-10, 0, 0.5f, 0}, {-4, 0, 0.5f, 0}};
  std::vector<std::vector<float>> alone;
  for (const Vec4& eye : eyes) {
    Frame(true, eye);
    alone.push_back(snapshot());
  }
  // The same frames again from the start, on the pool.
  for (int32_t k = 0; k < InstObjSetCount(); ++k)
    for (int32_t i = 0; i < InstObjSetAt(k)->usedCount; ++i) {
      SIInstance& inst = InstObjSetAt(k)->instances[i];
      inst.previousLevel = inst.currentLevel = -1;
      inst.fadeTimer = 0.0f;
    }
  g_drops = 0;
  GetCharaArea().bindHooks.spawnDropItem = [](GameScene*, int32_t, const Vec4*, float, uint32_t, float) {
    g_drops.fetch_add(1);
  };
  CGroupObj* g = CreateGroupObj(Game());
  GroupObjSetup s{};
  std::strncpy(s.models[0], "grass", sizeof s.models[0] - 1);
  s.cellWidthX = s.cellWidthY = 1.0f;
  s.kind = 1;
  s.requiredItem = -1;
  s.breakEffect = s.hitEffect = -1;
  s.breakSound = s.hitSound = -1;
  s.cellCount = 1;
  g->Setup(s, 0);
  g->AddCell(0, Vec4{-1, -1, -1, 0}, Vec4{1, 1, 1, 0}, 32, 100, 1, 1, 3, 1000, -1, 0, 1);
  for (int32_t i = 0; i < 32; ++i) g->PlaceInstance(0, i, Vec4{static_cast<float>(i) * 0.01f, 0, 0, 1}, 0, false, 1, 1, nullptr);
  CCharMgr owner;
  owner.m_kind = 1;
  UserLevelThread::Init(&scene_->groupJobPool, 64, 4, 0);
  std::vector<std::thread> strikers;
  for (int32_t t = 0; t < 2; ++t)
    strikers.emplace_back([&] {
      const GroupEffectHit hit{&owner, 1u, true, Vec4{0, 0, 0, 1}, 1.0f};
      for (int32_t k = 0; k < 20; ++k) HitGroupObjsByEffect(hit);
    });
  std::vector<std::vector<float>> pooled;
  for (const Vec4& eye : eyes) {
    Frame(true, eye);
    pooled.push_back(snapshot());
  }
  for (std::thread& t : strikers) t.join();
  UserLevelThread::Shutdown(&scene_->groupJobPool);
  EXPECT_EQ(pooled, alone);
  EXPECT_EQ(g_drops.load(), 32);  // every instance broke once
  EXPECT_EQ(Game()->gameFlags[100], 1);
  ReleaseGroupObjects();
  GetCharaArea().bindHooks.spawnDropItem = nullptr;
}

class InstDraw : public InstObjects {
 protected:
  InstDraw() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    ASSERT_EQ(harness_.Start(), 1);
    savedContext_ = GetRenderContext();
    SetRenderContext(harness_.kernel());
    ASSERT_EQ(MessagePump(harness_.kernel()), 1);
    SetState(harness_.kernel(), SS_DMA_SET, 0, 0);
    InstObjects::SetUp();
  }
  void TearDown() override {
    InstObjects::TearDown();
    SetRenderContext(savedContext_);
  }
  std::vector<InstanceBufferPayload> Draw() {
    RenderContext* k = harness_.kernel();
    const int32_t row = k->draw.recordingRow;
    const int32_t mark = k->draw.commands.writePos[row].load();
    DrawSIObjects(scene_, &IdentityMatrix, &IdentityMatrix, -1, nullptr);
    std::vector<InstanceBufferPayload> out;
    for (int32_t i = mark; i != k->draw.commands.writePos[row].load(); i = (i + 1) % kRowCommands)
      if (k->draw.commands.commands[row][i].kind == kCmdInstanceBuffer)
        out.push_back(*static_cast<const InstanceBufferPayload*>(k->draw.commands.commands[row][i].payload));
    return out;
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  RenderContext* savedContext_ = nullptr;
};

TEST_F(InstDraw, ThreeHundredAndOneInstancesGiveTwoBatchesAndTheFrameSetWraps) {
  const std::string m = Model("rock", {0});
  for (int32_t k = 0; k < 301; ++k) Place(m, "r", Vec4{10.0f + static_cast<float>(k) * 0.01f, 0, 0, 0});
  Frame(false);
  CSIObject* c = InstObjSetAt(0);
  ASSERT_EQ(c->drawCounts[0], 301);
  // The records: three matrix columns, translation in each column's w, then (1, 1, mask, 0).
  EXPECT_FLOAT_EQ(c->drawRecords[0][300].column[0][3], 13.0f);
  EXPECT_EQ(c->drawRecords[0][300].mask, 0xFFFFFFFFu);
  const std::vector<InstanceBufferPayload> b = Draw();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].count, 300);
  EXPECT_EQ(b[0].stride, 64);
  EXPECT_EQ(b[1].count, 1);
  EXPECT_NE(b[0].buffer, b[1].buffer);
  EXPECT_EQ(b[2].buffer, nullptr);  // the binding cleared after the pass
  EXPECT_EQ(c->frameSet, 1);
  EXPECT_NE(c->chains[0][0].next, nullptr);
  EXPECT_EQ(c->chains[1][0].next, nullptr);
  for (int32_t k = 0; k < 8; ++k) Draw();
  EXPECT_EQ(c->frameSet, 0);
  // Nothing in view: nothing drawn.
  c->drawCounts[0] = 0;
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
}  // namespace inst_objects_test
