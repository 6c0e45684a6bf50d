// Ending and applying the fixed control of one party member.
#include "player/boost_effects.h"
#include "player/control_chr.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "game/object_refs.h"
#include "support/status_world.h"

namespace control_chr_test {
namespace {

using statusworld::TestChr;

struct Party : statusworld::World {
  Party() {
    a = AddMember(0, 0, 100.0f, 100.0f);
    b = AddMember(1, 1, 100.0f, 100.0f);
    away = AddMember(4, -1, 100.0f, 100.0f);  // a member outside the party order
    a->SetPos(1.0f, 2.0f, 3.0f);
    b->SetPos(7.0f, 7.0f, 0.0f);
    away->SetPos(5.0f, 5.0f, 0.0f);
    a->m_yaw = a->m_yawTarget = a->m_yawGoal = 0.5f;
  }
  TestChr *a, *b, *away;
};

TEST(ControlChr, SyncLeaderEndsTheFixedControl) {
  Party w;
  // Nothing without a fixed member.
  w.scene->participants.fixedControlIndex = -1;
  w.context->objects->leader = w.b;
  SyncLeaderChr(w.scene);
  EXPECT_EQ(w.context->objects->leader, w.b);
  EXPECT_EQ(w.away->GetPos()->x, 5.0f);
  // With one: place 0 takes control, the marks go, the member outside the order leaves.
  w.scene->participants.fixedControlIndex = 1;
  w.scene->save.members[0].fixedHidden = 1;
  w.scene->save.members[4].fixedHidden = 1;
  w.b->m_unseenTime = 0.0f;
  SyncLeaderChr(w.scene);
  EXPECT_EQ(w.context->objects->leader, w.a);
  EXPECT_EQ(w.a->m_unseenTime, 10.0f);
  EXPECT_EQ(w.scene->sceneCamera.followedChr, w.a);
  EXPECT_EQ(w.scene->sceneCamera.play.followed, w.a);
  EXPECT_EQ(w.scene->save.members[0].fixedHidden, 0);
  EXPECT_EQ(w.scene->save.members[4].fixedHidden, 0);
  EXPECT_EQ(w.away->GetPos()->x, -100000.0f);
  EXPECT_EQ(w.b->GetPos()->x, 7.0f);
  EXPECT_EQ(w.scene->participants.fixedControlIndex, -1);
}

TEST(ControlChr, ApplyControlTakesTheFixedMemberToTheLeader) {
  Party w;
  w.context->objects->leader = w.a;
  w.scene->participants.fixedControlIndex = 1;
  ApplyControlChr(w.scene);
  EXPECT_EQ(w.context->objects->leader, w.b);
  EXPECT_EQ(w.b->GetPos()->x, 1.0f);
  EXPECT_EQ(w.b->GetPos()->z, 3.0f);
  EXPECT_EQ(w.b->m_yaw, 0.5f);
  // The other party member gathers at the new leader; one outside the order stays.
  EXPECT_EQ(w.a->GetPos()->x, 1.0f);
  EXPECT_EQ(w.away->GetPos()->x, 5.0f);

  // Without a fixed member, place 0 takes control back; the others stay while bit 0x1000000
  // of the game's flags word holds the party where it is.
  Party v;
  v.context->objects->leader = v.b;
  v.scene->participants.fixedControlIndex = -1;
  ApplyControlChr(v.scene);
  EXPECT_EQ(v.context->objects->leader, v.a);
  EXPECT_EQ(v.b->GetPos()->x, 7.0f);
  Party u;
  u.context->objects->leader = u.a;
  u.context->sceneState = 0x1000000u;
  u.scene->participants.fixedControlIndex = 1;
  ApplyControlChr(u.scene);
  EXPECT_EQ(u.context->objects->leader, u.b);
  EXPECT_EQ(u.a->GetPos()->x, 1.0f);  // it is where it was: the leader came to it
  EXPECT_EQ(u.a->GetPos()->y, 2.0f);
}

}  // namespace
}  // namespace control_chr_test

namespace boost_effects_test {
namespace {

// The boost effects come when the scene's frame counter passes a multiple of their period.
TEST(BoostEffects, CounterPassesAPeriod) {
  const struct {
    float from, to;
    int32_t period;
    bool passed;
  } cases[] = {
      {59.5f, 60.2f, 30, true},  {60.2f, 61.0f, 30, false}, {59.5f, 59.9f, 30, false},
      {10.0f, 45.0f, 30, true},  {3.0f, 4.0f, 1, true},     {3.0f, 3.5f, 1, false},
      {29.0f, 31.0f, 30, true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(CounterPassedPeriod(static_cast<int32_t>(k.from), static_cast<int32_t>(k.to), k.period), k.passed)
        << k.from << " -> " << k.to << " / " << k.period;
}

}  // namespace
}  // namespace boost_effects_test
