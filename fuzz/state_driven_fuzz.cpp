// Arbitrary bytes as the state list ("text/state.csv"), the state-driven rules
// ("text/statedriven.csv") and a mini-area polygon: the three parts are split at the first two
// zero bytes. The states are switched on and off through their dependencies, both machines run
// over a few updates, and every event is matched against the rules and runs them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fieldobj/mini_area.h"
#include "fieldobj/state_driven.h"
#include "fuzz_support.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "support/csv_text.h"
#include "table/table_file.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  FrameArenas arenas;
  std::atomic<uint32_t> serial{1};

  World() {
    fuzz::Quiet();
    MemInit();
    CreateGamePool(kPoolMiniArea);
    FrameArenasInit(&arenas, 1u << 16, 4096);
    scene->context = context.get();
    context->scene = scene.get();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

std::string Part(const uint8_t** p, const uint8_t* end) {
  const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(*p, 0, static_cast<size_t>(end - *p)));
  if (!stop) stop = end;
  std::string text(reinterpret_cast<const char*>(*p), static_cast<size_t>(stop - *p));
  *p = stop < end ? stop + 1 : end;
  return text;
}

void RunEvents(StateDrivenRules* rules, const CStateDriven_Data& machine) {
  StateDrivenEvent* head = nullptr;
  machine.GetEvents(&head, nullptr);
  for (const StateDrivenEvent* e = head; e; e = e->next) {
    RunStateDrivenMatches(rules, e, "field01", true);
    RunStateDrivenMatches(rules, e, "", false);
  }
}

fuzz::Seeds MakeSeeds() {
  const std::string states = ccsv::CsvText({{"A"}, {"B"}, {"AB", "A\nB"}, {"L1", "L2"}, {"L2", "L1"}, {"S", "S"}});
  const std::string rules = ccsv::CsvText({{"A", "@are", "1", "2", "text"},
                                           {"B", "x", "1", "3", "5", "", "field01", "1\n2", "3"},
                                           {"C", "A", "3", "4", "7", "2 * 3", "", "20000"},
                                           {"D", "AB", "1", "1", "B", "1"}});
  fuzz::Bytes polygon(states.begin(), states.end());
  polygon.push_back(0);
  polygon.insert(polygon.end(), rules.begin(), rules.end());
  polygon.push_back(0);
  const float square[] = {0, 0, 0, 4, 4, 4, 4, 0, 1, 1};
  const auto* bytes = reinterpret_cast<const uint8_t*>(square);
  polygon.insert(polygon.end(), bytes, bytes + sizeof square);
  return {{"tables", polygon}};
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string stateText = Part(&p, end);
  const std::string ruleText = Part(&p, end);

  StateList states;
  CsvTextReader stateCsv = CsvFromText(stateText);
  LoadStateListFrom(&states, stateCsv);
  TableFree(&stateCsv);
  StateDrivenRules rules;
  rules.context = w.context.get();
  rules.states = &states;
  CsvTextReader ruleCsv = CsvFromText(ruleText);
  LoadStateDrivenRulesFrom(&rules, ruleCsv, nullptr, nullptr);
  TableFree(&ruleCsv);

  // The rest: (x, y) float pairs of one polygon, then its height range.
  const size_t floats = static_cast<size_t>(end - p) / 4;
  if (floats >= 2) {
    CMiniArea* area = AddMiniArea("fuzz", -1000.0f, 1000.0f, true);
    SetMiniAreaVertexCapacity(area, 2);
    for (size_t i = 0; i + 1 < floats && i < 512; i += 2) {
      float xy[2];
      std::memcpy(xy, p + 4 * i, sizeof xy);
      AddMiniAreaVertex(area, xy[0], xy[1]);
    }
    BuildMiniAreaMesh(area);
  }

  CStateDriven_GameState game;
  CStateDriven_MiniArea areas;
  const StateDrivenArena arena{&w.arenas, &w.serial};
  game.Setup(arena, w.context.get());
  areas.Setup(arena, w.context.get());
  game.states = &states;
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t i = round; i < states.count && i < 256; i += 2) SetState(&states, i, round != 1);
    w.scene->sceneCamera.target = Vec4{round * 1.5f, round * 1.5f, 0.0f, 0.0f};
    areas.Update(w.scene.get(), 1, 0);
    game.Update(w.scene.get(), 1, 0);
    RunEvents(&rules, areas);
    RunEvents(&rules, game);
    areas.ClearEvents();
    game.ClearEvents();
    w.serial.fetch_add(1);
    for (VFMalloc& a : w.arenas.arena) VFMallocReset(&a);
  }
  game.Release();
  areas.Release();
  DeleteAllMiniAreas();
  FreeStateDrivenRules(&rules);
  FreeStateList(&states);
  return 0;
}
