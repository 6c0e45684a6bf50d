// The hook-shot target list: ids, flags, the enable switch by name, carried points, and the
// searches the hook shot asks of it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hook_targets.h"
#include "game/game_scene.h"
#include "player/hook_shot.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/watchdog.h"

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
  // A carried point follows its owner and counts only while the owner is the running boss,
  // in play and alive.
  playerworld::TestPlayer* owner = r.w.AddLeader(P(0, 10, 0));
  Vec4 held = P(7, 8, 9);
  const int32_t c = AddHookShotTargetAt("carried", owner, &held);
  EXPECT_EQ(GetHookShotTargetFlags(c), 0x401u);
  EXPECT_FALSE(IsHookShotTargetActive(c)) << "no boss fight";
  r.w.context()->registeredBoss = owner;
  EXPECT_TRUE(IsHookShotTargetActive(c));
  held.x = 70.0f;
  EXPECT_TRUE(GetHookShotTargetPos(c, &at));
  EXPECT_EQ(at.x, 70.0f);
  owner->m_pos.x = -30000.0f;
  EXPECT_FALSE(IsHookShotTargetActive(c)) << "out of play";
  owner->m_pos.x = 0.0f;
  owner->m_baseHp = 0.0f;
  EXPECT_FALSE(IsHookShotTargetActive(c));
  r.w.context()->registeredBoss = nullptr;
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


TEST(HookTargets, EqualSidewaysRatiosGoToTheFlatterThenTheLater) {
  Rig r;
  // Both at sideways ratio 0.1: the one nearer the horizon wins whatever the order.
  const int32_t high = r.Add("high", P(2, 20, 4));
  const int32_t flat = r.Add("flat", P(-2, 20, 1));
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), flat);
  EnableHookShotTargets("flat", 0);
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), high);
  // Equal in both ratios: the later one in the list replaces the earlier.
  const int32_t twin = r.Add("twin", P(-2, 20, -4));
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), twin);
}

TEST(HookTargets, CarriedPointsCountOnlyForTheRunningBossInPlay) {
  Rig r;
  playerworld::TestPlayer* boss = r.w.Add(1, 2, -1, P(0, 20, 0));
  r.w.context()->registeredBoss = boss;
  const int32_t carried = AddHookShotTarget("boss", boss, 0, 20, 0, 1, 0x401u);
  const Vec4 start = P(0, 0, 0), end = P(0, 30, 0);
  struct Case {
    const char* what;
    bool boss, parked, dead;
    bool counts;
  } const cases[] = {
      {"running boss", true, false, false, true},
      {"no boss fight", false, false, false, false},
      {"out of play", true, true, false, false},
      {"dead", true, false, true, false},
  };
  for (const Case& c : cases) {
    r.w.context()->registeredBoss = c.boss ? boss : nullptr;
    boss->m_pos.x = c.parked ? -30000.0f : 0.0f;
    boss->m_baseHp = c.dead ? 0.0f : 100.0f;
    EXPECT_EQ(IsHookShotTargetActive(carried), c.counts) << c.what;
    EXPECT_EQ(FindHookShotTarget(0, 60, 0x401u, nullptr) == carried, c.counts) << c.what;
    EXPECT_EQ(FindHookShotTargetOnLine(&start, &end), 0) << "the aiming line takes map and instance points only";
  }
  r.w.context()->registeredBoss = nullptr;
}

TEST(HookTargets, AimingLineTakesThePointNearestItsEnd) {
  Rig r;
  const Vec4 start = P(0, 0, 0), end = P(0, 30, 0);
  r.Add("too close", P(0, 3, 0));        // within 4 of the start
  r.Add("wide", P(3, 15, 0));            // 9 from the line: beyond 8
  r.Add("behind", P(0, -10, 0));
  const int32_t mid = r.Add("mid", P(2, 15, 0));
  EXPECT_EQ(FindHookShotTargetOnLine(&start, &end), mid);
  const int32_t far = r.Add("far", P(0, 28, 2));
  EXPECT_EQ(FindHookShotTargetOnLine(&start, &end), far);
  EnableHookShotTargets("far", 0);
  EXPECT_EQ(FindHookShotTargetOnLine(&start, &end), mid);
  EXPECT_EQ(FindHookShotTargetOnLine(nullptr, &end), 0);
}

TEST(HookTargets, LineOfSightAndTheSideRays) {
  Rig r;
  mapworld::World map;
  // A small block on the direct line from the eye, 15 ahead: the side rays pass it.
  map.AddMapMesh("CA_post", mapworld::Box(P(-0.2f, 14.8f, -0.2f), P(0.2f, 15.2f, 0.2f)));
  // A wall that every ray meets.
  map.AddMapMesh("CA_wall", mapworld::WallX(10.0f, 0.0f, 40.0f, -10.0f, 10.0f));
  const Vec4 up = P(0, 0, 1);
  struct Case {
    const char* what;
    Vec4 at;
    uint32_t flags;
    bool reachable;
  } const cases[] = {
      {"open view", P(-5, 20, 0), 0x101u, true},
      {"behind the post", P(0, 20, 0), 0x101u, true},
      {"carried, behind the post", P(0, 20, 0), 0x401u, true},
      {"carried only: one ray", P(0, 20, 0), 0x400u, false},
      {"behind the wall", P(14, 20, 0), 0x101u, false},
  };
  for (const Case& c : cases) {
    const int32_t id = r.Add(c.what, c.at, c.flags);
    CHookShotTarget t{};
    ASSERT_TRUE(FindHookShotTargetById(id, &t));
    EXPECT_EQ(t.IsReachable(up), c.reachable) << c.what;
  }
  ClearHookShotTargets();
  // Without a leader the camera's line decides the view search.
  r.Add("walled", P(14, 20, 0));
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), 0);
  const int32_t posted = r.Add("posted", P(0, 20, 0));
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), posted);
}

TEST(HookTargets, MarkersKeepTheirBeatAndFireEveryPassWithoutPeriod) {
  struct Case {
    float period;  // < 0: the row has no period column
    std::vector<double> clocks;
    std::vector<float> markerTimes;
  } const cases[] = {
      {10.0f, {10.5, 15.0, 20.5, 47.0}, {10.0f, 10.0f, 20.0f, 40.0f}},
      {0.0f, {5.0, 5.0, 7.5}, {5.0f, 5.0f, 7.5f}},
      {-1.0f, {3.0, 3.0, 4.0}, {3.0f, 3.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    Rig r;
    ScopedBalanceRows rows;
    if (c.period < 0.0f) rows.Set(kHookMarkerRow, {42.0f});
    else rows.Set(kHookMarkerRow, {42.0f, c.period});
    const int32_t id = r.Add("shown", P(0, 20, 0));
    const int32_t off = r.Add("far", P(0, 80, 0));
    for (size_t i = 0; i < c.clocks.size(); ++i) {
      r.w.scene()->gameClock = c.clocks[i];
      UpdateHookShotMarkers(0.0f, 60.0f);
      CHookShotTarget t{};
      ASSERT_TRUE(FindHookShotTargetById(id, &t));
      EXPECT_EQ(t.markerTime, c.markerTimes[i]) << c.period << " pass " << i;
      ASSERT_TRUE(FindHookShotTargetById(off, &t));
      EXPECT_EQ(t.markerTime, 0.0f) << "out of range";
    }
    // Game flag 617 holds every marker back.
    r.w.context()->gameFlags[617] = 1;
    r.w.scene()->gameClock = 500.0;
    UpdateHookShotMarkers(0.0f, 60.0f);
    CHookShotTarget t{};
    ASSERT_TRUE(FindHookShotTargetById(id, &t));
    EXPECT_EQ(t.markerTime, c.markerTimes.back());
  }
}

TEST(HookTargets, FullListRefusesAndLogs) {
  Rig r;
  for (int32_t i = 0; i < kHookTargetCapacity; ++i) ASSERT_NE(r.Add("n", P(0, 0, 0)), 0);
  int32_t over = -1;
  const std::string log = CaptureStdout([&] { over = r.Add("over", P(0, 0, 0)); });
  EXPECT_EQ(over, 0);
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 2048."), std::string::npos) << log;
}


// Set-up and release jobs add and remove their owners' points while the player's logic asks:
// every query holds the list's lock, and each job's points are all gone after its removal.
TEST(HookTargets, JobsAddAndRemoveWhileThePlayerAsks) {
  Watchdog dog(60, "hook-shot targets");
  Rig r;
  const int32_t fixed = r.Add("fixed", P(0, 20, 0));
  int32_t owners[4] = {};
  std::atomic<int32_t> running{4};
  std::vector<std::thread> jobs;
  for (int32_t j = 0; j < 4; ++j)
    jobs.emplace_back([&owners, &running, j] {
      for (int32_t round = 0; round < 50; ++round) {
        for (int32_t k = 0; k < 8; ++k)
          AddHookShotTarget("HS_job", &owners[j], static_cast<float>(k), 30.0f, 0.0f, 1, 0x201u);
        EnableHookShotTargets("@HS_", static_cast<uint8_t>(round & 1));
        RemoveHookShotTargetsOf(&owners[j]);
      }
      running.fetch_sub(1);
    });
  while (running.load() > 0) {
    // A point found may be gone by the next question; it must never read freed or torn data.
    const int32_t id = FindHookShotTarget(0, 60, 0x301u, nullptr);
    Vec4 at{};
    if (id != 0 && GetHookShotTargetPos(id, &at)) { EXPECT_TRUE(at.y == 20.0f || at.y == 30.0f) << at.y; }
    const Vec4 probe = P(0, 30, 0);
    FindHookShotTargetNear(nullptr, &probe, 10.0f);
    IsHookShotTargetActive(fixed);
  }
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(GetFieldObjArea().hookTargets->count, 1) << "only the fixed point is left";
  EXPECT_EQ(FindHookShotTarget(0, 60, 0x301u, nullptr), fixed);
}

}  // namespace
}  // namespace hook_targets_test
