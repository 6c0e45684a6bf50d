// Distance-switched node groups, CS_ fade areas, submaps and scatter groups on small trees built
// in code, with the mesh tests answered by fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "field/arb_cursor.h"
#include "field/fade_areas.h"
#include "field/field_area.h"
#include "field/node_groups.h"
#include "field/place_objects.h"
#include "field/scatter_groups.h"
#include "field/submaps.h"
#include "field_fixture.h"
#include "model/mesh_hit.h"
#include "model/model_fixture.h"
#include "model/node_anim.h"

namespace map_helpers_test {
namespace {

using fieldtest::Child;
using fieldtest::NewNode;

void FreeTree(CNode* n) {
  n->Release(0);
  n->~CNode();
  MemFree(n);
}

bool Hidden(const CNode* n) { return (n->m_flags & 0x20) && (n->m_state & kStateFrozen); }
bool Shown(const CNode* n) { return !(n->m_flags & 0x20) && !(n->m_state & kStateFrozen); }

class NodeGroups : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    model_ = NewNode("map");
    near_ = Child(model_, "near_a");
    mid_ = Child(model_, "mid_a");
    mid2_ = Child(model_, "mid_b");
    far_ = Child(model_, "far_a");
  }
  void TearDown() override {
    RemoveAllLoDNodes();
    ResetFieldArea();
    FreeTree(model_);
  }
  int32_t LevelAt(float distance, float drawDistance = 1.0f) {
    UpdateLoDNodes(Vec4{distance, 0, 0, 1}, drawDistance);
    return LoDNodeAtIndex(0)->level;
  }
  CNode *model_, *near_, *mid_, *mid2_, *far_;
};

TEST_F(NodeGroups, OnlyTheMiddleNameMatchingStartsAtLevelOne) {
  ASSERT_TRUE(CreateLoDNode(model_, "none", "@mid_", "nothing", Vec4{}, 10.0f, 20.0f));
  CLoDNode* g = LoDNodeAtIndex(0);
  EXPECT_EQ(g->level, 1);
  EXPECT_EQ(g->count[1], 2);
  EXPECT_TRUE(Shown(mid_));
  EXPECT_EQ(LevelAt(5.0f), 0);
  EXPECT_TRUE(Hidden(mid_) && Hidden(mid2_));
  EXPECT_EQ(LevelAt(15.0f), 1);
  EXPECT_TRUE(Shown(mid_) && Shown(mid2_));
  EXPECT_EQ(LevelAt(25.0f), 2);
  EXPECT_TRUE(Hidden(mid_));
  EXPECT_TRUE(Shown(near_) && Shown(far_));  // never part of the group
}

TEST_F(NodeGroups, SwitchingDistancesAndFailures) {
  ASSERT_TRUE(CreateLoDNode(model_, "near_a", "mid_a", "far_a", Vec4{}, 10.0f, 0.0f));
  EXPECT_EQ(LoDNodeAtIndex(0)->level, 2);  // the highest level with nodes
  EXPECT_TRUE(Hidden(near_) && Hidden(mid_) && Shown(far_));
  EXPECT_EQ(LevelAt(1.0e4f), 1);  // far distance 0: never level 2
  EXPECT_TRUE(Shown(mid_) && Hidden(far_));
  // DrawDistance 4 divides the squared distance by 4: the switch moves from 10 to 20.
  EXPECT_EQ(LevelAt(15.0f, 1.0f), 1);
  EXPECT_EQ(LevelAt(15.0f, 4.0f), 0);
  EXPECT_TRUE(Shown(near_) && Hidden(mid_));
  EXPECT_EQ(LevelAt(19.0f, 4.0f), 0);
  EXPECT_EQ(LevelAt(21.0f, 4.0f), 1);
  EXPECT_FALSE(CreateLoDNode(nullptr, "a", "b", "c", Vec4{}, 1.0f, 2.0f));
  EXPECT_FALSE(CreateLoDNode(model_, "x", "y", "z", Vec4{}, 1.0f, 2.0f));
  EXPECT_EQ(LoDNodeCount(), 1);
}

// CS_ fade areas: the leader stands in the nodes of `covering`.
struct CsFake {
  std::vector<CNode*> covering;
  std::vector<std::pair<CNode*, int32_t*>> pointed;
  float fromZ = 0, toZ = 0;
};

// Clips: idle 0, CS_fadest 1, CS_fadeed 2; a marker's list holds only idle until a clip starts.
void GiveIdleList(CNode* node) {
  MemFree(node->m_plugdata[6]);
  node->m_plugtag[6] = kMotionListTag;
  node->m_plugdata[6] = modeltest::NewMotionList(
      {{"idle", 0, 10, 0}, {"CS_fadest", 10, 20, 0}, {"CS_fadeed", 20, 30, 0}}, {0}, 1, 0);
}
// The clip a marker's list was started with; empty while it holds only idle.
std::string StartedClip(const CNode* node) {
  const void* list = node->m_plugdata[6];
  if (modeltest::ListWord(list, 12) != 1) return "?";
  switch (modeltest::ListWord(list, 16)) {
    case 1: return "CS_fadest";
    case 2: return "CS_fadeed";
    default: return "";
  }
}
CsFake* g_cs = nullptr;  // test-only: the fake the hooks answer from

class FadeAreas : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    g_cs = &fake_;
    GetFieldArea().csFadeHooks.segmentTest = [](FieldScene*, const Vec4* a, const Vec4* b, uint32_t mask) -> CNode* {
      g_cs->fromZ = a->z;
      g_cs->toZ = b->z;
      if (mask != kCsFadeAttr) return nullptr;
      for (CNode* n : g_cs->covering)
        if (n->m_flags & kNodeCollidable) return n;
      return nullptr;
    };
    GetFieldArea().csFadeHooks.pointDrawValue = [](CNode* node, int32_t* value) {
      g_cs->pointed.emplace_back(node, value);
    };
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<FieldScene>();
    FieldSceneInit(scene_.get(), context_.get());
    model_ = NewNode("map");
    for (const char* name : {"CS_ROOF_A", "CS_WALL", "CS_CS_X", "XY_", "CS_P", "CS_Q", "CS_R"})
      cs_.push_back(Child(model_, name, kNodeCollidable));
    roof_ = Child(model_, "ROOF_A1");
    Child(roof_, "tile");
    // The nodes the faded names reach; their lists show which clip each was started with.
    for (CNode* n : {roof_, Child(model_, "WALL1"), Child(model_, "X1"), Child(model_, "P1"), Child(model_, "Q1")}) {
      GiveIdleList(n);
      markers_.push_back(n);
    }
    scene_->map.mainModel = model_;
    ClearCsFadeSlots(&scene_->csFade, 1);
  }
  void TearDown() override {
    scene_->map.mainModel = nullptr;
    FieldSceneFree(scene_.get());
    FreeTree(model_);
    ResetFieldArea();
    g_cs = nullptr;
  }
  // One frame; calls_ gets "clip node" for each marker whose clip was started, in marker order.
  void Step() {
    for (CNode* n : markers_) GiveIdleList(n);
    log_ = CaptureStdout([&] { CutSceneCollision(&scene_->csFade, scene_.get(), Vec4{0, 0, 1, 1}); });
    calls_.clear();
    for (CNode* n : markers_)
      if (const std::string clip = StartedClip(n); !clip.empty()) calls_.push_back(clip + " " + n->m_name);
  }
  CsFake fake_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<FieldScene> scene_;
  CNode *model_, *roof_;
  std::vector<CNode*> cs_;
  std::vector<CNode*> markers_;
  std::vector<std::string> calls_;
  std::string log_;
};

TEST_F(FadeAreas, TwoOverlappingAreasHoldTwoSlotsAndEndSeparately) {
  fake_.covering = {cs_[0], cs_[1]};
  Step();
  EXPECT_FLOAT_EQ(fake_.fromZ, 1.1f);
  EXPECT_FLOAT_EQ(fake_.toZ, 3.0f);
  EXPECT_EQ(calls_, (std::vector<std::string>{"CS_fadest ROOF_A1", "CS_fadest WALL1"}));
  int32_t* value = &scene_->csFade.drawValue;
  EXPECT_EQ(fake_.pointed, (std::vector<std::pair<CNode*, int32_t*>>{
                               {roof_, value}, {roof_->m_children[0], value}, {markers_[1], value}}));
  EXPECT_TRUE(cs_[0]->m_flags & kNodeCollidable);  // set again after the tests
  Step();  // still inside both: nothing restarts
  EXPECT_TRUE(calls_.empty());
  fake_.covering = {cs_[0]};
  Step();
  EXPECT_EQ(calls_, (std::vector<std::string>{"CS_fadeed WALL1"}));
  EXPECT_STREQ(scene_->csFade.names[0], "CS_ROOF_A");
  EXPECT_STREQ(scene_->csFade.names[1], "");
}

TEST_F(FadeAreas, PrefixGroupsAndTheFifthArea) {
  fake_.covering = {cs_[2], cs_[3]};
  Step();
  EXPECT_EQ(calls_, (std::vector<std::string>{"CS_fadest X1"}));  // XY_ holds a slot, fades nothing
  EXPECT_STREQ(scene_->csFade.names[1], "XY_");
  fake_.covering = {cs_[2], cs_[3], cs_[4], cs_[5], cs_[6]};
  Step();
  EXPECT_NE(log_.find("CS_ atari oosugi."), std::string::npos);
  EXPECT_STREQ(scene_->csFade.names[3], "CS_Q");
  EXPECT_EQ(calls_, (std::vector<std::string>{"CS_fadest P1", "CS_fadest Q1"}));
  FieldSetFlag(scene_.get(), 622, 1);  // no tests: every slot ends
  Step();
  // The ends of @X, @P and @Q, and of XY_'s bare "@", which reaches every node.
  EXPECT_EQ(calls_, (std::vector<std::string>{"CS_fadeed ROOF_A1", "CS_fadeed WALL1", "CS_fadeed X1",
                                              "CS_fadeed P1", "CS_fadeed Q1"}));
  for (const auto& name : scene_->csFade.names) EXPECT_STREQ(name, "");
  EXPECT_STREQ(CsFadedName("AB_CD_EF"), "EF");
  EXPECT_STREQ(CsFadedName("Ab_X"), "Ab_X");
}

// Submaps.

struct RegionFace {
  const char* name;
  float downZ, upZ;  // normal z of the face below and above the camera; 0: no face there
};

// A horizontal triangle around the camera's vertical at height z, its normal up or down.
it3::CollTri Face(float z, bool up) {
  it3::CollTri t{{{-100, -100, z}, {100, -100, z}, {0, 100, z}}};
  if (up) std::swap(t.c[0], t.c[2]);
  return t;
}

// A region model file: a root and, for every name, a collision node with the named faces.
it3::Bytes RegionModel(const std::vector<const char*>& names, const std::vector<RegionFace>& faces) {
  std::vector<it3::NodeSpec> nodes(1);
  nodes[0].name = "region";
  for (const char* name : names) {
    nodes[0].children.push_back(name);
    std::vector<it3::CollTri> tris;
    for (const RegionFace& f : faces) {
      if (std::strcmp(f.name, name) != 0) continue;
      if (f.downZ != 0.0f) tris.push_back(Face(-5.0f, f.downZ > 0.0f));
      if (f.upZ != 0.0f) tris.push_back(Face(5.0f, f.upZ > 0.0f));
    }
    it3::NodeSpec node;
    node.name = name;
    node.flags = it3::kFlagCollision | it3::kFlagHidden;
    if (!tris.empty()) {
      // The loader keeps a collision tree only on a node with packs: the same triangles as one.
      it3::VertexBuilder v(it3::kElemPosition);
      std::vector<uint32_t> indices;
      for (const it3::CollTri& t : tris)
        for (const auto& c : t.c) {
          indices.push_back(static_cast<uint32_t>(v.Count()));
          v.Next().Floats(it3::kElemPosition, c[0], c[1], c[2], 1);
        }
      node.chunks = {{"VP11", it3::Vp11Body({{v.Block(0), indices}})}, {"ATRE", it3::CollisionTreeBody(tris)}};
    }
    nodes.push_back(node);
  }
  return it3::ModelBytes(nodes);
}

class SubMaps : public fieldtest::FieldWorld {
 protected:
  void SetUp() override {
    FieldWorld::SetUp();
    Put("sub/hill_lv0.it3", fieldtest::Model("hill", {{"SHADE_a", 0}, {"rock", 0}}));
    Put("sub/hill_lv2.it3", fieldtest::Model("hill2", {{"SHADE_b", 0}}));
  }
  void TearDown() override {
    ReleaseSubMaps(scene_.get());
    FieldWorld::TearDown();
  }
  // The region model of the faces, loaded as the map's; the level nodes are the root's children.
  void LoadRegion(const std::vector<RegionFace>& faces) {
    const std::string file = "sub/region" + std::to_string(regions_++) + ".it3";  // a fresh file each time
    Put(file, RegionModel({"hill_lv1", "hill_lv3", "hill_lvx", "other_lv0"}, faces));
    ASSERT_TRUE(LoadSubMapRegion(scene_.get(), file.c_str()));
  }
  int32_t regions_ = 0;
  int32_t Level(const std::vector<RegionFace>& faces, int32_t forced = -1) {
    LoadRegion(faces);
    SubMapAtIndex(0)->lod.levelCap = forced;
    StepSubMaps(scene_.get());
    return SubMapEffectiveLevel(SubMapAtIndex(0));
  }
};

TEST_F(SubMaps, RegionRaysChooseTheLowestFacingLevel) {
  ASSERT_TRUE(CreateSubMapList(scene_.get(), 1));
  ASSERT_TRUE(AddSubMap(scene_.get(), "sub/hill.it3"));
  EXPECT_EQ(Level({{"hill_lv1", 1, 0}, {"hill_lv3", 1, 0}}), 1);
  EXPECT_EQ(Level({{"hill_lv1", -1, 0}, {"hill_lv3", 0, 1}}), 4);  // only back-facing
  EXPECT_EQ(Level({{"hill_lv3", 0, -1}}, 2), 2);
  EXPECT_EQ(Level({{"hill_lv1", 1, 0}}, 2), 1);
  EXPECT_EQ(Level({{"hill_lvx", 1, 0}, {"other_lv0", 1, 0}}), 0);  // a non-digit suffix counts as 0
  EXPECT_EQ(scene_->submaps.sortCount, 1);
  // Every region node is collidable again afterwards.
  for (int32_t i = 0; i < scene_->submaps.region->m_childcount; ++i)
    EXPECT_TRUE(scene_->submaps.region->m_children[i]->m_flags & kNodeCollidable);
}

TEST_F(SubMaps, LoadingSizesLevelsAndReleaseFreesEachModelOnce) {
  EXPECT_FALSE(CreateSubMapList(scene_.get(), 0));
  EXPECT_EQ(scene_->submaps.list, nullptr);
  ASSERT_TRUE(CreateSubMapList(scene_.get(), 2));
  ASSERT_TRUE(AddSubMap(scene_.get(), "sub/hill.it3"));
  ASSERT_TRUE(AddSubMap(scene_.get(), "sub/hill.it3"));
  CSubMap* s = SubMapAtIndex(0);
  EXPECT_STREQ(s->lod.baseName, "hill");
  // A submap of radius 0.2 is sized as one of 0.5.
  s->lod.boundsMin = Vec4{0, 0, 0, 0};
  s->lod.boundsMax = Vec4{0.4f, 0, 0, 0};
  SizeSubMapLevels(s);
  EXPECT_EQ(s->lod.radius, 0.5f);
  const float a = 7.5f * std::pow(0.5f, 0.75f);
  for (int32_t k = 0; k < kLodLevels; ++k) EXPECT_FLOAT_EQ(s->lod.thresholds[k], a * static_cast<float>(k + 1));
  EXPECT_EQ(s->shadeCounts[0], 1);
  EXPECT_EQ(s->shadeCounts[2], 1);
  EXPECT_EQ(s->shadeCounts[1], 0);  // level 1 draws level 0's model, but its list was not built for it
  log_ = CaptureStdout([&] { EXPECT_FALSE(LoadSubMapRegion(scene_.get(), "sub/none.it3")); });
  EXPECT_NE(log_.find("[SUBMAP_REGION] file not found. [sub/none.it3]"), std::string::npos);
  // Released twice over (the map release and the list re-creation): each model goes once.
  ReleaseSubMaps(scene_.get());
  ReleaseSubMaps(scene_.get());
  EXPECT_EQ(SubMapCount(), 0);
  EXPECT_EQ(scene_->submaps.sortCount, -1);
}

TEST(SubMapOrder, CompareTable) {
  auto make = [](int32_t level, int32_t forced, float distance) {
    CSubMap s{};
    s.lod.level = level;
    s.lod.levelCap = forced;
    s.lod.distance = distance;
    return s;
  };
  struct Case {
    CSubMap a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {make(1, -1, 5), make(1, -1, 9), -1},  // same level: the nearer first
      {make(1, -1, 9), make(1, -1, 5), 1},
      {make(1, -1, 5), make(1, -1, 5), 0},
      {make(6, -1, 1), make(4, -1, 99), 1},  // beyond the far limit sorts last
      {make(3, 2, 9), make(2, -1, 1), 1},    // forced 2 equals level 2: by distance
      {make(3, 1, 9), make(2, -1, 1), -1},   // forced below: level 1
      {make(6, 6, 1), make(6, -1, 2), -1},   // both outside: by distance
  };
  for (const Case& c : cases) EXPECT_EQ(CompareSubMapOrder(&c.a, &c.b), c.expected);
}

// Scatter groups over a flat ground 10 x 4 with an optional hole, answered by a fake probe.
struct Ground {
  float holeFrom = 0, holeTo = 0;  // x range without ground
  Vec4 normal{0, 0, 1, 0};
};
Ground* g_ground = nullptr;  // test-only

int32_t GroundProbe(CNode* node, int32_t*, float* bestSq, uint32_t, const Vec4* a, const Vec4* b, MeshHit* hit, int32_t,
                    int32_t, int32_t) {
  if (std::strcmp(node->m_name, "ground") != 0) return 0;
  const float x = a->x, y = a->y;
  if (x < 0 || x > 10 || y < 0 || y > 4 || (x >= g_ground->holeFrom && x < g_ground->holeTo)) return 0;
  const float d = (a->z - 0.0f) * (a->z - 0.0f);
  if (d >= *bestSq) return 0;
  *bestSq = d;
  hit->node = node;
  hit->point = Vec4{x, y, 0, 1};
  hit->normal = g_ground->normal;
  (void)b;
  return 1;
}

class Scatter : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    g_ground = &ground_;
    GetFieldArea().hooks.hitCheckMesh = GroundProbe;
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<FieldScene>();
    FieldSceneInit(scene_.get(), context_.get());
    model_ = NewNode("map");
    CNode* g = Child(model_, "ground");
    g->m_bboxmin = Vec4{0, 0, 0, 0};
    g->m_bboxmax = Vec4{10, 4, 0, 0};
    g->m_vpackcount = -1;  // keeps the box through the bounds pass
    g->m_worldmatrix = IdentityMatrix;  // placed at the origin
    scene_->map.mainModel = model_;
    def_.target = "ground";
    def_.names[0] = "grass";
    def_.cellWidth = def_.cellHeight = 1.0f;
    def_.blockWidth = def_.blockHeight = 3.0f;
    def_.instanceFlag = 1;
    const float one = 1.0f;
    std::memcpy(&def_.instanceValues[0], &one, sizeof one);  // the scale range 1 .. 1
    std::memcpy(&def_.instanceValues[1], &one, sizeof one);
  }
  void TearDown() override {
    scene_->map.mainModel = nullptr;
    FieldSceneFree(scene_.get());
    FreeTree(model_);
    ResetFieldArea();
    g_ground = nullptr;
  }
  Ground ground_;
  ScatterDef def_{};
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<FieldScene> scene_;
  CNode* model_;
};

TEST(ScatterHashes, GoldenValues) {
  struct Case {
    float v;
    uint32_t bits;
  };
  for (const Case& c : {Case{0.0f, 0x3f801234u}, Case{1.0f, 0x3f981234u}, Case{2.5f, 0x3fda1234u},
                        Case{-3.25f, 0x3fa11234u}}) {
    const float h = ScatterHash(c.v);
    uint32_t bits;
    std::memcpy(&bits, &h, sizeof bits);
    EXPECT_EQ(bits, c.bits) << c.v;
  }
  EXPECT_EQ(ScatterVariant(Vec4{1, 2, 3, 1}), 0);
  EXPECT_EQ(ScatterVariant(Vec4{0, 0, 0, 1}), 1);
  EXPECT_EQ(ScatterVariant(Vec4{0.5f, 1, 0, 1}), 2);
}

TEST_F(Scatter, BlocksOfThreeOverTenByFourAndJitterZeroOnCorners) {
  CGroupObj* g = BuildMapScatterGroup(scene_.get(), def_);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->cellCount, 8);  // 4 columns x 2 rows
  EXPECT_NE(g->models[0], nullptr);
  EXPECT_EQ(g->models[1], nullptr);  // no name
  int32_t total = 0;
  for (int32_t c = 0; c < g->cellCount; ++c)
    for (int32_t i = 0; i < g->cells[c].instanceCount; ++i) {
      const GroupInstance& in = g->cells[c].instances[i];
      if (in.state == 0) continue;
      EXPECT_EQ(in.position.x, std::floor(in.position.x));
      EXPECT_EQ(in.position.y, std::floor(in.position.y));
      EXPECT_EQ(in.matrix.m[12], in.position.x);
      EXPECT_EQ(in.matrix.m[2], 0.0f);  // flat ground: no tilt
      ++total;
    }
  EXPECT_EQ(total, 11 * 5);  // every corner 0..10 x 0..4 once
  EXPECT_EQ(GroupObjectCount(), 1);
}

TEST_F(Scatter, AnEmptyBlockTakesNoNumber) {
  ground_.holeFrom = 3.0f;
  ground_.holeTo = 6.0f;  // the second column of blocks
  CGroupObj* g = BuildMapScatterGroup(scene_.get(), def_);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->cellCount, 6);
  for (int32_t c = 0; c < 6; ++c) EXPECT_GT(g->cells[c].instanceCount, 0) << c;
  EXPECT_FLOAT_EQ(g->cells[2].boxMin.x, 6.0f - 0.5f);  // widened by half a cell
}

TEST_F(Scatter, JitteredLayoutIsTheSameOnEveryRun) {
  def_.jitter = 0.8f;
  def_.layout = 4;  // staggered, half a cell in x on odd rows
  ground_.normal = Vec4{0.6f, 0, 0.8f, 0};
  auto snapshot = [&] {
    CGroupObj* g = BuildMapScatterGroup(scene_.get(), def_);
    std::vector<GroupInstance> all;
    for (int32_t c = 0; g && c < g->cellCount; ++c)
      for (int32_t i = 0; i < g->cells[c].instanceCount; ++i)
        if (g->cells[c].instances[i].state != 0) all.push_back(g->cells[c].instances[i]);
    return all;
  };
  const std::vector<GroupInstance> first = snapshot();
  const std::vector<GroupInstance> second = snapshot();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(GroupInstance)), 0);
  EXPECT_NE(first[0].matrix.m[2], 0.0f);  // tilted to the slope
  bool moved = false;
  for (const GroupInstance& in : first) moved |= in.position.x != std::floor(in.position.x);
  EXPECT_TRUE(moved);
}

TEST_F(Scatter, NoTargetOrNoMapGivesNoGroup) {
  def_.target = "nothing";
  EXPECT_EQ(BuildMapScatterGroup(scene_.get(), def_), nullptr);
  def_.target = "ground";
  def_.blockWidth = 0.0f;
  EXPECT_EQ(BuildMapScatterGroup(scene_.get(), def_), nullptr);
  EXPECT_EQ(GroupObjectCount(), 0);
}

}  // namespace

// The object list's two scatter rows fill the definition in their orders: the group values, the
// derived seventh value, the jitter and the instance values, as the group reads them.
TEST_F(Scatter, ObjectListRowsFillTheDefinition) {
  const std::vector<arb::Field> head = {arb::Tx("ground"), arb::Tx("grass"), arb::Tx("b"), arb::Tx("c"),
                                        arb::Fl(1),        arb::Fl(1),        arb::In(0),   arb::Fl(3),
                                        arb::Fl(3)};
  std::vector<arb::Field> first = head, second = head;
  for (const arb::Field& f : {arb::In(1), arb::In(2), arb::In(3), arb::In(4), arb::In(5), arb::Fl(0.5f), arb::Fl(0),
                              arb::In(1), arb::Fl(2), arb::Fl(3)})
    first.push_back(f);
  for (const arb::Field& f : {arb::In(6), arb::In(7), arb::In(8), arb::In(9), arb::Fl(0), arb::In(0), arb::Fl(4),
                              arb::Fl(5)})
    second.push_back(f);
  arb::Writer w;
  arb::ObjectEntry(w, 0x100000, first);
  arb::ObjectEntry(w, 0x200000, second);
  w.U16(0);
  ArbCursor c = ArbCursorAt(w.Data().data(), w.Data().size(), kArbHeaderBytes);
  PlaceArgObjects(scene_.get(), &c, PlaceArgs{true, 1, 0, {0, 0, 0}, 0.0f});
  ASSERT_EQ(GroupObjectCount(), 2);
  const CGroupObj* a = GroupObjectAtIndex(0);
  EXPECT_EQ(a->kind, 1);
  EXPECT_EQ(a->requiredItem, 2);
  EXPECT_EQ(a->attackMask, 3u);
  EXPECT_EQ(a->breakEffect, 4);
  EXPECT_EQ(a->breakSound, 5);
  EXPECT_FLOAT_EQ(a->damagePercent, 0.5f);
  EXPECT_EQ(a->hittable, 0);  // ((1 + 1) & ~2) == 0
  EXPECT_NE(a->models[2], nullptr);  // "c" differs from the first name
  ASSERT_GT(a->cellCount, 0);
  ASSERT_GT(a->cells[0].instanceCount, 0);
  // Instance values 2 and 3 are the scale range; the instance flag turns it.
  const Matrix44& ma = a->cells[0].instances[0].matrix;
  const float sa = std::sqrt(ma.m[0] * ma.m[0] + ma.m[1] * ma.m[1]);
  EXPECT_GE(sa, 2.0f);
  EXPECT_LT(sa, 3.0f);
  const CGroupObj* b = GroupObjectAtIndex(1);
  EXPECT_EQ(b->kind, 1);
  EXPECT_EQ(b->requiredItem, 6);
  EXPECT_EQ(b->breakSound, 9);
  EXPECT_FLOAT_EQ(b->damagePercent, -1.0f);
  EXPECT_EQ(b->hittable, 1);
  const Matrix44& mb = b->cells[0].instances[0].matrix;
  EXPECT_EQ(mb.m[1], 0.0f);  // no yaw
  EXPECT_GE(mb.m[0], 4.0f);
  EXPECT_LT(mb.m[0], 5.0f);
}
}  // namespace map_helpers_test
