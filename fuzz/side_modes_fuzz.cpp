// Arbitrary bytes as each of the five fish tables, as the packed fishing block of a save, as
// the compiled stage list and as a wave script. Whatever loads is then looked up: fish, areas
// and characters expanded, catch areas added, the saved spots restored on a map of water over
// ground and queried, stage entries read and their rewards computed, the wave script's waves,
// generator rows and portals walked, and a battle loaded for a stage and run until it ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "defence/intercept_battle.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_score.h"
#include "defence/intercept_stage.h"
#include "defence/intercept_update.h"
#include "defence/intercept_wave_file.h"
#include "field/async_load.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_progress.h"
#include "fishing/fishing_system.h"
#include "fuzz_support.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/paths.h"
#include "writers/fishing_writers.h"

namespace ff = fishing_files;

namespace {

const char* const kFiles[] = {"text/fish.tbb", "text/fisharea.tbb", "text/fishchar.tbb", "text/fishchr2.tbb",
                              "text/fishhazu.tbb", "text/intstage.tbb", "intercept/wave.tbb"};

struct World {
  fuzz::FileWorld files{"velmarch_side_modes_fuzz"};
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  World() {
    std::filesystem::create_directory(files.scratch.path() + "/text");
    std::filesystem::create_directory(files.scratch.path() + "/intercept");
    PathStateSetAllFolders(GetPathState(), files.scratch.path().c_str());
    context->scene = scene.get();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

size_t g_sink = 0;

fuzz::Seeds MakeSeeds() {
  ff::Pool pool;
  ff::FishRow fish;
  fish.id = 5;
  fish.texts[0] = pool.Add("CARP");
  fish.texts[1] = 40;
  ff::AreaRow area;
  area.id = 5;
  area.texts[0] = pool.Add("Lake");
  ff::CharaRow chara;
  chara.kind = 1;
  ff::Chara2Row chara2;
  chara2.kind = 1;
  chara2.rodNode = "Bone_rod";
  ff::HazuRow hazu;
  hazu.group = 0x7F00;
  ff::FishingBlockImage block;
  block.slotMap[0][0] = 17;
  block.catchAreas[5] = {5, -1, 0, 300};
  ff::StageRow stage;
  stage.id = "1";
  stage.kind = "5";
  stage.texts[0] = "Stage";
  stage.tiers[0] = {"0", {"1", "2", "3"}, {"1", "1", "1"}};
  stage.waveScript = "intercept/wave.csv";
  const ccsv::Rows wave = {
      {"// comment"},
      {"[BASE]", "map/m01/m01.map", "1.0", "start"},
      {"PLAYER1", "1", "2", "3", "90"},
      {"BASE1", "10", "20", "0", "180"},
      {"DECOY39", "2", "2", "0", "0"},
      {"PORTAL2", "40", "0", "0", "2", "1", "2"},
      {"GENERATOR8", "0", "30", "0", "90", "2.5", "Bat", "60", "3"},
      {"BOSS", "2", "a", "b", "c", "7", "1"},
      {"CRYSTAL", "4", "8", "9", "0", "90", "crystal_M"},
      {"[DEFINE_ENEMY]"},
      {"600", "Goblin", "goblin_b", "", "1", "1.25", "4"},
      {"[POWERFUL_ENEMY]"},
      {"1", "4", "5", "6", "0"},
      {"[WAVE]", "3", "0", "1", "end"},
      {"100", "2", "0"},
      {"[GENERATOR9]"},
      {"0", "5", "Bat", "bat_a", ""},
      {"[OTHER]"},
      {"1"},
  };
  return {
      {"fish", ff::FishTable({fish}, pool)},
      {"area", ff::AreaTable({area}, pool)},
      {"chara", ff::CharaTable({chara})},
      {"chara2", ff::Chara2Table({chara2})},
      {"hazu", ff::HazuTable({hazu})},
      {"block", ff::FishingBlock(block)},
      {"stage", ff::StageTableFile(ff::StageTable({stage}, {{"//x"}, {" y", "2"}}))},
      {"wave", ccsv::Packed(ccsv::FromRows(wave))},
      {"wave_plain", ccsv::Plain(ccsv::FromRows(wave))},
  };
}

void UseFishing(FishingSystem* system) {
  const FishTableBlock& fish = system->fishTable;
  for (int32_t i = 0; i < fish.count && i < 64; ++i) {
    int32_t id;
    std::memcpy(&id, fish.ids + static_cast<size_t>(i) * 4, 4);
    FishInfo info;
    if (FishLookup(system, &info, id))
      for (const char* text : info.texts) g_sink += std::strlen(text);
  }
  const FishTableBlock& areas = system->areaTable;
  for (int32_t i = 0; i < areas.count && i < 64; ++i) {
    int32_t id;
    std::memcpy(&id, areas.ids + static_cast<size_t>(i) * 4, 4);
    AreaInfo info;
    if (AreaLookup(system, &info, id))
      for (const char* text : info.texts) g_sink += std::strlen(text);
    FishRecordAddArea(&system->saved.fishRecords[i % kFishIds], system, id);
  }
  for (int32_t kind = 0; kind < 8; ++kind) {
    FishCharaInfo chara;
    g_sink += FishCharaLookup(system, &chara, kind) ? 1 : 0;
    uint8_t row[kFishChara2RecordSize];
    g_sink += FishChara2Lookup(system, row, kind) ? row[16] : 0;
  }
}

void UseBlock(FishingSystem* system, const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(kFishingBlockSize, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  std::memset(&system->saved, 0, sizeof system->saved);
  FishingRecordsLoad(&system->saved, block.data());
  for (int32_t i = 0; i < kFishIds; i += 7) {
    FishInfo info;
    FishLookup(system, &info, i);
    for (const char* name : info.catchAreaNames) g_sink += name ? std::strlen(name) : 0;
  }
  FishingRecordsSave(&system->saved, block.data());
}

// Water at z = 0 over ground at z = -1 on the map "fuzzmap".
bool WaterOverGround(GameScene*, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit, Vec4* normal) {
  const float low = start->z + (move->z < 0 ? move->z : 0), high = start->z + (move->z > 0 ? move->z : 0);
  const float z = (mask & 0x200000u) && low <= 0.0f && 0.0f <= high ? 0.0f : -1.0f;
  if (!(mask & (0x200000u | 1u)) || z < low || z > high) return false;
  *hit = Vec4{start->x, start->y, z, 0.0f};
  *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
  return true;
}

void UseSpots(FishingSystem* system) {
  FishingWorldHooks& h = GetFishingWorldHooks();
  h = FishingWorldHooks{};
  h.nowMs = [] { return 0.0; };
  h.rayTest = WaterOverGround;
  h.mapName = [](GameScene*) { return "fuzzmap"; };
  system->areaKind = 1;
  // New spots for the areas on the map, then the ones the save block names.
  FishingAreaChanged(system, 0);
  FishingAreaChanged(system, 1);
  FishingSetTableValue(system, -1, 1);
  system->placeCount = FishingRefreshPlaceList(system, &system->placeList, &system->currentPlace);
  for (int32_t i = 0; i < system->placeCount; ++i) {
    const PlaceInfo& p = system->placeList[i];
    g_sink += std::strlen(p.areaName) + std::strlen(p.texts[0]) + std::strlen(p.texts[1]);
    system->lurePosition = Vec4{p.position[0], p.position[1], p.position[2], 0.0f};
    system->castPosition = system->lurePosition;
    g_sink += static_cast<size_t>(FishingFindArea(system, system->castPosition));
    system->currentPlace = FishingChoosePlace(system);
    system->lureOut = static_cast<uint8_t>(i & 1);
    g_sink += FishingChooseFish(system, nullptr) ? 1 : 0;
  }
  g_sink += static_cast<size_t>(FishingVisitedSpotCount(system));
}

void UseStages(GameContext* context) {
  CInterceptStage table{};
  if (CInterceptStage::Init(&table, context, context->scene, "text/intstage.csv")) {
    auto battle = std::make_unique<InterceptBattle>();
    battle->stageTable = table;
    for (int32_t i = 0; i < table.count && i < 64; ++i) {
      const StageEntry& e = table.entries[i];
      for (int32_t offset : {e.texts[0], e.texts[1], e.texts[2], e.waveScript, e.text6, e.text7, e.picture})
        g_sink += std::strlen(StageText(&table, offset));
      battle->stageId = e.id;
      battle->state = i % 12;
      g_sink += IsInterceptLost(battle.get()) ? 1 : 0;
      InterceptRewardInputs inputs{battle.get(), i - 1, 0, 0, context->scene};
      int32_t tier, ids[4], counts[4], picks[4], pickCounts[4], flag;
      ComputeInterceptRewards(&table, inputs, e.id, i * 100, &tier, ids, counts, picks, pickCounts);
      ComputeInterceptStageRewards(&table, inputs, e.id, &flag, ids, counts);
      g_sink += static_cast<size_t>(tier + flag + 2);
    }
  }
  CInterceptStage::Clear(&table);
}

// A battle on a stage of that kind over the loaded script, as its build leaves it (state 4, wave
// -1, the one-frame timer), run until it ends or for 1200 ticks; the script stays the caller's.
void RunBattle(GameContext* context, const CInterceptWave& wave, int32_t kind) {
  auto battle = std::make_unique<InterceptBattle>();
  StageEntry entry{};
  entry.id = 1;
  entry.kind = kind;
  battle->game = context;
  battle->scene = context->scene;
  battle->stageId = 1;
  InterceptObjectsClear(battle.get());
  battle->stageTable = CInterceptStage{&entry, nullptr, 1};
  battle->waveScript = wave;
  battle->state = kInterceptFighting;
  battle->waveTimer = 1.0f;
  battle->supportTimerA = 300.0f;
  battle->supportTimerB = 450.0f;
  InterceptEventsInit(&battle->events);
  context->scene->interceptBattle = battle.get();
  for (int32_t t = 0; t < 1200 && battle->state == kInterceptFighting; ++t) UpdateInterceptBattle(battle.get(), 1.0f);
  g_sink += static_cast<size_t>(battle->waveNumber);
  context->scene->interceptBattle = nullptr;
  AsyncLoadCancelAll();
  InterceptEventsFree(&battle->events);
}

void UseWaves(GameContext* context, int32_t kind) {
  CInterceptWave wave{};
  if (CInterceptWave::Init(&wave, context, context->scene, "intercept/wave.csv", 3)) {
    for (int32_t n = -1; n <= wave.waveCount; ++n) {
      g_sink += static_cast<size_t>(GetWaveDuration(&wave, n) + GetWaveKind(&wave, n));
      if (const WaveRecord* w = WaveAt(&wave, n)) g_sink += std::strlen(WaveText(&wave, w->endCall));
    }
    for (int32_t d = 0; d < wave.defineCount; ++d)
      for (int32_t offset : {wave.defines[d].name, wave.defines[d].variant, wave.defines[d].third})
        g_sink += std::strlen(WaveText(&wave, offset));
    for (int32_t section = -1; section <= kWaveGeneratorSections; ++section) {
      int32_t index = 0;
      if (const GeneratorRow* row = PickGeneratorRow(&wave, section, &index))
        g_sink += std::strlen(WaveText(&wave, row->name)) + static_cast<size_t>(index);
    }
    for (int32_t preferred = -1; preferred <= kWavePortals + 1; ++preferred) {
      float point[4];
      RandomPointAtPortal(&wave, point, preferred, preferred % 3);
      g_sink += static_cast<size_t>(PickPortal(&wave, preferred, 0));
    }
    for (int32_t c = 0; c < wave.crystalCount; ++c) g_sink += std::strlen(WaveText(&wave, wave.crystals[c].kindName));
    g_sink += std::strlen(WaveText(&wave, wave.mapPathText)) + std::strlen(WaveText(&wave, wave.boss.texts[1]));
    RunBattle(context, wave, kind);
  }
  CInterceptWave::Free(&wave);
  // The stage load reads both files for the first stage of the list.
  CInterceptStage table{};
  CInterceptStage::Init(&table, context, context->scene, "text/intstage.csv");
  const int32_t stage = table.count > 0 ? table.entries[0].id : 1;
  CInterceptStage::Clear(&table);
  if (InterceptBattle* battle = MakeInterceptBattle(context->scene, stage, 1, 1)) {
    g_sink += static_cast<size_t>(battle->waveScript.waveCount + battle->supportDeckCount);
    // The battle as its build leaves it, run over whatever the script holds until it ends.
    battle->state = kInterceptFighting;
    battle->waveNumber = -1;
    battle->waveTimer = 1.0f;
    battle->waveStartClock = 999999.0f;
    context->scene->interceptBattle = battle;
    for (int32_t t = 0; t < 1200 && battle->state == kInterceptFighting; ++t) UpdateInterceptBattle(battle, 1.0f);
    g_sink += static_cast<size_t>(battle->waveNumber);
    context->scene->interceptBattle = nullptr;
    AsyncLoadCancelAll();
    FreeInterceptBattle(battle);
  }
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  for (const char* name : kFiles) w.files.scratch.Write(name, data, size);
  FishingSystem& system = GetFishingArea().contextSystem;
  FishingSystemInit(&system, w.context.get());
  UseFishing(&system);
  UseBlock(&system, data, size);
  UseSpots(&system);
  FishingSystemRelease(&system);
  UseStages(w.context.get());
  UseWaves(w.context.get(), size > 0 ? data[size - 1] % 10 : 0);
  return 0;
}
