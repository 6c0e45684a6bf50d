// The nine reference-text tables (diary, quests, monster library, manual, records, diary
// characters, gallery, progress names, persons), read once while the game record starts. The
// records do not copy texts: every text field points into the cells of its table, which stays
// loaded in TextTables for as long as the records live.
#pragma once
#include <cstdint>

#include "libmisc/csvtable.h"
#include "table/table_file.h"

struct StatusTable;
struct StatusEntry;

constexpr int32_t kDiaryStoryLimit = 50;
constexpr int32_t kQuestLimit = 100;
constexpr int32_t kMonsterKeySize = 36;
constexpr int32_t kPersonLimit = 64;
constexpr int32_t kPersonChainLinks = 65;

struct DiaryEntry {
  int32_t value;  // column 0, or the previous entry's when empty
  const char* text;
};

struct DiaryStory {
  int32_t value;
  const char* textA;
  const char* textB;
  int32_t entryCount;
  uint8_t flagA;
  uint8_t flagB;
  DiaryEntry* entries;
};

struct QuestState {
  int32_t value;  // column 0, or the previous state's when empty
  const char* text;
};

struct QuestEntry {
  int32_t values[11];  // columns 1, 8, 9, 10, 11, 15, 12, 13, 14, 5, 2
  const char* texts[4];  // columns 3, 4, 6, 7
  const char** descriptions;
  int32_t descriptionCount;
  int32_t stateCount;
  QuestState* states;
};

struct MonsterLibEntry {
  int32_t id;  // -1 for an area row
  char key[kMonsterKeySize];  // the first cell lower-cased
  const char* name;
  const char* texts[3];
  int32_t values[3];  // columns 4 and 5 (decimal integer), 6 (symbol or number)
  const char* text7;
  const StatusEntry* status;
};

struct ManualEntry {
  int32_t values[3];  // columns 2, 0, 4
  const char* text3;
  const char* text1;
};

struct RecordEntry {
  int32_t values[3];  // columns 0, 1 and 2 (the category)
  int32_t value3;
  int32_t order;  // place within categories 1 to 3, else 0
  int32_t value4;
  int32_t values6[5];  // columns 6, 8, 10, 12, 14: each belongs to the text before it
  const char* texts[5];  // columns 5, 7, 9, 11, 13
};

struct DrCharaEntry {
  const char* texts[12];  // columns 6, 7, 10, 8, 11, 13, 15, 17, 12, 14, 16, 18
  int32_t value4;  // at most 4
  int32_t value2;
  int32_t value3;
  int32_t value5;
  int32_t id;
  int32_t value9;
  int32_t link;  // the linked entry's index once resolved, else the id read
};

struct GalleryEntry {
  const char* texts[2];  // columns 2, 3
  int32_t values01[2];
  int32_t value4;
  int32_t value5;
  int32_t values67[2];
  int32_t values89[2];
};

// A gallery row as the gallery's next-entry lookup reads it: group (column 0), sub-group
// (column 1), the index of its unlock byte (column 4; -1 always open) and the entry's id
// (column 5).
struct GalleryRow {
  int32_t group, subGroup, flag, id;
};
inline GalleryRow GalleryRowOf(const GalleryEntry& e) { return {e.values01[0], e.values01[1], e.value4, e.value5}; }

struct NameEntry {
  int32_t key;
  const char* defaultName;
  const char* text2;
  int32_t flag1;  // game-flag numbers
  int32_t flag2;
  const char* name1;
  const char* name2;
  const char* text5;
  const char* text8;
};

struct PersonEntry {
  int32_t number;  // the entry's index
  int32_t id;
  int32_t linkId;
  int32_t value2;
  PersonEntry* linked;
  int32_t values45[2];
  uint8_t flag;
  int32_t values78[2];
  int32_t pairCount;  // pairs stored; the slots of missing pairs stay null
  const char* text3;
  const char* text9;
  const char* pairFirst[4];
  const char* pairSecond[4];
};

struct TextTables {
  CsvTextReader diaryTable;
  CsvTextReader questTable;
  CsvTextReader monsterTable;
  CsvTextReader manualTable;
  CsvTextReader recordTable;
  CsvTextReader drCharaTable;
  CsvTextReader galleryTable;
  CsvTextReader nameTable;
  CsvTextReader personTable;
  int32_t storyCount;
  DiaryStory* stories;
  int32_t questCount;
  QuestEntry* quests;
  int32_t manualCount;
  ManualEntry* manuals;
  int32_t monsterCount;
  MonsterLibEntry* monsters;
  int32_t recordCount;
  RecordEntry* records;
  int32_t drCharaCount;
  DrCharaEntry* drCharas;
  int32_t galleryCount;
  GalleryEntry* galleries;
  int32_t nameCount;
  NameEntry* names;
  int32_t personCount;
  PersonEntry* persons;
};

// 1 when the compiled twin of the path (".csv" replaced by ".tbb") was read.
int32_t OpenTextTable(CsvTextReader* table, const char* path);

// Each loader frees what its table held, then reads it; a missing table stays empty. The game
// record calls them in this order.
void LoadDiaryTable(TextTables* tables, const TableLoadContext& context);
void LoadQuestTable(TextTables* tables, const TableLoadContext& context);
// Entries find their status record in the status table (may be null).
void LoadMonsterLibrary(TextTables* tables, const TableLoadContext& context, const StatusTable* status);
void LoadManualTable(TextTables* tables, const TableLoadContext& context);
void LoadRecordTable(TextTables* tables, const TableLoadContext& context);
void LoadDiaryCharaTable(TextTables* tables, const TableLoadContext& context);
void LoadGalleryTable(TextTables* tables, const TableLoadContext& context);
void LoadNameTable(TextTables* tables, const TableLoadContext& context);
void LoadPersonTable(TextTables* tables, const TableLoadContext& context);
void ReleaseTextTables(TextTables* tables);
// All nine, in the game record's order.
void LoadNotesTables(TextTables* tables, const TableLoadContext& context, const StatusTable* status);

// The name of the entry with the key as the game flags pick it: flag 2, then flag 1, gives its
// name when the flag is set (the default name when that name is empty); else the default name.
// flags: the game's flags (kGameFlagCount entries) or null for none set. Null without an entry.
const char* GetNameText(const TextTables* tables, int32_t key, const int32_t* flags);
// The end of the link chain that starts at the first person with the id (at most 65 links).
const PersonEntry* FindPersonChainEnd(const TextTables* tables, int32_t id);
