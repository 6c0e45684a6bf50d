#include "field/map_layers.h"

#include <gtest/gtest.h>

#include <map>

#include "field_fixture.h"
#include "model/mesh_hit.h"

namespace {

using namespace fieldtest;

// Each part is a horizontal plane at a height; the fake segment test hits it where the segment
// crosses, reporting only hits nearer than the best so far (as the mesh test does).
struct Planes {
  std::map<const CNode*, float> height;
  static Planes*& Current() {
    static Planes* current = nullptr;  // test-only
    return current;
  }
  static int32_t Hit(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a, const Vec4* b,
                     MeshHit* hit, int32_t, int32_t, int32_t attr) {
    *done = 0;
    auto it = Current()->height.find(node);
    if (it == Current()->height.end() || !(node->m_flags & mask) || node->m_collattr != attr) return 0;
    const float z = it->second;
    if ((a->z - z) * (b->z - z) > 0 || a->z == b->z) return 0;
    const float d = (a->z - z) * (a->z - z);
    if (d >= *bestSq) return 0;
    *bestSq = d;
    hit->node = node;
    hit->point = {a->x, a->y, z, 0};
    return 1;
  }
};

class MapLayers : public FieldWorld {
 protected:
  void SetUp() override {
    FieldWorld::SetUp();
    Planes::Current() = &planes_;
    GetFieldArea().hooks.hitCheckMesh = &Planes::Hit;
    std::snprintf(scene_->map.baseName, kMapNameBytes, "%s", "mp01");
    layer_ = NewNode("area");
    scene_->map.layerModel = layer_;
  }
  void TearDown() override {
    layer_->m_collnodes = nullptr;
    layer_->m_collnodecount = 0;
    Planes::Current() = nullptr;
    FieldWorld::TearDown();
  }
  // A part of the first flat list at height z with the collision kind.
  CNode* Part(CNode* parent, const char* name, float z, int32_t kind, uint32_t flags = kNodeCollidable) {
    CNode* n = Child(parent, name, flags);
    n->m_collattr = kind;
    planes_.height[n] = z;
    list_.push_back(n);
    layer_->m_collnodes = list_.data();
    layer_->m_collnodecount = static_cast<int32_t>(list_.size());
    return n;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      for (CNode* p : list_) p->m_color = {1, 1, 1, 1};
      UpdateLayerModel(scene_.get());
    }
  }
  Planes planes_;
  CNode* layer_ = nullptr;
  std::vector<CNode*> list_;
};

// The storey under a point: a floor node's number minus one, through a non-floor mesh above it;
// none: false with the current storey of flag 535.
TEST_F(MapLayers, FloorQuery) {
  CNode* l3 = Part(layer_, "layer3", 10, 3);
  CNode* deck = Part(layer_, "deck", 12, 3);
  int32_t storey = -5;
  EXPECT_TRUE(GetMapFloorHeight(scene_.get(), Vec4{0, 0, 20, 0}, &storey));
  EXPECT_EQ(storey, 2);
  struct Case {
    const char* name;
    int32_t expected;
  };
  for (const Case c : {Case{"layer0", 0}, Case{"Layer", 0}, Case{"LAYER12", 11}}) {
    std::snprintf(l3->m_name, sizeof(l3->m_name), "%s", c.name);
    EXPECT_TRUE(GetMapFloorHeight(scene_.get(), Vec4{0, 0, 20, 0}, &storey));
    EXPECT_EQ(storey, c.expected) << c.name;
  }
  planes_.height[deck] = 30;  // above the point: not on the segment
  planes_.height[l3] = -20000;
  context_->gameFlags[535] = 4;
  EXPECT_FALSE(GetMapFloorHeight(scene_.get(), Vec4{0, 0, 20, 0}, &storey));
  EXPECT_EQ(storey, 4);
  scene_->map.layerModel = nullptr;
  storey = 9;
  EXPECT_FALSE(GetMapFloorHeight(scene_.get(), Vec4{0, 0, 20, 0}, &storey));
  EXPECT_EQ(storey, 9);
  scene_->map.layerModel = layer_;
}

// Two stacked roofs above the leader fade by 0.1 a tick and come back at the same rate once
// the leader walks out; flag 544 snaps them.
TEST_F(MapLayers, RoofsFadeAboveTheLeader) {
  CNode* low = Part(layer_, "mp01_roof1", 5, 2);
  CNode* high = Part(layer_, "mp01_roof2", 8, 2);
  Part(layer_, "mp01_floor", 0, 3);
  ASSERT_TRUE(BuildLayerParts(scene_.get()));
  scene_->leader.present = 1;
  scene_->leader.position = {0, 0, 1, 0};
  Frames(3);
  EXPECT_FLOAT_EQ(scene_->map.layerAlpha[0], 0.7f);
  EXPECT_FLOAT_EQ(scene_->map.layerAlpha[1], 0.7f);
  EXPECT_FLOAT_EQ(scene_->map.layerAlpha[2], 1.0f);
  EXPECT_FLOAT_EQ(low->m_color.w, 0.7f);
  EXPECT_FLOAT_EQ(high->m_color.w, 0.7f);
  scene_->leader.position = {0, 0, 20, 0};
  Frames(2);
  EXPECT_FLOAT_EQ(scene_->map.layerAlpha[0], 0.9f);
  EXPECT_FLOAT_EQ(scene_->map.layerAlpha[1], 0.9f);
  scene_->leader.position = {0, 0, 1, 0};
  context_->gameFlags[544] = 1;
  Frames(1);
  EXPECT_EQ(scene_->map.layerAlpha[0], 0.0f);
  scene_->leader.present = 0;
  Frames(1);
  EXPECT_EQ(scene_->map.layerAlpha[1], 1.0f);
}

// With current storey 1 every floor node but layer2 is multiplied by zero; the map's own parts
// keep their colour and neighbours are dimmed; storey -1 hides nothing.
TEST_F(MapLayers, StoreyTint) {
  CNode* l1 = Child(layer_, "layer1");
  CNode* l2 = Child(layer_, "layer2");
  CNode* l3 = Child(layer_, "layer3");
  CNode* own = Child(l1, "mp01_room");
  CNode* other = Child(l1, "mp02_room");
  CNode* top = Child(layer_, "mp09_tower");
  for (const int32_t storey : {1, -1}) {
    for (CNode* n : {l1, l2, l3, own, other, top}) n->m_color = {1, 1, 1, 1};
    TintLayerNodes(true, layer_, storey, "mp01", 4, Vec4{0.25f, 0.25f, 0.5f, 0.5f}, Vec4{0, 0, 0, 0});
    EXPECT_EQ(l1->m_color.w, storey == 1 ? 0.0f : 1.0f);
    EXPECT_EQ(l2->m_color.w, 1.0f);
    EXPECT_EQ(l3->m_color.w, storey == 1 ? 0.0f : 1.0f);
    EXPECT_EQ(own->m_color.x, storey == 1 ? 0.0f : 1.0f);
    EXPECT_EQ(other->m_color.z, storey == 1 ? 0.0f : 0.5f);
    EXPECT_EQ(top->m_color.x, 0.25f);
  }
}

// Mode 1 shows the subtrees whose roots match; mode 0 the nodes that do not; nodes hidden in the
// file stay hidden.
TEST_F(MapLayers, ShowByPrefix) {
  CNode* a = Child(layer_, "mp01_a", kNodeHidden);
  CNode* inner = Child(a, "x", kNodeHidden);
  CNode* b = Child(layer_, "mp02_b", kNodeHidden);
  CNode* kept = Child(layer_, "MP01_file_hidden", kNodeHidden);
  kept->m_flagsbackup = kNodeHidden;
  layer_->m_flags |= kNodeHidden;
  ShowNodeTreeByPrefix(layer_, "mp01", 4, 1, false);
  EXPECT_FALSE(a->m_flags & kNodeHidden);
  EXPECT_FALSE(inner->m_flags & kNodeHidden);
  EXPECT_TRUE(b->m_flags & kNodeHidden);
  EXPECT_TRUE(kept->m_flags & kNodeHidden);
  EXPECT_TRUE(layer_->m_flags & kNodeHidden);
  ShowNodeTreeByPrefix(layer_, "mp01", 4, 0, false);
  EXPECT_FALSE(b->m_flags & kNodeHidden);
  EXPECT_FALSE(layer_->m_flags & kNodeHidden);
}

// The floor list: a 20-floor row draws 20 rows, names past the fifteenth empty; a hidden bit
// of flag 752 shows the hidden text; the widest name widens every panel; the leader's row gets
// the marker cell left of its text and the cursor sits on the current storey.
struct FloorDraw {
  std::vector<std::string> texts;
  std::vector<float> panelRight;
  std::vector<float> cell;
  std::vector<float> marker;
  static FloorDraw*& Current() {
    static FloorDraw* current = nullptr;  // test-only
    return current;
  }
};

TEST_F(MapLayers, FloorList) {
  FloorDraw draw;
  FloorDraw::Current() = &draw;
  FieldHooks& h = GetFieldArea().hooks;
  h.textWidth = [](const char* text, float) { return 10.0f * static_cast<float>(std::strlen(text)); };
  h.drawPanel = [](int32_t, float, float, float right, float, uint32_t) { FloorDraw::Current()->panelRight.push_back(right); };
  h.drawText = [](const char* text, float, float, float, uint32_t) { FloorDraw::Current()->texts.push_back(text); };
  h.drawIconCell = [](int32_t, float x, float y, float, float, float) { FloorDraw::Current()->cell = {x, y}; };
  h.drawMarker = [](float x, float y, float) { FloorDraw::Current()->marker = {x, y}; };
  h.hiddenFloorText = [] { return "???"; };
  UseMapList({{"5", "0", "15", "1", "0", "0", "", "", "", "B1", "1F", "2F", "A very long floor name"}});
  // The table holds at most 15 names; a larger floor count shows its further floors unnamed.
  context_->minimap->entries[0].textCount = 20;
  context_->gameFlags[752] = 1 << 2;
  DrawMapIconsOfArea(scene_.get(), 100, 200, 1.0f, 0, 1, 3, 0.0f);
  ASSERT_EQ(draw.texts.size(), 20u);
  EXPECT_EQ(draw.texts[1], "1F");
  EXPECT_EQ(draw.texts[2], "???");
  EXPECT_EQ(draw.texts[15], "");
  EXPECT_EQ(draw.texts[19], "");
  EXPECT_EQ(draw.panelRight[0], 228.0f + 236.0f);  // left 228, width 22 x 10 + 16
  // The leader's row: text "1F" centred between 228 and 464 -> left edge 336, cell 40 left of it.
  ASSERT_EQ(draw.cell.size(), 2u);
  EXPECT_EQ(draw.cell[0], 296.0f);
  EXPECT_EQ(draw.cell[1], 236.0f);
  EXPECT_EQ(draw.marker[1], 39.0f * 3 + 200 + 16.5f);
  draw.texts.clear();
  DrawMapIconsOfArea(scene_.get(), 100, 200, 1.0f, 7, 1, 3, 0.0f);
  EXPECT_TRUE(draw.texts.empty());
  FloorDraw::Current() = nullptr;
}

}  // namespace
