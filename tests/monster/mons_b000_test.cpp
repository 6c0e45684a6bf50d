#include "monster/mons_b000.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/boss_fixture.h"
#include "chara/char_flags.h"
#include "support/monster_world.h"

namespace mons_b000_test {
namespace {

using namespace BOSS_B000;
using bossfix::Recording;
using bossfix::Tree;
using monworld::P;

using Boss = Recording<CMonsB000>;
using Wall = Recording<CCharMgr>;

// A wall model: its root and one collision box 4 wide (x), 1 deep (y) and 4 high, standing on
// the wall's position. The test moves the box's world matrix with the wall.
struct WallModel {
  WallModel() : tree("wall") { box = tree.Add("CA_box", P(0, 0, 0), P(-2, -0.5f, 0), P(2, 0.5f, 4)); }
  Tree tree;
  CNode* box;
};

class B000 : public testing::Test {
 protected:
  void SetUp() override {
    boss_ = Add<Boss>(4, P(0, 0, 0));
    std::snprintf(boss_->m_name, sizeof boss_->m_name, "b000");
    bossModel_ = std::make_unique<Tree>("b000");
    bossModel_->Add("Bone_neck1", P(0, -3, 6));
    bossModel_->Add("Bone_head", P(0, -5, 6));
    bossModel_->Add("Bone_jaw_top", P(0, -6, 6));
    bossModel_->Add("Bone_jaw", P(0, -6, 5));
    boss_->m_model = &bossModel_->root;
    boss_->m_baseMaxHp = boss_->m_baseHp = 1000.0f;
  }
  void TearDown() override {
    for (CCharMgr* c : chars_) {
      c->m_model = nullptr;
      delete c;
    }
  }

  template <class T>
  T* Add(int32_t kind, Vec4 pos) {
    T* c = new T();
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    chars_.push_back(c);
    c->m_kind = kind;
    c->m_registered = 1;
    c->SetPosV(&pos);
    c->m_frameFactor = 1.0f;
    return c;
  }

  // n walls named after the boss, far away, with one more character of another name.
  void AddWalls(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      Wall* w = Add<Wall>(8, P(100.0f + 10.0f * i, 0, 0));
      std::snprintf(w->m_name, sizeof w->m_name, "b000wall%02d", i);
      wallModels_.push_back(std::make_unique<WallModel>());
      w->m_model = &wallModels_.back()->tree.root;
      walls_.push_back(w);
    }
    Wall* other = Add<Wall>(8, P(0, 0, 0));
    std::snprintf(other->m_name, sizeof other->m_name, "b001wall00");
    other->m_model = &otherModel_.tree.root;
  }

  // The matrix step of the walls: their boxes follow their positions.
  void PlaceBoxes() {
    for (size_t i = 0; i < walls_.size(); ++i) {
      Matrix44& m = wallModels_[i]->box->m_worldmatrix;
      m.m[12] = walls_[i]->m_pos.x, m.m[13] = walls_[i]->m_pos.y, m.m[14] = walls_[i]->m_pos.z;
    }
  }

  void Start(int32_t level) {
    BeginMonsterAI(boss_, 1);
    boss_->m_difficultyLevel = boss_->m_levelSigned = level;
    boss_->m_levelNonNeg = level < 0 ? 0 : level;
    boss_->m_levelClamped = level < 0 ? 0 : level;
  }

  int32_t Standing() const {
    int32_t n = 0;
    for (Wall* w : walls_) n += (w->m_flags & kCharFlagHidden) == 0;
    return n;
  }

  // The facing of each standing wall relative to the boss, in raising order.
  std::vector<float> RaisedAngles() const {
    std::vector<float> out;
    for (Wall* w : walls_)
      if ((w->m_flags & kCharFlagHidden) == 0) out.push_back(w->m_yaw - boss_->GetYaw());
    return out;
  }

  monworld::World world_;
  std::vector<CCharMgr*> chars_;
  Boss* boss_ = nullptr;
  std::unique_ptr<Tree> bossModel_;
  std::vector<std::unique_ptr<WallModel>> wallModels_;
  WallModel otherModel_;
  std::vector<Wall*> walls_;
};

// Set-up takes the boss's own walls (prefix "<name>wall") lowered and owned; the other
// character stays alone.
TEST_F(B000, SetupTakesItsOwnWallsLowered) {
  AddWalls(3);
  Start(0);
  EXPECT_EQ(boss_->m_wallCount, 3);
  for (Wall* w : walls_) {
    EXPECT_EQ(w->m_flags & kB000WallDown, kB000WallDown);
    EXPECT_EQ(w->m_owner, boss_);
    EXPECT_EQ(w->Current(), "ANI_DEAD2");
  }
  EXPECT_NE(boss_->m_neck.node, nullptr);
  EXPECT_EQ(boss_->m_neck.next, &boss_->m_head);
  EXPECT_EQ(boss_->m_neck.node->m_overridematrix, &boss_->m_neck.matrix);
  EXPECT_FLOAT_EQ(boss_->m_neck.tiltMin, -6.9813f);
}

// A scripted fight per difficulty: the target stands ahead, "ANI_ATK6" is forced and its raise
// signal comes five frames later, then "ANI_ATK12" is forced and its smash signal knocks every
// wall down; once the walls' motions reach "ANI_DEAD2" they count as lowered again.
TEST_F(B000, WallsRiseAndFallOnTheSignalsByDifficulty) {
  struct Row {
    int32_t level;
    int32_t minWalls, maxWalls;
    float atk6Cooldown;
  };
  const Row rows[] = {{-1, 1, 1, 150.0f}, {0, 2, 2, 45.0f}, {1, 3, 3, 7.0f}, {2, 4, 5, -4.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    TearDown();
    chars_.clear();
    walls_.clear();
    wallModels_.clear();
    SetUp();
    AddWalls(6);
    Start(row.level);
    Wall* target = Add<Wall>(1, P(0, -30, 0));
    boss_->m_ms.actWords[5] = 1;  // walls enabled

    std::vector<std::string> trace;
    for (int32_t frame = 0; frame <= 60; ++frame) {
      bossfix::Aim(boss_, target);
      if (frame == 0 || frame == 20) {
        boss_->m_forcedAction = frame == 0 ? 8 : 10;
        boss_->Think();
        trace.push_back(std::to_string(boss_->m_act.actNo) + ":" + boss_->Current());
      }
      if (frame == 5 || frame == 25) boss_->m_motionSignal = frame == 5 ? 50 : 55;
      if (frame == 40)
        for (Wall* w : walls_)
          if (w->Current() == "ANI_DEAD") w->Play("ANI_DEAD2");
      boss_->AITick();
      PlaceBoxes();

      if (frame == 0) { EXPECT_FLOAT_EQ(boss_->m_act.timer[8], row.atk6Cooldown); }
      if (frame == 5) {
        EXPECT_EQ(boss_->m_motionSignal, 10);
        const std::vector<float> a = RaisedAngles();
        ASSERT_GE(static_cast<int32_t>(a.size()), row.minWalls);
        ASSERT_LE(static_cast<int32_t>(a.size()), row.maxWalls);
        const bool odd = a.size() % 2 == 1;
        size_t k = 0;
        if (odd) { EXPECT_FLOAT_EQ(a[k++], 0.0f); }  // one wall straight ahead
        float last[2] = {0.0f, 0.0f};
        for (size_t side = 0; k < a.size(); ++k, side ^= 1) {
          const float mag = side == 0 ? a[k] : -a[k];
          EXPECT_GT(mag, 0.0f) << "the sides alternate, positive first";
          const float lo = last[side] == 0.0f ? (odd ? 0.34906f : 0.17453f) : last[side] + 0.34906f;
          EXPECT_GE(mag, lo - 1e-5f);
          EXPECT_LE(mag, 1.39626f + 1e-5f);
          last[side] = mag;
        }
        for (Wall* w : walls_)
          if ((w->m_flags & kCharFlagHidden) == 0) {
            EXPECT_EQ(w->Current(), "ANI_APPEAR");
            EXPECT_LE(w->m_pos.z, 0.0f);
            EXPECT_GE(w->m_pos.z, -2.0f);
          }
      }
      if (frame == 25) {
        EXPECT_EQ(boss_->m_motionSignal, 10);
        for (Wall* w : walls_)
          if ((w->m_flags & kCharFlagHidden) == 0) { EXPECT_EQ(w->Current(), "ANI_DEAD"); }
      }
      if (frame == 40) { EXPECT_EQ(Standing(), 0); }
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"8:ANI_ATK6", "10:ANI_ATK12"}));
  }
}

// Smashes knock only what their shapes reach, and a falling wall is not restarted; without a
// known attack playing the signal is only reset.
TEST_F(B000, SmashesKnockOnlyTheWallsTheyReach) {
  AddWalls(3);
  Start(0);
  boss_->B000RaiseWall(P(0, -8, 0), 0.0f);  // ahead
  boss_->B000RaiseWall(P(0, 8, 0), 0.0f);   // behind
  boss_->B000RaiseWall(P(30, 0, 0), 0.0f);  // far to the side
  for (Wall* w : walls_) w->m_pos.z = 0.0f;
  PlaceBoxes();
  ASSERT_EQ(Standing(), 3);

  boss_->Play("ANI_WAIT");
  boss_->m_motionSignal = 55;
  boss_->AITick();
  EXPECT_EQ(boss_->m_motionSignal, 10);
  EXPECT_EQ(walls_[0]->Current(), "ANI_APPEAR");

  boss_->Play("ANI_ATK1");  // 8 ahead, radius 4
  boss_->m_motionSignal = 55;
  boss_->AITick();
  EXPECT_EQ(walls_[0]->Current(), "ANI_DEAD");
  EXPECT_EQ(walls_[1]->Current(), "ANI_APPEAR");
  EXPECT_EQ(walls_[2]->Current(), "ANI_APPEAR");

  const size_t starts = walls_[0]->started.size();
  boss_->Play("ANI_ATK12");  // radius 12 round the boss
  boss_->m_motionSignal = 55;
  boss_->AITick();
  EXPECT_EQ(walls_[0]->started.size(), starts) << "a falling wall is not restarted";
  EXPECT_EQ(walls_[1]->Current(), "ANI_DEAD");
  EXPECT_EQ(walls_[2]->Current(), "ANI_APPEAR");

  // The wall test: inside the box always hits; the sphere must reach it strictly.
  EXPECT_TRUE(boss_->B000WallTest(P(30, 0, 2), 0.01f, false));
  EXPECT_TRUE(boss_->B000WallTest(P(30, -2.4f, 2), 2.0f, false));
  EXPECT_FALSE(boss_->B000WallTest(P(30, -2.5f, 2), 2.0f, false));
}

// With no walls found the signals change nothing but the signal word, and the wall-ahead
// flag stays false.
TEST_F(B000, NoWallsLeaveOnlyTheSignalReset) {
  Start(2);
  EXPECT_EQ(boss_->m_wallCount, 0);
  boss_->Play("ANI_ATK6");
  boss_->m_motionSignal = 50;
  boss_->AITick();
  EXPECT_EQ(boss_->m_motionSignal, 10);
  boss_->m_motionSignal = 20;
  boss_->AITick();
  EXPECT_EQ(boss_->m_motionSignal, 20) << "other values are left alone";
  EXPECT_FALSE(boss_->B000WallTest(P(0, -4, 1), 50.0f, false));
}


// The neck and head follow a party target in battle and let go when the look is switched off;
// the aim point is mirrored about the leader's follow height while a wall stands.
TEST_F(B000, LookAtFollowsAPartyTargetAndAimRisesOverWalls) {
  AddWalls(1);
  Start(0);
  Wall* target = Add<Wall>(1, P(6, -20, 0));
  bossfix::Aim(boss_, target);
  boss_->m_aiState = 6;
  for (int32_t i = 0; i < 30; ++i) boss_->PostStep();
  EXPECT_NE(boss_->m_neck.active, 0);
  EXPECT_GT(boss_->m_neck.blend, 0.5f);
  EXPECT_EQ(boss_->m_neck.node->m_overridematrix, &boss_->m_neck.matrix);
  EXPECT_EQ(boss_->m_head.node->m_overridematrix, &boss_->m_head.matrix);

  boss_->m_ms.actWords[0] = 2;  // look switched off: the chain eases out and detaches
  for (int32_t i = 0; i < 60; ++i) boss_->PostStep();
  EXPECT_EQ(boss_->m_neck.active, 0);
  EXPECT_EQ(boss_->m_neck.node->m_overridematrix, nullptr);

  aiworld::AiChr* leader = world_.AddLeader(P(0, -10, 0));
  leader->m_followPrevZ = 3.0f;
  Vec4 plain{}, raised{};
  boss_->GetAimPoint(&plain);
  boss_->B000RaiseWall(P(0, -8, 0), 0.0f);
  boss_->GetAimPoint(&raised);
  EXPECT_FLOAT_EQ(raised.z, plain.z + 2.0f * (3.0f + 1.5f - plain.z));
}

// Dying, the boss handles the signal of its death motion first: every standing wall falls.
TEST_F(B000, DeathMotionSignalKnocksEveryWall) {
  AddWalls(3);
  Start(0);
  boss_->B000RaiseWall(P(0, -8, 0), 0.0f);
  boss_->B000RaiseWall(P(40, 0, 0), 0.0f);
  boss_->Play("ANI_DEAD");
  boss_->m_motionSignal = 55;
  boss_->m_deathFade = 1.0f;
  boss_->Die();
  EXPECT_EQ(walls_[0]->Current(), "ANI_DEAD");
  EXPECT_EQ(walls_[1]->Current(), "ANI_DEAD");
  EXPECT_EQ(walls_[2]->Current(), "ANI_DEAD2") << "a lowered wall stays down";
  EXPECT_EQ(boss_->m_motionSignal, 10);
}

// A fight with the target far ahead (50 units) and no walls: of the table only the three
// sweeps can be drawn, else the default approach (act kind 133); a map block at the side or
// behind takes the sweeps it stops out of the draw.
class B000Far : public B000 {
 protected:
  void Fight(Vec4 lo, Vec4 hi, const std::vector<int32_t>& allowed, const std::vector<int32_t>& seenAll) {
    if (hi.z > lo.z) world_.AddMapMesh("CA_block", mapworld::Box(lo, hi));
    Start(0);
    Wall* target = Add<Wall>(1, P(0, -50, 0));
    std::vector<int32_t> seen;
    for (int32_t frame = 0; frame < 400; ++frame) {
      bossfix::Aim(boss_, target);
      if (boss_->m_mon.waitTime <= 0.0f) {
        boss_->Think();
        const int32_t n = boss_->m_act.actNo;
        seen.push_back(n);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << n << " at frame " << frame;
        if (n == 0) {
          EXPECT_EQ(boss_->m_ms.actKind, 133);
          EXPECT_EQ(boss_->m_defaultAction, 1);
        }
      }
      boss_->AITick();
      boss_->m_mon.waitTime -= 1.0f;
    }
    for (int32_t n : seenAll) EXPECT_NE(std::find(seen.begin(), seen.end(), n), seen.end()) << n;
  }
};

TEST_F(B000Far, OpenArena) { Fight(P(0, 0, 0), P(0, 0, 0), {0, 11, 12, 13}, {11, 12, 13}); }
TEST_F(B000Far, SideBlocked) { Fight(P(-9, -2, -1), P(-7, 2, 20), {0, 13}, {0, 13}); }
TEST_F(B000Far, RearBlocked) { Fight(P(-2, 7, -1), P(2, 9, 20), {0, 11, 12}, {11, 12}); }

}  // namespace
}  // namespace mons_b000_test
