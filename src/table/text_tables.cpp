#include "table/text_tables.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "table/calc_queries.h"
#include "table/status_table.h"

namespace {

constexpr const char* kSymbolText = "script/inccc3.scp";

bool OpenNamed(CsvTextReader* table, const char* name) {
  return OpenTextTable(table, DataPath(GetPathState(), name)) == 1;
}

template <typename T>
T* Records(int32_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(MemCalloc(static_cast<size_t>(count), sizeof(T)));
}

int32_t CountDataRows(const CsvTextReader* t) {
  int32_t n = 0;
  for (int32_t r = 0; r < t->rows; ++r) n += TableIsDataRow(t, r) ? 1 : 0;
  return n;
}

bool Is(const char* cell, const char* word) { return std::strcmp(cell, word) == 0; }

// The cells of one table read by the conversions of these loaders.
struct Cells {
  const CsvTextReader* t;
  const TableSymbolText& symbols;
  const char* Text(int32_t r, int32_t c) const { return TableCell(t, r, c); }
  int32_t Symbol(int32_t r, int32_t c) const { return symbols.Int(Text(r, c)); }
  int32_t Decimal(int32_t r, int32_t c) const { return TableDecimalInt(Text(r, c)); }
};

// ---------------------------------------------------------------------------------------------
// Diary: "[STORY]" ... "[STORYEND]" sections.

// Calls story(index, row) for each kept story and entry(index, row) for each of its entries.
template <typename StoryFn, typename EntryFn>
void WalkDiary(const CsvTextReader* t, bool log, StoryFn story, EntryFn entry) {
  bool inside = false;
  int32_t index = -1;  // the current story, or -1 while its rows are dropped
  int32_t kept = 0;
  for (int32_t r = 0; r < t->rows; ++r) {
    const char* first = TableCell(t, r, 0);
    if (!inside) {
      if (!Is(first, "[STORY]")) continue;
      inside = true;
      if (kept < kDiaryStoryLimit) {
        index = kept++;
        story(index, r);
      } else {
        if (log && index != -2) ErrorLog("diary.csv story capacity over (%d): the rest is dropped", kDiaryStoryLimit);
        index = -2;
      }
      continue;
    }
    if (Is(first, "[STORYEND]")) {
      inside = false;
      continue;
    }
    if (first[0] == '/') continue;
    if (index >= 0) entry(index, r);
  }
}

void FreeDiary(TextTables* tables) {
  for (int32_t i = 0; i < tables->storyCount; ++i) MemFree(tables->stories[i].entries);
  MemFree(tables->stories);
  tables->stories = nullptr;
  tables->storyCount = 0;
  TableFree(&tables->diaryTable);
}

void FreeQuests(TextTables* tables) {
  for (int32_t i = 0; i < tables->questCount; ++i) {
    MemFree(tables->quests[i].descriptions);
    MemFree(tables->quests[i].states);
  }
  MemFree(tables->quests);
  tables->quests = nullptr;
  tables->questCount = 0;
  TableFree(&tables->questTable);
}

template <typename T>
void FreeFlat(T** records, int32_t* count, CsvTextReader* table) {
  MemFree(*records);
  *records = nullptr;
  *count = 0;
  TableFree(table);
}

// ---------------------------------------------------------------------------------------------
// Quests: "[QUEST]", descriptions, "[QUESTSTATE]", states, "[QUESTEND]".

template <typename QuestFn, typename DescriptionFn, typename StateFn>
void WalkQuests(const CsvTextReader* t, bool log, QuestFn quest, DescriptionFn description, StateFn state) {
  int32_t phase = 0;
  int32_t index = -1;
  int32_t kept = 0;
  for (int32_t r = 0; r < t->rows; ++r) {
    const char* first = TableCell(t, r, 0);
    if (phase == 0) {
      if (!Is(first, "[QUEST]")) continue;
      phase = 1;
      if (kept < kQuestLimit) {
        index = kept++;
        quest(index, r);
      } else {
        if (log && index != -2) ErrorLog("quest.csv quest capacity over (%d): the rest is dropped", kQuestLimit);
        index = -2;
      }
      continue;
    }
    if (phase == 1 && Is(first, "[QUESTSTATE]")) {
      phase = 2;
      continue;
    }
    if (phase == 2 && Is(first, "[QUESTEND]")) {
      phase = 0;
      continue;
    }
    if (first[0] == '/' || index < 0) continue;
    if (phase == 1) description(index, r);
    else state(index, r);
  }
}

bool IsShiftJisPair(const unsigned char* p) {
  const bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xEF);
  return lead && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F;
}

// The first cell lower-cased (A-Z only, double-byte characters kept whole) and cut to the key.
void MonsterKey(char* out, const char* cell) {
  const auto* p = reinterpret_cast<const unsigned char*>(cell);
  int32_t n = 0;
  while (*p) {
    const int32_t width = IsShiftJisPair(p) ? 2 : 1;
    if (n + width > kMonsterKeySize - 1) {
      ErrorLog("monslib.csv key nagasugi (at most %d bytes): %.48s", kMonsterKeySize - 1, cell);
      break;
    }
    if (width == 2) {
      out[n++] = static_cast<char>(p[0]);
      out[n++] = static_cast<char>(p[1]);
    } else {
      out[n++] = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    p += width;
  }
  out[n] = '\0';
}

}  // namespace

int32_t OpenTextTable(CsvTextReader* table, const char* path) { return OpenTableTwin(table, path) ? 1 : 0; }

void LoadDiaryTable(TextTables* tables, const TableLoadContext& context) {
  FreeDiary(tables);
  // The story pages cannot do without it, unlike the quest and monster books.
  if (!OpenTableTwinNeeded(&tables->diaryTable, DataPath(GetPathState(), "text/diary.csv"))) return;
  const CsvTextReader* t = &tables->diaryTable;
  int32_t entryCounts[kDiaryStoryLimit] = {};
  int32_t stories = 0;
  WalkDiary(
      t, true, [&](int32_t index, int32_t) { stories = index + 1; },
      [&](int32_t index, int32_t) { ++entryCounts[index]; });
  tables->stories = Records<DiaryStory>(stories);
  if (!tables->stories) return;
  tables->storyCount = stories;
  for (int32_t i = 0; i < stories; ++i) tables->stories[i].entries = Records<DiaryEntry>(entryCounts[i]);

  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  WalkDiary(
      t, false,
      [&](int32_t index, int32_t r) {
        DiaryStory& s = tables->stories[index];
        s.value = cells.Symbol(r, 1);
        s.textA = cells.Text(r, 2);
        s.textB = cells.Text(r, 3);
        s.flagA = cells.Decimal(r, 4) != 0 ? 1 : 0;
        s.flagB = cells.Decimal(r, 5) != 0 ? 1 : 0;
      },
      [&](int32_t index, int32_t r) {
        DiaryStory& s = tables->stories[index];
        if (!s.entries || s.entryCount >= entryCounts[index]) return;
        DiaryEntry& e = s.entries[s.entryCount];
        const char* first = cells.Text(r, 0);
        e.value = first[0] ? cells.Symbol(r, 0) : (s.entryCount > 0 ? s.entries[s.entryCount - 1].value : 0);
        e.text = cells.Text(r, 1);
        ++s.entryCount;
      });
}

void LoadQuestTable(TextTables* tables, const TableLoadContext& context) {
  FreeQuests(tables);
  if (!OpenNamed(&tables->questTable, "text/quest.csv")) return;
  const CsvTextReader* t = &tables->questTable;
  int32_t descriptions[kQuestLimit] = {};
  int32_t states[kQuestLimit] = {};
  int32_t quests = 0;
  WalkQuests(
      t, true, [&](int32_t index, int32_t) { quests = index + 1; },
      [&](int32_t index, int32_t) { ++descriptions[index]; }, [&](int32_t index, int32_t) { ++states[index]; });
  tables->quests = Records<QuestEntry>(quests);
  if (!tables->quests) return;
  tables->questCount = quests;
  for (int32_t i = 0; i < quests; ++i) {
    tables->quests[i].descriptions = Records<const char*>(descriptions[i]);
    tables->quests[i].states = Records<QuestState>(states[i]);
  }

  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  static constexpr int32_t kValueColumns[11] = {1, 8, 9, 10, 11, 15, 12, 13, 14, 5, 2};
  static constexpr int32_t kTextColumns[4] = {3, 4, 6, 7};
  WalkQuests(
      t, false,
      [&](int32_t index, int32_t r) {
        QuestEntry& q = tables->quests[index];
        for (int32_t i = 0; i < 11; ++i) q.values[i] = cells.Symbol(r, kValueColumns[i]);
        for (int32_t i = 0; i < 4; ++i) q.texts[i] = cells.Text(r, kTextColumns[i]);
      },
      [&](int32_t index, int32_t r) {
        QuestEntry& q = tables->quests[index];
        if (q.descriptions && q.descriptionCount < descriptions[index])
          q.descriptions[q.descriptionCount++] = cells.Text(r, 0);
      },
      [&](int32_t index, int32_t r) {
        QuestEntry& q = tables->quests[index];
        if (!q.states || q.stateCount >= states[index]) return;
        QuestState& s = q.states[q.stateCount];
        const char* first = cells.Text(r, 0);
        s.value = first[0] ? cells.Symbol(r, 0) : (q.stateCount > 0 ? q.states[q.stateCount - 1].value : 0);
        s.text = cells.Text(r, 1);
        ++q.stateCount;
      });
}

void LoadMonsterLibrary(TextTables* tables, const TableLoadContext& context, const StatusTable* status) {
  FreeFlat(&tables->monsters, &tables->monsterCount, &tables->monsterTable);
  if (!OpenNamed(&tables->monsterTable, "text/monslib.csv")) return;
  const CsvTextReader* t = &tables->monsterTable;
  const int32_t count = CountDataRows(t);
  tables->monsters = Records<MonsterLibEntry>(count);
  if (!tables->monsters) return;
  tables->monsterCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    MonsterLibEntry& m = tables->monsters[k++];
    const char* first = cells.Text(r, 0);
    if (Is(first, "AREA")) {
      m.id = -1;
      m.name = cells.Text(r, 1);
      m.texts[0] = cells.Text(r, 1);
      m.texts[1] = cells.Text(r, 2);
      m.texts[2] = nullptr;
      m.values[0] = cells.Symbol(r, 4);
      m.values[1] = 0;
      m.values[2] = cells.Symbol(r, 6);
      m.text7 = cells.Text(r, 1);
      m.status = nullptr;
      continue;
    }
    MonsterKey(m.key, first);
    m.id = cells.Symbol(r, 0);
    m.status = nullptr;
    if (status && status->entries)
      for (int32_t i = 0; i < status->count; ++i)
        if (status->entries[i].typeId == m.id) {
          m.status = &status->entries[i];
          break;
        }
    m.name = m.status ? m.status->displayName : "";
    for (int32_t i = 0; i < 3; ++i) m.texts[i] = cells.Text(r, 1 + i);
    m.values[0] = cells.Decimal(r, 4);
    m.values[1] = cells.Decimal(r, 5);
    m.values[2] = cells.Symbol(r, 6);
    m.text7 = cells.Text(r, 7);
  }
}

void LoadManualTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->manuals, &tables->manualCount, &tables->manualTable);
  if (!OpenNamed(&tables->manualTable, "text/manual.csv")) return;
  const CsvTextReader* t = &tables->manualTable;
  const int32_t count = CountDataRows(t);
  tables->manuals = Records<ManualEntry>(count);
  if (!tables->manuals) return;
  tables->manualCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    ManualEntry& m = tables->manuals[k++];
    m.values[0] = cells.Symbol(r, 2);
    m.values[1] = cells.Symbol(r, 0);
    m.values[2] = cells.Symbol(r, 4);
    m.text3 = cells.Text(r, 3);
    m.text1 = cells.Text(r, 1);
  }
}

void LoadRecordTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->records, &tables->recordCount, &tables->recordTable);
  if (!OpenNamed(&tables->recordTable, "text/record.csv")) return;
  const CsvTextReader* t = &tables->recordTable;
  const int32_t count = CountDataRows(t);
  tables->records = Records<RecordEntry>(count);
  if (!tables->records) return;
  tables->recordCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t orders[4] = {};  // by category 1 to 3
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    RecordEntry& e = tables->records[k++];
    for (int32_t i = 0; i < 3; ++i) e.values[i] = cells.Symbol(r, i);
    e.value3 = cells.Symbol(r, 3);
    e.value4 = cells.Symbol(r, 4);
    const int32_t category = e.values[2];
    e.order = category >= 1 && category <= 3 ? orders[category]++ : 0;
    for (int32_t i = 0; i < 5; ++i) {
      e.texts[i] = cells.Text(r, 5 + 2 * i);
      e.values6[i] = cells.Symbol(r, 6 + 2 * i);
    }
  }
}

void LoadDiaryCharaTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->drCharas, &tables->drCharaCount, &tables->drCharaTable);
  if (!OpenNamed(&tables->drCharaTable, "text/drchara.csv")) return;
  const CsvTextReader* t = &tables->drCharaTable;
  const int32_t count = CountDataRows(t);
  tables->drCharas = Records<DrCharaEntry>(count);
  if (!tables->drCharas) return;
  tables->drCharaCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  static constexpr int32_t kTextColumns[12] = {6, 7, 10, 8, 11, 13, 15, 17, 12, 14, 16, 18};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    DrCharaEntry& e = tables->drCharas[k++];
    for (int32_t i = 0; i < 12; ++i) e.texts[i] = cells.Text(r, kTextColumns[i]);
    const int32_t v4 = cells.Decimal(r, 4);
    e.value4 = v4 >= 4 ? 4 : v4;
    e.value2 = cells.Decimal(r, 2);
    e.value3 = cells.Decimal(r, 3);
    e.value5 = cells.Symbol(r, 5);
    e.id = cells.Symbol(r, 0);
    e.value9 = cells.Symbol(r, 9);
    e.link = cells.Symbol(r, 1);
  }
  for (int32_t i = 0; i < count; ++i) {
    DrCharaEntry& e = tables->drCharas[i];
    if (e.link < 0) continue;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i || tables->drCharas[j].id != e.link) continue;
      e.value4 = tables->drCharas[j].value4;
      e.link = j;
      break;
    }
  }
}

void LoadGalleryTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->galleries, &tables->galleryCount, &tables->galleryTable);
  if (!OpenTableTwinNeeded(&tables->galleryTable, DataPath(GetPathState(), "text/gallery.csv"))) return;
  const CsvTextReader* t = &tables->galleryTable;
  const int32_t count = CountDataRows(t);
  tables->galleries = Records<GalleryEntry>(count);
  if (!tables->galleries) return;
  tables->galleryCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    GalleryEntry& g = tables->galleries[k++];
    g.texts[0] = cells.Text(r, 2);
    g.texts[1] = cells.Text(r, 3);
    g.values01[0] = cells.Symbol(r, 0);
    g.values01[1] = cells.Symbol(r, 1);
    g.value4 = cells.Decimal(r, 4);
    g.value5 = cells.Symbol(r, 5);
    g.values67[0] = cells.Decimal(r, 6);
    g.values67[1] = cells.Decimal(r, 7);
    g.values89[0] = cells.Symbol(r, 8);
    g.values89[1] = cells.Symbol(r, 9);
  }
}

void LoadNameTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->names, &tables->nameCount, &tables->nameTable);
  if (!OpenNamed(&tables->nameTable, "text/name.csv")) return;
  const CsvTextReader* t = &tables->nameTable;
  const int32_t count = CountDataRows(t);
  tables->names = Records<NameEntry>(count);
  if (!tables->names) return;
  tables->nameCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    NameEntry& n = tables->names[k++];
    n.key = cells.Symbol(r, 0);
    n.defaultName = cells.Text(r, 1);
    n.text2 = cells.Text(r, 2);
    n.flag1 = cells.Symbol(r, 3);
    n.flag2 = cells.Symbol(r, 6);
    n.name1 = cells.Text(r, 4);
    n.name2 = cells.Text(r, 7);
    n.text5 = cells.Text(r, 5);
    n.text8 = cells.Text(r, 8);
  }
}

void LoadPersonTable(TextTables* tables, const TableLoadContext& context) {
  FreeFlat(&tables->persons, &tables->personCount, &tables->personTable);
  if (!OpenNamed(&tables->personTable, "text/person.csv")) return;
  const CsvTextReader* t = &tables->personTable;
  int32_t count = CountDataRows(t);
  if (count > kPersonLimit) {
    ErrorLog("person.csv table capacity over\n");
    count = kPersonLimit;
  }
  tables->persons = Records<PersonEntry>(count);
  if (!tables->persons) return;
  tables->personCount = count;
  TableSymbolText symbols(context.scripts, kSymbolText);
  const Cells cells{t, symbols};
  int32_t k = 0;
  for (int32_t r = 0; r < t->rows && k < count; ++r) {
    if (!TableIsDataRow(t, r)) continue;
    PersonEntry& p = tables->persons[k];
    p.number = k++;
    p.id = cells.Symbol(r, 0);
    p.linkId = cells.Symbol(r, 1);
    p.value2 = cells.Symbol(r, 2);
    p.values45[0] = cells.Symbol(r, 4);
    p.values45[1] = cells.Symbol(r, 5);
    p.flag = cells.Symbol(r, 6) != 0 ? 1 : 0;
    p.values78[0] = cells.Symbol(r, 7);
    p.values78[1] = cells.Symbol(r, 8);
    p.text3 = cells.Text(r, 3);
    p.text9 = cells.Text(r, 9);
    for (int32_t i = 0; i < 4; ++i) {
      const char* first = cells.Text(r, 10 + 2 * i);
      const char* second = cells.Text(r, 11 + 2 * i);
      if (!first[0] || !second[0]) continue;
      p.pairFirst[i] = first;
      p.pairSecond[i] = second;
      ++p.pairCount;
    }
  }
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < count; ++j)
      if (tables->persons[j].id == tables->persons[i].linkId) {
        tables->persons[i].linked = &tables->persons[j];
        break;
      }
}

void ReleaseTextTables(TextTables* tables) {
  if (!tables) return;
  FreeDiary(tables);
  FreeQuests(tables);
  FreeFlat(&tables->monsters, &tables->monsterCount, &tables->monsterTable);
  FreeFlat(&tables->manuals, &tables->manualCount, &tables->manualTable);
  FreeFlat(&tables->records, &tables->recordCount, &tables->recordTable);
  FreeFlat(&tables->drCharas, &tables->drCharaCount, &tables->drCharaTable);
  FreeFlat(&tables->galleries, &tables->galleryCount, &tables->galleryTable);
  FreeFlat(&tables->names, &tables->nameCount, &tables->nameTable);
  FreeFlat(&tables->persons, &tables->personCount, &tables->personTable);
}

const char* GetNameText(const TextTables* tables, int32_t key, const int32_t* flags) {
  if (!tables || !tables->names) return nullptr;
  const NameEntry* entry = nullptr;
  for (int32_t i = 0; i < tables->nameCount && !entry; ++i)
    if (tables->names[i].key == key) entry = &tables->names[i];
  if (!entry) return nullptr;
  const char* fallback = entry->defaultName ? entry->defaultName : "";
  const struct {
    int32_t flag;
    const char* name;
  } checks[2] = {{entry->flag2, entry->name2}, {entry->flag1, entry->name1}};
  for (const auto& check : checks) {
    if (check.flag <= 0) continue;
    if (check.flag >= kGameFlagCount) {
      ErrorLog("GetFlag flag_no over\n");
      continue;
    }
    if (flags && flags[check.flag] != 0) return check.name && check.name[0] ? check.name : fallback;
  }
  return fallback;
}

const PersonEntry* FindPersonChainEnd(const TextTables* tables, int32_t id) {
  if (!tables || !tables->persons) return nullptr;
  const PersonEntry* at = nullptr;
  for (int32_t i = 0; i < tables->personCount && !at; ++i)
    if (tables->persons[i].id == id) at = &tables->persons[i];
  for (int32_t links = 0; at && at->linked && links < kPersonChainLinks; ++links) at = at->linked;
  return at;
}

void LoadNotesTables(TextTables* tables, const TableLoadContext& context, const StatusTable* status) {
  if (!tables) return;
  LoadDiaryTable(tables, context);
  LoadQuestTable(tables, context);
  LoadMonsterLibrary(tables, context, status);
  LoadManualTable(tables, context);
  LoadRecordTable(tables, context);
  LoadDiaryCharaTable(tables, context);
  LoadGalleryTable(tables, context);
  LoadNameTable(tables, context);
  LoadPersonTable(tables, context);
}
