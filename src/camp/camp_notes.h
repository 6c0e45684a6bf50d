// The camp's notebook (page 6): every opening rebuilds its categories (diary, quests, people,
// monsters, items, help, records, or only the quest board) from the notes tables, the tips, the
// item table and the game's flags; the index list on the left, the tab window with the title
// bar and the ruled content page (camp_note_content.h) on the right. The screen writes flags
// only to mark entries read and, on the board, a quest seen.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"

class CMenu9CampMainNull;
class CMenu9WindowObj1;
class CMenu9TabWindowObj1;
class CMenu9CampNoteContentObj;
struct MonsterLibEntry;
struct PersonEntry;
struct TextTables;
struct TipsTable;

constexpr int32_t kCampClassNoteIndexList = 62;
constexpr int32_t kCampClassNoteTitleBar = 63;
constexpr int32_t kCampClassNoteContent = 64;
constexpr int32_t kNoteCategoryCount = 8;
constexpr int32_t kNoteTipSourceBase = 10000;

enum NoteCategoryId : int32_t {
  kNoteDiary = 0, kNoteQuests = 1, kNoteBoard = 2, kNotePeople = 3, kNoteMonsters = 4, kNoteItems = 5,
  kNoteHelp = 6, kNoteRecords = 7,
};

enum NoteEntryBit : uint32_t {
  kNoteHeader = 0x001, kNoteNew = 0x002, kNoteBadge2 = 0x004, kNoteBadge1 = 0x008, kNoteBadge0 = 0x010,
  kNoteBadge3 = 0x020, kNoteBadge5 = 0x040, kNoteBadge4 = 0x080, kNoteIcon = 0x100, kNoteDone = 0x200,
  kNoteLocked = 0x400,
};

struct NoteCategory;

struct NoteEntry {
  NoteCategory* category = nullptr;
  int32_t kind = 0;
  int32_t source = -1;  // -1 for a section header
  int32_t group = 0;
  uint32_t flags = 0;
  int32_t icon = -1;
  int32_t level = 0;
  int32_t levelCount = 0;
  const char* title = nullptr;
  const char* rowText = nullptr;
};

struct NoteCategory {
  NoteEntry* entries = nullptr;  // owned
  int32_t entryCount = 0;
  int32_t id = -1;               // -1 while free
  int32_t newestFlag = -1;
  int32_t reserved = 0;
};

class CMenu9CampNoteIndexListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampNoteIndexListObj();
  ~CMenu9CampNoteIndexListObj() override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void HandleWheel(bool overListOnly) override;
  void DrawRow(const Menu9RowParams& row) override;

  const NoteEntry* Row(int32_t row) const;

  NoteCategory* rows = nullptr;  // not owned
  int32_t sheetTexture = -1;     // "system/menu9_01.itp": the badges
};

// One badge (0-5) of the badge set on the Menu9 sheet, 64 x 32.
void NoteDrawBadge(int32_t sheet, int32_t badge, float x, float y, const float* colour);

class CMenu9CampNoteTitleBarObj : public CMenu9ObjBase {
 public:
  CMenu9CampNoteTitleBarObj();
  ~CMenu9CampNoteTitleBarObj() override;
  void OnDraw(float factor) override;

  Menu9WindowStyle style{};
  int32_t windowTexture = -1;
  uint8_t boardMode = 0;
  uint8_t doneLabel = 0;
  int32_t level = 0;
  int32_t levelCount = 0;
  int32_t sheetTexture = -1;  // "system/menu9_01.itp"
  char title[256] = {};
};

class CMenu9CampNoteRootNull : public CMenu9NullBase {
 public:
  CMenu9CampNoteRootNull();
  ~CMenu9CampNoteRootNull() override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void BuildIndex();
  void BuildContentArea(bool board);
  void BuildCategories(bool board);
  void FreeCategories();
  int32_t CategoryIndex(int32_t id) const;
  NoteCategory* Current() const;
  void SelectNoteEntry(int32_t id, int32_t source, bool force, bool fallback);
  void ShowNoteEntry(const NoteEntry* entry, bool force);
  void SwitchCategory(int32_t id);
  void MarkNoteRead();
  // The shown entry's source and scroll under its kind.
  void RememberShown();
  void ClampScroll(float scroll);
  void RegisterPointerRegions();

  CMenu9CampNoteIndexListObj* indexList = nullptr;
  CMenu9WindowObj1* indexWindow = nullptr;
  CMenu9TabWindowObj1* contentWindow = nullptr;
  CMenu9CampNoteTitleBarObj* titleBar = nullptr;
  CMenu9CampNoteContentObj* content = nullptr;
  NoteCategory* categories = nullptr;  // owned, kNoteCategoryCount
  int32_t categoryCount = 0;
  int32_t current = 0;
  uint8_t boardMode = 0;
  int32_t rememberedSource[kNoteCategoryCount] = {};
  float rememberedScroll[kNoteCategoryCount] = {};
};

// Page 6 of the camp root: builds the notes root under it (killing an earlier one). A category
// outside 0..7 resumes the remembered one; a negative source the remembered entry and scroll.
CMenu9BaseNode* BuildNotesPage(CMenu9CampMainNull* camp, bool openNow, int32_t category, int32_t source, bool board);
// The page table's hooks of page 6.
void InstallCampNotesPage();

// The game's notes tables and tips (null without a game or before they load).
const TextTables* NotesTables();
const TipsTable* NotesTips();
// Bit n of the range of game flags first..last (32 bits a flag); clear outside it.
bool NoteFlagBit(int32_t first, int32_t last, int32_t n);
// Bit `bit` (0 known, 1 read, 2-5 episodes 1-4) of a person's read state; the latest
// successor's unless exact, for bits 1-5.
bool GetNoteEntry(int32_t person, bool exact, int32_t bit);
// The end of a person's successor chain (at most 65 links); the person itself without one.
const PersonEntry* LatestPerson(const PersonEntry* person);
// 0..5: done, failed ... not started (2 for an index out of range).
int32_t QuestNoteState(int32_t quest);
// The badge bit a QuestNoteState shows.
uint32_t QuestBadgeBit(int32_t state);
const char* MonsterNoteName(const MonsterLibEntry& record);
// A monster row's defeat count in the scene's records (0 outside the monster ids).
int32_t MonsterDefeats(int32_t id);

// A game flag for a table's flag number (0 or less: no flag, read as 0).
int32_t NoteFlag(int32_t n);
inline bool NoteEmpty(const char* text) { return !text || !*text; }
inline constexpr float kNoteInk[4] = {0.302f, 0.251f, 0.22f, 1.0f};

// Column meanings of the notes tables' records.
int32_t QuestStateFlag(int32_t quest);
// The quest table's rows the board's flag rule shows now (what the scripts' progress count reads).
int32_t CampQuestRowsShown();
int32_t PersonGroup(const PersonEntry& p);
int32_t PersonNameKey(const PersonEntry& p);
int32_t PersonLevelKey(const PersonEntry& p);
int32_t PersonLevelCount(const PersonEntry& p);
// A text of the name table as the game flags pick it (null: no such key).
const char* NoteNameText(int32_t key);
