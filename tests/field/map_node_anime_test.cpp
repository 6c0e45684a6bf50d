// Node animations put on the map's models, and the ground test of an arrival.
#include <gtest/gtest.h>

#include <memory>

#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_fixture.h"
#include "field/map_node_anime.h"
#include "game/game_scene.h"
#include "model/clip_sequence.h"
#include "model/model_fixture.h"
#include "support/map_world.h"

namespace map_node_anime_test {
namespace {

using fieldtest::Child;
using fieldtest::FieldWorld;
using fieldtest::NewNode;
using modeltest::ListWord;
using modeltest::NewMotionList;

// Clips: idle 0, CS_fadest 1, CS_fadeed 2; the sequence idle, idle, CS_fadest by default.
void GiveList(CNode* node, int32_t slot = 6, std::initializer_list<int32_t> sequence = {0, 0, 1}) {
  MemFree(node->m_plugdata[slot]);
  node->m_plugtag[slot] = kMotionListTag;
  node->m_plugdata[slot] =
      NewMotionList({{"idle", 0, 10, 0}, {"CS_fadest", 10, 20, 0}, {"CS_fadeed", 20, 30, 0}}, sequence, 1, 0);
}
std::vector<int32_t> Sequence(const CNode* node, int32_t slot = 6) {
  std::vector<int32_t> out;
  const int32_t n = ListWord(node->m_plugdata[slot], 12);
  for (int32_t k = 0; k < n; ++k) out.push_back(ListWord(node->m_plugdata[slot], 16 + 4 * k));
  return out;
}

class MapNodeAnime : public FieldWorld {
 protected:
  void SetUp() override {
    FieldWorld::SetUp();
    FieldMap& map = scene_->map;
    map.mainModel = NewNode("main");
    roofA1 = Child(map.mainModel, "ROOF_A1");
    roofB = Child(map.mainModel, "ROOF_B");
    bare = Child(map.mainModel, "ROOF_A3");  // no motion list
    map.layerModel = NewNode("layer");
    roofA2 = Child(map.layerModel, "ROOF_A2");
    for (CNode* n : {roofA1, roofB, roofA2}) GiveList(n);
    GiveList(roofA1, 7);
    scene_->mapTime = 12.5f;
  }
  void TearDown() override {
    DeleteMapRootNode(scene_->map.mainModel);
    DeleteMapRootNode(scene_->map.layerModel);
    FieldWorld::TearDown();
  }
  CNode *roofA1 = nullptr, *roofB = nullptr, *roofA2 = nullptr, *bare = nullptr;
};

TEST_F(MapNodeAnime, PrefixNamesReachEveryModelAndStartAtTheMapTime) {
  PlayModelNodeAnime(scene_.get(), "@ROOF_A", "CS_fadest", 0);
  for (const CNode* n : {roofA1, roofA2}) {
    EXPECT_EQ(Sequence(n), std::vector<int32_t>{1}) << n->m_name;
    EXPECT_EQ(ListWord(n->m_plugdata[6], 524), 13) << n->m_name;  // 12.5 rounded away from zero
  }
  EXPECT_EQ(Sequence(roofA1, 7), std::vector<int32_t>{1});
  EXPECT_EQ(Sequence(roofB), (std::vector<int32_t>{0, 0, 1}));  // not matched

  // An exact name touches only that node; -1 appends.
  PlayModelNodeAnime(scene_.get(), "ROOF_B", "CS_fadeed", -1);
  EXPECT_EQ(Sequence(roofB), (std::vector<int32_t>{0, 0, 1, 2}));
  EXPECT_EQ(Sequence(roofA2), std::vector<int32_t>{1});
}

TEST_F(MapNodeAnime, AnInsertIsSkippedWhereTheClipAlreadyStands) {
  // Position 2 already holds CS_fadest in roof B's only list: unchanged.
  PlayModelNodeAnime(scene_.get(), "ROOF_B", "CS_fadest", 2);
  EXPECT_EQ(Sequence(roofB), (std::vector<int32_t>{0, 0, 1}));
  // Another clip there is inserted; so is one past the list's end.
  PlayModelNodeAnime(scene_.get(), "ROOF_B", "CS_fadeed", 2);
  EXPECT_EQ(Sequence(roofB), (std::vector<int32_t>{0, 0, 2, 1}));
  // One of roof A1's two lists lacks the clip at 1: the clip is put, on both lists.
  GiveList(roofA1, 6, {0, 1});
  GiveList(roofA1, 7, {0, 0, 1});
  PlayModelNodeAnime(scene_.get(), "ROOF_A1", "CS_fadest", 1);
  EXPECT_EQ(Sequence(roofA1, 6), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(Sequence(roofA1, 7), (std::vector<int32_t>{0, 1, 0, 1}));
  // A node without a motion list is left alone, and so is a missing name.
  PlayModelNodeAnime(scene_.get(), "ROOF_A3", "CS_fadest", 1);
  PlayModelNodeAnime(scene_.get(), "NOTHING", "CS_fadest", 0);
  EXPECT_EQ(bare->m_plugdata[6], nullptr);
}

TEST(AreaArrival, TheInstalledGroundTestFindsTheMapFloor) {
  ResetFieldArea();
  mapworld::World world;
  world.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 10, 2.0f));
  auto scene = std::make_unique<GameScene>();
  Vec4 hit{};
  const auto ray = AreaMapRayTest;
  EXPECT_TRUE(ray(scene.get(), Vec4{1, 1, 3, 0}, Vec4{1, 1, 1.5f, 0}, &hit));
  EXPECT_NEAR(hit.z, 2.0f, 1e-5f);
  EXPECT_NEAR(hit.x, 1.0f, 1e-5f);
  // Beyond the floor's edge, and above the segment's reach, nothing is found.
  EXPECT_FALSE(ray(scene.get(), Vec4{20, 0, 3, 0}, Vec4{20, 0, 1.5f, 0}, &hit));
  EXPECT_FALSE(ray(scene.get(), Vec4{0, 0, 5, 0}, Vec4{0, 0, 3.5f, 0}, &hit));
  // Walls do not hold an arrival.
  world.AddMapMesh("WL_top", mapworld::Floor(30, 0, 5, 2.0f));
  EXPECT_FALSE(ray(scene.get(), Vec4{30, 0, 3, 0}, Vec4{30, 0, 1.5f, 0}, &hit));
}

}  // namespace
}  // namespace map_node_anime_test
