// The instanced-object, submap and random-dungeon commands run directly on a game context, its
// scene, the instanced-object pool and the submap pool, with recording hooks for drawing,
// attachments, the loading screen and the map objects' state.
#include "fieldobj/map_object_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/submaps.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/inst_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/lod_model.h"
#include "platform/frame_timer.h"
#include "render/kernel/atode.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_clock.h"
#include "support/script_command_args.h"

namespace map_object_commands_test {
namespace {

constexpr uint16_t kCreateInstObj = 0x8214, kDeleteInstObj = 0x8215, kInstObjShowState = 0x81B3,
                   kInstObjSetPos = 0x81B4, kInstObjSetScl = 0x81B6, kInstObjExistState = 0x8205,
                   kInstObjExistStateByChr = 0x8234, kInstObjEnableInKessmoor = 0x8231, kSetSubmapLevel = 0x8237,
                   kResetSubmapLevel = 0x8238, kResetSubmapLevelAll = 0x8239, kWaitUpdateSubMap = 0x8216,
                   kLoadRandomDungeon = 0x81A6, kCreateRandomDungeonSeed = 0x81A7;

using script_args::Arg;

struct Recorded {
  std::vector<std::pair<int32_t, int32_t>> loadingScreens;  // kind, game flag 29 during the call
  int32_t busyAsks = 0;
  bool busy = false;
  std::vector<std::string> areaChanges;
};
Recorded& Record() {
  static Recorded recorded;  // test-only: what the hooks were asked
  return recorded;
}

class MapObjectCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(FieldSceneAttach(scene_, Game()));
    scene_->context = Game();
    Game()->scene = scene_;
    SetSceneRequestContext(Game());
    CreateGamePool(kPoolSIObject);
    ResetFieldObjArea();
    Record() = Recorded{};
    GetFieldObjArea().mapCommandHooks.loadingScreen = [](GameContext* c, int32_t kind) {
      Record().loadingScreens.emplace_back(kind, c->gameFlags[kFlagLoadingScreenHeld]);
    };
    GetAreaChangeHooks().anyMapObjectBusy = [](GameScene*) {
      ++Record().busyAsks;
      return Record().busy;
    };
    InstallMapObjectCommands(table_);
  }
  void TearDown() override {
    GetAreaChangeHooks().anyMapObjectBusy = nullptr;
    ReleaseAllSIObjects();
    TCMemMgr::Release(&GamePool(kPoolSIObject));
    ReleaseFieldPools();
    SetSceneRequestContext(nullptr);
    Game()->scene = nullptr;
    FieldSceneDetach(scene_);
    MemFree(scene_);
    ResetFieldObjArea();
  }

  GameContext* Game() { return world_.game; }

  int32_t Run(uint16_t opcode, const std::vector<Arg>& given, ScriptRunState* runOut = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    if (runOut) *runOut = run;
    return done;
  }

  void Create(const char* set, const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    Run(kCreateInstObj, {set, name, double(x), double(y), double(z), 0, 0, 0, 1.0, 1.0, 1.0, 1});
  }

  SIInstance* Find(const char* name) {
    for (int32_t s = 0; s < InstObjSetCount(); ++s)
      for (int32_t k = 0; k < InstObjSetAt(s)->usedCount; ++k)
        if (!InstObjSetAt(s)->instances[k].freed && std::string(InstObjSetAt(s)->instances[k].name) == name)
          return &InstObjSetAt(s)->instances[k];
    return nullptr;
  }

  CSubMap* AddSubMapRecord(const char* path) {
    auto* s = static_cast<CSubMap*>(MemCalloc(1, sizeof(CSubMap)));
    InitLodModel(&s->lod, nullptr);
    SetLodBaseName(&s->lod, path);
    TCMemMgr* pool = &GetFieldArea().subMaps;
    if (!pool->items) TCMemMgr::Create(pool, kSubMapPool + 1, "CSubMap");
    EXPECT_NE(TCMemMgr::Add(pool, s), nullptr);
    return s;
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
};

TEST(InstObjNames, HashRotatesSevenAndAddsSignedCharactersTimes32) {
  const struct {
    const char* name;
    uint32_t hash;
  } cases[] = {{"", 0u}, {"a", 97u * 32u}, {"ab", 3104u * 128u + 98u * 32u}, {"\xff", 0xFFFFFFE0u}};
  for (const auto& c : cases) EXPECT_EQ(InstObjNameHash(c.name), c.hash) << c.name;
}

TEST_F(MapObjectCommandTest, CreateFindsTheSetByNameOrAddsIt) {
  Run(kCreateInstObj, {"rock", "r1", 1.0, 2.0, 3.0, 90.0, 0.0, 180.0, 1.0, 2.0, 3.0, 0});
  Run(kCreateInstObj, {"rock", "r2", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 5});
  Run(kCreateInstObj, {"tree", "t1", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0});
  ASSERT_EQ(InstObjSetCount(), 2);
  const CSIObject* rock = InstObjSetAt(0);
  EXPECT_STREQ(rock->name, "rock");
  EXPECT_EQ(rock->nameHash, InstObjNameHash("rock"));
  ASSERT_EQ(rock->usedCount, 2);
  const SIInstance& r1 = rock->instances[0];
  EXPECT_FLOAT_EQ(r1.basePosition.y, 2.0f);
  EXPECT_NEAR(r1.baseRotation.x, 1.5708f, 1e-4f);
  EXPECT_NEAR(r1.baseRotation.z, 3.14159f, 1e-4f);
  EXPECT_NEAR(r1.baseScale.w, 2.0f, 1e-5f);
  EXPECT_EQ(r1.drawFlag, 1);
  EXPECT_EQ(r1.exists, 1);
  EXPECT_EQ(r1.keepFlag, 0);
  EXPECT_EQ(rock->instances[1].keepFlag, 1);
}

TEST_F(MapObjectCommandTest, ASetGrowsPastItsFirstBlockAndAFullPoolFails) {
  char name[32];
  for (int32_t k = 0; k < 130; ++k) {
    std::snprintf(name, sizeof name, "i%02d", k);
    Create("many", name, static_cast<float>(k));
  }
  ASSERT_EQ(InstObjSetCount(), 1);
  ASSERT_EQ(InstObjSetAt(0)->usedCount, 130);
  EXPECT_EQ(InstObjSetAt(0)->capacity, 256);
  EXPECT_FLOAT_EQ(Find("i129")->basePosition.x, 129.0f);
  EXPECT_STREQ(InstObjSetAt(0)->instances[0].name, "i00");
  CaptureStdout([&] {  // each class reports its missing level files
    for (int32_t k = 1; k < 512; ++k) {
      std::snprintf(name, sizeof name, "set%d", k);
      Create(name, "x");
    }
  });
  EXPECT_EQ(InstObjSetCount(), 512);
  const std::string log = CaptureStdout([&] { Create("one-too-many", "x"); });
  EXPECT_NE(log.find("CreateInstObj Failed."), std::string::npos);
  EXPECT_EQ(InstObjSetCount(), 512);
}

TEST_F(MapObjectCommandTest, ShowAndExistTakeAPrefixWhileTheTransformsMatchExactly) {
  Create("rock", "@r");
  Create("rock", "rA");
  Create("tree", "rB");
  Create("tree", "x");
  Run(kInstObjShowState, {"@r", 0});
  EXPECT_EQ(Find("rA")->drawFlag, 0);
  EXPECT_EQ(Find("rB")->drawFlag, 0);
  EXPECT_EQ(Find("x")->drawFlag, 1);
  EXPECT_EQ(Find("@r")->drawFlag, 1);  // "@r" does not begin with "r"
  EXPECT_EQ(Find("rA")->followFlags, kFollowOnce);  // the next update recomputes its matrix
  Run(kInstObjSetPos, {"@r", 5.0, 6.0, 7.0});
  EXPECT_FLOAT_EQ(Find("@r")->basePosition.x, 5.0f);
  EXPECT_FLOAT_EQ(Find("rA")->basePosition.x, 0.0f);
  Run(kInstObjSetScl, {"x", 1.0, 2.0, 6.0});
  EXPECT_NEAR(Find("x")->baseScale.w, 3.0f, 1e-5f);
  Run(kInstObjExistState, {"@r", 0});
  EXPECT_EQ(Find("rA")->exists, 0);
  EXPECT_EQ(Find("rB")->exists, 0);
  EXPECT_EQ(Find("x")->exists, 1);
}

TEST_F(MapObjectCommandTest, DeleteRemovesEveryInstanceOfTheNameFromTheBack) {
  Create("rock", "a");
  Create("rock", "b");
  Create("rock", "a");
  Create("tree", "a");
  Run(kDeleteInstObj, {"a"});
  // The last slot in use goes from the used count; the first one stays counted as free.
  EXPECT_EQ(InstObjSetAt(0)->usedCount, 2);
  EXPECT_EQ(InstObjSetAt(0)->freeCount, 1);
  EXPECT_EQ(InstObjSetAt(0)->instances[0].freed, 1);
  EXPECT_STREQ(InstObjSetAt(0)->instances[1].name, "b");
  EXPECT_EQ(InstObjSetAt(1)->usedCount, 0);
  EXPECT_EQ(InstObjSetAt(1)->freeCount, 0);
  EXPECT_EQ(Find("a"), nullptr);
}

// Character at the origin facing 0 looks along -y.
TEST_F(MapObjectCommandTest, ExistByCharacterTakesTheConeAndTheDistance) {
  CCharMgr* chr = new CCharMgr();
  AddArrangeObject(chr);
  std::snprintf(chr->m_name, sizeof chr->m_name, "HERO");
  chr->m_registered = 1;
  chr->m_yaw = 0.0f;
  Create("s", "ahead", 0.0f, -5.0f, 1.0f);
  Create("s", "behind", 0.0f, 5.0f);
  Create("s", "side", 5.0f, 0.0f);
  Create("s", "far", 0.0f, -50.0f);
  Create("s", "above", 0.0f, 0.0f, 3.0f);  // no horizontal direction: a right angle
  const struct {
    const char* pattern;
    double halfAngle;
    std::vector<std::string> removed;
  } cases[] = {{"", 45.0, {"ahead"}},
               {"", 89.0, {"ahead"}},
               {"", 91.0, {"ahead", "side", "above"}},
               {"", 180.0, {"ahead", "behind", "side", "above"}},
               {"@b", 180.0, {"behind"}},
               {"side", 360.0, {"side"}}};
  for (const auto& c : cases) {
    Run(kInstObjExistState, {"", 1});
    for (int32_t k = 0; k < InstObjSetAt(0)->usedCount; ++k) InstObjSetAt(0)->instances[k].exists = 1;
    Run(kInstObjExistStateByChr, {c.pattern, 0, "HERO", 10.0, c.halfAngle});
    std::vector<std::string> removed;
    for (int32_t k = 0; k < InstObjSetAt(0)->usedCount; ++k)
      if (!InstObjSetAt(0)->instances[k].exists) removed.push_back(InstObjSetAt(0)->instances[k].name);
    EXPECT_EQ(removed, c.removed) << c.pattern << " " << c.halfAngle;
  }
  // No character: nothing happens.
  Run(kInstObjExistStateByChr, {"", 0, "NOBODY", 100.0, 360.0});
  EXPECT_EQ(Find("ahead")->exists, 1);
}

TEST_F(MapObjectCommandTest, KessmoorViewFollowsTheSetName) {
  Create("rock", "a");
  Create("tree", "b");
  Run(kInstObjEnableInKessmoor, {"tree", 3});
  EXPECT_EQ(InstObjSetAt(0)->kessmoorView, 0);
  EXPECT_EQ(InstObjSetAt(1)->kessmoorView, 1);
  Run(kInstObjEnableInKessmoor, {"tree", 0});
  EXPECT_EQ(InstObjSetAt(1)->kessmoorView, 0);
}

TEST_F(MapObjectCommandTest, SubmapLevelsForceOnlyZeroToFour) {
  CSubMap* hill = AddSubMapRecord("sub/hill.it3");
  CSubMap* lake = AddSubMapRecord("sub/lake.it3");
  const std::string hillName = hill->lod.baseName ? hill->lod.baseName : "";
  ASSERT_FALSE(hillName.empty());
  hill->lod.level = 3;
  Run(kSetSubmapLevel, {hillName.c_str(), 1});
  EXPECT_EQ(hill->lod.levelCap, 1);
  EXPECT_EQ(hill->lod.level, 1);  // at once, before the next frame's choice
  EXPECT_EQ(lake->lod.levelCap, -1);
  for (int32_t level : {5, -3}) {
    hill->lod.levelCap = 2;
    Run(kSetSubmapLevel, {hillName.c_str(), level});
    EXPECT_EQ(hill->lod.levelCap, -1) << level;
  }
  Run(kSetSubmapLevel, {hillName.c_str(), 0});
  EXPECT_EQ(SubMapEffectiveLevel(hill), 0);
  Run(kResetSubmapLevel, {hillName.c_str()});
  EXPECT_EQ(hill->lod.levelCap, -1);
  hill->lod.levelCap = lake->lod.levelCap = 2;
  Run(kResetSubmapLevelAll, {});
  EXPECT_EQ(hill->lod.levelCap, -1);
  EXPECT_EQ(lake->lod.levelCap, -1);
}

TEST_F(MapObjectCommandTest, WaitUpdateSubMapShowsNothingWhenNoSubmapLoads) {
  AddSubMapRecord("sub/hill.it3");
  Record().busy = true;
  EXPECT_EQ(Run(kWaitUpdateSubMap, {0}), 1);
  EXPECT_TRUE(Record().loadingScreens.empty());
  EXPECT_EQ(Record().busyAsks, 0);
}

// An object that never finishes ends the wait after the limit on the frame timer's clock.
TEST_F(MapObjectCommandTest, WaitUpdateSubMapGivesUpOnAnObjectThatStaysBusy) {
  CSubMap* s = AddSubMapRecord("sub/hill.it3");
  s->lod.levelSlots[2] = 0;
  s->lod.levelJobs[2] = 1;
  FakeClock clock(1000000, 1000);
  FrameTimerInit(GetFrameTimer(), &clock);
  Record().busy = true;
  Game()->gameFlags[kFlagLoadingScreenHeld] = 4;
  std::string log = CaptureStdout([&] { EXPECT_EQ(Run(kWaitUpdateSubMap, {7}), 1); });
  EXPECT_GE(clock.NowUs() - 1000000, static_cast<int64_t>(kSubMapWaitLimitMs * 1000.0));
  EXPECT_LT(clock.NowUs() - 1000000, static_cast<int64_t>(kSubMapWaitLimitMs * 1000.0) + 100000);
  size_t lines = 0;
  for (size_t at = log.find("WaitUpdateSubMap"); at != std::string::npos; at = log.find("WaitUpdateSubMap", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  // Style 7 is clamped to 3: no loading screen.
  EXPECT_TRUE(Record().loadingScreens.empty());
  // Style 1 shows screen kind 2 with flag 29 held at 1, then restored; a finished object ends at once.
  Record().busy = false;
  Run(kWaitUpdateSubMap, {1});
  EXPECT_EQ(Record().loadingScreens, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
  EXPECT_EQ(Game()->gameFlags[kFlagLoadingScreenHeld], 4);
  FrameTimerInit(GetFrameTimer(), &hal::SystemClock());
  s->lod.levelJobs[2] = 0;  // no job group behind the pretend load
}

TEST(DungeonSeed, WordPacksTheGivenValues) {
  DungeonSeedArgs a{};
  a.layout = 1;
  a.features[0] = a.features[1] = 2;
  a.sizeLow = a.sizeHigh = 3;
  a.variant = 2;
  a.seedByte = 10;
  const uint32_t want = 10u + (2u << 10) + ((10u % 3u) << 12) + (3u << 15) + (1u << 21) + (1u << 29);
  EXPECT_EQ(BuildDungeonSeedWord(a), want);
  // Layout outside 0-3 at size 1: the word so far modulo 2; both options and all four features.
  DungeonSeedArgs b{};
  b.layout = 7;
  b.sizeLow = b.sizeHigh = 1;
  b.variant = 1;
  b.seedByte = 255;
  b.optionA = b.optionB = 9;
  b.features[2] = 4, b.features[4] = 1, b.features[6] = 3, b.features[7] = 2;
  const uint32_t low = 255u | (1u << 10) | ((255u % 2u) << 12) | (1u << 14) | (1u << 15) | (1u << 18) | (0xFu << 20);
  EXPECT_EQ(BuildDungeonSeedWord(b), low | ((low % 2u) << 29));
  // Size 7 with both options: modulo 4.
  b.sizeLow = b.sizeHigh = 7;
  const uint32_t big = 255u | (1u << 10) | ((255u % 4u) << 12) | (1u << 14) | (7u << 15) | (1u << 18) | (0xFu << 20);
  EXPECT_EQ(BuildDungeonSeedWord(b), big | ((big % 4u) << 29));
}

// Unset values draw from the generator in the order size, variant, seed byte; sizes are
// clamped and swapped and the high end is never drawn.
TEST(DungeonSeed, MissingValuesDrawFromTheSeededGenerator) {
  DungeonSeedArgs a{};
  a.layout = 0;
  a.sizeLow = 99;  // clamped to 7
  a.sizeHigh = 2;
  a.variant = -1;
  a.seedByte = 256;
  hal::CrtSrand(1234);
  const int r1 = hal::CrtRand(), r2 = hal::CrtRand(), r3 = hal::CrtRand();
  hal::CrtSrand(1234);
  const uint32_t word = BuildDungeonSeedWord(a);
  const uint32_t size = 2u + static_cast<uint32_t>(r1 % 5);
  EXPECT_EQ((word >> 15) & 7u, size);
  EXPECT_EQ((word >> 10) & 3u, static_cast<uint32_t>(r2 % 4));
  EXPECT_EQ(word & 0xFFu, static_cast<uint32_t>(r3 % 256));
}

TEST_F(MapObjectCommandTest, SeedCommandStoresInTheResultFlagOnly) {
  Run(kCreateRandomDungeonSeed, {600, 1, 2, 2, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 2, 10});
  EXPECT_EQ(static_cast<uint32_t>(Game()->gameFlags[600]),
            10u + (2u << 10) + (1u << 12) + (3u << 15) + (1u << 21) + (1u << 29));
  const std::string log = CaptureStdout([&] { Run(kCreateRandomDungeonSeed, {20000, 1}); });
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);
}

TEST_F(MapObjectCommandTest, LoadRandomDungeonQueuesTheAreaChangeForNextFrame) {
  AtodeRecord record{};
  AtodeInit(&record, nullptr, nullptr);
  SetAtodeRecord(&record);
  record.handler = SceneRequestHandler;
  GetSceneRequestHooks().areaChange = [](GameScene*, const char* path, bool) {
    Record().areaChanges.push_back(path);
  };
  ScriptRunState run{};
  EXPECT_EQ(Run(kLoadRandomDungeon, {12}, &run), 1);
  EXPECT_EQ(run.cont, 0);
  EXPECT_EQ(Game()->randomDungeonNumber, 12);
  CalcAtode(&record, 0, 1);
  ASSERT_EQ(Record().areaChanges.size(), 1u);
  const std::string& path = Record().areaChanges[0];
  EXPECT_EQ(path.substr(path.size() - 21), "map/randun/randun.arg");
  GetSceneRequestHooks().areaChange = nullptr;
  SetAtodeRecord(nullptr);
  AtodeDestroy(&record);
}

}  // namespace
}  // namespace map_object_commands_test
