#include "fishing/fishing_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fishing/fishing_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_state.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/recording_context_hooks.h"
#include "support/temp_dir.h"
#include "writers/fishing_writers.h"

namespace ff = fishing_files;

namespace {

// Hands out slot 7 for the fishing picture and counts what it was asked to load.
class FishTextures : public CTexMgr {
 public:
  int32_t LoadTexFile(const char* name, int32_t, int32_t) override {
    loaded.push_back(name);
    std::strcpy(names[7], "fishui");
    refCounts[7] = 1;
    return 7;
  }
  std::vector<std::string> loaded;
};

class FishingTables : public testing::Test {
 protected:
  FishingTables() : dir_("FishingTables"), system_(std::make_unique<FishingSystem>()) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    ResetGameArea();
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
  }
  ~FishingTables() override {
    FishingSystemRelease(system_.get());
    ResetGameArea();
  }

  void Write(const std::string& name, const ff::Bytes& bytes) { dir_.Write("text/" + name + ".tbb", bytes); }

  // The fish, area, character, second character and reward-group tables of most tests.
  void WriteAll(int32_t fishVersion = 15) {
    ff::Pool fishPool;
    ff::FishRow carp;
    carp.id = 5;
    carp.kind = 3;
    carp.value1 = 4;
    carp.strength = 9;
    carp.values[0] = 700;
    carp.hundredths = 25;
    carp.texts[0] = fishPool.Add("CARP");
    carp.texts[1] = fishPool.Add("Carp");
    carp.sizeMin = 30;
    carp.sizeMax = 90;
    carp.fight[5] = 66;
    carp.rewardItems[0] = 100;
    carp.rewardItems[1] = 0x7F01;
    carp.rewardCounts[0] = 2;
    carp.flags = 0x2;
    ff::FishRow trout = carp;
    trout.id = 100;
    ff::FishRow last = carp;
    last.id = 230;  // past the saved records
    Write("fish", ff::FishTable({carp, trout, last}, fishPool, fishVersion));
    WriteAreas();
    ff::CharaRow off, on, odd;
    off.kind = 1;
    off.enabled = 2;
    off.skill = 9;
    on.kind = 1;
    on.skill = 3;
    on.floatValue = 20;
    on.lastValue = 50;
    on.curveExponent = 1.5f;
    odd.kind = 6;
    odd.skill = 4;
    Write("fishchar", ff::CharaTable({off, on, odd}));
    ff::Chara2Row rod;
    rod.kind = 2;
    rod.rodNode = "Bone_rod";
    rod.distance = 2.5f;
    rod.angle = 30.0f;
    Write("fishchr2", ff::Chara2Table({rod}));
    ff::HazuRow group;
    group.group = 0x7F01;
    group.item = 12;
    Write("fishhazu", ff::HazuTable({group}));
  }

  // Areas 10 "Lake", 11 "River", 12 "Lake" again, 13-15 and 16 without a name.
  void WriteAreas() {
    ff::Pool pool;
    std::vector<ff::AreaRow> areas;
    const char* names[] = {"Lake", "River", "Lake", "Sea", "Pond", "Bay", ""};
    for (int32_t i = 0; i < 7; ++i) {
      ff::AreaRow a;
      a.id = 10 + i;
      a.texts[0] = names[i][0] ? pool.Add(names[i]) : 0;
      a.texts[3] = pool.Add("map" + std::to_string(i));
      a.centre[2] = 1.5f;
      a.spotsMax = 4;
      a.noticeDistance = 8.0f;
      a.slotFish[15] = 5;
      a.slotFlags[15] = 0x8;
      a.slotChance[15] = 40;
      areas.push_back(a);
    }
    Write("fisharea", ff::AreaTable(areas, pool));
  }

  bool Init(GameContext* context = nullptr) { return FishingSystemInit(system_.get(), context); }

  TempDir dir_;
  std::unique_ptr<FishingSystem> system_;
};

TEST_F(FishingTables, VersionsOtherThanFifteenAreRefusedAndLookupsGiveDefaults) {
  for (int32_t version : {14, 16, 15}) {
    WriteAll(version);
    EXPECT_EQ(Init(), version == 15) << version;
    FishInfo info;
    EXPECT_EQ(FishLookup(system_.get(), &info, 5), version == 15) << version;
    // The other tables still loaded.
    EXPECT_TRUE(FishCharaLookup(system_.get(), nullptr, 1)) << version;
    FishingSystemRelease(system_.get());
  }
}

TEST_F(FishingTables, ABodyOneByteShortFailsKeepsItsBlockAndFindsNothing) {
  WriteAll();
  ff::Pool pool;
  ff::FishRow carp;
  carp.id = 5;
  carp.texts[0] = pool.Add("CARP");
  ff::Bytes fish = ff::FishTable({carp}, pool);
  fish.pop_back();
  Write("fish", fish);
  EXPECT_FALSE(Init());
  EXPECT_NE(system_->fishTable.block, nullptr);
  EXPECT_EQ(system_->fishTable.count, 0);
  FishInfo info;
  EXPECT_FALSE(FishLookup(system_.get(), &info, 5));
  EXPECT_EQ(info.rewards[0].item, -1);
  // The other four loaded; the release frees the short block too (the leak check sees it).
  EXPECT_TRUE(AreaLookup(system_.get(), nullptr, 10));
  FishingSystemRelease(system_.get());
  EXPECT_EQ(system_->fishTable.block, nullptr);
}

// Bytes behind what the header accounts for are not read, however many (the tail is sparse).
TEST_F(FishingTables, BytesPastTheHeadersSizesAreNotRead) {
  WriteAll();
  const std::string path = dir_.Join("text/fish.tbb");
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, 3000000000ull);
  ASSERT_TRUE(Init());
  EXPECT_EQ(system_->fishTable.byteSize, static_cast<int32_t>(size));
  FishInfo info;
  ASSERT_TRUE(FishLookup(system_.get(), &info, 5));
  EXPECT_STREQ(info.texts[0], "CARP");
}

// Counts and sizes from the header that the body cannot hold: nothing is read past it.
TEST_F(FishingTables, HostileHeadersLoadNothing) {
  WriteAll();
  struct Case {
    const char* what;
    int32_t count;
    uint32_t idBytes;
    uint32_t poolBytes;
  } const cases[] = {
      {"negative count", -1, 0, 0},
      {"huge count", 0x7FFFFFFF, 0, 0},
      {"count past the records", 3, 0, 0},
      {"pool beyond the file", 1, 4, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    ff::TableFile file;
    file.recordSize = 60;
    file.idsAndStrings = true;
    file.records = {ff::Bytes(60, 0)};
    file.ids = {5};
    file.pool = std::string(1, '\0');
    file.storedCount = c.count;
    ff::Bytes bytes = ff::Table(file);
    bytes[20] = static_cast<uint8_t>(c.idBytes);
    for (int32_t i = 0; i < 4; ++i) bytes[28 + i] = static_cast<uint8_t>(c.poolBytes >> (8 * i));
    Write("fish", bytes);
    EXPECT_FALSE(Init()) << c.what;
    EXPECT_EQ(system_->fishTable.count, 0) << c.what;
    EXPECT_FALSE(FishLookup(system_.get(), nullptr, 5)) << c.what;
    FishingSystemRelease(system_.get());
  }
}

TEST_F(FishingTables, FishExpandGroupsTextsRewardsAndCaughtFields) {
  WriteAll();
  ASSERT_TRUE(Init());
  FishRecord& record = system_->saved.fishRecords[5];
  record.catchCount = 4;
  record.sizeRecord = 88;
  record.rewardGiven[0] = 1;
  record.catchAreas[0] = 11;
  record.catchAreas[1] = 99;
  FishInfo info;
  ASSERT_TRUE(FishLookup(system_.get(), &info, 5));
  EXPECT_EQ(info.group, 1);
  EXPECT_STREQ(info.texts[0], "CARP");
  EXPECT_STREQ(info.texts[1], "Carp");
  EXPECT_STREQ(info.texts[2], "");
  EXPECT_EQ(info.kind, 3);
  EXPECT_EQ(info.value1, 4);
  EXPECT_EQ(info.strength, 9);
  EXPECT_FLOAT_EQ(info.values[0], 700.0f);
  EXPECT_FLOAT_EQ(info.values[2], 0.25f);
  EXPECT_EQ(info.sizeMin, 30);
  EXPECT_EQ(info.sizeMax, 90);
  EXPECT_FLOAT_EQ(info.fight[5], 66.0f);
  EXPECT_EQ(info.flags, 2);
  EXPECT_EQ(info.rewards[0].item, 100);
  EXPECT_EQ(info.rewards[0].count, 2);
  EXPECT_EQ(info.rewards[0].received, 1);
  EXPECT_EQ(info.rewards[1].item, 0x7F01);
  EXPECT_EQ(info.catchCount, 4);
  EXPECT_EQ(info.sizeRecord, 88);
  // Area names only while a scene exists.
  EXPECT_EQ(info.catchAreaNames[0], nullptr);
  auto context = std::make_unique<GameContext>();
  auto scene = std::make_unique<GameScene>();
  context->scene = scene.get();
  system_->gameContext = context.get();
  ASSERT_TRUE(FishLookup(system_.get(), &info, 5));
  EXPECT_STREQ(info.catchAreaNames[0], "River");
  EXPECT_EQ(info.catchAreaNames[1], nullptr);
  system_->gameContext = nullptr;
  // An absent fish: false, every reward id -1, the first value 1.
  EXPECT_FALSE(FishLookup(system_.get(), &info, 6));
  for (const FishInfo::Reward& r : info.rewards) EXPECT_EQ(r.item, -1);
  EXPECT_EQ(info.value1, 1);
  EXPECT_EQ(info.texts[0], nullptr);
  // Groups by id.
  struct Group {
    int32_t id, group;
  } const groups[] = {{1, 1}, {94, 1}, {95, 0}, {97, 2}, {158, 2}, {160, 0}, {161, 3}, {222, 3}, {223, 0}};
  for (const Group& g : groups) {
    FishExpand(system_.get(), &info, system_->fishTable.records, g.id);
    EXPECT_EQ(info.group, g.group) << g.id;
  }
}

// An id past the 224 saved records is logged and its caught-fish fields are zero.
TEST_F(FishingTables, AFishIdPastTheSavedRecordsHasNoCaughtFields) {
  WriteAll();
  ASSERT_TRUE(Init());
  for (FishRecord& r : system_->saved.fishRecords) r.catchCount = 7;
  FishInfo info;
  bool found = false;
  const std::string log = CaptureStdout([&] { found = FishLookup(system_.get(), &info, 230); });
  EXPECT_TRUE(found);
  EXPECT_EQ(log, "!Err! invalid fish id: 230\n\n");
  EXPECT_EQ(info.catchCount, 0);
  EXPECT_EQ(info.rewards[0].received, 0);
  EXPECT_EQ(info.rewards[0].item, 100);
}

TEST_F(FishingTables, TextOffsetsOutsideThePoolReadEmpty) {
  WriteAreas();
  ff::Pool pool;
  ff::FishRow fish;
  fish.id = 5;
  fish.texts[0] = pool.Add("CARP");
  fish.texts[1] = 200;                                      // past the pool
  fish.texts[2] = static_cast<uint16_t>(pool.bytes.size()); // just past it
  fish.texts[3] = static_cast<uint16_t>(pool.bytes.size() - 2);
  pool.bytes.back() = 'X';  // the last text loses its terminator
  Write("fish", ff::FishTable({fish}, pool));
  Init();
  FishInfo info;
  ASSERT_TRUE(FishLookup(system_.get(), &info, 5));
  EXPECT_STREQ(info.texts[0], "");  // "CARPX" runs to the end of the file unterminated
  EXPECT_STREQ(info.texts[1], "");
  EXPECT_STREQ(info.texts[2], "");
  EXPECT_STREQ(info.texts[3], "");
}

TEST_F(FishingTables, CharacterRowsSkipDisabledRowsAndGiveDefaults) {
  WriteAll();
  ASSERT_TRUE(Init());
  system_->saved.rankEntries[1] = FishRankEntry{12, 3, 2};
  system_->saved.rankEntries[0] = FishRankEntry{40, 5, 1};
  FishCharaInfo info;
  ASSERT_TRUE(FishCharaLookup(system_.get(), &info, 1));
  EXPECT_EQ(info.skill, 3);  // the row with enabled byte 2 is passed over
  EXPECT_EQ(info.fishingKind, 1);
  EXPECT_FLOAT_EQ(info.floatValue, 20.0f);
  EXPECT_EQ(info.lastValue, 50);
  EXPECT_FLOAT_EQ(info.curveExponent, 1.5f);
  EXPECT_EQ(info.rankCatchCount, 12);
  EXPECT_EQ(info.rankProgress, 3);
  // Kind 6 is no fishing kind: rank entry 0.
  ASSERT_TRUE(FishCharaLookup(system_.get(), &info, 6));
  EXPECT_EQ(info.fishingKind, 0);
  EXPECT_EQ(info.rankCatchCount, 40);
  EXPECT_FALSE(FishCharaLookup(system_.get(), &info, 3));
  EXPECT_FLOAT_EQ(info.floatValue, 16.0f);
  EXPECT_EQ(info.lastValue, 100);
  EXPECT_EQ(info.skill, 0);
  uint8_t row[kFishChara2RecordSize];
  auto floatAt = [&](int32_t at) {
    float f;
    std::memcpy(&f, row + at, 4);
    return f;
  };
  ASSERT_TRUE(FishChara2Lookup(system_.get(), row, 2));
  EXPECT_STREQ(reinterpret_cast<const char*>(row + 16), "Bone_rod");
  EXPECT_FLOAT_EQ(floatAt(144), 2.5f);
  EXPECT_FALSE(FishChara2Lookup(system_.get(), row, 4));
  EXPECT_FLOAT_EQ(floatAt(144), 1.9f);
  EXPECT_FLOAT_EQ(floatAt(148), 48.5f);
  EXPECT_EQ(row[16], 0);
  AreaInfo area;
  ASSERT_TRUE(AreaLookup(system_.get(), &area, 13));
  EXPECT_STREQ(area.texts[0], "Sea");
  EXPECT_STREQ(area.texts[3], "map3");
  EXPECT_FLOAT_EQ(area.centre[2], 1.5f);
  EXPECT_EQ(area.slots[15].fishId, 5);
  EXPECT_EQ(area.slots[15].flags, 0x8u);
  EXPECT_EQ(area.slots[15].chance, 40);
  EXPECT_EQ(area.slots[15].index, 15);
}

TEST_F(FishingTables, TheTintEasesTowardsItsKindAndStartsGrey) {
  WriteAll();
  Init();
  EXPECT_EQ(system_->tintColor, 0x005F5F5Fu);
  FishingUpdateTint(system_.get(), 2, 1.0f);
  EXPECT_FLOAT_EQ(system_->tintLevel, 0.5f);
  EXPECT_FLOAT_EQ(system_->tintAlpha, 0.2f);
  // Kind 0 goes back without overshooting.
  EXPECT_EQ(FishingUpdateTint(system_.get(), 0, 100.0f), 0x005F5F5Fu);
  EXPECT_EQ(FishingUpdateTint(system_.get(), 1, 100.0f), 0xFF5F5F5Fu);
}

TEST_F(FishingTables, TheFishingPictureIsKeptWhileHeldAndReleasedAtTheEnd) {
  WriteAll();
  auto context = std::make_unique<GameContext>();
  auto textures = std::make_unique<FishTextures>();
  context->textures = textures.get();
  context->releaseNow = 1;
  ASSERT_TRUE(Init(context.get()));
  ASSERT_EQ(textures->loaded.size(), 1u);
  EXPECT_EQ(textures->loaded[0], dir_.path() + "/system/fishui.itp");
  EXPECT_EQ(system_->uiTexture, 7);
  EXPECT_EQ(textures->keep[7], 1);
  EXPECT_EQ(GetFishingArea().systemInstance, system_.get());
  EXPECT_EQ(GetFishingArea().gameContext, context.get());
  FishingSystemRelease(system_.get());
  EXPECT_EQ(textures->keep[7], 0);
  EXPECT_EQ(textures->names[7][0], '\0');  // the manager freed the slot
  EXPECT_EQ(system_->uiTexture, -1);
  EXPECT_EQ(GetFishingArea().systemInstance, nullptr);
  // A second release leaves a slot that was taken again alone.
  std::strcpy(textures->names[7], "other");
  textures->refCounts[7] = 1;
  FishingSystemRelease(system_.get());
  EXPECT_STREQ(textures->names[7], "other");
}

TEST_F(FishingTables, ACatchAreaIsAddedOnceByNameAndTheOldestMakesRoom) {
  WriteAll();
  ASSERT_TRUE(Init());
  FishRecord record{};
  record.catchAreas[0] = 16;  // a nameless area counts as a free entry
  EXPECT_FALSE(FishRecordAddArea(&record, system_.get(), 99));
  for (int32_t id : {10, 11, 13, 14}) EXPECT_TRUE(FishRecordAddArea(&record, system_.get(), id)) << id;
  EXPECT_EQ(record.catchAreas[0], 10);
  EXPECT_FALSE(FishRecordAddArea(&record, system_.get(), 12));  // "Lake" under another id
  EXPECT_FALSE(FishRecordAddArea(&record, system_.get(), 13));
  EXPECT_TRUE(FishRecordAddArea(&record, system_.get(), 15));
  const int16_t expected[] = {11, 13, 14, 15};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(record.catchAreas[i], expected[i]) << i;
  // "Lake" has left the list, so the other lake may come in.
  EXPECT_TRUE(FishRecordAddArea(&record, system_.get(), 12));
  EXPECT_EQ(record.catchAreas[3], 12);
}

// Character jobs read the word without a lock while the driver swaps it.
TEST_F(FishingTables, TheFishingStateWordIsReadFromManyThreads) {
  auto context = std::make_unique<GameContext>();
  FishingSystem& fishing = GetFishingArea().contextSystem;
  GetFishingArea().contextOwner = context.get();
  GetGameArea().fishingMode = &GetFishingArea().side;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> seen{0};
  std::vector<std::thread> readers;
  for (int32_t i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      while (!stop.load())
        if (IsFishingActive(context.get())) seen.fetch_add(1);
    });
  for (int32_t i = 0; i < 2000; ++i) fishing.fishingState.exchange(i & 1);
  fishing.fishingState.exchange(1);
  while (seen.load() == 0) std::this_thread::yield();
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(IsFishingActive(nullptr));
  // The scene-state question refuses while fishing runs.
  EXPECT_FALSE(SceneStateAllows(context.get(), kAllowFishing));
  fishing.fishingState.exchange(0);
  EXPECT_TRUE(SceneStateAllows(context.get(), kAllowFishing));
  GetFishingArea().contextOwner = nullptr;
  GetGameArea().fishingMode = nullptr;
}

// The game reaches the context's fishing manager only through its side mode: the catch count is
// capped, the progress block goes through the save image's bytes, and another context has no
// fishing manager.
TEST_F(FishingTables, TheGameReachesTheContextsFishingThroughItsSideMode) {
  auto context = std::make_unique<GameContext>();
  auto other = std::make_unique<GameContext>();
  FishingSideMode& mode = GetFishingArea().side;
  CaptureStdout([&] { mode.ContextInit(context.get()); });
  FishingSystem* fishing = FishingSystemOf(context.get());
  ASSERT_EQ(fishing, &GetFishingArea().contextSystem);
  EXPECT_EQ(FishingSystemOf(other.get()), nullptr);
  fishing->saved.monsFishCount = kFishMonsterMax - 1;
  for (int i = 0; i < 3; ++i) mode.CountMonsterCatch(context.get());
  EXPECT_EQ(fishing->saved.monsFishCount, kFishMonsterMax);
  mode.CountMonsterCatch(other.get());
  EXPECT_EQ(fishing->saved.monsFishCount, kFishMonsterMax);
  fishing->saved.fishRecords[3].catchCount = 12;
  std::vector<uint8_t> block(kFishingBlockSize, 0);
  mode.WriteSaveBlock(context.get(), block.data());
  fishing->saved.fishRecords[3].catchCount = 0;
  fishing->saved.monsFishCount = 0;
  mode.ReadSaveBlock(context.get(), block.data());
  EXPECT_EQ(fishing->saved.fishRecords[3].catchCount, 12);
  EXPECT_EQ(fishing->saved.monsFishCount, kFishMonsterMax);
  EXPECT_FALSE(mode.Runs(context.get()));
  fishing->fishingState.store(1);
  EXPECT_TRUE(mode.Runs(context.get()));
  EXPECT_FALSE(mode.Runs(other.get()));
  mode.ContextRelease(other.get());
  EXPECT_EQ(FishingSystemOf(context.get()), fishing);
  mode.ContextRelease(context.get());
  EXPECT_EQ(FishingSystemOf(context.get()), nullptr);
  EXPECT_FALSE(mode.Runs(context.get()));
}

GameContext*& StepContext() {
  static GameContext* context = nullptr;  // test-only: the context the step hook looks at
  return context;
}
std::vector<std::string>& LoadedAtStep() {
  static std::vector<std::string> steps;  // test-only
  return steps;
}

// The game context loads the five tables at its init step 25 and frees them at destroy step 4.
TEST_F(FishingTables, TheGameContextLoadsTheTablesAtItsStep) {
  WriteAll();
  RecordingContextHooks hooks;
  hooks.Install();
  GetGameArea().fishingMode = &GetFishingArea().side;
  GetContextHooks().step = [](const char* phase, int32_t number) {
    const FishingSystem* f = FishingSystemOf(StepContext());
    if (f && f->fishTable.block) LoadedAtStep().push_back(std::string(phase) + " " + std::to_string(number));
  };
  PathState* paths = GetPathState();
  auto context = std::make_unique<GameContext>();
  StepContext() = context.get();
  LoadedAtStep().clear();
  CaptureStdout([&] {
    GameContextCreate(context.get());
    GameContextInit(context.get());
    EXPECT_EQ(FishingSystemOf(context.get()), &GetFishingArea().contextSystem);
    EXPECT_EQ(GetFishingArea().contextSystem.fishTable.count, 3);
    EXPECT_EQ(GetFishingArea().contextSystem.gameContext, context.get());
    GameContextDestroy(context.get());
  });
  StepContext() = nullptr;
  hooks.Uninstall();
  GetGameArea().fishingMode = nullptr;
  PathStateSetAllFolders(paths, dir_.path().c_str());
  ASSERT_FALSE(LoadedAtStep().empty());
  EXPECT_EQ(LoadedAtStep().front(), "init 26");
  EXPECT_EQ(LoadedAtStep().back(), "destroy 4");
  EXPECT_EQ(GetFishingArea().contextSystem.fishTable.block, nullptr);
  EXPECT_EQ(FishingSystemOf(context.get()), nullptr);
}

}  // namespace
