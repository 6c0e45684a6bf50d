#include <gtest/gtest.h>

#include <cstring>

#include "model/clip_sequence.h"
#include "model/model_fixture.h"

namespace clip_sequence_test {
namespace {

using modeltest::Clip;
using modeltest::ExpectRotation;
using modeltest::ExpectVec;
using modeltest::ListWord;
using modeltest::NewMotionList;

struct ListHolder {
  explicit ListHolder(void* p) : list(p) {}
  ~ListHolder() { MemFree(list); }
  void* list;
};

TEST(MotionListLocalTime, MapsTimesThroughTheClipSequence) {
  struct Case {
    const char* what;
    int32_t flagsB;
    int32_t listFlags;
    int32_t offset;
    float t, want;
    int32_t index;
  };
  const Case cases[] = {
      {"no sequence: offset only", 0, 0, 3, 7.0f, 4.0f, -1},
      {"no sequence: never below 0", 0, 0, 0, -5.0f, 0.0f, -1},
      {"first clip", 0, 1, 0, 5.0f, 5.0f, 0},
      {"second clip", 0, 1, 0, 15.0f, 105.0f, 1},
      {"before the start", 0, 1, 10, 5.0f, 0.0f, 0},
      {"past the end loops the last clip", 0, 1, 0, 25.0f, 105.0f, 1},
      {"past the end with a fraction", 0, 1, 0, 25.5f, 105.5f, 1},
      {"past the end holds", 2, 1, 0, 25.0f, 109.0f, 1},
      {"backward at its start", 1, 1, 0, 10.0f, 110.0f, 1},
      {"backward inside", 1, 1, 0, 15.0f, 105.0f, 1},
      {"backward past the end loops", 1, 1, 0, 25.0f, 104.0f, 1},
      {"backward past the end holds", 3, 1, 0, 25.0f, 100.0f, 1},
  };
  for (const Case& c : cases) {
    ListHolder h(NewMotionList({{"A", 0, 10, 0}, {"B", 100, 110, c.flagsB}}, {0, 1}, c.listFlags, c.offset));
    int32_t index = 99;
    EXPECT_FLOAT_EQ(MotionListLocalTime(h.list, c.t, &index), c.want) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
  ListHolder empty(NewMotionList({{"A", 0, 10, 0}}, {}, 1));
  EXPECT_EQ(MotionListLocalTime(empty.list, 7.0f, nullptr), 0.0f);
  ListHolder flat(NewMotionList({{"A", 5, 5, 0}}, {0}, 1));
  EXPECT_EQ(MotionListLocalTime(flat.list, 7.0f, nullptr), 0.0f);
  ListHolder cut(NewMotionList({{"A", 0, 10, 0}}, {0}, 1, 0, 3347));
  EXPECT_EQ(MotionListLocalTime(cut.list, 7.5f, nullptr), 7.5f);
  EXPECT_EQ(MotionListLocalTime(nullptr, 7.5f, nullptr), 7.5f);
}

class ClipSequence : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Fresh lists in slots 6 and 7: clips idle, walk, run; sequence of all three; offset 4.
  void Reset() {
    for (int32_t slot : {6, 7}) {
      MemFree(m.root.m_plugdata[slot]);
      m.root.m_plugtag[slot] = kMotionListTag;
      m.root.m_plugdata[slot] = NewMotionList({{"idle", 0, 10, 0}, {"walk", 10, 30, 0}, {"run", 30, 40, 0}}, {0, 1, 2}, 1, 4);
    }
  }
  int32_t Length(int32_t slot = 6) { return ListWord(m.root.m_plugdata[slot], 12); }
  int32_t Entry(int32_t k, int32_t slot = 6) { return ListWord(m.root.m_plugdata[slot], 16 + 4 * k); }
  int32_t Offset(int32_t slot = 6) { return ListWord(m.root.m_plugdata[slot], 524); }
  modeltest::Model m;
};

TEST_F(ClipSequence, SetClipEdits) {
  struct Case {
    const char* what;
    const char* clip;
    int32_t position;
    std::vector<int32_t> want;
    int32_t offset;
  };
  const std::vector<Case> cases = {
      {"unknown name at 0 empties", "jump", 0, {}, 4},
      {"known name at 0 starts anew", "run", 0, {2}, 9},
      {"insert at 1", "run", 1, {0, 2, 1, 2}, 4},
      {"append", "idle", -1, {0, 1, 2, 0}, 4},
      {"insert at the end", "idle", 3, {0, 1, 2, 0}, 4},
      {"beyond the end", "idle", 5, {0, 1, 2}, 4},
      {"negative position", "idle", -2, {0, 1, 2}, 4},
      {"names compare exactly", "Walk", -1, {0, 1, 2}, 4},
  };
  for (const Case& c : cases) {
    Reset();
    EXPECT_EQ(MotionListSetClip(&m.root, c.clip, 9, c.position), 0);
    for (int32_t slot : {6, 7}) {
      ASSERT_EQ(Length(slot), static_cast<int32_t>(c.want.size())) << c.what;
      for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(Entry(static_cast<int32_t>(k), slot), c.want[k]) << c.what;
      EXPECT_EQ(Offset(slot), c.offset) << c.what;
    }
  }
  Reset();
  // A full sequence refuses more.
  for (int32_t k = 3; k < kMotionListMaxSeq; ++k) MotionListSetClip(&m.root, "idle", 0, -1);
  EXPECT_EQ(Length(), kMotionListMaxSeq);
  MotionListSetClip(&m.root, "run", 0, -1);
  MotionListSetClip(&m.root, "run", 0, 1);
  EXPECT_EQ(Length(), kMotionListMaxSeq);
  EXPECT_EQ(Entry(1), 1);
}

TEST_F(ClipSequence, ClipAtTellsThePlayingClip) {
  const char* clip = nullptr;
  EXPECT_EQ(MotionListClipAt(&m.root, 4.0f + 15.0f, &clip), 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip, "walk");
  EXPECT_EQ(MotionListClipAt(&m.root, 100.0f, &clip), 2);  // past the end: the last one
  EXPECT_STREQ(clip, "run");
  // An entry naming no clip gives nothing.
  int32_t bad = 7;
  for (int32_t slot : {6, 7}) std::memcpy(static_cast<uint8_t*>(m.root.m_plugdata[slot]) + 16, &bad, 4);
  EXPECT_EQ(MotionListClipAt(&m.root, 5.0f, &clip), 1);  // clip 7 skipped: walk plays first
  m.root.m_plugtag[6] = m.root.m_plugtag[7] = 0;
  EXPECT_EQ(MotionListClipAt(&m.root, 5.0f, &clip), -1);
  EXPECT_EQ(clip, nullptr);
}

// A key-animated arm: x runs 0 -> 100 over frames 0..100, red 0 -> 1.
class LeadIn : public testing::Test {
 protected:
  void SetUp() override {
    arm = m.root.AddChild("arm");
    CNodeAnim* anim = modeltest::NewAnim();
    modeltest::Fill(&anim->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {100, {100, 0, 0, 0}}});
    modeltest::Fill(&anim->tracks[kTrackColor], {{0, {0, 1, 1, 1}}, {100, {1, 1, 1, 1}}});
    anim->m_hascolor = 1;
    modeltest::GiveAnim(arm, anim);
  }
  modeltest::Model m;
  CNode* arm = nullptr;
};

TEST_F(LeadIn, PlaysFromTheStartPoseIntoTheTarget) {
  EXPECT_EQ(m.root.AnimateAt(20.0f, 80.0f, 10.0f, nullptr, 0), 1);
  ExpectVec(arm->m_leadpos, Vec4{20, 0, 0, 0});
  EXPECT_NEAR(arm->m_leadcolor.x, 0.2f, 1e-5f);
  EXPECT_EQ(arm->m_leadframes, 10.0f);
  EXPECT_EQ(arm->m_leadtarget, 80.0f);
  m.root.Animate(-1.0f, 0);  // first lead-in frame: the start
  EXPECT_NEAR(arm->m_pos.x, 20.0f, 1e-4f);
  EXPECT_NEAR(arm->m_color.x, 0.2f, 1e-4f);
  m.root.Animate(-10.0f, 0);  // last: the target
  EXPECT_NEAR(arm->m_pos.x, 80.0f, 1e-4f);
  EXPECT_NEAR(arm->m_color.x, 0.8f, 1e-4f);
  // Evaluating a time twice gives one pose.
  m.root.Animate(-4.0f, 0);
  const float once = arm->m_pos.x;
  m.root.Animate(-4.0f, 0);
  EXPECT_EQ(arm->m_pos.x, once);
}

TEST_F(LeadIn, AnInterruptedLeadInStartsFromTheCurrentPose) {
  m.root.AnimateAt(20.0f, 80.0f, 10.0f, nullptr, 0);
  m.root.Animate(-4.0f, 0);
  const Vec4 shown = arm->m_pos;
  const Vec4 shownColor = arm->m_color;
  ASSERT_GT(shown.x, 20.5f);
  ASSERT_LT(shown.x, 79.5f);
  m.root.AnimateAt(-4.0f, 0.0f, 6.0f, nullptr, 0);
  ExpectVec(arm->m_leadpos, shown);
  ExpectVec(arm->m_leadcolor, shownColor);
  m.root.Animate(-1.0f, 0);
  ExpectVec(arm->m_pos, shown);
  m.root.Animate(-6.0f, 0);
  EXPECT_NEAR(arm->m_pos.x, 0.0f, 1e-4f);
}

TEST_F(LeadIn, ExcludedNodesAndTheirSubtreesAreLeftAlone) {
  CNode* hand = arm->AddChild("hand");
  CNodeAnim* anim = modeltest::NewAnim();
  modeltest::GiveAnim(hand, anim);
  CNode* const excluded[1] = {arm};
  EXPECT_EQ(arm->AnimateAt(5.0f, 6.0f, 7.0f, excluded, 1), 0);
  EXPECT_EQ(arm->m_leadframes, 0.0f);
  EXPECT_EQ(m.root.AnimateAt(5.0f, 6.0f, 7.0f, excluded, 1), 1);
  EXPECT_EQ(hand->m_leadframes, 0.0f);
}

// A matrix-animated node: frame 0 at the origin unturned, frame 2 at x = 5 turned 90 degrees.
class History : public testing::Test {
 protected:
  void SetUp() override {
    node = m.root.AddChild("cog");
    node->m_matanimcount = 3;
    node->m_matanim = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * 3));
    node->m_matanimid = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
    *node->m_matanimid = -1;
    for (int32_t f = 0; f < 3; ++f) MatrixIdentity(&node->m_matanim[f]);
    const Vec4 q = modeltest::AxisQuat(0, 0, 1, 1.5707964f);
    QuatToMatrix(&node->m_matanim[2], &q);
    node->m_matanim[2].m[12] = 5.0f;
  }
  modeltest::Model m;
  CNode* node = nullptr;
};

TEST_F(History, HoldsTheInterpolatedRotationsAndTheEndTranslation) {
  m.root.AnimateAt(0.0f, 2.0f, 5.0f, nullptr, 0);
  ASSERT_NE(node->m_matrixhist, nullptr);
  for (int32_t k = 0; k < 5; ++k) {
    Vec4 q;
    QuatFromMatrix(&q, &node->m_matrixhist[k]);
    ExpectRotation(q, modeltest::AxisQuat(0, 0, 1, 1.5707964f * static_cast<float>(k) / 4.0f));
    EXPECT_EQ(node->m_matrixhist[k].m[12], 5.0f);
  }
  m.root.Animate(-3.0f, 0);  // two frames in: entry 2
  ExpectRotation(node->m_rot, modeltest::AxisQuat(0, 0, 1, 0.7853982f));
  EXPECT_NEAR(node->m_pos.x, 5.0f, 1e-5f);
}

TEST_F(History, LengthsAndStartEntriesStayInsideTheSixteenEntries) {
  // 40 frames asked for: 16 written, the last holding the end rotation.
  m.root.AnimateAt(0.0f, 2.0f, 40.0f, nullptr, 0);
  Vec4 q;
  QuatFromMatrix(&q, &node->m_matrixhist[15]);
  ExpectRotation(q, modeltest::AxisQuat(0, 0, 1, 1.5707964f));
  // A start 30 frames into a lead-in reads the last entry, not beyond it.
  m.root.AnimateAt(-30.0f, 0.0f, 3.0f, nullptr, 0);
  QuatFromMatrix(&q, &node->m_matrixhist[0]);
  ExpectRotation(q, modeltest::AxisQuat(0, 0, 1, 1.5707964f));
  QuatFromMatrix(&q, &node->m_matrixhist[2]);
  ExpectRotation(q, Vec4{0, 0, 0, 1});
  // Frames outside the animation leave the history alone.
  const Matrix44 before = node->m_matrixhist[0];
  m.root.AnimateAt(0.0f, 3.0f, 3.0f, nullptr, 0);
  m.root.AnimateAt(-1.0f, -2.0f, 3.0f, nullptr, 0);
  EXPECT_EQ(std::memcmp(&before, &node->m_matrixhist[0], sizeof(before)), 0);
  m.root.Animate(-1000.0f, 0);  // far into a lead-in: the last entry, from the first fill
  EXPECT_NEAR(node->m_pos.x, 5.0f, 1e-5f);
}

}  // namespace
}  // namespace clip_sequence_test
