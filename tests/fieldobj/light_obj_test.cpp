// Light objects: the visibility decision (distance bands, the near test, the staggered screen
// test), the fade in and out with kind 0x20 stopping at once, the hide timer, and the approach
// value that moves while the object is not seen.
#include "fieldobj/light_obj.h"

#include <gtest/gtest.h>

#include <string>

#include "support/player_world.h"

namespace light_obj_test {
namespace {

// A view whose matrix is the identity: a point is on screen when |x|, |y| < 1.2 and z in
// -0.1..1.1, so points far out in x and y fail the screen test and points near the origin pass.
struct Rig {
  playerworld::World w;
  CLightObj light;
  Rig() {
    MatrixIdentity(&w.scene()->sceneCamera.viewProjection);
    w.scene()->sceneCamera.target = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    w.scene()->gameStep = 1.0f;
    light.m_frameFactor = 1.0f;
    light.m_unseenTime = 0.0f;
    light.m_hideTime = 0.0f;
  }
};

TEST(LightObj, VisibilityTable) {
  Matrix44 identity;
  MatrixIdentity(&identity);
  // A matrix that puts everything on screen (scales x, y and z to 0).
  Matrix44 squash{};
  squash.m[15] = 1.0f;
  struct Case {
    Vec4 p;
    int32_t number;
    uint32_t frame;
    float fade;
    const Matrix44* m;
    bool seen;
    const char* what;
  } const cases[] = {
      {{100.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 0.0f, &squash, false, "Manhattan 100 is never seen"},
      {{60.0f, 39.9f, 0.0f, 0.0f}, 0, 0, 0.0f, &squash, true, "below 100, screen test on frame 0"},
      {{10.0f, 10.0f, 0.0f, 0.0f}, 1, 0, 0.0f, &identity, true, "near test"},
      {{10.0f, 10.0f, 16.0f, 0.0f}, 1, 0, 0.0f, &identity, false, "near but 16 above: no screen turn"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 1, 0, 0.0f, &squash, false, "30 skips the near test; not its turn"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 1, 1, 0.0f, &squash, true, "30 on its turn (frame ^ number = 0)"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 5, 13, 0.0f, &squash, true, "13 ^ 5 = 8: its turn"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 5, 12, 0.0f, &squash, false, "12 ^ 5 = 9: not its turn"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 1, 0, 0.5f, &squash, true, "fading: the screen test runs every frame"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 1, 1, 0.0f, &identity, false, "its turn but off screen"},
      {{30.0f, 0.0f, 0.0f, 0.0f}, 1, 1, 0.0f, nullptr, false, "no matrix"},
  };
  for (const Case& c : cases) {
    const LightView view{Vec4{0.0f, 0.0f, 0.0f, 0.0f}, c.m, c.frame};
    EXPECT_EQ(LightObjSees(c.p, c.number, c.fade, view), c.seen) << c.what;
  }
}

TEST(LightObj, FadesInAndOutAndKind20StopsAtOnce) {
  Rig r;
  r.light.m_pos = Vec4{5.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 1; i <= 12; ++i) {
    r.light.Update(0, 0, 0);
    EXPECT_EQ(r.light.m_unseenTime, i < 10 ? static_cast<float>(i) : 10.0f) << i;
  }
  EXPECT_EQ(r.light.m_hidden, 0);
  // Out of range: still drawn (the previous position follows) while the level falls to 0.
  r.light.m_pos = Vec4{200.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 9; i >= 0; --i) {
    r.light.m_prevPos = Vec4{};
    r.light.Update(0, 0, 0);
    EXPECT_EQ(r.light.m_unseenTime, static_cast<float>(i));
    EXPECT_EQ(r.light.m_prevPos.x, 200.0f) << "still advanced while fading, level " << i;
    EXPECT_EQ(r.light.m_hidden, 0);
  }
  r.light.Update(0, 0, 0);
  EXPECT_EQ(r.light.m_hidden, 1);

  Rig k;
  k.light.m_kind = 0x20;
  k.light.m_unseenTime = 10.0f;
  k.light.m_pos = Vec4{200.0f, 0.0f, 0.0f, 0.0f};
  k.light.Update(0, 0, 0);
  EXPECT_EQ(k.light.m_unseenTime, 10.0f) << "kind 0x20 keeps its level but stops at once";
  EXPECT_EQ(k.light.m_hidden, 1);
}

TEST(LightObj, DeadKindOneDoesNotFadeInAndHideTimerWins) {
  Rig r;
  r.light.m_kind = 1;
  r.light.m_baseHp = 0.0f;
  r.light.m_pos = Vec4{5.0f, 0.0f, 0.0f, 0.0f};
  r.light.Update(0, 0, 0);
  EXPECT_EQ(r.light.m_unseenTime, 0.0f);
  r.light.m_baseHp = 0.5f;
  r.light.m_bonusHp = 0.5f;
  r.light.Update(0, 0, 0);
  EXPECT_EQ(r.light.m_unseenTime, 1.0f) << "HP and extra HP together count";

  Rig h;
  h.light.m_flags |= kCharFlagNeverCulled;
  h.light.m_hideTime = 3.0f;
  h.light.m_unseenTime = 10.0f;
  h.light.m_prevPos = Vec4{};
  h.light.m_pos = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  h.light.Update(0, 0, 1);
  EXPECT_EQ(h.light.m_unseenTime, 0.0f);
  EXPECT_EQ(h.light.m_hidden, 1);
  EXPECT_EQ(h.light.m_prevPos.x, 0.0f) << "a hidden light is not advanced, even with option A";
}

TEST(LightObj, ApproachValueMovesWhileUnseen) {
  struct Case {
    float current, target, step, after;
  } const cases[] = {
      {0.0f, 1.0f, 0.25f, 0.25f}, {1.0f, 0.0f, -0.25f, 0.75f}, {0.9f, 1.0f, 0.25f, 1.0f},
      {0.0f, 1.0f, 0.000001f, 1.0f},
  };
  for (const Case& c : cases) {
    Rig r;
    r.light.m_pos = Vec4{500.0f, 0.0f, 0.0f, 0.0f};
    r.light.m_scriptAlpha = {c.current, c.target, c.step};
    r.light.Update(0, 0, 0);
    EXPECT_EQ(r.light.m_hidden, 1);
    EXPECT_FLOAT_EQ(r.light.m_scriptAlpha.current, c.after) << c.current << " -> " << c.target;
  }
}

}  // namespace
}  // namespace light_obj_test
