#include "party/party_members.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/game_scene.h"
#include "support/party_fixture.h"

namespace {

// Each case builds its party and says whether the game is lost.
TEST(PartyDefeat, CasesOfTheDefeatTest) {
  struct Case {
    const char* name;
    std::function<void(PartyWorld&)> set;
    bool defeated;
  };
  const Case cases[] = {
      {"only a follower stands",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 900;
         w.Member(1, 50.0f);
         w.Order(0, 1);
       },
       false},
      {"flag 558 with the controlled character down",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 900;
         w.Member(1, 50.0f);
         w.Order(0, 1);
         w.context->objects->leader = w.member[0]->chr();
         w.context->gameFlags[558] = 1;
       },
       true},
      {"everyone down with countdowns running",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 900;
         w.Member(1, 0.5f).revival = 10;
         w.Order(0, 1);
       },
       true},
      {"a down member whose countdown is over counts as standing",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 0;
         w.Order(0);
       },
       false},
      {"a guest down while the leader lives",
       [](PartyWorld& w) {
         w.Member(0, 80.0f);
         w.Member(3, 0.0f);
         w.Order(0, -1, -1, 3);
       },
       true},
      {"flag 627 with a fallen non-party character",
       [](PartyWorld& w) {
         w.Member(0, 80.0f);
         w.Order(0);
         w.Other(2, 0.0f);
         w.context->gameFlags[627] = 1;
       },
       true},
      {"flag 627 with only a fallen monster",
       [](PartyWorld& w) {
         w.Member(0, 80.0f);
         w.Order(0);
         w.Other(4, 0.0f);
         w.context->gameFlags[627] = 1;
       },
       false},
      {"a lost wave battle",
       [](PartyWorld& w) {
         w.Member(0, 80.0f);
         w.Order(0);
         w.Battle(0, true);
       },
       true},
      {"a finished stage keeps the party's answer",
       [](PartyWorld& w) {
         w.Member(0, 80.0f);
         w.Order(0);
         w.Battle(9, true);
       },
       false},
      {"suppressed",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 900;
         w.Order(0);
         w.scene->party.defeatSuppress = 1;
       },
       false},
      {"state bit 0x400",
       [](PartyWorld& w) {
         w.Member(0, 0.0f).revival = 900;
         w.Order(0);
         w.context->sceneState = 0x400;
       },
       false},
      {"order entries outside 0-19 are empty places",
       [](PartyWorld& w) { w.Order(57, -3, 20, 1000); },
       true},
  };
  for (const Case& c : cases) {
    PartyWorld w;
    c.set(w);
    EXPECT_EQ(IsPartyDefeated(w.scene), c.defeated) << c.name;
  }
}

TEST(PartyQueries, LeaderCountsAndMemberNumbers) {
  PartyWorld w;
  // No controlled character and an empty order: nothing, and nothing becomes controlled.
  EXPECT_EQ(GetLeaderChr(w.scene), nullptr);
  EXPECT_EQ(w.context->objects->leader, nullptr);
  FakePartyChr& follower = w.Member(4);
  w.Order(-1, -1, 4);
  EXPECT_EQ(GetLeaderChr(w.scene), follower.chr());
  EXPECT_EQ(w.context->objects->leader, follower.chr());

  w.scene->save.bag.count[1115] = 7;
  w.scene->save.bag.count[3] = -2;
  EXPECT_EQ(GetBagCount(w.scene, 1115), 7);
  EXPECT_EQ(GetBagCount(w.scene, 1116), 0);
  EXPECT_EQ(GetBagCount(w.scene, -1), 0);
  EXPECT_EQ(GetBagCount(w.scene, 3), 0);

  // Outside the order a party character is its type id - 1; in it, the order's member number.
  FakePartyChr& outside = w.Member(3);
  EXPECT_EQ(FindMemberPosition(outside.chr()), 3);
  FakePartyChr& form = w.Member(12, 100.0f, 3);
  EXPECT_EQ(FindMemberPosition(form.chr()), 2);
  w.Order(12);
  EXPECT_EQ(FindMemberPosition(form.chr()), 12);
  EXPECT_EQ(FindMemberPosition(w.Other(4, 10.0f).chr()), -1);

  w.Join(0);
  w.Join(7, -1);
  w.context->gameFlags[674] = (1 << 0) | (1 << 18) | (1 << 19);
  EXPECT_EQ(CountJoinedMembers(w.scene), 4);
}

TEST(PartyQueries, StatusOfAMemberWithoutACharacter) {
  PartyWorld w;
  w.scene->save.levelStatus[6] = LevelStatus{};
  w.scene->save.levelStatus[6].maxHp = 9000.0f;
  w.scene->save.levelStatus[6].hp = 500.0f;
  w.scene->save.levelStatusExtra[6].maxHp = 2000.0f;
  w.scene->save.levelStatusExtra[6].hp = 20.0f;
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 6, 1), 9999.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 6, 2), 520.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 6, 30), 9000.0f);
  EXPECT_FLOAT_EQ(GetPartyStatusValue(w.scene, 20, 1), 0.0f);
}

// Who may start effects and sounds: followers are held back only while one of the hiding flags
// is set outside a boss battle (flag 512 makes one) and their model is faded out.
TEST(ActivePlayerChr, FollowersHeldBackWhileHidden) {
  const struct {
    const char* what;
    int32_t flag;  // a game flag set to 1, 0 none
    bool boss, leader, player;
    float alpha;
    bool active;
  } cases[] = {
      {"a follower, nothing hidden", 0, false, false, true, 0.0f, true},
      {"a follower under flag 615", 615, false, false, true, 0.0f, false},
      {"a follower under flag 585", 585, false, false, true, -1.0f, false},
      {"a follower under flag 629", 629, false, false, true, 0.0f, false},
      {"a follower under flag 615 still drawn", 615, false, false, true, 0.01f, true},
      {"a follower under flag 615 in a boss battle", 615, true, false, true, 0.0f, true},
      {"the controlled character under flag 615", 615, false, true, true, 0.0f, true},
      {"a character of no party under flag 615", 615, false, false, false, 0.0f, true},
  };
  for (const auto& k : cases) {
    PartyWorld w;
    FakePartyChr& c = w.Member(1);
    c.player = k.player;
    c.alpha = k.alpha;
    w.Order(0, 1);
    if (k.leader) w.context->objects->leader = c.chr();
    if (k.flag) w.context->gameFlags[k.flag] = 1;
    if (k.boss) w.context->gameFlags[512] = 1;
    EXPECT_EQ(IsActivePlayerChr(c.chr()), k.active) << k.what;
  }
  EXPECT_TRUE(IsActivePlayerChr(nullptr));
}

}  // namespace
