#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/event_area.h"
#include "chara/motion_play.h"
#include "game/context_services.h"
#include "motion/effect_commands.h"
#include "motion/motion_install.h"
#include "support/combat_bench.h"
#include "support/recording_present.h"
#include "support/watchdog.h"

namespace {

struct ProvokeBlastArg {
  ScriptValue v;
};
ProvokeBlastArg ProvokeBlastF(float f) { return ProvokeBlastArg{ScriptValue{f, 0, 1}}; }
ProvokeBlastArg ProvokeBlastI(int32_t i) { return ProvokeBlastArg{ScriptValue{0.0f, i, 0}}; }

int32_t ProvokeBlastRunCommand(CCharMgr* c, uint32_t op, const std::vector<ProvokeBlastArg>& args) {
  ScriptArg a[kScriptArgSlots]{};
  for (size_t i = 0; i < args.size(); ++i) a[i].value = args[i].v;
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, 0, 1, 0, 0, 1.0f, 1.0f, 0, &next};
  return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

// A bench whose fighters are placed objects, so that the commands walking the placed-object
// list find them.
struct Arena {
  combatbench::Bench bench;
  RecordingPresent rec;
  Arena() { MotionInstall(); }
  combatbench::Fighter* Place(combatbench::Fighter* f, float x, float y, float z = 0.0f) {
    f->SetPos(x, y, z);
    f->m_unseenTime = 10.0f;
    TCMemMgr::Add(&GamePool(kPoolArgBs), f);
    return f;
  }
  combatbench::Fighter* Monster(float x, float y, int32_t level = 10) { return Place(bench.Monster(level), x, y); }
  combatbench::Fighter* Member(float x, float y, int32_t level = 10) { return Place(bench.Add(1, level, 100, 100, 10, 0), x, y); }
};

}  // namespace

// ---- Blasts ------------------------------------------------------------------------------------

TEST(BlastCommands, ReactionByFlags) {
  const struct {
    uint32_t flags, reactFlags;
    float strength;
    int32_t level, rflags, knock, b;
  } cases[] = {
      {0x0, 0, 0.70710688f, 0, 0, 0, 0},
      {0x1, 0, 0.70710688f, 1, 0, 0, 0},
      {0x2, 0, 0.9428092f, 0, 0, 0, 0},
      {0x8, 0, 0.35355344f, 0, 0, 0, 0},
      {0x18, 0, 0.035355344f, 0, 1, 0, 0},
      {0x100, 0, 0.35355344f * 0.3f, 0, 0, 0, 3},
      {0x21, 0, 0.70710688f, 2, 0, 0, 0},
      {0x820, 0, 0.70710688f, 5, 2, 0, 0},
      {0x840, 0, 0.70710688f, 3, 2, 0, 0},
      {0x84, 0, 0.70710688f, 4, 2, 0, 0},
      {0x0, 0x1000000u, 0.70710688f, 0, 0, 1, 0},
      {0x0, 0x9000000u, 0.70710688f, 0, 0, 2, 0},
      {0x0, 0x2000000u, 0.70710688f, 0, 0, 0, 1},
      {0x100, 0x6000000u, 0.35355344f * 0.3f, 0, 0, 0, 3},
      {0x0, 0x6000000u, 0.70710688f, 0, 0, 0, 2},
  };
  for (const auto& k : cases) {
    CCharMgr target;
    target.m_reactFlags = k.reactFlags;
    const BlastReaction r = BlastReactionFor(k.flags, &target);
    EXPECT_FLOAT_EQ(r.strength, k.strength) << std::hex << k.flags;
    EXPECT_EQ(r.reactionLevel, k.level) << std::hex << k.flags;
    EXPECT_EQ(r.reactionFlags, k.rflags) << std::hex << k.flags;
    EXPECT_EQ(r.knockLevel, k.knock) << std::hex << k.flags << " " << k.reactFlags;
    EXPECT_EQ(r.reactionB, k.b) << std::hex << k.flags << " " << k.reactFlags;
  }
}

TEST(BlastCommands, PopulationAndSelectors) {
  Arena a;
  auto* source = a.Member(0, 0);
  auto* near = a.Monster(3, 0);
  auto* onRadius = a.Monster(5, 0);
  auto* member = a.Member(0, -2);
  auto* atCentre = a.Member(0, 0);
  auto* heavy = a.Monster(0, 2);
  heavy->m_hit.weight = 600.0f;
  auto* airborne = a.Monster(-2, 0);
  airborne->m_onGround = 0;
  auto* weighty = a.Monster(-1, -1);
  weighty->m_blastWeight = 9;
  near->m_damageMotion = 8;
  near->m_heavyDamageMotion = 12;

  ProvokeBlastRunCommand(source, 0xC065, {ProvokeBlastI(-1), ProvokeBlastF(5), ProvokeBlastI(0x1), ProvokeBlastI(3), ProvokeBlastI(1), ProvokeBlastI(0)});  // party only
  EXPECT_TRUE(near->damaged.empty());
  ASSERT_EQ(member->damaged.size(), 1u);
  EXPECT_TRUE(source->damaged.empty());
  EXPECT_NEAR(member->damaged[0].knock.y, -0.70710688f, 1e-6f);
  ASSERT_EQ(atCentre->damaged.size(), 1u);
  EXPECT_EQ(atCentre->damaged[0].knock.x, 0.0f);
  EXPECT_EQ(atCentre->damaged[0].knock.y, 0.0f);

  ProvokeBlastRunCommand(source, 0xC065, {ProvokeBlastI(-1), ProvokeBlastF(5), ProvokeBlastI(0x21), ProvokeBlastI(3), ProvokeBlastI(0), ProvokeBlastI(0)});  // everybody but the source
  ASSERT_EQ(near->damaged.size(), 1u);
  const auto& d = near->damaged[0];
  EXPECT_EQ(d.damageMotion, 8);
  EXPECT_EQ(d.knockdownMotion, 12);
  EXPECT_EQ(d.type, 2);
  EXPECT_NEAR(d.knock.x, 0.70710688f, 1e-6f);
  EXPECT_TRUE(onRadius->damaged.empty());
  EXPECT_TRUE(airborne->damaged.empty());
  EXPECT_TRUE(weighty->damaged.empty());
  EXPECT_TRUE(source->damaged.empty());
  EXPECT_EQ(member->damaged.size(), 2u);
  ASSERT_EQ(heavy->damaged.size(), 1u);
  EXPECT_EQ(heavy->damaged[0].type, 0);    // reactionLevel
  EXPECT_EQ(heavy->damaged[0].launch, 1);  // knockLevel
  EXPECT_EQ(heavy->damaged[0].level, 1);   // reaction B

  ProvokeBlastRunCommand(source, 0xC065, {ProvokeBlastI(-1), ProvokeBlastF(5), ProvokeBlastI(0), ProvokeBlastI(10), ProvokeBlastI(2), ProvokeBlastI(1)});  // monsters, airborne too
  EXPECT_EQ(airborne->damaged.size(), 1u);
  EXPECT_EQ(weighty->damaged.size(), 1u);
  EXPECT_EQ(member->damaged.size(), 2u);
  ProvokeBlastRunCommand(source, 0xC065, {ProvokeBlastI(-1), ProvokeBlastF(5), ProvokeBlastI(0), ProvokeBlastI(10), ProvokeBlastI(3), ProvokeBlastI(1)});  // unknown selector
  EXPECT_EQ(near->damaged.size(), 3u - 1u);
}

// ---- Provoke and roar --------------------------------------------------------------------------

TEST(ProvokeCommands, RadiusAndModes) {
  Arena a;
  auto* p = a.Member(0, 0);
  auto* other = a.Member(20, 0);
  std::vector<combatbench::Fighter*> pulled, notPulled;
  for (int32_t i = 0; i < 3; ++i) pulled.push_back(a.Monster(3.0f * std::cos(i * 2.0f), 3.0f * std::sin(i * 2.0f)));
  notPulled.push_back(a.Monster(5, 0));  // exactly on the radius
  notPulled.push_back(a.Monster(0, -5));
  auto* immune = a.Monster(1, 0);
  immune->m_flags |= kCharFlagNoProvokeNoOverlay;
  auto* loyal = a.Monster(0, 1);
  loyal->m_target = pulled[0];  // targets a monster: keeps it
  pulled[1]->m_target = other;
  pulled[2]->m_highlightSwitch = 1;
  pulled[2]->m_highlightBase[0] = 0.4f;
  pulled[0]->m_highlightBase[0] = 0.4f;

  ProvokeBlastRunCommand(p, 0xC04F, {ProvokeBlastI(-1), ProvokeBlastI(0), ProvokeBlastF(5)});
  for (auto* m : pulled) {
    EXPECT_EQ(m->m_target, p);
    EXPECT_EQ(m->m_provoker, p);
    EXPECT_EQ(m->m_provokeTime, 450.0f);
  }
  EXPECT_FLOAT_EQ(pulled[0]->m_highlight[0], 0.45f);
  EXPECT_FLOAT_EQ(pulled[0]->m_highlight[4], 0.3f);
  EXPECT_FLOAT_EQ(pulled[2]->m_highlight[0], 0.6f);
  EXPECT_FLOAT_EQ(pulled[2]->m_highlight[4], 0.4f);
  EXPECT_FLOAT_EQ(pulled[2]->m_highlight[11], 5.0f);
  for (auto* m : notPulled) EXPECT_EQ(m->m_target, nullptr);
  EXPECT_EQ(immune->m_target, nullptr);
  EXPECT_EQ(loyal->m_target, pulled[0]);

  // Mode 1 by a monster: a monster in ai mode 3 takes the rallying monster's target and plays
  // its provoked motion; the others are left.
  auto* rally = a.Monster(30, 0);
  rally->m_target = other;
  auto* waiting = a.Monster(31, 0);
  waiting->m_hit.aiMode = 3;
  auto* busy = a.Monster(29, 0);
  busy->m_hit.aiMode = 2;
  busy->missing.push_back("ANI_PROVOKE");
  ProvokeBlastRunCommand(rally, 0xC04F, {ProvokeBlastI(-1), ProvokeBlastI(1), ProvokeBlastF(5)});
  EXPECT_EQ(waiting->m_hit.aiMode, 6);
  EXPECT_EQ(waiting->m_target, other);
  EXPECT_EQ(busy->m_target, nullptr);
  // A monster may not provoke in mode 0.
  ProvokeBlastRunCommand(rally, 0xC04F, {ProvokeBlastI(-1), ProvokeBlastI(0), ProvokeBlastF(5)});
  EXPECT_EQ(busy->m_target, nullptr);
}

TEST(RoarCommands, ResistTableAndModes) {
  Arena a;
  auto* roarer = a.Monster(0, 0, 10);
  auto* twoAbove = a.Member(1, 0, 12);
  auto* sixAbove = a.Member(0, 1, 16);
  auto* below = a.Member(-1, 0, 5);
  // A roll below 400 resists for two levels above (20 per cent a level); six above always.
  for (int32_t v = 0; v < 1000; ++v) a.bench.rand.push_back(v);
  for (int32_t i = 0; i < 1000; ++i) {
    const size_t left = a.bench.rand.size();
    ProvokeBlastRunCommand(roarer, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(1), ProvokeBlastF(5)});
    ASSERT_LE(a.bench.rand.size(), left);
  }
  int32_t frightened = 0;
  for (const std::string& s : twoAbove->started) frightened += s == "set:ANI_FEAR_S";
  EXPECT_EQ(frightened, 600);
  EXPECT_TRUE(sixAbove->started.empty());
  EXPECT_EQ(below->started.size(), 1000u);

  // Modes 2 and above stagger landed characters; one in mid-air is left alone.
  below->started.clear();
  below->m_onGround = 0;
  ProvokeBlastRunCommand(roarer, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(2), ProvokeBlastF(5)});
  EXPECT_TRUE(below->started.empty());
  below->m_onGround = 1;
  ProvokeBlastRunCommand(roarer, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(2), ProvokeBlastF(5)});
  ASSERT_EQ(below->started.size(), 1u);
  EXPECT_EQ(below->started[0], "set:ANI_STAGGER");

  // A player roaring in any mode but 5 does nothing; mode 5 wears down monsters in their down
  // state within twice the radius.
  auto* player = a.Member(40, 0);
  auto* down = a.Monster(49, 0);
  auto* up = a.Monster(48, 0);
  a.rec.downState.insert(down);
  a.rec.downState.insert(up);
  up->m_unseenTime = 0.0f;
  const float before = ShownHp(down);
  ProvokeBlastRunCommand(player, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(0), ProvokeBlastF(5)});
  EXPECT_EQ(ShownHp(down), before);
  ProvokeBlastRunCommand(player, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(5), ProvokeBlastF(5)});
  EXPECT_NEAR(ShownHp(down), before - 0.01f, 1e-4f);
  EXPECT_EQ(ShownHp(up), before);
}

// Two provokers on two threads pull each other's monsters while each holds its own motion lock:
// the hand-over never holds two locks, never waits on the other, never lets two threads into
// one monster, and gives each provoker its own lock back.
TEST(ProvokeCommands, TwoProvokersOnTwoThreads) {
  Arena a;
  auto* p1 = a.Member(-1, 0);
  auto* p2 = a.Member(1, 0);
  std::vector<combatbench::Fighter*> monsters;
  for (int32_t i = 0; i < 6; ++i) monsters.push_back(a.Monster(-1.5f + 0.6f * i, 1.0f));
  Watchdog dog(60, "two provokers");
  std::atomic<int32_t> wrongOwner{0};
  auto run = [&](CCharMgr* p) {
    MotionLockTake(p);
    for (int32_t i = 0; i < 300; ++i) {
      ProvokeBlastRunCommand(p, 0xC04F, {ProvokeBlastI(-1), ProvokeBlastI(0), ProvokeBlastF(4)});
      if (p->m_motionLockOwner.load() != hal::CurrentThreadId()) wrongOwner.fetch_add(1);
    }
    MotionLockGive(p);
  };
  std::thread t1(run, p1), t2(run, p2);
  t1.join();
  t2.join();
  EXPECT_EQ(wrongOwner.load(), 0);
  for (auto* m : monsters) {
    EXPECT_TRUE(m->m_target == p1 || m->m_target == p2);
    EXPECT_EQ(m->m_motionLock.load(), 0);
  }
  EXPECT_EQ(p1->m_motionLock.load(), 0);
  // A lock this thread does not hold is never given back.
  MotionLockTake(p1);
  std::thread([&] { EXPECT_FALSE(MotionLockGive(p1)); }).join();
  EXPECT_EQ(p1->m_motionLock.load(), 1);
  MotionLockGive(p1);
}

// Event areas carry kinds too, and a script may give one a character's: the walks of provoke,
// roar and blast take only characters (an area read as one reads past its block).
TEST(ProvokeCommands, PlacedObjectsThatAreNoCharacters) {
  Arena a;
  auto* p = a.Member(0, 0);
  auto* m = a.Monster(2, 0);
  std::vector<CEventChrMgr*> areas;
  for (int32_t kind : {4, 1, 0x100}) {
    auto* area = new CEventChrMgr(0x100);
    area->m_kind = kind;
    area->m_basePos = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    TCMemMgr::Add(&GamePool(kPoolArgBs), area);
    areas.push_back(area);
  }
  ProvokeBlastRunCommand(p, 0xC04F, {ProvokeBlastI(-1), ProvokeBlastI(0), ProvokeBlastF(5)});
  EXPECT_EQ(m->m_target, p);
  ProvokeBlastRunCommand(p, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(5), ProvokeBlastF(5)});
  ProvokeBlastRunCommand(m, 0xC050, {ProvokeBlastI(-1), ProvokeBlastI(1), ProvokeBlastF(5)});
  ProvokeBlastRunCommand(p, 0xC065, {ProvokeBlastI(-1), ProvokeBlastF(5), ProvokeBlastI(0x21), ProvokeBlastI(3), ProvokeBlastI(0), ProvokeBlastI(1)});
  EXPECT_EQ(m->damaged.size(), 1u);
  for (CEventChrMgr* area : areas) delete area;
}

