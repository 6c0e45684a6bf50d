#include <gtest/gtest.h>

#include <cstdio>

#include "model/model_fixture.h"

namespace pose_blend_test {
namespace {

using modeltest::ExpectRotation;
using modeltest::ExpectVec;

// One node with a capture at the origin and an animated pose at x = 10, turned 1 radian about z,
// scale 3, colour from 0 to 1.
void Pose(CNode* n, float rate, int32_t mode) {
  n->m_blendrate = rate;
  n->m_blendmode = mode;
  n->m_savepos = Vec4{0, 0, 0, 0};
  n->m_saverot = Vec4{0, 0, 0, 1};
  n->m_savescale = Vec4{1, 1, 1, 0};
  n->m_savecolor = Vec4{0, 0, 0, 0};
  n->m_savecoloradd = Vec4{0, 0, 0, 0};
  n->m_pos = Vec4{10, 0, 0, 0};
  n->m_rot = modeltest::AxisQuat(0, 0, 1, 1.0f);
  n->m_scale = Vec4{3, 3, 3, 0};
  n->m_color = Vec4{1, 1, 1, 1};
  n->m_coloradd = Vec4{1, 1, 1, 1};
  n->m_state = kStateFinal;
}

TEST(BlendPose, RateFactorAndModeGiveThePose) {
  struct Case {
    const char* what;
    float rate, factor;
    int32_t mode;
    float x, angle, scale, color;
    bool finalCleared;
  };
  const Case cases[] = {
      {"half way", 0.5f, 1.0f, 0, 5.0f, 0.5f, 2.0f, 0.5f, true},
      {"rate 2 x factor 0.5: pure animation", 2.0f, 0.5f, 0, 10.0f, 1.0f, 3.0f, 1.0f, false},
      {"factor 0: the capture, colours as animated", 1.0f, 0.0f, 0, 0.0f, 0.0f, 1.0f, 1.0f, false},
      {"rate 0 takes no part", 0.0f, 1.0f, 0, 10.0f, 1.0f, 3.0f, 1.0f, false},
      // Relative to rest (identity, scale 1): the animation's change added to the capture.
      {"relative full", 1.0f, 1.0f, 1, 10.0f, 1.0f, 3.0f, 1.0f, true},
      {"relative quarter", 1.0f, 0.25f, 1, 2.5f, 0.25f, 1.5f, 0.25f, true},
  };
  for (const Case& c : cases) {
    CNode n;
    Pose(&n, c.rate, c.mode);
    n.BlendPose(c.factor, false, false);
    EXPECT_NEAR(n.m_pos.x, c.x, 1e-4f) << c.what;
    ExpectRotation(n.m_rot, modeltest::AxisQuat(0, 0, 1, c.angle));
    EXPECT_NEAR(n.m_scale.x, c.scale, 1e-4f) << c.what;
    EXPECT_NEAR(n.m_color.x, c.color, 1e-4f) << c.what;
    EXPECT_EQ((n.m_state & kStateFinal) == 0, c.finalCleared) << c.what;
  }
}

TEST(BlendPose, RelativeModeAgainstAMovedRest) {
  // The animation equals the rest pose: full blend gives back the capture.
  CNode n;
  Pose(&n, 1.0f, 1);
  n.m_restpos = n.m_pos;
  n.m_restrot = n.m_rot;
  n.m_restscale = n.m_scale;
  n.m_savepos = Vec4{1, 2, 3, 0};
  n.m_saverot = modeltest::AxisQuat(1, 0, 0, 0.4f);
  n.m_savescale = Vec4{2, 2, 2, 0};
  n.BlendPose(1.0f, false, false);
  ExpectVec(n.m_pos, Vec4{1, 2, 3, 0});
  ExpectRotation(n.m_rot, n.m_saverot);
  ExpectVec(n.m_scale, Vec4{2, 2, 2, 0});
  // A rest scale of 0 takes the captured scale.
  Pose(&n, 1.0f, 1);
  n.m_restscale = Vec4{0, 1, 1, 0};
  n.m_savescale = Vec4{4, 1, 1, 0};
  n.BlendPose(0.5f, false, false);
  EXPECT_EQ(n.m_scale.x, 4.0f);
  EXPECT_NEAR(n.m_scale.y, 2.0f, 1e-5f);
}

TEST(BlendPose, HeldNodesAreSkippedAndRecursionAndListsReachChildren) {
  modeltest::Model m;
  CNode* a = m.root.AddChild("a");
  CNode* b = a->AddChild("b");
  for (CNode* n : {&m.root, a, b}) Pose(n, 1.0f, 0);
  a->m_state |= kStateFrozen;
  m.root.BlendPose(0.5f, true, false);
  EXPECT_NEAR(m.root.m_pos.x, 5.0f, 1e-5f);
  EXPECT_EQ(a->m_pos.x, 10.0f);
  EXPECT_NEAR(b->m_pos.x, 5.0f, 1e-5f);
  m.root.BlendPose(0.5f, false, false);  // only the root
  EXPECT_NEAR(b->m_pos.x, 5.0f, 1e-5f);
  CNode* list[2] = {&m.root, b};
  m.root.m_nodelist = list;
  m.root.m_nodelistcount = 2;
  m.root.m_haslists = 1;
  m.root.BlendPose(0.5f, false, true);
  EXPECT_NEAR(b->m_pos.x, 2.5f, 1e-5f);
  m.root.m_nodelist = nullptr;
  m.root.m_haslists = 0;
}

TEST(SavePose, CapturesBlendingNodesOnly) {
  modeltest::Model m;
  CNode* a = m.root.AddChild("a");
  a->m_blendrate = 1.0f;
  a->m_pos = Vec4{1, 2, 3, 4};
  a->m_frame = 12.0f;
  m.root.m_pos = Vec4{9, 9, 9, 9};
  m.root.SavePose();
  ExpectVec(a->m_savepos, Vec4{1, 2, 3, 4});
  EXPECT_EQ(a->m_saveframe, 12.0f);
  ExpectVec(m.root.m_savepos, Vec4{0, 0, 0, 0});
  m.root.SetBlendRate(0.25f);
  m.root.SetBlendMode(1);
  EXPECT_EQ(a->m_blendrate, 0.25f);
  EXPECT_EQ(a->m_blendmode, 1);
  a->m_state = kStateFinal | 0x8;
  a->m_color = Vec4{0, 0, 0, 0};
  EXPECT_EQ(m.root.ResetColor(), 1);
  EXPECT_EQ(a->m_state, 0x8u);
  ExpectVec(a->m_color, Vec4{1, 1, 1, 1});
}

TEST(CopyPoseByName, MatchesColonAndBonePrefixedNames) {
  modeltest::Model to, from;
  std::snprintf(to.root.m_name, kNodeNameBytes, "%s", "body");
  CNode* toArm = to.root.AddChild("Bone_arm");
  CNode* toHand = toArm->AddChild("hand");
  CNode* toTail = to.root.AddChild("tail");
  CNode* fromArm = from.root.AddChild("rig:arm");
  CNode* fromHand = fromArm->AddChild("x:y:hand");
  from.root.AddChild("Tail");  // keys compare exactly: no match
  fromArm->m_pos = Vec4{1, 0, 0, 0};
  fromArm->m_frame = 7.0f;
  fromHand->m_rot = modeltest::AxisQuat(0, 1, 0, 0.5f);
  fromHand->m_color = Vec4{0.5f, 0.5f, 0.5f, 1};
  from.root.m_scale = Vec4{2, 2, 2, 0};
  to.root.CopyPoseByName(&from.root);
  ExpectVec(to.root.m_scale, Vec4{2, 2, 2, 0});
  ExpectVec(toArm->m_pos, Vec4{1, 0, 0, 0});
  EXPECT_EQ(toArm->m_frame, 7.0f);
  ExpectVec(toHand->m_rot, fromHand->m_rot);
  ExpectVec(toHand->m_color, Vec4{0.5f, 0.5f, 0.5f, 1});
  ExpectVec(toTail->m_pos, Vec4{0, 0, 0, 0});
}

}  // namespace
}  // namespace pose_blend_test
