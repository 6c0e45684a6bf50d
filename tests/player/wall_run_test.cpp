// The wall run and the water dash on the real player core: the leader's action step (stick and
// talent button scripted tick by tick) and the movement steps over a small map of a floor, a
// tall wall, surfaces of chosen slope, ceilings and a water surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/action_bindings.h"
#include "platform/settings.h"
#include "player/companion.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/wall_run.h"
#include "player/party_roster.h"
#include "render/kernel/atode.h"
#include "support/deferred_releases.h"
#include "support/balance_rows.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/scripted_input.h"

namespace wall_run_test {
namespace {

using mapworld::P;
using Tick = ScriptedInput::Tick;

constexpr int32_t kWait = 1, kRun = 10, kDashS = 20;
constexpr int32_t kStart = 40, kLoop = 41, kEnd = 42, kEnd2 = 43, kEndNg = 44;
constexpr float kWallX = 5.0f;   // the tall wall's plane, facing -x
constexpr float kFacingX = -1.5707964f;  // the yaw that faces +x
constexpr uint32_t kLeaveDisguiseRequest = 52;

// A party character whose motions play at once (both main slots), as the motion scripts would
// start them; the talent-2 motions carry no gravity, as their scripts do.
class RunPlayer : public playerworld::TestPlayer {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t index, int32_t reset) override {
    TestPlayer::SetMainMotion(motion, index, reset);
    Play(motion);
    return 1;
  }
  int32_t RequestMainMotion(int32_t motion, int32_t index, int32_t reset) override {
    TestPlayer::RequestMainMotion(motion, index, reset);
    // The talent motions outrank the walk and run requests of the move steps.
    if (refuseRequests || (InTalent2() && !IsTalent2(motion))) return 0;
    Play(motion);
    return 1;
  }
  static bool IsTalent2(int32_t motion) { return motion >= kStart && motion <= kEndNg; }
  bool InTalent2() const { return IsTalent2(m_anim[0].currentMotion); }
  void Play(int32_t motion) {
    m_anim[0].currentMotion = m_anim[1].currentMotion = motion;
    for (AnimSlot& s : m_anim) s.actFlags.store(IsTalent2(motion) ? kActNoGravity : 0u);
  }
  bool refuseRequests = false;
};

Tick Hold(bool talent, int32_t stickX) {
  Tick t;
  if (talent) t.actions = {kTalentAction};
  t.stickX = stickX;
  return t;
}

// The world: a floor at z 0, a tall wall at x = 5 (unless told otherwise), the leader standing
// before it facing it, the input and move steps and the wall run installed, a release record
// that catches the leave-disguise requests a talent use queues.
class Rig {
 public:
  explicit Rig(bool tallWall = true) {
    savedMove_ = GetCharaArea().moveHooks;
    GetCharaArea().moveHooks = CharMoveHooks{};
    balance.Set(static_cast<int32_t>(BalanceRowId::GRAVITY_MUL), {1.0f});
    RebuildActionBindings({});
    PlayerInputInstall();
    PlayerMoveInstall();
    WallRunInstall();
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 40, 0));
    if (tallWall) map.AddMapMesh("CA_wall", mapworld::WallX(kWallX, -20, 20, -1, 60));
    leader = Place(0, P(kWallX - 0.6f, 0, 0));
    world.context()->objects->leader = leader;
    world.leader = leader;
    flags()[605] = 1, flags()[606] = 1, flags()[603] = 30;
    world.context()->percentGauge.store(5000000);
  }
  ~Rig() {
    GetCharaArea().moveHooks = savedMove_;
    SetAtodeRecord(nullptr);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  RunPlayer* Place(int32_t slot, Vec4 at) {
    auto* p = new RunPlayer();
    players_.emplace_back(p);
    p->m_kind = 1;
    p->m_frameFactor = 1.0f;
    p->m_baseMaxHp = p->m_baseHp = 100.0f;
    p->m_onGround = 1;
    p->SetPosV(&at);
    p->SmoothedPosition = at;
    p->m_ani.wait = kWait, p->m_ani.run = kRun;
    MotionSlotIndex& m = p->m_motionIndex;
    m.wait = kWait, m.run = kRun, m.dashS = kDashS;
    m.talent2Start = kStart, m.talent2Loop = kLoop, m.talent2End = kEnd, m.talent2End2 = kEnd2;
    m.talent2EndNg = kEndNg;
    m.talent6Loop = -1;
    for (AnimSlot& s : p->m_anim) s.set.speedMul = 1.0f, s.set.speedGain = 99999.0f;
    p->Play(kWait);
    p->m_yaw = p->m_yawTarget = p->m_yawGoal = kFacingX;
    p->PartySlot = slot;
    world.context()->objects->partySlots[slot].character = p;
    world.scene()->save.memberState[slot] = 2;
    world.scene()->save.partyOrder.member[slot] = slot;
    return p;
  }

  int32_t* flags() { return world.context()->gameFlags; }

  // One logic tick of the leader: the action step, then the movement steps.
  void Run(const Tick& t) {
    input.Set(t);
    leader->ActionStep();
    UpdateGroundState(leader, false);
    leader->HorizontalStep(1, 0);
    leader->VerticalMove();
  }

  // The leave-disguise requests queued for the character.
  int32_t TalentUses(const CCharMgr* c) const {
    int32_t n = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t e = 0; e < kAtodeEntries; ++e)
        if (releases_.record->types[g][e] == kLeaveDisguiseRequest)
          n += static_cast<const LeaveDisguiseRequest*>(releases_.record->objects[g][e])->character == c;
    return n;
  }

  // Runs into the wall with the talent button held until the run starts (at most 60 ticks).
  bool RunIntoWall() {
    for (int32_t i = 0; i < 60 && leader->WallRunState == 0; ++i) Run(Hold(true, 127));
    return leader->WallRunState == 1;
  }

  playerworld::World world;
  mapworld::World map;
  ScopedBalanceRows balance;
  ScriptedInput input{world.context()};
  RunPlayer* leader = nullptr;

 private:
  DeferredReleases releases_;
  CharMoveHooks savedMove_;
  std::vector<std::unique_ptr<RunPlayer>> players_;
};

TEST(WallRun, TheLeaderRunsUpTheWallWhileStickAndButtonAreHeld) {
  Rig r;
  // Without the talent button the leader only pushes against the wall.
  for (int32_t i = 0; i < 20; ++i) r.Run(Hold(false, 127));
  EXPECT_EQ(r.leader->WallRunState, 0);

  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  EXPECT_EQ(p->m_anim[0].currentMotion, kStart);
  EXPECT_NEAR(p->WallNormal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(p->WallOrientation.z, 1.0f, 1e-4f) << "the way up the wall";
  EXPECT_NEAR(std::sin(p->m_yaw), -1.0f, 1e-4f) << "faces the wall";
  EXPECT_EQ(r.TalentUses(p), 1);
  EXPECT_EQ(r.flags()[587], 1);

  // The motion script moves on to the loop; the run climbs, held against the wall.
  p->Play(kLoop);
  const float z0 = p->m_pos.z;
  const int32_t gauge0 = r.world.context()->percentGauge.load();
  for (int32_t i = 0; i < 20; ++i) r.Run(Hold(true, 127));
  EXPECT_EQ(p->WallRunState, 1);
  EXPECT_EQ(p->m_anim[0].currentMotion, kLoop);
  EXPECT_NEAR(p->m_pos.z, z0 + 20 * 0.4f, 0.01f) << "0.4 a tick";
  EXPECT_NEAR(kWallX - p->m_pos.x, p->m_radius * 1.03f, 0.1f);
  // 30 % a second is 1 % a tick.
  EXPECT_EQ(gauge0 - r.world.context()->percentGauge.load(), 20 * 100000);
  EXPECT_EQ(r.TalentUses(p), 1) << "one request per run";
}

TEST(WallRun, ReleasingTheButtonPlaysTheEndAndSlowsToAStop) {
  Rig r;
  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  p->Play(kLoop);
  for (int32_t i = 0; i < 5; ++i) r.Run(Hold(true, 127));
  // The climb is 0.4 a tick times the speed factor: 1 - 0.1 t in the end motion, until the run
  // is over after 10 ticks of it.
  std::vector<float> rise;
  for (int32_t t = 1; t <= 11; ++t) {
    const float before = p->m_pos.z;
    r.Run(Hold(false, 127));
    rise.push_back(p->m_pos.z - before);
    if (t == 1) {
      EXPECT_EQ(p->m_anim[0].currentMotion, kEnd);
    }
    if (t <= 10) {
      EXPECT_EQ(p->WallRunState, 1) << t;
    }
  }
  for (int32_t t = 1; t <= 10; ++t) EXPECT_NEAR(rise[t - 1], 0.4f * (1.0f - 0.1f * t), 1e-3f) << t;
  EXPECT_NEAR(rise[10], 0.0f, 1e-3f);
  EXPECT_EQ(p->WallRunState, 0);
  EXPECT_FLOAT_EQ(p->WallCooldown, 60.0f);
  // Letting go of the stick ends the run the same way.
  Rig s;
  ASSERT_TRUE(s.RunIntoWall());
  s.leader->Play(kLoop);
  s.Run(Hold(true, 0));
  EXPECT_EQ(s.leader->m_anim[0].currentMotion, kEnd);
}

// A talent a motion script forces: no wall run starts beside it, and a forced wall run keeps
// climbing with the button and the stick let go, paying as it goes.
TEST(WallRun, AForcedTalentBlocksTheStartAndKeepsTheRunGoing) {
  for (int32_t which = -1; which < CPlayerBody::kForcedTalentCount; ++which) {
    Rig r;
    if (which >= 0) r.leader->m_forcedTalent[which] = 1;
    for (int32_t i = 0; i < 40; ++i) r.Run(Hold(true, 127));
    EXPECT_EQ(r.leader->WallRunState, which < 0 ? 1 : 0) << which;
  }
  Rig r;
  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  p->Play(kLoop);
  p->m_forcedTalent[CPlayerBody::kForceWall] = 1;
  const float z0 = p->m_pos.z;
  const int32_t gauge0 = r.world.context()->percentGauge.load();
  for (int32_t i = 0; i < 5; ++i) r.Run(Hold(false, 0));
  EXPECT_EQ(p->m_anim[0].currentMotion, kLoop);
  EXPECT_EQ(p->WallRunState, 1);
  EXPECT_GT(p->m_pos.z, z0 + 1.0f);
  EXPECT_LT(r.world.context()->percentGauge.load(), gauge0);
}

// A surface through (x, 0, 1) whose unit normal has the given z and a horizontal part along -x,
// named with the given tags.
void AddSlope(mapworld::World& map, const char* name, float x, float nz) {
  const float nx = -std::sqrt(1.0f - nz * nz);
  // Points of the plane: along y, and up the slope (perpendicular to the normal in x-z).
  const Vec4 up{nz, 0.0f, -nx, 0.0f};
  const Vec4 c{x, 0.0f, 1.0f, 0.0f};
  auto at = [&](float along, float y) { return P(c.x + up.x * along, y, c.z + up.z * along); };
  map.AddMapMesh(name, mapworld::Quad(at(-6, -6), at(-6, 6), at(6, 6), at(6, -6), P(nx, 0, nz)));
}

TEST(WallRun, TheStartNeedsASteepWallThatAllowsIt) {
  struct Case {
    const char* name;
    float nz;
    bool airborne;
    int32_t flag605, flag606;
    uint8_t talentOverride;
    bool starts;
  } const cases[] = {
      {"CA_wall", 0.74f, false, 1, 1, 0, true},
      {"CA_wall", 0.75f, false, 1, 1, 0, false},   // counts as floor
      {"CA_wall", -0.17f, false, 1, 1, 0, true},
      {"CA_wall", -0.18f, false, 1, 1, 0, false},  // overhangs too far
      {"NK_wall", 0.0f, false, 1, 1, 0, false},    // the no-wall-run attribute
      {"CA_wall", 0.0f, true, 1, 0, 0, false},     // no talents in the air
      {"CA_wall", 0.0f, true, 1, 1, 0, true},
      {"CA_wall", 0.0f, false, 0, 1, 0, false},    // talents off
      {"CA_wall", 0.0f, false, 0, 1, 1, true},     // ... unless overridden
  };
  for (const Case& c : cases) {
    Rig r(false);
    AddSlope(r.map, c.name, kWallX, c.nz);
    RunPlayer* p = r.leader;
    r.flags()[605] = c.flag605, r.flags()[606] = c.flag606;
    p->TalentOverride = c.talentOverride;
    p->m_onGround = c.airborne ? 0 : 1;
    r.input.Set(Hold(true, 127));
    p->m_moveInput = P(1, 0, 0);
    // What the movement step does after a blocked move.
    const Vec4 move = P(0.1f, 0, 0);
    if (p->CanStartWallRun(0x00)) StartWallRun(p, &move);
    EXPECT_EQ(p->WallRunState == 1, c.starts) << c.name << " " << c.nz << " " << c.airborne;
    EXPECT_EQ(r.TalentUses(p), c.starts ? 1 : 0);
    if (c.starts) {
      EXPECT_NEAR(p->WallNormal.z, c.nz, 1e-3f);
    }
  }
}

TEST(WallRun, TheStartIsRefusedWhileCoolingDownAndWithoutTheRightPush) {
  struct Case {
    const char* what;
    float cooldown;
    Vec4 input;
    bool requestRefused;
    int32_t current;
    bool starts;
  } const cases[] = {
      {"plain", 0.0f, P(1, 0, 0), false, kWait, true},
      {"cooling down", 1.0f, P(1, 0, 0), false, kWait, false},
      {"pushing aside", 0.0f, P(0.7f, 0.71f, 0), false, kWait, false},
      {"request refused", 0.0f, P(1, 0, 0), true, kWait, false},
      {"request refused while dashing", 0.0f, P(1, 0, 0), true, kDashS, true},
  };
  for (const Case& c : cases) {
    Rig r;
    RunPlayer* p = r.leader;
    p->WallCooldown = c.cooldown;
    p->refuseRequests = c.requestRefused;
    p->Play(c.current);
    r.input.Set(Hold(true, 127));
    p->m_moveInput = c.input;
    const Vec4 move = P(0.1f, 0, 0);
    StartWallRun(p, &move);
    EXPECT_EQ(p->WallRunState == 1, c.starts) << c.what;
    if (c.starts) {
      EXPECT_EQ(p->m_anim[0].currentMotion, kStart) << c.what;
    }
  }
}

TEST(WallRun, ANoWallRunSurfaceAheadTurnsTheRunToItsEnd) {
  Rig r(false);
  r.map.AddMapMesh("CA_wall", mapworld::WallX(kWallX, -20, 20, -1, 3));
  r.map.AddMapMesh("NK_wall", mapworld::WallX(kWallX, -20, 20, 3, 60));
  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  p->Play(kLoop);
  int32_t ticks = 0;
  while (p->m_anim[0].currentMotion == kLoop && ticks < 40) r.Run(Hold(true, 127)), ++ticks;
  EXPECT_EQ(p->m_anim[0].currentMotion, kEndNg);
  EXPECT_GT(p->m_pos.z, 0.5f);
}

TEST(WallRun, ACeilingEndsTheRun) {
  Rig r;
  // A ceiling 6 above the floor, reaching out from the wall over the runner. The room test's
  // sphere meets it first and plays the end; the ceiling over the head then plays the second
  // end, which the run does not keep: the run is over with the cool-down.
  r.map.AddMapMesh("CA_ceiling", mapworld::Quad(P(kWallX - 3, -5, 6), P(kWallX, -5, 6), P(kWallX, 5, 6),
                                                P(kWallX - 3, 5, 6), P(0, 0, -1)));
  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  p->Play(kLoop);
  p->motions.clear();
  float highest = 0.0f;
  for (int32_t ticks = 0; p->WallRunState == 1 && ticks < 60; ++ticks) {
    r.Run(Hold(true, 127));
    highest = std::max(highest, p->m_pos.z + p->m_radius + p->m_footHeight);
  }
  EXPECT_EQ(p->WallRunState, 0);
  EXPECT_FLOAT_EQ(p->WallCooldown, 60.0f);
  const std::vector<std::string> expected = {std::to_string(kEnd) + "@-1", std::to_string(kEnd2) + "@-1"};
  std::vector<std::string> switched;  // motions set outright (the move steps' requests left out)
  for (const std::string& m : p->motions)
    if (m.rfind("request", 0) != 0) switched.push_back(m);
  EXPECT_EQ(switched, expected);
  EXPECT_LT(highest, 6.0f) << "never through the ceiling";
  EXPECT_GT(highest + p->m_height, 6.0f) << "the ceiling came within the head height";
}

// A thin ledge jutting `reach` out of the wall at height z: the straight way up touches it, a
// way turned outward by 5 degrees per retry may pass it.
TEST(WallRun, NoRoomAboveTurnsTheWayUpOutwardUpToFourTimes) {
  struct Case {
    float reach;
    float expectedZ;  // the way up after the turn (its outward part is dropped)
    bool ends;
  } const cases[] = {
      {0.30f, 0.9659258f, false},  // 15 degrees
      {0.40f, 0.9396926f, false},  // 20 degrees
      {0.50f, 0.0f, true},         // no room after four tries
  };
  for (const Case& c : cases) {
    Rig r;
    RunPlayer* p = r.leader;
    // Standing at the wall with the run started by hand, the ledge 1 above the body's top.
    Vec4 at = P(kWallX - p->m_radius * 1.03f, 0, 0);
    p->SetPosV(&at);
    const float top = p->m_radius + p->m_footHeight;
    r.map.AddMapMesh("CA_ledge", mapworld::Box(P(kWallX - c.reach, -5, top + 1.0f), P(kWallX, 5, top + 1.05f)));
    r.input.Set(Hold(true, 127));
    p->m_moveInput = P(1, 0, 0);
    const Vec4 move = P(0.1f, 0, 0);
    StartWallRun(p, &move);
    ASSERT_EQ(p->WallRunState, 1) << c.reach;
    p->Play(kLoop);
    r.input.Set(Hold(true, 127));
    p->StickMove[0] = 127.0f;
    ASSERT_TRUE(WallRunStep(p));
    EXPECT_EQ(p->m_anim[0].currentMotion, c.ends ? kEnd : kLoop) << c.reach;
    if (!c.ends) {
      EXPECT_NEAR(p->WallOrientation.z, c.expectedZ, 1e-3f) << c.reach;
    }
  }
}

TEST(WallRun, TheCooldownRunsDownSixTimesFasterForTheGroundedLeader) {
  struct Case {
    bool leader, grounded;
    int32_t ticks;
  } const cases[] = {{true, true, 10}, {true, false, 60}, {false, true, 60}};
  for (const Case& c : cases) {
    Rig r;
    RunPlayer* p = c.leader ? r.leader : r.Place(1, P(0, 3, 0));
    p->m_onGround = c.grounded ? 1 : 0;
    p->WallCooldown = 60.0f;
    int32_t ticks = 0;
    while (p->WallCooldown > 0.0f && ticks < 100) {
      if (c.leader) {
        r.input.Set(Hold(false, 0));
        p->ActionStep();  // the input step's wall-talent slot
        p->m_onGround = c.grounded ? 1 : 0;
      } else {
        WallRunStep(p);
      }
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.leader << c.grounded;
  }
}

TEST(WallRun, LosingTheWallDropsTheRunner) {
  Rig r(false);
  r.map.AddMapMesh("CA_wall", mapworld::WallX(kWallX, -20, 20, -1, 4));
  ASSERT_TRUE(r.RunIntoWall());
  RunPlayer* p = r.leader;
  p->Play(kLoop);
  int32_t ticks = 0;
  while (p->WallRunState == 1 && ticks < 60) r.Run(Hold(true, 127)), ++ticks;
  EXPECT_EQ(p->WallRunState, 0);
  EXPECT_FLOAT_EQ(p->WallCooldown, 0.0f);
  EXPECT_EQ(p->m_anim[0].currentMotion, kRun);
  EXPECT_GT(p->m_pos.z, 2.0f) << "it climbed before the wall ran out";
}

TEST(WallRun, AFollowerInItsPlaceRunsWhenBlockedOrSliding) {
  Rig r;
  RunPlayer* f = r.Place(1, P(kWallX - 0.6f, 4, 0));
  // Followers need no button; a main step that moved freely (nibble 2) is refused, a blocked
  // (0) or slid (0xA) one is accepted; out of the active places nothing starts.
  EXPECT_FALSE(f->CanStartWallRun(0x20));
  EXPECT_TRUE(f->CanStartWallRun(0x00));
  EXPECT_TRUE(f->CanStartWallRun(0xA0));
  f->Disguised = 1;
  EXPECT_FALSE(f->CanStartWallRun(0x00));
  f->Disguised = 0;
  r.world.scene()->save.partyOrder.member[1] = -1;
  EXPECT_FALSE(f->CanStartWallRun(0x00));
  // The leader needs the button and a wall straight ahead.
  r.input.Set(Hold(false, 0));
  EXPECT_FALSE(r.leader->CanStartWallRun(0x00));
  r.input.Set(Hold(true, 0));
  EXPECT_TRUE(r.leader->CanStartWallRun(0x00));
  EXPECT_FALSE(r.leader->CanStartWallRun(0xA0));
  r.leader->m_yaw = kFacingX + 0.5f;  // the wall at an angle
  EXPECT_FALSE(r.leader->CanStartWallRun(0x00));
}

// A member pushed into the wall by its movement starts without the button, and its party
// movement step keeps the run going.
TEST(WallRun, AFollowerRunsThroughItsMovementAndPartySteps) {
  Rig r;
  CompanionInstall();
  GetPlayerArea().companion.routeSearch = nullptr;
  GetPlayerArea().companion.routeFind = nullptr;
  RunPlayer* f = r.Place(1, P(kWallX - 0.6f, 4, 0));
  auto move = [f] {
    UpdateGroundState(f, false);
    f->HorizontalStep(1, 0);
    f->VerticalMove();
  };
  r.input.Set(Hold(false, 0));
  for (int32_t i = 0; i < 60 && f->WallRunState == 0; ++i) {
    f->m_moveInput = P(1, 0, 0);
    move();
  }
  ASSERT_EQ(f->WallRunState, 1);
  EXPECT_EQ(r.TalentUses(f), 1);
  EXPECT_EQ(r.flags()[587], 0) << "only the leader's uses are counted";
  f->Play(kLoop);
  const float z0 = f->m_pos.z;
  for (int32_t i = 0; i < 10; ++i) {
    GetPlayerArea().steps.partyMoveStep(f, false);
    move();
  }
  EXPECT_EQ(f->WallRunState, 1);
  EXPECT_NEAR(f->m_pos.z, z0 + 4.0f, 0.01f);
  EXPECT_NEAR(kWallX - f->m_pos.x, f->m_radius * 1.03f, 0.1f);
}

TEST(WaterDash, TheQuestionFollowsTheDashAndTheSurface) {
  struct Case {
    float depth;  // water surface above the feet
    bool grounded;
    float vSpeed;
    bool starts;
  } const cases[] = {
      {0.5f, false, 0.0f, true},   {0.1f, false, 0.0f, true},   {0.05f, false, 0.0f, false},
      {0.05f, true, 0.0f, true},   {-0.05f, true, 0.0f, false}, {1.0f, false, 0.0f, false},
      {0.5f, false, 0.1f, false},  {0.5f, false, -0.5f, true},
  };
  for (const Case& c : cases) {
    Rig r;
    RunPlayer* p = r.leader;
    r.flags()[604] = 1;
    p->m_flags |= kCharFlagDashing;
    p->DashFromGround = 1;
    p->WaterSurfaceHeight = p->m_pos.z + c.depth;
    p->m_onGround = c.grounded ? 1 : 0;
    p->m_vSpeed = c.vSpeed;
    EXPECT_EQ(CanDashOnWater(p), c.starts) << c.depth << " " << c.grounded << " " << c.vSpeed;
  }
  Rig r;
  RunPlayer* p = r.leader;
  r.flags()[604] = 1;
  p->DashFromGround = 1;
  p->WaterSurfaceHeight = p->m_pos.z + 0.5f;
  EXPECT_FALSE(CanDashOnWater(p)) << "not dashing and no talent button";
  r.input.Set(Hold(true, 0));
  EXPECT_TRUE(CanDashOnWater(p));
  r.flags()[604] = -1;
  EXPECT_FALSE(CanDashOnWater(p)) << "the water dash is off by default";
  r.flags()[604] = 1;
  r.flags()[618] = 1;
  EXPECT_FALSE(CanDashOnWater(p)) << "talents disabled";
}

// Over deep water the dash holds the leader just under the surface; once the dash is over it
// sinks.
TEST(WaterDash, ADashFromTheGroundRunsOnTheWaterUntilItEnds) {
  Rig r(false);
  RunPlayer* p = r.leader;
  r.flags()[604] = 1;
  const float surface = 3.0f;
  Vec4 at = P(0, 0, surface - 0.5f);
  p->SetPosV(&at);
  p->m_onGround = 0;
  p->m_flags |= kCharFlagDashing;
  p->DashFromGround = 1;
  p->WaterSurfaceHeight = surface;
  for (int32_t i = 0; i < 40; ++i) {
    p->m_frameFactor = 1.0f;
    UpdateGroundState(p, false);
    p->VerticalMove();
    p->m_flags |= kCharFlagDashing;
  }
  EXPECT_NEAR(p->m_pos.z, surface - 0.11f, 0.02f) << "rides just under the surface";
  EXPECT_EQ(p->m_onGround, 1);
  p->m_flags &= ~kCharFlagDashing;
  p->DashFromGround = 0;
  for (int32_t i = 0; i < 20; ++i) {
    UpdateGroundState(p, false);
    p->VerticalMove();
  }
  EXPECT_LT(p->m_pos.z, surface - 1.0f) << "the dash over, the leader sinks";
}

}  // namespace
}  // namespace wall_run_test
