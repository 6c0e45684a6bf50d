#include "monster/boss_b150.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "libmisc/tcmemmgr.h"
#include "monster/monster_area.h"
#include "support/chara_fixture.h"
#include "support/map_world.h"
#include "support/monster_world.h"

namespace boss_b150_test {
namespace {

using mapworld::P;
using mapworld::Quad;

// The motions of the test set, as ids: index + 1.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {"ANI_WAIT", "ANI_RUN",  "ANI_WALK", "ANI_ATK1",  "ANI_ATK2",
                                                 "ANI_ATK3", "ANI_ATK4", "ANI_ATK10", "ANI_ATK11", "ANI_ATK12",
                                                 "ANI_ATK13"};
  return names;
}

int32_t Id(const char* name) {
  for (size_t i = 0; i < Names().size(); ++i)
    if (name && Names()[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// The boss with its motion starts recorded by name.
class Boss : public CMonsB150 {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t RequestMainMotion(int32_t id, int32_t, int32_t) override {
    return Play(id >= 1 && id <= static_cast<int32_t>(Names().size()) ? Names()[id - 1].c_str() : "?");
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    motions.emplace_back(name);
    m_anim[0].currentMotion = Id(name);
    return 1;
  }
  std::vector<std::string> motions;
};

struct Deleter {
  void operator()(Boss* b) const {
    CharAtariRemoveOwner(b);
    delete b;
  }
};

class World : public monworld::World {
 public:
  World() { GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return Id(name); }; }
  ~World() { boss_.reset(); }

  // The boss at the origin facing -y (yaw 0), AI started, 1000 HP at the given fraction, radius 2.
  Boss* AddBoss(const char* name = "b150", float hpFraction = 1.0f) {
    boss_.reset(new Boss());
    Boss* b = boss_.get();
    TCMemMgr::Add(&GamePool(kPoolArgBs), b);
    std::snprintf(b->m_name, sizeof b->m_name, "%s", name);
    b->m_kind = 4;
    b->m_registered = 1;
    const Vec4 origin = P(0, 0, 0);
    b->SetPosV(&origin);
    b->m_frameFactor = 1.0f;
    b->m_baseMaxHp = 1000.0f;
    b->m_baseHp = 1000.0f * hpFraction;
    b->m_onGround = 1;
    b->m_radius = 2.0f;
    b->m_footHeight = 0.5f;
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    b->SetupAfterLoad();
    b->m_ani.wait = Id("ANI_WAIT");
    b->m_ani.run = Id("ANI_RUN");
    b->m_ani.walk = Id("ANI_WALK");
    b->m_mon.waitTime = 0.0f;
    CharAtariAdd(b, &bodyNode_, 0x201u);
    return b;
  }

  // The target geometry the behaviour step keeps (bearing 0 straight ahead).
  static void Aim(CCharMgr* boss, CCharMgr* target) {
    boss->m_target = target;
    if (!target) {
      boss->m_refDistXY2 = boss->m_refDist2 = boss->m_refBearing = 0.0f;
      return;
    }
    const Vec4& t = *target->GetPos();
    const Vec4& p = boss->m_pos;
    boss->m_toRef = Vec4{t.x - p.x, t.y - p.y, t.z - p.z, 0.0f};
    boss->m_refDistXY2 = boss->m_toRef.x * boss->m_toRef.x + boss->m_toRef.y * boss->m_toRef.y;
    boss->m_refDist2 = boss->m_refDistXY2 + boss->m_toRef.z * boss->m_toRef.z;
    float a = std::atan2(boss->m_toRef.x, boss->m_toRef.y) + 3.1415927f - boss->GetYaw();
    while (a > 3.1415927f) a -= 6.2831853f;
    while (a <= -3.1415927f) a += 6.2831853f;
    boss->m_refBearing = a;
  }

  // A wall across the ground plane, 45 units tall, facing the origin.
  void WallAcrossY(float y) {
    AddMapMesh("CM_y", Quad(P(-40, y, -5), P(40, y, -5), P(40, y, 40), P(-40, y, 40), P(0, y > 0 ? -1.0f : 1.0f, 0)));
  }
  void WallAcrossX(float x) {
    AddMapMesh("CM_x", Quad(P(x, -40, -5), P(x, 40, -5), P(x, 40, 40), P(x, -40, 40), P(x > 0 ? -1.0f : 1.0f, 0, 0)));
  }

 private:
  chara_fixture::PoolScope pool_;
  CNode bodyNode_;
  std::unique_ptr<Boss, Deleter> boss_;
};

// The id text exists only for a character with a status row (after the world, which resets the
// monster area).
struct StatusRows {
  StatusRows() {
    GetMonsterArea().services.findStatusRecord = [](const char* name) -> const void* { return name; };
  }
  ~StatusRows() { GetMonsterArea().services.findStatusRecord = nullptr; }
};

std::string Eligible(const Boss* b) {
  std::string s;
  for (int32_t i = 0; i < kB150Actions; ++i) s += b->m_actions.enabled[i] ? '1' : '0';
  return s;
}

// Eligibility against HP stage, target distance and bearing, walls and the previous action.
TEST(BossB150, EligibilityTable) {
  enum Wall { kNone, kAhead, kBehind, kLeft, kRight };
  struct Case {
    const char* what;
    float hp;        // fraction of max HP
    bool target;
    Vec4 at;         // the target (the boss stands at the origin facing -y)
    Wall wall;
    int32_t previous;
    const char* eligible;  // one character per action 0..9
  };
  const Case cases[] = {
      {"full HP, no target: the forward hop only", 1.0f, false, P(0, 0, 0), kNone, 0, "0100000000"},
      {"target 6 ahead: 6, 7 and 8", 1.0f, true, P(0, -6, 0), kNone, 0, "0100001110"},
      {"target 4.5 ahead: 8 drops out", 1.0f, true, P(0, -4.5f, 0), kNone, 0, "0100001100"},
      {"target 18 ahead: 6 only", 1.0f, true, P(0, -18, 0), kNone, 0, "0100001000"},
      {"target 18.9 ahead is out of reach", 1.0f, true, P(0, -18.9f, 0), kNone, 0, "0100000000"},
      {"target 5 to the side: 7 only", 1.0f, true, P(5, 0, 0), kNone, 0, "0100000100"},
      {"exactly 3/4 HP keeps stage 0", 0.75f, false, P(0, 0, 0), kNone, 0, "0100000000"},
      {"below 3/4 HP: all four hops", 0.74f, false, P(0, 0, 0), kNone, 0, "0111100000"},
      {"previous forward hop", 0.74f, false, P(0, 0, 0), kNone, 1, "0011100000"},
      {"previous side hop", 0.74f, false, P(0, 0, 0), kNone, 3, "0110100000"},
      {"wall ahead", 0.74f, false, P(0, 0, 0), kAhead, 0, "0011100000"},
      {"wall behind", 0.74f, false, P(0, 0, 0), kBehind, 0, "0101100000"},
      {"wall on the +90 side", 0.74f, false, P(0, 0, 0), kLeft, 0, "0110100000"},
      {"wall on the -90 side", 0.74f, false, P(0, 0, 0), kRight, 0, "0111000000"},
      {"stage 1, target behind: no rear attack", 0.6f, true, P(0, 8, 0), kNone, 0, "0111100000"},
      {"stage 2, target behind: rear attack", 0.4f, true, P(0, 8, 0), kNone, 0, "0111100001"},
      {"stage 2, target at 90 degrees is not behind", 0.4f, true, P(8, 0, 0), kNone, 0, "0111100000"},
      {"stage 2, wall ahead blocks the rear attack", 0.4f, true, P(0, 8, 0), kAhead, 0, "0011100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Boss* b = w.AddBoss("b150", c.hp);
    // Facing -y: behind is +y, the +90 hop goes to -x, the -90 hop to +x.
    if (c.wall == kAhead) w.WallAcrossY(-10);
    if (c.wall == kBehind) w.WallAcrossY(10);
    if (c.wall == kLeft) w.WallAcrossX(-10);
    if (c.wall == kRight) w.WallAcrossX(10);
    CCharMgr* t = c.target ? w.AddMember(0, 0, c.at) : nullptr;
    World::Aim(b, t);
    b->AITick();  // the HP stage
    b->m_currentAction = c.previous;
    b->Think();
    EXPECT_EQ(Eligible(b), c.eligible);
    EXPECT_EQ(b->m_previousAction, c.previous);
  }
}

// Forced and queued actions start their motion with their move time; nothing eligible stands
// still for the plain class (the move of action 5).
TEST(BossB150, ForcedQueuedAndFallbackChoices) {
  struct Case {
    const char* what;
    int32_t forced, queued;
    const char* motion;
    float moveTime;
  };
  const Case cases[] = {
      {"forced ATK2", 7, -1, "ANI_ATK2", 30.0f},
      {"forced back hop", 2, -1, "ANI_ATK11", 20.0f},
      {"queued rear attack", -1, 9, "ANI_ATK4", 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Boss* b = w.AddBoss();
    b->m_forcedAction = c.forced;
    if (c.queued >= 0) {
      b->m_actionQueue[0] = c.queued;
      b->m_actionQueueCount = 1;
    }
    b->Think();
    EXPECT_EQ(b->motions, (std::vector<std::string>{c.motion}));
    EXPECT_EQ(MoveCommandOf(b), 1);
    EXPECT_FLOAT_EQ(MoveTimeOf(b), c.moveTime);
  }
  // Nothing eligible (the forward hop was the last choice): the plain class moves (kind 133).
  World w;
  Boss* b = w.AddBoss();
  b->m_currentAction = 1;
  b->Think();
  EXPECT_EQ(b->m_currentAction, 0);
  EXPECT_TRUE(b->motions.empty());
  EXPECT_EQ(b->m_ms.actKind, 133);
}

// Hops whose probes hit never come, and no hop follows itself.
TEST(BossB150, HopsNeverRepeatThePreviousOne) {
  World w;
  Boss* b = w.AddBoss("b150", 0.6f);
  w.WallAcrossX(-10);  // closes the +90 hop
  b->AITick();
  int32_t seen[kB150Actions] = {};
  for (int32_t i = 0; i < 60; ++i) {
    const int32_t before = b->m_currentAction;
    for (float& cd : b->m_actions.cooldown) cd = 0.0f;
    b->Think();
    const int32_t now = b->m_currentAction;
    ASSERT_TRUE(now == 1 || now == 2 || now == 4) << now;
    EXPECT_NE(now, before);
    ++seen[now];
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[4], 0);
}

// The close attack repeats once per HP stage, only with ThinkWait exactly 0 right after it was
// chosen and the target still in front within reach; the count resets after another action.
TEST(BossB150, CloseAttackRepeat) {
  struct Case {
    const char* what;
    float hp, waitTime;
    Vec4 at;
    int32_t repeats;  // forced repeats over three steps
  };
  const Case cases[] = {
      {"stage 0 never repeats", 1.0f, 0.0f, P(0, -6, 0), 0},
      {"stage 1 repeats once", 0.6f, 0.0f, P(0, -6, 0), 1},
      {"stage 2 repeats twice", 0.4f, 0.0f, P(0, -6, 0), 2},
      {"ThinkWait not exactly 0", 0.4f, 0.001f, P(0, -6, 0), 0},
      {"target out of reach", 0.4f, 0.0f, P(0, -19, 0), 0},
      {"target off to the side", 0.4f, 0.0f, P(6, -6, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Boss* b = w.AddBoss("b150", c.hp);
    World::Aim(b, w.AddMember(0, 0, c.at));
    b->m_currentAction = 6;
    int32_t repeats = 0;
    for (int32_t step = 0; step < 3; ++step) {
      b->m_forcedAction = -1;
      b->m_mon.waitTime = c.waitTime;
      b->AITick();
      if (b->m_forcedAction == 6) ++repeats;
    }
    EXPECT_EQ(repeats, c.repeats);
    EXPECT_EQ(b->m_repeatCount, c.repeats);
  }
  // Another action ends the run: the count starts again.
  World w;
  Boss* b = w.AddBoss("b150", 0.6f);
  World::Aim(b, w.AddMember(0, 0, P(0, -6, 0)));
  b->m_currentAction = 6;
  b->AITick();
  EXPECT_EQ(b->m_repeatCount, 1);
  b->m_currentAction = 7;
  b->AITick();
  EXPECT_EQ(b->m_repeatCount, 0);
}

// The "b150_a" variant leaves the engagement for mode 2 when the target is far or hidden; the
// plain class (and a name without a status row) is put into mode 5.
TEST(BossB150, VariantDisengages) {
  struct Case {
    const char* what;
    const char* name;
    Vec4 at;
    bool wall;
    int32_t mode, expected;
  };
  const Case cases[] = {
      {"plain class", "b150", P(0, -40, 0), false, 4, 5},
      {"variant, target near and seen", "B150_A01", P(0, -10, 0), false, 4, 4},
      {"variant, target beyond 30", "b150_a01", P(0, -31, 0), false, 4, 2},
      {"variant, target hidden by a wall", "b150_a01", P(0, -20, 0), true, 4, 2},
      {"variant in mode 3 stays", "b150_a01", P(0, -40, 0), false, 3, 3},
      {"variant-like name without a row", nullptr, P(0, -40, 0), false, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    StatusRows rows;
    if (!c.name) GetMonsterArea().services.findStatusRecord = [](const char*) -> const void* { return nullptr; };
    Boss* b = w.AddBoss(c.name ? c.name : "b150_a01");
    if (c.wall) w.WallAcrossY(-10);
    World::Aim(b, w.AddMember(0, 0, c.at));
    b->m_kind = 4 | 8;  // ends the character's own step at once
    b->m_ms.settings.ownAi = 1;
    b->m_aiState = c.mode;
    b->Behave();
    EXPECT_EQ(b->m_aiState, c.expected);
  }
}

// With nothing eligible the variant moves only within 30 units and leaves the engagement when
// the map hides the target.
TEST(BossB150, VariantFallbackChoice) {
  struct Case {
    const char* what;
    Vec4 at;
    bool wall;
    int32_t actKind, mode;
  };
  const Case cases[] = {
      {"near: moves", P(0, -29, 0), false, 133, 6},
      {"far: stands", P(0, -31, 0), false, 134, 6},
      {"hidden: moves and disengages", P(0, -25, 0), true, 133, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    StatusRows rows;
    Boss* b = w.AddBoss("b150_a01");
    if (c.wall) w.WallAcrossY(-22);
    World::Aim(b, w.AddMember(0, 0, c.at));
    b->m_currentAction = 1;  // the forward hop cannot follow itself
    b->Think();
    EXPECT_EQ(b->m_currentAction, 0);
    EXPECT_EQ(b->m_ms.actKind, c.actKind);
    EXPECT_EQ(b->m_aiState, c.mode);
  }
}

// A running interception holds the boss in its wait motion, except in a stage of kind 9; a boss
// below 1 HP holds without the motion.
TEST(BossB150, HoldsDuringWaveDefence) {
  World w;
  Boss* b = w.AddBoss();
  b->m_mon.aiStarted = 0;
  w.StartWave(2);
  EXPECT_EQ(b->Behave(), 1);
  EXPECT_EQ(b->motions, (std::vector<std::string>{"ANI_WAIT"}));
  EXPECT_EQ(b->m_mon.aiStarted, 0);
  b->motions.clear();
  b->m_baseHp = 0.5f;
  EXPECT_EQ(b->Behave(), 1);
  EXPECT_TRUE(b->motions.empty());
  b->m_baseHp = 1000.0f;
  w.StartWave(9);
  EXPECT_EQ(b->Behave(), 0);  // the AI starts
  EXPECT_EQ(b->m_mon.aiStarted, 1);
  EXPECT_TRUE(b->motions.empty());
}

// The variant's hit shapes go off on the first death step only.
TEST(BossB150, VariantDeathClearsHitShapes) {
  for (const char* name : {"b150", "b150_a01"}) {
    SCOPED_TRACE(name);
    World w;
    StatusRows rows;
    Boss* b = w.AddBoss(name);
    b->m_dyingTime = 0.0f;
    b->Die();
    uint32_t flags = 0;
    for (int32_t i = 0; i < CharAtariCount(); ++i)
      if (CharAtariAt(i)->owner == b) flags = CharAtariAt(i)->flags;
    EXPECT_EQ(flags & 0x201u, std::string(name) == "b150" ? 0x201u : 0u);
  }
}

}  // namespace
}  // namespace boss_b150_test
