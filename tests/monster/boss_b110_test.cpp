#include "monster/boss_b110.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "hal/crt_rand.h"
#include "libmisc/tcmemmgr.h"
#include "support/chara_fixture.h"
#include "support/map_world.h"
#include "support/monster_world.h"

namespace boss_b110_test {
namespace {

using mapworld::P;
using mapworld::Quad;
using namespace BOSS_B110;

// The motions of the test set, as ids: index + 1.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "ANI_WAIT", "ANI_RUN",  "ANI_WALK", "ANI_ATK1",   "ANI_ATK2",   "ANI_ATK3",  "ANI_ATK4", "ANI_ATK5",
      "ANI_ATK6", "ANI_ATK7", "ANI_ATK8", "ANI_STEP_B", "ANI_STEP_R", "ANI_STEP_L"};
  return names;
}

int32_t Id(const char* name) {
  for (size_t i = 0; i < Names().size(); ++i)
    if (name && Names()[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// The boss with its motion starts recorded by name.
class Boss : public CMonsB110 {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    motions.emplace_back(name);
    m_anim[0].currentMotion = Id(name);
    return 1;
  }
  std::vector<std::string> motions;
};

class World : public monworld::World {
 public:
  World() {
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return Id(name); };
    hal::CrtSrand(7);
  }
  ~World() { boss_.reset(); }

  // The boss at pos facing -y (yaw 0), AI started, 1000 HP, radius 2.
  Boss* AddBoss(Vec4 pos) {
    boss_.reset(new Boss());
    Boss* b = boss_.get();
    TCMemMgr::Add(&GamePool(kPoolArgBs), b);
    b->m_kind = 4;
    b->m_registered = 1;
    b->SetPosV(&pos);
    b->m_frameFactor = 1.0f;
    b->m_baseMaxHp = 1000.0f;
    b->m_baseHp = 1000.0f;
    b->m_onGround = 1;
    b->m_radius = 2.0f;
    b->m_footHeight = 0.5f;
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    b->SetupAfterLoad();
    b->m_mon.waitTime = 0.0f;
    return b;
  }

  // The target geometry the behaviour step keeps.
  static void Aim(CCharMgr* boss, CCharMgr* target) {
    boss->m_target = target;
    if (!target) {
      boss->m_toRef = Vec4{};
      boss->m_refDistXY2 = boss->m_refDist2 = 0.0f;
      return;
    }
    const Vec4& t = *target->GetPos();
    const Vec4& p = boss->m_pos;
    boss->m_toRef = Vec4{t.x - p.x, t.y - p.y, t.z - p.z, 0.0f};
    boss->m_refDistXY2 = boss->m_toRef.x * boss->m_toRef.x + boss->m_toRef.y * boss->m_toRef.y;
    boss->m_refDist2 = boss->m_refDistXY2 + boss->m_toRef.z * boss->m_toRef.z;
  }

  // A wall across y = y0 (facing n) or x = x0, from z -5 to 40.
  void WallY(const char* name, float y0, float ny) {
    AddMapMesh(name, Quad(P(-40, y0, -5), P(40, y0, -5), P(40, y0, 40), P(-40, y0, 40), P(0, ny, 0)));
  }
  void WallX(const char* name, float x0, float nx) {
    AddMapMesh(name, Quad(P(x0, -40, -5), P(x0, 40, -5), P(x0, 40, 40), P(x0, -40, 40), P(nx, 0, 0)));
  }

 private:
  chara_fixture::PoolScope pool_;
  std::unique_ptr<Boss> boss_;
};

// Facing -y: behind is +y, the left rotation +x, the right rotation -x.
enum Walls : uint32_t { kOpen = 0, kBehind = 1, kLeft = 2, kRight = 4, kAll = 7 };

void AddWalls(World& w, uint32_t walls) {
  if (walls & kBehind) w.WallY("CM_b", 10.0f, -1.0f);
  if (walls & kLeft) w.WallX("CM_l", 8.0f, -1.0f);
  if (walls & kRight) w.WallX("CM_r", -8.0f, 1.0f);
}

// Eligibility against the target's distance and bearing, the clear directions, the phase and a
// running centre walk.
TEST(BossB110, EligibilityTable) {
  struct Case {
    const char* what;
    bool target;
    Vec4 at;  // the boss stands at the origin facing -y
    uint32_t walls;
    int32_t phase;
    bool walking;
    const char* eligible;  // one character per action 0..13
  };
  const Case cases[] = {
      {"no target", false, P(0, 0, 0), kOpen, 2, false, "00000000000000"},
      {"target 10 ahead", true, P(0, -10, 0), kOpen, 0, false, "00000011111100"},
      {"target exactly 18 ahead", true, P(0, -18, 0), kOpen, 0, false, "00000001111000"},
      {"target 22 ahead", true, P(0, -22, 0), kOpen, 0, false, "00000001110000"},
      {"target 10 nearly behind", true, P(1, 10, 0), kOpen, 0, false, "00000000101000"},
      {"target exactly behind is not within 180 degrees", true, P(0, 10, 0), kOpen, 0, false, "00000000000000"},
      {"target 10 to the side (90 degrees)", true, P(10, 0, 0), kOpen, 0, false, "00000011101000"},
      {"target 50 ahead, phase 1", true, P(0, -50, 0), kOpen, 1, false, "00000000000010"},
      {"target 50 ahead, phase 2", true, P(0, -50, 0), kOpen, 2, false, "00000000000011"},
      {"no clear direction: only ATK4 and the phase attacks", true, P(0, -10, 0), kAll, 2, false,
       "00000000010011"},
      {"one clear direction is enough", true, P(0, -10, 0), kBehind | kRight, 0, false, "00000011111100"},
      {"a centre walk closes the basic attacks", true, P(0, -10, 0), kOpen, 0, true, "00000000011100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    AddWalls(w, c.walls);
    CCharMgr* t = c.target ? w.AddMember(0, 0, c.at) : nullptr;
    World::Aim(b, t);
    b->m_phase = c.phase;
    b->m_centreMoveActive = c.walking;
    b->m_centreComputed = 1;
    b->Think();
    std::string got;
    for (int32_t i = 0; i < kB110Actions; ++i) got += b->m_enabled[i] ? '1' : '0';
    EXPECT_EQ(got, c.eligible);
  }
}

// The direction handed to the attack motions is always a clear one: with a single clear
// direction every draw lands on it.
TEST(BossB110, ClearDirectionIsTheOnlyOpenOne) {
  struct Case {
    uint32_t walls;
    int32_t dir;
  };
  for (const Case& c : {Case{kLeft | kRight, 1}, Case{kBehind | kRight, 2}, Case{kBehind | kLeft, 3}}) {
    SCOPED_TRACE(c.dir);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    AddWalls(w, c.walls);
    for (int32_t i = 0; i < 5; ++i) {
      int32_t dir = 0;
      ASSERT_TRUE(b->PickClearDirection(&dir));
      EXPECT_EQ(dir, c.dir);
    }
    World::Aim(b, w.AddMember(0, 0, P(0, -10, 0)));
    b->Think();
    EXPECT_EQ(MGetWorkInt(b, kB110DirectionWork), c.dir);
  }
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  AddWalls(w, kAll);
  int32_t dir = -1;
  EXPECT_FALSE(b->PickClearDirection(&dir));
  EXPECT_EQ(dir, -1);
}

// At level 2 a streak of five basic attacks (other actions between them do not count or reset
// it) makes the next choice a pause chosen by distance, and the count starts again; at level 0
// the same streak is within the limit.
TEST(BossB110, StreakLimitForcesAPauseByDistance) {
  struct Case {
    int32_t level;
    float dist;
    int32_t action;
    const char* motion;  // null: an act request, no motion
  };
  const Case cases[] = {
      {2, 3.0f, kB110ActionStepBack, "ANI_STEP_B"},
      {2, 10.0f, kB110ActionStand, nullptr},
      {2, 20.0f, kB110ActionApproach, nullptr},
      {0, 10.0f, 6, "ANI_ATK1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.dist);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->m_bossLevel = c.level;
    World::Aim(b, w.AddMember(0, 0, P(0, -c.dist, 0)));
    for (int32_t pick : {6, 7, 9, 8, 6, 12, 7}) {
      b->m_forcedAction = pick;
      b->Think();
      ASSERT_EQ(b->m_currentAction, pick);
    }
    EXPECT_EQ(b->m_attackStreak, 5);
    b->motions.clear();
    MSetWorkInt(b, kB110StepWork, 0);
    b->m_forcedAction = 6;
    b->Think();
    EXPECT_EQ(b->m_currentAction, c.action);
    EXPECT_EQ(b->m_attackStreak, c.level == 2 ? 0 : 6);
    if (c.motion) {
      EXPECT_EQ(b->motions, std::vector<std::string>{c.motion});
    } else {
      EXPECT_TRUE(b->motions.empty());
    }
    EXPECT_EQ(MGetWorkInt(b, kB110StepWork), c.action == kB110ActionStepBack ? 1 : 0);
  }
}

// Each action starts its motion with its move command and time; the steps mark CHRWORK[47].
TEST(BossB110, ActionStarts) {
  struct Case {
    int32_t action;
    const char* motion;
    int32_t moveCommand;
    float moveTime;
    int32_t step;
  };
  const Case cases[] = {
      {2, "ANI_STEP_B", 0, 0.0f, 1},  {3, "ANI_STEP_R", 0, 0.0f, 1}, {4, "ANI_STEP_L", 1, 10.0f, 1},
      {6, "ANI_ATK1", 1, 30.0f, 0},   {9, "ANI_ATK4", 1, 30.0f, 0},  {11, "ANI_ATK6", 1, 30.0f, 0},
      {12, "ANI_ATK7", 1, 60.0f, 0},  {13, "ANI_ATK8", 1, 120.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    World::Aim(b, w.AddMember(0, 0, P(0, -10, 0)));
    b->m_forcedAction = c.action;
    b->Think();
    EXPECT_EQ(b->motions, std::vector<std::string>{c.motion});
    EXPECT_EQ(MoveCommandOf(b), c.moveCommand);
    EXPECT_FLOAT_EQ(MoveTimeOf(b), c.moveTime);
    EXPECT_EQ(MGetWorkInt(b, kB110StepWork), c.step);
  }
}

// A pick of 0 becomes an approach beyond 15 units and a step back within 6.
TEST(BossB110, StandPickOverriddenByDistance) {
  struct Case {
    float dist;
    int32_t action;
  };
  for (const Case& c : {Case{5.9f, kB110ActionStepBack}, Case{6.0f, kB110ActionStand}, Case{10.0f, kB110ActionStand},
                        Case{15.0f, kB110ActionStand}, Case{15.1f, kB110ActionApproach}}) {
    SCOPED_TRACE(c.dist);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->m_target = nullptr;  // nothing eligible: the pick is the stand
    b->m_refDistXY2 = c.dist * c.dist;
    b->Think();
    EXPECT_EQ(b->m_currentAction, c.action);
    EXPECT_EQ(b->m_attackStreak, 0);
  }
}

// The camera distance is 8 from 12 units on and rises linearly to about 13.33 at 0; nothing is
// sent before the centre timer reaches half a second.
TEST(BossB110, CameraFollowsTheTargetDistance) {
  struct Case {
    float dist;
    float distance, pitch, height;
  };
  const Case cases[] = {
      {30.0f, 8.0f, 0.0f, 0.0f},
      {12.0f, 8.0f, 0.0f, 0.0f},
      {6.0f, 6.0f * 0.44444445f + 8.0f, -3.0f, 6.0f * 0.11111111f},
      {0.0f, 12.0f * 0.44444445f + 8.0f, -6.0f, 12.0f * 0.11111111f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dist);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->m_refDistXY2 = c.dist * c.dist;
    b->m_centreTimer = 1.0f;
    b->AITick();
    EXPECT_FLOAT_EQ(b->m_cameraPreset.distance, c.distance);
    EXPECT_FLOAT_EQ(b->m_cameraPreset.fov, 60.0f);
    EXPECT_FLOAT_EQ(b->m_cameraPreset.pitch, c.pitch);
    EXPECT_FLOAT_EQ(b->m_cameraPreset.height, c.height);
  }
  EXPECT_NEAR(12.0f * 0.44444445f + 8.0f, 13.333f, 0.001f);

  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  b->m_refDistXY2 = 0.0f;
  b->m_centreTimer = 0.5f;
  b->AITick();
  EXPECT_FLOAT_EQ(b->m_cameraPreset.distance, 8.0f);  // the framing from construction
}

// A wall contact starts the walk to the centre only once CentreTimer has reached 10; the walk
// starts without a motion and the timer starts again.
TEST(BossB110, WallContactStartsTheCentreWalkAfterFiveSeconds) {
  for (float timer : {0.0f, 9.99f, 10.0f}) {
    SCOPED_TRACE(timer);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    w.WallX("CM_l", 1.5f, -1.0f);  // the body sphere (radius 2, 3 above the feet) touches it
    b->m_centreTimer = timer;
    b->Think();
    const bool walk = timer >= 10.0f;
    EXPECT_EQ(b->m_currentAction == kB110ActionCentre, walk);
    EXPECT_EQ(b->m_centreMoveActive, walk ? 1 : 0);
    EXPECT_FLOAT_EQ(b->m_centreTimer, walk ? 0.0f : timer);
    if (walk) {
      EXPECT_TRUE(b->motions.empty());
      EXPECT_EQ(b->m_centreComputed, 0);
      EXPECT_FLOAT_EQ(MoveTimeOf(b), 30.0f);
      EXPECT_NEAR(b->m_wallContactNormal.x, -1.0f, 1e-4f);
    }
  }
  // No wall: no walk, whatever the timer.
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  b->m_centreTimer = 50.0f;
  b->Think();
  EXPECT_EQ(b->m_centreMoveActive, 0);
  EXPECT_NE(b->m_currentAction, kB110ActionCentre);
}

// The walk heads for the mean of the wall points the twelve segments meet, at the body's own
// height, at base speed; zero waits are refilled while it runs and it ends when another move
// command replaces it.
TEST(BossB110, CentreWalkHeadsForTheMeanWallPoint) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 2));
  // Walls at x -10 and 30, y -20 and 20: the mean of the twelve hits is (63.094 / 12, 0).
  w.WallX("CM_w0", -10.0f, 1.0f);
  w.WallX("CM_w1", 30.0f, -1.0f);
  w.WallY("CM_w2", -20.0f, 1.0f);
  w.WallY("CM_w3", 20.0f, -1.0f);
  b->m_speedMulDefault = 1.5f;
  b->m_speedMul = 4.0f;
  b->m_centreMoveActive = 1;
  b->AITick();
  EXPECT_EQ(MoveCommandOf(b), 7);
  EXPECT_EQ(b->m_centreComputed, 1);
  EXPECT_NEAR(b->m_actionPoint.x, 63.094f / 12.0f, 0.01f);
  EXPECT_NEAR(b->m_actionPoint.y, 0.0f, 0.01f);
  EXPECT_FLOAT_EQ(b->m_actionPoint.z, 2.0f);
  EXPECT_FLOAT_EQ(b->m_speedMul, 1.5f);
  EXPECT_FLOAT_EQ(b->m_mon.waitTime, 10.0f);
  EXPECT_FLOAT_EQ(MoveTimeOf(b), 10.0f);

  MoveCommandOf(b) = 1;  // another command replaced the walk
  b->AITick();
  EXPECT_EQ(b->m_centreMoveActive, 0);
}

// With no wall in reach of any segment there is no centre: it stays where it is and the walk
// ends at once.
TEST(BossB110, CentreWalkWithoutAnySegmentHitStaysInPlace) {
  World w;
  Boss* b = w.AddBoss(P(3, 4, 0));
  b->m_centreMoveActive = 1;
  b->AITick();
  EXPECT_EQ(b->m_centreMoveActive, 0);
  EXPECT_NE(MoveCommandOf(b), 7);
  EXPECT_TRUE(std::isfinite(b->m_actionPoint.x) && std::isfinite(b->m_actionPoint.y));
  EXPECT_FLOAT_EQ(b->m_actionPoint.x, 3.0f);
  EXPECT_FLOAT_EQ(b->m_actionPoint.y, 4.0f);
  EXPECT_FLOAT_EQ(b->m_pos.x, 3.0f);
  EXPECT_FLOAT_EQ(b->m_pos.y, 4.0f);
}

// HP phases, the look mode by motion, the idle epilogue, and the arm aiming only during script
// process 500 with the target within 90 degrees of the facing.
TEST(BossB110, PhasesLookAndArmModes) {
  struct HpCase {
    float hp;
    int32_t phase;
  };
  for (const HpCase& c : {HpCase{500.0f, 0}, HpCase{499.0f, 1}, HpCase{250.0f, 1}, HpCase{249.0f, 2}}) {
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->m_baseHp = c.hp;
    b->AITick();
    EXPECT_EQ(b->m_phase, c.phase) << c.hp;
  }

  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  for (const char* m : {"ANI_WAIT", "ANI_RUN", "ANI_WALK", "ANI_ATK1"}) {
    b->Play(m);
    b->AITick();
    EXPECT_EQ(MGetWorkInt(b, kMLookModeWork), std::string(m) == "ANI_ATK1" ? 2 : 0) << m;
  }
  MoveModeOf(b) = 1;
  MoveCommandOf(b) = 0;
  b->m_mon.waitTime = 5.0f;
  b->AITick();
  EXPECT_EQ(MoveModeOf(b), 2);
  MoveCommandOf(b) = 1;
  b->m_turnRate = 1.0f;
  b->AITick();
  EXPECT_FLOAT_EQ(b->m_turnRate, 0.0f);

  struct ArmCase {
    int32_t process;
    float bearingDeg;
    int32_t mode;
  };
  for (const ArmCase& c : {ArmCase{500, 0.0f, 0}, ArmCase{500, 89.0f, 0}, ArmCase{500, -90.0f, 2},
                           ArmCase{499, 0.0f, 2}}) {
    b->m_anim[0].script.processNo = c.process;
    b->m_refBearing = c.bearingDeg * 0.017453292f;
    b->ArmStep();
    EXPECT_EQ(MGetWorkInt(b, kB110ArmModeWork), c.mode) << c.process << " " << c.bearingDeg;
  }
}

}  // namespace
}  // namespace boss_b110_test
