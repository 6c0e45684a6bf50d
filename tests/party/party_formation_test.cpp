// The party list's own rules: the size limit taken within the list, the formation list brought
// back in step with the list and the join flags, the refill of the list from the formation and
// the party type balance.
#include <gtest/gtest.h>

#include <vector>

#include "party/party_formation.h"
#include "support/party_fixture.h"

namespace {

std::vector<int32_t> Formation(const PartyWorld& w) {
  return std::vector<int32_t>(w.scene->roster.formation, w.scene->roster.formation + kPartyFormationSlots);
}
std::vector<int32_t> List(const PartyWorld& w) {
  return std::vector<int32_t>(w.scene->save.partyOrder.member, w.scene->save.partyOrder.member + 4);
}
void SetFormation(PartyWorld& w, std::vector<int32_t> ids) {
  for (int32_t i = 0; i < kPartyFormationSlots; ++i) w.scene->roster.formation[i] = ids[static_cast<size_t>(i)];
}

// Save data and scripts write flag 597 freely: whatever it holds, the limit stays a count of
// list entries (flag 716 lifts it to the whole list).
TEST(PartyFormation, TheSizeFlagIsTakenWithinTheList) {
  const struct {
    int32_t flag597, flag716, size, limit;
  } cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {3, 0, 3, 3}, {4, 0, 4, 4}, {9, 0, 4, 4}, {-5, 0, 1, 1}, {1, 1, 1, 4}};
  for (const auto& c : cases) {
    PartyWorld w;
    w.context->gameFlags[597] = c.flag597;
    w.context->gameFlags[716] = c.flag716;
    EXPECT_EQ(PartySizeFlag(w.scene), c.size) << c.flag597;
    EXPECT_EQ(PartySizeLimit(w.scene), c.limit) << c.flag597 << " " << c.flag716;
  }
}

// Members that have joined keep their order; the empty entries close up behind them.
TEST(PartyFormation, GapsCloseAndTheOrderStays) {
  PartyWorld w;
  for (int32_t m : {0, 1, 2, 4}) w.Join(m);
  SetFormation(w, {3, 1, 0, 2, 0, 5});
  FixPartyFormation(w.scene);
  EXPECT_EQ(Formation(w), (std::vector<int32_t>{3, 1, 2, 5, 0, 0}));
}

// The list's first three places lead the formation (a disguise form counts as its true member);
// a member whose join flag is clear leaves it, a joined one missing from it takes a free entry.
TEST(PartyFormation, TheListLeadsAndTheJoinFlagsDecide) {
  PartyWorld w;
  for (int32_t m : {0, 1, 2, 3, 6}) w.Join(m);
  SetFormation(w, {1, 2, 3, 4, 0, 0});  // member 3 (id 4) stays, member 6 (id 7) is missing
  w.Order(12, 1);                       // member 2's disguise form leads
  FixPartyFormation(w.scene);
  EXPECT_EQ(Formation(w), (std::vector<int32_t>{3, 2, 1, 4, 7, 0}));
  w.Join(3, 0);
  FixPartyFormation(w.scene);
  EXPECT_EQ(Formation(w), (std::vector<int32_t>{3, 2, 1, 7, 0, 0}));
}

// The refill takes joined members from the formation in its order, each once, up to the size
// flag, in the form the leader wears; the list's members get their states.
TEST(PartyFormation, TheRefillAddsEachMemberOnceUpToTheSizeFlag) {
  const struct {
    int32_t flag597;
    std::vector<int32_t> list;
  } cases[] = {{3, {0, 3, 1, -1}}, {2, {0, 3, -1, -1}}, {1, {0, -1, -1, -1}}, {9, {0, 3, 1, 2}}};
  for (const auto& c : cases) {
    PartyWorld w;
    for (int32_t m : {0, 1, 2, 3}) w.Join(m);
    w.context->gameFlags[597] = c.flag597;
    SetFormation(w, {1, 4, 1, 2, 3, 0});  // member 0 twice, and already in the list
    w.Order(0);
    FillPartyOrder(w.scene);
    EXPECT_EQ(List(w), c.list) << c.flag597;
    EXPECT_EQ(w.scene->save.memberState[0], 2);
    if (c.list[1] >= 0) {
      EXPECT_EQ(w.scene->save.memberState[c.list[1]], 1);
    }
  }
  // A disguised leader brings the others in their disguise forms.
  PartyWorld w;
  for (int32_t m : {0, 1}) w.Join(m);
  w.context->gameFlags[597] = 2;
  SetFormation(w, {1, 2, 0, 0, 0, 0});
  w.Order(10);
  FillPartyOrder(w.scene);
  EXPECT_EQ(List(w), (std::vector<int32_t>{10, 11, -1, -1}));
}

// Three members in the list with characters, states 1 or 2: 2 when two of them share an attack
// attribute (7 holds all three), 1 when all differ; 0 with fewer than three.
TEST(PartyFormation, TheTypeBalanceComparesTheThreeAttackAttributes) {
  const struct {
    int32_t a, b, c;
    int32_t states[3];
    int16_t word;
  } cases[] = {
      {1, 2, 4, {2, 1, 1}, 1}, {1, 1, 4, {2, 1, 1}, 2}, {1, 2, 2, {2, 1, 1}, 2}, {4, 2, 4, {2, 1, 1}, 2},
      {7, 2, 4, {2, 1, 1}, 2}, {1, 2, 4, {2, 1, 5}, 0}, {1, 2, 4, {2, 3, 1}, 0},
  };
  for (const auto& k : cases) {
    PartyWorld w;
    const int32_t attrs[3] = {k.a, k.b, k.c};
    for (int32_t m = 0; m < 3; ++m) {
      w.Member(m).attackAttr = attrs[m];
      w.scene->save.memberState[m] = k.states[m];
    }
    w.Order(0, 1, 2);
    w.scene->partyBalanceWord = -1;
    UpdatePartyTypeBalance(w.scene);
    EXPECT_EQ(w.scene->partyBalanceWord, k.word) << k.a << " " << k.b << " " << k.c;
  }
  PartyWorld two;
  two.Member(0).attackAttr = 1;
  two.Member(1).attackAttr = 1;
  two.scene->save.memberState[0] = 2;
  two.scene->save.memberState[1] = 1;
  two.Order(0, 1);
  UpdatePartyTypeBalance(two.scene);
  EXPECT_EQ(two.scene->partyBalanceWord, 0);
}

}  // namespace
