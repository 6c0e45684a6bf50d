#include "game/context_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/progress_commands.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "platform/click_regions.h"
#include "script/script_machine.h"
#include "sound/sound_front_end.h"
#include "table/object_set.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/recording_context_hooks.h"
#include "support/script_assembler.h"
#include "support/shader_container.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"
#include "support/user_folders.h"
#include "game/game_scene.h"
#include "platform/action_bindings.h"

namespace {

class ContextServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    ResetGameArea();
    PathStateClear(paths_.get());
    std::strncpy(paths_->rootFolder, dir_.path().c_str(), kPathSize - 1);
    InstallPathState(paths_.get());
    hooks_.Install();
  }
  void TearDown() override {
    hooks_.Uninstall();
    InstallPathState(nullptr);
    ResetGameArea();
  }
  std::unique_ptr<GameContext> NewContext() { return std::make_unique<GameContext>(); }
  // The 24 custom shader pairs as small files under the data folder, except the skipped paths.
  void WriteCustomShaders(const std::set<std::string>& skipped) {
    for (int32_t i = 0; i < kCustomShaderCount; ++i) {
      char vertex[128];
      char pixel[128];
      CustomShaderPaths(i, vertex, sizeof vertex, pixel, sizeof pixel);
      for (const char* path : {vertex, pixel})
        if (!skipped.count(path)) dir_.Write(path, MakeShaderContainer({}));
    }
  }

  TempDir dir_{"ContextServices"};
  std::unique_ptr<PathState> paths_ = std::make_unique<PathState>();
  RecordingContextHooks hooks_;
};

// An ErrorLog line as it reaches stdout.
std::string Err(const std::string& message) { return "!Err! " + message + "\n"; }

std::vector<std::string> Steps(const char* phase, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= count; ++i) out.push_back(std::string(phase) + " " + std::to_string(i));
  return out;
}

// Create, init and destroy run their steps in order and end with the pools released in the
// destroy order; a second context in the same process runs the same way.
TEST_F(ContextServicesTest, TheLifeCycleRunsItsStepsInOrderTwice) {
  std::vector<std::string> releases;
  for (GamePoolId id : kPoolReleaseOrder) releases.push_back(std::string("release ") + kGamePoolSpecs[id].name);
  WriteCustomShaders({});
  // Two of the resident script sets exist.
  script_asm::File script;
  script.Add("main").code.Op(0x8000);
  script.Write(dir_, "system");
  script.Write(dir_, "talk");
  ScopedUserFolders folders;
  const uint8_t regions = GetClickRegionRegistry().enabled;
  for (int32_t run = 0; run < 2; ++run) {
    hooks_.log.clear();
    auto context = NewContext();
    CaptureStdout([&] {
      GameContextCreate(context.get());
      GameContextInit(context.get());
      // The options of the system record start the game: the sound-effect and voice volumes
      // reach the front end's master volumes and the mouse option the click regions; a fresh
      // record's 6, 6 and mouse on, then the effects' 3 and the mouse off the first run saved.
      EXPECT_FLOAT_EQ(context->soundFrontEnd->seMasterVolume, run == 0 ? 0.6667f : 0.3334f);
      EXPECT_FLOAT_EQ(context->soundFrontEnd->voiceMasterVolume, 0.6667f);
      EXPECT_EQ(GetClickRegionRegistry().enabled, run == 0 ? 1 : 0);
      if (run == 0) {
        context->gameOptions[kOptionEffectVolume] = 3;
        context->gameOptions[kOptionMouse] = 0;
        EXPECT_TRUE(SaveContextSystemData(context.get()));
      }
      EXPECT_TRUE(IsScriptLoaded("system"));
      EXPECT_TRUE(IsScriptLoaded("talk"));
      EXPECT_FALSE(IsScriptLoaded("npc"));
      // The 24 shader programs were loaded.
      for (int32_t i = 0; i < kCustomShaderCount; ++i) EXPECT_EQ(context->customShaderReady[i], 1) << i;
      EXPECT_NE(GamePool(kPoolArgBs).items, nullptr);
      EXPECT_EQ(context->argBsItems, GamePool(kPoolArgBs).items);
      EXPECT_EQ(context->charAtariItems, GamePool(kPoolCharAtari).items);
      GameContextDestroy(context.get());
      EXPECT_FALSE(IsScriptLoaded("system"));
    });
    EXPECT_EQ(hooks_.Phase("create"), Steps("create", 16)) << run;
    EXPECT_EQ(hooks_.Phase("init"), Steps("init", 34)) << run;
    EXPECT_EQ(hooks_.Phase("destroy"), Steps("destroy", 18)) << run;
    EXPECT_EQ(hooks_.Phase("release"), releases) << run;
    // The releases follow destroy step 18.
    ASSERT_GE(hooks_.log.size(), releases.size() + 1);
    EXPECT_EQ(hooks_.log[hooks_.log.size() - releases.size() - 1], "destroy 18");
    // Only the exit-time pools remain; their release runs once and then finds nothing.
    hooks_.log.clear();
    ReleaseExitPools();
    ReleaseExitPools();
    EXPECT_EQ(hooks_.log, (std::vector<std::string>{"release CLoDNode", "release CSubMap", "release CEnvEfx"}));
    hooks_.log.clear();
    ReleasePool();
    EXPECT_TRUE(hooks_.log.empty());
  }
  GetClickRegionRegistry().enabled = regions;
}

TEST_F(ContextServicesTest, PoolsHaveTheirNamesAndCapacitiesAndInitTwiceRecreatesThem) {
  struct Row {
    GamePoolId id;
    const char* name;
    int32_t capacity;
  } const rows[] = {
      {kPoolArgBs, "CArgBsMgr", 1024}, {kPoolMotScr, "CMotScrMgr", 256}, {kPoolCharAtari, "CharAtari", 2048},
      {kPoolScript, "CScript", 32},    {kPoolStrPopup, "CStrPopup", 64}, {kPoolLoDNode, "CLoDNode", 128},
      {kPoolSubMap, "CSubMap", 200},   {kPoolArgMark, "ArgMark", 16},    {kPoolDameDeShow, "CDameDeShow", 512},
      {kPoolSocDef, "CSOC_Def", 128},  {kPoolSocDefSub, "CSOC_DefSub", 64},
  };
  CreateInitPools();
  CreateGamePool(kPoolSocDef);
  CreateGamePool(kPoolSocDefSub);
  for (const Row& row : rows) {
    EXPECT_STREQ(GamePool(row.id).name, row.name);
    EXPECT_EQ(GamePool(row.id).OverNum, row.capacity + 1) << row.name;
  }
  for (int32_t i = 0; i < kGamePoolCount; ++i) {
    EXPECT_STREQ(GamePool(static_cast<GamePoolId>(i)).name, kGamePoolSpecs[i].name);
    EXPECT_EQ(GamePool(static_cast<GamePoolId>(i)).OverNum, kGamePoolSpecs[i].capacity + 1);
  }
  // A held item goes with the re-creation.
  TCMemMgr::Add(&GamePool(kPoolRipple), MemCalloc(1, 16));
  const std::string log = CaptureStdout([] { CreateInitPools(); });
  size_t okashi = 0;
  for (size_t at = log.find(Err("OKASHI\n")); at != std::string::npos; at = log.find(Err("OKASHI\n"), at + 1)) ++okashi;
  EXPECT_EQ(okashi, size_t{kInitPoolCount});
  for (int32_t i = 0; i < kInitPoolCount; ++i) {
    const TCMemMgr& pool = GamePool(static_cast<GamePoolId>(i));
    EXPECT_NE(pool.items, nullptr);
    EXPECT_EQ(pool.count, 0);
    EXPECT_EQ(pool.OverNum, kGamePoolSpecs[i].capacity + 1);
  }
}

int g_refusedFrees = 0;

// The full pool refuses the 1025th object and frees it itself, once; the caller gets null.
TEST_F(ContextServicesTest, TheRefusedArrangementObjectIsFreedOnce) {
  CreateInitPools();
  TCMemMgr& pool = GamePool(kPoolArgBs);
  pool.destroyRefused = [](void* object) {
    ++g_refusedFrees;
    MemFree(object);
  };
  g_refusedFrees = 0;
  for (int32_t i = 0; i < 1024; ++i) ASSERT_NE(TCMemMgr::Add(&pool, MemCalloc(1, 32)), nullptr) << i;
  void* extra = MemCalloc(1, 32);
  void* result = extra;
  const std::string log = CaptureStdout([&] { result = TCMemMgr::Add(&pool, extra); });
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(log, Err("yabeeee! CPUNEW Add(T*) OverNum 1025.\n"));
  EXPECT_EQ(g_refusedFrees, 1);
  EXPECT_EQ(pool.count, 1024);
}

TEST_F(ContextServicesTest, RemoveFreesTheFirstMatchKeepsTheOrderAndIgnoresAbsentObjects) {
  CreateGamePool(kPoolArgMark);
  TCMemMgr& pool = GamePool(kPoolArgMark);
  void* objects[4];
  for (void*& o : objects) TCMemMgr::Add(&pool, o = MemCalloc(1, 8));
  int absent = 0;
  TCMemMgr::Remove(&pool, &absent);
  EXPECT_EQ(pool.count, 4);
  TCMemMgr::Remove(&pool, objects[1]);
  ASSERT_EQ(pool.count, 3);
  EXPECT_EQ(pool.items[0], objects[0]);
  EXPECT_EQ(pool.items[1], objects[2]);
  EXPECT_EQ(pool.items[2], objects[3]);
  EXPECT_EQ(pool.items[3], nullptr);
}

// Several threads adding to and removing from one pool leave it consistent.
TEST_F(ContextServicesTest, ConcurrentAddAndRemoveOnOnePool) {
  CreateGamePool(kPoolCharAtari);
  TCMemMgr& pool = GamePool(kPoolCharAtari);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&pool] {
      for (int32_t i = 0; i < 200; ++i) {
        void* object = MemCalloc(1, 8);
        if (TCMemMgr::Add(&pool, object)) TCMemMgr::Remove(&pool, object);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.count, 0);
}

// Manager A asks for processors 4-7 and B for 0-7; on a 2-processor machine the affinity that
// cannot be applied falls back, and both start and stop.
TEST_F(ContextServicesTest, JobManagersStartAndStopWithAnAffinityTheMachineLacks) {
  EXPECT_EQ(EffectiveAffinity(240, 2), 1u);
  EXPECT_EQ(EffectiveAffinity(255, 2), 3u);
  CLib2JobMgr a{};
  CLib2JobMgr b{};
  CLib2JobMgr::Init(&a, 4, 240);
  CLib2JobMgr::Init(&b, 2, 255);
  EXPECT_EQ(a.workerCount, 4);
  EXPECT_EQ(b.workerCount, 2);
  std::atomic<int32_t> ran{0};
  CLib2Job* job = CLib2JobMgr::Add(&a, [](void* data, std::atomic<int32_t>*) {
    static_cast<std::atomic<int32_t>*>(data)->fetch_add(1);
    return true;
  }, &ran, true);
  ASSERT_NE(job, nullptr);
  // A shutdown cancels what is still queued: let a worker of A run the job first.
  while (job->state.load() != kJobDone && job->state.load() != kJobFailed) std::this_thread::yield();
  CLib2JobMgr::Shutdown(&b);
  CLib2JobMgr::Shutdown(&a);
  EXPECT_EQ(job->state.load(), kJobDone);
  EXPECT_EQ(ran.load(), 1);
  MemFree(job);  // the caller's once it has run
}

TEST_F(ContextServicesTest, FlagsAreBoundedWithTheirMessages) {
  auto context = NewContext();
  struct Case {
    int32_t n;
    bool inRange;
  } const cases[] = {{-1, false}, {0, true}, {19999, true}, {20000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureStdout([&] { SetFlag(context.get(), c.n, 5); }), c.inRange ? "" : Err("SetFlag flag_no okashii\n"));
    int32_t value = -7;
    EXPECT_EQ(CaptureStdout([&] { value = GetFlag(context.get(), c.n); }), c.inRange ? "" : Err("GetFlag flag_no over\n"));
    EXPECT_EQ(value, c.inRange ? 5 : 0) << c.n;
  }
  EXPECT_EQ(context->gameFlags[19999], 5);
}

TEST_F(ContextServicesTest, TheWorldMappingSealCutsItsNameAndSetsOnlyInRangeTypeBits) {
  auto context = NewContext();
  const std::string longName(80, 'n');
  const SealEntry seals[] = {{7, kMonsterTypeFirst + 33, "Ash"},
                             {8, kMonsterTypeLast + 1, longName.c_str()},
                             {9, kMonsterTypeLast, nullptr}};
  context->seals = seals;
  context->sealCount = 3;
  SetWorldMapping(context.get(), 7);
  EXPECT_STREQ(context->seal.name, "Ash");
  EXPECT_EQ(context->seal.target, kMonsterTypeFirst + 33);
  EXPECT_EQ(context->seal.monsterTypes[1], 2u);
  uint32_t before[sizeof context->seal.monsterTypes / 4];
  std::memcpy(before, context->seal.monsterTypes, sizeof before);
  std::string log = CaptureStdout([&] { SetWorldMapping(context.get(), 8); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(std::string(context->seal.name), std::string(63, 'n'));
  EXPECT_EQ(context->seal.target, kMonsterTypeLast + 1);
  EXPECT_EQ(std::memcmp(before, context->seal.monsterTypes, sizeof before), 0);
  SetWorldMapping(context.get(), 9);
  EXPECT_STREQ(context->seal.name, "");
  EXPECT_EQ(context->seal.monsterTypes[11] >> 24 & 1u, 1u);  // bit 376
  std::memcpy(before, context->seal.monsterTypes, sizeof before);
  SetWorldMapping(context.get(), -1);
  EXPECT_EQ(context->seal.id, -1);
  EXPECT_STREQ(context->seal.name, "");
  EXPECT_EQ(context->seal.target, -1);
  EXPECT_EQ(std::memcmp(before, context->seal.monsterTypes, sizeof before), 0);
  SetWorldMapping(context.get(), 1234);
  EXPECT_EQ(context->seal.target, -1);
}

TEST_F(ContextServicesTest, RespawnTimersFollowTheMonsterState) {
  auto context = NewContext();
  CreateInitPools();
  struct Case {
    RespawnView view;
    int32_t expected;  // -99: not saved
  } const cases[] = {
      {{0x10, 19000, 0x200, 5.0f, 0.0f}, 54000},  {{0x10, 19001, 0, 53800.0f, 0.0f}, 54000},
      {{0x10, 19002, 0, 100.0f, 1.0f}, 30},       {{0x10, 19003, 0, 10.0f, 0.0f}, 30},
      {{0x10, 19004, 0, 29.9f, 0.0f}, 30},        {{0x10, 19005, 0, 30.0f, 0.0f}, 30},
      {{0x10, 19006, 0, 0.0f, 0.0f}, 0},          {{0x10, 19007, 0, 500.7f, 0.0f}, 500},
      {{0x10, 18999, 0, 500.0f, 0.0f}, -99},      {{0x10, 19991, 0, 500.0f, 0.0f}, -99},
      {{0x02, 19008, 0, 500.0f, 0.0f}, -99},      {{0x10, 19990, 0, 53799.9f, 0.0f}, 53799},
  };
  for (int32_t& f : context->gameFlags) f = -99;
  for (const Case& c : cases) {
    auto* object = static_cast<RespawnView*>(MemCalloc(1, sizeof(RespawnView)));
    *object = c.view;
    TCMemMgr::Add(&GamePool(kPoolArgBs), object);
  }
  GetContextHooks().respawnView = [](void* object, RespawnView* out) {
    *out = *static_cast<RespawnView*>(object);
    return true;
  };
  SaveRespawnTimers(context.get());
  for (const Case& c : cases) {
    const int32_t slot = c.view.flagSlot;
    if (slot >= 0 && slot < kGameFlagCount) {
      EXPECT_EQ(context->gameFlags[slot], c.expected) << slot;
    }
  }
}

TEST_F(ContextServicesTest, SortedIdFindAndColorModulate) {
  const uint32_t one[] = {99};
  EXPECT_EQ(SortedIdFind(one, 1, 4, 5), 0);
  EXPECT_EQ(SortedIdFind(one, 0, 4, 99), -1);
  EXPECT_EQ(SortedIdFind(nullptr, 1, 4, 99), -1);
  const uint32_t keys[] = {10, 20, 30, 40};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(SortedIdFind(keys, 4, 4, keys[i]), i);
  const int32_t candidate = SortedIdFind(keys, 4, 4, 25);
  EXPECT_GE(candidate, 0);
  EXPECT_LT(candidate, 4);
  uint8_t colour[4] = {1, 128, 200, 255};
  ColorModulate(colour, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), (std::vector<uint8_t>{1, 128, 200, 255}));
  ColorModulate(colour, 0x80FF00FFu);
  EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), (std::vector<uint8_t>{1, 0, 200, 128}));
  ColorModulate(colour, 0);
  EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ContextServicesTest, ShaderProgramsLoadInTableOrderAndAMissingOneLetsBootGoOn) {
  const auto paths = [](int32_t program) {
    char vertex[128];
    char pixel[128];
    CustomShaderPaths(program, vertex, sizeof vertex, pixel, sizeof pixel);
    return std::string(vertex) + " " + pixel;
  };
  EXPECT_EQ(paths(0), "pcshader/custom/blur_vv.shd pcshader/custom/blur_p.shd");
  EXPECT_EQ(paths(5), "pcshader/custom/dofp_vv.shd pcshader/custom/dofpe_p.shd");
  EXPECT_EQ(paths(23), "pcshader/custom/gamma_vv.shd pcshader/custom/gamma_p.shd");
  // Every pair present but program 7's pixel shader; dofpe has no vertex file of its own.
  WriteCustomShaders({"pcshader/custom/dof1e_p.shd"});
  auto context = NewContext();
  LoadCustomShaders(context.get());
  EXPECT_EQ(context->customShaderReady[7], 0);
  for (int32_t i : {0, 5, 8, 23}) EXPECT_EQ(context->customShaderReady[i], 1) << i;
}

TEST_F(ContextServicesTest, TheEffectListSkipsCommentsAndBlankLinesAndEndsAtAnEmptyLine) {
  auto context = NewContext();
  dir_.Write("efx_ze9/efxlist.txt", "a.efx\r\n\rskipped.efx\r\nb.efx  tail\r\n#c.efx\n\nd.efx\n");
  LoadBootEffectList(context.get());
  ASSERT_EQ(hooks_.loadedPaths.size(), 2u);
  EXPECT_EQ(hooks_.loadedPaths[0], dir_.path() + "/a.efx");
  EXPECT_EQ(hooks_.loadedPaths[1], dir_.path() + "/b.efx");
  EXPECT_EQ(context->bootEffectCount, 2);
  ReleaseBootEffectList(context.get());
  EXPECT_TRUE(hooks_.live.empty());
  EXPECT_EQ(context->bootEffects, nullptr);
  // A missing list leaves it empty.
  std::remove(dir_.Join("efx_ze9/efxlist.txt").c_str());
  LoadBootEffectList(context.get());
  EXPECT_EQ(context->bootEffectCount, 0);
  EXPECT_EQ(context->bootEffects, nullptr);
}

// More than 128 loadable files: the list keeps 128, says so once and releases the rest.
TEST_F(ContextServicesTest, TheEffectListStopsAt128AndReleasesTheSurplus) {
  auto context = NewContext();
  std::string list = "bad.efx\n";
  for (int32_t i = 0; i < 130; ++i) list += Cat("e", i, ".efx\n");
  dir_.Write("efx_ze9/efxlist.txt", list);
  const std::string log = CaptureStdout([&] { LoadBootEffectList(context.get()); });
  EXPECT_EQ(context->bootEffectCount, kBootEffectMax);
  EXPECT_EQ(log, Err("cannot load " + dir_.Join("efx_ze9/efxlist.txt") + ": names bad.efx, which does not load") +
                     Err("efxlist: 2 effect files past 128 left out\n"));
  EXPECT_EQ(hooks_.released.size(), 2u);
  EXPECT_EQ(hooks_.live.size(), 128u);
  EXPECT_EQ(context->bootEffects[0], 1u);
  EXPECT_EQ(context->bootEffects[127], 128u);
  ReleaseBootEffectList(context.get());
  EXPECT_TRUE(hooks_.live.empty());
}

struct DataSet {
  uint64_t handle;
  int32_t effectId;
};
std::vector<DataSet> g_dataSets;  // the data sets in use, by current handle

TEST_F(ContextServicesTest, FindEffectFileWithEntryNeverAnswersAStaleHandle) {
  auto context = NewContext();
  dir_.Write("efx_ze9/efxlist.txt", "a.efx\nb.efx\n");
  LoadBootEffectList(context.get());
  ASSERT_EQ(context->bootEffectCount, 2);
  GetContextHooks().effectFileHolds = [](uint64_t handle, int32_t id) {
    for (const DataSet& set : g_dataSets)
      if (set.handle == handle) return set.effectId == id;
    return false;
  };
  g_dataSets = {{1, 100}, {2, 200}};
  EXPECT_EQ(FindEffectFileWithEntry(context.get(), 200), 2u);
  EXPECT_EQ(FindEffectFileWithEntry(context.get(), 300), 0u);
  // Data set 1 released and reused by another file: its serial (handle) changed.
  g_dataSets = {{(uint64_t{7} << 32) | 1, 100}, {2, 200}};
  EXPECT_EQ(FindEffectFileWithEntry(context.get(), 100), 0u);
  // A running battle's file comes first.
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  context->scene = scene;
  GetContextHooks().battleEffectFile = [](GameContext*) { return uint64_t{99}; };
  g_dataSets = {{99, 200}, {2, 200}};
  EXPECT_EQ(FindEffectFileWithEntry(context.get(), 200), 99u);
  context->scene = nullptr;
  MemFree(scene);
  g_dataSets.clear();
  ReleaseBootEffectList(context.get());
}

std::vector<std::string> AfterLoadNames(const std::string& text) {
  std::vector<std::string> names;
  ReadAfterLoadText(text.data(), text.size(), [](void* user, const char* entry) {
    static_cast<std::vector<std::string>*>(user)->push_back(entry);
  }, &names);
  return names;
}

TEST_F(ContextServicesTest, TheWarmUpListHasNoEmptyNamesAndReadsLargeFilesInChunks) {
  EXPECT_EQ(AfterLoadNames("a.bin\r\nb.bin\r\n\r\nc.bin"), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
  EXPECT_EQ(AfterLoadNames("\n\r\r\n"), std::vector<std::string>{});
  EXPECT_EQ(AfterLoadNames(std::string("x\0y", 3)), std::vector<std::string>{"x"});
  EXPECT_EQ(AfterLoadNames(std::string(300, 'q') + "\nok"), std::vector<std::string>{"ok"});

  auto context = NewContext();
  dir_.Write("system/aftload.lst", "big.bin\r\nmissing.bin\r\nsmall.bin\r\nempty.bin\r\n");
  dir_.Write("big.bin", std::vector<uint8_t>(static_cast<size_t>(kWarmUpChunk) + 5, 1));
  dir_.Write("small.bin", "abc");
  dir_.Write("empty.bin", "");
  static std::vector<std::string> chunks;
  chunks.clear();
  GetContextHooks().warmUpChunk = [](const char* path, int64_t offset, int64_t size) {
    const std::string p = path;
    chunks.push_back(p.substr(p.rfind('/') + 1) + "@" + std::to_string(offset) + "+" + std::to_string(size));
  };
  RunAfterLoadList(context.get());
  EXPECT_TRUE(chunks.empty());  // the switch is off
  context->warmUp = 1;
  RunAfterLoadList(context.get());
  EXPECT_EQ(chunks, (std::vector<std::string>{"big.bin@0+4194304", "big.bin@4194304+5", "small.bin@0+3"}));
}

TEST_F(ContextServicesTest, InitClampsTheLevelOption) {
  auto context = NewContext();
  for (auto [in, out] : {std::pair{120, 100}, {-80, -50}, {100, 100}, {-50, -50}, {7, 7}}) {
    context->signedLevel = in;
    ClampLevelOption(context.get());
    EXPECT_EQ(context->signedLevel, out) << in;
  }
}

}  // namespace

namespace {

// Actions read as (action, action + 1000); the two pad-slot maps fill sets 0 and 1 crosswise.
TEST_F(ContextServicesTest, PadBindingsTakeBothSlotMapsCrosswise) {
  auto context = NewContext();
  RebuildPadBindingsWith(context.get(), [](int32_t action) { return ActionKeys{action, action + 1000, 0}; });
  const PadBindings& b = *context->padBindings;
  struct Case {
    int32_t slot;
    int32_t action;
  } const cases[] = {{12, 100}, {46, 114}, {22, 134}, {0, 132}, {17, 116}, {11, 141}};
  for (const Case& c : cases) {
    EXPECT_EQ(b.rows[0][c.slot], c.action + 1000) << c.slot;
    EXPECT_EQ(b.rows[1][c.slot], c.action) << c.slot;
  }
  PadBindings reset{};
  ResetPadBindings(reset, nullptr);
  for (int32_t slot : {7, 8, 9, 10, 16, 47, 52}) {
    EXPECT_EQ(b.rows[0][slot], reset.rows[0][slot]) << slot;
    EXPECT_EQ(b.rows[1][slot], reset.rows[1][slot]) << slot;
  }
  for (int32_t slot = 0; slot < kPadSlotCount; ++slot) EXPECT_EQ(b.rows[2][slot], reset.rows[2][slot]) << slot;
}

}  // namespace

namespace {

std::vector<std::string> g_texCalls;

TEST_F(ContextServicesTest, AHeldTextureIsReportedWhenProtectedAndReleasedByTheReleaseNowByte) {
  auto context = NewContext();
  auto textures = std::make_unique<CTexMgr>();
  context->textures = textures.get();
  DeferredReleases deferred;
  // A deferred release is queued on the installed record; a release at once goes to the
  // texture manager, which frees the named slot.
  auto released = [&](int32_t slot) {
    for (int32_t queued : deferred.TextureSlots()) g_texCalls.push_back("defer " + std::to_string(queued));
    deferred.Clear();
    if (textures->names[slot][0] == '\0') g_texCalls.push_back("now " + std::to_string(slot));
  };
  struct Case {
    uint8_t keep;
    int32_t refs;
    uint8_t releaseNow;
    bool reported;
    const char* call;
  } const cases[] = {
      {2, 1, 0, true, "defer 5"}, {2, 2, 0, false, "defer 5"}, {0, 0, 1, false, "now 5"}, {1, 0, 1, true, "now 5"},
  };
  for (const Case& c : cases) {
    g_texCalls.clear();
    std::strcpy(textures->names[5], "held");
    textures->keep[5] = c.keep;
    textures->refCounts[5] = c.refs;
    context->releaseNow = c.releaseNow;
    int32_t holder = 5;
    const std::string log = CaptureStdout([&] { ReleaseHeldTexture(context.get(), &holder); });
    released(5);
    EXPECT_EQ(log, c.reported ? Err("tex_ProtectErr33!! 5\n") : "") << c.call;
    EXPECT_EQ(g_texCalls, std::vector<std::string>{c.call});
    EXPECT_EQ(holder, -1);
  }
  g_texCalls.clear();
  int32_t none = -1;
  ReleaseHeldTexture(context.get(), &none);
  EXPECT_TRUE(deferred.TextureSlots().empty());
  context->textures = nullptr;
}

TEST_F(ContextServicesTest, TheAreaFactorNeverFallsToZero) {
  float factor = 1.0f;
  for (auto [in, out] : {std::pair{0.0f, kMinAreaFactor}, {-3.0f, kMinAreaFactor}, {kMinAreaFactor, kMinAreaFactor},
                         {0.5f, 0.5f}}) {
    CameraSetAreaFactor(&factor, in);
    EXPECT_EQ(factor, out) << in;
  }
}

}  // namespace

namespace {

TEST_F(ContextServicesTest, WorkListsAreUnlinkedAndFreedAndLocksDestroyedOnce) {
  VmWorkLists lists{};
  for (int32_t list = 0; list < 3; ++list) {
    VmWorkNode* last = &lists.head[list];
    for (int32_t i = 0; i < list + 1; ++i) {
      auto* node = static_cast<VmWorkNode*>(MemCalloc(1, sizeof(VmWorkNode)));
      node->prev = last;
      last->next = node;
      last = node;
    }
  }
  ReleaseVmWorkLists(&lists);
  for (const VmWorkNode& head : lists.head) EXPECT_EQ(head.next, nullptr);

  SysLock lock{};
  SysLockEnter(&lock);
  SysLockEnter(&lock);
  DestroySysLock(&lock);
  EXPECT_EQ(lock.state.load(), 0);
  DestroySysLock(&lock);
  EXPECT_EQ(lock.state.load(), 0);
}

TEST_F(ContextServicesTest, ObjectSetsAreFoundByExactName) {
  auto context = NewContext();
  EXPECT_EQ(FindObjectSetByName(context.get(), "pc01"), -1);  // no pool yet
  CreateGamePool(kPoolMotScr);
  GetContextHooks().motionScriptName = [](void* entry) { return static_cast<const char*>(entry); };
  EXPECT_EQ(FindObjectSetByName(context.get(), "pc01"), -1);  // empty pool
  for (const char* name : {"pc01", "PC02", "pc02", "pc02"}) {
    char* entry = static_cast<char*>(MemCalloc(1, 8));
    std::strcpy(entry, name);
    TCMemMgr::Add(&GamePool(kPoolMotScr), entry);
  }
  EXPECT_EQ(FindObjectSetByName(context.get(), "pc01"), 0);
  EXPECT_EQ(FindObjectSetByName(context.get(), "pc02"), 2);
  EXPECT_EQ(FindObjectSetByName(context.get(), "pc0"), -1);
}

// Releasing a stopped character empties its row's model; the row's attachments follow the model.
TEST_F(ContextServicesTest, ResettingAnObjectSetModelEmptiesItAndMovesTheAttachments) {
  EXPECT_EQ(ResetObjectSetModel(0, 0), -1);  // no pool yet
  CreateGamePool(kPoolMotScr);
  auto table = std::make_unique<ObjectSetTable>();
  ObjectSetTableInit(table.get(), ObjectSetServices{});
  int32_t row = -1;
  ASSERT_TRUE(CreateObjectSet(table.get(), "pc01", "pc01", &row));
  ObjectSetRow* r = ObjectSetRowAt(table.get(), row);
  ASSERT_NE(r, nullptr);
  auto* model = new (MemAlloc(sizeof(CNode))) CNode();
  model->Init();
  model->AddChild("arm");
  r->model = model;
  r->motionNodes[0] = model->m_children[0];
  r->subMotionNodes[3] = model->m_children[0];
  auto* reader = static_cast<CMotionScr*>(MemCalloc(1, sizeof(CMotionScr)));
  reader->objectSets = table.get();
  ASSERT_NE(TCMemMgr::Add(&GamePool(kPoolMotScr), reader), nullptr);

  EXPECT_EQ(ResetObjectSetModel(-1, row), -1);
  EXPECT_EQ(ResetObjectSetModel(1, row), -1);  // past the pool's top
  EXPECT_EQ(ResetObjectSetModel(0, -1), 0);
  EXPECT_EQ(ResetObjectSetModel(0, row + 1), 0);  // a free row
  EXPECT_EQ(ResetObjectSetModel(0, row), 2);
  EXPECT_EQ(r->model, model);
  EXPECT_EQ(model->m_childcount, 0);
  EXPECT_EQ(r->motionNodes[0], model);
  EXPECT_EQ(r->motionNodes[1], nullptr);
  EXPECT_EQ(r->subMotionNodes[3], model);
  r->refCount = 0;  // no longer in use
  EXPECT_EQ(ResetObjectSetModel(0, row), 0);
  ObjectSetTableDestroy(table.get());
  ReleasePool();
}

}  // namespace

namespace {

// At process exit every pool still allocated is released once, the three exit-only pools among
// them.
TEST_F(ContextServicesTest, TheExitReleasesTheRemainingPoolsOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CreateInitPools();
        GetContextHooks().step = [](const char* phase, int32_t number) {
          std::fprintf(stderr, "%s %s\n", phase, kGamePoolSpecs[number].name);
        };
        ReleasePool();
        GetContextHooks().step = [](const char* phase, int32_t number) {
          std::fprintf(stderr, "exit %s %s\n", phase, kGamePoolSpecs[number].name);
        };
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "release CDameDeShow\nexit release CLoDNode\nexit release CSubMap\nexit release CEnvEfx\n$");
}

}  // namespace
