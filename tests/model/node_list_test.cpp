// The flat node lists of a model root, the node predicates, node bounds from vertex packs and
// texture-slot changes by material name.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "libmisc/heap.h"
#include "model/collision.h"
#include "model/constraint.h"
#include "model/material.h"
#include "model/matrix_fixture.h"
#include "model/node.h"
#include "model/node_list.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "support/capture.h"

using namespace modeltest;

namespace {

const Matrix44 kIdentity = Translation(0, 0, 0);

// A node that draws: one empty pack and a set of the given draw packs and palette.
void GiveMesh(CNode* n, int32_t drawPacks = 0, uint8_t* palette = nullptr) {
  n->m_vpack = n->NewVPacks(1);
  n->m_vpackindex = n->NewVPackIndex(1);
  n->m_vpackcount = 1;
  n->m_vpackset = new (MemAlloc(sizeof(VPackSet))) VPackSet();
  n->m_vpackset->m_drawpackcount = drawPacks;
  n->m_vpackset->m_bonepalette = palette;
}

std::vector<std::string> Names(CNode** list, int32_t count) {
  std::vector<std::string> names;
  for (int32_t i = 0; list && i < count; ++i) names.emplace_back(list[i] ? list[i]->m_name : "(null)");
  return names;
}

using Strings = std::vector<std::string>;

TEST(NodeList, PlainTransformNodesGiveEmptyLists) {
  Model m;
  Child(Child(&m.root, "a", kIdentity), "b", kIdentity);
  Child(&m.root, "c", kIdentity);
  EXPECT_EQ(m.root.BuildNodeList(), 1);
  EXPECT_EQ(m.root.m_haslists, 1);
  EXPECT_EQ(m.root.m_collnodes, nullptr);
  EXPECT_EQ(m.root.m_meshnodes, nullptr);
  EXPECT_EQ(m.root.m_nodelist, nullptr);
  EXPECT_EQ(m.root.m_collnodecount + m.root.m_meshnodecount + m.root.m_nodelistcount, 0);
  EXPECT_EQ(m.root.m_listseen, nullptr);
}

// model ─ Bone_Root ─ Bone_A ─ Bone_B ─ Bone_C (bound by no skin); model ─ mesh; model ─ helper.
struct SkinnedModel {
  explicit SkinnedModel(std::vector<uint8_t> palette) : palette_(std::move(palette)) {
    bone_root = Child(&m.root, "Bone_Root", kIdentity);
    bone_a = Child(bone_root, "Bone_A", kIdentity);
    bone_b = Child(bone_a, "Bone_B", kIdentity);
    bone_c = Child(bone_b, "Bone_C", kIdentity);
    mesh = Child(&m.root, "mesh", kIdentity);
    Child(&m.root, "helper", kIdentity);
    GiveSkin(mesh, "Bone_Root", {"Bone_Root", "Bone_A", "Bone_B"}, "Bone_Root");
    GiveMesh(mesh, static_cast<int32_t>(palette_.size() / 8), palette_.data());
    m.root.BindBones(nullptr, nullptr, nullptr);
    m.root.SetupMatrix(0);
    m.root.BuildNodeList();
  }
  std::vector<uint8_t> palette_;
  Model m;
  CNode *bone_root, *bone_a, *bone_b, *bone_c, *mesh;
};

TEST(NodeList, BonesComeBeforeTheMeshAndUnusedLeavesStayOut) {
  SkinnedModel s({1, 3, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Names(s.m.root.m_nodelist, s.m.root.m_nodelistcount),
            (Strings{"root", "Bone_Root", "Bone_A", "Bone_B", "mesh"}));
  EXPECT_EQ(Names(s.m.root.m_meshnodes, s.m.root.m_meshnodecount), Strings{"mesh"});
  EXPECT_EQ(s.m.root.m_collnodecount, 0);
  EXPECT_EQ(s.bone_root->m_skin->m_meshowner, s.mesh);
}

TEST(NodeList, PaletteMarksTheBonesTheVerticesUse) {
  // Palette values k select bone k - 1; 0 and 1 both select the first bone; values past the
  // binding's bones select nothing.
  for (const std::vector<uint8_t>& palette :
       {std::vector<uint8_t>{1, 3, 0, 0, 0, 0, 0, 0}, std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0},
        std::vector<uint8_t>{3, 3, 3, 3, 3, 3, 3, 3, 1, 0, 0, 0, 0, 0, 0, 200}}) {
    SkinnedModel s(palette);
    EXPECT_EQ(s.bone_root->m_skin->m_used, 2);
    EXPECT_EQ(s.bone_a->m_skin->m_used, 0);  // bound, but no vertex uses it
    EXPECT_EQ(s.bone_b->m_skin->m_used, 2);
    EXPECT_EQ(s.bone_c->m_skin->m_used, 0);
  }
}

TEST(NodeList, SkinnedMeshBelowItsOwnRootBoneEnds) {
  Model m;
  CNode* boneRoot = Child(&m.root, "Bone_Root", kIdentity);
  CNode* boneA = Child(boneRoot, "Bone_A", kIdentity);
  CNode* inner = Child(boneA, "inner", kIdentity);
  CNode* body = Child(&m.root, "body", kIdentity);
  GiveSkin(body, "Bone_Root", {"Bone_Root", "Bone_A"}, "Bone_Root");
  GiveSkin(inner, "Bone_Root", {"Bone_A"}, nullptr);
  GiveMesh(body);
  GiveMesh(inner);
  m.root.BindBones(nullptr, nullptr, nullptr);
  inner->m_skin->m_rootbone = boneRoot;
  body->m_skin->m_rootbone = boneRoot;
  // inner is reached again from its own bone walk; walking its bones once more never ends.
  EXPECT_EQ(CaptureStdout([&] { m.root.BuildNodeList(); }), "");
  EXPECT_EQ(Names(m.root.m_meshnodes, m.root.m_meshnodecount), (Strings{"body", "inner"}));
  EXPECT_EQ(Names(m.root.m_nodelist, m.root.m_nodelistcount),
            (Strings{"root", "Bone_Root", "Bone_A", "inner", "body"}));
}

TEST(NodeList, DrawGroupsFromNamePrefixes) {
  Model m;
  CNode* group7 = Child(&m.root, "CDL07_rock", kIdentity);
  CNode* inherit7 = Child(group7, "stone", kIdentity);
  CNode* over = Child(inherit7, "OvF_sky", kIdentity);
  CNode* inherit253 = Child(over, "cloud", kIdentity);
  CNode* noDigits = Child(&m.root, "CDL7x", kIdentity);
  CNode* group12 = Child(&m.root, "CDL12", kIdentity);
  m.root.BuildNodeList();
  const struct {
    CNode* node;
    int32_t group;
  } cases[] = {{&m.root, 254}, {group7, 7}, {inherit7, 7}, {over, 253}, {inherit253, 253}, {noDigits, 254},
               {group12, 12}};
  for (const auto& c : cases) EXPECT_EQ(c.node->m_drawgroup, c.group) << c.node->m_name;
}

TEST(NodeList, ConstraintTargetsComeFirst) {
  Model m;
  CNode* follower = Child(&m.root, "follower", kIdentity);
  Child(&m.root, "spacer", kIdentity);
  CNode* leader = Child(&m.root, "leader", kIdentity);
  GiveMesh(follower);
  follower->SetConstrain("leader", kConstrainPosition);
  m.root.ResolveAttach(nullptr);
  m.root.BuildNodeList();
  EXPECT_EQ(Names(m.root.m_nodelist, m.root.m_nodelistcount), (Strings{"root", "leader", "follower"}));
  // The target is kept for its role alone.
  EXPECT_TRUE(CNode::NeedsListEntry(leader));
  EXPECT_FALSE(CNode::NeedsListEntry(m.root.m_children[1]));
}

TEST(NodeList, FlaggedCollisionNodesComeFirst) {
  Model m;
  CNode* box = Child(&m.root, "box", kIdentity);
  box->m_flags = 0x200;
  CNode* sphere = Child(&m.root, "sphere", kIdentity);
  sphere->m_flags = 0x400 | 0x4000000;
  CNode* plain = Child(&m.root, "plain", kIdentity);
  GiveMesh(plain);
  CNode* cylinder = Child(&m.root, "cylinder", kIdentity);
  cylinder->m_flags = 0x800 | 0x4000000;
  cylinder->m_bboxmin = Vec4{0, 0, 0, 1};
  cylinder->m_bboxmax = Vec4{6, 8, 1, 1};
  m.root.BuildNodeList();
  EXPECT_EQ(Names(m.root.m_collnodes, m.root.m_collnodecount), (Strings{"sphere", "cylinder", "box"}));
  // Volume nodes are no meshes.
  EXPECT_EQ(Names(m.root.m_meshnodes, m.root.m_meshnodecount), Strings{"plain"});
  // The cylinder's box was squared around its centre: e = 5 x 0.7072 per visit of the rule.
  EXPECT_NEAR(cylinder->m_bboxmax.x - cylinder->m_bboxmin.x, cylinder->m_bboxmax.y - cylinder->m_bboxmin.y, 1e-4f);
  EXPECT_NEAR((cylinder->m_bboxmin.x + cylinder->m_bboxmax.x) * 0.5f, 3.0f, 1e-4f);
  EXPECT_NEAR(cylinder->m_bboxmin.w, (cylinder->m_bboxmax.x - cylinder->m_bboxmin.x) * 0.5f, 1e-4f);
  EXPECT_EQ(cylinder->m_bboxmax.w, 0.0f);
}

TEST(NodeList, ListsAreRebuiltInOneBlock) {
  Model m;
  CNode* a = Child(&m.root, "CA_mesh", kIdentity);
  GiveMesh(a);
  a->m_flags = 0x4;
  m.root.BuildNodeList();
  m.root.BuildNodeList();  // frees the first block
  ASSERT_EQ(m.root.m_collnodecount, 0);  // no collision data yet: only the flag 0x4
  ASSERT_EQ(m.root.m_meshnodecount, 1);
  ASSERT_EQ(m.root.m_nodelistcount, 2);
  EXPECT_EQ(m.root.m_nodelist, m.root.m_meshnodes + 1);
}

TEST(NodePredicates, NamesAndFlags) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool takesMesh, camera, needsEntry;
  } cases[] = {
      {"Body", 0, true, false, false},
      {"BIP01 Spine", 0, false, false, false},
      {"bone_arm", 0, false, false, false},
      {"Bi", 0, true, false, false},
      {"Body", 0x400, false, false, true},
      {"camera01", 0, true, true, false},
      {"CDL123Camera", 0, true, true, false},
      {"OvF1234CAMERA", 0, true, true, false},
      {"cam", 0, true, false, false},
      {"omni_light", 0, true, false, true},
      {"CDL123Spot", 0, true, false, true},
      {"plain", 0x10000, true, false, true},
      {"plain", 0x100, true, false, true},
  };
  for (const Case& c : cases) {
    Model m;
    CNode* n = Child(&m.root, c.name, kIdentity);
    n->m_flags = c.flags;
    EXPECT_EQ(CNode::TakesMesh(n), c.takesMesh) << c.name;
    EXPECT_EQ(CNode::IsCamera(n), c.camera) << c.name;
    EXPECT_EQ(CNode::NeedsListEntry(n), c.needsEntry) << c.name;
  }
  Model m;
  CNode* chain = Child(&m.root, "chain", kIdentity);
  chain->m_flags = kNodeSwingChain;
  CNode* link = Child(chain, "link", kIdentity);
  CNode* marked = Child(&m.root, "x", kIdentity);
  marked->m_iscamera = 1;
  marked->m_collattr = 3;
  EXPECT_TRUE(CNode::NeedsListEntry(link));
  EXPECT_TRUE(CNode::IsCamera(marked));
  EXPECT_TRUE(CNode::NeedsListEntry(marked));
  EXPECT_TRUE(CNode::NeedsListEntryTree(&m.root));
  EXPECT_FALSE(CNode::TakesMesh(nullptr));
}

void PutPositions(CVPackV100* pack, const std::vector<Vec4>& positions) {
  ASSERT_TRUE(pack->Create(static_cast<int32_t>(positions.size()), kVPackPosition0, kVPackStorageHeap));
  for (size_t v = 0; v < positions.size(); ++v) std::memcpy(pack->vertices + v * pack->stride, &positions[v], 16);
}

TEST(NodeBounds, BoxAndSphereOverAllPacks) {
  Model m;
  CNode* n = Child(&m.root, "mesh", kIdentity);
  n->m_vpack = n->NewVPacks(3);
  n->m_vpackindex = n->NewVPackIndex(3);
  n->m_vpackcount = 3;
  PutPositions(&n->m_vpack[0], {{-1, 0, 0, 1}, {1, 2, 0, 1}});
  PutPositions(&n->m_vpack[1], {{0, -2, 2, 1}});
  // The third pack has no vertices and adds nothing.
  EXPECT_EQ(n->CalcBounds(), 1);
  ExpectVec(n->m_bboxmin, Vec4{-1, -2, 0, 1});
  ExpectVec(n->m_bboxmax, Vec4{1, 2, 2, 1});
  ExpectVec(n->m_bsphere, Vec4{0, 0, 1, std::sqrt(4.0f + 16.0f + 4.0f) * 0.5f});
  // A count of -1 leaves the node as it was.
  const int32_t packs = n->m_vpackcount;
  n->m_vpackcount = -1;
  n->m_bboxmin = Vec4{5, 5, 5, 5};
  n->CalcBounds();
  EXPECT_EQ(n->m_bboxmin.x, 5.0f);
  n->m_vpackcount = packs;
  for (int32_t p = 0; p < packs; ++p) n->m_vpack[p].Release();
  MemFree(n->m_vpack);
  MemFree(n->m_vpackindex);
  n->m_vpack = nullptr;
  n->m_vpackindex = nullptr;
  n->m_vpackcount = 0;
  EXPECT_EQ(n->NewVPacks(0), nullptr);
  EXPECT_EQ(n->NewVPackIndex(-1), nullptr);
}

TEST(TextureNumbers, MaterialNameSelectsTheDrawPacks) {
  Model m;
  CNode* face = Child(&m.root, "face", kIdentity);
  face->m_material = static_cast<ModelMaterial*>(MemAlloc(2 * sizeof(ModelMaterial)));
  face->m_materialcount = 2;
  for (int32_t i = 0; i < 2; ++i) face->m_material[i].Init();
  std::snprintf(face->m_material[0].name, kMaterialNameBytes, "skin");
  std::snprintf(face->m_material[1].name, kMaterialNameBytes, "eye");
  VPackTexEntry textures[3][2] = {};
  VPackDrawPack packs[3];
  const int16_t materials[3] = {1, 0, 1};
  for (int32_t d = 0; d < 3; ++d) {
    packs[d].material = materials[d];
    packs[d].texcount = 2;
    packs[d].textures = textures[d];
  }
  GiveMesh(face, 3);
  face->m_vpackset->m_drawpacks = packs;
  EXPECT_EQ(SetTextureNo(&m.root, "EYE", 77, 1), 1);
  EXPECT_EQ(textures[0][1].slot, 77);
  EXPECT_EQ(textures[2][1].slot, 77);
  EXPECT_EQ(textures[1][1].slot, 0);
  EXPECT_EQ(textures[0][0].slot, 0);
  const std::string log = CaptureStdout([&] { SetTextureNo(&m.root, "skin", 5, 2); });
  EXPECT_NE(log.find("SetTextureNo hen"), std::string::npos);
  EXPECT_EQ(textures[1][0].slot, 0);
  face->m_vpackset->m_drawpacks = nullptr;
}

}  // namespace
