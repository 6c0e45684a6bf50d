// The combat bench: a scripted leader walks up to boss B102, fights it, then turns to a field
// monster driven by its action table. Both monsters run their whole per-frame update (target
// choice, think, act commands, the behaviour step and death) for a fixed number of ticks on the
// seeded generator. Motions are recorded, not played, so the monsters hold their ground (a move
// action needs a locomotion motion playing); an attack motion lands on the leader ten ticks
// after it starts when the leader is still within reach, and the leader's own blows come at
// fixed ticks. One test checks what the fight must do; the other compares the printed trace
// with the stored one (on a mismatch the new trace is written to the test's temporary directory
// for review), so any change of the fight's detail is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "monster/action_table.h"
#include "monster/field_monsters.h"
#include "monster/mons_b102.h"
#include "support/boss_fight.h"
#include "support/monster_world.h"
#include "support/sab_writer.h"

namespace combat_bench_test {
namespace {

using BOSS_B102::CMonsB102;
using monworld::P;

constexpr int32_t kTicks = 900;
constexpr float kMonsterReach = 5.0f;
constexpr float kLeaderReach = 6.0f;

// Where the scripted leader stands at tick t: up to the boss, once around it, over to the field
// monster and then back and forth in front of it.
Vec4 LeaderAt(int32_t t) {
  const float f = static_cast<float>(t);
  if (t < 60) return P(0.0f, -20.0f + 16.0f * f / 60.0f, 0.0f);
  if (t < 420) {
    const float a = (f - 60.0f) / 360.0f * 6.2831853f;
    return P(4.0f * std::sin(a), -4.0f * std::cos(a), 0.0f);
  }
  if (t < 480) return P(20.0f * (f - 420.0f) / 60.0f, -4.0f, 0.0f);
  return P(20.0f + 4.0f * std::sin((f - 480.0f) / 40.0f), -4.0f, 0.0f);
}

float Distance(const CCharMgr* a, const CCharMgr* b) {
  const float dx = a->m_pos.x - b->m_pos.x, dy = a->m_pos.y - b->m_pos.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Close in from up to 12 units, strike within 3, and step back now and then after a strike.
sab::Table FieldTable() {
  sab::Table t;
  for (sab::Entry& e : t.roots) e.probability = 0;
  for (sab::Entry& e : t.cells) e.probability = 0;
  sab::Entry& strike = t.roots[0];
  strike = sab::Entry{};
  strike.maxDist = 3.0f, strike.actKind = 1, strike.wait = 20, strike.cooldown = 40, strike.onSuccess = 1;
  sab::Entry& close = t.roots[1];
  close = sab::Entry{};
  close.minDist = 3.0f, close.maxDist = 12.0f, close.actKind = 133, close.duration = 20;
  sab::Entry& back = t.cells[0];
  back = sab::Entry{};
  back.actKind = 128, back.probability = 500, back.wait = 15;
  return t;
}

// The brain spreads its periodic checks over the ticks by a phase taken from the character's
// address (address / 16 modulo the period). The bench places its monsters at addresses whose
// phase is 0 for every period that divides 900, so the checks fall on the same ticks in every run.
class PhaseZeroArena {
 public:
  static constexpr uintptr_t kStride = 16 * 900;
  PhaseZeroArena() = default;
  PhaseZeroArena(const PhaseZeroArena&) = delete;
  PhaseZeroArena& operator=(const PhaseZeroArena&) = delete;
  // Every monster leaves the object pool before the first is destroyed: a destructor walks the
  // pool. The pool's own removal would free the block, which the arena owns.
  ~PhaseZeroArena() {
    TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t i = 0; i < pool.count;) {
      if (std::find(objects_.begin(), objects_.end(), pool.items[i]) == objects_.end()) {
        ++i;
        continue;
      }
      std::memmove(&pool.items[i], &pool.items[i + 1], sizeof(void*) * static_cast<size_t>(pool.count - i - 1));
      pool.items[--pool.count] = nullptr;
    }
    for (auto& d : dtors_) d();
  }
  // A living monster (kind 4) in the object pool with the AI started, facing -y.
  template <class T>
  T* Add(Vec4 pos) {
    blocks_.push_back(std::make_unique<unsigned char[]>(sizeof(T) + kStride));
    const uintptr_t raw = reinterpret_cast<uintptr_t>(blocks_.back().get());
    T* m = ::new (reinterpret_cast<void*>((raw + kStride - 1) / kStride * kStride)) T();
    dtors_.push_back([m] { m->~T(); });
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    objects_.push_back(m);
    m->m_kind = 4;
    m->m_registered = 1;
    m->SetPosV(&pos);
    m->m_home = pos;
    m->m_frameFactor = 1.0f;
    m->m_onGround = 1;
    m->m_mon.aiStarted = 1;
    m->m_aiState = 6;
    return m;
  }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::vector<std::function<void()>> dtors_;
  std::vector<void*> objects_;
};

struct Bench {
  monworld::World w;
  PhaseZeroArena arena;
  aiworld::AiChr* leader = nullptr;
  bossfight::Traced<CMonsB102>* boss = nullptr;
  bossfight::Traced<CMonsSAI>* field = nullptr;
  std::vector<MonsterActEntry> entries = std::vector<MonsterActEntry>(kActTableEntries);
  std::vector<std::string> trace;

  struct Pending {
    CCharMgr* attacker;
    std::string motion;
    int32_t at;
  };
  std::vector<Pending> pending;

  // The fight as events: every blow (by, on, the struck one's HP after it), every attack
  // motion's start with the leader's distance then, the tick each monster starts its death
  // motion, and the field monster's brain changes.
  struct Blow {
    int32_t t;
    const CCharMgr* by;
    const CCharMgr* on;
    int32_t hpAfter;
  };
  std::vector<Blow> blows;
  struct Swing {
    int32_t t;
    const CCharMgr* by;
    float distance;
  };
  std::vector<Swing> swings;
  struct Motion {
    int32_t t;
    const CCharMgr* by;
    std::string name;
  };
  std::vector<Motion> motionsPlayed;
  std::vector<std::pair<int32_t, int32_t>> fieldBrain;  // (tick, new state)

  Bench() {
    leader = w.AddMember(0, 0, LeaderAt(0), 300.0f);
    GetCharaArea().moveHooks.leader = leader;
    boss = arena.Add<bossfight::Traced<CMonsB102>>(P(0, 0, 0));
    boss->m_ms.settings.ownAi = 1;
    boss->m_baseMaxHp = boss->m_baseHp = 600.0f;
    boss->m_mon.aiStarted = 0;  // the first behaviour step sets the boss up
    field = arena.Add<bossfight::Traced<CMonsSAI>>(P(20, -1.5f, 0));
    field->m_baseMaxHp = field->m_baseHp = 240.0f;
    field->m_aiState = 3;
    field->m_mon.lastExecuted = kLastEntryNone;
    field->m_mon.currentCell = -1;
    // What the placement's status row gives them: notice 15 units over 120 degrees, keep sight
    // within 20 units all round, lose the target after 2 s out of sight, territory 30.
    for (CMonster* m : {static_cast<CMonster*>(boss), static_cast<CMonster*>(field)}) {
      const float tuning[5] = {15.0f, 120.0f, 20.0f, 180.0f, 30.0f};
      std::copy(std::begin(tuning), std::end(tuning), m->m_tuning);
      m->m_loseSightTime = 120;
    }
    const std::vector<uint8_t> file = FieldTable().Build();
    EXPECT_TRUE(ApplyActionTableFile(field, file.data(), file.size(), entries.data()));
  }

  void Line(int32_t t, const char* who, const std::string& what) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d %-6s ", t, who);
    trace.push_back(head + what);
  }

  void Step(int32_t t) {
    leader->SetPosV(&(const Vec4&)LeaderAt(t));
    struct Fighter {
      CMonster* m;
      const char* name;
      std::vector<std::string>* motions;
    } fighters[] = {{boss, "B102", &boss->motions}, {field, "field", &field->motions}};
    for (Fighter& f : fighters) {
      const size_t before = f.motions->size();
      const bool wasAlive = Hp(f.m) >= 1.0f;
      const int32_t aiState = f.m->m_aiState;
      const int32_t action = f.m->m_action;
      const int32_t actKind = f.m->m_ms.actKind;
      f.m->Update(0, 0, 1);
      for (size_t i = before; i < f.motions->size(); ++i) {
        const std::string& m = (*f.motions)[i];
        Line(t, f.name, m);
        motionsPlayed.push_back({t, f.m, m});
        if (m.rfind("ANI_ATK", 0) == 0) {
          pending.push_back({f.m, m, t + 10});
          swings.push_back({t, f.m, Distance(f.m, leader)});
        }
      }
      if (f.m->m_ms.actKind != actKind) Line(t, f.name, "act " + std::to_string(f.m->m_ms.actKind));
      if (f.m->m_action != action) Line(t, f.name, "action " + std::to_string(action) + "->" + std::to_string(f.m->m_action));
      if (f.m->m_aiState != aiState) Line(t, f.name, "brain " + std::to_string(aiState) + "->" + std::to_string(f.m->m_aiState));
      if (f.m->m_aiState != aiState && f.m == field) fieldBrain.push_back({t, f.m->m_aiState});
      if (wasAlive && Hp(f.m) < 1.0f) Line(t, f.name, "down");
    }
    // Monster blows that land this tick.
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->at != t) {
        ++it;
        continue;
      }
      const bool alive = Hp(it->attacker) >= 1.0f;
      if (alive && Distance(it->attacker, leader) <= kMonsterReach) {
        leader->m_baseHp -= 12.0f;
        blows.push_back({t, it->attacker, leader, static_cast<int32_t>(leader->m_baseHp)});
        Line(t, it->attacker == boss ? "B102" : "field", it->motion + " hits leader, hp " + std::to_string(static_cast<int32_t>(leader->m_baseHp)));
      }
      it = pending.erase(it);
    }
    // The leader strikes the nearest living monster in reach every 25 ticks.
    if (t % 25 == 12) {
      CMonster* best = nullptr;
      for (CMonster* m : {static_cast<CMonster*>(boss), static_cast<CMonster*>(field)})
        if (Hp(m) >= 1.0f && Distance(m, leader) <= kLeaderReach && (!best || Distance(m, leader) < Distance(best, leader)))
          best = m;
      if (best) {
        best->AddHP(-45.0f, 1);
        blows.push_back({t, leader, best, static_cast<int32_t>(Hp(best))});
        Line(t, "leader", std::string("hits ") + (best == boss ? "B102" : "field") + ", hp " +
                              std::to_string(static_cast<int32_t>(Hp(best))));
      }
    }
  }

  static float Hp(const CCharMgr* c) { return c->m_baseHp + c->m_bonusHp; }
};

std::string StoredPath() { return std::string(VELMARCH_MONSTER_DATA) + "/combat_bench_trace.txt"; }

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CombatBench, LeaderFightsB102AndATableDrivenFieldMonster) {
  Bench b;
  for (int32_t t = 0; t < kTicks; ++t) b.Step(t);
  const std::vector<std::string> stored = ReadLines(StoredPath());
  if (b.trace != stored) {
    const std::string out = ::testing::TempDir() + "combat_bench_trace.txt";
    std::ofstream f(out);
    for (const std::string& line : b.trace) f << line << "\n";
    ADD_FAILURE() << "the trace differs from " << StoredPath() << "; the new one is in " << out;
  }
  for (size_t i = 0; i < std::min(b.trace.size(), stored.size()); ++i) ASSERT_EQ(b.trace[i], stored[i]) << "line " << i + 1;
  ASSERT_EQ(b.trace.size(), stored.size());
}

// What the fight must do, whatever the stored trace holds: B102 swings at the leader circling
// within its reach and goes down on the leader's fourteenth blow (600 HP, 45 a blow); the field
// monster stays put until the leader comes within its notice range, closes in, swings only from
// within its strike distance and no sooner than its cooldown allows, and goes down on the sixth
// blow (240 HP). A monster starts its death motion the tick after it falls, and a dead monster
// neither swings nor lands a blow afterwards, even one it had started.
TEST(CombatBench, TheFightGoesAsTheMonstersRulesSay) {
  Bench b;
  for (int32_t t = 0; t < kTicks; ++t) b.Step(t);
  const CCharMgr* leader = b.leader;
  const CCharMgr* boss = b.boss;
  const CCharMgr* field = b.field;

  struct Fate {
    const CCharMgr* monster;
    int32_t blowsToFall;
    int32_t fellAt = -1, deadMotionAt = -1, blowsTaken = 0;
  } fates[] = {{boss, 14}, {field, 6}};
  for (Fate& f : fates) {
    for (const Bench::Blow& blow : b.blows) {
      if (blow.on != f.monster) continue;
      EXPECT_EQ(blow.by, leader);
      EXPECT_EQ(f.fellAt, -1) << "a blow on a fallen monster at tick " << blow.t;
      ++f.blowsTaken;
      if (blow.hpAfter <= 0) f.fellAt = blow.t;
    }
    for (const Bench::Motion& m : b.motionsPlayed)
      if (m.by == f.monster && m.name == "ANI_DEAD" && f.deadMotionAt < 0) f.deadMotionAt = m.t;
    EXPECT_EQ(f.blowsTaken, f.blowsToFall);
    ASSERT_GE(f.fellAt, 0) << "the monster never fell";
    EXPECT_EQ(f.deadMotionAt, f.fellAt + 1);
    for (const Bench::Swing& s : b.swings) EXPECT_FALSE(s.by == f.monster && s.t > f.fellAt) << "swing at " << s.t;
    for (const Bench::Blow& blow : b.blows) EXPECT_FALSE(blow.by == f.monster && blow.t > f.fellAt) << "blow at " << blow.t;
  }
  EXPECT_EQ(fates[0].fellAt, 387);
  EXPECT_EQ(fates[1].fellAt, 612);

  // Both monsters land blows on the leader, who outlives the fight; every blow comes ten ticks
  // after a swing of the same monster.
  int32_t bossBlows = 0, fieldBlows = 0, leaderHp = 300;
  for (const Bench::Blow& blow : b.blows) {
    if (blow.on != leader) continue;
    bossBlows += blow.by == boss;
    fieldBlows += blow.by == field;
    leaderHp -= 12;
    EXPECT_EQ(blow.hpAfter, leaderHp);
    const bool swung = std::any_of(b.swings.begin(), b.swings.end(),
                                   [&](const Bench::Swing& s) { return s.by == blow.by && s.t == blow.t - 10; });
    EXPECT_TRUE(swung) << "a blow at tick " << blow.t << " without a swing";
  }
  EXPECT_GT(bossBlows, 0);
  EXPECT_GT(fieldBlows, 0);
  EXPECT_GT(leaderHp, 0);

  // B102 swings only at the leader within its reach; the field monster only from its strike
  // distance (3 units) and at least its cooldown (40 ticks) apart.
  int32_t lastFieldSwing = -1000;
  for (const Bench::Swing& s : b.swings) {
    if (s.by == boss) {
      EXPECT_LE(s.distance, kMonsterReach) << "B102 swing at " << s.t;
      continue;
    }
    EXPECT_LE(s.distance, 3.0f + 0.5f) << "field swing at " << s.t;
    EXPECT_GE(s.t - lastFieldSwing, 40) << "field swing at " << s.t;
    lastFieldSwing = s.t;
  }

  // The field monster's brain first moves once the leader has left the boss for it (after tick
  // 420) and is within 15 units; it ends at rest (state 0) as it dies.
  ASSERT_FALSE(b.fieldBrain.empty());
  const int32_t noticed = b.fieldBrain.front().first;
  EXPECT_GT(noticed, 420);
  const Vec4 at = LeaderAt(noticed);
  EXPECT_LE(std::hypot(at.x - 20.0f, at.y + 1.5f), 15.0f);
  EXPECT_EQ(b.fieldBrain.back(), std::make_pair(fates[1].deadMotionAt, 0));
}

}  // namespace
}  // namespace combat_bench_test
