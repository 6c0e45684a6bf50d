// The party roster: the member characters re-created or re-linked, members separated and joined
// within the party size, and a pending leave-disguise request of a destroyed character dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "field/field_queries.h"
#include "player/fall_recovery.h"
#include "player/party_roster.h"
#include "player/player_area.h"
#include "render/kernel/atode.h"
#include "support/deferred_releases.h"
#include "support/roster_world.h"

namespace {

using rosterworld::World;

constexpr float kOffStage = -100000.0f;

// Mode 0 builds every member with a state 1-6 (4-6 out of sight) and leads with the list's first;
// done again it destroys and rebuilds them, each keeping its unique object id.
TEST(PartyRoster, ModeZeroRebuildsTheMembersWithTheirIds) {
  World w;
  w.Start({3, 1});
  w.State(7) = 6;
  RecreatePartyChrs(w.scene(), -1, 0);
  EXPECT_EQ(w.spawned, (std::vector<std::string>{"cls1", "cls3", "cls7"}));
  ASSERT_NE(w.Chr(3), nullptr);
  EXPECT_EQ(w.Leader(), w.Chr(3));
  EXPECT_EQ(w.Chr(1)->FollowTarget, w.Chr(3));
  EXPECT_FLOAT_EQ(w.Chr(7)->m_pos.x, kOffStage);
  EXPECT_EQ(w.Chr(0), nullptr);
  for (int32_t m : {1, 3, 7}) w.Chr(m)->m_objectId = 500 + m;
  w.spawned.clear();
  RecreatePartyChrs(w.scene(), -1, 0);
  EXPECT_EQ(w.spawned, (std::vector<std::string>{"cls1", "cls3", "cls7"}));
  for (int32_t m : {1, 3, 7}) EXPECT_EQ(w.Chr(m)->m_objectId, 500 + m) << m;
  EXPECT_EQ(w.Leader(), w.Chr(3));
}

// Mode 1 neither builds nor destroys: a member without a character stays without one, and the
// leader and followers are linked again from the list.
TEST(PartyRoster, ModeOneOnlyRelinks) {
  World w;
  w.Start({0, 1});
  CCharMgr* a = w.Chr(0);
  CCharMgr* b = w.Chr(1);
  w.State(2) = 1;  // a member with a state but no character
  w.context()->objects->leader = nullptr;
  w.Chr(1)->FollowTarget = nullptr;
  std::swap(w.order()[0], w.order()[1]);
  RecreatePartyChrs(w.scene(), -1, 1);
  EXPECT_TRUE(w.spawned.empty());
  EXPECT_EQ(w.Chr(0), a);
  EXPECT_EQ(w.Chr(1), b);
  EXPECT_EQ(w.Chr(2), nullptr);
  EXPECT_EQ(w.Leader(), b);
  EXPECT_EQ(w.Chr(0)->FollowTarget, b);
}

// Separating the leader hands the lead to the next member first, then takes the old leader out
// of sight (state 5), unless it is the pinned member; the list closes up.
TEST(PartyRoster, SeparatingTheLeaderPassesTheLeadOn) {
  for (bool pinned : {false, true}) {
    SCOPED_TRACE(pinned);
    World w;
    w.Start({0, 1, 2});
    if (pinned) w.scene()->roster.pinnedMember = 0;
    ASSERT_EQ(SeparatePartyMember(w.scene(), 0), 1);
    EXPECT_EQ(w.List(), (std::vector<int32_t>{1, 2, -1, -1}));
    EXPECT_EQ(w.Leader(), w.Chr(1));
    EXPECT_EQ(w.State(1), 2);
    EXPECT_EQ(w.State(0), 5);
    ASSERT_NE(w.Chr(0), nullptr);  // kept, only out of the party
    if (pinned) {
      EXPECT_NE(w.Chr(0)->m_pos.x, kOffStage);
    } else {
      EXPECT_FLOAT_EQ(w.Chr(0)->m_pos.x, kOffStage);
    }
  }
  World w;
  w.Start({0, 1});
  EXPECT_EQ(SeparatePartyMember(w.scene(), 4), 0);  // not in the list
}

// A join uses at most game flag 597 entries, taken within 1..4: with 1 the leader alone fills the
// list and the join is refused; with 0 or 9 in the flag the list never grows past its four.
TEST(PartyRoster, AJoinStaysWithinThePartySize) {
  {
    World w;
    w.Start({0});
    w.context()->gameFlags[597] = 1;
    EXPECT_EQ(JoinPartyMember(w.scene(), 1, 0), 0);
    EXPECT_EQ(w.List(), (std::vector<int32_t>{0, -1, -1, -1}));
    EXPECT_EQ(w.Chr(1), nullptr);
  }
  const struct {
    int32_t flag;
    std::vector<int32_t> list;
  } cases[] = {{0, {0, -1, -1, -1}}, {9, {0, 1, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    World w;
    w.Start({0});
    w.context()->gameFlags[597] = c.flag;
    for (int32_t m = 1; m <= 5; ++m) JoinPartyMember(w.scene(), m, 0);
    EXPECT_EQ(w.List(), c.list);
    EXPECT_EQ(w.Leader(), w.Chr(0));
  }
  // A joined member stands at the leader in its wait motion; make-leader hands it the lead.
  World w;
  w.Start({0});
  ASSERT_EQ(JoinPartyMember(w.scene(), 2, 1), 1);
  EXPECT_EQ(w.spawned, (std::vector<std::string>{"cls2"}));
  EXPECT_EQ(w.Leader(), w.Chr(2));
  EXPECT_EQ(w.List(), (std::vector<int32_t>{2, 0, -1, -1}));
  EXPECT_NE(std::find(w.Chr(2)->motions.begin(), w.Chr(2)->motions.end(), "ANI_WAIT@-1"), w.Chr(2)->motions.end());
}

// A rebuild applies the size flag (at 1 only the leader stays); a member that was in the party
// keeps its place, a new one stands beside the leader, 45 degrees off behind it, 1.5 times 0.9 to
// 1.1 away on open ground.
TEST(PartyRoster, ARebuildKeepsTheOldPlacesAndSetsNewMembersBeside) {
  {
    World w;
    w.Start({0, 1, 2});
    w.context()->gameFlags[597] = 1;
    const int32_t order[3] = {0, 1, 2};
    RebuildParty(w.scene(), order, 0);
    EXPECT_EQ(w.List(), (std::vector<int32_t>{0, -1, -1, -1}));
    EXPECT_EQ(w.State(0), 2);
    EXPECT_EQ(w.State(1), 5);
    EXPECT_EQ(w.State(2), 5);
  }
  World w;
  w.Start({0, 1});
  w.State(3) = 5;
  RecreatePartyChrs(w.scene(), 3, 2);
  ASSERT_NE(w.Chr(3), nullptr);
  // The leader stands 0.1 above the floor, as a placed character does: the search's first test
  // starts at its position.
  w.Chr(0)->m_yaw = 0.0f;
  w.Chr(0)->SetPos(0.0f, 0.0f, 0.1f);
  w.Chr(1)->SetPos(4.0f, 4.0f, 0.0f);
  const int32_t order[3] = {0, 3, 1};
  RebuildParty(w.scene(), order, 0);
  EXPECT_EQ(w.List(), (std::vector<int32_t>{0, 3, 1, -1}));
  EXPECT_EQ(w.State(3), 1);
  EXPECT_FLOAT_EQ(w.Chr(1)->m_pos.x, 4.0f);
  EXPECT_FLOAT_EQ(w.Chr(1)->m_pos.y, 4.0f);
  const Vec4& at = w.Chr(3)->m_pos;
  const float d = std::hypot(at.x, at.y);
  EXPECT_GE(d, 1.5f * 0.9f - 1e-3f);
  EXPECT_LE(d, 1.5f * 1.1f + 1e-3f);
  EXPECT_NEAR(std::atan2(at.x, at.y), -0.785398f, 1e-3f);  // behind a yaw-0 leader is +y
}

// A leave-disguise request still queued for a character that mode 0 destroys is dropped with it,
// so that the deferred step never reaches the freed character.
TEST(PartyRoster, ARebuildDropsThePendingLeaveDisguiseRequestOfItsCharacter) {
  World w;
  DeferredReleases releases;
  w.Start({0, 1});
  ASSERT_NE(QueueLeaveDisguise(w.Chr(1)), nullptr);
  ASSERT_NE(QueueLeaveDisguise(w.Chr(0)), nullptr);
  auto pending = [&] {
    int32_t n = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t e = 0; e < kAtodeEntries; ++e) n += releases.record->types[g][e] == 52u;
    return n;
  };
  EXPECT_EQ(pending(), 2);
  RecreatePartyChrs(w.scene(), 1, 0);
  EXPECT_EQ(pending(), 1);  // member 0's request stays: its character does
  RecreatePartyChrs(w.scene(), -1, 0);
  EXPECT_EQ(pending(), 0);
  SetAtodeRecord(nullptr);
}

// After the leader's fall recovery every other member of the list catches up with it at once,
// but a member kept out of sight (state 6) stays where it is.
TEST(PartyRoster, TheFallRecoveryRegroupsTheFollowers) {
  World w;
  w.Start({0, 1, 2});
  w.State(2) = 6;
  FallRecoveryInstall();
  static std::vector<std::pair<CPlayer*, int32_t>> idles;  // test-only: what the step was told
  idles.clear();
  GetPlayerArea().steps.updateIdle = [](CPlayer* p, int32_t immediate) { idles.emplace_back(p, immediate); };
  ASSERT_TRUE(GetFieldQueryHooks().regroup);
  GetFieldQueryHooks().regroup(w.scene());
  ASSERT_EQ(idles.size(), 1u);
  EXPECT_EQ(idles[0].first, w.Chr(1));
  EXPECT_EQ(idles[0].second, 1);
}

}  // namespace
