// What an event's stop flags do to real characters and the camera once the player area has
// filled the hooks: the leader's talk partner turns to the leader and back, the party faces it,
// info flags and look-at are released, the party's pose resets, the icons empty and the event
// camera reset takes the map's pose once.
#include "player/stop_flag_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "field/field_map.h"
#include "game/char_icon.h"
#include "game/stop_flags.h"
#include "support/camera_world.h"
#include "support/contact_world.h"
#include "support/player_world.h"

namespace stop_flag_hooks_test {
namespace {

using playerworld::TestPlayer;

constexpr float kDeg = 0.0174533f;

// An NPC that records the motions asked of it.
class TestNpc : public CCharMgr {
 public:
  int32_t SetMainMotionByName(const char* name, int32_t index, int32_t) override {
    motions.push_back(std::string(name) + "@" + std::to_string(index));
    return 1;
  }
  std::vector<std::string> motions;
};

// The unit direction a heading looks along.
Vec4 Facing(float heading) { return Vec4{-std::sin(heading), -std::cos(heading), 0.0f, 0.0f}; }

void ExpectFaces(const CCharMgr* c, float x, float y, const char* what) {
  const float len = std::hypot(x, y);
  const Vec4 f = Facing(c->m_yaw);
  EXPECT_NEAR(f.x, x / len, 1e-4f) << what;
  EXPECT_NEAR(f.y, y / len, 1e-4f) << what;
  EXPECT_EQ(c->m_yawGoal, c->m_yaw) << what << ": the turning step would turn it back";
}

class StopFlagHooks_ : public testing::Test {
 protected:
  void SetUp() override {
    GetStopFlagHooks() = StopFlagHooks{};
    StopFlagHooksInstall();
    leader = w.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 0.0f});
    member = w.Add(1, 2, 1, Vec4{5.0f, 0.0f, 0.0f, 0.0f});
    npc->m_kind = 2;
    npc->m_pos = Vec4{0.0f, 10.0f, 0.0f, 0.0f};
    npc->m_yaw = npc->m_yawGoal = 1.0f;
    leader->m_interactTarget = npc.get();
  }
  void TearDown() override { GetStopFlagHooks() = StopFlagHooks{}; }
  GameContext* ctx() { return w.context(); }

  playerworld::World w;
  TestPlayer* leader = nullptr;
  TestPlayer* member = nullptr;
  std::unique_ptr<TestNpc> npc = std::make_unique<TestNpc>();
};

// 0x40 turns the NPC the leader talks to toward the leader, marks it, makes it look at the
// leader and wait, and turns the party to it; its info flags T, B and W keep its heading, its
// look and its motion. Ending 0x40 gives it its own heading back and ends the mark and look.
TEST_F(StopFlagHooks_, ResettingTheTalkGivesThePartnerItsHeadingBack) {
  const struct {
    const char* what;
    uint32_t flags;
    bool turns, looks, waits;
  } cases[] = {{"plain", 0u, true, true, true},
               {"T keeps its heading", kCharFlagOptionT, false, true, true},
               {"B keeps its look", kCharFlagOptionB, true, false, true},
               {"W keeps its motion", kCharFlagOptionW, true, true, false}};
  for (const auto& c : cases) {
    npc->m_flags = c.flags;
    npc->m_yaw = npc->m_yawGoal = 1.0f;
    npc->m_velocity = Vec4{1.0f, 2.0f, 0.0f, 0.0f};
    npc->motions.clear();
    ctx()->sceneState = 0;
    SetStopFlag(ctx(), kStopConversation, nullptr);
    EXPECT_EQ(npc->m_talkMark, 1) << c.what;
    if (c.turns)
      ExpectFaces(npc.get(), 0.0f, -1.0f, c.what);
    else
      EXPECT_EQ(npc->m_yaw, 1.0f) << c.what;
    EXPECT_EQ(npc->m_velocity.x, 0.0f) << c.what;
    EXPECT_EQ(npc->m_look.lookTarget == leader, c.looks) << c.what;
    EXPECT_EQ(npc->m_lookTarget != nullptr, c.looks) << c.what;
    EXPECT_EQ(std::count(npc->motions.begin(), npc->motions.end(), "ANI_WAIT@-1"), c.waits ? 1 : 0) << c.what;
    ExpectFaces(leader, 0.0f, 1.0f, c.what);
    ExpectFaces(member, -5.0f, 10.0f, c.what);

    ResetStopFlag(ctx(), kStopConversation, nullptr);
    EXPECT_EQ(npc->m_yaw, 1.0f) << c.what;
    EXPECT_EQ(npc->m_yawGoal, 1.0f) << c.what;
    EXPECT_EQ(npc->m_talkMark, 0) << c.what;
    EXPECT_EQ(npc->m_look.lookTarget, nullptr) << c.what;
    EXPECT_EQ(npc->m_lookTarget, nullptr) << c.what;
  }
}

// Without a talk the script's owner is the partner; a party owner is not turned to itself, and
// ending the talk turns no partner that the talk never turned.
TEST_F(StopFlagHooks_, TheOwnerStandsInForAMissingPartner) {
  leader->m_interactTarget = nullptr;
  npc->m_kind = 2;
  SetStopFlag(ctx(), kStopConversation, npc.get());
  ExpectFaces(npc.get(), 0.0f, -1.0f, "owner");
  ResetStopFlag(ctx(), kStopConversation, npc.get());
  EXPECT_EQ(npc->m_yaw, 1.0f);

  ctx()->sceneState = 0;
  member->m_yaw = member->m_yawGoal = 0.5f;
  SetStopFlag(ctx(), kStopConversation, member);
  EXPECT_EQ(member->m_yaw, 0.5f);
  ExpectFaces(leader, 1.0f, 0.0f, "leader to the owner");

  npc->m_yaw = 2.0f;
  npc->m_talkHeading = 1.0f;
  npc->m_talkMark = 0;
  ctx()->sceneState = kStopConversation;
  ResetStopFlag(ctx(), kStopConversation, npc.get());
  EXPECT_EQ(npc->m_yaw, 2.0f);
}

// The release block keeps 0x0E080000 of the party's info flags and ends their look; the end of
// the event pair keeps 0x500 and leaves the look; a preset value does both.
TEST_F(StopFlagHooks_, PartyCharactersKeepOnlyTheGivenInfoFlags) {
  const struct {
    uint32_t before, reset, flags;
    bool looking;
  } cases[] = {{kStopConversation, kStopConversation, 0x0E080000u, false},
               {kStopEventPair, kStopEventPair, 0x500u, true},
               {0xC137u, 0xC137u, 0u, false}};
  Vec4 point{};
  for (const auto& c : cases) {
    for (TestPlayer* p : {leader, member}) {
      p->m_flags = 0xFFFFFFFFu;
      p->m_look.lookTarget = npc.get();
      p->m_lookTarget = &point;
    }
    ctx()->sceneState = c.before;
    ResetStopFlag(ctx(), c.reset, nullptr);
    for (TestPlayer* p : {leader, member}) {
      EXPECT_EQ(p->m_flags, c.flags) << std::hex << c.reset;
      EXPECT_EQ(p->m_lookTarget != nullptr, c.looking) << std::hex << c.reset;
      EXPECT_EQ(p->m_look.lookTarget != nullptr, c.looking) << std::hex << c.reset;
    }
  }
}

// The conversation pose stops the party and resets its colours unless 0x80 keeps it moving.
TEST_F(StopFlagHooks_, TheConversationPoseResetsThePartyUnlessKeptMoving) {
  for (uint32_t v : {kStopConversation, kStopConversation | kStopKeepPartyMoving}) {
    const bool reset = !(v & kStopKeepPartyMoving);
    member->m_velocity = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    member->m_baseColor = Vec4{0.5f, 0.5f, 0.5f, 0.5f};
    member->m_colorTint.running = 1;
    member->m_colorTint.fullRange = 0;
    member->m_specular.word = 5;
    member->m_action = 3;
    ctx()->sceneState = 0;
    SetStopFlag(ctx(), v, nullptr);
    EXPECT_EQ(member->m_velocity.x, reset ? 0.0f : 1.0f) << std::hex << v;
    EXPECT_EQ(member->m_baseColor.x, reset ? 1.0f : 0.5f) << std::hex << v;
    EXPECT_EQ(member->m_colorTint.running, reset ? 0 : 1) << std::hex << v;
    EXPECT_EQ(member->m_colorTint.fullRange, reset ? 1 : 0) << std::hex << v;
    EXPECT_EQ(member->m_specular.word, reset ? 0 : 5) << std::hex << v;
    EXPECT_EQ(member->m_action, reset ? 0 : 3) << std::hex << v;
  }
}

// A preset value empties the character icon pool and clears its pair pointers.
TEST_F(StopFlagHooks_, APresetEmptiesTheCharacterIcons) {
  CharIconPool* pool = &w.scene()->charIcons;
  CharIcon* shown = CharIconAdd(pool, npc.get(), 0, 0.0f, 0.0f, 1.0f, 0.0f, 0, false, true, false, false, false);
  ASSERT_NE(shown, nullptr);
  pool->pairSlots[0] = shown;
  SetStopFlag(ctx(), 0xC137u, nullptr);
  for (const CharIcon& slot : pool->slots) ASSERT_EQ(slot.state, 0);
  EXPECT_EQ(pool->pairSlots[0], nullptr);
}

// A talent the event pair interrupts ends with the wait motion, for every party slot.
TEST_F(StopFlagHooks_, TheEventPairEndsTheParty_sTalents) {
  for (TestPlayer* p : {leader, member}) {
    p->GlideState = 2;
    p->WallRunState = 1;
  }
  SetStopFlag(ctx(), kStopEventPair, nullptr);
  for (TestPlayer* p : {leader, member}) {
    EXPECT_EQ(p->GlideState, 0);
    EXPECT_EQ(p->WallRunState, 0);
  }
}

// Placed characters with models: the party looks at a partner that has a model, and the event
// pair lets go of the scripts that placed characters with a kind had called.
TEST(StopFlagPlaced, ThePartyLooksAtAModelledPartnerAndCalledScriptsGo) {
  contact::World w;
  GetStopFlagHooks() = StopFlagHooks{};
  StopFlagHooksInstall();
  GameContext* c = w.chara.game;
  CCharMgr* leader = w.Add(1, 0.0f, 0.0f);
  CCharMgr* npc = w.Add(2, 0.0f, 4.0f);
  CCharMgr* plain = w.Add(0, 3.0f, 0.0f);
  c->objects->leader = leader;
  c->objects->partySlots[0].character = leader;
  for (int32_t& m : w.scene->save.partyOrder.member) m = -1;
  w.scene->save.partyOrder.member[0] = 0;
  leader->m_interactTarget = npc;
  npc->m_model->m_worldmatrix.m[14] = 1.75f;  // the model's origin above the feet

  SetStopFlag(c, kStopConversation, nullptr);
  EXPECT_EQ(leader->m_look.lookTarget, npc);
  ASSERT_NE(leader->m_lookTarget, nullptr);
  EXPECT_EQ(leader->m_lookTarget->z, 1.75f);

  static int32_t anchor = 0;
  for (CCharMgr* chr : {npc, plain}) {
    chr->m_scriptB.scriptId = 7;
    chr->m_scriptB.statement = &anchor;
  }
  SetStopFlag(c, kStopEventPair, nullptr);
  EXPECT_EQ(npc->m_scriptB.scriptId, -1);
  EXPECT_EQ(npc->m_scriptB.statement, nullptr);
  EXPECT_EQ(plain->m_scriptB.scriptId, 7);
  GetStopFlagHooks() = StopFlagHooks{};
}

// The event start resets the camera to the map's pose once when 0x400000 asked for it, and
// leaves the bit clear.
TEST(StopFlagCamera, TheEventCameraResetTakesTheMapsPoseOnce) {
  GetStopFlagHooks() = StopFlagHooks{};
  StopFlagHooksInstall();
  camworld::World w;
  std::unique_ptr<FieldScene> field(new FieldScene());
  field->context = w.context();
  w.scene()->field = field.get();
  const float ideal[6] = {20.0f, 30.0f, 50.0f, 2.0f, 3.0f, -30.0f};
  for (int32_t i = 0; i < 6; ++i) field->camera.ideal[i] = ideal[i];
  field->map.hasCamera = 1;
  w.Start();
  w.Tick(5);

  w.cam()->pose.distance = 99.0f;
  w.cam()->pose.pitch = w.cam()->pose.fov = 0.0f;
  w.context()->sceneState = kStopCameraReset;
  SetStopFlag(w.context(), kStopEventPair, nullptr);
  EXPECT_EQ(w.context()->sceneState.load(), kStopEventPair);
  EXPECT_FLOAT_EQ(w.cam()->pose.distance, 20.0f);
  EXPECT_NEAR(w.cam()->pose.pitch, 30.0f * kDeg, 1e-5f);
  EXPECT_NEAR(w.cam()->pose.fov, 50.0f * kDeg, 1e-5f);

  w.cam()->pose.distance = 99.0f;
  SetStopFlag(w.context(), kStopEventPair, nullptr);
  EXPECT_EQ(w.cam()->pose.distance, 99.0f);
  w.scene()->field = nullptr;
  GetStopFlagHooks() = StopFlagHooks{};
}

}  // namespace
}  // namespace stop_flag_hooks_test
