#include <gtest/gtest.h>

#include "model/model_fixture.h"

namespace animate_test {
namespace {

using modeltest::ExpectRotation;
using modeltest::ExpectVec;
using modeltest::Fill;

class Animate : public testing::Test {
 protected:
  // root -> arm (key animated) -> hand (no animation)
  void SetUp() override {
    arm = model.root.AddChild("arm");
    hand = arm->AddChild("hand");
    anim = modeltest::NewAnim();
    Fill(&anim->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 20, 30, 0}}});
    anim->tracks[kTrackRot].rottype = 7;
    Fill(&anim->tracks[kTrackRot], {{0, {0, 0, 0, 1}}, {10, modeltest::AxisQuat(0, 0, 1, 1.0f)}}, 0, 7);
    Fill(&anim->tracks[kTrackScale], {{0, {1, 1, 1, 0}}, {10, {3, 3, 3, 0}}});
    Fill(&anim->tracks[kTrackColor], {{0, {0, 0, 0, 0}}, {10, {2, -1, 0.5f, 1}}});
    Fill(&anim->tracks[kTrackColorAdd], {{0, {0, 0, 0, 0}}, {10, {2, -1, 0, 0}}});
    anim->m_hascolor = 1;
    anim->m_hascoloradd = 1;
    modeltest::GiveAnim(arm, anim);
  }
  modeltest::ContextScope context;
  modeltest::Model model;
  CNode* arm = nullptr;
  CNode* hand = nullptr;
  CNodeAnim* anim = nullptr;
};

TEST_F(Animate, TracksDrivePoseAndColourAndChildrenFollowTheParentFrame) {
  model.root.Animate(5.0f, 0);
  EXPECT_EQ(context.ctx->settings.animTime.load(), 5.0f);
  EXPECT_EQ(arm->m_frame, 5.0f);
  EXPECT_EQ(hand->m_frame, 5.0f);
  ExpectVec(arm->m_pos, Vec4{5, 10, 15, 0});
  ExpectRotation(arm->m_rot, modeltest::AxisQuat(0, 0, 1, 0.5f));
  ExpectVec(arm->m_scale, Vec4{2, 2, 2, 0});
  ExpectVec(arm->m_color, Vec4{1, 0, 0.25f, 0.5f});  // clamped to 0..1
  ExpectVec(arm->m_coloradd, Vec4{1, -0.5f, 0, 0});  // addends are not clamped
  // The hand has no animation: white, no addend, its base pose.
  ExpectVec(hand->m_color, Vec4{1, 1, 1, 1});
  ExpectVec(hand->m_pos, hand->m_basepos);
  // Inherited colours.
  anim->m_inheritcolor = 1;
  anim->m_inheritcoloradd = 1;
  model.root.Animate(10.0f, 0);
  ExpectVec(hand->m_color, Vec4{1, 0, 0.5f, 1});
  ExpectVec(hand->m_coloradd, Vec4{2, -1, 0, 0});
  // A camera node keeps colours above 1.
  arm->m_iscamera = 1;
  model.root.Animate(10.0f, 0);
  ExpectVec(arm->m_color, Vec4{2, -1, 0.5f, 1});
}

TEST_F(Animate, TimeSourcesStateBitsAndHeldPoses) {
  float own = 2.0f;
  arm->m_timesrc = &own;
  model.root.Animate(7.0f, 0);
  EXPECT_EQ(arm->m_frame, 2.0f);
  EXPECT_EQ(hand->m_frame, 2.0f);
  arm->m_timesrc = nullptr;

  // Frozen: the node and its subtree are left alone.
  arm->m_state |= kStateFrozen;
  model.root.Animate(8.0f, 0);
  EXPECT_EQ(arm->m_frame, 2.0f);
  EXPECT_EQ(hand->m_frame, 2.0f);
  arm->m_state &= ~kStateFrozen;

  // The pose is held (colour still animated) for each of these.
  struct Case {
    const char* what;
    uint32_t state, flags;
    uint8_t bone;
  };
  Matrix44 override;
  MatrixIdentity(&override);
  const Case cases[] = {{"override", kStateOverride, 0, 0},
                        {"static list node", kStateListMark | kStateStatic, 0, 0},
                        {"IK bone", 0, 0x2000, 1}};
  for (const Case& c : cases) {
    arm->m_overridematrix = &override;
    arm->m_state = c.state;
    arm->m_flags = kNodeKeyAnimated | c.flags;
    arm->m_isbone = c.bone;
    arm->m_pos = Vec4{-1, -1, -1, -1};
    model.root.Animate(4.0f, 0);
    ExpectVec(arm->m_pos, Vec4{-1, -1, -1, -1});
    EXPECT_NEAR(arm->m_color.z, 0.2f, 1e-5f) << c.what;
  }
  // An IK bone whose swing step is held animates.
  arm->m_state = kStateSwingHeld;
  model.root.Animate(4.0f, 0);
  ExpectVec(arm->m_pos, Vec4{4, 8, 12, 0});

  // Without a source: the base pose, or the identity with state 0x8.
  hand->m_basepos = Vec4{1, 2, 3, 4};
  model.root.Animate(4.0f, 0);
  ExpectVec(hand->m_pos, Vec4{1, 2, 3, 4});
  hand->m_state |= kStateIdentity;
  model.root.Animate(4.0f, 0);
  ExpectVec(hand->m_pos, Vec4{0, 0, 0, 1});
  ExpectVec(hand->m_scale, Vec4{1, 1, 1, 1});
}

TEST_F(Animate, MatrixAnimationDecomposesTheFrameOrTheLast) {
  auto* frames = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * 3));
  for (int32_t f = 0; f < 3; ++f) {
    MatrixIdentity(&frames[f]);
    frames[f].m[12] = 10.0f * f;
  }
  hand->m_matanim = frames;
  hand->m_matanimcount = 3;
  hand->m_matanimid = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
  *hand->m_matanimid = -1;
  hand->m_timesrc = nullptr;
  float t = 1.7f;
  hand->m_timesrc = &t;
  model.root.Animate(0.0f, 0);
  EXPECT_EQ(hand->m_pos.x, 10.0f);
  t = 9.0f;
  model.root.Animate(0.0f, 0);
  EXPECT_EQ(hand->m_pos.x, 20.0f);
}

TEST_F(Animate, BlendUpdateOnlyTouchesBlendingNodesWhoseTimeMoved) {
  model.root.Animate(5.0f, 0);
  const Vec4 pos = arm->m_pos;
  const Vec4 color = arm->m_color;
  model.root.m_blendrate = 1.0f;
  model.root.Animate(8.0f, 1);  // the arm's blend rate is 0: kept
  EXPECT_EQ(model.root.m_frame, 8.0f);
  ExpectVec(arm->m_pos, pos);
  ExpectVec(arm->m_color, color);
  EXPECT_EQ(arm->m_frame, 5.0f);
  arm->m_blendrate = 1.0f;
  model.root.Animate(8.0f, 1);
  ExpectVec(arm->m_pos, Vec4{8, 16, 24, 0});
  // A node with a plain time source sits blend updates out; a second source drives them.
  float first = 3.0f, second = 6.0f;
  arm->m_timesrc = &first;
  model.root.Animate(9.0f, 1);
  EXPECT_EQ(arm->m_frame, 8.0f);
  arm->m_timesrc2 = &second;
  model.root.Animate(9.0f, 1);
  EXPECT_EQ(arm->m_frame, 6.0f);
}

TEST_F(Animate, FlatListWalkVisitsEveryListedNodeOnce) {
  CNode* list[3] = {&model.root, arm, hand};
  model.root.m_nodelist = list;
  model.root.m_nodelistcount = 3;
  model.root.m_haslists = 1;
  model.root.Animate(5.0f, 0);
  ExpectVec(arm->m_pos, Vec4{5, 10, 15, 0});
  EXPECT_EQ(hand->m_frame, 5.0f);
  model.root.m_nodelist = nullptr;  // not a heap block: keep release away from it
  model.root.m_haslists = 0;
}

TEST_F(Animate, MotionListsMapTheTimeOnlyWhereTheyMay) {
  // Clips: "idle" 100..110, "walk" 200..220; sequence walk, idle.
  auto list = [] { return modeltest::NewMotionList({{"idle", 100, 110, 0}, {"walk", 200, 220, 0}}, {1, 0}, 1 | 2); };
  struct Case {
    const char* what;
    int32_t tag6, tag7;
    bool hook;
    float want;
  };
  const Case cases[] = {
      {"slot 6", kMotionListTag, 0, false, 205.0f},
      {"slot 7 alone is never read", 0, kMotionListTag, false, 5.0f},
      {"hook installed", kMotionListTag, 0, true, 5.0f},
      {"slot 7 behind another tag in slot 6", 1, kMotionListTag, false, 105.0f},
  };
  for (const Case& c : cases) {
    for (int32_t s : {6, 7}) {
      MemFree(arm->m_plugdata[s]);
      arm->m_plugdata[s] = nullptr;
    }
    arm->m_plugtag[6] = c.tag6;
    arm->m_plugtag[7] = c.tag7;
    if (c.tag6 == kMotionListTag) arm->m_plugdata[6] = list();
    if (c.tag7 == kMotionListTag) arm->m_plugdata[7] = list();
    context.ctx->settings.motionListHook =
        c.hook ? +[](RenderNode*, int32_t, void*, const Matrix44*, const Matrix44*, void*, void*, float*) {} : nullptr;
    // The last case runs at 25: past the walk, 5 frames into idle.
    const float t = c.tag6 == 1 ? 25.0f : 5.0f;
    model.root.Animate(t, 0);
    EXPECT_FLOAT_EQ(arm->m_frame, c.want) << c.what;
  }
  context.ctx->settings.motionListHook = nullptr;
}

TEST_F(Animate, BadMotionListsAreNoListsOrSkipEntries) {
  struct Case {
    const char* what;
    void* list;
    float t, want;
  };
  // A length word shorter than the layout; a sequence length far past 127 (clamped: 127 entries
  // of clip a, 1270 frames, and then clip a loops); an entry naming clip 5000 of 2 (skipped).
  void* shortList = modeltest::NewMotionList({{"a", 100, 110, 0}}, {0}, 3, 0, 100);
  void* longSeq = modeltest::NewMotionList({{"a", 100, 110, 0}}, {0}, 3);
  const int32_t huge = 1 << 30;
  std::memcpy(static_cast<uint8_t*>(longSeq) + 12, &huge, 4);
  void* badClip = modeltest::NewMotionList({{"a", 100, 110, 0}, {"b", 200, 210, 0}}, {5000, 1}, 3);
  const Case cases[] = {{"short buffer", shortList, 5.0f, 5.0f},
                        {"long sequence", longSeq, 5003.0f, 103.0f},
                        {"bad clip", badClip, 5.0f, 205.0f}};
  for (const Case& c : cases) {
    MemFree(arm->m_plugdata[6]);
    arm->m_plugtag[6] = kMotionListTag;
    arm->m_plugdata[6] = c.list;
    model.root.Animate(c.t, 0);
    EXPECT_FLOAT_EQ(arm->m_frame, c.want) << c.what;
  }
}

}  // namespace
}  // namespace animate_test
