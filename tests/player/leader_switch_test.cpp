// The leader switch and the two forms of a party character: the list turned to the next, the
// previous or a named member, the switch sound, the formation slots that follow their owners,
// the hand-over of the controlled role, and the form switch with its records kept equal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "game/map_rules.h"
#include "game/member_records.h"
#include "player/party_roster.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/roster_world.h"
#include "support/sound_trace.h"

namespace {

using rosterworld::World;

constexpr int32_t kSwitchSound = 1053;

// With the list (A, B, C): next ends as (B, C, A), previous as (C, A, B), and a named C as
// (C, A, B) too, never (C, B, A). The new leader is controlled, in state 2; the old one state 1.
TEST(LeaderSwitch, TheListTurnsAndKeepsItsSequence) {
  const struct {
    const char* name;
    int32_t target;
    std::vector<int32_t> list;
  } cases[] = {{"next", kSwitchNext, {1, 2, 0, -1}},
               {"previous", kSwitchPrevious, {2, 0, 1, -1}},
               {"named C", 2, {2, 0, 1, -1}},
               {"named B", 1, {1, 2, 0, -1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.Start({0, 1, 2});
    EXPECT_EQ(SwitchLeader(w.scene(), c.target, 0, 1), 1);
    EXPECT_EQ(w.List(), c.list);
    const int32_t leader = c.list[0];
    EXPECT_EQ(w.Leader(), w.Chr(leader));
    // The camera turned to it as it took control, from its usual distance.
    EXPECT_EQ(w.scene()->sceneCamera.followedChr, w.Chr(leader));
    EXPECT_EQ(w.scene()->sceneCamera.play.followed, w.Chr(leader));
    EXPECT_EQ(w.scene()->sceneCamera.play.distance, 10.0f);
    EXPECT_EQ(w.Chr(leader)->m_unseenTime, 10.0f);
    EXPECT_EQ(w.State(leader), 2);
    EXPECT_EQ(w.State(0 == leader ? 1 : 0), 1);
    for (int32_t m : {0, 1, 2})
      if (m != leader) {
        EXPECT_EQ(w.Chr(m)->FollowTarget, w.Chr(leader)) << m;
      }
  }
}

// Switching "next" past a member that is down falls back to "previous", which with one living
// member only selects the leader again.
TEST(LeaderSwitch, ADownMemberIsPassedOver) {
  World w;
  w.Start({0, 1});
  w.Chr(1)->m_baseHp = 0.0f;
  EXPECT_EQ(SwitchLeader(w.scene(), kSwitchNext, 0, 1), 0);
  EXPECT_EQ(w.List(), (std::vector<int32_t>{0, 1, -1, -1}));
  EXPECT_EQ(w.Leader(), w.Chr(0));
  EXPECT_EQ(SwitchLeader(w.scene(), 0, 0, 1), 0);  // already leading
}

// Sound 1053 plays only when the leader changed and the switch is not quiet, by its argument or
// by bit 0 of the context's state word.
TEST(LeaderSwitch, TheSoundPlaysOnlyForARealLoudSwitch) {
  const struct {
    const char* name;
    int32_t target, quiet;
    uint32_t state;
    bool down;
    size_t sounds;
  } cases[] = {{"loud", kSwitchNext, 0, 0, false, 1},        {"quiet", kSwitchNext, 1, 0, false, 0},
               {"state bit", kSwitchNext, 0, 0x1u, false, 0}, {"same leader", 0, 0, 0, false, 0},
               {"only one up", kSwitchNext, 0, 0, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    SoundTraceEngine sound;
    w.Start({0, 1});
    if (c.down) w.Chr(1)->m_baseHp = 0.0f;
    w.context()->sceneState.store(c.state);
    ResetSoundCalls();
    SwitchLeader(w.scene(), c.target, 0, c.quiet);
    const std::vector<int32_t> played = SoundTraceEngine::Numbers(kSoundCallPlaySE3D);
    EXPECT_EQ(played.size(), c.sounds);
    for (int32_t n : played) EXPECT_EQ(n, kSwitchSound);
  }
}

// The two formation-slot blocks change places and each owner points at its block's new home.
TEST(LeaderSwitch, FormationSlotsMoveWithTheirOwners) {
  World w;
  w.Start({0, 1});
  FormationSlotOwner first{}, second{};
  CPlayer* a = w.Chr(0);
  CPlayer* b = w.Chr(1);
  a->Formation = FormationSlot{{Vec4{1, 0, 0, 0}, Vec4{}}, &first};
  first.slot = &a->Formation;
  b->Formation = FormationSlot{{Vec4{2, 0, 0, 0}, Vec4{}}, &second};
  second.slot = &b->Formation;
  ExchangeFormationSlots(a, b);
  EXPECT_FLOAT_EQ(a->Formation.vectors[0].x, 2.0f);
  EXPECT_EQ(a->Formation.owner, &second);
  EXPECT_EQ(second.slot, &a->Formation);
  EXPECT_EQ(first.slot, &b->Formation);
  // A next switch over two living members exchanges their blocks.
  SwitchLeader(w.scene(), kSwitchNext, 0, 1);
  EXPECT_EQ(first.slot, &a->Formation);
  EXPECT_EQ(second.slot, &b->Formation);
}

// The hand-over puts the new leader where the old one stood and the old one where the new one
// was; a character held by status kind 2 stays, and the same object for both changes nothing.
TEST(LeaderSwitch, TheHandOverExchangesThePlaces) {
  World w;
  w.Start({0, 1});
  CCharMgr* a = w.Chr(0);
  CCharMgr* b = w.Chr(1);
  a->SetPos(1.0f, 2.0f, 0.0f);
  b->SetPos(5.0f, 6.0f, 0.0f);
  TransferControlChr(w.scene(), a, a, 1, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(a->m_pos.x, 1.0f);
  TransferControlChr(w.scene(), a, b, 1, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(b->m_pos.x, 1.0f);
  EXPECT_FLOAT_EQ(b->m_pos.y, 2.0f);
  EXPECT_FLOAT_EQ(a->m_pos.x, 5.0f);
  EXPECT_FLOAT_EQ(a->m_pos.y, 6.0f);
  // Held (the level of kind 2 at 3 or more): it does not come to the other's place.
  ScopedBalanceRows balance;
  balance.Set(2, {0.0f, 10.0f});  // kind 2 counts a level per 10
  b->m_conditions.condTime[2] = 30.0f;
  ASSERT_GE(StatusValueToLevel(2, b->m_conditions.condTime[2]), 3);
  TransferControlChr(w.scene(), a, b, 1, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(b->m_pos.x, 1.0f);
}

// ---- The two forms ----------------------------------------------------------------------------

// Members 0 and 10 in the field, 0 leading in its true form.
void TwoForms(World& w) {
  w.Start({0});
  w.State(10) = 5;
  RecreatePartyChrs(w.scene(), 10, 2);
  w.Chr(0)->m_typeId = 1;
  w.Chr(10)->m_typeId = 11;
  w.Chr(10)->Disguised = 1;
}

// Asking for the form already worn changes nothing; the switch to the other form hands the lead
// and the list's place to the other character, which takes the true form's name.
TEST(DisguiseForms, TheOtherFormTakesTheLeadAndTheName) {
  World w;
  TwoForms(w);
  std::strcpy(w.Chr(0)->m_name, "BRENN");
  std::strcpy(w.Chr(10)->m_name, "OTHER");
  EXPECT_FALSE(SetDisguiseMode(w.scene(), w.Chr(0), 0, 1));
  ASSERT_TRUE(SetDisguiseMode(w.scene(), w.Chr(0), 1, 1));
  EXPECT_EQ(w.List(), (std::vector<int32_t>{10, -1, -1, -1}));
  EXPECT_EQ(w.Leader(), w.Chr(10));
  EXPECT_EQ(w.State(10), 2);
  EXPECT_EQ(w.State(0), 5);
  EXPECT_STREQ(w.Chr(10)->m_name, "BRENN");
  EXPECT_EQ(w.context()->objects->altFlags[0], 1);
  EXPECT_FALSE(SetDisguiseMode(w.scene(), w.Chr(10), 1, 1));  // worn already
}

// The other form takes the records of the first; its experience keeps its place between the two
// thresholds of its level, though the two forms' experience curves differ.
TEST(DisguiseForms, TheExperienceKeepsItsShareOfTheLevelOnTheOtherCurve) {
  World w;
  TwoForms(w);
  std::vector<GrowthRow> rows(2);
  rows[0].key = 1, rows[0].expA = 100.0f, rows[0].expB = 1000.0f, rows[0].hpLow = 100.0f, rows[0].hpHigh = 999.0f;
  rows[1].key = 11, rows[1].expA = 300.0f, rows[1].expB = 9000.0f, rows[1].hpLow = 80.0f, rows[1].hpHigh = 900.0f;
  w.context()->party->growth = GrowthTable{rows.data(), 2};
  const float a0 = static_cast<float>(LevelExpTotal(4, 100.0f, 1000.0f));
  const float a1 = static_cast<float>(LevelExpTotal(5, 100.0f, 1000.0f));
  LevelStatus s = BaseStatus(w.Chr(0));
  s.level = 5;
  s.exp = a0 + 0.25f * (a1 - a0);
  StoreBaseStatus(w.Chr(0), s);
  SyncVariantPair(w.scene(), 0, 10);
  const LevelStatus t = BaseStatus(w.Chr(10));
  const float b0 = static_cast<float>(LevelExpTotal(4, 300.0f, 9000.0f));
  const float b1 = static_cast<float>(LevelExpTotal(5, 300.0f, 9000.0f));
  EXPECT_EQ(t.level, 5);
  EXPECT_NEAR((t.exp - b0) / (b1 - b0), 0.25f, 1e-4f);
  w.context()->party->growth = GrowthTable{};
}

// The listed characters' object names are their types' IDs; a wrong one is logged.
TEST(DisguiseForms, AWrongCharacterIdIsLogged) {
  World w;
  w.Start({0, 1});
  w.Chr(0)->m_typeId = 1;
  w.Chr(1)->m_typeId = 2;
  std::strcpy(w.Chr(0)->m_name, "NOBODY");
  std::strcpy(w.Chr(1)->m_name, "MAUVIN");
  const std::string out = CaptureStdout([&] { UpdatePartyChrs(w.scene(), 1.0f, 0); });
  EXPECT_NE(out.find("CHRID hen. BRENN != NOBODY"), std::string::npos) << out;
  EXPECT_EQ(out.find("MAUVIN"), std::string::npos) << out;
}

}  // namespace
