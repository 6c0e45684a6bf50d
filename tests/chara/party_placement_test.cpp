// The party's placing services: a member put near its leader (the nearest free spot along the
// offset, then the ground or a "WL_" surface below), the reset of characters by kind, and the
// talking bytes from the voice meter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/party_placement.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "sound/sound_engine.h"
#include "support/chara_world.h"
#include "support/map_world.h"

namespace {

using mapworld::Floor;
using mapworld::P;

// A scene over the map world with a leader at the origin and placed characters of the kinds the
// test asks for.
struct Field {
  CharaWorld chara;
  mapworld::World map;
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  CCharMgr* leader = nullptr;

  Field() {
    scene->context = chara.game;
    chara.game->scene = scene.get();
    leader = Add(1, P(0, 0, 0));
    chara.game->objects->leader = leader;
  }
  ~Field() {
    chara.game->objects->leader = nullptr;
    chara.game->scene = nullptr;
  }
  CCharMgr* Add(int32_t kind, Vec4 at) {
    auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    c->m_kind = kind;
    c->m_radius = 0.5f;
    c->m_baseMaxHp = c->m_baseHp = 100.0f;
    c->SetPosV(&at);
    return c;
  }
};

// On flat ground the first spot is taken: 1.5 along +y and 2.5 up from the leader, then set down
// 0.1 above the floor with its grounded byte, facing as the leader does.
TEST(PartyPlacement, OnFlatGroundTheFirstSpotIsTaken) {
  Field f;
  f.map.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  CCharMgr* c = f.Add(1, P(20, 20, 0));
  f.leader->m_yaw = 0.3f;
  PlaceCharNearLeader(f.scene.get(), 0, c, P(0, 0, 1), P(0, 1, 1));
  EXPECT_NEAR(c->m_pos.x, 0.0f, 1e-4f);
  EXPECT_NEAR(c->m_pos.y, 1.5f, 1e-4f);
  EXPECT_NEAR(c->m_pos.z, 0.1f, 1e-4f);
  EXPECT_EQ(c->m_onGround, 1);
  EXPECT_FLOAT_EQ(c->m_yaw, 0.3f);
}

// Walls close round the leader bar every spot: the member comes to the point itself (above the
// leader) and then down to the ground.
TEST(PartyPlacement, WithEverySpotBarredTheMemberStandsAtTheLeader) {
  Field f;
  f.map.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  f.map.AddMapMesh("CA_walls", mapworld::Box(P(-0.3f, -0.3f, -1), P(0.3f, 0.3f, 5)));
  CCharMgr* c = f.Add(1, P(20, 20, 0));
  PlaceCharNearLeader(f.scene.get(), 0, c, P(0, 0, 1), P(0, 1, 1));
  EXPECT_NEAR(c->m_pos.x, 0.0f, 1e-4f);
  EXPECT_NEAR(c->m_pos.y, 0.0f, 1e-4f);
  EXPECT_LT(c->m_pos.z, 1.0f);
}

// Under a "WL_" surface that is lower than the leader the member stands on that surface; one
// above the leader leaves it at the leader's height.
TEST(PartyPlacement, AWaterSurfaceBelowTheLeaderCarriesTheMember) {
  const struct {
    float leaderZ, surfaceZ, expected;
    bool grounded;
  } cases[] = {{5.0f, 2.0f, 2.0f, false}, {1.0f, 3.0f, 1.0f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.surfaceZ);
    Field f;
    f.map.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
    f.map.AddMapMesh("WL_water", Floor(0, 0, 50, k.surfaceZ));
    f.leader->SetPos(0.0f, 0.0f, k.leaderZ);
    CCharMgr* c = f.Add(1, P(20, 20, 0));
    c->m_onGround = 0;
    PlaceCharNearLeader(f.scene.get(), 0, c, P(0, 0, k.leaderZ + 1.0f), P(0, 1, 1));
    EXPECT_NEAR(c->m_pos.z, k.expected, 1e-3f);
    EXPECT_EQ(c->m_onGround != 0, k.grounded);
  }
}

// The reset by kind: only characters whose kind meets the flags' low byte; movement stopped,
// sent off the map, healed or put into their wait by the high bits.
TEST(PartyPlacement, TheResetByKindFollowsItsFlags) {
  Field f;
  CCharMgr* monster = f.Add(4, P(3, 4, 0));
  monster->m_placedPos = P(7, 7, 0);
  monster->m_velocity = P(1, 0, 0);
  // 0x4 alone changes nothing.
  EXPECT_EQ(ResetChrsByKind(f.scene.get(), 0x4), 1);
  EXPECT_FLOAT_EQ(monster->m_pos.x, 3.0f);
  // 0x904: stopped and off the map, not at its start position.
  ResetChrsByKind(f.scene.get(), 0x904);
  EXPECT_FLOAT_EQ(monster->m_pos.x, -100000.0f);
  EXPECT_FLOAT_EQ(monster->m_velocity.x, 0.0f);

  // 0x201 on a downed party character: full HP, no bonus, the death sequence undone.
  CCharMgr* member = f.Add(1, P(1, 1, 0));
  member->m_baseMaxHp = 80.0f;
  member->m_baseHp = 0.0f;
  LevelStatus bonus{};
  bonus.hp = 5.0f;
  StoreBonusStatus(member, bonus);
  member->m_dyingTime = 20.0f;
  member->m_deathFade = 0.3f;
  ResetChrsByKind(f.scene.get(), 0x201);
  EXPECT_FLOAT_EQ(ShownHp(member), 80.0f);
  EXPECT_FLOAT_EQ(BonusStatus(member).hp, 0.0f);
  EXPECT_FLOAT_EQ(member->m_dyingTime, 0.0f);
  EXPECT_FLOAT_EQ(member->m_deathFade, 1.0f);
  EXPECT_FLOAT_EQ(monster->m_baseHp, 100.0f);  // kind 4 untouched

  // 0x404 on a dead monster three steps into its death: the sequence ends, its HP stays.
  CCharMgr* dead = f.Add(4, P(5, 5, 0));
  dead->m_baseHp = 0.0f;
  dead->m_dyingTime = 3.0f;
  dead->m_aiState = 6;
  ResetChrsByKind(f.scene.get(), 0x404);
  EXPECT_FLOAT_EQ(dead->m_dyingTime, 13.0f);
  EXPECT_FLOAT_EQ(dead->m_deathFade, 0.0f);
  EXPECT_FLOAT_EQ(dead->m_baseHp, 0.0f);
  EXPECT_EQ(dead->m_aiState, 0);

  // 0x1004: a living monster stays, a dead one goes off the map.
  CCharMgr* living = f.Add(4, P(9, 9, 0));
  dead->SetPos(5.0f, 5.0f, 0.0f);
  ResetChrsByKind(f.scene.get(), 0x1004);
  EXPECT_FLOAT_EQ(living->m_pos.x, 9.0f);
  EXPECT_FLOAT_EQ(dead->m_pos.x, -100000.0f);
}

// The voice speaker talks while its meter's newest 50 ms (five 10 ms entries) average above 0.1.
TEST(PartyPlacement, TheSpeakerTalksWhileItsMeterIsUp) {
  const struct {
    const char* name;
    std::vector<float> newest;  // meter entries, newest first; older ones are silent
    uint8_t talking;
  } cases[] = {{"loud", {1, 1, 1, 1, 1}, 1},
               {"one loud of five", {0, 0, 1, 0, 0}, 1},
               {"loud but older than 50 ms", {0, 0, 0, 0, 0, 1, 1, 1}, 0},
               {"silent", {}, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Field f;
    CCharMgr* speaker = f.Add(2, P(1, 1, 0));
    CCharMgr* other = f.Add(2, P(2, 2, 0));
    other->m_talking = 1;
    f.scene->party.voiceSpeaker = speaker;
    auto sound = std::make_unique<CSound>();
    SoundLevelHistory& h = sound->levels;
    const int32_t n = 20;
    for (int32_t j = 0; j < n; ++j) {
      const float level = j < static_cast<int32_t>(k.newest.size()) ? k.newest[static_cast<size_t>(j)] : 0.0f;
      // Raw 1.0 reads as level 1, 0.000001 as level 0.
      h.rings[0][n - 1 - j] = level > 0.0f ? 1.0f : 0.000001f;
    }
    h.writeIndex = n;
    h.count = n;
    SetSound(sound.get());
    UpdateTalkingFlags(f.scene.get());
    SetSound(nullptr);
    EXPECT_EQ(speaker->m_talking, k.talking);
    EXPECT_EQ(other->m_talking, 0);
    f.scene->party.voiceSpeaker = nullptr;
  }
}

}  // namespace
