// Party members step on job workers: each one reads the character it follows under that
// character's spin lock while holding (and letting go of) its own, and warps beside the leader
// under the collision lock while the others read its position.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "player/companion.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace companion_threads_test {
namespace {

using mapworld::P;
using playerworld::TestPlayer;

TEST(CompanionThreads, FollowersStepInParallelWhileTheLeaderMovesAndMembersWarp) {
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 16, 0));
  playerworld::World party;
  GetPlayerArea().steps.probe = nullptr;
  CharAtariPool pool;
  CharAtariPoolInit(&pool);
  TestPlayer* leader = party.AddLeader(P(0, 0, 0));
  CompanionInstall();
  std::vector<TestPlayer*> members = {party.Add(1, 1, 1, P(3, 0, 0)), party.Add(2, 1, 2, P(-3, 0, 0)),
                                      party.Add(3, 1, 3, P(0, 3, 0))};
  // Two members follow each other: both hold their own lock when they read the other's.
  members[0]->FollowTarget = members[1];
  members[1]->FollowTarget = members[0];
  std::atomic<int32_t> running{static_cast<int32_t>(members.size())};
  std::vector<std::thread> jobs;
  std::vector<float> sums(members.size(), 0.0f);
  for (size_t i = 0; i < members.size(); ++i) {
    jobs.emplace_back([&, i] {
      TestPlayer* m = members[i];
      for (int32_t round = 0; round < 400; ++round) {
        {
          ArrangeLockGuard own(m);
          const Vec4 p = m->FollowPoint();
          sums[i] += p.x;
        }
        if (round % 40 == 0) m->CatchUpWarp(1);
      }
      --running;
    });
  }
  for (int32_t step = 0; running.load() > 0; ++step) {
    ArrangeLockGuard hold(leader);
    leader->SetPos(static_cast<float>(step % 10), 0.0f, 0.0f);
  }
  for (std::thread& t : jobs) t.join();
  for (TestPlayer* m : members) {
    const Vec4 at = CompanionLoadPosition(m);
    EXPECT_LE(std::fabs(at.x) + std::fabs(at.y), 12.0f);
    EXPECT_EQ(m->WarpTimer, -100.0f);
  }
  CharAtariPoolRelease(&pool);
}

}  // namespace
}  // namespace companion_threads_test
