#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "support/capture.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

namespace {

std::vector<CNode*> PoolNodes() {
  std::vector<CNode*> nodes;
  for (int32_t i = 0; i < CharAtariCount(); ++i) nodes.push_back(CharAtariAt(i)->node);
  return nodes;
}

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(CharAtariPool, RebuildAddsChildrenFirstWithVolumeBits) {
  PoolScope scope;
  Chara a;
  CNode* body = a.Add("body");
  CNode* arm = body->AddChild("arm");
  CNode* plain = a.Add("plain");  // no volume kind: no shape
  CNode* solid = a.Add("solid");
  MakeSphere(body, 1.0f, 0x80);
  MakeBox(arm, Vec4{-1, -1, -1, 1}, Vec4{1, 1, 1, 1}, 0x100);
  MakeCylinder(solid, 1.0f, 0.0f, 2.0f, 0x80 | 0x100);
  solid->m_flags2 |= kNodeSolidContact;
  (void)plain;
  CharAtariRebuild(&a.c, 0x0011);

  ASSERT_EQ(a.c.m_ownShapeCount, 3);
  EXPECT_EQ(PoolNodes(), (std::vector<CNode*>{arm, body, solid}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a.c.m_ownShapes[i], CharAtariAt(i));
  EXPECT_EQ(CharAtariAt(0)->flags, 0x0011u | 0x200u);            // node 0x100 -> hurtbox
  EXPECT_EQ(CharAtariAt(1)->flags, 0x0011u | 0x100u);            // node 0x80 -> body
  EXPECT_EQ(CharAtariAt(2)->flags, 0x0001u | 0x0300u | 0x2020u);  // solid: no pushable
  EXPECT_EQ(CharAtariAt(2)->factors[7], 1.0f);
  EXPECT_EQ(CharAtariAt(0)->owner, &a.c);
}

TEST(CharAtariPool, TreeWithoutVolumesHasNoOwnShapes) {
  PoolScope scope;
  Chara a;
  a.Add("a")->AddChild("b");
  CharAtariRebuild(&a.c, 0x11);
  EXPECT_EQ(a.c.m_ownShapeCount, 0);
  EXPECT_EQ(a.c.m_ownShapes, nullptr);
  EXPECT_EQ(CharAtariCount(), 0);
}

TEST(CharAtariPool, FullPoolRefusesEveryVolumeNodeOnce) {
  PoolScope scope;
  Chara filler;
  CNode* n = filler.Add("n");
  MakeSphere(n, 1.0f);
  for (int32_t i = 0; i < kCharAtariMaxLive; ++i) CharAtariAdd(&filler.c, n, 0x11);
  ASSERT_EQ(CharAtariCount(), kCharAtariMaxLive);

  Chara late;
  MakeSphere(late.Add("a"), 1.0f);
  MakeBox(late.Add("b"), Vec4{0, 0, 0, 1}, Vec4{1, 1, 1, 1});
  const std::string log = CaptureStdout([&] { CharAtariRebuild(&late.c, 0x11); });
  EXPECT_EQ(Count(log, "AtariMaxOver"), 2u);
  EXPECT_EQ(Count(log, "yabeeee"), 0u);
  EXPECT_EQ(late.c.m_ownShapeCount, 0);
  EXPECT_EQ(late.c.m_ownShapes, nullptr);
  EXPECT_EQ(CharAtariCount(), kCharAtariMaxLive);
}

TEST(CharAtariPool, RemovingAnOwnerKeepsTheOthersInOrder) {
  PoolScope scope;
  Chara a, b, c;
  for (Chara* ch : {&a, &b, &c}) {
    MakeSphere(ch->Add("s"), 1.0f);
    MakeBox(ch->Add("x"), Vec4{0, 0, 0, 1}, Vec4{1, 1, 1, 1});
  }
  CharAtariRebuild(&a.c, 0x11);
  CharAtariRebuild(&b.c, 0x11);
  CharAtariRebuild(&c.c, 0x11);
  std::vector<CNode*> expect = PoolNodes();
  expect.erase(expect.begin() + 2, expect.begin() + 4);
  CharAtariRemoveOwner(&b.c);
  EXPECT_EQ(PoolNodes(), expect);
  EXPECT_EQ(b.c.m_ownShapeCount, 0);
  EXPECT_EQ(b.c.m_ownShapes, nullptr);
  // A shape not in the pool changes nothing.
  CharAtariShape stray{};
  CharAtariRemove(&stray);
  EXPECT_EQ(PoolNodes(), expect);
}

TEST(CharAtariPool, FlagRules) {
  struct Case {
    const char* what;
    uint32_t node2;     // second node flag word
    uint32_t rebuild;   // rebuild flags
    void (*op)(CCharMgr*);
    uint32_t expect;    // shape flags without the body bit
  };
  const Case cases[] = {
      {"set solid clears pushable, sets exclusive", 0x1, 0x0011,
       [](CCharMgr* c) { CharAtariSetFlags(c, 0x0020); }, 0x2031 & ~0x0010u},
      {"own set keeps pushable", 0x1, 0x0011, [](CCharMgr* c) { CharAtariSetOwnFlags(c, 0x0020); }, 0x0031},
      {"any set re-applies the solid rule", 0x1, 0x0011,
       [](CCharMgr* c) {
         CharAtariSetOwnFlags(c, 0x0020);
         CharAtariSetFlags(c, 0x1000);
       },
       0x3021},
      {"solid node whatever the flags", 0x101, 0x0811, [](CCharMgr*) {}, 0x2821},
      {"clear", 0x1, 0x0811, [](CCharMgr* c) { CharAtariClearFlags(c, 0x0800); }, 0x0011},
      {"flag word replaced by 0 is inert", 0x1, 0x0011,
       [](CCharMgr* c) {
         CharAtariClearOwnFlags(c, 0xffffffffu);
         CharAtariSetOwnFlags(c, 0);
       },
       0x0000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PoolScope scope;
    Chara a;
    CNode* n = a.Add("n");
    MakeSphere(n, 1.0f, 0);
    n->m_flags2 = k.node2;
    CharAtariRebuild(&a.c, k.rebuild);
    k.op(&a.c);
    ASSERT_EQ(a.c.m_ownShapeCount, 1);
    EXPECT_EQ(a.c.m_ownShapes[0]->flags, k.expect);
  }
}

TEST(CharAtariPool, PartFlagsTouchOnlyThatNodeOfThatOwner) {
  PoolScope scope;
  Chara a, b;
  CNode* an = a.Add("n");
  CNode* am = a.Add("m");
  MakeSphere(an, 1.0f, 0);
  MakeSphere(am, 1.0f, 0);
  MakeSphere(b.Add("n"), 1.0f, 0);
  CharAtariRebuild(&a.c, 0x11);
  CharAtariRebuild(&b.c, 0x11);
  CharAtariSetPartFlags(&a.c, an, 0x0400);
  CharAtariSetPartFlags(&b.c, an, 0x1000);  // not b's node
  EXPECT_EQ(CharAtariAt(0)->flags, 0x0411u);
  EXPECT_EQ(CharAtariAt(1)->flags, 0x0011u);
  EXPECT_EQ(CharAtariAt(2)->flags, 0x0011u);
  CharAtariClearPartFlags(&a.c, an, 0x0401);
  EXPECT_EQ(CharAtariAt(0)->flags, 0x0010u);
}
