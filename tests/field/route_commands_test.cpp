// The route moves and the map key path commands, run frame by frame on placed walkers: the route
// a search job would leave is put into the walker's route record by the test (after the frames
// it chooses), a search still in flight is a job record the test ends, and key paths are node
// tracks made in code on the field map's main tree.
#include "field/route_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "chara/route_graph.h"
#include "chara/route_plan.h"
#include "chara/route_search.h"
#include "field/move_commands.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "script/script_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace route_commands_test {
namespace {

using script_args::Arg;
using Motions = std::vector<std::string>;

constexpr int32_t kMoveToChrRoot = 0x81AB, kMoveToRoot = 0x81AC, kMoveToKey = 0x81AD, kGetNearMapKey = 0x81B1,
                  kCalcMapKeyDistance = 0x81B2, kMoveToEx = 0x8010, kMoveToChrEx = 0x8012;
constexpr uint32_t kKeyPathNode = 0x100000;

Vec4 P(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }

class RouteCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    InstallMoveCommands(GetScriptArea().handlers, &GetScriptArea().machine);
    InstallRouteCommands(GetScriptArea().handlers);
    ASSERT_TRUE(scene_.Open(world_.game));
    scene_.scene->prevFrameCount = scene_.scene->frameCount = 1;  // no 90-unit tick
    SetFlag(world_.game, 719, 1);
  }
  void TearDown() override {
    DeleteMapRootNode(SceneField(scene_.scene)->map.mainModel);
    ReleaseAllArrangeObjects();
    scene_.Close();
    ResetScriptArea();
  }

  // One run of the statement; true when it finished (and then let the thread go on).
  bool RunOnce(int32_t opcode, const std::vector<Arg>& given, float step = 1.0f) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    if (run_.opcode != opcode) {
      run_ = ScriptRunState{};
      run_.opcode = opcode;
    }
    run_.step = step;
    run_.cont = 0;
    int32_t done = 0;
    ScriptFuncContext context{};
    GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run_, nullptr, args, nullptr);
    if (done) {
      EXPECT_EQ(run_.cont, 1);
      run_.opcode = -1;
      return true;
    }
    run_.timer += step;
    return false;
  }

  static void Step(ScriptWalker* w) {
    w->Locomote();
    w->m_frameMove = Vec4{w->m_pos.x - w->m_prevPos.x, w->m_pos.y - w->m_prevPos.y, w->m_pos.z - w->m_prevPos.z, 0};
  }

  // Runs the statement a frame at a time, the walker stepping after it; the run on which it
  // finished, or 0 after the limit. each(n) runs before run n.
  template <class F>
  int32_t RunUntilDone(int32_t opcode, const std::vector<Arg>& given, ScriptWalker* w, int32_t limit, F each) {
    for (int32_t n = 1; n <= limit; ++n) {
      each(n);
      if (RunOnce(opcode, given)) return n;
      Step(w);
    }
    return 0;
  }
  int32_t RunUntilDone(int32_t opcode, const std::vector<Arg>& given, ScriptWalker* w, int32_t limit = 300) {
    return RunUntilDone(opcode, given, w, limit, [](int32_t) {});
  }

  // What a finished search leaves in the walker's record: the route through these points.
  void GiveRoute(CCharMgr* w, const std::vector<Vec4>& points) {
    RouteEntry* list = nullptr;
    RouteEntry** tail = &list;
    for (const Vec4& p : points) {
      nodes_.push_back(RouteNode{p.x, p.y, p.z, 0.0f, nullptr, 0});
      auto* e = static_cast<RouteEntry*>(MemAlloc(sizeof(RouteEntry)));
      *e = RouteEntry{&nodes_.back(), nullptr};
      *tail = e;
      tail = &e->next;
    }
    w->m_route.route = list;
    w->m_route.done = 1;
  }

  // A search job a worker is running; the record frees it once it has stopped.
  static CLib2Job* RunningJob(CCharMgr* w) {
    auto* job = new (MemAlloc(sizeof(CLib2Job))) CLib2Job{nullptr, nullptr, {kJobRunning}, {0}};
    w->m_route.job = job;
    return job;
  }

  static std::vector<float> PointXs(const CCharMgr* w) {
    std::vector<float> xs{w->m_routePoint.x};
    for (const RoutePointNode* n = w->m_routeNodes; n; n = n->next) xs.push_back(n->point.x);
    return xs;
  }

  // A key path node under the main tree: keys at frames 0, 10, 20 ... through the points.
  CNode* KeyPath(const char* name, const std::vector<Vec4>& keys, uint32_t flags = kKeyPathNode) {
    FieldMap& map = SceneField(scene_.scene)->map;
    if (!map.mainModel) {
      map.mainModel = new (MemAlloc(sizeof(CNode))) CNode();
      std::snprintf(map.mainModel->m_name, sizeof map.mainModel->m_name, "%s", "main");
    }
    CNode* node = map.mainModel->AddChild(name);
    node->m_flags = flags;
    node->CreateAnim();
    for (size_t i = 0; i < keys.size(); ++i) {
      KeyBuild k;
      KeyBuildInit(&k);
      KeyBuildSetValue(&k, keys[i].x, keys[i].y, keys[i].z, 0.0f);
      k.mode = 4;  // linear
      node->m_animat->tracks[kTrackPos].InsertKey(static_cast<int32_t>(10 * i), &k);
    }
    return node;
  }

  CharaWorld world_;
  CommandScene scene_;
  ScriptRunState run_{};
  const uint8_t next_[2] = {};
  std::deque<RouteNode> nodes_;
};

// ---- Route moves --------------------------------------------------------------------------------

TEST_F(RouteCommandTest, WithTheRouteFlagClearTheMovesAreThePlainWalks) {
  struct Case {
    int32_t route, plain;
    std::vector<Arg> args;
  } cases[] = {
      {kMoveToRoot, kMoveToEx, {"W", 3.0, 1.0, 0.0, 0.5, 0.2, 1, 1}},
      {kMoveToChrRoot, kMoveToChrEx, {"W", "G", 0.5, 0.2, 1, 0}},
  };
  SetFlag(world_.game, 719, 0);
  for (const Case& c : cases) {
    ScriptWalker* g = ScriptWalker::Place("G", 3.0f, 1.0f, 0.0f);
    ScriptWalker* a = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    const int32_t routeRuns = RunUntilDone(c.route, c.args, a);
    const Vec4 routeEnd = a->m_pos;
    const Motions routeMotions = a->motions;
    ReleaseAllArrangeObjects();
    g = ScriptWalker::Place("G", 3.0f, 1.0f, 0.0f);
    ScriptWalker* b = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(RunUntilDone(c.plain, c.args, b), routeRuns);
    EXPECT_GT(routeRuns, 1);
    EXPECT_EQ(b->m_pos.x, routeEnd.x);
    EXPECT_EQ(b->m_pos.y, routeEnd.y);
    EXPECT_EQ(b->motions, routeMotions);
    (void)g;
    ReleaseAllArrangeObjects();
  }
}

TEST_F(RouteCommandTest, AMoverInsideTheRadiusEndsAtOnceOnceItsSearchIsIdle) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", 0.2, 0.0, 0.0, 0.5, 0.2, 1, 0};
  EXPECT_TRUE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(w->motions, Motions{"ANI_WAIT"});
  // A search still being cancelled holds the end for as long as it runs.
  w->motions.clear();
  CLib2Job* job = RunningJob(w);
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(job->cancel.load(), 1);
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
  job->state.store(kJobFailed);
  EXPECT_TRUE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(w->m_route.job, nullptr);
  EXPECT_EQ(w->motions, (Motions{"ANI_WAIT", "ANI_WAIT", "ANI_WAIT"}));
  // Nobody to move: done at once.
  EXPECT_TRUE(RunOnce(kMoveToRoot, {"NOBODY", 9.0, 0.0, 0.0, 0.5, 0.2, 1, 0}));
}

TEST_F(RouteCommandTest, TheRouteIsAskedForOnlyOnceTheOldSearchHasStopped) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", 20.0, 0.0, 0.0, 0.5, 0.2, 1, 0};
  CLib2Job* job = RunningJob(w);
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(job->cancel.load(), 1) << "the old search is cancelled";
  EXPECT_EQ(w->m_moveInput.x, 0.0f) << "no step while it stops";
  job->state.store(kJobFailed);
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));  // asks for the route
  EXPECT_EQ(w->m_route.job, nullptr);
  // The route is there the frame after: the walker follows it to the goal.
  GiveRoute(w, {P(5, 3, 0), P(10, 3, 0), P(15, 0, 0)});
  float maxY = 0.0f;
  const int32_t runs = RunUntilDone(kMoveToRoot, args, w, 300, [&](int32_t) { maxY = std::max(maxY, w->m_pos.y); });
  EXPECT_GT(runs, 0);
  EXPECT_GT(maxY, 2.0f) << "the walk went by the route's points";
  // Once the last route point is the nearest the route has run out: the walk ends there.
  EXPECT_GT(w->m_pos.x, 12.0f);
  EXPECT_LT(w->m_pos.x, 14.0f);
  EXPECT_EQ(w->motions.back(), "ANI_WAIT");
  EXPECT_EQ(w->m_route.route, nullptr) << "the route is let go at the end";
}

TEST_F(RouteCommandTest, ALongRouteKeeps32PointsThenTheGoal) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", 200.0, 0.0, 0.0, 0.5, 0.2, 0, 0};
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  std::vector<Vec4> route;
  for (int i = 1; i <= 40; ++i) route.push_back(P(2.0f * i, 0, 0));
  GiveRoute(w, route);
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  // Built: the position, 32 route points, the goal; the position counted as reached at once.
  std::vector<float> expected;
  for (int i = 1; i <= 32; ++i) expected.push_back(2.0f * i);
  expected.push_back(200.0f);
  EXPECT_EQ(PointXs(w), expected);
}

TEST_F(RouteCommandTest, APointReachedStraightFromTheOneBeforeItsPredecessorReplacesIt) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  CNode model;  // the step test needs a body
  w->m_model = &model;
  const std::vector<Arg> args{"W", 100.0, 0.0, 0.0, 0.5, 0.2, 0, 0};
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  // 0 -> 40 is longer than a step may be; 30 -> 50 is not, so 40 goes.
  GiveRoute(w, {P(30, 0, 0), P(40, 0, 0), P(50, 0, 0)});
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(PointXs(w), (std::vector<float>{30, 50, 100}));
  w->m_model = nullptr;
}

TEST_F(RouteCommandTest, ASingleNodeRouteSteersStraightAtTheGoalThenEnds) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", 10.0, 5.0, 0.0, 0.5, 0.2, 1, 0};
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  GiveRoute(w, {P(0, -8, 0)});
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_NEAR(w->m_moveInput.x, 10.0f / std::sqrt(125.0f), 1e-5f);
  EXPECT_NEAR(w->m_moveInput.y, 5.0f / std::sqrt(125.0f), 1e-5f);
  Step(w);
  EXPECT_TRUE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(w->motions, (Motions{"ANI_WALK", "ANI_WAIT"}));
}

TEST_F(RouteCommandTest, MoveToChrRootFollowsTheGoalAndEndsWhenItIsGone) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  ScriptWalker* g = ScriptWalker::Place("G", 10.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", "G", 0.5, 0.2, 0, 1};
  w->m_yaw = 0.25f;
  EXPECT_FALSE(RunOnce(kMoveToChrRoot, args));
  GiveRoute(w, {P(3, 0, 0), P(6, 0, 0)});
  EXPECT_FALSE(RunOnce(kMoveToChrRoot, args));
  EXPECT_EQ(PointXs(w).back(), 10.0f);
  EXPECT_EQ(w->m_useAltYaw, 1) << "facing mode 1 faces the way at once";
  EXPECT_NEAR(w->m_yaw, 4.712389f, 1e-5f);
  Step(w);
  // The goal character goes: the move ends and the facing from before is back.
  g->m_name[0] = 0;
  EXPECT_TRUE(RunOnce(kMoveToChrRoot, args));
  EXPECT_EQ(w->m_yaw, 0.25f);
  EXPECT_EQ(w->m_useAltYaw, 0);
  EXPECT_EQ(w->m_moveInput.x, 0.0f);
}

TEST(RouteClockTick, EveryNinetyUnits) {
  struct Case {
    int32_t previous, now;
    bool tick;
  } cases[] = {{0, 1, false},   {89, 90, true},   {90, 91, false}, {10, 100, true},
               {5, 5, false},   {170, 185, true}, {95, 179, false}, {179, 180, true}};
  for (const Case& c : cases) EXPECT_EQ(RouteClockTick(c.previous, c.now), c.tick) << c.previous << " " << c.now;
}

TEST_F(RouteCommandTest, TheRouteIsReadAgainOnTheClockTick) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  const std::vector<Arg> args{"W", 100.0, 0.0, 0.0, 0.5, 0.2, 0, 0};
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  GiveRoute(w, {P(10, 0, 0), P(20, 0, 0), P(30, 0, 0)});
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(PointXs(w), (std::vector<float>{10, 20, 30, 100}));
  // A new route between ticks is not read; on the tick it is.
  CharRouteRelease(&w->m_route);
  GiveRoute(w, {P(12, 1, 0), P(24, 1, 0), P(36, 1, 0)});
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(PointXs(w), (std::vector<float>{10, 20, 30, 100}));
  scene_.scene->prevFrameCount = 89;
  scene_.scene->frameCount = 90;
  EXPECT_FALSE(RunOnce(kMoveToRoot, args));
  EXPECT_EQ(PointXs(w), (std::vector<float>{12, 24, 36, 100}));
}

// ---- Map key paths ------------------------------------------------------------------------------

TEST_F(RouteCommandTest, KeyPathLengthUpToAFrame) {
  KeyPath("PATH_a", {P(0, 0, 0), P(3, 0, 0), P(3, 4, 0), P(3, 4, 12)});
  KeyPath("PATH_one", {P(5, 5, 5)});
  struct Case {
    const char* name;
    int32_t frame;
    int32_t length;  // -7: nothing stored
  } cases[] = {
      {"PATH_a", 20, 7},    // key 2: 3 + 4
      {"PATH_a", 25, 13},   // half way from key 2 to key 3: 7 + 6
      {"PATH_a", 99, 19},   // beyond the end: the whole path
      {"PATH_a", 0, 0},     // key 0
      {"@PATH_o", 20, 0},   // one key
      {"PATH_none", 20, -7},
  };
  for (const Case& c : cases) {
    SetFlag(world_.game, 40, -7);
    EXPECT_TRUE(RunOnce(kCalcMapKeyDistance, {c.name, c.frame, 40}));
    EXPECT_EQ(GetFlag(world_.game, 40), c.length) << c.name << " " << c.frame;
  }
}

TEST_F(RouteCommandTest, NearestKeyFrameOfACharacter) {
  KeyPath("PATH_a", {P(0, 0, 0), P(3, 0, 0), P(3, 4, 0)});
  ScriptWalker::Place("W", 3.5f, 1.0f, 0.0f);
  EXPECT_TRUE(RunOnce(kGetNearMapKey, {"W", "PATH_a", 41}));
  EXPECT_EQ(GetFlag(world_.game, 41), 13);  // a quarter of the way from frame 10 to 20: 12.5
  EXPECT_TRUE(RunOnce(kGetNearMapKey, {"NOBODY", "PATH_a", 41}));
  EXPECT_EQ(GetFlag(world_.game, 41), -1);
  EXPECT_TRUE(RunOnce(kGetNearMapKey, {"W", "PATH_none", 41}));
  EXPECT_EQ(GetFlag(world_.game, 41), -1);
}

TEST_F(RouteCommandTest, MoveToKeyNeedsAMarkedNodeWithKeys) {
  KeyPath("PATH_plain", {P(0, 0, 0), P(9, 0, 0)}, 0);
  KeyPath("PATH_empty", {});
  ScriptWalker* w = ScriptWalker::Place("W", 5.0f, 0.0f, 0.0f);
  for (const char* name : {"PATH_plain", "PATH_empty", "PATH_none"})
    EXPECT_TRUE(RunOnce(kMoveToKey, {"W", name, 0.5, 0.2, 1, 0, 0, 0})) << name;
  EXPECT_TRUE(w->motions.empty());
}

TEST_F(RouteCommandTest, MoveToKeyWalksThePathEitherWay) {
  KeyPath("PATH_a", {P(0, 0, 0), P(4, 2, 0), P(8, 0, 0), P(12, 2, 0)});
  struct Case {
    const char* what;
    float startX;
    int32_t backwards;
    float endX;
  } cases[] = {{"forwards", -1.0f, 0, 12.0f}, {"backwards", 13.0f, 1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* w = ScriptWalker::Place("W", c.startX, 0.0f, 0.0f);
    float maxY = 0.0f;
    const int32_t runs = RunUntilDone(kMoveToKey, {"W", "PATH_a", 0.5, 0.2, 1, 0, c.backwards, 0}, w, 300,
                                      [&](int32_t) { maxY = std::max(maxY, w->m_pos.y); });
    EXPECT_GT(runs, 30);
    EXPECT_GT(maxY, 0.8f) << "by the keys off the straight line";
    EXPECT_LT(std::fabs(w->m_pos.x - c.endX), 0.6f);
    EXPECT_EQ(w->motions.back(), "ANI_WAIT");
    ReleaseAllArrangeObjects();
  }
}

TEST_F(RouteCommandTest, MoveToKeyBackwardsFromKeyZero) {
  KeyPath("PATH_a", {P(0, 0, 0), P(4, 0, 0), P(8, 0, 0), P(12, 0, 0)});
  ScriptWalker* w = ScriptWalker::Place("W", 0.1f, 0.0f, 0.0f);
  EXPECT_TRUE(RunOnce(kMoveToKey, {"W", "PATH_a", 0.5, 0.2, 1, 0, 1, 0}));
  EXPECT_EQ(w->motions, Motions{"ANI_WAIT"});
  // With the loop bit it heads for the last key and walks the path back again, for ever.
  w->motions.clear();
  float maxX = 0.0f, minXAfter = 99.0f;
  for (int32_t n = 0; n < 150; ++n) {
    ASSERT_FALSE(RunOnce(kMoveToKey, {"W", "PATH_a", 0.5, 0.2, 1, 0, 1, 1})) << n;
    Step(w);
    maxX = std::max(maxX, w->m_pos.x);
    if (maxX > 10.5f) minXAfter = std::min(minXAfter, w->m_pos.x);
  }
  EXPECT_GT(maxX, 10.5f);
  EXPECT_LT(minXAfter, 3.0f);
}

}  // namespace
}  // namespace route_commands_test
