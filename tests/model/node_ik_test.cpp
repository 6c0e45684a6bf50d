// IK controllers: two-bone reach, swing sag, look-at turning speeds, resets.
#include "model/node_ik.h"

#include "model/matrix_fixture.h"

using namespace modeltest;

namespace {

class Ik : public testing::Test {
 protected:
  ContextScope context;
  Matrix44 identity = Translation(0, 0, 0);

  void Frame(Model& model) { MatrixFrame(&model.root, identity); }
};

void OpenLimits(CNodeIK* ik) {
  ik->minAngle = Vec4{-3.1f, -3.1f, -3.1f, 0};
  ik->maxAngle = Vec4{3.1f, 3.1f, 3.1f, 0};
}

// Out of reach, and the two cases without an elbow candidate: the limb points straight at
// the target.
TEST_F(Ik, TwoBoneWithoutElbowAimsStraight) {
  struct Case {
    const char* name;
    float r1, r2;
    Vec4 target;
  } cases[] = {
      {"out of reach", 1, 1, {10, 3, 4, 0}},
      {"no horizontal distance", 1, 2, {0, 0, 1.5f, 0}},
      {"negative discriminant", 1, 2, {0.5f, 0, 1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Model model;
    CNode* upper = Child(&model.root, "upper", identity);
    CNode* lower = Child(upper, "lower", Translation(k.r1, 0, 0));
    CNode* end = Child(lower, "end", Translation(k.r2, 0, 0));
    upper->m_flags |= kNodeTwoBone;
    model.root.SetupMatrix(0);
    upper->CreateIK();
    OpenLimits(upper->m_swing);
    Frame(model);  // set-up frame
    ASSERT_EQ(upper->m_swing->state, 1);
    EXPECT_NEAR(upper->m_swing->vecC.x, k.r1, 1e-6f);
    EXPECT_NEAR(upper->m_swing->vecC.y, k.r2, 1e-6f);
    ASSERT_TRUE(lower->m_flags & kNodeAim);
    ASSERT_NE(lower->m_swing, nullptr);
    OpenLimits(lower->m_swing);
    upper->m_swing->vecA = k.target;
    Frame(model);
    Frame(model);
    Vec4 dir = k.target;
    Vec3Normalize(&dir);
    const Vec4 elbow = Position(lower->m_worldmatrix);
    ExpectVec(elbow, Vec4{dir.x * k.r1, dir.y * k.r1, dir.z * k.r1, 0});
    ExpectVec(Position(end->m_worldmatrix),
              Vec4{dir.x * (k.r1 + k.r2), dir.y * (k.r1 + k.r2), dir.z * (k.r1 + k.r2), 0});
  }
}

TEST_F(Ik, TwoBoneInReachBendsTheElbow) {
  Model model;
  CNode* upper = Child(&model.root, "upper", identity);
  CNode* lower = Child(upper, "lower", Translation(1, 0, 0));
  Child(lower, "end", Translation(1, 0, 0));
  upper->m_flags |= kNodeTwoBone;
  model.root.SetupMatrix(0);
  upper->CreateIK();
  OpenLimits(upper->m_swing);
  Frame(model);
  OpenLimits(lower->m_swing);
  upper->m_swing->vecA = Vec4{1.2f, 0.5f, 0, 0};
  Frame(model);
  const Vec4 elbow = Position(lower->m_worldmatrix);
  // The elbow stays on the first bone's sphere and leaves the straight line.
  EXPECT_NEAR(Vec3Length(&elbow), 1.0f, 1e-4f);
  EXPECT_GT(std::fabs(elbow.x * 0.5f - elbow.y * 1.2f), 0.1f);
  for (float f : {elbow.x, elbow.y, elbow.z}) EXPECT_FALSE(std::isnan(f));
}

// No motion: without gravity the tip settles where it hangs at rest; with it the tip sags.
TEST_F(Ik, SwingSag) {
  for (bool weightless : {true, false}) {
    SCOPED_TRACE(weightless ? "no gravity" : "gravity");
    Model model;
    CNode* hair = Child(&model.root, "hair", identity);
    CNode* tip = Child(hair, "tip", Translation(1, 0, 0));
    hair->m_flags |= kNodeSwingChain | (weightless ? kNodeSwingNoGravity : 0);
    model.root.SetupMatrix(0);
    model.root.BindBones(nullptr, nullptr, nullptr);  // the swing flag makes the record
    ASSERT_NE(hair->m_swing, nullptr);
    EXPECT_EQ(hair->m_swing->chainRoot, hair);
    float lowest = 0.0f;
    for (int32_t f = 0; f < 300; ++f) {
      Frame(model);
      lowest = std::fmin(lowest, tip->m_worldmatrix.m[14]);
    }
    if (weightless) {
      ExpectPosition(tip->m_worldmatrix, 1, 0, 0, 1e-3f);
      EXPECT_GT(lowest, -1e-3f);
    } else {
      EXPECT_LT(tip->m_worldmatrix.m[14], -0.02f);
      EXPECT_NEAR(Vec3Length(&(const Vec4&)Position(tip->m_worldmatrix)), 1.0f, 1e-4f);
    }
  }
}

TEST_F(Ik, SwingPartnerPushesTheTip) {
  Model model;
  CNode* hair = Child(&model.root, "hair", identity);
  Child(hair, "tip", Translation(1, 0, 0));
  CNode* body = Child(&model.root, "body", identity);
  hair->m_flags |= kNodeSwingChain | kNodeSwingNoGravity;
  model.root.SetupMatrix(0);
  hair->CreateIK();
  body->CreateIK();
  body->m_swing->state = 1;
  body->m_swing->vecA = Vec4{1.2f, 0, 0, 0};  // just beside the tip
  body->m_bsphere.w = 2.0f;
  hair->m_swing->partners[0] = body;
  hair->m_swing->partnerCount = 9;  // more than the table holds: only its entries count
  Frame(model);  // set-up
  Frame(model);
  // Pushed away from the partner along -x.
  EXPECT_LT(hair->m_swing->vecB.x, 0.0f);
}

TEST_F(Ik, LookAtTurnsWithGrowingSpeedAndReturns) {
  Model model;
  CNode* head = Child(&model.root, "head", identity);
  Vec4 point{0, 1, 1, 0};  // 45 degrees above the node's y axis
  head->m_aimpoint = &point;
  head->m_flags |= kNodeLookAt;
  model.root.BindBones(nullptr, nullptr, nullptr);  // the look-at flag makes the record
  model.root.SetupMatrix(0);
  Frame(model);  // set up and tracking at once
  CNodeIK* ik = head->m_swing;
  ASSERT_NE(ik, nullptr);
  EXPECT_EQ(ik->state, 1);
  float expectAngle = 0.0f;
  float speed = 0.0f;
  for (int32_t f = 0; f < 3; ++f) {
    speed += 0.15f;
    expectAngle -= speed * 0.12566371f;
    if (f > 0) Frame(model);
    EXPECT_NEAR(ik->vecA.y, speed, 1e-5f);
    EXPECT_NEAR(ik->vecC.y, expectAngle, 1e-5f);
  }
  // The node's y axis has turned towards the point (x rotation by a negative angle).
  EXPECT_GT(head->m_worldmatrix.m[6], 0.0f);

  // Returning: both angles go back to 0, the speed grows by 0.15 per frame up to 3.
  ik->state = 2;
  ik->vecA.y = 0;
  ik->vecC = Vec4{0.0f, 6.0f, 0, 0};
  float last = 0.0f;
  int32_t frames = 0;
  while (ik->vecC.y > 0.0f && frames < 200) {
    Frame(model);
    ++frames;
    if (ik->vecC.y > 0.0f) {
      EXPECT_NEAR(ik->vecA.y, std::fmin(last + 0.15f, 3.0f + 0.15f), 0.16f);
      EXPECT_GE(ik->vecA.y, last);
      last = ik->vecA.y;
    }
  }
  EXPECT_EQ(ik->vecC.y, 0.0f);
  EXPECT_GE(last, 3.0f);
  Frame(model);
  EXPECT_EQ(ik->vecA.y, 0.0f);  // at the target both speeds stop
  ExpectMatrix(head->m_matrix, identity);
}

TEST_F(Ik, ResetRecapturesAndDeleteEndsControllers) {
  Model model;
  CNode* hair = Child(&model.root, "hair", identity);
  CNode* tip = Child(hair, "tip", Translation(1, 0, 0));
  hair->m_flags |= kNodeSwingChain;
  model.root.SetupMatrix(0);
  hair->CreateIK();
  for (int32_t f = 0; f < 20; ++f) Frame(model);
  EXPECT_LT(tip->m_worldmatrix.m[14], -0.01f);  // sagging
  hair->ResetIK();
  EXPECT_EQ(hair->m_swing->state, 0);
  ExpectMatrix(hair->m_matrix, identity);
  Frame(model);
  EXPECT_EQ(hair->m_swing->state, 1);
  ExpectPosition(tip->m_worldmatrix, 1, 0, 0);  // the re-capture frame shows the rest pose

  hair->ResetIKMotion();
  ExpectVec(hair->m_swing->vecB, Vec4{1, 0, 0, 0});
  hair->DeleteIK();
  EXPECT_EQ(hair->m_swing, nullptr);
  EXPECT_FALSE(hair->m_flags & kNodeSwingChain);

  // A two-bone end takes its aim chain with it.
  CNode* upper = Child(&model.root, "upper", identity);
  CNode* lower = Child(upper, "lower", Translation(1, 0, 0));
  CNode* end = Child(lower, "end", Translation(1, 0, 0));
  upper->m_flags |= kNodeTwoBone;
  model.root.SetupMatrix(0);
  upper->CreateIK();
  Frame(model);
  Frame(model);
  ASSERT_NE(end->m_swing, nullptr);
  upper->EndTwoBoneIK();
  EXPECT_FALSE(upper->m_flags & kNodeTwoBone);
  EXPECT_EQ(lower->m_swing, nullptr);
  EXPECT_FALSE(lower->m_flags & kNodeAim);
  EXPECT_EQ(end->m_swing, nullptr);
  EXPECT_NE(upper->m_swing, nullptr);
  ExpectMatrix(upper->m_matrix, identity);
}

}  // namespace
