// The wave-defence HUD of a kind-0 battle with every panel showing (score, alert, wave counter,
// five support cards, call icons and banner, object gauges, momentum gauge, wave result panel
// and wave banner) and the result board at its last row, into the recording 2D canvas; against
// the ordinary battle HUD frame (party, skill palette, minimap) into the same canvas.
#include <benchmark/benchmark.h>

#include <cstring>

#include "defence/intercept_hud.h"
#include "party/hud_sheets.h"
#include "platform/system_service.h"
#include "support/intercept_hud_world.h"
#include "support/status_world.h"
#include "ui/hud/hud_draw.h"

namespace {

// The game's system service is up while the HUD draws (the anchors log without it).
struct Service {
  Service() {
    if (!GetSystemServiceCore()) SystemServiceCreate(nullptr), owns = true;
  }
  ~Service() {
    if (owns) SystemServiceDestroy();
  }
  bool owns = false;
};

void FullBattle(InterceptHudWorld& w) {
  InterceptBattle* b = w.battle.get();
  for (int32_t i = 0; i < 5; ++i) w.AddWave(0, 900);
  b->waveNumber = 2;
  b->waveTimer = 200.0f;
  b->waveStartClock = 50.0f;
  b->hud.resultPanelOpen = 1.0f;
  b->hintKind = 1;
  b->hintTime = 100.0f;
  b->hintShown = 1;
  b->events.shown = 123456.0f;
  b->momentum = 700.0f, b->momentumShown = 650.0f;
  for (int32_t id = 0; id < 8; ++id) {
    w.Supporter(id, -1, 0);
    b->supportDeck[id] = id;
  }
  b->supportDeckCount = 8;
  for (int32_t i = 0; i < 3; ++i) {
    SupportCall& c = b->supportCalls[i];
    c.supporter = i, c.level = i, c.remaining = 100.0f, c.duration = 300.0f;
    const float fade = 1.0f;
    std::memcpy(c.spare, &fade, sizeof fade);
  }
  b->supportBanner = 2;
  b->supportBannerTime = 30.0f;
  for (int32_t i = 0; i < 3; ++i) b->objects[i] = w.Add("INT_BASE", 2, 800.0f, 1000.0f);
  for (int32_t i = 0; i < 5; ++i) b->objects[kInterceptDecoyFirst + i] = w.Add("INT_DECOY", 2, 50.0f, 100.0f);
  w.AddMember(0, 0, 900.0f, 1000.0f);
  b->eventsEnabled = 0;
}

void BM_InterceptHudKind0(benchmark::State& state) {
  Service service;
  InterceptHudWorld w;
  FullBattle(w);
  size_t ops = 0;
  for (auto _ : state) {
    w.rec.ops.clear();
    DrawInterceptHud(w.scene, w.battle.get());
    ops = w.rec.ops.size();
  }
  state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_InterceptHudKind0);

void BM_InterceptResultBoardLastRow(benchmark::State& state) {
  Service service;
  InterceptHudWorld w;
  FullBattle(w);
  InterceptHudState& hud = w.battle->hud;
  hud.tallyPhase = 3, hud.tallyStep = 2, hud.tallyTimer = 330.0f;
  size_t ops = 0;
  for (auto _ : state) {
    w.rec.ops.clear();
    DrawInterceptResultBoard(w.battle.get());
    ops = w.rec.ops.size();
  }
  state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_InterceptResultBoardLastRow);

// The peer: the ordinary battle HUD frame with a party of three, the skill palette and the
// minimap.
void BM_BattleHudFrame(benchmark::State& state) {
  Service service;
  RecordingCanvas2D rec;
  const HudSheets saved = GetHudSheets();
  HudSheets& h = GetHudSheets();
  h.battle = 11, h.window = 12, h.miniFace = 13, h.white = 14, h.digits = 15, h.food = 16, h.system = 17;
  h.conditions = 18;
  for (int32_t s = 11; s <= 18; ++s) rec.Size(s, 1024, 1024);
  statusworld::World world;
  world.scene->status.hudOpacity = 1.0f;
  world.scene->status.gameSpeed = 1.0f;
  world.scene->participants.fixedControlIndex = -1;
  CRWLock::Init(&world.scene->markerLock);
  world.Balance(BalanceRowId::BTLIF_HPFRAME, {0, 0, 0, 0, 0});
  world.Balance(BalanceRowId::BTLIF_SKILLFRAME, {-272, -272, 1, 1, 0});
  world.Balance(BalanceRowId::BTLIF_MINIMAP, {-272, 0, 1, 0, 0});
  world.AddMember(0, 0, 640, 1000)->m_typeId = 1;
  world.AddMember(1, 1, 300, 800);
  world.AddMember(2, 2, 0.0f, 700);
  for (int32_t m : {1, 2}) world.scene->save.memberState[m] = 1;
  size_t ops = 0;
  for (auto _ : state) {
    rec.ops.clear();
    HudDraw(world.scene);
    ops = rec.ops.size();
  }
  state.counters["ops"] = static_cast<double>(ops);
  GetHudSheets() = saved;
}
BENCHMARK(BM_BattleHudFrame);

}  // namespace

BENCHMARK_MAIN();
