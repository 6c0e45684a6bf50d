#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "model/node.h"
#include "monster/mons_b002.h"
#include "support/boss_fight.h"
#include "support/capture.h"
#include "support/monster_world.h"

namespace mons_b002_test {
namespace {

using BOSS_B002::CMonsB002;
using monworld::P;

constexpr int32_t kStunLimit = 120;

struct Fight {
  monworld::World w;
  bossfight::Bosses bosses;
  bossfight::Traced<CMonsB002>* boss = nullptr;
  std::vector<CCharMgr*> parts;

  // A boss whose model has `count` parts; the indices in `missing` are parts it lacks.
  Fight(int32_t count, std::set<int32_t> missing) {
    boss = bosses.Add<CMonsB002>(P(0, 0, 0));
    boss->m_stunLimit = kStunLimit;
    LevelStatus s = BaseStatus(boss);
    s.defence = 40.0f;
    StoreBaseStatus(boss, s);
    for (int32_t i = 0; i < count; ++i) {
      CCharMgr* part = missing.count(i) ? nullptr : w.Add(4, P(0, 0, 2));
      if (part) part->m_owner = boss;
      parts.push_back(part);
    }
    bosses.SetParts(boss, parts);
    // The boss's event script puts the six points into play.
    for (int32_t i = 0; i < 6; ++i) boss->m_ms.actWords[2 + i] = 1;
    // A broken point's motion takes it out of play with its first commands.
    boss->onAdvance = [this] {
      const std::string& m = boss->motions.back();
      if (m.rfind("ANI_UNI", 0) == 0) boss->m_ms.actWords[2 + std::stoi(m.substr(7)) - 2] = 0;
    };
  }

  CCharMgr* Point(int32_t i) { return parts[4 + i]; }
  int32_t Exposed() { return boss->ExposedPoint(); }
  // Breaks the exposed point and runs the tick that sees it.
  void BreakExposed() {
    SetCurrentHp(Point(Exposed()), 0.0f);
    boss->WeakPoints();
  }
  // Ticks until a point is exposed again; the count of ticks.
  int32_t WaitForExposure() {
    int32_t ticks = 0;
    while (Exposed() < 0 && ticks < 100) {
      boss->WeakPoints();
      ++ticks;
    }
    return ticks;
  }
};

TEST(B002WeakPoints, ExposeBreakShareTheStunAndRecover) {
  Fight f(10, {});
  f.boss->SetupAfterLoad();
  const int32_t first = f.Exposed();
  ASSERT_GE(first, 0);
  ASSERT_LT(first, 6);
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(BaseStatus(f.Point(i)).defence, i == first ? 0.4f : 160.0f);
    EXPECT_EQ(f.Point(i)->m_subPartByte, i == first ? 1 : 2);
  }

  // An armed hit signal turns into "the exposed point was hit"; other points do not arm it.
  f.boss->m_ms.actWords[10] = 1;
  SetCurrentHp(f.Point((first + 1) % 6), 90.0f);
  f.boss->WeakPoints();
  EXPECT_EQ(f.boss->m_ms.actWords[10], 1);
  SetCurrentHp(f.Point(first), 90.0f);
  f.boss->WeakPoints();
  EXPECT_EQ(f.boss->m_ms.actWords[10], 2);

  // The break: its motion, the pause of 15 and a stun share counted after the motion took the
  // point out of play (1 + 5 points in play: 120 / 6).
  f.BreakExposed();
  EXPECT_EQ(f.boss->motions.back(), "ANI_UNI" + std::to_string(first + 2));
  EXPECT_EQ(f.Exposed(), -1);
  EXPECT_EQ(f.boss->m_prevPoint, first);
  EXPECT_EQ(f.boss->m_stunAccum, 20);
  EXPECT_FLOAT_EQ(f.boss->m_stunTime, 0.0f);
  EXPECT_EQ(f.WaitForExposure(), 14);
  const int32_t second = f.Exposed();
  EXPECT_NE(second, first);
  EXPECT_FLOAT_EQ(BaseStatus(f.Point(second)).defence, 0.4f);
  EXPECT_FLOAT_EQ(BaseStatus(f.Point(first)).defence, 160.0f);

  // Each further break shares what is left of the stun among the points still in play; the
  // last one stuns fully and arms the recovery.
  std::set<int32_t> broken = {first};
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const int32_t e = f.Exposed();
    ASSERT_GE(e, 0);
    EXPECT_EQ(broken.count(e), 0u);
    const int32_t before = f.boss->m_stunAccum;
    f.BreakExposed();
    broken.insert(e);
    const int32_t k = 1 + 6 - static_cast<int32_t>(broken.size());
    EXPECT_EQ(f.boss->m_stunAccum - before, RoundAway(static_cast<double>(kStunLimit - before) / k));
    EXPECT_FLOAT_EQ(f.boss->m_stunTime, 0.0f);
    f.WaitForExposure();
  }
  const int32_t last = f.Exposed();
  ASSERT_GE(last, 0);
  f.BreakExposed();
  EXPECT_EQ(f.boss->m_recovery, 1);
  EXPECT_EQ(f.boss->m_stunAccum, kStunLimit);
  EXPECT_GT(f.boss->m_stunTime, 0.0f);
  // No candidate is left: the exposed point stays unset while the swoon runs.
  for (int32_t t = 0; t < 30; ++t) f.boss->WeakPoints();
  EXPECT_EQ(f.Exposed(), -1);

  // The swoon ends; the scripts put the points back into play; they recover at 3/4 strength.
  for (int32_t i = 0; i < 6; ++i) f.boss->m_ms.actWords[2 + i] = 1;
  f.boss->m_stunTime = 0.0f;
  f.boss->WeakPoints();
  EXPECT_EQ(f.boss->m_recovery, 0);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(f.Point(i)->m_baseMaxHp, 75.0f);
    EXPECT_FLOAT_EQ(ShownHp(f.Point(i)), 75.0f);
  }
  EXPECT_GE(f.Exposed(), 0);
  EXPECT_NE(f.Exposed(), last);
}

TEST(B002WeakPoints, RecoveredMaximumNeverFallsBelowTwo) {
  Fight f(10, {});
  f.boss->SetupAfterLoad();
  for (int32_t i = 0; i < 6; ++i) f.Point(i)->m_baseMaxHp = 2.4f;
  f.boss->m_recovery = 1;
  f.boss->WeakPoints();
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(f.Point(i)->m_baseMaxHp, 2.0f);
}

// Models without some or all of the weak-point parts fight on: nothing reads a missing part,
// the lack is logged once, and the remaining points still break and recover.
TEST(B002WeakPoints, ModelsWithoutWeakPointParts) {
  const struct {
    int32_t count;
    std::set<int32_t> missing;
    bool anyPoint;
  } cases[] = {
      {4, {}, false},                     // parts 0-3 only
      {10, {4, 5, 6, 7, 8, 9}, false},    // the slots exist, the parts do not
      {10, {5, 8}, true},                 // points 1 and 4 lacking
      {0, {}, false},                     // no parts at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count * 100 + static_cast<int32_t>(c.missing.size()));
    Fight f(c.count, c.missing);
    const std::string log = CaptureStdout([&] {
      f.boss->SetupAfterLoad();
      f.boss->SetupAfterLoad();
    });
    size_t lines = 0;
    for (size_t at = log.find("weak-point"); at != std::string::npos; at = log.find("weak-point", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
    if (!c.anyPoint) {
      EXPECT_EQ(f.Exposed(), -1);
      f.boss->m_recovery = 1;
      for (int32_t t = 0; t < 20; ++t) f.boss->WeakPoints();
      EXPECT_EQ(f.boss->m_recovery, 0);
      EXPECT_EQ(f.Exposed(), -1);
      EXPECT_EQ(f.boss->m_stunAccum, 0);
      continue;
    }
    // The four points the model has break in turn; the last break stuns fully.
    for (int32_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      const int32_t e = f.Exposed();
      ASSERT_GE(e, 0);
      ASSERT_NE(f.Point(e), nullptr);
      f.BreakExposed();
      if (n < 3) f.WaitForExposure();
    }
    // Points 1 and 4 are still "in play" by their act words, so the count never reaches one:
    // the last break is a share, and the boss waits with no point to expose.
    EXPECT_EQ(f.Exposed(), -1);
    f.boss->m_recovery = 1;
    for (int32_t i = 0; i < 6; ++i) f.boss->m_ms.actWords[2 + i] = 1;
    f.boss->WeakPoints();
    EXPECT_EQ(f.boss->m_recovery, 0);
    EXPECT_GE(f.Exposed(), 0);
    EXPECT_NE(f.Point(f.Exposed()), nullptr);
  }
}

TEST(B002Think, PhaseGatesTheTableAndLungesQueueOneComboStep) {
  struct Seen {
    std::set<int32_t> actions;
    int32_t lunges = 0;
  };
  const auto run = [](int32_t phase, Vec4 targetPos) {
    Fight f(10, {});
    aiworld::AiChr* leader = f.w.AddLeader(targetPos);
    f.boss->SetupAfterLoad();
    f.boss->m_ms.actWords[0] = phase;
    Seen seen;
    for (int32_t t = 0; t < 200; ++t) {
      bossfight::Aim(f.boss, leader);
      f.boss->m_mon.comboCount = 0;
      f.boss->Think();
      const int32_t r = f.boss->m_act.actNo;
      seen.actions.insert(r);
      if (r >= 1 && r <= 4) {
        ++seen.lunges;
        EXPECT_EQ(f.boss->m_mon.comboCount, 1);
        const MonsterComboStep& step = f.boss->m_mon.combo[0];
        EXPECT_EQ(step.record.actKind, 144);
        const float angle[5] = {0, 0, 90, -90, 180};
        EXPECT_FLOAT_EQ(step.p[1], angle[r]);
        EXPECT_FLOAT_EQ(step.p[4], 100.0f);
        EXPECT_EQ(step.idleModeOverride, 7);
        EXPECT_EQ(step.facingModeOverride, 1);
      }
      if (r >= 5 && r <= 6) {
        EXPECT_EQ(f.boss->m_defaultAction, 9);
      }
      // Every action is an act command or a combo step: the boss thinks again when idle.
      EXPECT_EQ(f.boss->m_mon.waitTime, 0.0f);
    }
    return seen;
  };
  // Phase 0, target 40 units ahead in an open field.
  const Seen p0 = run(0, P(0, -40, 0));
  for (int32_t r : p0.actions) EXPECT_TRUE(r <= 15) << r;
  EXPECT_TRUE(p0.actions.count(1));   // the forward lunge
  EXPECT_FALSE(p0.actions.count(2));  // not to the sides or back: the target is ahead
  EXPECT_FALSE(p0.actions.count(4));
  EXPECT_GT(p0.lunges, 0);
  // Phase 1, target 20 units ahead.
  const Seen p1 = run(1, P(0, -20, 0));
  for (int32_t r : p1.actions) EXPECT_TRUE(r <= 10 || r >= 16) << r;
  EXPECT_TRUE(p1.actions.count(16));
  EXPECT_TRUE(p1.actions.count(21));
}

TEST(B002StunLimit, DamageWhileStunnedShortensTheSwoonAndEntersPhaseOne) {
  Fight f(10, {});
  f.boss->SetupAfterLoad();
  // Before the swoon: the snapshot follows the ratio and the floor sits 0.7 below it (0.5 in
  // phase 0 while the ratio is above 0.5).
  f.boss->StunDamageLimit();
  EXPECT_FLOAT_EQ(f.boss->m_hpSnapshot, 1.0f);
  EXPECT_FLOAT_EQ(f.boss->m_hpFloor, 0.5f);
  f.boss->m_stunTime = 60.0f;
  f.boss->m_stunWord = 1.0f;
  // Half the swoon left and little damage: no drain.
  SetCurrentHp(f.boss, 990.0f);
  f.boss->StunDamageLimit();
  EXPECT_FLOAT_EQ(f.boss->m_drainRate, 0.0f);
  EXPECT_FLOAT_EQ(f.boss->m_stunTime, 60.0f);
  // A heavy blow: the swoon drains, never below 1, and the ratio under 0.6 starts phase 1.
  SetCurrentHp(f.boss, 550.0f);
  for (int32_t t = 0; t < 50; ++t) f.boss->StunDamageLimit();
  EXPECT_GT(f.boss->m_drainRate, 0.0f);
  EXPECT_FLOAT_EQ(f.boss->m_stunTime, 1.0f);
  EXPECT_EQ(f.boss->m_ms.actWords[0], 1);
}

// The throw signal of the minion attack: only during "ANI_ATK2", the first spent minion of
// the boss's placement tag comes back at the boss and is thrown out; the signal is consumed.
TEST(B002Minions, ThrowSignalRevivesTheFirstSpentMinion) {
  Fight f(10, {});
  f.boss->SetupAfterLoad();
  const auto minion = [&f](int32_t tag, bool spent) {
    monworld::TestMonster* m = f.w.AddMonster(P(50, 50, 0));
    m->m_kindAux = tag;
    m->m_typeId = 0x100047;
    if (spent) {
      SetCurrentHp(m, 0.0f);
      m->m_dyingTime = 30.0f;
      m->m_deathFade = 0.0f;
    }
    return m;
  };
  monworld::TestMonster* otherTag = minion(7, true);
  monworld::TestMonster* alive = minion(1000, false);
  monworld::TestMonster* spent = minion(1000, true);
  monworld::TestMonster* spent2 = minion(1000, true);

  // A script frame sets the signal while another motion plays: nothing is thrown yet.
  f.boss->m_motionSignal = 100;
  f.boss->AITick();
  EXPECT_EQ(f.boss->m_motionSignal, 100);
  EXPECT_FALSE(spent->Requested("ANI_UNI1"));

  f.boss->m_motionSignal = 0;  // the next motion starts with the word cleared
  f.boss->Play("ANI_ATK2");
  for (int32_t frame = 0; frame < 10; ++frame) {
    if (frame == 6) f.boss->m_motionSignal = 100;
    f.boss->AITick();
    if (frame == 6) {
      EXPECT_EQ(f.boss->m_motionSignal, 101);
      EXPECT_TRUE(spent->Requested("ANI_UNI1"));
    }
  }
  EXPECT_FALSE(otherTag->Requested("ANI_RESURRECT"));
  EXPECT_FALSE(alive->Requested("ANI_RESURRECT"));
  EXPECT_FALSE(spent2->Requested("ANI_RESURRECT"));
  EXPECT_GE(ShownHp(spent), 1.0f);
  EXPECT_FLOAT_EQ(spent->m_pos.x, 0.0f);
  EXPECT_FLOAT_EQ(spent->m_pos.y, 0.0f);
  const float speed = std::hypot(spent->m_velocity.x, spent->m_velocity.y);
  EXPECT_GE(speed, 0.2f);
  EXPECT_LE(speed, 3.2f);
}

// The aim point sits on the locked-on weak point (1 unit up), follows it smoothly while the
// lock stays, jumps to a newly locked part, and falls back to the body without a lock.
TEST(B002Aim, FollowsTheLockedOnPart) {
  Fight f(10, {});
  f.boss->SetupAfterLoad();
  Vec4 base;
  f.boss->CCharMgr::GetAimPoint(&base);
  CCharMgr* point = f.Point(1);
  point->SetPos(4.0f, 0.0f, 2.0f);
  f.w.scene()->lockOnTarget = point;
  Vec4 aim;
  f.boss->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.x, 4.0f);
  EXPECT_FLOAT_EQ(aim.z, 3.0f);
  point->SetPos(14.0f, 0.0f, 2.0f);
  f.boss->UpdateAimPoint();
  f.boss->GetAimPoint(&aim);
  EXPECT_NEAR(aim.x, 4.0f + 10.0f * 0.035f, 1e-4f);
  // A part below 4 is not a weak point: no lift.
  f.parts[2]->SetPos(-3.0f, 0.0f, 2.0f);
  f.w.scene()->lockOnTarget = f.parts[2];
  f.boss->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.x, -3.0f);
  EXPECT_FLOAT_EQ(aim.z, 2.0f);
  f.w.scene()->lockOnTarget = nullptr;
  f.boss->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.x, base.x);
  EXPECT_FLOAT_EQ(aim.z, base.z);
}

void PlaceNode(CNode* n, float x, float y, float z) {
  n->m_worldmatrix = IdentityMatrix;
  n->m_worldmatrix.m[12] = x;
  n->m_worldmatrix.m[13] = y;
  n->m_worldmatrix.m[14] = z;
}

// A hand-built model: neck, head and the head's sphere node. The head follows a target to the
// boss's side within both joints' limits, and lets go of the nodes once it has blended out.
TEST(B002Look, NeckAndHeadFollowTheTargetAndDetachWhenOff) {
  Fight f(10, {});
  std::unique_ptr<CNode> root(new CNode());
  root->Init();
  PlaceNode(root.get(), 0, 0, 0);
  CNode* neck = root->AddChild("Bone_neck");
  CNode* head = neck->AddChild("Bone_head");
  CNode* sphere = head->AddChild("AtariSphere2");
  PlaceNode(neck, 0, -1, 6);
  PlaceNode(head, 0, -2, 7);
  PlaceNode(sphere, 0, -3, 7);
  f.boss->m_model = root.get();
  f.boss->SetupAfterLoad();
  EXPECT_EQ(f.boss->m_neck.node, neck);
  EXPECT_EQ(f.boss->m_headJoint.node, head);
  EXPECT_EQ(f.boss->m_neck.next, &f.boss->m_headJoint);
  EXPECT_EQ(f.boss->m_sphere, sphere);

  aiworld::AiChr* leader = f.w.AddLeader(P(-20, -20, 6));
  bossfight::Aim(f.boss, leader);
  for (int32_t t = 0; t < 120; ++t) f.boss->PostStep();
  for (const LookAtJoint* j : {&f.boss->m_neck, &f.boss->m_headJoint}) {
    EXPECT_EQ(j->active, 1);
    EXPECT_GT(j->blend, 0.99f);
    EXPECT_EQ(j->node->m_overridematrix, &j->matrix);
    EXPECT_NE(j->node->m_state & kStateOverrideInner, 0u);
    EXPECT_GE(j->turn, j->turnMin - 1e-5f);
    EXPECT_LE(j->turn, j->turnMax + 1e-5f);
    EXPECT_NE(j->turn, 0.0f);
  }
  // Both joints turn the same way, toward the target.
  EXPECT_GT(f.boss->m_neck.turn * f.boss->m_headJoint.turn, 0.0f);

  f.boss->m_ms.actWords[9] = 2;  // look-at off
  for (int32_t t = 0; t < 400; ++t) f.boss->PostStep();
  for (const LookAtJoint* j : {&f.boss->m_neck, &f.boss->m_headJoint}) {
    EXPECT_EQ(j->active, 0);
    EXPECT_LT(j->blend, 0.0001f);
    EXPECT_EQ(j->node->m_overridematrix, nullptr);
    EXPECT_EQ(j->node->m_state & kStateOverrideInner, 0u);
  }
  f.boss->m_model = nullptr;
  root->Release(0);
}

}  // namespace
}  // namespace mons_b002_test
