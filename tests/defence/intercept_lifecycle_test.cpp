// The wave-defence battle's life: the wave script reader and its lookups, the stage load with
// the supporter levels and deck, the set-up on a hand-made battle map with fake factories, the
// spawning of groups and generators, the portal omens, the leaving and the save round trip.
#include "defence/intercept_lifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "defence/defence_area.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_setup.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_spawn.h"
#include "defence/intercept_wave_file.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "fieldobj/defence_objects.h"
#include "fieldobj/defence_weapons.h"
#include "game/context_services.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "render/kernel/atode.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/intercept_world.h"
#include "support/temp_dir.h"
#include "support/wave_script_files.h"
#include "table/balance.h"
#include "table/item_table.h"
#include "table/npc_param_table.h"
#include "table/object_set.h"
#include "table/script_text.h"
#include "writers/fishing_writers.h"

namespace intercept_lifecycle_test {
namespace {

constexpr const char* kScript = "intercept/w01.csv";

class LifecycleTest : public testing::Test {
 protected:
  LifecycleTest() : dir_("InterceptLifecycle"), scripts_(std::make_unique<ScrOperatorBase>()) {
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    wave_files::WriteSymbols(dir_);
    wave_files::WriteTable(dir_, kScript, wave_files::Fixture());
    world_.game->objectSets->scriptText = scripts_.get();
  }
  ~LifecycleTest() override {
    CInterceptWave::Free(&wave_);
    GetInterceptWorldHooks() = InterceptWorldHooks{};
    AsyncLoadCancelAll();
    TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
    world_.game->objectSets->scriptText = nullptr;
    scripts_->Shutdown();
  }
  bool Read(const char* path, int32_t total = 0) { return CInterceptWave::Init(&wave_, scripts_.get(), path, total); }
  void WriteStages(const std::vector<fishing_files::StageRow>& rows) {
    dir_.Write("text/intstage.tbb", fishing_files::StageTableFile(fishing_files::StageTable(rows)));
  }
  static fishing_files::StageRow Stage(const char* id, const char* kind) {
    fishing_files::StageRow r;
    r.id = id;
    r.kind = kind;
    r.waveScript = kScript;
    for (auto& level : r.supportLevels) level = "3";
    return r;
  }

  TempDir dir_;
  std::unique_ptr<ScrOperatorBase> scripts_;
  InterceptWorld world_;
  CInterceptWave wave_{};
};

// ---- Wave script files --------------------------------------------------------------------------

TEST_F(LifecycleTest, TheFixtureFillsEverySectionAndSkipsWhatTheGrammarIgnores) {
  ASSERT_TRUE(Read(kScript, 6));
  const CInterceptWave& w = wave_;
  EXPECT_STREQ(WaveText(&w, w.mapPathText), "map/m01/m01.map");
  EXPECT_FLOAT_EQ(w.baseValue, 1.5f);
  EXPECT_STREQ(WaveText(&w, w.startCallText), "itc_start");
  EXPECT_EQ(w.waveTotal, 6);
  EXPECT_FLOAT_EQ(w.partySlots[0][3], 90.0f);
  EXPECT_FLOAT_EQ(w.partySlots[1][0], -1.0f);
  EXPECT_EQ(w.relativeFlags[0], 0);
  EXPECT_EQ(w.relativeFlags[1], 1);
  // BASE1 is slot 0, DECOY0 slot 10, DECOY39 slot 49, GONG slot 58; BASE11, DECOY40 and GONG2
  // place nothing.
  EXPECT_FLOAT_EQ(w.objectSlots[0].x, 10.0f);
  EXPECT_FLOAT_EQ(w.objectSlots[0].yaw, 180.0f);
  EXPECT_FLOAT_EQ(w.objectSlots[10].x, 1.0f);
  EXPECT_FLOAT_EQ(w.objectSlots[49].x, 2.0f);
  EXPECT_FLOAT_EQ(w.objectSlots[58].x, 5.0f);
  EXPECT_FLOAT_EQ(w.objectSlots[58].yaw, 30.0f);
  int32_t placed = 0;
  for (const WaveObjectSlot& o : w.objectSlots) placed += o.x >= -20000.0f ? 1 : 0;
  EXPECT_EQ(placed, 4);
  EXPECT_FLOAT_EQ(w.objectSlots[1].scale, 1.0f);
  // Portals 1 and 3; portal 2 stays unplaced with its default radius.
  EXPECT_FLOAT_EQ(w.portals[0].radius, 2.0f);
  EXPECT_LT(w.portals[1].x, -20000.0f);
  EXPECT_FLOAT_EQ(w.portals[1].radius, 1.0f);
  EXPECT_EQ(w.portals[2].level, 2);
  EXPECT_EQ(w.portals[2].group, 1);
  const GeneratorSlot& g = w.generatorSlots[0];
  EXPECT_FLOAT_EQ(g.distance, 2.5f);
  EXPECT_STREQ(WaveText(&w, g.enemyName), "Bat");
  EXPECT_EQ(g.interval, 60);
  EXPECT_EQ(g.limit, 3);
  EXPECT_LT(w.generatorSlots[1].x, -20000.0f);
  EXPECT_EQ(w.boss.wave, 2);
  EXPECT_STREQ(WaveText(&w, w.boss.texts[0]), "boss_status");
  EXPECT_STREQ(WaveText(&w, w.boss.texts[2]), "boss_extra");
  EXPECT_EQ(w.boss.value, 7);
  EXPECT_EQ(w.boss.score, 1);
  ASSERT_EQ(w.crystalCount, 1);
  EXPECT_NEAR(w.crystals[0].yaw, 1.5708f, 1e-4f);  // read in degrees
  EXPECT_STREQ(WaveText(&w, w.crystals[0].kindName), "crystal_H_big");
  ASSERT_EQ(w.defineCount, 2);
  const EnemyDefine& goblin = w.defines[0];
  EXPECT_STREQ(WaveText(&w, goblin.name), "Goblin");
  EXPECT_STREQ(WaveText(&w, goblin.variant), "goblin_b");
  EXPECT_EQ(goblin.third, 0);
  EXPECT_EQ(goblin.level, 12);  // a symbol of "script/inccc3.scp"
  EXPECT_EQ(goblin.duration, 600);
  EXPECT_FLOAT_EQ(goblin.scale, 1.25f);
  ASSERT_EQ(w.powerfulCount, 1);
  EXPECT_EQ(w.powerful[0].define, 1);
  EXPECT_FLOAT_EQ(w.powerful[0].z, 6.0f);
  ASSERT_EQ(w.waveCount, 2);
  EXPECT_EQ(w.waves[0].enemyCap, 3);
  EXPECT_STREQ(WaveText(&w, w.waves[0].endCall), "wave_end");
  ASSERT_EQ(w.waves[0].groupCount, 2);
  EXPECT_EQ(w.waves[0].groups[1].time, 400);
  EXPECT_EQ(w.waves[0].groups[1].portal, 3);
  EXPECT_EQ(w.waves[0].groups[1].define, 1);
  EXPECT_EQ(w.waves[1].kind, 4);
  EXPECT_EQ(w.waves[1].cell5, 2);
  EXPECT_EQ(w.waves[1].cell6, 1);
  ASSERT_EQ(w.waves[1].groupCount, 1);
  EXPECT_EQ(w.waves[1].groups, w.waves[0].groups + 2);
  // The unknown section's row went nowhere.
  EXPECT_EQ(w.generatorCounts[0], 3);
  for (int32_t s = 1; s < kWaveGeneratorSections; ++s) EXPECT_EQ(w.generatorCounts[s], 0);
  EXPECT_STREQ(WaveText(&w, w.generatorLists[0][2].third), "extra");
}

TEST_F(LifecycleTest, DurationsComeFromTheLengthOrTheLastRow) {
  ASSERT_TRUE(Read(kScript));
  // Wave 0's last row has a define without duration: 400 + 900; kind 4: 50 + 300.
  EXPECT_EQ(GetWaveDuration(&wave_, 0), 1300);
  EXPECT_EQ(GetWaveDuration(&wave_, 1), 350);
  wave_.waves[0].groups[1].define = 0;
  EXPECT_EQ(GetWaveDuration(&wave_, 0), 1000);
  wave_.waves[0].groups[1].define = 9;  // outside the defines: no duration
  EXPECT_EQ(GetWaveDuration(&wave_, 0), 1300);
  wave_.waves[0].length = 77;
  EXPECT_EQ(GetWaveDuration(&wave_, 0), 77);
  EXPECT_EQ(GetWaveDuration(&wave_, 2), 0);
}

TEST_F(LifecycleTest, ACommentsOnlyFileReadsEmptyAndAMissingFileLeavesAnEmptyScript) {
  wave_files::WriteTable(dir_, "intercept/empty.csv", {{"// nothing"}, {" spaced"}, {"/x"}});
  ASSERT_TRUE(Read("intercept/empty.csv", 3));
  EXPECT_EQ(wave_.waveCount + wave_.defineCount + wave_.powerfulCount + wave_.crystalCount, 0);
  EXPECT_EQ(wave_.waveTotal, 3);
  ASSERT_TRUE(Read(kScript, 4));
  bool ok = true;
  const std::string log = CaptureStdout([&] { ok = Read("intercept/none.csv", 4); });
  EXPECT_FALSE(ok);
  EXPECT_NE(log.find("Don't Open File \"intercept/none.csv\" in CInterceptWave::Init()."), std::string::npos);
  EXPECT_EQ(wave_.waveCount, 0);
  EXPECT_EQ(wave_.waveTotal, 0);
  EXPECT_LT(wave_.objectSlots[0].x, -20000.0f);
  EXPECT_EQ(wave_.mapPathText, 0);
}

TEST_F(LifecycleTest, GeneratorRowsArePickedByWeightAsSpecified) {
  ASSERT_TRUE(Read(kScript));
  int32_t index = 7;
  // Weights 0, 0, 5: a draw of 5 leaves the pick at 0 on row 0.
  world_.Draws({5});
  ASSERT_EQ(PickGeneratorRow(&wave_, 0, &index), &wave_.generatorLists[0][0]);
  EXPECT_EQ(index, 0);
  world_.Draws({3});
  ASSERT_EQ(PickGeneratorRow(&wave_, 0, &index), &wave_.generatorLists[0][2]);
  EXPECT_EQ(index, 2);
  for (int32_t section : {1, 9, -1}) {
    EXPECT_EQ(PickGeneratorRow(&wave_, section, &index), nullptr);
    EXPECT_EQ(index, -1);
  }
  wave_.generatorLists[0][2].weight = 0;
  EXPECT_EQ(PickGeneratorRow(&wave_, 0, &index), nullptr);
}

TEST_F(LifecycleTest, PortalsKeepThePreferenceOnlyWhenItSurvives) {
  ASSERT_TRUE(Read(kScript));
  // Portals 1 and 3 are placed (candidates 0 and 2).
  world_.Draws({1});
  EXPECT_EQ(PickPortal(&wave_, 1, 0), 0);  // no draw
  EXPECT_EQ(PickPortal(&wave_, 2, 0), 2);  // portal 2 is unplaced: the draw picks candidate 1
  world_.Draws({1});
  // Preference 3 (index 2) is not below the two candidates: random again.
  EXPECT_EQ(PickPortal(&wave_, 3, 0), 2);
  // The preference is compared with the number of candidates: with one candidate (of level 2),
  // preference 1 still wins (0 < 1).
  EXPECT_EQ(PickPortal(&wave_, 1, 2), 0);
  EXPECT_EQ(PickPortal(&wave_, 0, 5), 0);  // no candidate at all
  hal::CrtRandOverride(nullptr, nullptr);
  float p[4];
  for (int32_t i = 0; i < 20; ++i) {
    RandomPointAtPortal(&wave_, p, 1, 0);
    EXPECT_LE(std::hypot(p[0] - 40.0f, p[1]), 2.0f + 1e-4f);
    EXPECT_EQ(p[3], 0.0f);
  }
}

// ---- Stage load and deck --------------------------------------------------------------------------

TEST_F(LifecycleTest, SupporterOneKeepsItsLevelAtAThirdAndJoinsTheDeckOnce) {
  WriteStages({Stage("7", "1")});
  world_.Supporter(0, 3000, 0);
  world_.Supporter(1, 3001, 0);
  world_.Supporter(2, 3002, 0);
  std::unique_ptr<InterceptBattle> b(MakeInterceptBattle(world_.scene, 7, 2, 1));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->stageId, 7);
  EXPECT_EQ(b->state, kInterceptConstructed);
  EXPECT_EQ(b->prepareValue, 2);
  EXPECT_EQ(b->waveScript.waveCount, 2);
  EXPECT_EQ(b->firstClearRun, 1);
  // Two joined supporters of the 19 entries stay; step 2 / 2 puts supporter 1 first.
  ASSERT_EQ(b->supportDeckCount, 3);
  EXPECT_EQ(b->supportDeck[0], 1);
  EXPECT_NE(b->supportDeck[1], b->supportDeck[2]);
  EXPECT_FLOAT_EQ(b->supportTimerA, 300.0f);
  EXPECT_FLOAT_EQ(b->supportTimerB, 450.0f);
  FreeInterceptBattle(b.release());
}

TEST_F(LifecycleTest, TheDeckHoldsOneEntryPerLevelStepWithoutEqualNeighbours) {
  InterceptBattle& b = *world_.battle;
  int32_t levels[kSupporters] = {};
  for (int32_t id = 0; id < kSupporters; ++id)
    if (id != 1) world_.Flag(674) |= 1 << id;
  BuildSupportDeck(&b, levels);
  ASSERT_EQ(b.supportDeckCount, 19);
  std::vector<int32_t> seen(kSupporters, 0);
  for (int32_t k = 0; k < b.supportDeckCount; ++k) ++seen[static_cast<size_t>(b.supportDeck[k])];
  for (int32_t id = 0; id < kSupporters; ++id) EXPECT_EQ(seen[static_cast<size_t>(id)], id == 1 ? 0 : 1) << id;
  // Three supporters at level 2 and supporter 1 at level 1: nine entries, two of id 1 inserted.
  world_.Flag(674) = (1 << 0) | (1 << 1) | (1 << 3) | (1 << 5);
  levels[0] = levels[3] = levels[5] = 2;
  levels[1] = 1;
  BuildSupportDeck(&b, levels);
  ASSERT_EQ(b.supportDeckCount, 11);
  int32_t ones = 0;
  for (int32_t k = 0; k < b.supportDeckCount; ++k) ones += b.supportDeck[k] == 1;
  EXPECT_EQ(ones, 2);
  EXPECT_EQ(b.supportDeck[1], 1);   // step 9 / 3 = 3, first at 3 / 3
  EXPECT_EQ(b.supportDeck[4], 1);   // then one step further on
  for (int32_t k = 1; k < b.supportDeckCount; ++k) {
    if (b.supportDeck[k] == 1 || b.supportDeck[k - 1] == 1) continue;
    EXPECT_NE(b.supportDeck[k], b.supportDeck[k - 1]) << k;
  }
}

TEST_F(LifecycleTest, StageLevelsFlagsAndRecordsFollowTheStage) {
  WriteStages({Stage("7", "1")});
  world_.Supporter(4, 20000, 0);  // its flag number is out of range
  world_.Supporter(5, 3005, 1);   // the stage does not take it
  world_.Supporter(6, 3006, 1);
  std::vector<fishing_files::StageRow> rows = {Stage("7", "1")};
  rows[0].supportLevels[5] = "0";
  WriteStages(rows);
  InterceptBattle* b = nullptr;
  const std::string log = CaptureStdout([&] { b = MakeInterceptBattle(world_.scene, 7, 0, 1); });
  ASSERT_NE(b, nullptr);
  EXPECT_NE(log.find("GetFlag flag_no over\n"), std::string::npos);
  // Supporter 5 leaves the joined mask for good; 4 and 6 stay.
  EXPECT_EQ(world_.Flag(674), (1 << 4) | (1 << 6));
  // Supporter 4 (level 0) and 6 (flag set: level 1) make one and two entries.
  EXPECT_EQ(b->supportDeckCount, 3);
  bool reserved = false;
  for (const InterceptStageRecord& r : world_.scene->services.stageRecords) reserved = reserved || r.stage == 7;
  EXPECT_TRUE(reserved);
  FreeInterceptBattle(b);

  // A full set of 32 records leaves the stage without one; an unknown stage still builds.
  for (int32_t i = 0; i < kInterceptStageRecords; ++i)
    world_.scene->services.stageRecords[i] = InterceptStageRecord{100 + i, 0x10, 0, 0, 0, 0};
  std::string missing = CaptureStdout([&] { b = MakeInterceptBattle(world_.scene, 55, 0, 0); });
  ASSERT_NE(b, nullptr);
  EXPECT_NE(missing.find("Don't Open File \"\" in CInterceptWave::Init()."), std::string::npos);
  EXPECT_EQ(b->waveScript.waveCount, 0);
  EXPECT_EQ(b->firstClearRun, 0);
  for (const InterceptStageRecord& r : world_.scene->services.stageRecords) EXPECT_NE(r.stage, 55);
  FreeInterceptBattle(b);
}

// ---- Set-up ---------------------------------------------------------------------------------------

class SetupTest : public LifecycleTest {
 protected:
  struct Made {
    std::string name, objectId;
    float x;
  };
  SetupTest() {
    Current() = this;
    InterceptBattle& b = *world_.battle;
    EXPECT_TRUE(CInterceptWave::Init(&b.waveScript, scripts_.get(), kScript, 0));
    for (int32_t slot = 10; slot <= 20; ++slot) b.waveScript.objectSlots[slot].x = static_cast<float>(slot);
    world_.AddMember(0, 0, 100.0f, 100.0f);
    InterceptWorldHooks& h = GetInterceptWorldHooks();
    h.createPlaced = [](GameScene*, const char*, const char* name, const char* id, const float* at, float,
                        const char*, const char*, const char*, int32_t role) -> CCharMgr* {
      Current()->made.push_back({name, id, at[0]});
      CCharMgr* c = Current()->world_.AddAs<CItcObj_Base>("made", role, 60.0f, 100.0f);
      c->SetPos(at[0], at[1], at[2]);
      return c;
    };
    h.loadChrMtd = [](GameScene*, const char* name, const char* model, const char*, const float*, const char* object,
                      const char*, int32_t, float, const char*, int32_t) -> CCharMgr* {
      Current()->made.push_back({name, model, 0.0f});
      return Current()->world_.AddAs<CItcObj_Crystal>(object, 8, 10.0f, 10.0f);
    };
    h.loadEnemyChr = [](GameScene*, const char* name, const char*, const char*, const float* at, const char* object,
                        const char*, int32_t, float) -> CCharMgr* {
      Current()->made.push_back({object, name, at[0]});
      return Current()->world_.Add(object, 4, 10.0f, 10.0f, at[0]);
    };
    h.loadTexture = [](GameContext*, const char* path) {
      Current()->textures.emplace_back(path);
      return static_cast<int32_t>(Current()->textures.size());
    };
    h.releaseTexture = [](GameContext*, int32_t* slot) { *slot = -1; };
    h.loadEffectFile = [](GameContext*, const char* path) {
      Current()->effectFile = path;
      return uint64_t{77};
    };
    h.releaseEffectFile = [](GameContext*, uint64_t) { ++Current()->effectReleases; };
    h.placeCamera = [](GameScene*, float) {};
  }
  ~SetupTest() override {
    CInterceptWave::Free(&world_.battle->waveScript);
    Current() = nullptr;
  }
  std::vector<std::string> Names(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const Made& m : made)
      if (m.name.rfind(prefix, 0) == 0) out.push_back(m.name);
    return out;
  }
  static SetupTest*& Current() {
    static SetupTest* current = nullptr;
    return current;
  }

  std::vector<Made> made;
  std::vector<std::string> textures;
  std::string effectFile;
  int32_t effectReleases = 0;
};

TEST_F(SetupTest, AFreshBuildTakesTheMarkersAndPlacesOnlyTheBoughtObjects) {
  InterceptBattle& b = *world_.battle;
  // Base level 2, three decoys of level 4, the gong at level 1.
  world_.Flag(9850) = (2 << 4) | (3 << 12) | (4 << 16);
  world_.Flag(9851) = (1 << 16) | (1 << 20);
  CCharMgr* decoyMarker = world_.AddAs<CItcObj_Decoy>("mk_decoy", 2, 1.0f, 1.0f);
  decoyMarker->SetPos(-7.0f, 3.0f, 0.0f);
  CCharMgr* gongMarker = world_.AddAs<CItcObj_Gong>("mk_gong", 2, 1.0f, 1.0f);
  gongMarker->SetPos(-9.0f, 4.0f, 0.0f);
  // Supporters 0 and 2 have joined; a line flag of the last battle is still set.
  world_.Flag(674) = 0b101;
  world_.Flag(160) = 1;
  b.state = kInterceptStarted;
  DeferredReleases releases;
  EXPECT_FALSE(InterceptOnAreaLoad(&b));
  EXPECT_EQ(b.state, kInterceptFighting);
  EXPECT_EQ(Names("INT_BASE_"), std::vector<std::string>({"INT_BASE_03"}));
  EXPECT_EQ(Names("INT_DECOY_"), std::vector<std::string>(3, "INT_DECOY_04"));
  EXPECT_EQ(Names("INT_GONG_"), std::vector<std::string>({"INT_GONG_02"}));
  EXPECT_TRUE(Names("INT_PENTACLE_").empty());
  for (int32_t slot = 10; slot <= 12; ++slot) EXPECT_NE(b.objects[slot], nullptr) << slot;
  for (int32_t slot = 13; slot <= 20; ++slot) EXPECT_EQ(b.objects[slot], nullptr) << slot;
  // The markers gave their places (slot 10 and the gong) and left the field.
  EXPECT_FLOAT_EQ(b.waveScript.objectSlots[10].x, -7.0f);
  EXPECT_FLOAT_EQ(b.waveScript.objectSlots[58].x, -9.0f);
  EXPECT_FLOAT_EQ(decoyMarker->GetPos()->x, -999999.0f);
  EXPECT_EQ(gongMarker->m_flags & 0x100404u, 0x100004u);
  // The generator, the crystal of kind "_H" and the preloads.
  EXPECT_NE(b.objects[kInterceptGeneratorFirst], nullptr);
  EXPECT_EQ(b.objects[kInterceptGeneratorFirst + 1], nullptr);
  ASSERT_EQ(Names("crystal_H_big").size(), 1u);
  // A kind name with "_H" is the large crystal, worth 10.
  for (const Made& m : made) {
    if (m.name != "crystal_H_big") continue;
    EXPECT_EQ(m.objectId, "obj_kess05c");
  }
  int32_t crystalValue = 0;
  ForEachLiveChr([&](CCharMgr* c) {
    if (c->IsItcCrystal()) crystalValue = static_cast<CItcObj_Crystal*>(c)->m_crystalWord;
  });
  EXPECT_EQ(crystalValue, 10);
  EXPECT_EQ(Names("Pen_00").size(), 1u);
  EXPECT_EQ(Names("goblin_b").size(), 1u);
  EXPECT_EQ(Names("Wolf").size(), 1u);
  // A fresh build remembers each object's life.
  EXPECT_FLOAT_EQ(b.savedLife[0], 60.0f);
  // Textures and the effect file.
  ASSERT_EQ(textures.size(), 4u);
  const std::string root = std::string(GetPathState()->rootFolder) + "/";
  EXPECT_EQ(textures[0], root + "system/if_intc.itp");
  EXPECT_EQ(textures[1], root + "system/if_intc2.itp");
  EXPECT_EQ(textures[2], root + "system/if_intc3.itp");
  EXPECT_EQ(textures[3], root + "visual/intrcpt/.itp");
  EXPECT_EQ(effectFile, root + "efx_ze9/efx_intc.efh");
  EXPECT_EQ(b.effectFile, 77u);
  EXPECT_EQ(b.waveNumber, -1);
  EXPECT_EQ(world_.Flag(9610), 1);
  // The joined supporters' lines (and their level-1 variants) are available, the rest cleared,
  // and the copy that refills them holds the same.
  for (const auto& [flag, set] : {std::pair{150, 1}, {152, 1}, {169, 1}, {177, 1}, {151, 0}, {160, 0}}) {
    EXPECT_EQ(world_.Flag(flag), set) << flag;
    EXPECT_EQ(b.voiceFlagCopy[flag - 150], set) << flag;
  }
}

TEST_F(SetupTest, AResumedBuildRestoresLifeAndObjectsSavedBelowOneComeBackDestroyed) {
  InterceptBattle& b = *world_.battle;
  world_.Flag(9850) = 1 << 12;  // one decoy
  b.savedLife[0] = 0.5f;
  b.savedLife[10] = 40.0f;
  b.state = kInterceptResumed;
  b.waveNumber = 1;
  world_.Flag(674) = 1;
  world_.Flag(160) = 1;
  InterceptOnAreaLoad(&b);
  // The lines heard before the suspension stay heard.
  EXPECT_EQ(world_.Flag(150), 0);
  EXPECT_EQ(world_.Flag(160), 1);
  auto* base = static_cast<CItcObj_Base*>(ChrOf(b.objects[0]));
  auto* decoy = static_cast<CItcObj_Base*>(ChrOf(b.objects[10]));
  ASSERT_TRUE(base && decoy);
  EXPECT_LT(base->m_baseHp, 1.0f);
  EXPECT_EQ(base->m_destroyed, 1);
  EXPECT_FLOAT_EQ(decoy->m_baseHp, 40.0f);
  EXPECT_EQ(decoy->m_destroyed, 0);
  EXPECT_EQ(b.waveNumber, 1);  // a resumed battle keeps its wave
  EXPECT_EQ(b.state, kInterceptFighting);
}

TEST_F(SetupTest, TheOtherStatesBuildNothing) {
  InterceptBattle& b = *world_.battle;
  b.returnPoint.valid = 1;
  b.state = kInterceptDropped;
  EXPECT_FALSE(InterceptOnAreaLoad(&b));
  EXPECT_EQ(b.state, kInterceptFinished);
  EXPECT_EQ(b.returnPoint.valid, 0);
  b.state = kInterceptPrepared;
  EXPECT_FALSE(InterceptOnAreaLoad(&b));
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(textures.empty());
  // Suspended: textures and effect file go, the battle stays.
  b.texBoard = 3;
  b.effectFile = 9;
  b.state = kInterceptSuspended;
  EXPECT_FALSE(InterceptOnAreaLoad(&b));
  EXPECT_EQ(b.texBoard, -1);
  EXPECT_EQ(b.effectFile, 0u);
  EXPECT_EQ(b.state, kInterceptSuspended);
  // Running elsewhere: left (8) and released by the area change; defeated (10) stays.
  b.effectFile = 9;
  b.state = kInterceptFighting;
  EXPECT_TRUE(InterceptOnAreaLoad(&b));
  EXPECT_EQ(b.state, kInterceptLeft);
  b.state = kInterceptDefeated;
  EXPECT_FALSE(InterceptOnAreaLoad(&b));
  EXPECT_EQ(b.state, kInterceptDefeated);
  EXPECT_EQ(effectReleases, 2);
}

TEST_F(SetupTest, ThePartyStandsAtItsStartSlots) {
  InterceptBattle& b = *world_.battle;
  CCharMgr* leader = ChrOf(world_.game->objects->leader);
  PlaceInterceptParty(&b);
  EXPECT_FLOAT_EQ(leader->GetPos()->x, 1.0f);
  EXPECT_FLOAT_EQ(leader->GetPos()->z, 3.0f);
  EXPECT_NEAR(leader->m_yaw, 90.0f * 0.0174533f, 1e-5f);
}

// ---- Spawning -------------------------------------------------------------------------------------

class SpawnTest : public LifecycleTest {
 protected:
  SpawnTest() {
    InterceptBattle& b = *world_.battle;
    EXPECT_TRUE(CInterceptWave::Init(&b.waveScript, scripts_.get(), kScript, 0));
    b.waveNumber = 0;
    world_.AddMember(0, 0, 100.0f, 100.0f)->SetPos(40.0f, 50.0f, 0.0f);
  }
  ~SpawnTest() override { CInterceptWave::Free(&world_.battle->waveScript); }
  static const AsyncLoadRecord& Request(int32_t i) { return *AsyncLoadAt(i); }
};

TEST_F(SpawnTest, AWaveGroupQueuesItsCreationWithTheDefinesFields) {
  InterceptBattle& b = *world_.battle;
  EXPECT_EQ(SpawnWaveGroup(&b, 0, 0, 50.0f, 49.0f, 10.0f), 100.0f);  // not yet due
  EXPECT_EQ(SpawnWaveGroup(&b, 0, 0, 150.0f, 149.0f, 10.0f), -1.0f);
  ASSERT_EQ(AsyncLoadCount(), 1);
  const AsyncLoadRecord& r = Request(0);
  EXPECT_STREQ(r.Text(kAtName), "Wv_000_000");
  EXPECT_STREQ(r.Text(kAtClass), "goblin_b");
  EXPECT_STREQ(r.Text(kAtDisplay), "goblin");
  // The keyword is the enemy's death label (its defeat reports to the battle). As option letters
  // its 'I' and 'N' would make the enemy parked and intangible: out of play from its creation,
  // so the wave cleared the moment its last group came; as its talk label a press beside the
  // enemy would talk to it (and score a kill) instead of swinging.
  EXPECT_STREQ(r.Text(kAtThird), "INTBTL");
  EXPECT_STREQ(r.Text(kAtAction), "");
  EXPECT_STREQ(r.Text(kAtOptions), "");
  EXPECT_STREQ(r.Text(kAtMotionSet), "goblin_b:goblin_b");
  EXPECT_EQ(std::string(r.Text(kAtMotionScript)),
            std::string(GetPathState()->dataFolder) + "/chr/enemy/goblin_b/goblin_b.mtd");
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.value, 12);
  EXPECT_FLOAT_EQ(r.scale, 1.25f);
  EXPECT_LE(std::hypot(r.pos[0] - 40.0f, r.pos[1]), 2.0f + 1e-4f);
  EXPECT_FLOAT_EQ(b.waveScript.waves[0].groups[0].spawnTime, 55.0f);
  EXPECT_EQ(b.baseAlerts[0].kind, 0);
  EXPECT_GT(b.baseAlerts[0].age, 0.0f);
  // Rows and waves that do not exist.
  EXPECT_EQ(SpawnWaveGroup(&b, 0, 2, 500.0f, 499.0f, 0.0f), 1000000.0f);
  EXPECT_EQ(SpawnWaveGroup(&b, 5, 0, 500.0f, 499.0f, 0.0f), 1000000.0f);
}

TEST_F(SpawnTest, ARowAtTheAliveLimitWaitsAtItsOwnTime) {
  InterceptBattle& b = *world_.battle;
  for (int32_t i = 0; i < 3; ++i) world_.Add("Wv_000_009", 4, 10.0f, 10.0f);
  EXPECT_EQ(SpawnWaveGroup(&b, 0, 0, 150.0f, 149.0f, 0.0f), 100.0f);
  EXPECT_EQ(AsyncLoadCount(), 0);
}

TEST_F(SpawnTest, WavesOfKinds2And8NeverClearNorKind4BeforeItsRows) {
  InterceptBattle& b = *world_.battle;
  struct Case {
    int32_t kind, cursor;
    bool cleared;
  };
  // Wave 1's count column is 2.
  for (const Case& c : {Case{2, 9, false}, Case{8, 9, false}, Case{4, 1, false}, Case{3, 0, true}, Case{0, 1, false},
                        Case{0, 2, true}}) {
    b.waveNumber = 1;
    b.waveScript.waves[1].kind = c.kind;
    EXPECT_EQ(IsWaveCleared(&b, 1, c.cursor), c.cleared) << c.kind << " " << c.cursor;
  }
  EXPECT_TRUE(IsWaveCleared(&b, -1, 0));
  EXPECT_TRUE(IsWaveCleared(&b, 2, 0));
}

TEST_F(SpawnTest, AKindOneWaveClearsWhenItsLeaderHasFallenInADeathMotionOrIsGone) {
  InterceptBattle& b = *world_.battle;
  b.waveNumber = 1;
  b.waveScript.waves[1].kind = 1;
  struct Case {
    float life;
    int32_t motion;  // 0 wait; 1-4 the four death motions
    bool cleared;
  };
  for (const Case& c : {Case{0.0f, 0, false}, Case{50.0f, 1, false}, Case{0.0f, 1, true}, Case{0.5f, 2, true},
                        Case{0.0f, 3, true}, Case{0.0f, 4, true}}) {
    CCharMgr* leader = world_.Add("Wv_001_000", 4, c.life, 100.0f);
    MotionSlotIndex& m = leader->m_motionIndex;
    std::memset(&m, 0xFF, sizeof m);
    m.wait = 10;
    m.dead = 11;
    m.dead2 = 12;
    m.deadWeak = 13;
    m.deadKnock = 14;
    leader->m_anim[0].currentMotion = 10 + c.motion;
    b.leaderSeen = 0;
    EXPECT_EQ(IsWaveCleared(&b, 1, 0), c.cleared) << c.life << " " << c.motion;
    EXPECT_EQ(b.leaderSeen, 1);
    std::strcpy(leader->m_name, "gone");  // out of the search for the next case
  }
  // Gone after it was seen: cleared; never seen: not yet.
  EXPECT_TRUE(IsWaveCleared(&b, 1, 0));
  b.leaderSeen = 0;
  EXPECT_FALSE(IsWaveCleared(&b, 1, 0));
}

TEST_F(SpawnTest, AGeneratorFillsOnlyUpToItsLimit) {
  InterceptBattle& b = *world_.battle;
  CCharMgr* generator = world_.Add("bat", 4, 100.0f, 100.0f, 0.0f, 30.0f);
  generator->m_yaw = 0.5f;
  b.objects[kInterceptGeneratorFirst] = generator;
  world_.Add("Gen_00_00_00000001", 4, 10.0f, 10.0f);
  world_.Add("Gen_00_02_00000002", 4, 10.0f, 10.0f);
  world_.Add("Gen_00_02_00000003", 4, 0.0f, 10.0f);  // fallen: not counted
  b.battleClock = 300.7f;
  world_.Draws({3, 3, 3, 3, 3});
  SpawnFromGenerator(&b, 0, 5);
  ASSERT_EQ(AsyncLoadCount(), 1);  // two of three were alive
  const AsyncLoadRecord& r = Request(0);
  EXPECT_STREQ(r.Text(kAtName), "Gen_00_02_0000012c");
  EXPECT_STREQ(r.Text(kAtClass), "bat_c");
  EXPECT_STREQ(r.Text(kAtDisplay), "bat");
  EXPECT_STREQ(r.Text(kAtThird), "extra");
  EXPECT_EQ(r.value, 9);
  EXPECT_FLOAT_EQ(r.scale, 0.0f);
  EXPECT_NEAR(r.pos[0], -2.5f * std::sin(3.14159265f - 0.5f), 1e-4f);
  EXPECT_NEAR(r.pos[1], 30.0f + 2.5f * std::cos(3.14159265f - 0.5f), 1e-4f);
  // The queued request counts too: the generator is full now.
  SpawnFromGenerator(&b, 0, 5);
  EXPECT_EQ(AsyncLoadCount(), 1);
  SpawnFromGenerator(&b, 9, 1);
  SpawnFromGenerator(&b, 1, 1);  // no generator there
  EXPECT_EQ(AsyncLoadCount(), 1);
}

TEST_F(SpawnTest, TheStrongEnemyNoticeWaitsOneHundredFiftyFrames) {
  InterceptBattle& b = *world_.battle;
  EnemySpawnRequest request{};
  std::snprintf(request.name, sizeof request.name, "Wv_000_001");
  request.statusName = b.waveScript.defines[0].name;
  request.strong = 1;
  b.strongNoticeTimer = 150.0f;
  SpawnInterceptEnemy(&b, request);
  EXPECT_EQ(b.strongNoticeTimer, 0.0f);
  b.strongNoticeTimer = 149.0f;
  SpawnInterceptEnemy(&b, request);
  EXPECT_EQ(b.strongNoticeTimer, 149.0f);
  EXPECT_EQ(b.baseAlerts[0].kind, 2);
  EXPECT_EQ(b.baseAlerts[1].kind, 2);
  // Model falls back to the status name when empty.
  EXPECT_STREQ(Request(0).Text(kAtClass), "goblin");
}

// ---- Omens and ground points ------------------------------------------------------------------------

class OmenTest : public LifecycleTest {
 protected:
  OmenTest() {
    Current() = this;
    world_.balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_INT_PORTAL_OMEN), {11.0f});
    world_.balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_INT_PORTAL_OMEN_LOOP), {12.0f});
    world_.balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_INT_PORTAL_OMEN2_LOOP), {22.0f});
    InterceptWorldHooks& h = GetInterceptWorldHooks();
    h.playEffect = [](InterceptBattle*, int32_t id, const float*, float, bool) {
      Current()->played.push_back(id);
      return static_cast<EffectHandle>(Current()->played.size());
    };
    h.stopEffect = [](InterceptBattle*, EffectHandle) { ++Current()->stopped; };
    InterceptBattle& b = *world_.battle;
    CInterceptWave::ResetPlacement(&b.waveScript);
    b.waveScript.portals[0] = PortalSlot{5.0f, 6.0f, 7.0f, 1.0f, 0, 0};
    const int32_t w = world_.AddWave(0, 0, 2);
    world_.Group(w, 0) = WaveGroupRow{100, 0, 1, 0.0f};
    world_.Group(w, 1) = WaveGroupRow{300, 0, 1, 0.0f};
    b.waveNumber = 0;
  }
  ~OmenTest() override { Current() = nullptr; }
  static OmenTest*& Current() {
    static OmenTest* current = nullptr;
    return current;
  }
  int32_t Played(int32_t id) const { return static_cast<int32_t>(std::count(played.begin(), played.end(), id)); }

  std::vector<int32_t> played;
  int32_t stopped = 0;
};

TEST_F(OmenTest, APortalUsedTwiceLoopsUntilTheLaterGroupAndCountsNinetyFramesMore) {
  InterceptBattle& b = *world_.battle;
  StartWaveOmens(&b, 0);
  EXPECT_EQ(b.spawnEffects[0].loopEnd, 300);
  EXPECT_EQ(b.spawnEffects[0].portal, 1);
  EXPECT_EQ(b.spawnEffects[19].portal, 20);
  EXPECT_EQ(Played(12), 1);
  EXPECT_FLOAT_EQ(b.spawnEffects[0].position[2], 7.0f);
  EXPECT_EQ(CountActiveSpawnEffects(&b), 1);
  StopSpawnEffects(&b, 0, 299.5f);
  EXPECT_NE(b.spawnEffects[0].loopEffect, 0u);
  StopSpawnEffects(&b, 0, 300.0f);
  EXPECT_EQ(b.spawnEffects[0].loopEffect, 0u);
  EXPECT_EQ(stopped, 1);
  for (int32_t f = 0; f < 89; ++f) StepSpawnEffects(&b, 1.0f);
  EXPECT_EQ(CountActiveSpawnEffects(&b), 1);
  StepSpawnEffects(&b, 1.0f);
  EXPECT_EQ(CountActiveSpawnEffects(&b), 0);
  // Before the first wave a dropped battle shows none.
  StartWaveOmens(&b, 0);
  b.state = kInterceptDropped;
  b.waveNumber = -1;
  EXPECT_EQ(CountActiveSpawnEffects(&b), 0);
}

TEST_F(OmenTest, AGroupDueAtOneHundredSeenAtOneHundredTenBurstsForFortyFrames) {
  InterceptBattle& b = *world_.battle;
  StartWaveSpawnMarkers(&b, 0, 0, 110.0f);
  EXPECT_FLOAT_EQ(b.spawnEffects[0].burstTime, 40.0f);
  for (int32_t f = 0; f < 60; ++f) StepSpawnEffects(&b, 1.0f);
  EXPECT_EQ(Played(11), 4);
  EXPECT_EQ(b.spawnEffects[0].burstTime, 0.0f);
  // A group-1 portal starts its marker once.
  b.waveScript.portals[0].group = 1;
  StartWaveSpawnMarkers(&b, 0, 0, 305.0f);
  StartWaveSpawnMarkers(&b, 0, 0, 306.0f);
  EXPECT_EQ(Played(22), 1);
  EXPECT_EQ(b.portalMarkerActive, 1);
  EXPECT_EQ(b.hintKind, 3);
}

TEST_F(OmenTest, ABaseFacingYawZeroHasItsGroundPointsAlongNegativeY) {
  InterceptBattle& b = *world_.battle;
  CCharMgr* base = world_.Add("base", 2, 100.0f, 100.0f, 10.0f, 20.0f);
  base->m_yaw = 0.0f;
  b.objects[0] = base;
  static CCharMgr* skipped[2];
  skipped[0] = skipped[1] = nullptr;
  GetInterceptWorldHooks().groundBelow = [](GameScene*, CCharMgr* excluded, const float* from, float* height) {
    skipped[from[1] < 15.5f ? 1 : 0] = excluded;
    *height = from[1] < 15.5f ? 2.0f : 0.0f;
    return from[1] < 15.5f;  // only the far point finds ground
  };
  UpdateBaseGroundPoints(&b);
  // The ray down must not stop on the base itself.
  EXPECT_EQ(skipped[0], base);
  EXPECT_EQ(skipped[1], base);
  const float expected[10] = {0.0f, 10.0f, 20.0f, 0.0f, 10.0f, 16.0f, 0.0f, 10.0f, 15.0f, 2.0f};
  for (int32_t v = 0; v < 10; ++v) {
    ScriptValue out{};
    base->GetChrWork(&out, 36 + v);
    EXPECT_NEAR(out.f, expected[v], 1e-4f) << 36 + v;
  }
}

// ---- Leaving and saving ---------------------------------------------------------------------------

int32_t QueuedOfKind(const DeferredReleases& releases, uint32_t kind, std::string* text) {
  int32_t n = 0;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (releases.record->types[g][i] == kind && releases.record->objects[g][i]) {
        ++n;
        if (text) *text = static_cast<const char*>(releases.record->objects[g][i]);
      }
  return n;
}

TEST_F(LifecycleTest, LeavingNeedsAReturnPathAndQueuesTheReturn) {
  InterceptBattle& b = *world_.battle;
  DeferredReleases releases;
  world_.scene->battleMode = 3;
  InterceptLeave(&b);
  EXPECT_EQ(world_.scene->battleMode, 3);
  EXPECT_EQ(QueuedOfKind(releases, 54, nullptr), 0);
  std::snprintf(b.returnPoint.mapPath, sizeof b.returnPoint.mapPath, "map/town/town.map");
  InterceptLeave(&b);
  EXPECT_EQ(world_.scene->battleMode, 0);
  std::string path;
  EXPECT_EQ(QueuedOfKind(releases, 54, &path), 1);
  EXPECT_EQ(path, "map/town/town.map");
}

TEST_F(LifecycleTest, TheReturnPointIsTheLeadersPlaceAndTheBattleMapIsRequested) {
  InterceptBattle& b = *world_.battle;
  ASSERT_TRUE(CInterceptWave::Init(&b.waveScript, scripts_.get(), kScript, 0));
  std::snprintf(world_.scene->save.areaFileName, sizeof world_.scene->save.areaFileName, "map/m07/m07.map");
  CCharMgr* leader = world_.AddMember(0, 0, 100.0f, 100.0f);
  leader->SetPos(3.0f, 4.0f, 5.0f);
  leader->m_yaw = 1.25f;
  DeferredReleases releases;
  SetInterceptReturnPoint(&b, nullptr, false);
  EXPECT_STREQ(b.returnPoint.mapPath, "map/m07/m07.map");
  EXPECT_FLOAT_EQ(b.returnPoint.position[1], 4.0f);
  EXPECT_FLOAT_EQ(b.returnPoint.yaw, 1.25f);
  EXPECT_EQ(b.returnPoint.valid, 1);
  InterceptReturnPoint copy{};
  std::memcpy(&copy, world_.scene->saveBlocks.interceptReturn, sizeof copy);
  EXPECT_STREQ(copy.mapPath, "map/m07/m07.map");
  std::string path;
  EXPECT_EQ(QueuedOfKind(releases, 12, &path), 1);
  EXPECT_EQ(path, "map/m01/m01.map");
  CInterceptWave::Free(&b.waveScript);
  // Without a battle map nothing is requested.
  SetInterceptReturnPoint(&b, &copy, false);
  EXPECT_EQ(QueuedOfKind(releases, 12, nullptr), 1);
}

TEST_F(LifecycleTest, APreparedBattleComesBackFromTheSaveWithItsStageAndValue) {
  WriteStages({Stage("7", "1")});
  DefenceArea& d = GetDefenceArea();
  d.makeBattle = MakeInterceptBattle;
  d.freeBattle = FreeInterceptBattle;
  GameScene* scene = world_.scene;
  scene->interceptBattle = nullptr;
  StartInterceptBattle(scene, 7, 2);
  int32_t phase = -1, stage = 0, value = 0;
  ASSERT_TRUE(InterceptSaveStage(scene, &phase, &stage, &value));
  EXPECT_EQ(phase, kInterceptPrepared);
  EXPECT_EQ(stage, 7);
  EXPECT_EQ(value, 2);
  EndInterceptBattle(scene, false);
  EXPECT_FALSE(InterceptSaveStage(scene, &phase, &stage, &value));
  // The load starts the stage again with the stored value.
  StartInterceptBattle(scene, stage, value);
  const InterceptBattle* back = SceneInterceptBattle(scene);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->stageId, 7);
  EXPECT_EQ(back->prepareValue, 2);
  EXPECT_EQ(back->state, kInterceptPrepared);
  EXPECT_EQ(back->waveScript.waveCount, 2);
  EndInterceptBattle(scene, false);
  scene->interceptBattle = world_.battle.get();
}

// ---- The demo's stage ------------------------------------------------------------------------------

TEST(DemoInterceptStage, TheDemoStageBuildsOneBaseWithThePartyBesideIt) {
  const std::string demo = VELMARCH_DEMO_DIR;
  if (!FileExists((demo + "/text/intwave01.tbb").c_str())) GTEST_SKIP() << "no demo data folder in this build";
  if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
  PathStateSetAllFolders(GetPathState(), demo.c_str());
  auto scripts = std::make_unique<ScrOperatorBase>();
  scripts->Init();
  (demo + "/").copy(scripts->dataRoot, sizeof scripts->dataRoot - 1);
  InterceptWorld world;
  world.game->objectSets->scriptText = scripts.get();
  CCharMgr* leader = world.AddMember(0, 0, 100.0f, 100.0f);
  InterceptBattle* b = MakeInterceptBattle(world.scene, 1, 1, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(CInterceptStage::GetKind(&b->stageTable, 1), 0);
  EXPECT_STREQ(InterceptBattleMapPath(b), "map/demo01/demo01.arg");
  EXPECT_EQ(b->waveScript.waveCount, 2);
  static std::vector<std::string> made;
  made.clear();
  InterceptWorldHooks& h = GetInterceptWorldHooks();
  h.createPlaced = [](GameScene*, const char*, const char* name, const char*, const float*, float, const char*,
                      const char*, const char*, int32_t) -> CCharMgr* {
    made.emplace_back(name);
    return nullptr;
  };
  h.loadEnemyChr = [](GameScene*, const char*, const char*, const char*, const float*, const char*, const char*,
                      int32_t, float) -> CCharMgr* { return nullptr; };
  h.loadTexture = [](GameContext*, const char*) { return -1; };
  h.loadEffectFile = [](GameContext*, const char*) { return uint64_t{0}; };
  h.placeCamera = [](GameScene*, float) {};
  b->state = kInterceptStarted;
  world.scene->interceptBattle = b;
  InterceptOnAreaLoad(b);
  EXPECT_EQ(made, std::vector<std::string>({"INT_BASE_01"}));
  EXPECT_EQ(b->state, kInterceptFighting);
  // The leader stands at the first start slot, two units from the base at the origin.
  EXPECT_FLOAT_EQ(leader->GetPos()->x, 2.0f);
  EXPECT_FLOAT_EQ(leader->GetPos()->y, 2.0f);
  world.scene->interceptBattle = world.battle.get();
  GetInterceptWorldHooks() = InterceptWorldHooks{};
  world.game->objectSets->scriptText = nullptr;
  FreeInterceptBattle(b);
  scripts->Shutdown();
}

TEST(DemoInterceptStage, TheDemoBattleHasTwoWavesOfTheDemoMonsterTwoSupportersAndRewardsOfRealItems) {
  const std::string demo = VELMARCH_DEMO_DIR;
  if (!FileExists((demo + "/text/npcparam.tbb").c_str())) GTEST_SKIP() << "no demo data folder in this build";
  if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
  PathStateSetAllFolders(GetPathState(), demo.c_str());
  auto scripts = std::make_unique<ScrOperatorBase>();
  scripts->Init();
  (demo + "/").copy(scripts->dataRoot, sizeof scripts->dataRoot - 1);
  InterceptWorld world;
  world.game->objectSets->scriptText = scripts.get();
  // The demo's own supporter table in place of the world's rows.
  NpcParamTable supporters;
  LoadNpcParamTable(&supporters, TableLoadContext{scripts.get(), nullptr}, "text/npcparam.csv");
  ASSERT_EQ(supporters.count, 2);
  *world.game->npcParams = supporters;
  world.AddMember(0, 0, 100.0f, 100.0f)->SetPos(2.0f, 2.0f, 0.0f);
  world.game->gameFlags[674] = 0x5;  // the demo event joins supporters 0 and 2
  InterceptBattle* b = MakeInterceptBattle(world.scene, 1, 1, 1);
  ASSERT_NE(b, nullptr);

  // Two waves of the demo monster: two, then three groups.
  const CInterceptWave& w = b->waveScript;
  ASSERT_EQ(w.waveCount, 2);
  EXPECT_EQ(w.waves[0].groupCount, 2);
  EXPECT_EQ(w.waves[1].groupCount, 3);
  for (int32_t wave = 0; wave < 2; ++wave)
    for (int32_t g = 0; g < w.waves[wave].groupCount; ++g) {
      const EnemyDefine* d = WaveDefineAt(&w, w.waves[wave].groups[g].define);
      ASSERT_NE(d, nullptr) << wave << "/" << g;
      EXPECT_STREQ(WaveText(&w, d->name), "mons_demo");
    }
  EXPECT_GT(GetWaveDuration(&w, 1), 0);

  // The stage keeps both supporters (a support level of 0 would send them away) and the deck
  // holds them, each named with a call of a kind the support step knows.
  EXPECT_EQ(world.game->gameFlags[674], 0x5);
  const int32_t* deck = b->supportDeck;
  const int32_t* end = deck + b->supportDeckCount;
  for (int32_t id : {0, 2}) {
    EXPECT_NE(std::find(deck, end, id), end) << id;
    const NpcParamRow* row = FindNpcParam(&supporters, id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_STRNE(NpcParamText(&supporters, row->name), "");
    EXPECT_TRUE(row->groupWords[0] == 4 || row->groupWords[0] == 5) << id;
    for (int32_t level = 0; level < 4; ++level) EXPECT_GT(row->numbers[NpcParamEntry(0, level)][0], 0) << id;
  }

  // Every reward the stage row names is an item of the demo's item table.
  ItemTable items{};
  ASSERT_EQ(LoadItemTable(&items, scripts.get()), 1);
  const StageEntry* entry = InterceptStageEntry(b);
  ASSERT_NE(entry, nullptr);
  int32_t rewards = 0;
  auto named = [&](int32_t item, int32_t count) {
    if (count <= 0) return;
    ++rewards;
    ASSERT_TRUE(item >= 0 && item < kItemCount) << item;
    EXPECT_TRUE(items.entries[item].name && items.entries[item].name[0]) << item;
  };
  for (const StageRewardTier& tier : entry->tiers)
    for (int32_t k = 0; k < 3; ++k) named(tier.items[k], tier.counts[k]);
  for (int32_t k = 0; k < 4; ++k) named(entry->extraItems[k], entry->extraCounts[k]);
  EXPECT_EQ(rewards, 13);
  EXPECT_EQ(entry->tiers[0].threshold, 0);
  FreeItemTable(&items);

  // The first group of the first wave comes as a creation request of the demo monster.
  b->waveNumber = 0;
  EXPECT_EQ(SpawnWaveGroup(b, 0, 0, 61.0f, 59.0f, 0.0f), -1.0f);
  ASSERT_EQ(AsyncLoadCount(), 1);
  EXPECT_STREQ(AsyncLoadAt(0)->Text(kAtName), "Wv_000_000");
  EXPECT_STREQ(AsyncLoadAt(0)->Text(kAtClass), "mons_demo");

  AsyncLoadCancelAll();
  TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
  world.scene->interceptBattle = world.battle.get();
  world.game->objectSets->scriptText = nullptr;
  FreeInterceptBattle(b);
  world.game->npcParams->rows = nullptr;
  world.game->npcParams->count = 0;
  NpcParamTableFree(&supporters);
  scripts->Shutdown();
}

}  // namespace
}  // namespace intercept_lifecycle_test
