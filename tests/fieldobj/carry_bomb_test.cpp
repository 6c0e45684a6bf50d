// The carried bomb: the tug-of-war balance, its speed factor, the point along the rail, the
// end-push report, the time counters, and a bomb without maximum HP or with a rail of no length.
#include <gtest/gtest.h>

#include <cmath>

#include "fieldobj/carry_bomb.h"
#include "game/game_scene.h"
#include "libmisc/scriptvalue.h"
#include "model/node_anim.h"
#include "support/player_world.h"

namespace carry_bomb_test {
namespace {

int32_t Work(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  c->GetChrWork(&v, code);
  return v.i;
}

struct Rig {
  playerworld::World w;
  CCharMgr monster, member;
  CItcObj_CarryBomb bomb;
  CKeyFrame keys[3];
  CKeyTrack rail;
  explicit Rig(float maxHp = 100.0f) {
    monster.m_kind = 4;
    member.m_kind = 1;
    bomb.m_kind = 2;
    bomb.m_baseMaxHp = maxHp;
    bomb.m_baseHp = maxHp;
    keys[0].value = Vec4{0, 0, 0, 0};
    keys[1].value = Vec4{10, 0, 0, 0};
    keys[2].value = Vec4{10, 5, 0, 0};
    rail.keys = keys;
    rail.count = 3;
    w.scene()->baseStep = 1.0f;
  }
  ~Rig() { rail.keys = nullptr; }
};

TEST(CarryBomb, BalanceOfTheTugOfWar) {
  const struct {
    bool byMonster;
    float before, amount, after;
  } cases[] = {
      {true, 50, -10, 5},      // 0.5 M: k = 4.5, moves 45
      {true, -50, -10, -60},   // against no lean: k = 1
      {false, -50, -10, -30},  // -0.5 M: k = 2, moves 20
      {false, 50, 10, 60},     // repairs push the same way as hits
  };
  for (const auto& c : cases) {
    Rig r;
    r.bomb.m_balance = c.before;
    r.bomb.AddHPWith(c.amount, 0, c.byMonster ? &r.monster : &r.member);
    EXPECT_FLOAT_EQ(r.bomb.m_balance, c.after) << c.before;
    EXPECT_EQ(ShownHp(&r.bomb), 100.0f) << "the bomb never loses HP";
  }
}

TEST(CarryBomb, APushPastAnEndIsReportedOnce) {
  Rig r;
  r.bomb.m_balance = 95.0f;
  r.bomb.AddHPWith(-10, 0, &r.member);
  EXPECT_EQ(r.bomb.m_balance, 100.0f);
  EXPECT_EQ(Work(&r.bomb, kChrWorkIntRegs + 1), 1);
  r.bomb.AddHPWith(-10, 0, &r.monster);
  EXPECT_EQ(Work(&r.bomb, kChrWorkIntRegs + 1), 0);
  r.bomb.AddHPWith(-10, 0, nullptr);
  EXPECT_FLOAT_EQ(r.bomb.m_balance, 20.0f) << "no attacker: only the HP is refilled";
}

TEST(CarryBomb, SpeedFactor) {
  const struct {
    float balance, factor;
  } cases[] = {{5, 0}, {-5, -0.375f}, {10, 0}, {50, 1}, {30, 0.5f}, {-100, -1}, {0, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(BombSpeedFactor(c.balance, 100.0f), c.factor) << c.balance;
  EXPECT_EQ(BombSpeedFactor(-5.0f, 0.0f), 0.0f);
}

TEST(CarryBomb, RailPointAlongThePolyline) {
  Rig r;
  EXPECT_EQ(RailPoint(&r.bomb, 0.5f).x, -100000.0f) << "no rail";
  r.bomb.SetRail(&r.rail);
  EXPECT_EQ(r.bomb.m_railLength, 15.0f);
  const struct {
    float t, x, y;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {0.2f, 3, 0}, {2.0f / 3.0f, 10, 0}, {0.8f, 10, 2}, {1, 10, 5}, {7, 10, 5}};
  for (const auto& c : cases) {
    const Vec4 p = RailPoint(&r.bomb, c.t);
    EXPECT_NEAR(p.x, c.x, 1e-4f) << c.t;
    EXPECT_NEAR(p.y, c.y, 1e-4f) << c.t;
  }
}

TEST(CarryBomb, MovesAndCountsItsTimes) {
  Rig r;
  r.bomb.SetRail(&r.rail);
  r.bomb.m_moveSpeed = 30.0f;  // one unit per frame at full speed
  r.bomb.m_balance = 50.0f;
  r.bomb.m_progress = 0.2f;
  r.bomb.Update(0, 0, 1);
  EXPECT_NEAR(r.bomb.m_progress, 0.2f + 1.0f / 15.0f, 1e-5f);
  EXPECT_EQ(Work(&r.bomb, kChrWorkIntRegs), 1);
  EXPECT_EQ(r.bomb.m_forwardA, 1.0f);
  r.bomb.m_balance = -5.0f;
  r.bomb.Update(0, 0, 1);
  EXPECT_EQ(Work(&r.bomb, kChrWorkIntRegs), 2) << "turned back";
  EXPECT_EQ(r.bomb.m_backwardB, 1.0f);
  // Out of play exactly half-way counts backward time.
  r.bomb.m_flags |= 0x100000u;
  r.bomb.m_progress = 0.5f;
  r.bomb.Update(0, 0, 1);
  EXPECT_EQ(r.bomb.m_backwardA, 2.0f);
  EXPECT_EQ(r.bomb.m_forwardA, 1.0f);
}

TEST(CarryBomb, NoMaximumHpOrNoRailLengthChangesNothing) {
  {
    Rig r(0.0f);
    r.bomb.SetRail(&r.rail);
    r.bomb.m_balance = 0.0f;
    r.bomb.AddHPWith(-10, 0, &r.monster);
    r.bomb.AddHPWith(-10, 0, &r.member);
    EXPECT_EQ(r.bomb.m_balance, 0.0f);
    r.bomb.m_progress = 0.3f;
    r.bomb.Update(0, 0, 1);
    EXPECT_EQ(r.bomb.m_progress, 0.3f);
    EXPECT_EQ(r.bomb.m_speed, 0.0f);
  }
  Rig r;
  r.keys[1].value = r.keys[2].value = Vec4{};
  r.bomb.SetRail(&r.rail);
  EXPECT_EQ(r.bomb.m_railLength, 0.0f);
  r.bomb.m_moveSpeed = 30.0f;
  r.bomb.m_balance = 100.0f;
  r.bomb.m_progress = 0.3f;
  r.bomb.Update(0, 0, 1);
  EXPECT_EQ(r.bomb.m_progress, 0.3f);
  EXPECT_FALSE(std::isnan(r.bomb.m_pos.x));
}

}  // namespace
}  // namespace carry_bomb_test
