#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "model/node.h"
#include "player/player.h"
#include "player/player_life.h"
#include "table/item_count.h"
#include "table/item_table.h"
#include "support/balance_rows.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace player_life_test {
namespace {

using mapworld::P;
using playerworld::TestPlayer;
using playerworld::World;

constexpr int32_t kDead = 20, kDead2 = 21;

// A party character whose class hook is recorded.
class HookedPlayer : public TestPlayer {
 public:
  void ClassHook21(int32_t arg) override { hooks.push_back(arg); }
  std::vector<int32_t> hooks;
};

using Keep = std::vector<std::unique_ptr<HookedPlayer>>;

// A hooked party character in slot `slot` at active position `position` (slot 0 leads); `keep`
// outlives the world.
HookedPlayer* AddHooked(Keep& keep, World& w, int32_t slot, int32_t position, Vec4 pos) {
  keep.push_back(std::make_unique<HookedPlayer>());
  HookedPlayer* p = keep.back().get();
  p->m_kind = 1;
  p->m_frameFactor = 1.0f;
  p->m_baseMaxHp = 100.0f;
  p->m_baseHp = 100.0f;
  p->m_onGround = 1;
  p->SetPosV(&pos);
  p->m_ani.wait = 1;
  p->PartySlot = slot;
  p->m_motionIndex.dead = kDead;
  p->m_motionIndex.dead2 = kDead2;
  p->m_motionIndex.deadWeak = -1;
  p->m_motionIndex.deadKnock = -1;
  w.context()->objects->partySlots[slot].character = p;
  w.scene()->save.memberState[slot] = slot == 0 ? 2 : 1;
  w.scene()->save.partyOrder.member[position] = slot;
  if (slot == 0) w.context()->objects->leader = p;
  return p;
}

int32_t Count(const std::vector<std::string>& motions, const std::string& m) {
  return static_cast<int32_t>(std::count(motions.begin(), motions.end(), m));
}

// The first death lies down; a count of 1 or 899 keeps it lying; 900 gets it up and runs the
// class hook with 5 unless the stop word is the large preset or has bit 0x40.
TEST(PlayerDeath, TheDownCountDecidesLyingAndGettingUp) {
  struct Case {
    int32_t count;
    uint32_t stop;
    int32_t countAfter;
    bool getsUp;
    bool hook;
  };
  const Case cases[] = {
      {0, 0, 1, false, false},   {1, 0, 1, false, false},          {899, 0, 899, false, false},
      {900, 0, 0, true, true},   {900, 0x38EC137u, 0, true, false}, {900, 0x40u, 0, true, false},
      {2000, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SCOPED_TRACE(c.stop);
    Keep keep;
    World w;
    HookedPlayer* p = AddHooked(keep, w, 0, 0, P(0, 0, 0));
    w.context()->sceneState = c.stop;
    p->m_baseHp = 0.0f;
    p->m_reviveTimer = c.count;
    p->m_anim[0].currentMotion = c.count == 0 ? 1 : kDead;
    p->m_tint = Vec4{0.2f, 0.2f, 0.2f, 1.0f};
    p->m_highlightSwitch = 1;
    p->m_highlightBase[0] = 0.5f;
    p->Die();
    EXPECT_EQ(p->m_reviveTimer, c.countAfter);
    EXPECT_EQ(Count(p->motions, "ANI_OKIAGARI@-1"), c.getsUp ? 1 : 0);
    EXPECT_EQ(Count(p->motions, "ANI_DEAD@-1"), c.count == 0 ? 1 : 0);
    EXPECT_EQ(p->hooks, c.hook ? std::vector<int32_t>{5} : std::vector<int32_t>{});
    if (c.getsUp) {
      EXPECT_EQ(p->DownTimer, 10.0f);
      EXPECT_EQ(p->m_highlight[0], 1.0f);  // the get-up glow
      EXPECT_EQ(p->m_highlight[4], 0.5f);
      EXPECT_EQ(p->m_highlight[11], 10.0f);
    } else {
      EXPECT_EQ(p->m_highlight[0], 0.5f);  // the death glow
      EXPECT_EQ(p->m_highlight[4], 0.4f);
      EXPECT_EQ(p->m_highlight[9], 20.0f);
    }
    if (c.count == 0 || c.getsUp) {
      EXPECT_EQ(p->m_tint.x, 1.0f);
    }
  }
}

// A revival through the HP change calls the death operation twice and the character stands up
// with the HP given.
TEST(PlayerDeath, ARevivalGetsTheCharacterUp) {
  Keep keep;
  World w;
  HookedPlayer* p = AddHooked(keep, w, 0, 0, P(0, 0, 0));
  p->m_baseHp = 0.0f;
  p->Die();
  EXPECT_EQ(p->m_reviveTimer, 1);
  p->m_anim[0].currentMotion = kDead;
  p->AddHP(30.0f, 1);
  EXPECT_EQ(p->m_reviveTimer, 0);
  EXPECT_EQ(Count(p->motions, "ANI_OKIAGARI@-1"), 1);
  EXPECT_GE(p->m_baseHp, 1.0f);
}

// The down timer runs down while the second death motion plays; the extra skill ends.
TEST(PlayerDeath, TheDownTimerRunsDownInTheSecondDeathMotion) {
  Keep keep;
  World w;
  HookedPlayer* p = AddHooked(keep, w, 0, 0, P(0, 0, 0));
  p->m_baseHp = 0.0f;
  p->m_reviveTimer = 1;
  p->DownTimer = 2.5f;
  p->SkillMode = 3;
  p->CurrentSkillId = 40;
  w.scene()->player.extraSkill = 1;
  p->m_anim[0].currentMotion = kDead2;
  w.scene()->frameStep = 1.0f;
  for (float expected : {1.5f, 0.5f, 0.0f, 0.0f}) {
    p->Die();
    EXPECT_EQ(p->DownTimer, expected);
  }
  EXPECT_EQ(p->SkillMode, 0);
  EXPECT_EQ(p->CurrentSkillId, -1);
  EXPECT_EQ(w.scene()->player.extraSkill, 0);
  // Out of the death motions while the timer still runs, it lies down again.
  p->DownTimer = 5.0f;
  p->m_anim[0].currentMotion = 1;
  p->motions.clear();
  p->Die();
  EXPECT_EQ(Count(p->motions, "ANI_DEAD@-1"), 1);
}

// Dead followers in positions 2 and 3 are laid one unit to the leader's sides, at the height
// the ray up from the spot finds (under a low ceiling: below it); a wall between the spot and
// the leader keeps the follower where it lies. A held follower is put away.
TEST(PlayerDeath, DeadFollowersAreLaidBesideTheLeader) {
  mapworld::World map;
  Keep keep;
  World w;
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  leader->SetYaw(0.0f);
  HookedPlayer* second = AddHooked(keep, w, 1, 1, P(20, 20, 0));
  HookedPlayer* third = AddHooked(keep, w, 2, 2, P(-20, 20, 0));
  // A ceiling facing down at height 1 over the third position's side.
  map.AddMapMesh("CA_ceiling", mapworld::Floor(-1.5f, 0.0f, 0.75f, 1.0f, false));
  w.scene()->player.reviveMode = 3;
  for (HookedPlayer* p : {second, third}) {
    p->m_baseHp = 0.0f;
    p->m_reviveTimer = 1;
    p->m_radius = 0.5f;
    p->m_anim[0].currentMotion = kDead2;
    p->Die();
  }
  EXPECT_NEAR(second->m_pos.x, 1.0f, 1e-5f);
  EXPECT_NEAR(second->m_pos.y, 0.0f, 1e-5f);
  EXPECT_NEAR(second->m_pos.z, -0.2f + 0.5f + 0.1f, 1e-5f);
  EXPECT_NEAR(third->m_pos.x, -1.0f, 1e-5f);
  EXPECT_NEAR(third->m_pos.z, 1.0f - 2.1f * 0.5f, 1e-5f);

  // A wall between the second's spot and the leader.
  map.AddMapMesh("CT_wall", mapworld::Quad(P(0.5f, -2, -2), P(0.5f, 2, -2), P(0.5f, 2, 2), P(0.5f, -2, 2), P(1, 0, 0)));
  const Vec4 away2 = P(20, 20, 0), away3 = P(-20, 20, 0);
  second->SetPosV(&away2);
  second->Die();
  EXPECT_EQ(second->m_pos.x, 20.0f);
  EXPECT_EQ(second->m_pos.y, 20.0f);

  // Without both mode bits nothing moves; a held follower goes out of the way.
  w.scene()->player.reviveMode = 1;
  third->SetPosV(&away3);
  third->Die();
  EXPECT_EQ(third->m_pos.x, -20.0f);
  w.scene()->player.reviveMode = 3;
  third->m_conditions.condTime[12] = 30.0f;
  third->Die();
  EXPECT_EQ(third->m_pos.x, 100000.0f);
}

// Items worn by the party: one item with the equipment bonus key and value.
struct BonusItems {
  std::vector<ItemEntry> items = std::vector<ItemEntry>(kItemCount);
  ItemDetailA bonus{};
  BonusItems(World& w, int32_t key, int32_t value) {
    for (int32_t& v : bonus.values) v = -1;
    bonus.values[0] = key;
    bonus.values[1] = value;
    items[300].type = 135;
    items[300].detailKind = 5;
    items[300].detail = &bonus;
    w.context()->items->entries = items.data();
    w.scene()->party.bonusItems[0] = 300;
  }
};

// The heal of one action step of a leader that has rested `rest` frames: its HP is put back to
// 10 first so that no maximum cuts it.
float LeaderHealAt(TestPlayer* p, float rest) {
  p->RestTime = rest;
  p->m_baseHp = 10.0f;
  p->ActionStep();
  return p->m_baseHp - 10.0f;
}

// The rest heal grows with g = min(e / 150, 50) + 1, e the rest time past 90 frames.
TEST(PlayerRest, TheRestHealGrowsWithTheTimeStoodStill) {
  World w;
  LifeInstall();
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  p->m_baseMaxHp = 5000.0f;
  p->m_anim[0].currentMotion = p->m_ani.wait;
  w.context()->gameFlags[510] = 1;
  for (float rest : {0.0f, 90.0f, 240.0f, 390.0f, 7590.0f, 20000.0f}) {
    SCOPED_TRACE(rest);
    const float e = std::max(rest - 90.0f, 0.0f);
    EXPECT_NEAR(LeaderHealAt(p, rest), 0.15f * (std::min(e / 150.0f, 50.0f) + 1.0f), 1e-3f);
    EXPECT_EQ(p->RestTime, rest + 1.0f);
  }
  // Over ticks from a standstill: the rest time counts every tick.
  p->RestTime = 0.0f;
  for (int32_t i = 0; i < 100; ++i) p->ActionStep();
  EXPECT_EQ(p->RestTime, 100.0f);

  // Without the rest heal flag nothing heals and the rest time does not grow.
  w.context()->gameFlags[510] = 0;
  EXPECT_EQ(LeaderHealAt(p, 300.0f), 0.0f);
  EXPECT_EQ(p->RestTime, 0.0f);
  // Moving or holding the weapon out: no heal.
  w.context()->gameFlags[510] = 1;
  p->m_anim[0].currentMotion = 5;
  EXPECT_EQ(LeaderHealAt(p, 300.0f), 0.0f);
  EXPECT_EQ(p->RestTime, 0.0f);
  p->m_anim[0].currentMotion = p->m_ani.wait;
  p->m_conditions.condTime[0] = 10.0f;  // poisoned
  EXPECT_EQ(LeaderHealAt(p, 300.0f), 0.0f);
  p->m_conditions.condTime[0] = 0.0f;
  // An event holding the party (bit 0x400) starts the rest time over; stop bit 1 also stops
  // the heal.
  w.context()->sceneState = 0x400u;
  EXPECT_NEAR(LeaderHealAt(p, 300.0f), 0.15f * (210.0f / 150.0f + 1.0f), 1e-4f);
  EXPECT_EQ(p->RestTime, 0.0f);
  w.context()->sceneState = 0x1u;
  EXPECT_EQ(LeaderHealAt(p, 300.0f), 0.0f);
  EXPECT_EQ(p->RestTime, 0.0f);
  w.context()->items->entries = nullptr;
}

// The equipment rest bonus keeps a waiting character resting without the rest heal flag and
// heals 0.015 x g x b once the rest time is past 135 frames.
TEST(PlayerRest, TheEquipmentBonusHealsAfter135Frames) {
  World w;
  LifeInstall();
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  p->m_baseMaxHp = 5000.0f;
  p->m_anim[0].currentMotion = p->m_ani.wait;
  BonusItems items(w, 2, 2);
  EXPECT_EQ(LeaderHealAt(p, 135.0f), 0.0f);
  EXPECT_EQ(p->RestTime, 136.0f);
  EXPECT_NEAR(LeaderHealAt(p, 136.0f), 0.015f * (46.0f / 150.0f + 1.0f) * 2.0f, 1e-4f);
  EXPECT_NEAR(LeaderHealAt(p, 600.0f), 0.015f * (510.0f / 150.0f + 1.0f) * 2.0f, 1e-4f);
  // With the rest heal flag both heals add up.
  w.context()->gameFlags[510] = 1;
  EXPECT_NEAR(LeaderHealAt(p, 600.0f), (0.15f + 0.03f) * (510.0f / 150.0f + 1.0f), 1e-3f);
  w.context()->items->entries = nullptr;
}

// A follower the camera has faded out while the field hides followers rests with the leader's
// rest time and heals while the leader idles.
TEST(PlayerRest, AFadedFollowerRestsWithTheLeader) {
  World w;
  LifeInstall();
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(3, 0, 0));
  for (TestPlayer* c : {leader, f}) c->m_baseMaxHp = 5000.0f;
  leader->m_anim[0].currentMotion = leader->m_ani.wait;
  f->m_anim[0].currentMotion = 7;  // not waiting itself
  w.context()->gameFlags[510] = 1;
  w.context()->gameFlags[615] = 1;
  f->m_drawAlpha = 0.0f;
  leader->RestTime = 240.0f;
  f->m_baseHp = 10.0f;
  RestingRecovery(f);
  EXPECT_NEAR(f->m_baseHp - 10.0f, 0.15f * 2.0f, 1e-4f);
  EXPECT_EQ(f->RestTime, 241.0f);
  // Shown again, it rests on its own: it is not waiting.
  f->m_drawAlpha = 1.0f;
  f->m_baseHp = 10.0f;
  RestingRecovery(f);
  EXPECT_EQ(f->m_baseHp, 10.0f);
  EXPECT_EQ(f->RestTime, 0.0f);
}

// During the boost every character heals BOOST_HEAL_RATIO percent of its maximum over
// BOOST_MAX_TIME seconds, still or not; the action step reaches the leader, the behaviour step
// the follower.
TEST(PlayerRest, TheBoostHealsEveryCharacter) {
  World w;
  LifeInstall();
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_MAX_TIME), {20, 10, 20, 20});
  rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_HEAL_RATIO), {50, 30, 50, 50});
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(3, 0, 0));
  w.scene()->boostActive = 1;
  for (TestPlayer* c : {leader, f}) {
    c->m_baseMaxHp = 3000.0f;
    c->m_baseHp = 100.0f;
    c->m_anim[0].currentMotion = 7;  // moving
  }
  const float most = std::min(leader->StatusValue(30) + leader->StatusValue(33), kPartyStatusCap);
  const float perTick = 1.0f / 30.0f / 10.0f * 30.0f * 0.01f * most;
  leader->ActionStep();
  f->Behave(0);
  EXPECT_NEAR(leader->m_baseHp, 100.0f + perTick, 1e-3f);
  EXPECT_NEAR(f->m_baseHp, 100.0f + perTick, 1e-3f);
  // Ten seconds of ticks heal 30 percent.
  for (int32_t i = 1; i < 300; ++i) leader->ActionStep();
  EXPECT_NEAR(leader->m_baseHp, 100.0f + 0.3f * most, 0.05f);
}

// Without a BOOST_MAX_TIME row (it reads 0) the boost heals nothing instead of without bound,
// and says so once.
TEST(PlayerRest, NoBoostTimeRowMeansNoBoostHeal) {
  World w;
  LifeInstall();
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_HEAL_RATIO), {50, 30, 50, 50});
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  leader->m_baseMaxHp = 3000.0f;
  leader->m_baseHp = 100.0f;
  leader->m_anim[0].currentMotion = 7;
  w.scene()->boostActive = 1;
  for (int32_t i = 0; i < 3; ++i) leader->ActionStep();
  EXPECT_EQ(leader->m_baseHp, 100.0f);
  EXPECT_TRUE(std::isfinite(leader->m_baseHp));
  EXPECT_EQ(GetPlayerArea().boostTimeLogged, 1);
  rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_MAX_TIME), {-5, -5, -5, -5});
  leader->ActionStep();
  EXPECT_EQ(leader->m_baseHp, 100.0f);
}

}  // namespace
}  // namespace player_life_test
