#include <gtest/gtest.h>

#include "model/model_fixture.h"

namespace pose_test {
namespace {

using modeltest::ExpectRotation;
using modeltest::ExpectVec;
using modeltest::Fill;

struct AnimHolder {
  CNodeAnim anim;
  CKeyTrack over;
  ~AnimHolder() {
    CNodeAnim::FreeTracks(&anim);
    over.Free();
  }
};

TEST(SamplePose, ChannelsComeFromOverTracksConstantsTracksOrDefaults) {
  AnimHolder h;
  CNodeAnim& a = h.anim;
  NodePose pose;
  CNodeAnim::SamplePose(&a, 3.0f, &pose, nullptr);  // nothing at all
  ExpectVec(pose.pos, Vec4{0, 0, 0, 1});
  ExpectVec(pose.rot, Vec4{0, 0, 0, 1});
  ExpectVec(pose.scale, Vec4{1, 1, 1, 1});

  Fill(&a.tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}});
  Fill(&a.tracks[kTrackRot], {{0, {0, 0, 90, 0}}}, 0, 1);
  Fill(&a.tracks[kTrackScale], {{0, {2, 2, 2, 0}}});
  a.m_constpos = Vec4{7, 7, 7, 0};
  a.m_constflags = 0x1;
  Fill(&h.over, {{0, {3, 3, 3, 3}}});
  a.m_overtrack[2] = &h.over;
  int32_t pairs[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int32_t* hints[3] = {pairs[0], nullptr, pairs[2]};
  CNodeAnim::SamplePose(&a, 5.0f, &pose, hints);
  ExpectVec(pose.pos, Vec4{7, 7, 7, 0});               // the constant beats the track
  ExpectRotation(pose.rot, modeltest::AxisQuat(0, 0, 1, 1.5707964f));  // Euler degrees
  ExpectVec(pose.scale, Vec4{3, 3, 3, 3});              // the over track beats the own one
  a.m_constflags = 0x8;                                 // unit scale beats everything
  CNodeAnim::SamplePose(&a, 5.0f, &pose, nullptr);
  ExpectVec(pose.pos, Vec4{5, 0, 0, 0});
  ExpectVec(pose.scale, Vec4{1, 1, 1, 1});
  a.m_rotbyte = 1;  // rotation channels read as plain values
  CNodeAnim::SamplePose(&a, 5.0f, &pose, nullptr);
  ExpectVec(pose.rot, Vec4{0, 0, 90, 0});
}

TEST(FoldConstantTracks, OnlyTracksThatCannotChangeBecomeConstants) {
  const Vec4 q = modeltest::AxisQuat(0, 1, 0, 0.3f);
  struct Case {
    const char* what;
    int32_t channel;
    std::vector<modeltest::Key> keys;
    bool folded;
    uint8_t flags;
  };
  const std::vector<Case> cases = {
      {"one rotation key", kTrackRot, {{4, q}}, true, 0x2},
      {"scale within the unit band", kTrackScale, {{0, {1, 1, 1, 0}}, {10, {1.00005f, 1, 1, 0}}}, true, 0x4 | 0x8},
      {"equal non-unit scale", kTrackScale, {{0, {2, 2, 2, 0}}, {10, {2.001f, 2, 2, 0}}}, true, 0x4},
      {"two different translations", kTrackPos, {{0, {0, 0, 0, 0}}, {10, {5, 0, 0, 0}}}, false, 0},
      {"three keys", kTrackPos, {{0, {1, 0, 0, 0}}, {5, {1, 0, 0, 0}}, {10, {1, 0, 0, 0}}}, false, 0},
  };
  for (const Case& c : cases) {
    AnimHolder h;
    CKeyTrack& track = h.anim.tracks[c.channel];
    track.rottype = c.channel == kTrackRot ? 7 : 0;
    for (const auto& k : c.keys) {
      KeyBuild b;
      KeyBuildInit(&b);
      b.value = k.value;
      ASSERT_TRUE(track.InsertKey(k.frame, &b));
    }
    EXPECT_EQ(CNodeAnim::FoldConstantTracks(&h.anim), 0);
    EXPECT_EQ(h.anim.m_constflags, c.flags) << c.what;
    EXPECT_EQ(track.count == 0 && track.keys == nullptr, c.folded) << c.what;
    if (c.channel == kTrackRot && c.folded) {
      for (float t : {-5.0f, 0.0f, 100.0f}) {
        NodePose pose;
        CNodeAnim::SamplePose(&h.anim, t, &pose, nullptr);
        ExpectVec(pose.rot, q);
      }
    }
    if (c.flags & 0x8) {
      // Unit scale: the pose matrix is the bare rotation.
      NodePose pose{{1, 2, 3, 0}, q, {5, 5, 5, 0}};
      Matrix44 m, r;
      CNodeAnim::PoseMatrix(&h.anim, &m, &pose);
      QuatToMatrix(&r, &q);
      for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], r.m[i], 1e-6f) << i;
      EXPECT_EQ(m.m[12], 1.0f);
      EXPECT_EQ(m.m[14], 3.0f);
    }
  }
}

TEST(PoseMatrix, ScalesTheRotationRowsAndSetsTheTranslation) {
  const Vec4 q = modeltest::AxisQuat(0, 0, 1, 1.5707964f);
  NodePose pose{{4, 5, 6, 1}, q, {2, 3, 1, 0}};
  Matrix44 m;
  CNodeAnim::PoseMatrix(nullptr, &m, &pose);
  // S x R: each axis row of the rotation times its scale.
  Matrix44 r;
  QuatToMatrix(&r, &q);
  const float s[3] = {2, 3, 1};
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) EXPECT_NEAR(m.m[4 * row + col], r.m[4 * row + col] * s[row], 1e-6f);
  EXPECT_NEAR(std::fabs(m.m[1]), 2.0f, 1e-6f);
  EXPECT_EQ(m.m[12], 4.0f);
  EXPECT_EQ(m.m[13], 5.0f);
  EXPECT_EQ(m.m[14], 6.0f);
}

TEST(BlendToPose, RunsFromTheGivenPoseToTheSampledOne) {
  AnimHolder h;
  Fill(&h.anim.tracks[kTrackPos], {{0, {10, 0, 0, 0}}});
  Fill(&h.anim.tracks[kTrackRot], {{0, modeltest::AxisQuat(0, 0, 1, 1.0f)}}, 0, 7);
  const NodePose start{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}};
  // One frame: both keys at frame 0, so the sampled pose from frame 0 on.
  for (float t : {0.0f, 3.0f}) {
    NodePose pose = start;
    EXPECT_EQ(CNodeAnim::BlendToPose(&h.anim, 0.0f, t, 1, nullptr, &pose, nullptr), 1);
    ExpectVec(pose.pos, Vec4{10, 0, 0, 0});
    ExpectRotation(pose.rot, modeltest::AxisQuat(0, 0, 1, 1.0f));
  }
  // Eleven frames, half-way: the rotation by slerp, the translation by the default cubic.
  NodePose pose = start;
  CNodeAnim::BlendToPose(&h.anim, 0.0f, 5.0f, 11, nullptr, &pose, nullptr);
  ExpectRotation(pose.rot, modeltest::AxisQuat(0, 0, 1, 0.5f));
  EXPECT_NEAR(pose.pos.x, 5.625f, 1e-4f);
  EXPECT_NEAR(pose.scale.x, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace pose_test
