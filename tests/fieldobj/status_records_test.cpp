#include "fieldobj/status_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "libmisc/file.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "monster/field_monsters.h"
#include "monster/monster_area.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/sab_writer.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"
#include "table/status_table.h"

namespace {

constexpr int32_t kWolf = 0x100020;
constexpr int32_t kSpider = 0x100016;

StatusEntry StatusRow(const char* name, int32_t typeId, int8_t level, int8_t level2, const char* aiFile) {
  StatusEntry r{};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.text68, sizeof r.text68, "m%s", name);
  std::snprintf(r.paramName, sizeof r.paramName, "%s", aiFile);
  r.typeId = typeId;
  r.bytes70[0] = level;
  r.bytes70[1] = level2;
  r.stats[0] = 12.0f;  // attack
  return r;
}

// A data root with three status rows and the ".sab" files the tests write.
struct StatusRecordsTest : testing::Test {
  CharaWorld world;
  TempDir dir{"status_records"};
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  StatusEntry rows[3] = {StatusRow("WOLF", kWolf, 3, 5, ""), StatusRow("spider", kSpider, 1, 1, "spider_ai"),
                         StatusRow("guide", 0x10088, 0, 0, "")};
  StatusTable table{rows, 3};

  StatusRecordsTest() {
    ResetFieldObjArea();
    PathStateClear(paths.get());
    std::snprintf(paths->rootFolder, sizeof paths->rootFolder, "%s", dir.path().c_str());
    InstallPathState(paths.get());
    CreateGamePool(kPoolStatus);
    RegisterCharClass("CMonsSAI", []() -> CArrangeBase* { return new CMonsSAI(); });
    GetFieldObjArea().statusTable = &table;
  }
  ~StatusRecordsTest() override {
    ReleaseAllArrangeObjects();
    StatusMgrClear();
    InstallPathState(nullptr);
    ResetFieldObjArea();
  }
  void WriteSab(const char* file, const sab::Table& t) { dir.Write(std::string("text/") + file + ".sab", t.Build()); }
  static sab::Table WolfTable() {
    sab::Table t;
    t.settingsWord = 77;
    t.idleMode = 2;
    t.stance = 4;
    t.roots[0].actKind = 9;
    t.cells[5].actKind = 31;
    return t;
  }
  static CMonster* Mons(CArrangeBase* o) { return AsMonster(AsCharMgr(o)); }
};

}  // namespace

// The first spawn reads row and file and makes the record; the second clones it without the file.
TEST_F(StatusRecordsTest, SecondSpawnClonesTheRecordAndSharesTheTable) {
  WriteSab("wolf", WolfTable());
  CMonster* first = Mons(SpawnCharacterFromParam("wolf"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->m_ms.actionTable, nullptr);
  EXPECT_EQ(first->m_ms.actionTable[0].actKind, 9);
  EXPECT_EQ(first->m_ms.actionTable[13].actKind, 31);
  EXPECT_EQ(first->m_ms.settings.settingsWord, -1);  // the AI text id once loaded
  EXPECT_EQ(first->m_defaultAction, 0);              // the first spawn leaves bytes 28 and 30
  EXPECT_STREQ(first->m_chrIdText, "wolf");
  EXPECT_STREQ(first->m_modelFolder, "mWOLF");
  EXPECT_EQ(first->m_typeId, kWolf);
  EXPECT_FLOAT_EQ(first->m_baseMaxHp, 100.0f);
  EXPECT_FLOAT_EQ(first->m_baseHp, 100.0f);
  EXPECT_EQ(StatusRecordCount(), 1);

  std::filesystem::remove(dir.Join("text/wolf.sab"));
  // Capitals find the record made for the lower-case name.
  StatusRecord* record = FindStatusRecord("WOLF");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, FindStatusRecord("wolf"));
  EXPECT_EQ(record->spawnCount, 1);
  CMonster* second = Mons(SpawnCharacterFromParam("Wolf"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_ms.actionTable, first->m_ms.actionTable);
  EXPECT_EQ(second->m_defaultAction, 2);
  EXPECT_EQ(second->m_ms.stance, 4);
  EXPECT_GE(second->m_level, 3);
  EXPECT_LE(second->m_level, 5);
  EXPECT_EQ(record->spawnCount, 2);
  EXPECT_EQ(StatusRecordCount(), 1);

  // The placement's create-by-name goes through the same record hooks.
  FieldObjInstall();
  char name[] = "WOLF";
  CMonster* third = Mons(CreateCharacterByName(name));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->m_ms.actionTable, first->m_ms.actionTable);
  EXPECT_EQ(record->spawnCount, 3);
  ASSERT_NE(GetMonsterArea().services.findStatusRecord, nullptr);
  EXPECT_EQ(GetMonsterArea().services.statusRecordType(GetMonsterArea().services.findStatusRecord("wolf")), kWolf);
  GetMonsterArea().services = MonsterServices{};
}

// The file is the row's AI file name, or the spawn name when that is empty; no file is no error.
TEST_F(StatusRecordsTest, AiFileNameFallsBackToTheSpawnName) {
  sab::Table t;
  t.roots[0].actKind = 5;
  WriteSab("spider_ai", t);
  WriteSab("spider", sab::Table{});  // not the row's file
  const CMonster* spider = Mons(SpawnCharacterFromParam("spider"));
  ASSERT_NE(spider, nullptr);
  ASSERT_NE(spider->m_ms.actionTable, nullptr);
  EXPECT_EQ(spider->m_ms.actionTable[0].actKind, 5);
  // A guide without a file: a plain character, spawned and recorded without a table.
  CArrangeBase* guide = SpawnCharacterFromParam("guide");
  ASSERT_NE(guide, nullptr);
  ASSERT_NE(FindStatusRecord("guide"), nullptr);
  EXPECT_EQ(FindStatusRecord("guide")->aiTable, nullptr);
  EXPECT_EQ(SpawnCharacterFromParam("nobody"), nullptr);
  // A file name that leaves the text folder is refused.
  std::snprintf(rows[1].paramName, sizeof rows[1].paramName, "../spider_ai");
  ReleaseAllArrangeObjects();
  StatusMgrClear();
  const CMonster* again = nullptr;
  const std::string out = CaptureStdout([&] { again = Mons(SpawnCharacterFromParam("spider")); });
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_ms.actionTable, nullptr);
  EXPECT_NE(out.find("AI file name \"../spider_ai\" refused"), std::string::npos) << out;
}

// The file has no check word; it is held to its size and, when its table runs, to what a table
// that can run holds. The table-off flag keeps the settings with a zero table, unchecked.
TEST_F(StatusRecordsTest, SabImagesAreHeldToTheirSizeAndARunnableTable) {
  const std::vector<uint8_t> image = WolfTable().Build();
  using Edit = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* what;
    Edit edit;
    const char* why;  // null: accepted
    bool tableOff;
  };
  const Case cases[] = {
      {"full", [](std::vector<uint8_t>&) {}, nullptr, false},
      {"truncated", [](std::vector<uint8_t>& f) { f.pop_back(); }, "11015 bytes, an action table file holds 11016", false},
      {"grown", [](std::vector<uint8_t>& f) { f.push_back(0); }, "11017 bytes, an action table file holds 11016", false},
      {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, "0 bytes, an action table file holds 11016", false},
      {"zeroed", [](std::vector<uint8_t>& f) { f.assign(f.size(), 0); }, "no entry in its action table", false},
      {"root start past the roots", [](std::vector<uint8_t>& f) { f[27] = 8; }, "root start 8 outside 0-7", false},
      {"negative root start", [](std::vector<uint8_t>& f) { f[27] = 0xFF; }, "root start -1 outside 0-7", false},
      // Entry 3's second expression: a code with no end code within its 32 bytes.
      {"expression past its field", [](std::vector<uint8_t>& f) { f[72 + 3 * 152 + 48 + 32] = 0x41; },
       "entry 3 expression 2 runs past its 32 bytes", false},
      {"table off", [](std::vector<uint8_t>& f) { f[24] = 1; }, nullptr, true},
      {"table off, zeroed", [](std::vector<uint8_t>& f) {
         f.assign(f.size(), 0);
         f[24] = 1;
         f[27] = 9;
       }, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = image;
    c.edit(file);
    uint8_t settings[kAiSettingsBytes];
    std::vector<MonsterActEntry> entries(kActTableEntries);
    std::memset(static_cast<void*>(entries.data()), 0xAB, kAiTableBytes);
    char why[128] = "?";
    EXPECT_EQ(ReadSabImage(file.data(), file.size(), settings, entries.data(), why, sizeof why), !c.why);
    EXPECT_STREQ(why, c.why ? c.why : "");
    const bool table = !c.why && !c.tableOff;
    EXPECT_EQ(entries[0].actKind, table ? 9 : 0);
    EXPECT_EQ(entries[71].probability, table ? 1000 : 0);
    EXPECT_EQ(settings[8], c.why ? 0 : file[28]);  // byte 28: the starting move mode
  }
}

// A refused file is named and the monster spawns without a table; a missing one is named for a
// field monster, which stands idle without it, and not for a character that needs none.
TEST_F(StatusRecordsTest, RefusedAndMissingFilesAreNamed) {
  ResetRefusedFiles();
  std::vector<uint8_t> image = WolfTable().Build();
  image.resize(9000);
  dir.Write("text/wolf.sab", image);
  CMonster* wolf = nullptr;
  std::string out = CaptureStdout([&] { wolf = Mons(SpawnCharacterFromParam("wolf")); });
  ASSERT_NE(wolf, nullptr);
  EXPECT_EQ(wolf->m_ms.actionTable, nullptr);
  EXPECT_NE(out.find("cannot load " + dir.Join("text/wolf.sab") + ": 9000 bytes, an action table file holds 11016"),
            std::string::npos) << out;
  EXPECT_EQ(RefusedFileCount(), 1);

  const CMonster* spider = nullptr;
  out = CaptureStdout([&] { spider = Mons(SpawnCharacterFromParam("spider")); });
  ASSERT_NE(spider, nullptr);
  EXPECT_EQ(spider->m_ms.actionTable, nullptr);
  EXPECT_NE(out.find("cannot load " + dir.Join("text/spider_ai.sab") + ": not found (the monster's action table)"),
            std::string::npos) << out;
  EXPECT_EQ(RefusedFileCount(), 2);

  out = CaptureStdout([&] { EXPECT_NE(SpawnCharacterFromParam("guide"), nullptr); });
  EXPECT_EQ(out.find("guide.sab"), std::string::npos) << out;
  EXPECT_EQ(RefusedFileCount(), 2);
  ResetRefusedFiles();
}

// Pruning drops the records of vanished type ids and their tables, keeps the playable ids and
// the ids that still live; it copes with more live ids than the record pool holds.
TEST_F(StatusRecordsTest, PruneDropsVanishedTypesAndKeepsPlayableOnes) {
  WriteSab("spider_ai", WolfTable());
  WriteSab("wolf", WolfTable());
  CArrangeBase* spider = SpawnCharacterFromParam("spider");
  CArrangeBase* wolf = SpawnCharacterFromParam("wolf");
  ASSERT_NE(wolf, nullptr);
  AsCharMgr(wolf)->m_kind = 4;
  auto* member = new CCharMgr();
  ASSERT_NE(AddArrangeObject(member), nullptr);
  member->m_kind = 1;
  ASSERT_NE(CreateStatusRecord("brenn", 2, member), nullptr);
  std::vector<CCharMgr*> crowd;
  for (int32_t i = 0; i < 300; ++i) {
    auto* c = new CCharMgr();
    ASSERT_NE(AddArrangeObject(c), nullptr);
    c->m_kind = 4;
    c->m_typeId = 0x200000 + i;
    crowd.push_back(c);
  }
  DeleteArrangeObject(spider);
  DeleteArrangeObject(member);
  ASSERT_EQ(StatusRecordCount(), 3);
  PruneStatusRecords();  // LeakSanitizer sees the spider's table freed
  EXPECT_EQ(FindStatusRecord("spider"), nullptr);
  EXPECT_NE(FindStatusRecord("wolf"), nullptr);
  EXPECT_NE(FindStatusRecord("brenn"), nullptr);
  EXPECT_EQ(StatusRecordCount(), 2);
}

// A full pool: the character is still made, the refused record is freed once by the pool, and
// the table lives until its type id is pruned.
TEST_F(StatusRecordsTest, FullPoolStillSpawnsWithoutARecord) {
  auto* filler = new CCharMgr();
  ASSERT_NE(AddArrangeObject(filler), nullptr);
  for (int32_t i = 0; i < kStatusRecordCapacity; ++i)
    ASSERT_NE(CreateStatusRecord(Cat("f", i).c_str(), 7, filler), nullptr);
  WriteSab("wolf", WolfTable());
  CMonster* wolf = nullptr;
  const std::string out = CaptureStdout([&] { wolf = Mons(SpawnCharacterFromParam("wolf")); });
  ASSERT_NE(wolf, nullptr);
  EXPECT_NE(wolf->m_ms.actionTable, nullptr);
  EXPECT_NE(out.find("yabeeee! CPUNEW Add(T*) OverNum 129."), std::string::npos) << out;
  EXPECT_EQ(FindStatusRecord("wolf"), nullptr);
  EXPECT_EQ(GetFieldObjArea().orphanAiTables.size(), 1u);
  DeleteArrangeObject(wolf);
  PruneStatusRecords();
  EXPECT_TRUE(GetFieldObjArea().orphanAiTables.empty());
}

// The running game's loader hooks: a class without a record has its file read on the job and
// the spawn served from that text (the file is gone from disk by then); a class with a record
// reads nothing.
TEST_F(StatusRecordsTest, LoaderReadsTheFileOfAClassWithoutARecord) {
  ResetFieldArea();
  FieldObjInstall();
  AsyncLoadHooks& hooks = GetFieldArea().async.hooks;
  ASSERT_NE(hooks.statusRecordExists, nullptr);
  ASSERT_NE(hooks.readParameterText, nullptr);
  struct Reads {
    static auto& Real() {
      static decltype(AsyncLoadHooks::readParameterText) real = nullptr;  // test-only
      return real;
    }
    static int32_t& Count() {
      static int32_t count = 0;  // test-only
      return count;
    }
    static std::string& Disk() {
      static std::string path;  // test-only
      return path;
    }
    static std::string& Last() {
      static std::string read;  // test-only: the cache name and size of the last read
      return read;
    }
  };
  Reads::Real() = hooks.readParameterText;
  Reads::Count() = 0;
  Reads::Disk() = dir.Join("text/spider_ai.sab");
  hooks.readParameterText = [](const char* cls, char** text, int32_t* size, char* file, int32_t fileSize) {
    Reads::Real()(cls, text, size, file, fileSize);
    ++Reads::Count();
    Reads::Last() = std::string(file) + " " + std::to_string(*size);
    std::filesystem::remove(Reads::Disk());
  };
  sab::Table t;
  t.roots[0].actKind = 5;
  WriteSab("spider_ai", t);
  auto deliver = [](const char* cls) {
    std::atomic<CCharMgr*> slot{nullptr};
    AsyncCharRequest q;
    q.name = "s";
    q.cls = cls;
    q.motionSet = "key";
    q.ownerSlot = &slot;
    AsyncLoadRequestAdd(q);
    for (int32_t i = 0; i < 8 && AsyncLoadCount() > 0; ++i) AsyncLoadService(false);
    EXPECT_EQ(AsyncLoadCount(), 0);
    return AsMonster(slot.load());
  };

  const CMonster* first = deliver("spider");
  EXPECT_EQ(Reads::Count(), 1);
  EXPECT_EQ(Reads::Last(), "spider_ai.sab " + std::to_string(kSabFileBytes));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->m_ms.actionTable, nullptr) << "the spawn read the loaded text";
  EXPECT_EQ(first->m_ms.actionTable[0].actKind, 5);
  EXPECT_FALSE(FileExists(Reads::Disk().c_str())) << "the text left the file cache";
  ASSERT_NE(FindStatusRecord("spider"), nullptr);

  const CMonster* second = deliver("Spider");
  EXPECT_EQ(Reads::Count(), 1) << "a class with a record reads no file";
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_ms.actionTable, first->m_ms.actionTable);
  EXPECT_EQ(FindStatusRecord("spider")->spawnCount, 2);

  // A class without a row: nothing read, the factory's own answer (none) is delivered.
  EXPECT_EQ(deliver("nobody"), nullptr);
  EXPECT_EQ(Reads::Last(), " 0");
  TCMemMgr::Release(&GamePool(kPoolAsyncAddChr));
  ResetFieldArea();
}

// A bound character takes the first record of its type id; a type without a record is left be.
TEST_F(StatusRecordsTest, BindingAppliesTheFirstRecordOfTheType) {
  StatusEntry more[] = {rows[0], rows[1], rows[2], StatusRow("direwolf", kWolf, 9, 9, "")};
  table = StatusTable{more, 4};
  WriteSab("wolf", WolfTable());
  ASSERT_NE(SpawnCharacterFromParam("wolf"), nullptr);
  ASSERT_NE(SpawnCharacterFromParam("direwolf"), nullptr);
  ASSERT_EQ(StatusRecordCount(), 2);
  FieldObjInstall();
  ASSERT_NE(GetCharaArea().bindHooks.applyStatusRecord, nullptr);

  CMonster* bound = Mons(CreateCharacterByType(kWolf));
  ASSERT_NE(bound, nullptr);
  bound->m_typeId = kWolf;
  EXPECT_EQ(BindObjectSetParts(bound), 1);
  EXPECT_STREQ(bound->m_chrIdText, "wolf");
  EXPECT_EQ(bound->m_ms.actionTable, FindStatusRecord("wolf")->aiTable);
  EXPECT_EQ(bound->m_defaultAction, 2);
  EXPECT_GE(bound->m_level, 3);
  EXPECT_LE(bound->m_level, 5);
  EXPECT_EQ(FindStatusRecord("wolf")->spawnCount, 1) << "a binding is no spawn";

  CMonster* other = Mons(CreateCharacterByType(kSpider));
  ASSERT_NE(other, nullptr);
  other->m_typeId = kSpider;
  std::snprintf(other->m_chrIdText, sizeof other->m_chrIdText, "own");
  EXPECT_EQ(BindObjectSetParts(other), 1);
  EXPECT_STREQ(other->m_chrIdText, "own");
  EXPECT_EQ(other->m_ms.actionTable, nullptr);
  GetCharaArea().bindHooks = CharBindHooks{};
  ResetFieldArea();
  table = StatusTable{rows, 3};
}

TEST(ReadCharValueToken, TokensGiveIntsOrFloats) {
  struct Case {
    const char* text;
    int32_t length;
    int32_t isFloat;
    float f;
    int32_t i;
  };
  for (const Case& c : {Case{"1.5", 3, 1, 1.5f, 0}, Case{"3", 1, 0, 0.0f, 3}, Case{"2.00001", 7, 0, 0.0f, 2},
                        Case{"-0.25", 5, 1, -0.25f, 0}, Case{"12345", 2, 0, 0.0f, 12}, Case{"7", -4, 0, 0.0f, 0}}) {
    SCOPED_TRACE(c.text);
    ScriptValue v{};
    EXPECT_EQ(ReadCharValueToken(c.text, &v, nullptr, c.length), 1);
    EXPECT_EQ(v.isFloat, c.isFloat);
    if (c.isFloat) EXPECT_FLOAT_EQ(v.f, c.f);
    else EXPECT_EQ(v.i, c.i);
  }
  // An over-long length is cut to the buffer and logged.
  const std::string longToken = "4" + std::string(400, ' ');
  ScriptValue v{};
  const std::string out = CaptureStdout([&] { ReadCharValueToken(longToken.c_str(), &v, nullptr, 400); });
  EXPECT_NE(out.find("cut to 255"), std::string::npos) << out;
  EXPECT_EQ(v.i, 4);
}
