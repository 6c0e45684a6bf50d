#include "field/field_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "field/fade_areas.h"
#include "field_fixture.h"
#include "game/game_scene.h"
#include "model/node_anim.h"
#include "support/coll_fixture.h"

namespace {

using namespace fieldtest;

TEST(MapNames, BaseNameTable) {
  struct Case {
    const char* map;
    const char* base;
  };
  for (const Case c : {Case{"mp1101b", "mp1101"}, Case{"mp1101", "mp1101"}, Case{"mp1101_g", "mp1101_g"},
                       Case{"mp2101_g02", "mp2101_g"}, Case{"mp3101-2a", "mp3101-2"}, Case{"town", "town"},
                       Case{"a1_b", "a1"}, Case{"", ""}}) {
    char base[kMapNameBytes];
    MapBaseNameOf(base, c.map);
    EXPECT_STREQ(base, c.base) << c.map;
  }
  char name[kMapNameBytes];
  MapNameOf(name, "data/MAP/Mp1101B/MP1101B.arb");
  EXPECT_STREQ(name, "mp1101b");
  MapNameOf(name, "map/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.arb");
  EXPECT_EQ(std::strlen(name), 31u);
}

class FieldMapSetup : public FieldWorld {
 protected:
  // A main model made in code; collision nodes get a shared one-triangle tree so that they enter
  // the first flat list.
  CNode* MakeMain() {
    collfix::BuildTree(&tree_, {{collfix::P(0, 0, 0), collfix::P(1, 0, 0), collfix::P(0, 1, 0)}});
    CNode* root = NewNode("Scene");
    scene_->map.mainModel = root;
    std::snprintf(scene_->map.mapName, kMapNameBytes, "%s", "mp0001");
    return root;
  }
  CNode* Coll(CNode* parent, const char* name, uint32_t flags) {
    CNode* n = Child(parent, name, flags);
    collfix::GiveTree(n, &tree_);
    colls_.push_back(n);
    return n;
  }
  void TearDown() override {
    for (CNode* n : colls_) collfix::TakeBack(n);
    FieldWorld::TearDown();
  }
  collfix::OwnedTree tree_;
  std::vector<CNode*> colls_;
};

// Nested SHADE_ nodes are kept once; the collision-attribute nodes carry the OR of their
// prefixes and are counted per test; a node without flag 4 is never collected.
TEST_F(FieldMapSetup, ShadeListsAndSpecialNodes) {
  CNode* root = MakeMain();
  CNode* shade = Child(root, "SHADE_a");
  Child(shade, "SHADE_b");
  Child(root, "SHADE_c");
  Child(root, "HS_x");
  CNode* both = Coll(root, "CA_CI_wall", kNodeCollidable);
  Coll(root, "CS_fade", kNodeCollidable);
  Coll(root, "NK_off", 0);
  Coll(root, "plain", kNodeCollidable);
  CNode* dlight = Child(root, "DLight01");
  CaptureStdout([&] { SetupFieldMap(scene_.get()); });
  const FieldMap& m = scene_->map;
  ASSERT_EQ(m.shadeCount, 2);
  EXPECT_STREQ(m.shadeNodes[0]->m_name, "SHADE_a");
  EXPECT_STREQ(m.shadeNodes[1]->m_name, "SHADE_c");
  EXPECT_EQ(m.hsCount, 1);
  EXPECT_EQ(m.dlight, dlight);
  EXPECT_EQ(dlight->m_collattr, 1);
  ASSERT_EQ(m.special.total, 2);
  EXPECT_EQ(m.special.nodes[0], both);
  EXPECT_EQ(m.special.masks[0], 0x2000001u);
  EXPECT_EQ(m.special.masks[1], 0x2000u);
  EXPECT_EQ(m.special.counts[0], 1);   // CA_
  EXPECT_EQ(m.special.counts[4], 1);   // CI_
  EXPECT_EQ(m.special.counts[11], 1);  // NK_
  EXPECT_EQ(m.special.counts[7], 1);   // CS_
  EXPECT_EQ(m.special.counts[2], 0);   // CT_
  // The light comes from the DLight node: its y axis, w 1.
  EXPECT_EQ(scene_->light.direction.y, 1.0f);
  EXPECT_EQ(scene_->light.direction.w, 1.0f);
  EXPECT_EQ(m.ao[0], 24.0f);
  // Volume light: scale 1, no intensity (a map that wants the light says so), persistence 0.25.
  EXPECT_EQ(m.volumeSecond.x, 1.0f);
  EXPECT_EQ(m.volumeSecond.y, 0.0f);
  EXPECT_EQ(m.volumeSecond.z, 0.25f);
  EXPECT_EQ(m.volumeSecondCopy.y, 0.0f);
  EXPECT_EQ(scene_->sceneChanged, 1);
}

// A character's model keeps the collision-attribute nodes of its own tree, marked as system
// nodes down their subtrees; a model without them keeps none.
TEST(CharSystemNodes, CollectedAtModelSetUp) {
  GetCharaArea().modelHooks.collectSystemNodes = CollectCharSystemNodes;
  CNode source;
  source.Init();
  CNode* wall = source.AddChild("CA_body");
  wall->m_flags |= kNodeCollidable | 0x200;  // a hit-shape node: in the model's collision list
  CNode* under = wall->AddChild("inner");
  CNode* arm = source.AddChild("arm");
  arm->m_flags |= kNodeCollidable | 0x200;
  source.AddChild("CT_off")->m_flags |= 0x200;  // not collidable
  CCharMgr c;
  SetupCharModel(&c, &source, 0);
  ASSERT_EQ(c.m_systemNodeCount, 1);
  EXPECT_STREQ(c.m_systemNodes[0]->m_name, "CA_body");
  EXPECT_NE(c.m_systemNodes[0]->m_flags & 0x8000000u, 0u);
  ASSERT_EQ(c.m_systemNodes[0]->m_childcount, 1);
  EXPECT_NE(c.m_systemNodes[0]->m_children[0]->m_flags & 0x8000000u, 0u);
  EXPECT_EQ(under->m_flags & 0x8000000u, 0u);  // the source tree is left alone
  CNode bare;
  bare.Init();
  bare.AddChild("arm");
  SetupCharModel(&c, &bare, 0);
  EXPECT_EQ(c.m_systemNodeCount, 0);
  EXPECT_EQ(c.m_systemNodes, nullptr);
  c.ReleaseModel();
  source.Release(0);
  bare.Release(0);
  GetCharaArea().modelHooks.collectSystemNodes = nullptr;
}

// The fade areas' segment test: the first collidable map mesh of the attribute the segment
// crosses; a mesh with its collision flag cleared is passed over, as are other attributes.
TEST_F(FieldMapSetup, CsFadeSegmentFindsTheAttributesMeshes) {
  CNode* root = MakeMain();
  Coll(root, "CA_floor", kNodeCollidable);
  CNode* roof = Coll(root, "CS_ROOF", kNodeCollidable);
  CNode* wall = Coll(root, "CS_WALL", kNodeCollidable);
  for (CNode* n : colls_) {  // the triangle's box: the queries pass over meshes whose box the segment misses
    n->m_bboxmin = Vec4{0.0f, 0.0f, -0.1f, 0.0f};
    n->m_bboxmax = Vec4{1.0f, 1.0f, 0.1f, 0.0f};
  }
  CaptureStdout([&] { SetupFieldMap(scene_.get()); });
  const Vec4 above{0.2f, 0.2f, 1.0f, 1.0f}, below{0.2f, 0.2f, -1.0f, 1.0f};
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &above, &below, kCsFadeAttr), roof);
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &below, &above, kCsFadeAttr), roof);  // upward, as from the leader
  roof->m_flags &= ~kNodeCollidable;
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &above, &below, kCsFadeAttr), wall);
  wall->m_flags &= ~kNodeCollidable;
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &above, &below, kCsFadeAttr), nullptr);  // the floor is CA_
  roof->m_flags |= kNodeCollidable;
  const Vec4 outAbove{0.9f, 0.9f, 1.0f, 1.0f}, outBelow{0.9f, 0.9f, -1.0f, 1.0f};
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &outAbove, &outBelow, kCsFadeAttr), nullptr);  // beside the triangle
  const Vec4 high{0.2f, 0.2f, 0.5f, 1.0f};
  EXPECT_EQ(CsFadeSegmentTest(scene_.get(), &above, &high, kCsFadeAttr), nullptr);  // short of it
}

// Without a DLight node the default direction is used; fog blocks 0-2 are copied into 3-5.
TEST_F(FieldMapSetup, DefaultLightAndSavedFogBlocks) {
  MakeMain();
  scene_->map.envColors[1] = {0.25f, 0.5f, 0.75f, 1.0f};
  scene_->map.envParams[0][1] = 12.0f;
  CaptureStdout([&] { SetupFieldMap(scene_.get()); });
  EXPECT_FLOAT_EQ(scene_->light.direction.x, 0.541674f);
  EXPECT_EQ(scene_->light.direction.w, 0.0f);
  EXPECT_EQ(scene_->fog[4].color[2], 0.75f);
  EXPECT_EQ(scene_->fog[4].currentValues[0], 12.0f);
  EXPECT_EQ(scene_->fog[4].target[1], 128);
}

// A missing node is made under "CT_system" (made first when missing); a second key at the same
// frame replaces the first.
TEST_F(FieldMapSetup, MapNodeKeys) {
  MakeMain();
  SetMapNodeKey(&scene_->map, "gate", 5, 1, 2, 3);
  CNode* system = FindMapNode(scene_->map.mainModel, "CT_system");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->m_collattr, 1);
  CNode* gate = FindMapNode(scene_->map.mainModel, "gate");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->m_parent, system);
  EXPECT_EQ(gate->m_collattr, 1);
  EXPECT_TRUE(gate->m_flags & kNodeKeyAnimated);
  ASSERT_NE(gate->m_animat, nullptr);
  EXPECT_EQ(gate->m_animat->tracks[1].count, 1);
  SetMapNodeKey(&scene_->map, "@ga", 5, 7, 8, 9);
  SetMapNodeKey(&scene_->map, "gate", 9, 0, 0, 0);
  const CKeyTrack& pos = gate->m_animat->tracks[0];
  ASSERT_EQ(pos.count, 2);
  EXPECT_EQ(pos.keys[0].value.x, 7.0f);
  EXPECT_EQ(pos.keys[0].mode, kKeyLinear);
  EXPECT_EQ(system->m_childcount, 1);

  FieldMap empty{};
  SetMapNodeKey(&empty, "gate", 0, 0, 0, 0);  // no main model: nothing
}

// Release of another name is a no-op; release of the map empties the record to its defaults.
TEST_F(FieldMapSetup, ReleaseByName) {
  MakeMain();
  scene_->map.objects[0].owned = MemAlloc(16);
  scene_->map.objectCount = 1;
  EXPECT_TRUE(ReleaseFieldMap(scene_.get(), "other"));
  EXPECT_NE(scene_->map.mainModel, nullptr);
  EXPECT_TRUE(ReleaseFieldMap(scene_.get(), "MP0001"));
  EXPECT_EQ(scene_->map.mainModel, nullptr);
  EXPECT_EQ(scene_->map.objects[0].owned, nullptr);
  EXPECT_EQ(scene_->map.start.x, -100000.0f);
  EXPECT_EQ(scene_->map.quadOrigins[2].y, 350.0f);
  EXPECT_EQ(scene_->map.menuMapId, -1);
}

// Loading: a missing main file fails and leaves an empty record; "-" or "" is no second model.
TEST_F(FieldMapSetup, LoadFieldMapFiles) {
  bool ok = true;
  CaptureStdout([&] { ok = LoadFieldMap(scene_.get(), Vec4{1, 2, 3, 0}, 0, "none.it3", "-", "map/mpx/mpx.arg"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(scene_->map.mainModel, nullptr);
  EXPECT_EQ(scene_->map.mapName[0], 0);

  Put("m.it3", Model("Scene", {{"a", 0}}));
  for (const char* second : {"-", ""}) {
    CaptureStdout([&] { ok = LoadFieldMap(scene_.get(), Vec4{1, 2, 3, 0}, 1, "m.it3", second, "mpx"); });
    EXPECT_TRUE(ok);
    ASSERT_NE(scene_->map.secondModel, nullptr);
    EXPECT_EQ(scene_->map.secondModel->m_childcount, 0);
    EXPECT_EQ(scene_->map.secondName[0], 0);
    EXPECT_EQ(scene_->map.mainModel->m_childcount, 2);
    CaptureStdout([&] { ReleaseFieldMap(scene_.get(), "mpx"); });
  }
  dir_.MakeFolder("bad.it3");  // there, but it cannot be read
  CaptureStdout([&] { ok = LoadFieldMap(scene_.get(), Vec4{}, 0, "m.it3", "bad.it3", "mpx"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(scene_->map.mainModel, nullptr);
}

TEST_F(FieldMapSetup, ClearSceneRegions) {
  scene_->track[5][0] = 3;
  scene_->trackMapIds[63] = 9;
  scene_->trackIndex = 4;
  ClearSceneRegions(scene_.get());
  for (const auto& p : scene_->track) {
    EXPECT_EQ(p[0], -32768.0f);
    EXPECT_EQ(p[1], -32768.0f);
  }
  EXPECT_EQ(scene_->trackMapIds[63], 0);
  EXPECT_EQ(scene_->trackIndex, 0);
}

}  // namespace

namespace {

// The game scene reaches the field records through its two pointers; attaching twice keeps the
// first records, detaching releases them.
TEST(FieldSceneLink, AttachAndDetach) {
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  ASSERT_NE(scene, nullptr);
  auto context = std::make_unique<GameContext>();
  ASSERT_TRUE(FieldSceneAttach(scene, context.get()));
  FieldScene* field = SceneField(scene);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(scene->fieldMap, &field->map);
  EXPECT_EQ(field->context, context.get());
  EXPECT_EQ(field->map.menuMapId, -1);
  ASSERT_TRUE(FieldSceneAttach(scene, context.get()));
  EXPECT_EQ(scene->field, field);
  FieldSceneDetach(scene);
  EXPECT_EQ(scene->field, nullptr);
  EXPECT_EQ(scene->fieldMap, nullptr);
  FieldSceneDetach(scene);
  MemFree(scene);
}

}  // namespace
