// The three character passes of a tick (snapshot, update, step) for 1,000 stub characters with a
// fixed per-character workload: on the scene's pools (1 pass worker, 8 object workers) against
// the same job bodies run inline on one thread. Items are ticks; with an empty workload the
// figure is the passes' own overhead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "game/game_scene.h"
#include "game/scene_jobs.h"
#include "game/scene_passes.h"
#include "libmisc/heap.h"
#include "support/chara_world.h"

namespace {

constexpr int32_t kCharacters = 1000;

// A fixed amount of arithmetic the optimiser cannot drop.
float Work(float seed, int32_t rounds) {
  float v = seed;
  for (int32_t i = 0; i < rounds; ++i) v = std::sin(v) * 0.5f + std::cos(v + 0.25f);
  return v;
}

class StubChr : public CCharMgr {
 public:
  int32_t Update(int32_t, int32_t, int32_t) override {
    m_pos.z = Work(m_pos.x + m_pos.z, rounds);
    return 1;
  }
  int32_t StepMatrix(int32_t) override {
    m_modelMatrix.m[12] = Work(m_pos.z, rounds);
    return 1;
  }
  int32_t rounds = 0;
};

struct Bench {
  CharaWorld world;
  GameScene* scene;
  std::vector<StubChr*> chars;
  explicit Bench(int32_t rounds) {
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    scene->context = world.game;
    world.game->scene = scene;
    UserLevelThread::Init(&scene->jobPool, 64, 1, 0);
    UserLevelThread::Init(&scene->charJobPool, 2048, 8, 0);
    for (int32_t i = 0; i < kCharacters; ++i) {
      auto* c = static_cast<StubChr*>(AddArrangeObject(new StubChr));
      SetCharName(c, "stub", "", 8);
      c->m_registered = 1;
      c->m_kind = 8;
      c->rounds = rounds;
      c->SetPos(static_cast<float>(i), 0.0f, 0.0f);
      c->m_impulse = Vec4{0.0f, 0.0f, 0.001f, 0.0f};
      chars.push_back(c);
    }
  }
  ~Bench() {
    UserLevelThread::Shutdown(&scene->jobPool);
    UserLevelThread::Shutdown(&scene->charJobPool);
    SceneJobListsFree(scene);
    world.game->scene = nullptr;
    MemFree(scene);
  }
};

void PassesOnPools(benchmark::State& state) {
  Bench b(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    ArrangeTickStart(b.scene);
    EnterScenePasses(b.scene, 1, false);
    WaitScenePasses(b.scene);
  }
  state.SetItemsProcessed(state.iterations());
}

void PassesInline(benchmark::State& state) {
  Bench b(static_cast<int32_t>(state.range(0)));
  std::vector<CharJobEntry> entries;
  for (StubChr* c : b.chars) entries.push_back(CharJobEntry{c, c, 0});
  CharJobList list{entries.data(), static_cast<int32_t>(entries.size()), 1};
  for (auto _ : state) {
    ArrangeTickStart(b.scene);
    SnapshotJob(&list);
    CharUpdateJob(&list);
    CharStepJob(&list);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(PassesOnPools)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PassesInline)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
