// The battle steps of one scene tick of a running wave-defence battle (a kind-0 wave with 60
// enemies standing, 8 generators, all 20 support-call slots busy, four party members), in the
// scene's order; the same with a wave whose enemies expire; and the steps' early exit in a scene
// without a battle. The characters' own updates are not part of it. No plain peer: the steps'
// cost stands on its own, with the battle clock's advance as proof that the steps ran.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "defence/intercept_update.h"
#include "platform/system_service.h"
#include "support/intercept_world.h"

namespace {

struct Service {
  Service() {
    if (!GetSystemServiceCore()) SystemServiceCreate(nullptr), owns = true;
  }
  ~Service() {
    if (owns) SystemServiceDestroy();
  }
  bool owns = false;
};

constexpr int32_t kWaveEnemies = 60;

struct BattleScene : InterceptWorld {
  // expiring: the wave's enemies have a life value, so every tick checks them for expiry.
  explicit BattleScene(bool withBattle, bool expiring = false) {
    Kind(0);
    const int32_t define = AddDefine(1, expiring ? 1000000 : 0);
    AddWave(0, 100000, kWaveEnemies);
    AddWave(0, 100000, 1);
    Wave(0).enemyCap = kWaveEnemies;
    Wave(0).cell5 = kWaveEnemies;
    for (int32_t r = 0; r < kWaveEnemies; ++r) Group(0, r) = WaveGroupRow{r, define, 0, 0.0f};
    char name[32];
    for (int32_t r = 0; r < kWaveEnemies; ++r) {
      std::snprintf(name, sizeof name, "Wv_000_%03d", r);
      chars.push_back(Add(name, 4, 100.0f, 100.0f, static_cast<float>(r), 1.0f));
    }
    for (int32_t g = 0; g < kInterceptGenerators; ++g) {
      CCharMgr* c = Add("generator", 4, 500.0f, 500.0f, 10.0f, static_cast<float>(g));
      battle->objects[kInterceptGeneratorFirst + g] = c;
      chars.push_back(c);
    }
    for (int32_t m = 0; m < 4; ++m) chars.push_back(AddMember(m, m, 900.0f, 1000.0f));
    for (int32_t id = 0; id < 8; ++id) {
      Supporter(id, -1, 0);
      battle->supportDeck[id] = id;
    }
    battle->supportDeckCount = 8;
    for (int32_t i = 0; i < kSupportCalls; ++i)
      battle->supportCalls[i] = SupportCall{i % 8, 10, 100000, 10, 0, 100000.0f, 100000.0f, 0.0f, 1.0f, 0.0f};
    InterceptEventsInit(&battle->events);
    battle->waveNumber = 0;
    battle->waveTimer = 0.0f;
    battle->waveCursor = kWaveEnemies;
    battle->waveClockSpeed = 1.0f;
    battle->supportBanner = -1;
    battle->hintTime = -1.0f;
    scene->frameStep = 1.0f;
    scene->timeScale = 1.0f;
    if (!withBattle) scene->interceptBattle = nullptr;
  }
  void Tick() {
    // The rotation's timers stay far away: a call's voice and effects are not the tick's cost.
    battle->supportTimerA = battle->supportTimerB = 100000.0f;
    RunInterceptBattleSteps(scene, 1.0f, 1.0f, false, true);
  }
  std::vector<CCharMgr*> chars;
};

// The battle clock's advance per tick: 0 would mean the steps did nothing.
void Report(benchmark::State& state, const BattleScene& w, float clockBefore) {
  state.counters["wave"] = static_cast<double>(w.battle->waveNumber);
  const double ticks = static_cast<double>(state.iterations());
  state.counters["clock_per_tick"] = ticks > 0 ? static_cast<double>(w.battle->battleClock - clockBefore) / ticks : 0.0;
}

void BM_InterceptBattleSteps(benchmark::State& state) {
  Service service;
  BattleScene w(true);
  const float before = w.battle->battleClock;
  for (auto _ : state) w.Tick();
  Report(state, w, before);
}
BENCHMARK(BM_InterceptBattleSteps);

void BM_InterceptBattleStepsExpiringWave(benchmark::State& state) {
  Service service;
  BattleScene w(true, true);
  const float before = w.battle->battleClock;
  for (auto _ : state) w.Tick();
  Report(state, w, before);
}
BENCHMARK(BM_InterceptBattleStepsExpiringWave);

// The scene has no battle: what a tick pays outside one.
void BM_InterceptBattleStepsNoBattle(benchmark::State& state) {
  Service service;
  BattleScene w(false);
  for (auto _ : state) w.Tick();
}
BENCHMARK(BM_InterceptBattleStepsNoBattle);

}  // namespace

BENCHMARK_MAIN();
