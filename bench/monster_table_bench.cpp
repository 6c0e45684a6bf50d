// Ticks per second of the field-monster action table for 200 monsters with full 72-entry
// tables, and as its reference the bare evaluation of the expressions of the entries those
// ticks fire. Every entry passes its conditions and switches the target, so each tick walks
// eight passes along the follow-up chain (all 64 cells in turn), and every fired entry
// evaluates its three expressions.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "monster/action_table.h"
#include "monster/field_monsters.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/sab_writer.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kMonsters = 200;
constexpr int32_t kFiredPerTick = 8;

struct Field {
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  std::unique_ptr<aiworld::World> world;
  std::vector<CMonsSAI*> monsters;
  std::vector<std::vector<MonsterActEntry>> tables;

  Field() {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    world = std::make_unique<aiworld::World>();
    aiworld::AiChr* leader = world->AddLeader(Vec4{0.0f, -2.0f, 0.0f, 0.0f});
    const std::vector<uint8_t> file = Table().Build();
    for (int32_t i = 0; i < kMonsters; ++i) {
      auto* m = new CMonsSAI();
      TCMemMgr::Add(&GamePool(kPoolArgBs), m);
      m->m_kind = 4;
      m->m_registered = 1;
      m->m_frameFactor = 1.0f;
      m->m_baseMaxHp = m->m_baseHp = 100.0f;
      m->m_aiState = 6;
      m->m_target = leader;
      m->m_toRef = Vec4{0.0f, -2.0f, 0.0f, 0.0f};
      m->m_refDistXY2 = m->m_refDist2 = 4.0f;
      tables.emplace_back(kActTableEntries);
      ApplyActionTableFile(m, file.data(), file.size(), tables.back().data());
      monsters.push_back(m);
    }
  }
  ~Field() {
    for (CMonsSAI* m : monsters) delete m;
    world.reset();
    manager->Shutdown();
  }

  // Every entry a target switch that passes, with three expressions; cell k goes on to k + 1.
  sab::Table Table() {
    sab::Table t;
    const char* texts[3] = {"1 + 2 * 3", "2.5 * 4.0 - 1.5", "(10 - 4) / 2"};
    auto fill = [&](sab::Entry& e, int32_t next) {
      e.actKind = 150;
      e.onSuccess = sab::CodeOfCell(next);
      for (int32_t k = 0; k < 3; ++k) e.expr[k] = sab::Expr(calc, texts[k]);
    };
    for (sab::Entry& e : t.roots) fill(e, 0);
    for (int32_t c = 0; c < 64; ++c) fill(t.cells[c], (c + 1) % 64);
    return t;
  }
};

Field& GetField() {
  static Field field;  // bench-only: built once for both measurements
  return field;
}

void BM_ActionTableTick(benchmark::State& state) {
  Field& f = GetField();
  // Each tick fires eight entries along the chain, or the two measurements do not compare.
  CMonsSAI* first = f.monsters[0];
  RunMonsterActionTable(first);
  const int32_t before = first->m_mon.currentCell;
  RunMonsterActionTable(first);
  if (before < 0 || (first->m_mon.currentCell - before + 64) % 64 != kFiredPerTick) {
    state.SkipWithError("the table does not fire eight entries a tick");
    return;
  }
  for (auto _ : state) {
    for (CMonsSAI* m : f.monsters) {
      m->m_action = 0;
      benchmark::DoNotOptimize(RunMonsterActionTable(m));
    }
  }
  state.SetItemsProcessed(state.iterations() * kMonsters);
}
BENCHMARK(BM_ActionTableTick);

// The same ticks' expression work alone: three expressions of eight entries per monster.
void BM_EntryExpressionsOnly(benchmark::State& state) {
  Field& f = GetField();
  for (auto _ : state) {
    for (size_t i = 0; i < f.monsters.size(); ++i) {
      const MonsterActEntry* entries = f.tables[i].data() + 8 + (i % 8);
      for (int32_t e = 0; e < kFiredPerTick; ++e)
        for (int32_t k = 0; k < 3; ++k) benchmark::DoNotOptimize(EvalActExpression(f.monsters[i], entries[e].expr[k]));
    }
  }
  state.SetItemsProcessed(state.iterations() * kMonsters);
}
BENCHMARK(BM_EntryExpressionsOnly);

}  // namespace

BENCHMARK_MAIN();
