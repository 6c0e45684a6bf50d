// The demo field's models as the loader reads them: the map's collision and sun nodes, the
// sky's colours, the figure's bones, hand nodes and motions; and the same bytes on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <string>

#include "models/demo_models.h"
#include "it3_fixture.h"
#include "model/matrix_fixture.h"
#include "model/model_fixture.h"
#include "model/mesh_hit.h"
#include "model/node_anim.h"
#include "model/skin_bind.h"

namespace {

using namespace it3test;

class DemoModels : public It3Env {
 protected:
  // Matrix passes read the published render context.
  modeltest::ContextScope context_;
  CNode* Load(const Bytes& bytes) {
    CNode* root = NewNode();
    Read(root, bytes);
    EXPECT_EQ(log_, "");
    root->BindBones(root, nullptr, nullptr);
    root->SetupMatrix(0);
    root->BuildNodeList();
    Matrix44 identity;
    MatrixIdentity(&identity);
    modeltest::MatrixFrame(root, identity);
    return root;
  }
  static CNode* Find(CNode* root, const char* name) {
    int32_t counter = 0;
    return root->FindNode(name, &counter);
  }
};

TEST_F(DemoModels, MapHasCollisionNodesGroundAtZeroAndTheSun) {
  CNode* map = Load(demo_models::BuildMap());
  for (const char* name : {"CA_ground", "CA_wall", "CK_view"}) {
    CNode* n = Find(map, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_NE(n->m_flags & kNodeCollidable, 0u) << name;
    EXPECT_NE(n->m_colltree, nullptr) << name;
  }
  // A segment query reports the hit nearest its second end: rays come down from b.
  struct Ray {
    float x, y;
    float z;  // where the ray down from z 10 stops
  } rays[] = {{0, 0, 0.0f}, {31, -31, 0.0f}, {5, -20, 2.0f}, {-19.5f, -20.4f, 2.0f}};
  for (const Ray& r : rays) {
    const Vec4 a{r.x, r.y, -10, 1}, b{r.x, r.y, 10, 1};
    MeshHit hit{};
    ASSERT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &a, &b, &hit, 0, 0, 0), 1) << r.x << "," << r.y;
    EXPECT_NEAR(hit.point.z, r.z, 1e-4f) << r.x << "," << r.y;
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
  }
  // Off the ground a ray from above or below meets only the fall zone, 4 below the ground
  // (beyond its reach nothing); a level ray into the wall stops at its near face.
  ASSERT_NE(Find(map, "FN_edge"), nullptr);
  const Vec4 off0{40, 40, 10, 1}, off1{40, 40, -10, 1};
  MeshHit zone{};
  ASSERT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &off0, &off1, &zone, 0, 0, 0), 1);
  EXPECT_NEAR(zone.point.z, -4.0f, 1e-4f);
  EXPECT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &off1, &off0, nullptr, 0, 0, 0), 1);
  const Vec4 far0{100, 100, 10, 1}, far1{100, 100, -10, 1};
  EXPECT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &far0, &far1, nullptr, 0, 0, 0), 0);
  const Vec4 level0{0, -30, 1, 1}, level1{0, 0, 1, 1};
  MeshHit hit{};
  ASSERT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &level0, &level1, &hit, 0, 0, 0), 1);
  EXPECT_NEAR(hit.point.y, demo_models::kWallY + demo_models::kWallThickness / 2, 1e-4f);
  // The camera's collision holds the pillars too: a level ray stops at the face toward its end.
  const Vec4 fromPillar0{-demo_models::kPillarAt, -15, 1, 1}, fromPillar1{-demo_models::kPillarAt, 0, 1, 1};
  MeshHit pillar{};
  ASSERT_EQ(CNode::HitCheckModel(map, kNodeCollidable, &fromPillar0, &fromPillar1, &pillar, 0, 0, 0), 1);
  EXPECT_NEAR(pillar.point.y, -demo_models::kPillarAt + demo_models::kPillarSide / 2, 1e-4f);
  // The sun: the light travels along the node's y row, 45 degrees down.
  CNode* sun = Find(map, "DLight");
  ASSERT_NE(sun, nullptr);
  Matrix44 world;
  sun->GetWorldMatrix(&IdentityMatrix, 0.0f, &world, 1, 0);
  const float* m = world.m;
  EXPECT_NEAR(std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]), 1.0f, 1e-5f);
  EXPECT_NEAR(m[6], -std::sqrt(0.5f), 1e-5f);
  // The drawn parts are not collision geometry.
  for (const char* name : {"ground", "pillars", "wall"}) {
    CNode* n = Find(map, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->m_flags & kNodeCollidable, 0u) << name;
    EXPECT_GT(n->m_vpackcount, 0) << name;
  }
  DeleteNode(map);
}

TEST_F(DemoModels, SkyRunsFromHorizonBlueToTopBlue) {
  CNode* sky = Load(demo_models::BuildSky());
  CNode* dome = Find(sky, "sky");
  ASSERT_NE(dome, nullptr);
  ASSERT_EQ(dome->m_vpackcount, 1);
  const CVPackV100& pack = dome->m_vpack[0];
  // Position (16 bytes), then the colour.
  bool horizon = false, top = false;
  for (int32_t v = 0; v < pack.vertexcount; ++v) {
    const uint8_t* p = pack.vertices + static_cast<size_t>(v) * pack.stride;
    const float z = it3::LeF32(p + 8);
    const uint8_t* c = p + 16;
    EXPECT_GT(c[2], c[0] + 30) << "vertex " << v;
    if (std::fabs(z) < 1e-3f) horizon = horizon || (c[0] == 150 && c[1] == 190 && c[2] == 235);
    if (z > demo_models::kSkyRadius - 1e-2f) top = top || (c[0] == 60 && c[1] == 110 && c[2] == 200);
  }
  EXPECT_TRUE(horizon);
  EXPECT_TRUE(top);
  DeleteNode(sky);
}

TEST_F(DemoModels, FigureHasItsBonesHandsVolumeAndAWaitThatMoves) {
  CNode* figure = Load(demo_models::BuildCharacter());
  for (const std::string& bone : demo_models::CharBones()) {
    CNode* n = Find(figure, bone.c_str());
    ASSERT_NE(n, nullptr) << bone;
    EXPECT_TRUE(n->m_isbone) << bone;
  }
  CNode* body = Find(figure, "body");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->m_skin, nullptr);
  EXPECT_EQ(body->m_skin->m_bonecount, 8);
  for (int32_t s = 0; s < 8; ++s) EXPECT_NE(body->m_skin->m_bones[s], nullptr) << s;
  int32_t triangles = 0;
  float top = 0.0f;
  for (int32_t p = 0; p < body->m_vpackcount; ++p) {
    triangles += body->m_vpackindex[p].count / 3;
    top = std::max(top, body->m_vpack[p].boxmax.z);
  }
  EXPECT_GT(triangles, 450);
  EXPECT_LT(triangles, 800);
  EXPECT_NEAR(top, demo_models::kCharHeight, 0.01f);
  // The hands hang from the arms, at about the figure's hip height.
  for (const char* name : {"Null_tg_Rhand", "Null_tg_Lhand"}) {
    CNode* hand = Find(figure, name);
    ASSERT_NE(hand, nullptr) << name;
    ASSERT_NE(hand->m_parent, nullptr);
    EXPECT_EQ(std::string(hand->m_parent->m_name).substr(0, 6), "Bone_" + std::string(1, name[8]));
    Matrix44 world;
    hand->GetWorldMatrix(&IdentityMatrix, 0.0f, &world, 1, 0);
    EXPECT_NEAR(world.m[14], 0.82f, 0.01f) << name;
  }
  CNode* volume = Find(figure, "Atari_body");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_flags & 0xe00, 0x800u);
  EXPECT_EQ(volume->m_flags & 0x180u, 0x180u);  // bodies push against it, attacks hit it
  EXPECT_NEAR(volume->m_bboxmax.z, demo_models::kCharHeight, 1e-5f);

  // "wait": the arms sway by their full angle a quarter of the way in, and frame 0 is the rest.
  CNode* arm = Find(figure, "Bone_Larm");
  ASSERT_NE(arm->m_animat, nullptr);
  NodePose rest, quarter;
  CNodeAnim::SamplePose(arm->m_animat, 0.0f, &rest, nullptr);
  CNodeAnim::SamplePose(arm->m_animat, 15.0f, &quarter, nullptr);
  Matrix44 m0, m15;
  CNodeAnim::PoseMatrix(arm->m_animat, &m0, &rest);
  CNodeAnim::PoseMatrix(arm->m_animat, &m15, &quarter);
  EXPECT_NEAR(m0.m[5], 1.0f, 1e-4f);
  const float turn = std::atan2(std::fabs(m15.m[6]), m15.m[5]) * 180.0f / 3.14159265f;
  EXPECT_NEAR(turn, static_cast<float>(demo_models::kWaitSwayDegrees), 0.2f);
  // Every range starts at a key of its own, and the last range ends the timeline.
  EXPECT_EQ(figure->GetEndFrame(), std::end(demo_models::kRanges)[-1].last);
  // "attack": the right arm is wound up far from its rest a third of the way in, and back at
  // rest on the last frame, where the wait takes over.
  CNode* right = Find(figure, "Bone_Rarm");
  ASSERT_NE(right->m_animat, nullptr);
  const demo_models::FrameRange* attack = nullptr;
  for (const demo_models::FrameRange& r : demo_models::kRanges)
    if (std::string(r.name) == "attack") attack = &r;
  ASSERT_NE(attack, nullptr);
  for (const auto& [at, lo, hi] : {std::tuple{0.25f, 60.0f, 180.0f}, std::tuple{1.0f, 0.0f, 0.5f}}) {
    NodePose pose;
    const float frame = static_cast<float>(attack->first) + at * static_cast<float>(attack->last - attack->first);
    CNodeAnim::SamplePose(right->m_animat, frame, &pose, nullptr);
    Matrix44 m;
    CNodeAnim::PoseMatrix(right->m_animat, &m, &pose);
    const float angle = std::atan2(std::fabs(m.m[6]), m.m[5]) * 180.0f / 3.14159265f;
    EXPECT_GE(angle, lo) << "at " << at;
    EXPECT_LE(angle, hi) << "at " << at;
  }
  DeleteNode(figure);
}

// The field monster is the figure under a root and material of its own: the same skinned body
// and bones, another palette.
TEST_F(DemoModels, MonsterIsTheFigureRecoloured) {
  CNode* monster = Load(demo_models::BuildMonster());
  EXPECT_STREQ(monster->m_name, "mons_demo");
  for (const std::string& bone : demo_models::CharBones()) EXPECT_NE(Find(monster, bone.c_str()), nullptr) << bone;
  CNode* body = Find(monster, "body");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->m_skin, nullptr);
  EXPECT_EQ(body->m_skin->m_bonecount, 8);
  DeleteNode(monster);
  EXPECT_NE(demo_models::BuildMonsterTexture(), demo_models::BuildCharTexture());
}

// The two further party members are the figure under names, materials and palettes of their own.
TEST_F(DemoModels, MembersAreTheFigureInTwoMoreTints) {
  const char* const names[2] = {"pc_demo2", "pc_demo3"};
  for (int32_t which = 0; which < 2; ++which) {
    SCOPED_TRACE(names[which]);
    CNode* member = Load(demo_models::BuildMember(which));
    EXPECT_STREQ(member->m_name, names[which]);
    CNode* body = Find(member, "body");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->m_skin, nullptr);
    EXPECT_EQ(body->m_skin->m_bonecount, 8);
    DeleteNode(member);
    EXPECT_NE(demo_models::BuildMemberTexture(which), demo_models::BuildCharTexture());
  }
  EXPECT_NE(demo_models::BuildMemberTexture(0), demo_models::BuildMemberTexture(1));
}

// The wave-defence base: unskinned, standing on its origin to its full height, with the body
// volume enemies hit.
TEST_F(DemoModels, BaseStandsOnItsOriginWithABodyVolume) {
  CNode* base = Load(demo_models::BuildBase());
  EXPECT_STREQ(base->m_name, "obj_kess03");
  CNode* body = Find(base, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->m_skin, nullptr);
  float bottom = 1.0f, top = 0.0f;
  for (int32_t p = 0; p < body->m_vpackcount; ++p) {
    bottom = std::min(bottom, body->m_vpack[p].boxmin.z);
    top = std::max(top, body->m_vpack[p].boxmax.z);
  }
  EXPECT_NEAR(bottom, 0.0f, 0.01f);
  EXPECT_NEAR(top, demo_models::kBaseHeight, 0.01f);
  CNode* volume = Find(base, "Atari_body");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_flags & 0xe00, 0x800u);
  DeleteNode(base);
}

// The map menu's world-area model: its two halves and the demo field's area, found by the
// prefix its page names, with a box round the model's origin (the world picture's centre).
TEST_F(DemoModels, WorldAreasHaveTwoHalvesAndTheFieldsArea) {
  CNode* areas = Load(demo_models::BuildWorldAreas());
  ASSERT_NE(areas, nullptr);
  EXPECT_NE(Find(areas, "_south"), nullptr);
  EXPECT_NE(Find(areas, "_north"), nullptr);
  int32_t counter = 0;
  CNode* field = areas->FindNodePrefix("demo", &counter);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->m_name, "demo_field");
  EXPECT_LE(field->m_bboxmin.x, 0.0f);
  EXPECT_GE(field->m_bboxmax.x, 0.0f);
  EXPECT_LE(field->m_bboxmin.y, 0.0f);
  EXPECT_GE(field->m_bboxmax.y, 0.0f);
  DeleteNode(areas);
}

// The field's map model for the minimap: its parts under the map's base name, their boxes
// spanning the 64-unit ground, which with the grid's 10-unit margin in 25-unit steps is the
// 100-unit page (origin -50) of the demo's page range and seal-region mask.
TEST_F(DemoModels, LayerMapSpansTheGroundUnderTheMapsName) {
  CNode* layer = Load(demo_models::BuildLayerMap());
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->m_meshnodecount, 3);
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (int32_t i = 0; i < layer->m_meshnodecount; ++i) {
    const CNode* n = layer->m_meshnodes[i];
    EXPECT_EQ(std::string(n->m_name).rfind("demo01", 0), 0u) << n->m_name;
    lo[0] = std::min(lo[0], n->m_pos.x + n->m_bboxmin.x);
    lo[1] = std::min(lo[1], n->m_pos.y + n->m_bboxmin.y);
    hi[0] = std::max(hi[0], n->m_pos.x + n->m_bboxmax.x);
    hi[1] = std::max(hi[1], n->m_pos.y + n->m_bboxmax.y);
  }
  for (int32_t a = 0; a < 2; ++a) {
    EXPECT_NEAR(lo[a], -demo_models::kGroundSize / 2, 1e-3f) << a;
    EXPECT_NEAR(hi[a], demo_models::kGroundSize / 2, 1e-3f) << a;
  }
  DeleteNode(layer);
}

TEST(DemoModelFiles, SameBytesOnEveryBuildAndEveryPath) {
  const auto first = demo_models::AllFiles();
  const auto second = demo_models::AllFiles();
  ASSERT_EQ(first.size(), 17u);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].path, second[i].path);
    EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].path;
    EXPECT_FALSE(first[i].bytes.empty()) << first[i].path;
  }
  // Texture names fit the materials' 32-byte fields.
  for (const char* texture : {demo_models::kGroundTexture, demo_models::kCharTexture, demo_models::kMonsterTexture,
                              demo_models::kMemberTextures[0], demo_models::kMemberTextures[1],
                              demo_models::kWhiteTexture})
    EXPECT_LT(std::string(texture).size(), 32u) << texture;
}

}  // namespace
