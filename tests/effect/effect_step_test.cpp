// The frame step of an instance and its motion, run on instances laid out by the test against a
// manager whose workers stay idle: life and clock, the end along the tree, re-layering, the
// motion slots, attachment to a parent and the draw forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "effect/effect_step.h"
#include "effect_fixture.h"

namespace {

class EffectStep : public testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_unique<ScopedManager>(TestSettings(1));
    m()->frame.frameTime = 1.0f;
    m()->frame.view = IdentityMatrix;
    for (Matrix44& f : m()->frame.derived) f = IdentityMatrix;
  }
  CPyrelManager* m() { return manager->get(); }

  // An element with defaults and one instance running it.
  struct Pair {
    std::unique_ptr<EffectElement> element = std::make_unique<EffectElement>();
    std::unique_ptr<EffectInstance> inst = std::make_unique<EffectInstance>();
    Pair() {
      EffectElement::SetDefaults(element.get());
      std::memset(static_cast<void*>(inst.get()), 0, sizeof(EffectInstance));
      PyrelInstanceDefaults(inst.get());
      inst->element = element.get();
      inst->timeScale = 1.0f;
      inst->followMode = element->modeA;
      inst->inheritMode = element->modeB;
    }
    EffectElement& e() { return *element; }
    EffectInstance& i() { return *inst; }
  };
  void Step(Pair& p, int32_t n = 1) {
    for (int32_t k = 0; k < n; ++k) PyrelStepInstance(m(), p.inst.get(), 0);
  }
  static const float* Position(const EffectInstance& i) { return &i.world.m[12]; }

  std::unique_ptr<ScopedManager> manager;
};

TEST_F(EffectStep, ALifeOfThirtyDrawsAtThirtyAndEndsTheNextFrame) {
  Pair p;
  Step(p, 31);
  EXPECT_EQ(p.i().time, 30.0f);
  EXPECT_FALSE(p.i().ended);
  EXPECT_TRUE(p.i().visible);
  Step(p);
  EXPECT_TRUE(p.i().ended);
  EXPECT_TRUE(p.i().released);
  EXPECT_FALSE(p.i().visible);
}

TEST_F(EffectStep, TimeScaleZeroDrawsWithoutAdvancingAndEndlessLivesWrap) {
  Pair still;
  still.i().timeScale = 0.0f;
  Step(still, 5);
  EXPECT_EQ(still.i().time, 0.0f);
  EXPECT_TRUE(still.i().visible);

  Pair endless;
  endless.e().life = -1.0f;
  Step(endless);
  endless.i().time = 1048575.5f;
  Step(endless);
  EXPECT_EQ(endless.i().time, 524288.5f);
  EXPECT_FALSE(endless.i().ended);
}

TEST_F(EffectStep, EndsTravelAlongTheTree) {
  // 0x40: the child ends with its parent; a parent stopped at once releases it at once.
  Pair parent, child;
  child.e().mainFlags = 0x40;
  child.i().parent = parent.inst.get();
  child.i().generation = 1;
  Step(parent);
  Step(child);
  parent.i().ended = 1;
  parent.i().stopNow = 1;
  Step(parent);  // children read their parent's state as its last step left it
  Step(child);
  EXPECT_TRUE(child.i().ended);
  EXPECT_TRUE(child.i().released);
  EXPECT_FALSE(child.i().drawn);

  // 0x80: a child that ends ends its parent, which then runs its own end phase.
  Pair parent2, child2;
  child2.e().mainFlags = 0x80;
  child2.e().life = 2.0f;
  child2.i().parent = parent2.inst.get();
  child2.i().generation = 1;
  Step(parent2);
  Step(child2, 4);
  EXPECT_TRUE(child2.i().ended);
  EXPECT_FALSE(parent2.i().ended);  // asked for; taken at the parent's own next step
  Step(parent2);
  EXPECT_TRUE(parent2.i().ended);
  EXPECT_TRUE(parent2.i().released);
}

// Every child that must run after its parent asks for the move, however many ask in a frame
// (the manager makes them all after the frame); a released one asks for none.
TEST_F(EffectStep, EveryChildAfterItsParentAsksForTheMove) {
  Pair parent;
  parent.i().generation = 0;
  std::vector<std::unique_ptr<Pair>> children;
  for (int32_t k = 0; k < 65; ++k) {
    children.push_back(std::make_unique<Pair>());
    Pair& c = *children.back();
    c.e().mainFlags = 0x40;
    c.i().parent = parent.inst.get();
    c.i().generation = 0;
  }
  children[64]->i().released = 1;
  for (auto& c : children) PyrelStepInstance(m(), c->inst.get(), 0);
  for (int32_t k = 0; k < 64; ++k) {
    EXPECT_EQ(children[k]->i().newGeneration, 1) << k;
    EXPECT_EQ(children[k]->i().newLayer, 1) << k;
  }
  EXPECT_EQ(children[64]->i().newGeneration, -1);
}

TEST_F(EffectStep, VelocityAndAccelerationGiveTheirPaths) {
  Pair p;
  p.e().motions[kMotionVelocity] = ElementMotion{{1, 0, 0, 0}, {0, 0, 0, 0}, 1};
  p.e().motions[kMotionAcceleration] = ElementMotion{{0, 0, -0.1f, 0}, {0, 0, 0, 0}, 1};
  p.e().life = -1.0f;
  for (int32_t t = 0; t <= 6; ++t) {
    Step(p);
    EXPECT_FLOAT_EQ(Position(p.i())[0], static_cast<float>(t));
    EXPECT_NEAR(Position(p.i())[2], -0.05f * static_cast<float>(t * t), 1e-5f);
  }
}

TEST_F(EffectStep, ARevolutionOfNinetyDegreesAFrameCirclesInFourFrames) {
  Pair p;
  p.e().life = -1.0f;
  p.e().motions[kMotionPosition] = ElementMotion{{1, 0, 0, 0}, {0, 0, 0, 0}, 0};
  p.e().motions[kMotionRevolutionSpeed] = ElementMotion{{0, 0, 90, 0}, {0, 0, 0, 0}, 1};
  const float want[5][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}};
  for (const auto& w : want) {
    Step(p);
    EXPECT_NEAR(Position(p.i())[0], w[0], 1e-5f);
    EXPECT_NEAR(Position(p.i())[1], w[1], 1e-5f);
  }
}

TEST_F(EffectStep, FollowModesOneAndTwoTakeTheParentOnceOrEveryFrame) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Pair parent, child;
    parent.e().life = child.e().life = -1.0f;
    parent.e().motions[kMotionVelocity] = ElementMotion{{0, 2, 0, 0}, {0, 0, 0, 0}, 1};
    child.e().modeA = mode;
    child.i().followMode = mode;
    child.i().parent = parent.inst.get();
    for (int32_t frame = 0; frame < 4; ++frame) {
      Step(parent);
      Step(child);
    }
    EXPECT_EQ(child.i().attachKind, 1);
    EXPECT_FLOAT_EQ(Position(child.i())[1], mode == 1 ? 0.0f : 6.0f);
  }
}

TEST_F(EffectStep, ScreenSpaceDepthRunsFromAnEighthToOne) {
  for (float z : {0.0f, 1.0f}) {
    Pair p;
    p.e().shapeType = 1;
    p.e().shapeFlags |= 0x40u;
    p.e().motions[kMotionPosition] = ElementMotion{{960, 540, z, 0}, {0, 0, 0, 0}, 0};
    Step(p);
    EXPECT_FLOAT_EQ(p.i().drawMatrix.m[14], z == 0.0f ? 0.125f : 1.0f);
    EXPECT_FLOAT_EQ(p.i().drawMatrix.m[12], 1.0f);  // 960 of 1920 is the screen's right half-width
  }
}

TEST_F(EffectStep, ABeamSpansItsTwoBoundObjects) {
  Pair p;
  p.e().shapeType = 11;
  p.e().motions[kMotionScale] = ElementMotion{{1, 0, 0, 0}, {0, 0, 0, 0}, 1};
  Matrix44 a = IdentityMatrix, b = IdentityMatrix;
  b.m[12] = 10.0f;
  p.i().matrixACopy = a;
  p.i().matrixBCopy = b;
  Step(p);
  const float* t = &p.i().drawMatrix.m[12];
  EXPECT_NEAR(t[0], 5.0f, 1e-4f);
  EXPECT_NEAR(t[1], 0.0f, 1e-4f);
  const float* axis = &p.i().drawMatrix.m[4];
  EXPECT_NEAR(std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]), 10.0f, 1e-4f);
}

TEST_F(EffectStep, ASpriteRollsByItsRollSpeedAndFacesTheCamera) {
  Pair p;
  p.e().shapeType = 1;
  p.e().life = -1.0f;
  p.e().motions[kMotionRollSpeed] = ElementMotion{{30, 0, 0, 0}, {0, 0, 0, 0}, 1};
  Step(p, 2);
  EXPECT_NEAR(p.i().roll, 30.0f * 0.017453292f, 1e-6f);
  // Facing the identity view turned by 30 degrees in its plane.
  EXPECT_NEAR(p.i().drawMatrix.m[0], std::cos(p.i().roll), 1e-6f);
  EXPECT_NEAR(p.i().drawMatrix.m[1], -std::sin(p.i().roll), 1e-6f);
}

TEST_F(EffectStep, ColourAndTextureCellsFromTracksAndSlots) {
  Pair p;
  p.e().shapeType = 3;
  p.e().life = -1.0f;
  ElementTexSlot& slot = p.e().texSlots[0];
  slot.texFlags = 1;
  slot.cellsX = 4;
  slot.cellsY = 2;
  slot.cellRate = 15.0f;
  KeyBuild k{};
  KeyBuildInit(&k);
  KeyBuildSetValue(&k, 0.5f, -1.0f, 2.0f, 1.0f);
  ASSERT_TRUE(p.e().tracks[kTrackCOLO].keys.InsertKey(0, &k));
  p.e().tracks[kTrackCOLO].trackFlags = 1;
  Step(p, 7);  // time 6: cell 3
  EXPECT_FLOAT_EQ(p.i().colour[0], 0.5f);
  EXPECT_FLOAT_EQ(p.i().colour[1], 0.0f);  // negative colour is 0
  EXPECT_FLOAT_EQ(p.i().texRects[0][0], 0.75f);
  EXPECT_FLOAT_EQ(p.i().texRects[0][1], 0.0f);
  EXPECT_FLOAT_EQ(p.i().texRects[0][2], 1.0f);
  EXPECT_FLOAT_EQ(p.i().texRects[0][3], 0.5f);
  p.e().tracks[kTrackCOLO].keys.Free();
}

}  // namespace
