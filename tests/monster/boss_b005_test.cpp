#include "monster/boss_b005.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "game/game_scene.h"
#include "support/map_world.h"
#include "support/multi_body_world.h"

namespace boss_b005_test {
namespace {

using multibody::Body;
using multibody::P;
using Main = Body<CMonsB005>;
using Front = Body<CMonsB005A>;
using Back = Body<CMonsB005B>;

constexpr float kMaxHp = 1000.0f;

struct Fixture {
  multibody::World w;
  Main* main = nullptr;
  Front* front = nullptr;
  Back* back = nullptr;
  CCharMgr* hero = nullptr;

  explicit Fixture(bool heads = true) {
    main = w.Place<CMonsB005>("b005", kMonsB005TypeId, P(0, 0, 0), kMaxHp);
    if (heads) {
      front = w.Place<CMonsB005A>("b005a", kMonsB005ATypeId, P(0, 0, 0));
      back = w.Place<CMonsB005B>("b005b", kMonsB005BTypeId, P(0, 0, 0));
      front->m_owner = back->m_owner = main;
    }
    hero = w.AddMember(0, 0, P(0, -20, 0));
    GetCharaArea().moveHooks.leader = hero;
    for (CMonster* m : Bodies()) {
      m->m_mon.aiStarted = 1;
      m->m_aiState = 6;
      m->SetupAfterLoad();
    }
    w.Register(main);
  }
  std::vector<CMonster*> Bodies() {
    std::vector<CMonster*> out{main};
    if (front) out.push_back(front);
    if (back) out.push_back(back);
    return out;
  }
  // The target (the hero) at `dist` units and `degrees` off the main body's facing (0 ahead).
  void Aim(float dist, float degrees, bool withTarget = true) {
    const float a = degrees * 0.017453292f;
    hero->SetPos(-dist * std::sin(a), -dist * std::cos(a), 0.0f);
    for (CMonster* m : Bodies()) m->m_target = withTarget ? hero : nullptr;
    main->m_toRef = Vec4{hero->m_pos.x, hero->m_pos.y, 0.0f, 0.0f};
    main->m_refDistXY2 = dist * dist;
    main->m_refBearing = a;
  }
  void Step() {
    main->AITick();
    if (front) front->AITick();
    if (back) back->AITick();
  }
};

// ---- Shared HP ----

TEST(B005, HeadsGetHalfTheMaximumAndTheirLossesMakeTheBodysHp) {
  struct Case {
    const char* what;
    float frontHp, backHp;
    float hp;
    int32_t frontHalf, backHalf;
  };
  const float h = kMaxHp / 2.0f;
  const Case cases[] = {
      {"untouched", h, h, kMaxHp, 0, 0},
      {"back lost 0.3 M", h, h - 300.0f, 700.0f, 0, 1},
      {"back lost exactly half its own", h, h - 250.0f, 750.0f, 0, 0},
      {"front lost 0.3 M", h - 300.0f, h, 700.0f, 1, 0},
      {"both heads at 0", 0.0f, 0.0f, 0.0f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    EXPECT_FLOAT_EQ(ShownMaxHp(f.front), h);
    EXPECT_FLOAT_EQ(ShownMaxHp(f.back), h);
    f.front->m_baseHp = c.frontHp;
    f.back->m_baseHp = c.backHp;
    f.main->AITick();
    EXPECT_FLOAT_EQ(f.main->GetHP(), c.hp);
    EXPECT_EQ(f.main->m_frontHalfLost, c.frontHalf);
    EXPECT_EQ(f.main->m_backHalfLost, c.backHalf);
  }
}

TEST(B005, HalfLostStaysOnAndHeadDefencesFollowTheBody) {
  Fixture f;
  f.back->m_baseHp = 100.0f;
  f.main->AITick();
  f.back->m_baseHp = 500.0f;
  f.main->AITick();
  EXPECT_EQ(f.main->m_backHalfLost, 1);
  EXPECT_FLOAT_EQ(f.main->GetHP(), kMaxHp);
  // Set-up again (a phase restart) keeps the stage.
  f.main->SetupAfterLoad();
  EXPECT_EQ(f.main->m_backHalfLost, 1);
  LevelStatus s = BaseStatus(f.main);
  s.defence = 10.0f;
  StoreBaseStatus(f.main, s);
  f.main->SetupAfterLoad();
  EXPECT_FLOAT_EQ(BaseStatus(f.front).defence, 10.0f);
  EXPECT_FLOAT_EQ(BaseStatus(f.back).defence, 12.0f);
}

// ---- Without heads ----

TEST(B005, WithoutHeadsTheBodyOnlyStandsAndLosingAHeadDoesNotCrash) {
  {
    Fixture f(false);
    EXPECT_EQ(f.main->m_headsFound, 0);
    f.Aim(5, 0);
    for (int32_t i = 0; i < 3; ++i) {
      f.main->AITick();
      f.main->Think();
      f.main->ChooseMoveMotion();
      f.main->PostStep();
    }
    EXPECT_EQ(f.main->m_currentAction, 0);
    // Only the monster core's standing (which this harness's bodies cannot show).
    for (const std::string& m : f.main->started) EXPECT_EQ(m.rfind("ANI_ATK", 0), std::string::npos) << m;
    EXPECT_FLOAT_EQ(f.main->GetHP(), kMaxHp);
    f.main->m_baseHp = 0.0f;
    f.main->Die();
  }
  {
    Fixture f;
    f.Aim(5, 0);
    f.main->OnObjectRemoved(f.front);
    EXPECT_EQ(f.main->m_frontHead, nullptr);
    MSetWorkInt(f.main, 46, 1);
    f.back->m_baseHp = 100.0f;
    for (int32_t i = 0; i < 3; ++i) {
      f.main->AITick();
      f.main->m_mon.waitTime = 0.0f;
      f.main->Think();
      f.main->ChooseMoveMotion();
      f.main->PostStep();
    }
    // The front attacks need the front head.
    for (int32_t a : {3, 4, 5, 13}) EXPECT_EQ(f.main->m_actions.enabled[a], 0) << a;
    EXPECT_FLOAT_EQ(f.main->GetHP(), kMaxHp - 400.0f);
    f.main->m_baseHp = 0.0f;
    f.main->Die();
  }
}

// ---- Forced actions ----

TEST(B005, ForcedActionPrecedence) {
  struct Case {
    const char* what;
    bool wallAhead, wallBehind;
    int32_t headFlags, previous;
    int32_t action;
  };
  const Case cases[] = {
      {"walls ahead and behind: the behind test runs last", true, true, 0, 0, 15},
      {"wall ahead", true, false, 0, 0, 16},
      {"wall behind", false, true, 0, 0, 15},
      {"wall with a swoon flag", true, true, 1, 0, 1},
      {"wall after a step", true, false, 0, 15, 1},
      {"wall after the other step", false, true, 0, 16, 1},
      {"both heads out", true, true, 4 | 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.wallAhead) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -16, -1), P(5, -14, 5)));
    if (c.wallBehind) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, 9, -1), P(5, 11, 5)));
    f.Aim(40, 0);
    f.main->m_headFlags = c.headFlags;
    f.main->m_previousAction = c.previous;
    f.main->Think();
    EXPECT_EQ(f.main->m_currentAction, c.action);
  }
}

TEST(B005, StepsStartOnAllThreeBodies) {
  Fixture f;
  f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -16, -1), P(5, -14, 5)));
  f.Aim(40, 0);
  f.main->Think();
  for (auto* started : {&f.main->started, &f.front->started, &f.back->started})
    EXPECT_EQ(*started, std::vector<std::string>{"ANI_STEP_B"});
}

TEST(B005, Atk10ChoiceLowersItsGainAndDesire) {
  Fixture f;
  f.Aim(5, 0);
  f.main->m_baseHp = 400.0f;
  f.front->m_baseHp = 0.0f;
  f.back->m_baseHp = 100.0f;
  f.main->AITick();
  f.main->m_forcedAction = 12;
  f.main->Think();
  EXPECT_EQ(f.main->m_atk10Uses, 1);
  EXPECT_TRUE(f.main->Started("ANI_ATK10"));
  f.main->m_actions.cooldown[12] = 0.0f;
  f.main->m_actions.desire[12] = 400;
  f.main->m_forcedAction = 0;
  f.main->Think();
  EXPECT_EQ(f.main->m_actions.gain[12], 100);
  EXPECT_EQ(f.main->m_actions.desire[12], (400 + 100) / 4);
}

TEST(B005, EligibilityEdges) {
  {
    SCOPED_TRACE("ATK1 and ATK2 both at exactly 15 units ahead");
    Fixture f;
    f.Aim(15, 0);
    f.main->Think();
    EXPECT_EQ(f.main->m_actions.enabled[3], 1);
    EXPECT_EQ(f.main->m_actions.enabled[4], 1);
  }
  {
    SCOPED_TRACE("the hardest level shortens the ATK10 cooldown by an eighth");
    Fixture f;
    f.Aim(5, 0);
    f.main->m_bossLevel = 2;
    f.main->m_forcedAction = 12;
    f.main->Think();
    EXPECT_FLOAT_EQ(f.main->m_actions.cooldown[12], 200.0f);
  }
}

// ---- Facing ----

TEST(B005, ReversedFollowsTheTargetSideTheHeadFlagsAndTheHold) {
  struct Case {
    const char* what;
    float degrees;
    int32_t work;  // a main-body work word set to 1 (0: none)
    int32_t hold;
    int32_t reversed, holdAfter;
  };
  const Case cases[] = {
      {"target ahead", 0, 0, 0, 0, 0},
      {"target behind", 150, 0, 0, 1, 0},
      {"front swoon turns it round", 0, 48, 0, 1, 0},
      {"back swoon turns it back", 150, 49, 0, 0, 0},
      {"front out", 0, 46, 0, 1, 0},
      {"back out", 150, 47, 0, 0, 0},
      {"hold normal while behind", 150, 0, 1, 0, 1},
      {"hold normal ends in front", 0, 0, 1, 0, 0},
      {"hold reversed while in front", 0, 0, 2, 1, 2},
      {"hold reversed ends behind", 150, 0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Aim(20, c.degrees);
    if (c.work) MSetWorkInt(f.main, c.work, 1);
    // A swoon word holds while that head still swoons.
    if (c.work == 48) f.front->m_stunTime = 50.0f;
    if (c.work == 49) f.back->m_stunTime = 50.0f;
    f.main->m_facingHold = c.hold;
    f.main->AITick();
    EXPECT_EQ(f.main->m_reversed, c.reversed);
    EXPECT_EQ(f.main->m_facingHold, c.holdAfter);
  }
}

TEST(B005, ReversedWalkUsesTheBackwardRunOnAllBodies) {
  Fixture f;
  f.Aim(20, 150);
  f.main->AITick();
  ASSERT_EQ(f.main->m_reversed, 1);
  MoveCommandOf(f.main) = 1;
  f.main->m_yawTarget = 0.5f;
  f.main->FollowReversed();
  for (auto* started : {&f.main->started, &f.front->started, &f.back->started})
    EXPECT_TRUE(std::find(started->begin(), started->end(), "ANI_RUN_B") != started->end());
  EXPECT_FLOAT_EQ(f.back->m_yaw, 0.5f + 3.1415927f);
}

TEST(B005, ReversedTurnWithoutATargetKeepsTheFacing) {
  for (int32_t command : {3, 12}) {
    SCOPED_TRACE(command);
    Fixture f;
    f.Aim(20, 150, false);
    f.main->m_reversed = 1;
    f.main->Showing("ANI_RUN");
    f.main->m_yaw = f.main->m_yawTarget = 0.25f;
    MoveCommandOf(f.main) = command;
    f.main->ChooseMoveMotion();
    EXPECT_FLOAT_EQ(f.main->m_yaw, 0.25f);
    EXPECT_EQ(f.main->m_turningWalk, 0);
  }
}

// ---- Look modes of the main body ----

TEST(B005, MainLookModesByTheTargetsSideAndDistance) {
  struct Case {
    const char* what;
    float dist, degrees;
    bool target;
    int32_t front, back;
  };
  // Start values 1 (hold) show where a rule leaves a mode unchanged.
  const Case cases[] = {
      {"ahead, near", 9, 0, true, 2, 1},
      {"ahead, middle", 11, 0, true, 1, 1},
      {"ahead, far", 13, 0, true, 0, 1},
      {"behind, near", 11, 180, true, 1, 2},
      {"behind, far", 16, 180, true, 1, 0},
      {"very near", 4, 180, true, 2, 2},
      {"no target at -120 degrees counts as in front", 9, -120, false, 2, 1},
      {"no target at 120 degrees is behind", 11, 120, false, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Aim(c.dist, c.degrees, c.target);
    f.main->Showing("ANI_WAIT");
    MSetWorkInt(f.main, kMLookModeWork, 1);
    MSetWorkInt(f.main, 60, 1);
    f.main->UpdateLookModes();
    EXPECT_EQ(MGetWorkInt(f.main, kMLookModeWork), c.front);
    EXPECT_EQ(MGetWorkInt(f.main, 60), c.back);
  }
}

// ---- Arena objects ----

TEST(B005, ArenaObjectsScatterAppearAndPark) {
  Fixture f;
  const Vec4 arena{-317.8f, 1521.07f, 60.0f, 0.0f};
  std::vector<Main*> objects;
  for (const char* name : {"obj_b005_00", "obj_b005_01", "obj_b005_05", "obj_b005_02"}) {
    Main* o = f.w.Place<CMonsB005>(name, 0x100100, P(0, 50, 0));
    o->m_kind = 8;
    objects.push_back(o);
  }
  f.main->Showing("ANI_ATK10");
  f.main->m_anim[0].script.processNo = 1100;
  f.main->AITick();
  EXPECT_EQ(f.main->m_anim[0].script.processNo, 0);
  EXPECT_EQ(f.main->m_arenaObjects[0], objects[0]);
  EXPECT_EQ(f.main->m_arenaObjects[1], objects[1]);
  EXPECT_EQ(f.main->m_arenaObjects[2], objects[3]);
  EXPECT_EQ(f.main->m_arenaObjects[3], nullptr);
  // The misnamed object is neither taken nor moved.
  EXPECT_FLOAT_EQ(objects[2]->m_pos.y, 50.0f);
  for (int32_t s = 0; s < 3; ++s) {
    const Vec4 p = f.main->m_arenaObjects[s]->m_pos;
    const float r = std::hypot(p.x - arena.x, p.y - arena.y);
    EXPECT_GE(r, 10.0f - 1e-3f);
    EXPECT_LE(r, 45.0f + 1e-3f);
    for (int32_t e = 0; e < s; ++e) {
      const Vec4 q = f.main->m_arenaObjects[e]->m_pos;
      EXPECT_FALSE(std::fabs(p.x - q.x) < 5.0f && std::fabs(p.y - q.y) < 5.0f) << s << " on " << e;
    }
  }
  f.main->m_anim[0].script.processNo = 1000;
  f.main->AITick();
  for (int32_t s : {0, 1, 3}) EXPECT_TRUE(objects[static_cast<size_t>(s)]->Started("ANI_APPEAR")) << s;
  EXPECT_FALSE(objects[2]->Started("ANI_APPEAR"));
  EXPECT_EQ(f.main->m_anim[0].script.processNo, 1000);
  // Once the attack is over, an object back in its wait motion is parked at the arena point.
  f.main->m_anim[0].script.processNo = 0;
  f.main->Showing("ANI_WAIT");
  objects[1]->Showing("ANI_WAIT");
  f.main->AITick();
  EXPECT_EQ(f.main->m_arenaObjects[1], nullptr);
  EXPECT_EQ(f.main->m_arenaObjects[0], objects[0]);
  EXPECT_TRUE(objects[1]->m_flags & kCharFlagParked);
  EXPECT_FLOAT_EQ(objects[1]->m_pos.x, arena.x);
}

TEST(B005, RingEffectSpawnsAtTheArenaAndItsVoicePlaysOnce) {
  Fixture f;
  static std::vector<int32_t>* voices = nullptr;  // test-only: the recorder's list
  std::vector<int32_t> heard;
  voices = &heard;
  MonsterServices& s = GetMonsterArea().services;
  s.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t { return d->effectId == 190000 ? 77u : 0u; };
  s.playActVoice = [](int32_t id, bool, int32_t) {
    voices->push_back(id);
    return true;
  };
  f.main->m_anim[0].script.processNo = 1200;
  f.main->AITick();
  EXPECT_EQ(f.main->m_ringEffect, 77u);
  EXPECT_EQ(f.main->m_anim[0].script.processNo, 0);
  EXPECT_TRUE(heard.empty());
  f.hero->m_hit.caughtBy.store(77u);
  f.main->AITick();
  f.main->AITick();
  EXPECT_EQ(heard, std::vector<int32_t>{91});
  voices = nullptr;
}

// ---- Camera ----

TEST(B005, CameraFramingFollowsTheLeadersDistance) {
  Fixture f;
  struct Step {
    float dist;
    int32_t near;
    float distance, pitch, height;
  };
  const Step steps[] = {{10.0f, 1, 12.0f, -10.0f, 1.0f}, {10.5f, 0, 8.0f, 0.0f, 0.0f}, {3.0f, 1, 12.0f, -10.0f, 1.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dist);
    f.hero->SetPos(0.0f, -s.dist, 0.0f);
    f.main->UpdateCamera();
    EXPECT_EQ(f.main->m_cameraNear, s.near);
    EXPECT_FLOAT_EQ(f.main->m_cameraPreset.distance, s.distance);
    EXPECT_FLOAT_EQ(f.main->m_cameraPreset.fov, 60.0f);
    EXPECT_FLOAT_EQ(f.main->m_cameraPreset.pitch, s.pitch);
    EXPECT_FLOAT_EQ(f.main->m_cameraPreset.height, s.height);
  }
  // No change: no new move.
  f.main->m_cameraPreset.distance = -1.0f;
  f.main->UpdateCamera();
  EXPECT_FLOAT_EQ(f.main->m_cameraPreset.distance, -1.0f);
}

// ---- Heads ----

TEST(B005, HeadReactionsAreMirroredIntoTheBody) {
  struct Case {
    const char* what;
    bool onFront;
    int32_t work;
    const char* motion;
  };
  const Case cases[] = {{"front knock-down", true, 52, "ANI_KNOCKDOWN_F"},
                        {"back knock-down", false, 53, "ANI_KNOCKDOWN_F"},
                        {"front hurt", true, 50, "ANI_DAMAGE_F"},
                        {"back hurt", false, 51, "ANI_DAMAGE_F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Aim(20, 0);
    Body<CMonsB005A>* fr = f.front;
    CCharMgr* head = c.onFront ? static_cast<CCharMgr*>(fr) : static_cast<CCharMgr*>(f.back);
    MSetWorkInt(head, c.work, 1);
    f.main->AITick();
    EXPECT_TRUE(f.main->Started(c.motion));
    EXPECT_TRUE(c.onFront ? f.front->Started(c.motion) : f.back->Started(c.motion));
    EXPECT_EQ(MGetWorkInt(head, c.work), 0);
  }
}

TEST(B005, HeadSwoonStartsOnTheBodyAndItsEndPlaysOnTheLayerSlots) {
  Fixture f;
  f.Aim(20, 0);
  f.front->m_stunTime = 100.0f;
  f.main->AITick();
  EXPECT_TRUE(f.main->Started("ANI_SWOON_S"));
  f.front->m_stunTime = 0.0f;
  MSetWorkInt(f.main, 48, 1);
  f.main->AITick();
  EXPECT_TRUE(f.main->Started("6:SUB_SWOON_E"));
  EXPECT_TRUE(f.front->Started("6:SUB_SWOON_E"));
  EXPECT_EQ(MGetWorkInt(f.main, 48), 0);
  // The back head's end plays on slot 7.
  f.back->m_stunTime = 0.0f;
  MSetWorkInt(f.main, 49, 1);
  f.main->AITick();
  EXPECT_TRUE(f.back->Started("7:SUB_SWOON_E_B"));
}

TEST(B005, HeadLookModes) {
  struct Case {
    const char* what;
    bool back, target;
    float dist, degrees;
    int32_t mode;
  };
  // Start value 1 shows where a rule leaves the mode unchanged.
  const Case cases[] = {
      {"front, watched side, near", false, true, 9, 0, 2},
      {"front, watched side, middle", false, true, 11, 0, 1},
      {"front, watched side, far", false, true, 13, 0, 0},
      {"front, other side, very near", false, true, 4, 180, 2},
      {"front, other side", false, true, 8, 180, 1},
      {"back, with target, 11 units", true, true, 11, 180, 2},
      {"back, with target, 13 units", true, true, 13, 180, 1},
      {"back, with target, far", true, true, 16, 180, 0},
      {"back, no target, 11 units", true, false, 11, 180, 1},
      {"back, no target, 9 units", true, false, 9, 180, 2},
      {"back, other side, very near", true, true, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Aim(c.dist, c.degrees, c.target);
    CMonsB005Head* head = c.back ? static_cast<CMonsB005Head*>(f.back) : static_cast<CMonsB005Head*>(f.front);
    if (c.back) f.back->Showing("ANI_WAIT");
    else f.front->Showing("ANI_WAIT");
    MSetWorkInt(head, kMLookModeWork, 1);
    head->UpdateLookMode();
    EXPECT_EQ(MGetWorkInt(head, kMLookModeWork), c.mode);
  }
  {
    SCOPED_TRACE("out or swooning: released; another motion: released; the front swoon pitches");
    Fixture f;
    f.Aim(13, 0);
    f.front->Showing("ANI_WAIT");
    MSetWorkInt(f.front, 46, 1);
    f.front->UpdateLookMode();
    EXPECT_EQ(MGetWorkInt(f.front, kMLookModeWork), 2);
    f.back->Showing("ANI_ATK1");
    f.back->UpdateLookMode();
    EXPECT_EQ(MGetWorkInt(f.back, kMLookModeWork), 2);
    f.front->m_stunTime = 5.0f;
    f.front->UpdateLookMode();
    EXPECT_EQ(MGetWorkInt(f.front, kMLookModeWork), 3);
  }
}

TEST(B005, HeadOutOfHpLeavesTheTargetsAndPassesTheLockOn) {
  for (bool parentAlive : {true, false}) {
    SCOPED_TRACE(parentAlive ? "body alive: to the other head" : "body dead: lock-on cleared");
    Fixture f;
    f.main->m_baseHp = parentAlive ? kMaxHp : 0.0f;
    f.front->m_baseHp = 0.0f;
    f.w.scene()->lockOnTarget = f.front;
    f.front->AITick();
    EXPECT_EQ(f.front->m_flags & 0x2208u, 0x2208u);
    EXPECT_EQ(f.w.scene()->lockOnTarget, parentAlive ? static_cast<SceneObject*>(f.back) : nullptr);
  }
}

TEST(B005, HeadWithoutParentDoesNothingInItsAiAndDeath) {
  Fixture f;
  f.front->m_owner = nullptr;
  f.front->m_baseHp = 0.0f;
  MoveCommandOf(f.main) = 12;
  MoveCommandOf(f.front) = 0;
  const uint32_t flags = f.front->m_flags;
  f.front->AITick();
  f.front->Die();
  EXPECT_EQ(MoveCommandOf(f.front), 0);
  EXPECT_EQ(f.front->m_flags, flags);
  EXPECT_EQ(f.front->m_deathStarted, 0);
  EXPECT_FALSE(f.main->Started("ANI_DEAD"));
  f.front->PostStep();
}

TEST(B005, DyingHeadStartsTheCreaturesDeathOnceUnlessMarkedOut) {
  for (bool out : {false, true}) {
    SCOPED_TRACE(out ? "marked out" : "not marked");
    Fixture f;
    if (out) MSetWorkInt(f.back, 47, 1);
    f.back->m_baseHp = 0.0f;
    f.back->Die();
    f.back->Die();
    EXPECT_EQ(f.back->m_flags & 0x2208u, 0x2208u);
    const auto dead = [](const std::vector<std::string>& s) { return std::count(s.begin(), s.end(), "ANI_DEAD"); };
    // The body takes the head's death motion once (the head's own death step may start its own).
    EXPECT_EQ(dead(f.main->started), out ? 0 : 1);
    EXPECT_EQ(f.back->m_deathStarted, out ? 0 : 1);
  }
}

TEST(B005, BackHeadFacingsAreUnchangedByItsLookAt) {
  Fixture f;
  f.w.GiveModel(f.back, {{"Bone_bk_neck1", P(0, 1, 5)},
                         {"Bone_bk_neck2", P(0, 2, 5)},
                         {"Bone_bk_head", P(0, 3, 5)},
                         {"Bone_bk_head_top", P(0, 4, 5)}});
  f.back->SetupAfterLoad();
  f.Aim(10, 180);
  f.back->m_yaw = 1.0f;
  f.back->m_yawTarget = -2.0f;
  f.main->m_yaw = 0.3f;
  for (int32_t mode : {0, 1, 2, 3}) {
    MSetWorkInt(f.back, kMLookModeWork, mode);
    f.back->PostStep();
    EXPECT_FLOAT_EQ(f.back->m_yaw, 1.0f) << mode;
    EXPECT_FLOAT_EQ(f.back->m_yawTarget, -2.0f) << mode;
  }
  EXPECT_NE(f.back->m_headChain[0].node, nullptr);
}

}  // namespace
}  // namespace boss_b005_test
