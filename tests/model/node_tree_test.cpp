#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "model/model_fixture.h"
#include "model/skin_bind.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "support/capture.h"

namespace node_tree_test {
namespace {

using modeltest::ExpectVec;

TEST(NodeTree, InitValues) {
  modeltest::ContextScope context;
  CNode n;
  EXPECT_STREQ(n.m_name, "root");
  EXPECT_EQ(n.m_worldmatrix.m[12], 10000.0f);
  EXPECT_EQ(n.m_alpha, 30);
  EXPECT_EQ(n.m_drawgroup, 255);
  EXPECT_EQ(n.m_lightflags, 0xe0);
  EXPECT_EQ(n.m_camera[1], 45);
  EXPECT_FLOAT_EQ(n.m_info1, 3.84f);
  ExpectVec(n.m_basepos, Vec4{0, 0, 0, -1e8f});
  ExpectVec(n.m_leadscale, Vec4{1, 1, 1, 0});
  ExpectVec(n.m_lightparam, Vec4{0, 45, 0, 0});
  EXPECT_EQ(n.m_aimpoint, &context.ctx->settings.aimPoint);
  EXPECT_EQ(n.m_trackhints.ptr[2], n.m_trackhints.pairs[2]);
}

// root: a(Knee, knee(2)...) built for the look-up cases.
class Tree : public testing::Test {
 protected:
  void SetUp() override {
    a = m.root.AddChild("Bone_Hip");
    b = a->AddChild("Bone_Knee");
    c = m.root.AddChild("Mesh_body");
    d = c->AddChild("bone_knee(x)");
  }

 public:
  modeltest::Model m;
  CNode *a, *b, *c, *d;
};

TEST_F(Tree, LookUpByNamePrefixCounterAndCase) {
  struct Case {
    const char* name;
    bool prefix;
    int32_t counter;  // -1: no counter
    CNode* Tree::*want;
  };
  CNode* Tree::*none = nullptr;
  const Case cases[] = {
      {"bone_knee", false, -1, &Tree::b},       {"BONE_KNEE", false, 0, &Tree::b},
      {"bone_knee", false, 1, none},             {"bone_knee", true, 0, &Tree::b},
      {"Bone_Knee", true, 1, &Tree::d},          {"bone_", true, 2, &Tree::d},
      {"bone_", true, 3, none},                  {"", false, -1, none},
      {"mesh_", true, -1, &Tree::c},             {"", true, -1, nullptr},
  };
  for (const Case& k : cases) {
    int32_t counter = k.counter;
    CNode* got = k.prefix ? m.root.FindNodePrefix(k.name, k.counter < 0 ? nullptr : &counter)
                          : m.root.FindNode(k.name, k.counter < 0 ? nullptr : &counter);
    if (k.name[0] == '\0' && k.prefix) {
      EXPECT_EQ(got, &m.root);  // an empty prefix matches the first node
      continue;
    }
    CNode* want = k.want ? this->*k.want : nullptr;
    EXPECT_EQ(got, want) << k.name << " prefix " << k.prefix << " counter " << k.counter;
  }
  // Two nodes of one name in different case: the counter picks them in depth-first order.
  CNode* e = c->AddChild("e");
  e->Rename("BONE_KNEE");
  int32_t counter = 1;
  EXPECT_EQ(m.root.FindNode("bone_knee", &counter), e);
  counter = 0;
  EXPECT_EQ(m.root.FindNode("bone_knee", &counter), b);
  e->Rename("e");
  EXPECT_EQ(b->GetRoot(), &m.root);
  EXPECT_TRUE(m.root.Contains(d));
  EXPECT_FALSE(a->Contains(d));
  EXPECT_TRUE(d->IsUnder(c));
  EXPECT_FALSE(d->IsUnder(a));
  b->m_flags |= kNodeSwingChain;
  a->m_flags |= kNodeSwingChain;
  CNode* tip = b->AddChild("tip");
  EXPECT_EQ(tip->GetSwingRoot(), a);  // climbs while the parent is a chain member
  EXPECT_EQ(m.root.GetTreeWorkSize(), 4 * 7);
}

TEST_F(Tree, AddedChildrenGetUniqueNamesAndAreCapped) {
  CNode* first = m.root.AddChild(nullptr);
  CNode* second = m.root.AddChild("");
  CNode* third = d->AddChild("none");
  EXPECT_STREQ(first->m_name, "none");
  EXPECT_STREQ(second->m_name, "none(1)");
  EXPECT_STREQ(third->m_name, "none(2)");  // unique across the whole model
  EXPECT_STREQ(m.root.AddChild("Mesh_Body")->m_name, "Mesh_Body(1)");
  EXPECT_EQ(first->m_flags, kNodeAdded);
  EXPECT_EQ(first->m_rendertype, 8);
  std::snprintf(m.root.m_folder, sizeof(m.root.m_folder), "%s", "motions");
  EXPECT_STREQ(m.root.AddChild("x")->m_folder, "motions");

  CNode parent;
  for (int32_t i = 0; i < kNodeMaxChildren; ++i) ASSERT_NE(parent.AddChild("k"), nullptr) << i;
  EXPECT_STREQ(parent.m_children[63]->m_name, "k(63)");
  EXPECT_EQ(parent.AddChild("k"), nullptr);
  EXPECT_EQ(parent.m_childcount, kNodeMaxChildren);
  parent.Release(0);
  EXPECT_EQ(parent.m_childcount, 0);
}

TEST_F(Tree, LongNamesAreCutToTheField) {
  const std::string longName(100, 'n');
  CNode* x = m.root.AddChild(longName.c_str());
  EXPECT_EQ(std::string(x->m_name), longName.substr(0, 63));
  // A second one: the number still fits, the name gives way.
  CNode* y = m.root.AddChild(longName.c_str());
  EXPECT_EQ(std::string(y->m_name), longName.substr(0, 60) + "(1)");
  // Renaming cuts, and so do the skin's 64-byte names.
  auto* skin = static_cast<CSkinBind*>(MemAlloc(sizeof(CSkinBind)));
  std::memset(skin, 0, sizeof(*skin));
  char names[2][kSkinNameBytes] = {"BONE_HIP", "other"};
  char* nameList[2] = {names[0], names[1]};
  skin->m_names = nameList;
  skin->m_slotcount = 2;
  std::snprintf(skin->m_rootname, kSkinNameBytes, "%s", "bone_hip");
  c->m_skin = skin;
  EXPECT_EQ(a->Rename(longName.c_str()), 0);
  EXPECT_EQ(std::string(a->m_name), longName.substr(0, 63));
  EXPECT_EQ(std::string(names[0]), longName.substr(0, 63));
  EXPECT_EQ(std::string(skin->m_rootname), longName.substr(0, 63));
  EXPECT_STREQ(names[1], "other");
  skin->m_names = nullptr;  // the lists are the test's
  skin->m_nobones = 1;      // a short record: no bone block to free
}

TEST_F(Tree, FlagAndStateWalks) {
  struct Case {
    uint32_t mask, want;
  };
  const Case cases[] = {{0xffffffffu, 0x5}, {0x4, 0x4 | 0x2}, {0, 0x2}};
  for (const Case& k : cases) {
    b->m_flags = 0x5;
    m.root.BackupFlags();
    b->m_flags = 0x2;
    m.root.RestoreFlags(k.mask);
    EXPECT_EQ(b->m_flags, k.want) << std::hex << k.mask;
  }
  b->m_state = kStateFrozen | 0x1;
  m.root.BackupState();
  b->m_state = 0x8;
  m.root.RestoreFrozen();
  EXPECT_EQ(b->m_state, kStateFrozen | 0x8);
  m.root.SetState(0x10);
  m.root.ClearState(0x8);
  EXPECT_EQ(b->m_state, kStateFrozen | 0x10);
  EXPECT_EQ(m.root.m_state, 0x10u);
  m.root.ClearFlags(0x40);
  EXPECT_EQ(c->m_flags, 0u);
  int owner = 0;
  a->SetOwner(&owner);
  EXPECT_EQ(b->m_owner, &owner);
  EXPECT_EQ(c->m_owner, nullptr);
}

TEST_F(Tree, BoundsOfTheTree) {
  Vec4 box[2];
  CNode single;
  single.m_worldmatrix = IdentityMatrix;
  GetNodeTreeBounds(&single, box, 0);
  ExpectVec(box[0], Vec4{0, 0, 0, 0});
  ExpectVec(box[1], Vec4{0, 0, 0, 0});
  GetNodeTreeBounds(nullptr, box, 0);
  EXPECT_EQ(box[0].x, 1e8f);
  EXPECT_EQ(box[1].x, -1e8f);
  // Two nodes: a unit box at the origin and one moved to x = 10.
  for (CNode* n : {&m.root, a, b, c, d}) n->m_worldmatrix = IdentityMatrix;
  b->m_bboxmin = Vec4{-1, -1, -1, 0};
  b->m_bboxmax = Vec4{1, 1, 1, 0};
  d->m_worldmatrix.m[12] = 10.0f;
  d->m_bboxmax = Vec4{2, 3, 4, 0};
  GetNodeTreeBounds(&m.root, box, 0);
  ExpectVec(box[0], Vec4{-1, -1, -1, 0});
  ExpectVec(box[1], Vec4{12, 3, 4, 0});

  // Mode 1 on a root with lists: listed drawable or hidden nodes with geometry, children not
  // visited.
  auto** list = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * 3));
  list[0] = b;  // no geometry
  list[1] = d;  // a sphere volume: a hidden node
  list[2] = c;  // a bone, and no hidden node
  d->m_flags |= 0x400;
  c->m_isbone = 1;
  c->m_worldmatrix.m[12] = -50.0f;
  m.root.m_collnodes = list;
  m.root.m_collnodecount = 3;
  m.root.m_haslists = 1;
  GetNodeTreeBounds(&m.root, box, 1);
  ExpectVec(box[0], Vec4{10, 0, 0, 0});
  ExpectVec(box[1], Vec4{12, 3, 4, 0});
}

TEST(NodeTree, HiddenNodesByNameAndFlags) {
  struct Case {
    const char* name;
    uint32_t flags, backup;
    bool hidden;
  };
  const Case cases[] = {{"CA_wall", 0, 0, true},   {"ca_wall", 0, 0, false}, {"CDL01_CSfloor", 0, 0, true},
                        {"CDL", 0, 0, false},      {"OvF0000CT", 0, 0, true}, {"body", 0x100, 0, true},
                        {"body", 0x20, 0x4, true}, {"body", 0x20, 0, false}};
  for (const Case& c : cases) {
    CNode n;
    std::snprintf(n.m_name, kNodeNameBytes, "%s", c.name);
    n.m_flags = c.flags;
    n.m_flagsbackup = c.backup;
    EXPECT_EQ(n.IsHiddenNode(), c.hidden) << c.name;
  }
}

TEST_F(Tree, ReserveChildrenKeepsEntriesAndNames) {
  CNode n;
  ASSERT_TRUE(n.ReserveChildren(2, true));
  std::snprintf(n.m_childnames[1], kNodeNameBytes, "%s", "second");
  n.m_children[0] = n.m_children[1] = nullptr;
  n.m_childcount = 2;
  ASSERT_TRUE(n.ReserveChildren(5, true));
  EXPECT_EQ(n.m_childcap, 5);
  EXPECT_EQ(n.m_childcount, 2);
  EXPECT_STREQ(n.m_childnames[1], "second");
  ASSERT_TRUE(n.ReserveChildren(0, false));
  EXPECT_EQ(n.m_children, nullptr);
  EXPECT_EQ(n.m_childnames, nullptr);
  EXPECT_EQ(n.m_childcount, 0);
}

TEST_F(Tree, ReleaseFreesOwnedDataAndKeepsTheParent) {
  // Everything a node may own, as heap blocks; AddressSanitizer reports any left behind.
  b->m_matrixhist = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * kNodeHistory));
  auto** lists = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * 6));
  m.root.m_collnodes = nullptr;
  m.root.m_meshnodes = lists;
  m.root.m_nodelist = lists + 3;
  m.root.m_haslists = 1;
  CNodeAnim* anim = modeltest::NewAnim();
  modeltest::Fill(&anim->tracks[kTrackPos], {{0, {1, 0, 0, 0}}, {4, {2, 0, 0, 0}}});
  modeltest::GiveAnim(b, anim);
  b->m_plugtag[3] = 99;
  b->m_plugdata[3] = MemAlloc(16);
  auto* skin = static_cast<CSkinBind*>(MemAlloc(sizeof(CSkinBind)));
  std::memset(skin, 0, sizeof(*skin));
  skin->m_bonematrices = MemAlloc(232 * 68);
  d->m_skin = skin;
  d->m_matanimid = static_cast<int32_t*>(MemAlloc(4));
  *d->m_matanimid = -1;  // not cached
  d->m_matanim = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * 2));
  d->m_matanimcount = 2;
  d->m_cdl = MemAlloc(8);
  c->m_vpackset = new (MemAlloc(sizeof(VPackSet))) VPackSet();
  c->m_vpack = static_cast<CVPackV100*>(MemAlloc(sizeof(CVPackV100)));
  c->m_vpack->Init();
  ASSERT_TRUE(c->m_vpack->Create(4, 0x1, kVPackStorageHeap));
  c->m_vpackindex = static_cast<VPackIndex*>(MemAlloc(sizeof(VPackIndex)));
  c->m_vpackindex->Init();
  ASSERT_TRUE(c->m_vpackindex->Alloc(6, 0));
  c->m_vpackcount = 1;

  CNode* keep = a;
  const std::string log = CaptureStdout([&] { a->Release(0); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(a, keep);
  EXPECT_EQ(a->m_parent, &m.root);
  EXPECT_EQ(a->m_childcount, 0);
  EXPECT_STREQ(a->m_name, "root");

  // Misses are logged and release goes on.
  MemFree(c->m_vpackset);  // as if a set had never been made
  c->m_vpackset = nullptr;
  c->m_matanimcount = 3;
  const std::string misses = CaptureStdout([&] { m.root.Release(0); });
  EXPECT_NE(misses.find("Release miss O : Mesh_body("), std::string::npos) << misses;
  EXPECT_NE(misses.find("Release miss\n"), std::string::npos) << misses;
  EXPECT_EQ(m.root.m_haslists, 0);
  EXPECT_EQ(m.root.m_nodelist, nullptr);
}

}  // namespace
}  // namespace node_tree_test
