#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"
#include "table/calc_queries.h"
#include "table/status_table.h"
#include "table/text_tables.h"
#include "table_fixture.h"

namespace {

struct Texts : TableWorld {
  TextTables tables{};
  ~Texts() { ReleaseTextTables(&tables); }
};

}  // namespace

TEST(TextTables, DiaryStoriesCarryEntryValuesOver) {
  Texts t;
  t.Table("diary", {{"[STORYEND]"},  // outside a story: ignored
                    {"loose", "ignored"},
                    {"[STORY]", "FIVE", "title", "body", "1", "0"},
                    {"5", "a"},
                    {"", "b"},
                    {"/skip", "no"},
                    {"", "c"},
                    {"7", "d"},
                    {"[STORYEND]"},
                    {"[STORY]", "3"},
                    {"", "first"},
                    {"[STORYEND]"}});
  LoadDiaryTable(&t.tables, t.context);
  ASSERT_EQ(t.tables.storyCount, 2);
  const DiaryStory& s = t.tables.stories[0];
  EXPECT_EQ(s.value, 5);
  EXPECT_STREQ(s.textA, "title");
  EXPECT_STREQ(s.textB, "body");
  EXPECT_EQ(s.flagA, 1);
  EXPECT_EQ(s.flagB, 0);
  ASSERT_EQ(s.entryCount, 4);
  const int32_t values[] = {5, 5, 5, 7};
  const char* texts[] = {"a", "b", "c", "d"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.entries[i].value, values[i]) << i;
    EXPECT_STREQ(s.entries[i].text, texts[i]) << i;
  }
  // The first entry of a story without a value takes 0.
  ASSERT_EQ(t.tables.stories[1].entryCount, 1);
  EXPECT_EQ(t.tables.stories[1].entries[0].value, 0);
  EXPECT_STREQ(t.tables.stories[1].textA, "");
}

TEST(TextTables, DiaryAndQuestLimitsKeepWhatFitsAndLog) {
  Texts t;
  ccsv::Rows diary;
  for (int32_t i = 0; i < kDiaryStoryLimit + 2; ++i) {
    diary.push_back({"[STORY]", std::to_string(i)});
    diary.push_back({std::to_string(100 + i), "entry"});
    diary.push_back({"[STORYEND]"});
  }
  t.Table("diary", diary);
  ccsv::Rows quests;
  for (int32_t i = 0; i < kQuestLimit + 1; ++i) {
    quests.push_back({"[QUEST]", std::to_string(i)});
    quests.push_back({"description"});
    quests.push_back({"[QUESTSTATE]"});
    quests.push_back({"1", "state"});
    quests.push_back({"[QUESTEND]"});
  }
  t.Table("quest", quests);
  const std::string log = CaptureStdout([&] {
    LoadDiaryTable(&t.tables, t.context);
    LoadQuestTable(&t.tables, t.context);
  });
  EXPECT_NE(log.find("diary.csv story capacity over"), std::string::npos) << log;
  EXPECT_NE(log.find("quest.csv quest capacity over"), std::string::npos) << log;
  ASSERT_EQ(t.tables.storyCount, kDiaryStoryLimit);
  EXPECT_EQ(t.tables.stories[kDiaryStoryLimit - 1].value, kDiaryStoryLimit - 1);
  EXPECT_EQ(t.tables.stories[kDiaryStoryLimit - 1].entries[0].value, 100 + kDiaryStoryLimit - 1);
  ASSERT_EQ(t.tables.questCount, kQuestLimit);
  EXPECT_EQ(t.tables.quests[kQuestLimit - 1].values[0], kQuestLimit - 1);
  EXPECT_EQ(t.tables.quests[kQuestLimit - 1].stateCount, 1);
}

TEST(TextTables, QuestsReadDescriptionsAndStatesBySection) {
  Texts t;
  t.Table("quest", {{"before", "ignored"},
                    {"[QUEST]", "1", "2", "t3", "t4", "5", "t6", "t7", "8", "9", "10", "11", "12", "13", "14", "15"},
                    {"first line"},
                    {"", "an empty description"},
                    {"//", "comment"},
                    {"[QUESTSTATE]"},
                    {"P1", "begun"},
                    {"", "still"},
                    {"/x"},
                    {"P3", "done"},
                    {"[QUESTEND]"},
                    {"[QUEST]"},
                    {"[QUESTSTATE]"},
                    {"", "no value yet"}});  // the table ends inside the quest
  LoadQuestTable(&t.tables, t.context);
  ASSERT_EQ(t.tables.questCount, 2);
  const QuestEntry& q = t.tables.quests[0];
  const int32_t values[11] = {1, 8, 9, 10, 11, 15, 12, 13, 14, 5, 2};
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(q.values[i], values[i]) << i;
  EXPECT_STREQ(q.texts[0], "t3");
  EXPECT_STREQ(q.texts[3], "t7");
  ASSERT_EQ(q.descriptionCount, 2);
  EXPECT_STREQ(q.descriptions[0], "first line");
  EXPECT_STREQ(q.descriptions[1], "");
  ASSERT_EQ(q.stateCount, 3);
  EXPECT_EQ(q.states[0].value, 11);
  EXPECT_EQ(q.states[1].value, 11);
  EXPECT_STREQ(q.states[1].text, "still");
  EXPECT_EQ(q.states[2].value, 13);
  ASSERT_EQ(t.tables.quests[1].stateCount, 1);
  EXPECT_EQ(t.tables.quests[1].states[0].value, 0);
}

TEST(TextTables, MonsterLibraryKeysAreasAndStatusLinks) {
  Texts t;
  StatusTable status{};
  status.count = 1;
  status.entries = static_cast<StatusEntry*>(MemCalloc(1, sizeof(StatusEntry)));
  status.entries[0].typeId = 0x100002;
  TableCopyText(status.entries[0].displayName, "Bat", 64);
  const std::string longKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ";
  t.Table("monslib", {{"AREA", "Forest", "second", "third", "P1", "x", "P2", "seventh"},
                      {"CHR_BAT", "t1", "t2", "t3", "4", "5", "P3", "t7"},
                      {"Big\x83\x41Name", "sjis"},  // a double-byte character whose trail is 'A'
                      {longKey},
                      {"//", "not a row"}});
  const std::string log = CaptureStdout([&] { LoadMonsterLibrary(&t.tables, t.context, &status); });
  ASSERT_EQ(t.tables.monsterCount, 4);
  const MonsterLibEntry& area = t.tables.monsters[0];
  EXPECT_EQ(area.id, -1);
  EXPECT_STREQ(area.key, "");
  EXPECT_STREQ(area.name, "Forest");
  EXPECT_STREQ(area.texts[0], "Forest");
  EXPECT_STREQ(area.texts[1], "second");
  EXPECT_EQ(area.texts[2], nullptr);
  EXPECT_EQ(area.values[0], 11);
  EXPECT_EQ(area.values[1], 0);
  EXPECT_EQ(area.values[2], 12);
  EXPECT_STREQ(area.text7, "Forest");

  const MonsterLibEntry& bat = t.tables.monsters[1];
  EXPECT_STREQ(bat.key, "chr_bat");
  EXPECT_EQ(bat.id, 0x100002);
  EXPECT_EQ(bat.status, &status.entries[0]);
  EXPECT_STREQ(bat.name, "Bat");
  EXPECT_STREQ(bat.texts[2], "t3");
  EXPECT_EQ(bat.values[0], 4);
  EXPECT_EQ(bat.values[1], 5);
  EXPECT_EQ(bat.values[2], 13);
  EXPECT_STREQ(bat.text7, "t7");

  EXPECT_STREQ(t.tables.monsters[2].key, "big\x83\x41name");
  EXPECT_EQ(t.tables.monsters[2].status, nullptr);
  EXPECT_STREQ(t.tables.monsters[2].name, "");
  // An over-long first cell is cut to the key's 35 characters, with a log.
  std::string cut = longKey.substr(0, kMonsterKeySize - 1);
  for (char& c : cut) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  EXPECT_EQ(std::string(t.tables.monsters[3].key), cut);
  EXPECT_NE(log.find("monslib.csv key nagasugi"), std::string::npos) << log;
  ReleaseTextTables(&t.tables);
  StatusTableFree(&status);
}

TEST(TextTables, RecordsDiaryCharactersAndFlatTables) {
  Texts t;
  t.Table("record", {{"1", "2", "2", "3", "4", "a", "6", "b", "8"},
                     {"1", "2", "1"},
                     {"1", "2", "2"},
                     {"1", "2", "7"}});
  t.Table("drchara", {{"P1", "P2", "2", "3", "9", "FIVE", "t6"},  // links to the second entry
                      {"P2", "-1", "0", "0", "2"},
                      {"P3", "99", "0", "0", "1"}});  // no such id: the link keeps 99
  t.Table("manual", {{"m0", "one", "FIVE", "three", "P1"}});
  t.Table("gallery", {{"P1", "P2", "g2", "g3", "4", "FIVE", "6", "7", "THREE", "0x10"}});
  LoadRecordTable(&t.tables, t.context);
  LoadDiaryCharaTable(&t.tables, t.context);
  LoadManualTable(&t.tables, t.context);
  LoadGalleryTable(&t.tables, t.context);

  ASSERT_EQ(t.tables.recordCount, 4);
  const int32_t orders[] = {0, 0, 1, 0};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(t.tables.records[i].order, orders[i]) << i;
  EXPECT_STREQ(t.tables.records[0].texts[0], "a");
  EXPECT_EQ(t.tables.records[0].values6[0], 6);
  EXPECT_STREQ(t.tables.records[0].texts[1], "b");
  EXPECT_EQ(t.tables.records[0].values6[1], 8);

  ASSERT_EQ(t.tables.drCharaCount, 3);
  const DrCharaEntry* d = t.tables.drCharas;
  EXPECT_EQ(d[0].link, 1);
  EXPECT_EQ(d[0].value4, 2);  // taken from the linked entry (its own 9 was cut to 4)
  EXPECT_EQ(d[0].value5, 5);
  EXPECT_STREQ(d[0].texts[0], "t6");
  EXPECT_EQ(d[1].link, -1);
  EXPECT_EQ(d[2].link, 99);
  EXPECT_EQ(d[2].value4, 1);

  ASSERT_EQ(t.tables.manualCount, 1);
  EXPECT_EQ(t.tables.manuals[0].values[0], 5);
  EXPECT_EQ(t.tables.manuals[0].values[2], 11);
  EXPECT_STREQ(t.tables.manuals[0].text1, "one");
  ASSERT_EQ(t.tables.galleryCount, 1);
  EXPECT_EQ(t.tables.galleries[0].values01[1], 12);
  EXPECT_EQ(t.tables.galleries[0].value5, 5);
  EXPECT_EQ(t.tables.galleries[0].values89[1], 16);
  EXPECT_STREQ(t.tables.galleries[0].texts[1], "g3");
}

TEST(TextTables, DiaryCharacterValueFourIsCapped) {
  Texts t;
  t.Table("drchara", {{"1", "-1", "0", "0", "9"}, {"2", "-1", "0", "0", "-3"}});
  LoadDiaryCharaTable(&t.tables, t.context);
  ASSERT_EQ(t.tables.drCharaCount, 2);
  EXPECT_EQ(t.tables.drCharas[0].value4, 4);
  EXPECT_EQ(t.tables.drCharas[1].value4, -3);
}

TEST(TextTables, NameTextFollowsTheFlags) {
  Texts t;
  t.Table("name", {{"1", "Default", "x", "FLAG_A", "First", "", "FLAG_B", "Second"},
                   {"2", "Plain", "x", "FLAG_A", "", "", "FLAG_B", ""},
                   {"3", "Far", "x", "20000", "Never"}});
  LoadNameTable(&t.tables, t.context);
  ASSERT_EQ(t.tables.nameCount, 3);
  struct Case {
    int32_t key;
    std::vector<int32_t> set;
    const char* name;  // null: no entry
  };
  const Case cases[] = {
      {1, {}, "Default"},          {1, {100}, "First"},      {1, {100, 200}, "Second"},
      {1, {200}, "Second"},        {2, {200}, "Plain"},      {2, {100}, "Plain"},
      {3, {}, "Far"},              {9, {100}, nullptr},
  };
  std::vector<int32_t> flags(kGameFlagCount, 0);
  for (const Case& c : cases) {
    std::fill(flags.begin(), flags.end(), 0);
    for (int32_t n : c.set) flags[n] = 1;
    std::string log;
    const char* got = nullptr;
    log = CaptureStdout([&] { got = GetNameText(&t.tables, c.key, flags.data()); });
    if (c.name) {
      EXPECT_STREQ(got, c.name) << c.key;
    } else {
      EXPECT_EQ(got, nullptr) << c.key;
    }
    // A flag number beyond the flags is logged at every look-up and counts as not set.
    if (c.key == 3) {
      EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos);
    }
  }
  EXPECT_STREQ(GetNameText(&t.tables, 1, nullptr), "Default");
  EXPECT_EQ(GetNameText(nullptr, 1, flags.data()), nullptr);

  // A table without data rows makes no array.
  t.Table("name", {{"// heading"}});
  LoadNameTable(&t.tables, t.context);
  EXPECT_EQ(t.tables.nameCount, 0);
  EXPECT_EQ(t.tables.names, nullptr);
}

TEST(TextTables, PersonChainsPairsAndCapacity) {
  Texts t;
  t.Table("person", {{"P1", "P2", "0", "t3", "4", "5", "1", "7", "8", "t9", "a", "b", "", "d", "e", "f"},
                     {"P2", "P3", "0", "", "", "", "0"},
                     {"P3", "77"},
                     {"20", "21"},
                     {"21", "20"}});  // a cycle
  LoadPersonTable(&t.tables, t.context);
  ASSERT_EQ(t.tables.personCount, 5);
  const PersonEntry* p = t.tables.persons;
  EXPECT_EQ(p[0].number, 0);
  EXPECT_EQ(p[4].number, 4);
  EXPECT_EQ(p[0].linked, &p[1]);
  EXPECT_EQ(p[2].linked, nullptr);
  EXPECT_EQ(p[0].flag, 1);
  EXPECT_EQ(p[1].flag, 0);
  // Pairs are kept in their own slots, only when both texts are there.
  EXPECT_EQ(p[0].pairCount, 2);
  EXPECT_STREQ(p[0].pairFirst[0], "a");
  EXPECT_EQ(p[0].pairFirst[1], nullptr);
  EXPECT_STREQ(p[0].pairSecond[2], "f");
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 11), &p[2]);
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 13), &p[2]);
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 5), nullptr);
  // A cycle ends after 65 links: from 20, an odd number of steps lands on 21.
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 20), &p[4]);

  ccsv::Rows many;
  for (int32_t i = 0; i < kPersonLimit + 3; ++i) many.push_back({std::to_string(i + 1), "0"});
  t.Table("person", many);
  const std::string log = CaptureStdout([&] { LoadPersonTable(&t.tables, t.context); });
  EXPECT_NE(log.find("person.csv table capacity over"), std::string::npos);
  EXPECT_EQ(t.tables.personCount, kPersonLimit);
  EXPECT_EQ(t.tables.persons[kPersonLimit - 1].id, kPersonLimit);
}

TEST(TextTables, MissingTablesStayEmptyAndReleaseClearsEverything) {
  Texts t;
  t.Table("person", {{"1", "1"}});
  LoadDiaryTable(&t.tables, t.context);
  LoadQuestTable(&t.tables, t.context);
  LoadMonsterLibrary(&t.tables, t.context, nullptr);
  LoadManualTable(&t.tables, t.context);
  LoadRecordTable(&t.tables, t.context);
  LoadDiaryCharaTable(&t.tables, t.context);
  LoadGalleryTable(&t.tables, t.context);
  LoadNameTable(&t.tables, t.context);
  LoadPersonTable(&t.tables, t.context);
  EXPECT_EQ(t.tables.storyCount + t.tables.questCount + t.tables.monsterCount + t.tables.manualCount +
                t.tables.recordCount + t.tables.drCharaCount + t.tables.galleryCount + t.tables.nameCount,
            0);
  ASSERT_EQ(t.tables.personCount, 1);
  // Its own link: the chain ends at once.
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 1), &t.tables.persons[0]);
  ReleaseTextTables(&t.tables);
  EXPECT_EQ(t.tables.personCount, 0);
  EXPECT_EQ(t.tables.persons, nullptr);
  EXPECT_EQ(t.tables.personTable.cells, nullptr);
  EXPECT_EQ(FindPersonChainEnd(&t.tables, 1), nullptr);
}
