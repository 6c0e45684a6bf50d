// Trails: sampling rate, gap filling and smoothing, ageing, fading, normals, texture values and
// a pool row that runs dry.
#include <gtest/gtest.h>

#include <vector>

#include "effect_events_fixture.h"

namespace {

class EffectTrail : public EffectEventsBase {
 protected:
  void SetUp() override {
    EffectEventsBase::SetUp();
    EffectElement& e = E(3);
    e.shapeType = 9;
    e.life = -1.0f;
    e.size[0] = 100.0f;
    e.segmentsU = 0;
    m()->shaders[1].kind = 4;  // the general set's four layers
    e.motions[kMotionVelocity] = ElementMotion{{1, 0, 0, 0}, {0, 0, 0, 0}, 1};
  }
  std::vector<const PyrelTrailPoint*> Points(const EffectInstance* inst) {
    std::vector<const PyrelTrailPoint*> out;
    for (const PyrelTrailPoint* p = inst->trailHead; p; p = p->older) out.push_back(p);
    return out;
  }
  void Done(EffectInstance* inst) {
    PyrelReleaseInstance(m(), inst, 0);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
};

TEST_F(EffectTrail, TheSampleIntervalFollowsSegmentsU) {
  const float want[][2] = {{0, 1.0f}, {1, 0.5f}, {2, 0.25f}, {4, 0.125f}};
  for (const auto& w : want) {
    SCOPED_TRACE(w[0]);
    E(3).segmentsU = static_cast<int32_t>(w[0]);
    EXPECT_FLOAT_EQ(TrailSampleInterval(E(3).segmentsU), w[1]);
    // At an eighth of a frame per step. The head follows the instance between samples, so the
    // two points behind it are one interval apart.
    m()->frame.frameTime = 0.125f;
    EffectInstance* inst = Make(3);
    for (int32_t f = 0; f < 26; ++f) Step(inst);
    const auto points = Points(inst);
    ASSERT_GE(points.size(), 4u);
    EXPECT_EQ(points[0]->time, 3.125f);
    EXPECT_EQ(points[1]->time, 3.0f);
    EXPECT_EQ(points[1]->time - points[2]->time, w[1]);
    EXPECT_EQ(points.size(), static_cast<size_t>(3.0f / w[1]) + 2);
    Done(inst);
  }
}

TEST_F(EffectTrail, AJumpIsFilledOneSampleLaterAndSmoothed) {
  EffectInstance* inst = Make(3);
  Step(inst);  // t 0
  Step(inst);  // t 1
  m()->frame.frameTime = 5.0f;
  Step(inst);  // t 6
  EXPECT_EQ(inst->trailCount, 3);
  m()->frame.frameTime = 1.0f;
  Step(inst);  // t 7: fills the gap between 1 and 6
  ASSERT_EQ(inst->trailCount, 8);
  const auto points = Points(inst);
  const float times[] = {7, 6, 5, 4, 3, 2, 1, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_FLOAT_EQ(points[i]->time, times[i]) << i;
    const bool inserted = i >= 2 && i <= 5;
    EXPECT_EQ(points[i]->sampled, inserted ? 0 : 1) << i;
    EXPECT_EQ(points[i]->smoothed, inserted ? 1 : 0) << i;
  }
  // On the cubic through the samples at 1, 6 and 7 (x = t): at t 2 it stands at 1.808.
  EXPECT_NEAR(points[5]->edgeA.x, 1.808f, 1e-4f);
  EXPECT_NEAR(points[5]->edgeA.y, -0.5f, 1e-5f);
  EXPECT_NEAR(points[5]->edgeB.y, 0.5f, 1e-5f);
  Done(inst);
}

TEST_F(EffectTrail, PointsAgeOutAndFade) {
  struct Case {
    float fade;
    bool tailClear;
  };
  for (const Case& c : {Case{0.0f, false}, Case{10.0f, true}}) {
    SCOPED_TRACE(c.fade);
    E(3).size[0] = 10.0f;
    E(3).size[1] = c.fade;
    EffectInstance* inst = Make(3);
    for (int32_t f = 0; f < 20; ++f) Step(inst);  // t 19
    const auto points = Points(inst);
    ASSERT_EQ(points.size(), 11u);  // ages 0..10
    EXPECT_EQ(inst->trailCount, 11);
    EXPECT_EQ(points.back()->time, 9.0f);
    for (const PyrelTrailPoint* p : points) {
      const float age = inst->time - p->time;
      int32_t want = 255;
      if (c.fade > 0.0f) want = p->older ? static_cast<int32_t>((10.0f - age) / 10.0f * 255.0f) : 0;
      EXPECT_EQ(p->colour[3], want) << age;
    }
    EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m()->trails), 11u);
    Done(inst);
    EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m()->trails), 0u);
  }
}

TEST_F(EffectTrail, NormalsAndTextureValues) {
  EffectElement& e = E(3);
  e.texSlots[1].texFlags = 2;  // slot 1 runs along v
  for (int32_t want : {0, 1}) {
    SCOPED_TRACE(want);
    e.shaderType = 1;
    e.shaderFlags = want ? 2u : 0u;
    EffectInstance* inst = Make(3);
    for (int32_t f = 0; f < 3; ++f) Step(inst);
    const PyrelTrailPoint* head = inst->trailHead;
    // Moving along +x with the edges along y: the ribbon faces -z.
    const int8_t n[3] = {0, 0, static_cast<int8_t>(want ? -127 : 127)};
    const int8_t t[3] = {127, 0, 0};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(head->normal[k], n[k]) << k;
      EXPECT_EQ(head->tangent[k], t[k]) << k;
    }
    // Slot 0 (direct): across from top to bottom, along from right toward left with age.
    const PyrelTrailPoint* tail = inst->trailTail;
    EXPECT_EQ(tail->layerCount, 4);
    EXPECT_FLOAT_EQ(tail->tex[0][1], 0.0f);
    EXPECT_FLOAT_EQ(tail->tex[0][3], 1.0f);
    EXPECT_FLOAT_EQ(head->tex[0][0], 1.0f);
    EXPECT_FLOAT_EQ(tail->tex[0][0], 0.0f);
    // Slot 1 swapped: across from left to right, along from bottom toward top.
    EXPECT_FLOAT_EQ(tail->tex[1][1], 0.0f);
    EXPECT_FLOAT_EQ(tail->tex[1][3], 1.0f);
    EXPECT_FLOAT_EQ(head->tex[1][0], 1.0f);
    EXPECT_FLOAT_EQ(tail->tex[1][2], 0.0f);
    Done(inst);
  }
}

TEST_F(EffectTrail, BoundObjectsSpanTheRibbonAndADryRowSkipsQuietly) {
  EffectElement& e = E(3);
  e.shapeType = 10;
  EffectInstance* inst = Make(3);
  inst->matrixACopy.m[12] = 3.0f;
  inst->matrixBCopy.m[14] = 4.0f;
  std::string log = CaptureStdout([&] {
    for (int32_t f = 0; f < 200; ++f) Step(inst);
  });
  EXPECT_TRUE(log.empty()) << log;
  EXPECT_EQ(static_cast<uint32_t>(inst->trailCount), CPyrelMemoryPool::UsedCount(&m()->trails));
  EXPECT_LE(inst->trailCount, 64);
  EXPECT_FLOAT_EQ(inst->trailHead->edgeA.x, 3.0f);
  EXPECT_FLOAT_EQ(inst->trailHead->edgeB.z, 4.0f);
  Done(inst);
}

TEST_F(EffectTrail, AnEndedTrailStaysUntilItsPointsAgeOut) {
  E(3).life = 5.0f;
  E(3).size[0] = 3.0f;
  EffectInstance* inst = Make(3);
  int32_t releasedAt = -1;
  for (int32_t f = 0; f < 20 && releasedAt < 0; ++f) {
    Step(inst);
    if (!inst->released) { EXPECT_TRUE(inst->visible) << f; }
    if (inst->released) releasedAt = f;
  }
  EXPECT_GT(releasedAt, 6);
  EXPECT_EQ(inst->trailCount, 0);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

}  // namespace
