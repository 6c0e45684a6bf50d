#include "monster/boss_b112.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "libmisc/tcmemmgr.h"
#include "support/chara_fixture.h"
#include "support/map_world.h"
#include "support/monster_world.h"

namespace boss_b112_test {
namespace {

using mapworld::P;
using mapworld::Quad;

// The motions of the test set, as ids: index + 1.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "ANI_WAIT", "ANI_RUN",  "ANI_WALK", "ANI_ATK1",  "ANI_ATK2",  "ANI_ATK3",    "ANI_ATK4",
      "ANI_ATK5", "ANI_ATK6", "ANI_ATK7", "ANI_ATK8",  "ANI_ATK9",  "ANI_ATK10_1", "ANI_ATK10_2",
      "ANI_ATK11", "ANI_ATK12", "ANI_ATK13", "ANI_SUB_STOPEFX", "ANI_SUB_EFX"};
  return names;
}

int32_t Id(const char* name) {
  for (size_t i = 0; i < Names().size(); ++i)
    if (name && Names()[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// The boss with its motion starts recorded by name (main slots and slot 8 apart).
class Boss : public CMonsB112 {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetSlotMotionByName(AnimSlot* slots, int32_t, const char* name, int32_t, int32_t) override {
    if (slots == &m_anim[8]) slot8.emplace_back(name);
    return 1;
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    motions.emplace_back(name);
    m_anim[0].currentMotion = Id(name);
    return 1;
  }
  bool Started(const std::string& n) const {
    for (const std::string& m : motions)
      if (m == n) return true;
    return false;
  }
  std::vector<std::string> motions, slot8;
};

struct Deleter {
  void operator()(Boss* b) const {
    CharAtariRemoveOwner(b);
    b->m_subParts = nullptr;
    b->m_subPartCount = 0;
    delete b;
  }
};

class World : public monworld::World {
 public:
  World() { GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return Id(name); }; }
  ~World() {
    boss_.reset();
  }

  // The boss at pos facing -y (yaw 0), AI started, 1000 HP, radius 2, with a body shape and a
  // first part that has its own shape.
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
    CharAtariAdd(b, &bodyNode_, 0x201u);  // the body's shape in the collision pool
    part_ = AddMonster(P(pos.x, pos.y, pos.z));
    parts_[0] = part_;
    b->m_subParts = parts_;
    b->m_subPartCount = 1;
    return b;
  }

  // The target geometry the behaviour step keeps.
  static void Aim(CCharMgr* boss, CCharMgr* target) {
    boss->m_target = target;
    if (!target) {
      boss->m_refDistXY2 = boss->m_refDist2 = 0.0f;
      return;
    }
    const Vec4& t = *target->GetPos();
    const Vec4& p = boss->m_pos;
    boss->m_toRef = Vec4{t.x - p.x, t.y - p.y, t.z - p.z, 0.0f};
    boss->m_refDistXY2 = boss->m_toRef.x * boss->m_toRef.x + boss->m_toRef.y * boss->m_toRef.y;
    boss->m_refDist2 = boss->m_refDistXY2 + boss->m_toRef.z * boss->m_toRef.z;
  }

  // Four walls (tag "CM_", facing in) round lo..hi from z -5 to top.
  void Room(float x0, float y0, float x1, float y1, float z1 = 40.0f) {
    const float z0 = -5.0f;
    AddMapMesh("CM_w0", Quad(P(x0, y0, z0), P(x0, y1, z0), P(x0, y1, z1), P(x0, y0, z1), P(1, 0, 0)));
    AddMapMesh("CM_w1", Quad(P(x1, y0, z0), P(x1, y1, z0), P(x1, y1, z1), P(x1, y0, z1), P(-1, 0, 0)));
    AddMapMesh("CM_w2", Quad(P(x0, y0, z0), P(x1, y0, z0), P(x1, y0, z1), P(x0, y0, z1), P(0, 1, 0)));
    AddMapMesh("CM_w3", Quad(P(x0, y1, z0), P(x1, y1, z0), P(x1, y1, z1), P(x0, y1, z1), P(0, -1, 0)));
  }

  CCharMgr* part() const { return part_; }

 private:
  chara_fixture::PoolScope pool_;
  CNode bodyNode_;
  std::unique_ptr<Boss, Deleter> boss_;
  CCharMgr* part_ = nullptr;
  CCharMgr* parts_[1] = {};
};

uint32_t BodyShapeFlags(CCharMgr* c) {
  for (int32_t i = 0; i < CharAtariCount(); ++i)
    if (CharAtariAt(i)->owner == c) return CharAtariAt(i)->flags;
  return 0xFFFFFFFFu;
}

// Eligibility against the target's distance and side, the walls, the HP stage and the dive.
TEST(BossB112, EligibilityTable) {
  enum Wall { kNone, kBehind, kLeft, kRight };
  struct Case {
    const char* what;
    bool target;
    Vec4 at;  // the target (the boss stands at the origin facing -y)
    Wall wall;
    int32_t hpStage;
    bool burrowed;
    const char* eligible;  // one character per action 0..16
  };
  const Case cases[] = {
      {"no target", false, P(0, 0, 0), kNone, 0, false, "00111000000000000"},
      {"target 10 ahead", true, P(0, -10, 0), kNone, 0, false, "00111011110111100"},
      {"target 20 ahead", true, P(0, -20, 0), kNone, 0, false, "00111001110111100"},
      {"target 20 behind: the reference point lies ahead", true, P(0, 20, 0), kNone, 0, false,
       "00111001100111100"},
      {"target exactly 15 away is not near", true, P(15, 0, 0), kNone, 0, false, "00111001110111100"},
      {"target 40 ahead", true, P(0, -40, 0), kNone, 0, false, "00111000100001100"},
      {"target 60 ahead", true, P(0, -60, 0), kNone, 0, false, "00111000000001100"},
      {"a quarter HP opens ATK5", true, P(0, -60, 0), kNone, 2, false, "00111000001001100"},
      {"burrowed: only the probes", true, P(0, -10, 0), kNone, 2, true, "00111000000000000"},
      {"wall behind closes ATK11 and ATK3", true, P(0, -20, 0), kBehind, 0, false, "00011001010111100"},
      {"wall on the facing + 90 side", false, P(0, 0, 0), kLeft, 0, false, "00101000000000000"},
      {"wall on the facing - 90 side", false, P(0, 0, 0), kRight, 0, false, "00110000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    // Facing -y: behind is +y, facing + 90 degrees is -x, facing - 90 degrees is +x.
    if (c.wall == kBehind) w.AddMapMesh("CM_b", Quad(P(-30, 10, -5), P(30, 10, -5), P(30, 10, 40), P(-30, 10, 40), P(0, -1, 0)));
    if (c.wall == kLeft) w.AddMapMesh("CM_l", Quad(P(-12, -30, -5), P(-12, 30, -5), P(-12, 30, 40), P(-12, -30, 40), P(1, 0, 0)));
    if (c.wall == kRight) w.AddMapMesh("CM_r", Quad(P(12, -30, -5), P(12, 30, -5), P(12, 30, 40), P(12, -30, 40), P(-1, 0, 0)));
    CCharMgr* t = c.target ? w.AddMember(0, 0, c.at) : nullptr;
    World::Aim(b, t);
    b->m_hpStage = c.hpStage;
    b->m_burrowed = c.burrowed;
    b->Think();
    std::string got;
    for (int32_t i = 0; i < BOSS_B112::kB112Actions; ++i) got += b->m_enabled[i] ? '1' : '0';
    EXPECT_EQ(got, c.eligible);
  }
}

// The wall dive needs 5 s since the last one and a sphere of the body radius touching the map
// just above the body; the touch starts the timer again.
TEST(BossB112, WallContactOpensTheDiveAfterFiveSeconds) {
  for (float timer : {9.9f, 10.0f}) {
    SCOPED_TRACE(timer);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    // A wall 1.5 units to the side: the body sphere (radius 2, 3 above the feet) touches it.
    w.AddMapMesh("CM_l", Quad(P(-1.5f, -30, -5), P(-1.5f, 30, -5), P(-1.5f, 30, 40), P(-1.5f, -30, 40), P(1, 0, 0)));
    b->m_wallTimer = timer;
    b->Think();
    EXPECT_EQ(b->m_enabled[BOSS_B112::kB112ActionDiveStart] != 0, timer >= 10.0f);
    EXPECT_FLOAT_EQ(b->m_wallTimer, timer >= 10.0f ? 0.0f : timer);
  }
}

// The stand becomes an approach only beyond 15 units.
TEST(BossB112, StandBeyondFifteenUnitsBecomesAnApproach) {
  for (float d : {15.0f, 15.5f}) {
    SCOPED_TRACE(d);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    // Every probe blocked by walls out of reach of the sphere above the body, and no target:
    // nothing is eligible and the pick is the stand.
    w.Room(-12, -12, 12, 12);
    b->m_target = nullptr;
    b->m_refDistXY2 = d * d;
    b->m_wallTimer = 0.0f;
    b->Think();
    EXPECT_EQ(b->m_currentAction, d > 15.0f ? BOSS_B112::kB112ActionApproach : 0);
  }
}

// A dive in a box room: the body is hidden by its act flags, out of the targets, and travels at
// ten times its base speed toward the mean of the wall points of the twelve rays; on arrival it
// surfaces with the forced ATK10_2 and its collision comes back.
TEST(BossB112, DiveTravelsHiddenToTheMeanWallPointAndSurfaces) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  // Walls at x -10 and 30, y -20 and 20. The rays meet (0,-20), (11.55,-20), (30,-17.3), (30,0),
  // (30,17.3), (11.55,20), (0,20) and five points on x = -10 mirrored in y: mean (5.258, 0).
  w.Room(-10, -20, 30, 20);
  b->m_speedMulDefault = 1.5f;
  b->m_forcedAction = BOSS_B112::kB112ActionDive;
  b->Think();
  ASSERT_EQ(b->m_currentAction, BOSS_B112::kB112ActionDive);
  EXPECT_EQ(b->m_burrowed, 1);
  EXPECT_TRUE(b->motions.empty());  // this dive starts without a motion
  EXPECT_EQ(BodyShapeFlags(b) & 0x201u, 0x201u);

  b->m_fadeAlpha = 0.0f;  // the motion has faded the model out
  b->AITick();
  EXPECT_EQ(MoveCommandOf(b), 7);
  EXPECT_NEAR(b->m_actionPoint.x, 63.094f / 12.0f, 0.01f);
  EXPECT_NEAR(b->m_actionPoint.y, 0.0f, 0.01f);
  EXPECT_FLOAT_EQ(b->m_actionPoint.z, 0.0f);
  EXPECT_FLOAT_EQ(b->m_savedSpeed, 1.5f);
  EXPECT_EQ(BodyShapeFlags(b) & 0x201u, 0u);
  EXPECT_EQ(w.part()->m_ownShapes[0]->flags & 1u, 0u);
  EXPECT_EQ(b->slot8, (std::vector<std::string>{"ANI_SUB_STOPEFX"}));
  EXPECT_TRUE(b->Started("ANI_RUN"));
  const uint32_t act = b->m_actFlagsAll.load();
  EXPECT_EQ(act & 0x4C000u, 0x4C000u);

  // Travelling: the speed is ten times the saved one (the first step had none saved yet), and a
  // zero wait or move time is set back to 10.
  b->m_mon.waitTime = 0.0f;
  MoveTimeOf(b) = 0.0f;
  b->AITick();
  EXPECT_FLOAT_EQ(b->m_speedMul, 15.0f);
  EXPECT_FLOAT_EQ(b->m_mon.waitTime, 10.0f);
  EXPECT_FLOAT_EQ(MoveTimeOf(b), 10.0f);
  EXPECT_EQ(b->m_burrowed, 1);
  EXPECT_EQ(BodyShapeFlags(b) & 0x201u, 0u);

  // Arrival ends the move command: it surfaces there.
  MoveCommandOf(b) = 0;
  b->AITick();
  EXPECT_EQ(b->m_burrowed, 0);
  EXPECT_EQ(b->m_forcedAction, BOSS_B112::kB112ActionSurface);
  EXPECT_FLOAT_EQ(b->m_speedMul, 1.5f);
  EXPECT_EQ(BodyShapeFlags(b) & 0x201u, 0x201u);
  EXPECT_EQ(w.part()->m_ownShapes[0]->flags & 1u, 1u);
  EXPECT_EQ(b->slot8.size(), 1u);  // no ATK7 yet: no surfacing effect
  b->Think();
  EXPECT_EQ(b->motions.back(), "ANI_ATK10_2");
}

// Once ATK7 has run, surfacing plays the second effect on slot 8.
TEST(BossB112, SurfacingAfterAtk7PlaysTheEffect) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  w.Room(-20, -20, 20, 20);
  b->m_atk7Used = 1;
  b->m_forcedAction = BOSS_B112::kB112ActionDive;
  b->Think();
  b->AITick();
  MoveCommandOf(b) = 0;
  b->AITick();
  EXPECT_EQ(b->slot8, (std::vector<std::string>{"ANI_SUB_STOPEFX", "ANI_SUB_EFX"}));
}

// With no wall in reach of any ray there is no mean to travel to: it comes up where it is.
TEST(BossB112, DiveWithoutAnyRayHitSurfacesInPlace) {
  World w;
  Boss* b = w.AddBoss(P(3, 4, 0));
  b->m_speedMulDefault = 1.0f;
  b->m_forcedAction = BOSS_B112::kB112ActionDive;
  b->Think();
  b->AITick();
  EXPECT_EQ(b->m_burrowed, 0);
  EXPECT_EQ(MoveCommandOf(b), 0);
  EXPECT_TRUE(std::isfinite(b->m_actionPoint.x) && std::isfinite(b->m_actionPoint.y));
  EXPECT_FLOAT_EQ(b->m_pos.x, 3.0f);
  EXPECT_FLOAT_EQ(b->m_pos.y, 4.0f);
  EXPECT_EQ(b->m_forcedAction, BOSS_B112::kB112ActionSurface);
  EXPECT_EQ(BodyShapeFlags(b) & 0x201u, 0x201u);
  EXPECT_EQ(w.part()->m_ownShapes[0]->flags & 1u, 1u);
}

// The sphere near the map at the think forces the dive start whatever was picked; no second
// dive starts while one runs.
TEST(BossB112, SphereContactForcesTheDiveStart) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  w.AddMapMesh("CM_r", Quad(P(8, -30, -5), P(8, 30, -5), P(8, 30, 40), P(8, -30, 40), P(-1, 0, 0)));
  b->Think();
  EXPECT_EQ(b->m_currentAction, BOSS_B112::kB112ActionDiveStart);
  EXPECT_EQ(b->motions.back(), "ANI_ATK10_1");
  EXPECT_EQ(MoveCommandOf(b), 1);
  EXPECT_FLOAT_EQ(MoveTimeOf(b), 30.0f);
  EXPECT_EQ(b->m_burrowed, 1);
  b->m_mon.waitTime = 0.0f;
  b->Think();
  EXPECT_NE(b->m_currentAction, BOSS_B112::kB112ActionDiveStart);
}

// Below half HP the ATK7 is forced every step until it has been chosen; at exactly half it is
// not, and CHRWORK[47] marks it once it has run.
TEST(BossB112, HalfHpForcesAtk7Once) {
  struct Case {
    float hp;
    int32_t stage;
    bool forced;
  };
  for (const Case& c : {Case{500.0f, 0, false}, Case{499.0f, 1, true}, Case{250.0f, 1, true}, Case{249.0f, 2, true}}) {
    SCOPED_TRACE(c.hp);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->m_baseHp = c.hp;
    b->AITick();
    EXPECT_EQ(b->m_hpStage, c.stage);
    EXPECT_EQ(b->m_forcedAction == BOSS_B112::kB112ActionAtk7, c.forced);
    EXPECT_EQ(MGetWorkInt(b, BOSS_B112::kB112HalfHpWork), 0);
    if (!c.forced) continue;
    CCharMgr* t = w.AddMember(0, 0, P(0, -10, 0));
    World::Aim(b, t);
    b->m_mon.waitTime = 0.0f;
    b->Think();
    EXPECT_EQ(b->motions.back(), "ANI_ATK7");
    EXPECT_EQ(b->m_atk7Used, 1);
    b->AITick();
    EXPECT_EQ(b->m_forcedAction, -1);
    EXPECT_EQ(MGetWorkInt(b, BOSS_B112::kB112HalfHpWork), 1);
  }
}

// The camera: nothing before half a second; process 100 frames close and moves to 110, which
// holds a pending re-framing; otherwise the framing follows the distance.
TEST(BossB112, CameraFollowsTheTargetDistance) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  b->m_refDistXY2 = 144.0f;  // 12 units: c = 6
  b->m_camTimer = 0.0f;
  b->m_anim[0].script.processNo = 100;
  b->AITick();
  EXPECT_EQ(b->m_anim[0].script.processNo, 100);  // CamTimer below 1: untouched
  b->m_camTimer = 1.0f;
  b->AITick();
  EXPECT_EQ(b->m_anim[0].script.processNo, 110);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.distance, 12.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.pitch, 10.0f);
  b->AITick();
  EXPECT_EQ(b->m_camPending, 1);
  b->m_anim[0].script.processNo = 0;
  b->AITick();
  EXPECT_EQ(b->m_camPending, 0);
  EXPECT_FLOAT_EQ(b->m_camTimer, 0.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.distance, 9.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.pitch, -4.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.height, 0.6f);
  b->m_camTimer = 1.0f;
  b->m_refDistXY2 = 400.0f;  // far
  b->AITick();
  EXPECT_FLOAT_EQ(b->m_cameraPreset.distance, 8.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.pitch, -5.0f);
  EXPECT_FLOAT_EQ(b->m_cameraPreset.height, 0.0f);
}

// Process 200 hides the body through its act flags once the model has faded to 0.3 or less.
TEST(BossB112, Process200SetsTheHidingActFlagsOnceFaded) {
  for (float fade : {0.31f, 0.3f}) {
    SCOPED_TRACE(fade);
    World w;
    Boss* b = w.AddBoss(P(0, 0, 0));
    b->Play("ANI_ATK10_1");
    b->m_anim[0].script.processNo = 200;
    b->m_fadeAlpha = fade;
    b->AITick();
    EXPECT_EQ(b->m_actFlagsAll.load() & 0xC000u, fade <= 0.3f ? 0xC000u : 0u);
  }
}

// The look mode tracks (0) while standing, running or walking and releases (2) during attacks;
// an idle pause with no move command turns to move mode 2.
TEST(BossB112, LookModeAndIdleMoveMode) {
  World w;
  Boss* b = w.AddBoss(P(0, 0, 0));
  for (const char* m : {"ANI_WAIT", "ANI_RUN", "ANI_WALK", "ANI_ATK1"}) {
    b->Play(m);
    b->AITick();
    EXPECT_EQ(MGetWorkInt(b, kMLookModeWork), std::string(m) == "ANI_ATK1" ? 2 : 0) << m;
  }
  MoveModeOf(b) = 1;
  b->m_mon.waitTime = 5.0f;
  b->AITick();
  EXPECT_EQ(MoveModeOf(b), 2);
}

}  // namespace
}  // namespace boss_b112_test
