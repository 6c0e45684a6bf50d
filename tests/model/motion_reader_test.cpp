#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "it3_fixture.h"
#include "model/model_cache.h"

namespace {

using namespace it3test;

// The target model: a root with "Null_arm" (base translation x = 2) and "Mesh_body", which has
// a matrix animation of two frames.
Bytes Target() {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Null_arm", "Mesh_body"}));
  w.Chunk("INFO", Info("Null_arm", 0, 2, 0, 0));
  Writer man;
  man.U32(2);
  for (int f = 0; f < 2; ++f) man.Raw(kIdentity, 64);
  w.Chunk("INFO", Info("Mesh_body")).Chunk("MANI", man.Data());
  return w.Data();
}

// A motion header and a two-key translation track (x at frames 0 and 10).
Writer& MotionNode(Writer& w, const std::string& name, float x0, float x1) {
  w.Chunk("INFO", Info(name, kNodeKeyAnimated, x0, 0, 0));
  return w.Chunk("KAN5", Kan5({{0, x0}, {10, x1}}));
}

class MotionReader : public It3Env {
 protected:
  void SetUp() override {
    It3Env::SetUp();
    Put("target.it3", Target());
    CaptureStdout([&] { ASSERT_EQ(model_.LoadIt3("target.it3", 0, 0, 0, nullptr), 1); });
    arm_ = model_.m_children[0];
    body_ = model_.m_children[1];
  }
  void TearDown() override {
    model_.Release(0);
    It3Env::TearDown();
  }
  int32_t Apply(const std::string& name, const Bytes& bytes, bool fallback, uint32_t fit) {
    if (!FileIsInMemory(Resolved(name).c_str())) Put(name, bytes);
    int32_t result = 0;
    log_ = CaptureStdout([&] { result = model_.LoadMotion(name.c_str(), fallback, fit); });
    return result;
  }
  CNode model_;
  CNode* arm_ = nullptr;
  CNode* body_ = nullptr;
};

TEST_F(MotionReader, AppliesByNameAndDropsUnnamedMatrixAnimation) {
  ASSERT_EQ(body_->m_matanimcount, 2);
  Writer w;
  MotionNode(w, "Null_arm", 1, 3);
  w.Chunk("INFO", Info("ROOT")).Chunk("KAN5", Kan5({{0, 9}, {5, 9}}));  // root in any case: skipped
  w.Chunk("INFO", Info("Nobody")).Chunk("KAN5", Kan5({{0, 9}, {5, 9}}));
  ASSERT_EQ(Apply("walk.it3", w.Data(), false, 0), 1);
  ASSERT_NE(arm_->m_animat, nullptr);
  EXPECT_TRUE(arm_->m_flags & kNodeKeyAnimated);
  EXPECT_FLOAT_EQ(arm_->m_animat->tracks[kTrackPos].keys[1].value.x, 3.0f);
  EXPECT_STREQ(arm_->m_folder, "walk");
  EXPECT_EQ(model_.m_animat, nullptr);
  EXPECT_EQ(body_->m_matanim, nullptr);  // not named by the file
  EXPECT_EQ(body_->m_matanimcount, 0);
  // An empty file is damage, not a motion of nothing; a missing one is named as well.
  EXPECT_EQ(Apply("missing_motion.it3", {}, false, 0), 0);
  EXPECT_NE(log_.find("missing_motion.it3 : an empty file"), std::string::npos) << log_;
  model_.Release(0);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(model_.LoadMotion("not_there.it3", false, 0), 0); });
  EXPECT_NE(log.find("not_there.it3: not found"), std::string::npos) << log;
}

// Kind fallback: a "Bone_" header animates the model's "Null_" node only with the switch on.
// A zero-filled motion file is refused with one line and leaves the model's motions alone.
TEST_F(MotionReader, ZeroFilledFileIsRefused) {
  CNodeAnim* before = arm_->m_animat;
  EXPECT_EQ(Apply("zeros.it3", Bytes(256, 0), false, 0), 0);
  EXPECT_EQ(ErrorLines(log_), 1) << log_;
  EXPECT_NE(log_.find("zeros.it3 : bytes that are not a chunk at byte 0"), std::string::npos) << log_;
  EXPECT_EQ(arm_->m_animat, before);
  EXPECT_EQ(ModelLoadGuardCount(), 0);
}

TEST_F(MotionReader, KindFallback) {
  Writer w;
  MotionNode(w, "Bone_arm", 1, 3);
  ASSERT_EQ(Apply("kind_off.it3", w.Data(), false, 0), 1);
  EXPECT_EQ(arm_->m_animat, nullptr);
  ASSERT_EQ(Apply("kind_on.it3", w.Data(), true, 0), 1);
  ASSERT_NE(arm_->m_animat, nullptr);
}

// Fit 0x1 scales the translation keys by target length / motion length; a second application
// of the same file finds the fitted record in the cache and does not scale it again.
TEST_F(MotionReader, FitScalesOnceAndReusesTheCache) {
  Writer w;
  MotionNode(w, "Null_arm", 1, 3);
  ASSERT_EQ(Apply("fit.it3", w.Data(), false, kMotionFitScale), 1);
  ASSERT_NE(arm_->m_animat, nullptr);
  const CKeyTrack& track = arm_->m_animat->tracks[kTrackPos];
  EXPECT_FLOAT_EQ(track.keys[0].value.x, 2.0f);  // ratio 2 / 1
  EXPECT_FLOAT_EQ(track.keys[1].value.x, 6.0f);
  CNodeAnim* first = arm_->m_animat;
  ASSERT_EQ(Apply("fit.it3", w.Data(), false, kMotionFitScale), 1);
  EXPECT_EQ(arm_->m_animat, first);
  EXPECT_FLOAT_EQ(arm_->m_animat->tracks[kTrackPos].keys[1].value.x, 6.0f);
}

TEST_F(MotionReader, FitRatiosAndAnchor) {
  struct Case {
    const char* file;
    uint32_t fit;
    float x0, x1;
    float want0, want1;
  };
  const Case cases[] = {
      {"origin.it3", kMotionFitScale, 0.0f, 0.0f, 0.0f, 0.0f},            // length below 0.001: ratio 1
      {"anchor.it3", kMotionFitAnchor | kMotionFitNoScale, 5, 7, 2, 4},   // first key lands on x = 2
      {"axes.it3", kMotionFitScale | kMotionFitPerAxis, 4, 8, 2, 4},      // x ratio 2 / 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from the loaded pose: x = 2, no key tracks.
    arm_->ReleaseAnim();
    arm_->m_flags &= ~kNodeKeyAnimated;
    arm_->m_matrix.m[12] = 2.0f;
    Writer w;
    w.Chunk("INFO", Info("Null_arm", kNodeKeyAnimated, c.x0, 0, 0));
    w.Chunk("KAN5", Kan5({{0, c.x0}, {10, c.x1}}));
    ASSERT_EQ(Apply(c.file, w.Data(), false, c.fit), 1);
    ASSERT_NE(arm_->m_animat, nullptr);
    EXPECT_FLOAT_EQ(arm_->m_animat->tracks[kTrackPos].keys[0].value.x, c.want0);
    EXPECT_FLOAT_EQ(arm_->m_animat->tracks[kTrackPos].keys[1].value.x, c.want1);
  }
}

// Chunks longer than their handlers read, and unknown chunks, do not shift the stream.
TEST_F(MotionReader, ChunkEndsAreHonoured) {
  Writer w;
  Bytes info = Info("Null_arm", kNodeKeyAnimated);
  info.resize(info.size() + 12, 0xcc);
  w.Chunk("INFO", info);
  Bytes kan = Kan5({{0, 1}, {10, 2}});
  kan.resize(kan.size() + 7, 0xdd);
  w.Chunk("KAN5", kan).Chunk("ABCD", Bytes(5, 1));
  MotionNode(w, "Mesh_body", 0, 4);
  ASSERT_EQ(Apply("padded.it3", w.Data(), false, 0), 1);
  ASSERT_NE(arm_->m_animat, nullptr);
  ASSERT_NE(body_->m_animat, nullptr);
  EXPECT_FLOAT_EQ(body_->m_animat->tracks[kTrackPos].keys[1].value.x, 4.0f);
  EXPECT_EQ(body_->m_matanim, nullptr);  // key tracks replace its matrix animation
}

// A named node without a matrix animation in the file loses its own and takes the header's
// base matrix.
TEST_F(MotionReader, HeaderMatrixReplacesAnUnmatchedMatrixAnimation) {
  Writer w;
  w.Chunk("INFO", Info("Mesh_body", 0, 0, 7, 0));
  ASSERT_EQ(Apply("pose.it3", w.Data(), false, 0), 1);
  EXPECT_EQ(body_->m_matanimcount, 0);
  EXPECT_FLOAT_EQ(body_->m_matrix.m[13], 7.0f);
}

// A matrix animation named by the file replaces the node's; cut-short bodies are logged.
TEST_F(MotionReader, MatrixAnimationAndBadBodies) {
  Writer w;
  Writer man;
  man.U32(3);
  for (int f = 0; f < 3; ++f) man.Raw(kIdentity, 64);
  w.Chunk("INFO", Info("Mesh_body")).Chunk("MANI", man.Data());
  w.Chunk("INFO", Info("Null_arm")).Chunk("KAN5", Writer().U32(0x1000000).Zeros(36).Data());
  w.Chunk("PLUG", Writer().U32(1).U32(0x7fffffff).Data());
  ASSERT_EQ(Apply("mat.it3", w.Data(), false, 0), 1);
  EXPECT_EQ(body_->m_matanimcount, 3);
  EXPECT_EQ(arm_->m_animat, nullptr);
  EXPECT_NE(log_.find("cut short"), std::string::npos);
}

}  // namespace
