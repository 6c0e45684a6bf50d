#include "chara/lock_on.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/game_scene.h"
#include "support/search_world.h"

namespace lock_on_test {
namespace {

using searchworld::FakeChr;
using searchworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

// A camera behind the leader looking along +y whose projection shrinks the world 100 times, so
// everything within 100 units lands on the 480 x 272 view.
void InstallCamera() {
  CharSearchHooks& h = GetCharaArea().searchHooks;
  h.cameraView = [](GameScene*, LockOnCamera* out) -> bool {
    out->eye = {0.0f, -5.0f, 1.0f, 1.0f};
    out->lookAt = {0.0f, 0.0f, 1.0f, 1.0f};
    out->viewAngle = 1.0f;
    out->projection = IdentityMatrix;
    out->projection.m[0] = out->projection.m[5] = out->projection.m[10] = 0.01f;
    return true;
  };
}

// A point at the angle a (in half turns, as the selection measures it) from +y, at distance r.
Vec4 AtAngle(float a, float r) {
  const float t = a * 3.14159265f;
  return P(r * std::sin(t), r * std::cos(t), 0.0f);
}

TEST(LockOn, RangeAndViewRules) {
  World w;
  w.SetLeader(w.Add(1, P(0, 0, 0)));
  FakeChr* enemy = w.Add(4, P(0, 10, 0));
  EXPECT_EQ(SelectLockOnTarget(kLockNearest, 0), enemy);
  w.context()->gameFlags[514] = 1;  // range 8.5 outside boss battles
  EXPECT_EQ(SelectLockOnTarget(kLockNearest, 0), nullptr);
  enemy->m_pos.y = 8.0f;
  EXPECT_EQ(SelectLockOnTarget(kLockNearest, 0), enemy);

  // Close to the leader counts as in view without projecting (the default camera would put
  // these points off the view); height counts 2.5 times.
  struct Case {
    Vec4 at;
    bool inView;
  };
  const Case cases[] = {
      {P(15, 0, 0), true}, {P(20, 0, 0), false}, {P(3, 0, 6), true}, {P(3, 0, 7), false},
  };
  for (const Case& c : cases) {
    enemy->m_pos = c.at;
    EXPECT_EQ(IsInLockOnView(w.scene(), enemy), c.inView) << c.at.x << " " << c.at.z;
  }
  InstallCamera();
  enemy->m_pos = P(20, 0, 0);
  EXPECT_TRUE(IsInLockOnView(w.scene(), enemy));
}

TEST(LockOn, SwitchingWrapsToTheFarSide) {
  World w;
  w.SetLeader(w.Add(1, P(0, 0, 0)));
  FakeChr* current = w.Add(4, AtAngle(0.0f, 10));
  FakeChr* nearLeft = w.Add(4, AtAngle(-0.3f, 10));
  FakeChr* farLeft = w.Add(4, AtAngle(-0.8f, 10));
  w.scene()->lockOnTarget = current;
  // Nobody to the right: the switch wraps round to the enemy farthest to the left.
  EXPECT_EQ(SelectLockOnTarget(kLockSwitchRight, 0), farLeft);
  EXPECT_EQ(SelectLockOnTarget(kLockSwitchLeft, 0), nearLeft);
  FakeChr* right = w.Add(4, AtAngle(0.6f, 10));
  EXPECT_EQ(SelectLockOnTarget(kLockSwitchRight, 0), right);
}

TEST(LockOn, BossesWithLockablePartsAreChosenThroughTheirParts) {
  World w;
  w.SetLeader(w.Add(1, P(0, 0, 0)));
  FakeChr* boss = w.Add(4, P(0, 3, 0));
  FakeChr* part = w.Add(4, P(0, 6, 0));
  w.SetParts(boss, {part});
  EXPECT_EQ(IsLockableTarget(boss), nullptr);
  EXPECT_EQ(IsLockableTarget(part), part);
  EXPECT_EQ(SelectLockOnTarget(kLockNearest, 0), part);
  // A part whose owner is down, or a part of a non-monster, is not lockable.
  boss->m_baseHp = 0.0f;
  EXPECT_EQ(IsLockableTarget(part), nullptr);
  boss->m_baseHp = 100.0f;
  boss->m_kind = 2;
  EXPECT_EQ(IsLockableTarget(part), nullptr);
  // Without lockable parts the boss is its own target.
  boss->m_kind = 4;
  part->m_ownShapes[0]->flags = 0x001;
  EXPECT_EQ(IsLockableTarget(boss), boss);
  // Both action-flag bits 0x4000 and 0x8000 refuse it.
  boss->actionFlags = 0xC000;
  EXPECT_EQ(IsLockableTarget(boss), nullptr);
  boss->actionFlags = 0x4000;
  EXPECT_EQ(IsLockableTarget(boss), boss);
}

TEST(LockOn, PitchToleranceBeyondEightUnits) {
  // Camera pitch 0, tolerance 0.42857 x 1.0. By priority, a candidate that does not outrank
  // (priority -999, the starting best) beyond 8 units must lie within the tolerance.
  struct Case {
    Vec4 at;
    int16_t priority;
    bool chosen;
  };
  const Case cases[] = {
      {P(0, 10, 9), -999, false},  // pitch about 0.5, 15 units away
      {P(0, 10, 3), -999, true},   // pitch about 0.15
      {P(0, 3, 4), -999, true},    // steep but within 8 units
      {P(0, 10, 9), 0, true},      // outranks the starting best
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.z);
    World w;
    InstallCamera();
    w.SetLeader(w.Add(1, P(0, 0, 0)));
    FakeChr* enemy = w.Add(4, c.at);
    enemy->m_lockPriority = c.priority;
    EXPECT_EQ(SelectLockOnTarget(kLockNearest, 1), c.chosen ? enemy : nullptr);
  }
}

}  // namespace
}  // namespace lock_on_test
