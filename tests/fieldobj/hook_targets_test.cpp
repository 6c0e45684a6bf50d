// The hook-shot target list: ids, flags, the enable switch by name, carried points, and the
// searches the hook shot asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hook_targets.h"
#include "game/game_scene.h"
#include "player/hook_shot.h"
#include "support/player_world.h"

namespace hook_targets_test {
namespace {

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// A scene whose camera stands at the origin looking along +y (field of view 1.2, aspect 1.5).
struct Rig {
  playerworld::World w;
  Rig() {
    ResetFieldObjArea();
    SceneCamera& cam = w.scene()->sceneCamera;
    cam.finishedEye = P(0, 0, 0);
    cam.viewDirection = P(0, 1, 0);
    cam.pose.fov = 1.2f;
    cam.fovMul = cam.focusMul = cam.fovDamping = 1.0f;
    cam.zoomWobble = 0.0f;
    cam.aspect = 1.5f;
  }
  ~Rig() { ResetFieldObjArea(); }
  int32_t Add(const char* name, Vec4 p, uint32_t flags = 0x101u) {
    return AddHookShotTarget(name, nullptr, p.x, p.y, p.z, 1, flags);
  }
};

TEST(HookTargets, IdsFlagsPositionsAndRemoval) {
  Rig r;
  const int32_t a = r.Add("HS_a", P(1, 2, 3));
  const int32_t b = r.Add("HS_b", P(4, 5, 6), 0x201u);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(GetHookShotTargetFlags(b), 0x201u);
  Vec4 at{};
  EXPECT_TRUE(GetHookShotTargetPos(a, &at));
  EXPECT_EQ(at.y, 2.0f);
  for (const int32_t bad : {0, -1, b + 1, kHookTargetMaxId + 1}) {
    EXPECT_FALSE(IsHookShotTargetActive(bad)) << bad;
    EXPECT_EQ(GetHookShotTargetFlags(bad), 0u) << bad;
    EXPECT_FALSE(GetHookShotTargetPos(bad, &at)) << bad;
  }
  // A carried point follows its owner and counts only while the owner lives.
  playerworld::TestPlayer* owner = r.w.AddLeader(P(0, 10, 0));
  Vec4 held = P(7, 8, 9);
  const int32_t c = AddHookShotTargetAt("carried", owner, &held);
  EXPECT_EQ(GetHookShotTargetFlags(c), 0x401u);
  EXPECT_TRUE(IsHookShotTargetActive(c));
  held.x = 70.0f;
  EXPECT_TRUE(GetHookShotTargetPos(c, &at));
  EXPECT_EQ(at.x, 70.0f);
  owner->m_baseHp = 0.0f;
  EXPECT_FALSE(IsHookShotTargetActive(c));
  RemoveHookShotTargetsOf(owner);
  EXPECT_FALSE(GetHookShotTargetPos(c, &at));
  EXPECT_TRUE(GetHookShotTargetPos(a, &at)) << "other owners' points stay";
  // After the last id the counter starts at 1 again.
  GetFieldObjArea().hookTargets->nextId = kHookTargetMaxId;
  EXPECT_EQ(r.Add("last", P(0, 0, 0)), kHookTargetMaxId);
  EXPECT_EQ(r.Add("first", P(0, 0, 0)), 1);
}

TEST(HookTargets, EnableByNameOrPrefix) {
  struct Case {
    const char* pattern;
    std::vector<bool> enabled;  // HS_a, HS_b, XHS_c, @
  } const cases[] = {
      {"@HS_", {false, false, true, true}},
      {"HS_a", {false, true, true, true}},
      {"@", {true, true, true, false}},  // no prefix: the name "@" itself
      {"@Q", {true, true, true, true}},
  };
  for (const Case& c : cases) {
    Rig r;
    const int32_t ids[] = {r.Add("HS_a", P(0, 0, 0)), r.Add("HS_b", P(0, 0, 0)), r.Add("XHS_c", P(0, 0, 0)),
                           r.Add("@", P(0, 0, 0))};
    EnableHookShotTargets(c.pattern, 0);
    EnableHookShotTargets(nullptr, 0);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(IsHookShotTargetActive(ids[i]), c.enabled[i]) << c.pattern << " " << i;
  }
}

TEST(HookTargets, FindTakesTheTargetNearestTheViewLine) {
  Rig r;
  const int32_t wide = r.Add("wide", P(6, 20, 0));
  const int32_t close = r.Add("close", P(1, 20, 2));
  const int32_t level = r.Add("level", P(-1, 20, 0));  // same sideways ratio, nearer the middle
  r.Add("behind", P(0, -20, 0));
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), level);
  EXPECT_EQ(FindHookShotTarget(0, 10, 0x301u, nullptr), 0) << "all beyond the range";
  EXPECT_EQ(FindHookShotTarget(25, 60, 0x301u, nullptr), 0) << "all inside the minimum";
  const Vec4 nearLevel = P(-3, 20, 0);
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, &nearLevel), close) << "within 4 of the exclusion point";
  EnableHookShotTargets("level", 0);
  EnableHookShotTargets("close", 0);
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), wide);
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x401u, nullptr), 0) << "the mask wants carried points";
  r.Add("outside", P(30, 20, 0));  // sideways ratio 1.5: out of view
  EnableHookShotTargets("wide", 0);
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), 0);
}

TEST(HookTargets, NearFindsTheClosestActivePointInRange) {
  Rig r;
  const int32_t a = r.Add("a", P(0, 10, 0));
  const int32_t b = r.Add("b", P(0, 14, 0));
  const Vec4 probe = P(0, 13, 0);
  EXPECT_EQ(FindHookShotTargetNear(nullptr, &probe, 5.0f), b);
  EnableHookShotTargets("b", 0);
  EXPECT_EQ(FindHookShotTargetNear(nullptr, &probe, 5.0f), a);
  EXPECT_EQ(FindHookShotTargetNear(nullptr, &probe, 2.0f), 0);
}

TEST(HookTargets, InstallAnswersTheHookShot) {
  Rig r;
  HookTargetsInstall();
  const int32_t a = r.Add("a", P(0, 10, 0));
  const HookShotServices& s = GetPlayerArea().hookShot;
  ASSERT_TRUE(s.targetActive && s.targetPos && s.findTarget && s.findTargetNear && s.targetFlags);
  EXPECT_TRUE(s.targetActive(a));
  EXPECT_EQ(s.findTarget(0, 60, 0x301u, nullptr), a);
}

}  // namespace
}  // namespace hook_targets_test
