#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_model_ops.h"
#include "field/field_fixture.h"
#include "game/game_scene.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace map_model_ops_test {
namespace {

using fieldtest::Child;
using fieldtest::FieldWorld;
using fieldtest::Model;
using fieldtest::NewNode;

class MapModelOps : public FieldWorld {
 protected:
  // A map-list row 0 with the given layer model source and event text.
  void UseRow(const std::string& layer, const char* eventText) {
    UseMapList({{"5", "0", "0", "1", "0", "0", eventText ? eventText : "", layer}});
    scene_->map.mapListRow = 0;
  }
};

TEST_F(MapModelOps, LayerModelLoadsTakesTheAreaKeyAndSetsUp) {
  UseRow(Put("map/lay.it3", Model("lay_root", {{"LAYER01", 0}, {"lay", 0x24}})), "ev/mp0001.ebn:start");
  std::strcpy(scene_->areaName, "zone9");
  struct Posted {
    std::string file, text;
  };
  static Posted posted;  // test-only recorder for the plain-function hook
  posted = {};
  GetFieldArea().hooks.mapEventText = [](FieldScene*, const char* file, const char* text) {
    posted = {file, text};
  };
  ASSERT_TRUE(LoadMapLayerModel(scene_.get()));
  ASSERT_NE(scene_->map.layerModel, nullptr);
  EXPECT_STREQ(scene_->map.layerModel->m_name, "zone9");  // no node begins with the key
  SetupMapModel(scene_.get());
  EXPECT_STREQ(scene_->mapModels.eventText, "ev/mp0001.ebn:start");
  EXPECT_EQ(posted.file, "ev/mp0001.ebn");
  EXPECT_EQ(posted.text, "ev/mp0001.ebn:start");
  // Without mesh nodes the bounds are inverted: no grid rather than a negative one.
  EXPECT_EQ(scene_->mapModels.grid.width, 0.0f);
  EXPECT_EQ(scene_->mapModels.grid.height, 0.0f);
  for (int32_t i = 0; i < scene_->mapModels.classCount; ++i) {
    const CNode* n = scene_->map.layerModel->m_collnodes[i];
    EXPECT_EQ(scene_->mapModels.layerClasses[i], MinimapLayerClass(n->m_name, n->m_flags)) << n->m_name;
  }
}

TEST_F(MapModelOps, NoRowOrMissingFileLeavesNoLayerModel) {
  EXPECT_FALSE(LoadMapLayerModel(scene_.get()));  // row index -1
  UseRow("", nullptr);
  EXPECT_FALSE(LoadMapLayerModel(scene_.get()));
  UseRow(dir_.path() + "/map/none.it3", "no colon here");
  static int32_t posts;
  posts = 0;
  GetFieldArea().hooks.mapEventText = [](FieldScene*, const char*, const char*) { ++posts; };
  CaptureStdout([&] { EXPECT_FALSE(LoadMapLayerModel(scene_.get())); });
  EXPECT_EQ(scene_->map.layerModel, nullptr);
  SetupMapModel(scene_.get());
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(scene_->mapModels.grid.width, 0.0f);
  EXPECT_EQ(scene_->mapModels.grid.lowest, 0);
}

// The stand-in segment test hits every node whose bit 4 is set.
int32_t HitFlagged(CNode* node, int32_t*, float*, uint32_t, const Vec4*, const Vec4*, MeshHit*, int32_t, int32_t,
                   int32_t) {
  return (node->m_flags & 0x10u) ? 1 : 0;
}

TEST_F(MapModelOps, OverMapNodeTestsOnlyTheNamedPartAndRestoresFlags) {
  CNode* layer = NewNode("zone9");
  CNode* floorA = Child(layer, "floorA", 0x10 | 0x4);
  CNode* floorB = Child(layer, "floorB", 0x4);  // takes no part in hits
  CNode* roof = Child(layer, "roof", 0x10);
  CNode* list[3] = {floorA, floorB, roof};
  layer->m_collnodes = list;
  layer->m_collnodecount = 3;
  scene_->map.layerModel = layer;
  std::strcpy(scene_->areaName, "zone9");
  GetFieldArea().hooks.hitCheckMesh = HitFlagged;
  const uint32_t flags[3] = {floorA->m_flags, floorB->m_flags, roof->m_flags};
  const Vec4 p{1, 2, 3, 0};
  struct Case {
    const char* name;
    bool over;
  };
  const Case cases[] = {{"floorA", true}, {"floorB", false}, {"@roo", true}, {"@flo", true},
                        {"currentmap", true}, {"cellar", false}, {"floor", false}};
  for (const Case& c : cases) EXPECT_EQ(IsOverMapNode(scene_.get(), p, c.name), c.over) << c.name;
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list[i]->m_flags, flags[i]) << list[i]->m_name;
  layer->m_collnodes = nullptr;
  layer->m_collnodecount = 0;
  scene_->map.layerModel = nullptr;
  EXPECT_FALSE(IsOverMapNode(scene_.get(), p, "floorA"));
  layer->Release(0);
  layer->~CNode();
  MemFree(layer);
}

TEST_F(MapModelOps, AttachedModelsGoUnderTheirParentOnce) {
  const std::string lamp = Put("obj/lamp.it3", Model("lamp_src", {{"bulb", 0x100}}));
  EXPECT_EQ(AttachMapModel(scene_.get(), AttachTarget::kMainAndSecond, "pole", lamp.c_str(), "lamp1", 0, 0, 0, 0),
            nullptr);  // no main model
  CNode* main = NewNode("mp0001");
  Child(main, "pole_01");
  scene_->map.mainModel = main;
  std::strcpy(scene_->mapModels.attachPath[0], "props");
  CNode* a = AttachMapModel(scene_.get(), AttachTarget::kMainAndSecond, "@pole", lamp.c_str(), "lamp1", 1, 2, 3, 90);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->m_name, "lamp1");
  ASSERT_NE(a->m_parent, nullptr);
  EXPECT_STREQ(a->m_parent->m_name, "props");
  EXPECT_STREQ(a->m_parent->m_parent->m_name, "pole_01");
  EXPECT_FLOAT_EQ(a->m_pos.x, 1.0f);
  EXPECT_NEAR(a->m_rot.z, 1.5707970f, 1e-5f);
  int32_t counter = 0;
  CNode* bulb = a->FindNode("bulb", &counter);
  ASSERT_NE(bulb, nullptr);
  EXPECT_EQ(bulb->m_flags & 0x100u, 0u);
  const int32_t children = a->m_parent->m_childcount;
  EXPECT_EQ(AttachMapModel(scene_.get(), AttachTarget::kMainAndSecond, "@pole", lamp.c_str(), "lamp1", 0, 0, 0, 0),
            nullptr);
  EXPECT_EQ(a->m_parent->m_childcount, children);
  // An unknown parent falls back to the root; the layer variant needs a layer model.
  scene_->mapModels.attachPath[0][0] = 0;
  CNode* b = AttachMapModel(scene_.get(), AttachTarget::kMainAndSecond, "nothing", lamp.c_str(), "lamp2", 0, 0, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_parent, main);
  EXPECT_EQ(AttachMapModel(scene_.get(), AttachTarget::kLayer, nullptr, lamp.c_str(), "lamp3", 0, 0, 0, 0), nullptr);
}

TEST(MapModelKinds, WarpsTakeTheirIconKindByWarpType) {
  const auto lookup = [](int32_t id, int32_t* type) {
    if (id < 0) return false;
    *type = id;
    return true;
  };
  struct Case {
    int32_t kind, id, expected;
  };
  const Case cases[] = {{13, 0, 17}, {13, 2, 17}, {13, 10, 17}, {13, 11, 18}, {13, 5, 13}, {13, -1, 13}, {12, 0, 12}};
  for (const Case& c : cases) EXPECT_EQ(MinimapObjectKind(c.kind, c.id, lookup), c.expected) << c.kind << " " << c.id;
  EXPECT_EQ(MinimapObjectKind(13, 0, nullptr), 13);
}

// A pool of placed monsters and an effect system that counts its loads.
struct EffectWorld {
  struct Placed {
    int32_t typeId;
    std::string file;
    uint64_t handle = 99;
  };
  std::vector<Placed> placed;
  std::vector<std::string> loads;
  std::vector<uint64_t> released;
  std::string failing;
  static EffectWorld*& Current() {
    static EffectWorld* current = nullptr;  // test-only: the installed world
    return current;
  }
  void Install() {
    Current() = this;
    AreaChangeHooks& h = GetAreaChangeHooks();
    h.placedCount = [](GameScene*) { return static_cast<int32_t>(Current()->placed.size()); };
    h.placedEffect = [](GameScene*, int32_t i, int32_t* id, const char** file) {
      const Placed& p = Current()->placed[static_cast<size_t>(i)];
      *id = p.typeId;
      *file = p.file.empty() ? nullptr : p.file.c_str();
      return true;
    };
    h.setEffectHandle = [](GameScene*, int32_t i, uint64_t handle) {
      Current()->placed[static_cast<size_t>(i)].handle = handle;
    };
    // The effect system's loads and releases, through its request recorder.
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = true;
    effects.answer = [](const EffectRequest& r) -> uint64_t {
      EffectWorld* w = Current();
      if (r.kind == kEffectRequestReleaseFile) w->released.push_back(r.dataHandle);
      if (r.kind != kEffectRequestLoadFile) return 0;
      if (!w->failing.empty() && std::strstr(r.path, w->failing.c_str())) return 0;
      w->loads.push_back(r.path);
      return 1000 + w->loads.size();
    };
  }
  ~EffectWorld() {
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = false;
    effects.answer = nullptr;
    effects.calls.clear();
    Current() = nullptr;
  }
};

TEST_F(MapModelOps, CharacterEffectFilesLoadOncePerTypeUpToSixtyFour) {
  EffectWorld world;
  for (int32_t t = 0; t < 70; ++t) {
    world.placed.push_back({0x100001 + t, "fx" + std::to_string(t)});
    world.placed.push_back({0x100001 + t, "fx" + std::to_string(t)});  // a second of the type
  }
  world.placed.push_back({0x200000, "other"});  // not a monster type
  world.placed.push_back({0x100050, std::string(40, 'x')});  // name too long for the table
  world.failing = "fx3.efh";
  world.Install();
  auto game = std::make_unique<GameScene>();
  game->field = scene_.get();
  CaptureStdout([&] { LoadChrEffectFiles(game.get()); });
  EXPECT_EQ(scene_->mapModels.effectCount, kChrEffectFiles);
  EXPECT_EQ(world.loads.size(), 63u);  // 64 types, one of whose files fails
  EXPECT_NE(world.loads[0].find("/efx_ze9/fx0.efh"), std::string::npos);
  EXPECT_TRUE(world.released.empty());
  EXPECT_EQ(world.placed[0].handle, world.placed[1].handle);
  EXPECT_NE(world.placed[0].handle, 0u);
  EXPECT_EQ(world.placed[6].handle, 0u);     // type 3: its file did not load
  EXPECT_EQ(world.placed[2 * 64].handle, 0u);  // the 65th type gets no data
  EXPECT_EQ(world.placed[140].handle, 99u);  // untouched
  EXPECT_EQ(world.placed[141].handle, 0u);

  world.loads.clear();
  LoadChrEffectFiles(game.get());
  EXPECT_TRUE(world.loads.empty());
  EXPECT_EQ(scene_->mapModels.effectCount, kChrEffectFiles);
  game->field = nullptr;
}

}  // namespace
}  // namespace map_model_ops_test
