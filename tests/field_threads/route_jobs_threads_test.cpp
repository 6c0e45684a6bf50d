// Route searches as jobs on the game context's job manager, over route graphs made in code: the
// jobs run on the manager's workers while the test thread starts, keeps, cancels, reads and
// releases them the way a character's owner does. Holding the record's route lock keeps a job
// from getting past its node look-ups, which makes "still running" a state the test controls.
#include "chara/route_search.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "chara/chara_area.h"
#include "chara/route_graph.h"
#include "game/game_context.h"
#include "hal/thread.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/syslock.h"
#include "support/chara_world.h"
#include "support/watchdog.h"

namespace route_jobs_threads_test {
namespace {

Vec4 P(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }

// A w x h grid of nodes 8 apart, each linked both ways to its four neighbours; room for `spare`
// nodes more that keep the grid's in place.
struct Grid {
  std::vector<RouteNode> nodes;
  RouteGraph graph{};
  int32_t w;

  Grid(int32_t width, int32_t height, int32_t spare = 0) : w(width) {
    nodes.reserve(static_cast<size_t>(width * height + spare));
    nodes.resize(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        RouteNode& n = *N(x, y);
        n = RouteNode{8.0f * x, 8.0f * y, 1.0f, 0.0f, nullptr, 0};
        std::vector<RouteLink> links{{&n, 0.0f, 0}};
        const int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t nx = x + dx[k], ny = y + dy[k];
          if (nx >= 0 && nx < width && ny >= 0 && ny < height) links.push_back({N(nx, ny), 8.0f, 0});
        }
        n.links = static_cast<RouteLink*>(MemAlloc(sizeof(RouteLink) * links.size()));
        for (size_t i = 0; i < links.size(); ++i) n.links[i] = links[i];
        n.linkCount = static_cast<int32_t>(links.size());
      }
    graph = RouteGraph{nodes.data(), static_cast<int32_t>(nodes.size())};
  }
  ~Grid() {
    for (RouteNode& n : nodes) MemFree(n.links);
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  RouteNode* N(int32_t x, int32_t y) { return &nodes[static_cast<size_t>(y * w + x)]; }
  Vec4 At(int32_t x, int32_t y) { return P(8.0f * x, 8.0f * y, 0.5f); }
};

std::vector<RouteNode*> Nodes(const RouteEntry* e) {
  std::vector<RouteNode*> out;
  for (; e; e = e->next) out.push_back(e->node);
  return out;
}

RouteEntry* List(const std::vector<RouteNode*>& nodes) {
  RouteEntry* head = nullptr;
  for (size_t i = nodes.size(); i-- > 0;) {
    auto* e = static_cast<RouteEntry*>(MemAlloc(sizeof(RouteEntry)));
    *e = RouteEntry{nodes[i], head};
    head = e;
  }
  return head;
}

class RouteJobs : public testing::Test {
 protected:
  void SetUp() override {
    CLib2JobMgr::Init(world_.game->jobsA.get(), 2, 0xFF);
    world_.game->jobsStarted = 1;
    RouteSearchInit(&search_, 5);
  }
  void TearDown() override {
    CharRouteRelease(&search_);
    CLib2JobMgr::Shutdown(world_.game->jobsA.get());
    world_.game->jobsStarted = 0;
  }

  void Use(const Grid& g) { search_.graph = &g.graph; }
  void Start(const Vec4& from, const Vec4& to, bool restart = false) {
    RouteProfileSearch(&search_, nullptr, &from, &to, restart);
  }
  // Until the job has stopped and been let go.
  void Finish() {
    while (!RouteJobRelease(&search_)) hal::YieldThread();
  }
  SysLock* Lock() { return RouteLockOf(&search_); }

  Watchdog dog_{120, "route jobs"};
  CharaWorld world_;
  RouteSearch search_{};
};

TEST_F(RouteJobs, ASearchRunsOnAWorkerAndLeavesTheRoute) {
  Grid g(4, 3);
  Use(g);
  Start(g.At(0, 0), g.At(3, 2));
  ASSERT_NE(search_.job, nullptr);
  Finish();
  EXPECT_EQ(search_.job, nullptr);
  EXPECT_EQ(search_.done, 1);
  const std::vector<RouteNode*> route = Nodes(search_.route);
  ASSERT_EQ(route.size(), 6u);  // five steps of 8 along the links
  EXPECT_EQ(route.front(), g.N(0, 0));
  EXPECT_EQ(route.back(), g.N(3, 2));
  EXPECT_EQ(RouteListIsLinked(&search_, search_.route), 1);
  EXPECT_GT(search_.progress.load(), 0);
  EXPECT_GT(search_.jobStartMs, 0);
}

TEST_F(RouteJobs, NothingStartsWithoutNodesOrWithTheSwitchOff) {
  Grid empty(0, 0);
  Use(empty);
  Start(P(0, 0, 0), P(8, 0, 0));
  EXPECT_EQ(search_.job, nullptr);
  Grid g(2, 1);
  Use(g);
  GetCharaArea().route.searchOn = 0;
  Start(g.At(0, 0), g.At(1, 0));
  EXPECT_EQ(search_.job, nullptr);
  GetCharaArea().route.searchOn = 1;
  // Nor without job workers.
  world_.game->jobsStarted = 0;
  Start(g.At(0, 0), g.At(1, 0));
  EXPECT_EQ(search_.job, nullptr);
  world_.game->jobsStarted = 1;
}

TEST_F(RouteJobs, ARunningSearchIsKeptForANearGoalUnlessARestartIsAsked) {
  struct Case {
    bool restart;
    float goalMoves;
    bool kept;
  } cases[] = {{false, 5.0f, true}, {false, 15.0f, false}, {true, 0.0f, false}};
  Grid g(6, 2);
  Use(g);
  for (const Case& c : cases) {
    SysLockEnter(Lock());  // the job cannot get past its node look-ups
    Start(g.At(0, 0), g.At(5, 1));
    CLib2Job* job = search_.job;
    ASSERT_NE(job, nullptr);
    const Vec4 moved{g.At(5, 1).x - c.goalMoves, g.At(5, 1).y, g.At(5, 1).z, 0.0f};
    Start(g.At(0, 0), moved, c.restart);
    EXPECT_EQ(search_.job, job) << "the running job stays the record's until it has stopped";
    EXPECT_EQ(job->cancel.load(), c.kept ? 0 : 1) << c.restart << " " << c.goalMoves;
    SysLockLeave(Lock());
    while (job->state.load() != kJobDone && job->state.load() != kJobFailed) hal::YieldThread();
    EXPECT_EQ(job->state.load(), c.kept ? kJobDone : kJobFailed);
    Finish();
    if (c.kept) {
      EXPECT_EQ(Nodes(search_.route).back(), g.N(5, 1));
    }
    ASSERT_TRUE(RouteListFree(&search_));
  }
}

TEST_F(RouteJobs, AnUnreachableStartOrGoalLeavesTheListAlone) {
  Grid g(3, 1);
  Use(g);
  for (const auto& [from, to] : {std::pair{P(-100, 0, 0), g.At(2, 0)}, std::pair{g.At(0, 0), P(8, 200, 0)}}) {
    RouteEntry* list = List({g.N(1, 0), g.N(0, 0)});
    search_.route = list;
    Start(from, to);
    ASSERT_NE(search_.job, nullptr);
    Finish();
    EXPECT_EQ(search_.route, list);
    EXPECT_EQ(Nodes(search_.route), (std::vector<RouteNode*>{g.N(1, 0), g.N(0, 0)}));
    EXPECT_EQ(search_.progress.load(), 0) << "no search ran";
    ASSERT_TRUE(RouteListFree(&search_));
  }
}

TEST_F(RouteJobs, ARouteThatHoldsTheGoalIsKept) {
  Grid g(4, 1);
  Use(g);
  RouteEntry* list = List({g.N(1, 0), g.N(2, 0), g.N(3, 0)});
  search_.route = list;
  search_.done = 1;
  Start(g.At(1, 0), g.At(3, 0));
  Finish();
  EXPECT_EQ(search_.route, list);
  EXPECT_EQ(search_.done, 1);
  // A broken list (2 and 0 are not neighbours) is searched anew.
  ASSERT_TRUE(RouteListFree(&search_));
  search_.route = List({g.N(2, 0), g.N(0, 0), g.N(3, 0)});
  Start(g.At(2, 0), g.At(3, 0));
  Finish();
  EXPECT_EQ(Nodes(search_.route), (std::vector<RouteNode*>{g.N(2, 0), g.N(3, 0)}));
}

TEST_F(RouteJobs, FreeingTheListDuringASearchCancelsItFirst) {
  Grid g(6, 2);
  Use(g);
  SysLockEnter(Lock());
  Start(g.At(0, 0), g.At(5, 1));
  CLib2Job* job = search_.job;
  ASSERT_NE(job, nullptr);
  EXPECT_FALSE(RouteListFree(&search_));
  EXPECT_EQ(job->cancel.load(), 1);
  EXPECT_EQ(search_.job, job);
  SysLockLeave(Lock());
  while (!RouteListFree(&search_)) hal::YieldThread();
  EXPECT_EQ(search_.job, nullptr);
  EXPECT_EQ(search_.route, nullptr);
  EXPECT_EQ(search_.done, 0);
}

TEST_F(RouteJobs, FindingCutsALoopBackToTheHead) {
  Grid g(4, 1);
  Use(g);
  RouteNode *a = g.N(0, 0), *b = g.N(1, 0), *c = g.N(2, 0), *d = g.N(3, 0);
  search_.route = List({a, b, c, a, d});
  search_.done = 1;
  const Vec4 nearD = P(25, 0, 1);
  SysLockEnter(Lock());
  RouteEntry* found = RouteFind(&search_, &nearD, 11);
  SysLockLeave(Lock());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->node, d);
  EXPECT_EQ(Nodes(search_.route), (std::vector<RouteNode*>{a, d}));
  EXPECT_EQ(search_.current, search_.route);
  // Without a point: the head (the call may cut the list: read the route after it).
  RouteEntry* head = RouteFind(&search_, nullptr, 11);
  EXPECT_EQ(head, search_.route);
}

TEST_F(RouteJobs, ReleasingDuringASearchWaitsForItAndFreesEverything) {
  // The goal's node lies on an island: the search walks the whole grid and never gets there.
  Grid g(80, 80, 1);
  RouteNode island{8.0f * 79, -40.0f, 1.0f, 0.0f, nullptr, 0};
  g.nodes.push_back(island);
  g.graph = RouteGraph{g.nodes.data(), static_cast<int32_t>(g.nodes.size())};
  Use(g);
  const Vec4 goal = P(8.0f * 79, -40.0f, 0.5f);
  int32_t stillRunning = 0;
  for (int32_t round = 0; round < 3; ++round) {
    Start(g.At(0, 0), goal);
    ASSERT_NE(search_.job, nullptr);
    // The owner reads the partial route meanwhile.
    for (int32_t i = 0; i < 20; ++i) {
      SysLockEnter(Lock());
      const RouteEntry* partial = RouteFind(&search_, nullptr, 11);
      if (partial) {
        EXPECT_EQ(partial->node, g.N(0, 0));
      }
      SysLockLeave(Lock());
      hal::YieldThread();
    }
    if (search_.job->state.load() < kJobDone) ++stillRunning;
    CharRouteRelease(&search_);
    EXPECT_EQ(search_.job, nullptr);
    EXPECT_EQ(search_.route, nullptr);
    EXPECT_EQ(search_.arena.block, nullptr);
  }
  EXPECT_GT(stillRunning, 0);
  // Unhindered, the same search ends without a route to the island.
  Start(g.At(0, 0), goal);
  Finish();
  EXPECT_EQ(search_.done, 1);
}

}  // namespace
}  // namespace route_jobs_threads_test
