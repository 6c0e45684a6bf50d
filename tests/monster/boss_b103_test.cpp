#include "monster/boss_b103.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "hal/crt_rand.h"
#include "support/capture.h"
#include "support/fake_arena_fx.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace boss_b103_test {
namespace {

using namespace BOSS_B103;
using mapworld::P;

class Boss : public CMonsB103 {
 public:
  void Process(int32_t p) { (m_anim[1].subMotionNode ? m_anim[1] : m_anim[0]).script.processNo = p; }
  int32_t ProcessNow() { return (m_anim[1].subMotionNode ? m_anim[1] : m_anim[0]).script.processNo; }
};

constexpr uint32_t kAway = kCharFlagParked | kB103WallInactive;

void Show(CCharMgr* c, const char* name) { c->m_anim[0].currentMotion = mspecies::MotionId(name); }

struct Fixture {
  mspecies::World w;
  FakeArenaFx fx;
  mspecies::Species<Boss>* b = nullptr;
  std::vector<monworld::TestMonster*> walls, hatchlings;

  explicit Fixture(int32_t walls_ = 2, int32_t difficultyBits = 0, bool withMouth = true) {
    w.SetDifficultyBits(difficultyBits);
    b = w.AddSpecies<Boss>(P(0, 0, 0), kB103TypeId);
    std::snprintf(b->m_name, sizeof b->m_name, "b103");
    b->m_fx = FakeArenaFx::Hooks();
    b->m_yaw = 0.0f;  // facing -y
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    if (withMouth)
      w.GiveModel(b, {{"Bone_head", P(0, 0, 4)}, {"Null_mouth", P(0, 0, 3)}, {"Null_L_oviduct", P(1, 0, 3)},
                      {"Null_R_oviduct", P(-1, 0, 3)}});
    else
      w.GiveModel(b, {{"Null_L_oviduct", P(1, 0, 3)}});
    for (int32_t i = 0; i < walls_; ++i) {
      monworld::TestMonster* wall = w.AddMonster(P(static_cast<float>(i) * 3.0f, -10, 0));
      wall->m_kind = 8;
      wall->has.insert("ANI_APPEAR");
      std::snprintf(wall->m_name, sizeof wall->m_name, "b103wall%02d", i);
      walls.push_back(wall);
    }
    b->SetupAfterLoad();
  }
  monworld::TestMonster* Hatchling(const char* name, int32_t group = kB103HatchGroup) {
    monworld::TestMonster* h = w.AddMonster(P(-100000, 0, 0));
    std::snprintf(h->m_name, sizeof h->m_name, "%s", name);
    h->m_charGroup = group;
    h->m_typeId = 0x200001;
    hatchlings.push_back(h);
    return h;
  }
  // Every wall risen and active (as after its "ANI_APPEAR" set CHRWORK[51]).
  void StandWalls() {
    for (monworld::TestMonster* wall : walls) {
      wall->m_flags &= ~kAway;
      mspecies::SetWorkInt(wall, kB103WallActiveWork, 1);
      Show(wall, "ANI_WAIT");
    }
  }
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) b->AITick();
  }
};

// Steps of one frame until a half-second clock passes 2.4.
int32_t RestSteps() {
  float t = 0.0f;
  int32_t n = 0;
  while (t <= 2.4f) {
    t += 1.0f * (1.0f / 30.0f);
    ++n;
  }
  return n;
}

// ---- Walls ----

TEST(B103, WallLifecycleFromEggToMouthCone) {
  Fixture f(3);
  for (monworld::TestMonster* wall : f.walls) EXPECT_EQ(wall->m_flags & kAway, kAway);
  f.Step();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(f.b->m_walls[i], f.walls[static_cast<size_t>(i)]);
  // Signal 70: one egg from each oviduct, into the first two free wall slots.
  f.b->Process(70);
  f.Step();
  EXPECT_EQ(f.b->ProcessNow(), 10);
  ASSERT_EQ(f.fx.FiredOf(11200), 2);
  const FireBulletParam& egg = f.fx.fired[0];
  EXPECT_FLOAT_EQ(egg.position.x, 1.0f);
  EXPECT_FLOAT_EQ(egg.position.z, 4.0f);
  EXPECT_NEAR(egg.direction.y, -1.0f, 1e-6f);
  EXPECT_EQ(egg.flags, kBulletCollideMask);
  EXPECT_FLOAT_EQ(egg.stopSpeed, 9999.0f);
  EXPECT_FLOAT_EQ(egg.gravity, -0.01f);
  EXPECT_EQ(egg.groundEffectId, 15110);
  const EffectHandle e0 = f.b->m_eggEffect[0], e1 = f.b->m_eggEffect[1];
  ASSERT_NE(e0, 0u);
  ASSERT_NE(e1, 0u);
  EXPECT_EQ(f.b->m_eggEffect[2], 0u);
  // Signal 50: both eggs followed. Egg 0 keeps moving in all three coordinates; egg 1 lands.
  f.b->Process(50);
  f.Step();
  EXPECT_EQ(f.b->m_eggTracked[0], 1);
  EXPECT_EQ(f.b->m_eggTracked[1], 1);
  f.fx.Move(e1, P(6, -8, 0.5f));
  for (int32_t i = 0; i < RestSteps() + 5; ++i) {
    const float t = static_cast<float>(i + 1);
    f.fx.Move(e0, P(1.0f + t * 0.1f, -2.0f - t * 0.1f, 3.0f + t * 0.01f));
    f.Step();
  }
  EXPECT_EQ(f.b->m_eggTracked[0], 1);
  EXPECT_EQ(f.walls[0]->m_flags & kCharFlagParked, kCharFlagParked);  // never raised while it moves
  EXPECT_FALSE(f.fx.Stopped(e0));
  // Egg 1 lay still: stopped at once, then its wall rose there facing as the boss.
  EXPECT_TRUE(f.fx.Stopped(e1));
  EXPECT_EQ(f.b->m_eggTracked[1], 0);
  monworld::TestMonster* risen = f.walls[1];
  EXPECT_TRUE(risen->Requested("ANI_APPEAR"));
  EXPECT_FLOAT_EQ(risen->m_pos.x, 6.0f);
  EXPECT_FLOAT_EQ(risen->m_pos.y, -8.0f);
  EXPECT_LE(risen->m_pos.z, 0.5f);
  EXPECT_GT(risen->m_pos.z, -0.5f);
  EXPECT_EQ(risen->m_flags & kCharFlagParked, 0u);
  EXPECT_EQ(risen->m_flags & kB103WallInactive, kB103WallInactive);
  EXPECT_EQ(f.b->m_wallsStanding, 0);
  // Active once its CHRWORK[51] is 1.
  mspecies::SetWorkInt(risen, kB103WallActiveWork, 1);
  f.Step();
  EXPECT_EQ(risen->m_flags & kB103WallInactive, 0u);
  EXPECT_EQ(f.b->m_wallsStanding, 1);
  // The mouth looks along +x: a wall within 10 degrees of it breaks, the others stay.
  risen->SetPos(12.0f, 1.0f, 0.0f);
  f.b->Process(90);
  f.Step();
  EXPECT_TRUE(risen->Requested("ANI_DEAD"));
  EXPECT_EQ(f.b->ProcessNow(), 90);
  EXPECT_EQ(f.b->m_wallsStanding, 0);
  // Its "ANI_DEAD2" sends it out of play, ready for a new egg.
  Show(risen, "ANI_DEAD2");
  f.b->Process(0);
  f.Step();
  EXPECT_EQ(risen->m_flags & kAway, kAway);
  EXPECT_FLOAT_EQ(risen->m_pos.x, -100000.0f);
}

TEST(B103, AnEggAtRestInOneCoordinateStartsTheWait) {
  struct Case {
    const char* what;
    bool moveX, moveY, moveZ;
    bool raised;
  } const cases[] = {
      {"all three move", true, true, true, false},
      {"height unchanged", true, true, false, true},
      {"x unchanged", false, true, true, true},
      {"at rest", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(1);
    f.Step();
    f.b->Process(70);
    f.Step();
    f.b->Process(50);
    f.Step();
    const EffectHandle egg = f.b->m_eggEffect[0];
    for (int32_t i = 0; i < RestSteps() + 3; ++i) {
      const float t = static_cast<float>(i + 1);
      f.fx.Move(egg, P(c.moveX ? 2.0f + t : 2.0f, c.moveY ? -3.0f - t : -3.0f, c.moveZ ? 1.0f + t : 1.0f));
      f.Step();
    }
    EXPECT_EQ(f.walls[0]->Requested("ANI_APPEAR"), c.raised);
  }
}

TEST(B103, AModelWithoutMouthOrHeadSkipsTheConeAndTheLookWithOneLog) {
  Fixture f(1, 0, false);
  f.StandWalls();
  f.walls[0]->SetPos(0.0f, -10.0f, 0.0f);
  f.Step();
  const std::string out = CaptureStdout([&] {
    for (int32_t i = 0; i < 3; ++i) {
      f.b->Process(90);
      f.Step();
      f.b->PostStep();
    }
  });
  EXPECT_FALSE(f.walls[0]->Requested("ANI_DEAD"));
  size_t mouth = 0, head = 0;
  for (size_t at = out.find("Null_mouth"); at != std::string::npos; at = out.find("Null_mouth", at + 1)) ++mouth;
  for (size_t at = out.find("Bone_head"); at != std::string::npos; at = out.find("Bone_head", at + 1)) ++head;
  EXPECT_EQ(mouth, 1u);
  EXPECT_EQ(head, 1u);
}

TEST(B103, SignalFiftyFiveBreaksEveryStandingWall) {
  Fixture f(3);
  f.StandWalls();
  f.walls[2]->m_flags |= kB103WallInactive;
  mspecies::SetWorkInt(f.walls[2], kB103WallActiveWork, 0);
  f.Step();
  f.b->Process(55);
  f.Step();
  EXPECT_TRUE(f.walls[0]->Requested("ANI_DEAD"));
  EXPECT_TRUE(f.walls[1]->Requested("ANI_DEAD"));
  EXPECT_FALSE(f.walls[2]->Requested("ANI_DEAD"));  // inactive walls are left alone
  EXPECT_EQ(f.b->ProcessNow(), 10);
}

// ---- Hatching ----

TEST(B103, HatchingStopsAtTwiceTheLevelPlusSix) {
  const struct {
    int32_t bits, level, most;
  } levels[] = {{4, -1, 4}, {0, 0, 6}, {1, 1, 8}, {2, 2, 10}};
  for (const auto& l : levels) {
    SCOPED_TRACE(testing::Message() << "level " << l.level);
    Fixture f(16, l.bits);
    ASSERT_EQ(f.b->m_bossLevel, l.level);
    for (int32_t i = 0; i < 16; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "B103_M4400_r%02d", i);
      f.Hatchling(name);
    }
    f.Hatchling("B103_M4400_x", 7);  // another group: never hatched
    f.StandWalls();
    f.Step();
    ASSERT_EQ(f.b->m_wallsStanding, 16);
    f.b->Process(80);
    f.Step();
    int32_t hatched = 0;
    for (int32_t i = 0; i < 17; ++i) hatched += f.hatchlings[static_cast<size_t>(i)]->Revivals();
    EXPECT_EQ(hatched, l.most);
    EXPECT_EQ(f.b->m_hatchlingsAlive, l.most);
    EXPECT_EQ(f.hatchlings[16]->Revivals(), 0);
    // From the highest slots down, each out of its own wall, which breaks.
    for (int32_t i = 0; i < 16; ++i) {
      const bool out = i >= 16 - l.most;
      EXPECT_EQ(f.hatchlings[static_cast<size_t>(i)]->Revivals(), out ? 1 : 0) << "slot " << i;
      EXPECT_EQ(f.walls[static_cast<size_t>(i)]->Requested("ANI_DEAD"), out) << "slot " << i;
      if (out) {
        EXPECT_FLOAT_EQ(f.hatchlings[static_cast<size_t>(i)]->m_pos.x, f.walls[static_cast<size_t>(i)]->m_pos.x);
      }
    }
    EXPECT_EQ(f.fx.voices, std::vector<int32_t>{56});
    EXPECT_EQ(f.b->ProcessNow(), 10);
    // The wall rule of action 4 follows the level too.
    f.b->m_wallsStanding = 2 * l.level + 4;
    f.b->Think();
    EXPECT_EQ(f.b->m_actions.enabled[4], 1);
    f.b->m_wallsStanding = 2 * l.level + 5;
    f.b->Think();
    EXPECT_EQ(f.b->m_actions.enabled[4], 0);
  }
}

TEST(B103, TheFirstHatchSignalPlaysTheVoiceEvenWithNothingToHatch) {
  Fixture f(0);
  f.b->Process(80);
  f.Step();
  f.b->Process(80);
  f.Step();
  EXPECT_EQ(f.fx.voices, std::vector<int32_t>{56});
}

TEST(B103, AHatchlingIsSentAwayOnlyAtZeroHpInDeadTwo) {
  struct Case {
    float hp;
    const char* motion;
    bool away;
  } const cases[] = {{0.0f, "ANI_DEAD2", true}, {0.5f, "ANI_DEAD2", false}, {0.0f, "ANI_DEAD", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << " " << c.motion);
    Fixture f(1);
    monworld::TestMonster* h = f.Hatchling("B103_M4400_q");
    h->SetPos(2.0f, 2.0f, 0.0f);
    f.b->m_hatchlings[0] = h;
    h->m_baseHp = c.hp;
    Show(h, c.motion);
    f.Step();
    EXPECT_EQ(f.b->m_hatchlings[0] == nullptr, c.away);
    EXPECT_EQ(h->m_pos.x == -100000.0f, c.away);
  }
}

TEST(B103, SetUpFindsTheStartingHatchlingsInNameOrder) {
  Fixture f(0);
  monworld::TestMonster* h2 = f.Hatchling("B103_M4400_2", 0);
  monworld::TestMonster* h1 = f.Hatchling("B103_M4400_1", 0);
  monworld::TestMonster* h3 = f.Hatchling("B103_M4400_3", 0);
  f.b->SetupAfterLoad();
  // "_1" is met second in the list, so "_2" (met before it) is not found after it.
  EXPECT_EQ(f.b->m_hatchlings[15], h1);
  EXPECT_EQ(f.b->m_hatchlings[14], nullptr);
  EXPECT_EQ(f.b->m_hatchlings[13], h3);
  EXPECT_FALSE(f.b->m_hatchlings[14] == h2);
}

TEST(B103, DeathKillsTheHatchlingsAndBreaksTheWalls) {
  Fixture f(2);
  f.StandWalls();
  f.Step();
  monworld::TestMonster* live = f.Hatchling("B103_M4400_q");
  live->SetPos(3.0f, 3.0f, 0.0f);
  f.b->m_hatchlings[4] = live;
  f.b->m_deathState = 1;
  f.b->Die();
  EXPECT_FLOAT_EQ(live->GetHP(), 0.0f);
  EXPECT_TRUE(f.walls[0]->Requested("ANI_DEAD"));
  EXPECT_TRUE(f.walls[1]->Requested("ANI_DEAD"));
  // Bodies lying in "ANI_DEAD2" go out of play and leave their slots.
  Show(live, "ANI_DEAD2");
  Show(f.walls[0], "ANI_DEAD2");
  f.b->m_dyingTime = 1.0f;
  f.b->Die();
  EXPECT_EQ(f.b->m_hatchlings[4], nullptr);
  EXPECT_EQ(f.b->m_walls[0], nullptr);
  EXPECT_FLOAT_EQ(live->m_pos.x, -100000.0f);
  EXPECT_EQ(f.b->m_walls[1], f.walls[1]);
}

// ---- The choice ----

TEST(B103, ABlockedWayAheadAlwaysStepsBack) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Fixture f(0);
    f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -21, -1), P(5, -19, 8)));
    hal::CrtSrand(seed);
    f.b->Think();
    EXPECT_EQ(f.b->named.back(), "ANI_ATK10") << "seed " << seed;
    EXPECT_EQ(MoveCommandOf(f.b), 3);
    EXPECT_FLOAT_EQ(MoveTimeOf(f.b), 20.0f);
    EXPECT_GT(f.b->m_actions.cooldown[f.b->m_currentAction] + (f.b->m_currentAction == 0 ? 1.0f : 0.0f), 0.0f);
  }
}

TEST(B103, NothingReadyMovesByTheTargetsBearing) {
  struct Case {
    float degrees, dist2;
    int32_t command;
  } const cases[] = {{0, 100, 3}, {19, 100, 3}, {40, 100, 2}, {70, 100, 1}, {70, 20, 2}, {-70, 100, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
    Fixture f(0);
    f.b->m_target = f.w.AddMember(0, 0, P(0, -10, 0));
    f.b->m_refBearing = c.degrees / 57.29578f;
    f.b->m_refDist2 = c.dist2;
    f.b->m_refDistXY2 = c.dist2;
    for (float& cd : f.b->m_actions.cooldown) cd = 1000.0f;
    f.b->Think();
    EXPECT_EQ(f.b->m_currentAction, 0);
    EXPECT_EQ(MoveCommandOf(f.b), c.command);
  }
}

TEST(B103, RemovedObjectsLeaveTheSlotsAndItIsRegistered) {
  Fixture f(1);
  f.Step();
  monworld::TestMonster* h = f.Hatchling("B103_M4400_q");
  f.b->m_hatchlings[2] = h;
  f.b->m_target = h;
  f.b->OnObjectRemoved(h);
  f.b->OnObjectRemoved(f.walls[0]);
  EXPECT_EQ(f.b->m_hatchlings[2], nullptr);
  EXPECT_EQ(f.b->m_walls[0], nullptr);
  EXPECT_EQ(f.b->m_target, nullptr);
  static std::vector<std::string>* seen = nullptr;
  std::vector<std::string> names;
  seen = &names;
  InstallBossB103([](const char* name, CArrangeBase* (*create)()) {
    seen->emplace_back(name);
    CArrangeBase* made = create();
    EXPECT_NE(dynamic_cast<CMonsB103*>(made), nullptr);
    delete made;
    return true;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsB103"});
}

}  // namespace
}  // namespace boss_b103_test
