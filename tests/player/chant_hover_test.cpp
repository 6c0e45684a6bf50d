#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/char_flags.h"
#include "chara/chara_area.h"
#include "model/node.h"
#include "player/player.h"
#include "player/player_life.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace chant_hover_test {
namespace {

using mapworld::P;
using playerworld::TestPlayer;
using playerworld::World;

constexpr float kPi = 3.141593f;

struct SkillUse {
  CPlayer* who;
  int32_t skill;
  int32_t tick;
};
std::vector<SkillUse>& Uses() {
  static std::vector<SkillUse> uses;  // test-only recorder
  return uses;
}
int32_t& Tick() {
  static int32_t tick = 0;
  return tick;
}

// A chant of 60 frames releases the skill on the 60th tick; meanwhile the caster turns toward
// its target by at most 0.1 rad a tick, and asks for the chant motion.
TEST(Chant, ReleasesOnTheLastTickAndTurnsAtMostATenthRadianATick) {
  World w;
  ChantHoverInstall();
  Uses().clear();
  GetPlayerArea().steps.useSkill = [](CPlayer* p, int32_t skill) { Uses().push_back({p, skill, Tick()}); };
  TestPlayer* leader = w.AddLeader(P(10, 0, 0));
  TestPlayer* caster = w.Add(1, 1, 1, P(0, 0, 0));
  caster->SetYaw(0.0f);
  caster->m_aiState = 8;
  caster->m_target = leader;
  caster->m_chantHover.queuedSkill = 42;
  caster->m_chantHover.chantTime = 60;
  const float wanted = -kPi / 2;  // toward +x
  float yaw = caster->m_yaw;
  for (Tick() = 1; Tick() <= 60; ++Tick()) {
    GetCharaArea().aiHooks.chantStep(caster);
    EXPECT_LE(std::fabs(caster->m_yaw - yaw), 0.1f + 1e-5f) << Tick();
    EXPECT_EQ(caster->m_yawTarget, caster->m_yaw);
    yaw = caster->m_yaw;
    if (Tick() < 60) {
      EXPECT_TRUE(Uses().empty()) << Tick();
    }
  }
  ASSERT_EQ(Uses().size(), 1u);
  EXPECT_EQ(Uses()[0].who, caster);
  EXPECT_EQ(Uses()[0].skill, 42);
  EXPECT_EQ(Uses()[0].tick, 60);
  EXPECT_NEAR(caster->m_yaw, wanted, 1e-4f);
  EXPECT_EQ(caster->m_chantHover.queuedSkill, 0);
  EXPECT_EQ(caster->motions.size(), 60u);
  EXPECT_EQ(caster->motions.front(), "request ANI_CHANT@-1");

  // The next tick finds no skill: the chant ends and the party character drops its target.
  GetCharaArea().aiHooks.chantStep(caster);
  EXPECT_EQ(caster->m_chantHover.chantTime, 0);
  EXPECT_EQ(caster->m_chantHover.chantElapsed, 0.0f);
  EXPECT_EQ(caster->m_target, nullptr);
  EXPECT_EQ(caster->AiAction, kAiFollow);
}

// Turning takes the short way round, and a character that is not a party character ends a chant
// without a skill in state 9.
TEST(Chant, TurnsTheShortWayAndEndsWithoutASkillInState9) {
  World w;
  // The target lies at yaw -3.0 from a caster facing 3.0: the short turn crosses pi.
  TestPlayer* leader = w.AddLeader(P(10.0f * std::sin(0.1416f), 10.0f * std::cos(0.1416f), 0));
  TestPlayer* caster = w.Add(1, 1, 1, P(0, 0, 0));
  caster->SetYaw(3.0f);
  caster->m_target = leader;
  caster->m_chantHover.queuedSkill = 7;
  caster->m_chantHover.chantTime = 10;
  ChantStep(caster);
  EXPECT_NEAR(caster->m_yaw, 3.1f, 1e-4f);
  ChantStep(caster);
  EXPECT_NEAR(caster->m_yaw, 3.2f - 2 * kPi, 1e-3f);

  caster->m_kind = 4;
  caster->m_chantHover.queuedSkill = 0;
  ChantStep(caster);
  EXPECT_EQ(caster->m_aiState, 9);
  EXPECT_EQ(caster->m_target, nullptr);
}

// Flying from 10 above the wanted height: it first speeds up downward, then brakes and arrives
// without going below, for ticks of 0.5, 1 and 2 frames.
TEST(Hover, ReachesTheWantedHeightWithoutOvershoot) {
  for (float step : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(step);
    World w;
    TestPlayer* c = w.Add(1, 1, -1, P(0, 0, 13));
    c->m_kind = 4;
    c->m_frameFactor = step;
    c->m_flags |= kCharFlagFloating;
    c->m_groundHeight = 0.0f;
    c->m_work.hover[0].factorA = 3.0f;  // height offset
    c->m_work.hover[0].factorB = 1.0f;  // speed factor
    CharChantHover& h = c->m_chantHover;
    h.accelRate = 0.01f;
    h.brakeRate = 0.01f;
    h.speedLimit = 0.4f;
    float lowest = 1e9f, out = 0.0f, fastest = 0.0f;
    int32_t ticks = 0;
    for (; ticks < 4000 && !(std::fabs(out - 3.0f) < 1e-3f && h.vSpeed == 0.0f); ++ticks) {
      out = HoverHeightStep(c);
      c->m_pos.z = out;  // the vertical step moves it there
      lowest = std::min(lowest, out);
      fastest = std::min(fastest, h.vSpeed);
      if (ticks == 0) {
        EXPECT_LT(h.vSpeed, 0.0f);
      }
    }
    EXPECT_LT(ticks, 4000);
    EXPECT_GE(lowest, 3.0f - 1e-4f);
    EXPECT_LT(fastest, -0.05f);  // it did speed up
    EXPECT_EQ(c->m_hoverActive, 1);
  }
}

// The bob adds a slow sway once arrived; on landing the hover values go back to 0.
TEST(Hover, BobsAndStopsWhenNoLongerFlying) {
  World w;
  TestPlayer* c = w.Add(1, 1, -1, P(0, 0, 5));
  c->m_kind = 4;
  c->m_flags2 |= kCharFlag2Hovering;
  c->m_groundHeight = 5.0f;
  c->m_chantHover.bobSpeed = 0.1f;
  c->m_chantHover.bobAmplitude = 0.5f;
  float high = -1e9f, low = 1e9f;
  for (int32_t i = 0; i < 200; ++i) {
    const float out = HoverHeightStep(c);
    high = std::max(high, out), low = std::min(low, out);
    EXPECT_LE(std::fabs(c->m_chantHover.bobPhase), 2 * kPi);
  }
  EXPECT_GT(high, 5.3f);
  EXPECT_LT(low, 4.7f);
  c->m_flags2 &= ~kCharFlag2Hovering;
  EXPECT_EQ(HoverHeightStep(c), 0.0f);
  EXPECT_EQ(c->m_hoverActive, 0);
  EXPECT_EQ(c->m_hoverHeight, 0.0f);
}

// A role-4 character under a water surface at 5: a floater with its head out climbs 5 % of the
// gap a tick; a swimmer gets the swim bit; one whose head is under sinks; out of the water the
// bits go and the ground position is kept.
TEST(Water, FloatsSwimsAndSinksWithTheirBits) {
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 20, 0.0f));
  map.AddMapMesh("WL_water", mapworld::Floor(0, 0, 20, 5.0f));
  World w;
  ChantHoverInstall();
  TestPlayer* c = w.Add(1, 1, -1, P(0, 0, 3));
  c->m_kind = 4;
  c->m_onGround = 0;
  CNode head;
  c->m_headNode = &head;
  const uint32_t bits = kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagDiving;

  struct Case {
    uint8_t mode;
    float headZ;
    float zAfter;
    uint32_t flags;
  };
  const Case cases[] = {
      {1, 6.0f, 4.9f * 0.05f + 3.0f * 0.95f, kCharFlagInWater},
      {2, 6.0f, 3.0f, kCharFlagInWater | kCharFlagDiving},
      {0, 4.0f, 3.0f, kCharFlagInWater | kCharFlagAtWaterSurface},
      {2, 4.0f, 3.0f, kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagDiving},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    SCOPED_TRACE(k.headZ);
    c->m_pos.z = 3.0f;
    c->m_swimState = k.mode;
    head.m_worldmatrix.m[14] = k.headZ;
    c->m_flags |= bits;
    GetCharaArea().aiHooks.waterSurfaceStep(c);
    EXPECT_NEAR(c->m_waterHeight, 5.0f, 1e-4f);
    EXPECT_NEAR(c->m_pos.z, k.zAfter, 1e-4f);
    EXPECT_EQ(c->m_flags & bits, k.flags);
  }
  EXPECT_EQ(c->m_chantHover.submergedPos.z, 3.0f);
  EXPECT_NEAR(c->m_chantHover.floatingPos.z, 3.095f, 1e-4f);

  // A floater keeps climbing 5 % of the gap to just under the surface.
  c->m_swimState = 1;
  head.m_worldmatrix.m[14] = 6.0f;
  c->m_pos.z = 2.9f;
  for (int32_t i = 0; i < 3; ++i) {
    const float before = c->m_pos.z;
    SettleInWater(c);
    EXPECT_NEAR(4.9f - c->m_pos.z, (4.9f - before) * 0.95f, 1e-4f);
  }

  // Above the water: no bits, the ground position is kept.
  c->m_pos.z = 6.0f;
  c->m_onGround = 1;
  c->m_flags |= bits;
  SettleInWater(c);
  EXPECT_EQ(c->m_flags & bits, 0u);
  EXPECT_EQ(c->m_chantHover.groundPos.z, 6.0f);
  c->m_headNode = nullptr;
}

}  // namespace
}  // namespace chant_hover_test
