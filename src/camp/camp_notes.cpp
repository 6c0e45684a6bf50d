#include "camp/camp_notes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_note_content.h"
#include "camp/camp_root.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/tips.h"
#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "table/item_table.h"
#include "table/item_tables.h"
#include "table/text_tables.h"

namespace {

constexpr int32_t kQuestFlagFirst = 4300;
constexpr int32_t kQuestFlagLast = 4340;
constexpr int32_t kMonsterIdFirst = 0x100000;
constexpr int32_t kMonsterIdLast = 0x1000FF;
constexpr int32_t kMonsterNoteLimit = 512;
constexpr int32_t kPointerGroup = 7;


// The camp memory's slot of a category's remembered source and scroll (the board has none).
int32_t MemorySlot(int32_t id) {
  if (id == 0 || id == 1) return id;
  if (id >= 3 && id <= 7) return id - 1;
  return -1;
}

float MemoryFloat(const int32_t* memory, int32_t word) {
  float f = 0.0f;
  std::memcpy(&f, &memory[word], sizeof f);
  return f;
}
void PutMemoryFloat(int32_t* memory, int32_t word, float f) { std::memcpy(&memory[word], &f, sizeof f); }

constexpr int32_t kMemorySources = kCampNotesTab + 1;
constexpr int32_t kMemoryScrolls = kCampNotesTab + 8;

NoteEntry Header(int32_t group, const char* text) {
  NoteEntry e;
  e.source = -1;
  e.group = group;
  e.flags = kNoteHeader;
  e.rowText = text;
  e.title = text;
  return e;
}

// The line of a set of numbered lines whose flag value is the highest (ties: the later line).
void Newest(const DiaryEntry* lines, int32_t count, int32_t* best, int32_t* newest) {
  for (int32_t k = 0; lines && k < count; ++k) {
    const int32_t v = NoteFlag(lines[k].value);
    if (v >= 1 && v >= *best) {
      *best = v;
      *newest = lines[k].value;
    }
  }
}

bool CollectDiary(NoteCategory* c, std::vector<NoteEntry>* out) {
  const TextTables* t = NotesTables();
  if (!t) return false;
  const bool altMode = NoteFlag(519) != 0;
  bool first = true, any = false;
  int32_t chapter = 0, best = 0;
  for (int32_t i = 0; t->stories && i < t->storyCount; ++i) {
    const DiaryStory& s = t->stories[i];
    if ((s.flagB != 0) != altMode) continue;
    bool shown = false;
    for (int32_t k = 0; s.entries && k < s.entryCount && !shown; ++k) shown = NoteFlag(s.entries[k].value) > 0;
    if (!shown) continue;
    if (first || s.value != chapter) {
      out->push_back(Header(s.value, s.value >= 0 && s.value <= 4 ? LiteralText(699 + s.value) : nullptr));
      chapter = s.value;
      first = false;
    }
    NoteEntry e;
    e.source = i;
    e.group = s.value;
    e.rowText = s.textA;
    e.title = s.textB;
    out->push_back(e);
    any = true;
    if (s.flagA || s.flagB) {
      Newest(s.entries, s.entryCount, &best, &c->newestFlag);
    }
  }
  return any;
}

bool CollectQuests(NoteCategory* c, std::vector<NoteEntry>* out, bool board) {
  if (!board && NoteFlag(519) != 0) return false;
  const TextTables* t = NotesTables();
  if (!t) return false;
  std::vector<int32_t> low, high;
  int32_t best = 0;
  for (int32_t i = 0; t->quests && i < t->questCount; ++i) {
    const QuestEntry& q = t->quests[i];
    const int32_t s = QuestStateFlag(i);
    if (s < kQuestFlagFirst || s > kQuestFlagLast) continue;
    if (board) {
      const QuestBoardEntry entry{s, q.values[6], q.values[4], q.values[7], q.values[9],
                                  static_cast<uint32_t>(q.values[8])};
      if (!Menu9RowFlagsVisible(entry)) continue;
    } else if (NoteFlag(s) <= 0) {
      continue;
    }
    // Progress lines share the diary lines' shape.
    for (int32_t k = 0; q.states && k < q.stateCount; ++k) {
      const int32_t v = NoteFlag(q.states[k].value);
      if (v >= 1 && v >= best) {
        best = v;
        c->newestFlag = q.states[k].value;
      }
    }
    (NoteFlag(s) < 3 ? low : high).push_back(i);
  }
  const int32_t kind = board ? kNoteBoard : kNoteQuests;
  for (int32_t cls = 0; cls < 2; ++cls) {
    const std::vector<int32_t>& list = cls == 0 ? low : high;
    if (list.empty()) continue;
    NoteEntry h = Header(cls, LiteralText(cls == 0 ? 712 : 713));
    h.kind = kind;
    out->push_back(h);
    for (int32_t i : list) {
      const QuestEntry& q = t->quests[i];
      NoteEntry e;
      e.kind = kind;
      e.source = i;
      e.group = cls;
      e.rowText = q.texts[1];
      e.title = q.texts[2];
      if (!NoteFlagBit(9576, 9579, QuestStateFlag(i) - kQuestFlagFirst)) e.flags |= kNoteNew;
      e.flags |= QuestBadgeBit(QuestNoteState(i));
      if (q.values[5] == 1) e.flags |= kNoteDone;
      out->push_back(e);
    }
  }
  return !low.empty() || !high.empty();
}

bool CollectPeople(std::vector<NoteEntry>* out) {
  if (NoteFlag(519) != 0) return false;
  const TextTables* t = NotesTables();
  if (!t) return false;
  bool any = false;
  int32_t group = INT_MIN;
  for (int32_t i = 0; t->persons && i < t->personCount; ++i) {
    const PersonEntry& p = t->persons[i];
    if (!GetNoteEntry(i, true, 0)) continue;
    const int32_t g = PersonGroup(p);
    if (g != group) {
      out->push_back(Header(g, g >= 0 && g <= 2 ? LiteralText(704 + g) : nullptr));
      group = g;
    }
    NoteEntry e;
    e.kind = kNotePeople;
    e.source = i;
    e.group = g;
    e.title = p.text3;
    const char* name = NoteNameText(PersonNameKey(p));
    e.rowText = NoteEmpty(name) ? p.text3 : name;
    if (!GetNoteEntry(i, false, 1)) e.flags |= kNoteNew;
    e.levelCount = PersonLevelCount(p);
    if (e.levelCount >= 1) {
      const PersonEntry* latest = LatestPerson(&p);
      const int32_t level = Menu9GetKeyedFlag(PersonLevelKey(*latest));
      if (level >= 0) e.level = level;
    }
    out->push_back(e);
    any = true;
  }
  return any;
}

bool MonsterKnown(const MonsterLibEntry& m) {
  return m.id >= kMonsterIdFirst && m.id <= kMonsterIdLast && MonsterDefeats(m.id) >= 1;
}

bool CollectMonsters(std::vector<NoteEntry>* out) {
  if (NoteFlag(519) != 0) return false;
  const TextTables* t = NotesTables();
  if (!t || !t->monsters) return false;
  const int32_t n = std::min(t->monsterCount, kMonsterNoteLimit);
  bool any = false;
  int32_t area = 0;
  for (int32_t start = 0; start < n;) {
    // One section: an area row (or the rows before the first one) up to the next area row.
    int32_t end = start + (t->monsters[start].id < 0 ? 1 : 0);
    bool known = false;
    for (; end < n && t->monsters[end].id >= 0; ++end) known = known || MonsterKnown(t->monsters[end]);
    if (known) {
      if (t->monsters[start].id < 0) {
        const MonsterLibEntry& a = t->monsters[start];
        ++area;
        NoteEntry h = Header(area, MonsterNoteName(a));
        h.kind = kNoteMonsters;
        out->push_back(h);
      }
      for (int32_t i = start; i < end; ++i) {
        const MonsterLibEntry& m = t->monsters[i];
        if (m.id < 0) continue;
        NoteEntry e;
        e.kind = kNoteMonsters;
        e.source = i;
        e.group = area;
        if (MonsterKnown(m)) {
          if (!NoteFlagBit(9550, 9557, m.id - kMonsterIdFirst)) e.flags |= kNoteNew;
          e.rowText = e.title = MonsterNoteName(m);
        } else {
          e.flags |= kNoteLocked;
          e.rowText = e.title = LiteralText(698);
        }
        out->push_back(e);
        any = true;
      }
    }
    start = end;
  }
  return any;
}

bool ItemReadBit(GameScene* scene, int32_t id) {
  if (!scene || id < 0 || id >= 1000) return false;
  return (scene->save.obtainedA.bits[id / 4] >> (2 * (id % 4) + 1)) & 1u;
}

const InvEntry* CategoryOfType(int32_t type) {
  const GameContext* c = Menu9Game();
  const InvTable* table = c ? c->inventory.get() : nullptr;
  for (int32_t i = 0; table && table->entries && i < table->count; ++i)
    if (table->entries[i].first == type) return &table->entries[i];
  return nullptr;
}

bool CollectItems(std::vector<NoteEntry>* out) {
  if (NoteFlag(519) != 0) return false;
  GameScene* scene = Menu9Scene();
  std::vector<int32_t> buckets[5];
  for (int32_t id = 0; scene && id < 1000; ++id) {
    const ItemEntry* item = Menu9ItemRecord(id);
    if (!item || NoteEmpty(item->name) || !ItemIdObtained(scene, id)) continue;
    if (!(item->flags & 2u) || (item->flags & 4u)) continue;
    const InvEntry* category = Menu9FindItemCategory(item->type);
    if (!category) continue;
    const int32_t type = category->first;
    buckets[type >= 0 && type <= 4 ? type : 0].push_back(id);
  }
  bool any = false;
  for (int32_t type = 0; type < 5; ++type) {
    if (buckets[type].empty()) continue;
    const InvEntry* category = CategoryOfType(type);
    NoteEntry h = Header(type, category ? category->name : nullptr);
    h.kind = kNoteItems;
    out->push_back(h);
    for (int32_t id : buckets[type]) {
      const ItemEntry* item = Menu9ItemRecord(id);
      NoteEntry e;
      e.kind = kNoteItems;
      e.source = id;
      e.group = type;
      e.flags = kNoteIcon | (ItemReadBit(scene, id) ? 0u : kNoteNew);
      e.icon = Menu9ItemIcon(*item);
      e.rowText = e.title = item->name;
      out->push_back(e);
    }
    any = true;
  }
  return any;
}

bool CollectHelp(std::vector<NoteEntry>* out) {
  const TextTables* t = NotesTables();
  static constexpr int32_t kManualHeaders[9] = {1369, 733, 734, 735, 736, 737, 738, 1253, 1370};
  static constexpr int32_t kTipHeaders[14] = {1313, 1312, 740, 741, 742, 743, 744, 745, 746, 747, 748, 749, 750, 739};
  bool any = false;
  std::vector<int32_t> manuals[9];
  for (int32_t i = 0; t && t->manuals && i < t->manualCount; ++i) {
    const ManualEntry& m = t->manuals[i];
    if (m.values[0] != 0 && NoteFlag(m.values[0]) == 0) continue;
    if (m.values[2] >= 0 && m.values[2] <= 8) manuals[m.values[2]].push_back(i);
  }
  for (int32_t g = 0; g < 9; ++g) {
    if (manuals[g].empty()) continue;
    NoteEntry h = Header(g, LiteralText(kManualHeaders[g]));
    h.kind = kNoteHelp;
    out->push_back(h);
    for (int32_t i : manuals[g]) {
      const ManualEntry& m = t->manuals[i];
      NoteEntry e;
      e.kind = kNoteHelp;
      e.source = m.values[1];
      e.group = g;
      e.rowText = e.title = m.text1;
      if (m.values[1] >= 256 || !NoteFlagBit(9558, 9565, m.values[1])) e.flags |= kNoteNew;
      out->push_back(e);
      any = true;
    }
  }
  const TipsTable* tips = NotesTips();
  std::vector<int32_t> tipBuckets[14];
  for (int32_t n = 16; tips && tips->idMap && tips->records && n <= 317 && n < tips->idCapacity; ++n) {
    const int32_t r = tips->idMap[n];
    if (r < 0 || r >= tips->count) continue;
    const TipRecord& tip = tips->records[r];
    if (tip.category < 0 || tip.category >= 14 || tip.noteFlag <= 0 || NoteFlag(tip.noteFlag) == 0) continue;
    tipBuckets[tip.category].push_back(n);
  }
  for (int32_t g = 0; g < 14; ++g) {
    std::vector<int32_t>& bucket = tipBuckets[g];
    if (bucket.empty()) continue;
    std::stable_sort(bucket.begin(), bucket.end(), [tips](int32_t a, int32_t b) {
      return tips->records[tips->idMap[a]].sortKey < tips->records[tips->idMap[b]].sortKey;
    });
    NoteEntry h = Header(kNoteTipSourceBase + g, LiteralText(kTipHeaders[g]));
    h.kind = kNoteHelp;
    out->push_back(h);
    for (int32_t n : bucket) {
      const TipRecord& tip = tips->records[tips->idMap[n]];
      NoteEntry e;
      e.kind = kNoteHelp;
      e.source = kNoteTipSourceBase + n;
      e.group = kNoteTipSourceBase + g;
      // The tips table keeps no title of its own: the picture's name stands for it.
      e.rowText = e.title = TipText(tips, tip.picture);
      if (n >= 320 || !NoteFlagBit(9566, 9575, n)) e.flags |= kNoteNew;
      out->push_back(e);
      any = true;
    }
  }
  return any;
}

bool CollectRecords(std::vector<NoteEntry>* out) {
  const TextTables* t = NotesTables();
  bool groups[4] = {};
  for (int32_t i = 0; t && t->records && i < t->recordCount; ++i) {
    const RecordEntry& r = t->records[i];
    if (r.values[2] >= 0 && r.values[2] <= 3 && RecordRowVisible(r, true)) groups[r.values[2]] = true;
  }
  if (std::none_of(groups, groups + 4, [](bool b) { return b; })) return false;
  NoteEntry h = Header(0, LiteralText(751));
  h.kind = kNoteRecords;
  out->push_back(h);
  for (int32_t g = 0; g < 4; ++g) {
    if (!groups[g]) continue;
    NoteEntry e;
    e.kind = kNoteRecords;
    e.source = g;
    e.group = 0;
    e.rowText = e.title = LiteralText(752 + g);
    out->push_back(e);
  }
  return true;
}

bool Collect(NoteCategory* c, bool board) {
  std::vector<NoteEntry> rows;
  bool made = false;
  switch (c->id) {
    case kNoteDiary: made = CollectDiary(c, &rows); break;
    case kNoteQuests: made = CollectQuests(c, &rows, false); break;
    case kNoteBoard: made = CollectQuests(c, &rows, board); break;
    case kNotePeople: made = CollectPeople(&rows); break;
    case kNoteMonsters: made = CollectMonsters(&rows); break;
    case kNoteItems: made = CollectItems(&rows); break;
    case kNoteHelp: made = CollectHelp(&rows); break;
    case kNoteRecords: made = CollectRecords(&rows); break;
    default: break;
  }
  if (!made || rows.empty()) return false;
  c->entries = new (std::nothrow) NoteEntry[rows.size()];
  if (!c->entries) return false;
  for (size_t k = 0; k < rows.size(); ++k) {
    c->entries[k] = rows[k];
    c->entries[k].category = c;
    if (c->entries[k].flags & kNoteHeader) c->entries[k].kind = c->id;
    else if (c->entries[k].kind == 0) c->entries[k].kind = c->id;
  }
  c->entryCount = static_cast<int32_t>(rows.size());
  return true;
}

}  // namespace

int32_t NoteFlag(int32_t n) { return n > 0 ? CampFlag(n) : 0; }

// ---- Sources and read state ------------------------------------------------------------------

const TextTables* NotesTables() {
  const GameContext* c = Menu9Game();
  return c ? c->notes.get() : nullptr;
}

const TipsTable* NotesTips() {
  const GameContext* c = Menu9Game();
  return c ? c->tips.get() : nullptr;
}

bool NoteFlagBit(int32_t first, int32_t last, int32_t n) {
  if (n < 0) return false;
  const int32_t f = first + n / 32;
  if (f > last) return false;
  return (static_cast<uint32_t>(CampFlag(f)) >> (n % 32)) & 1u;
}

const PersonEntry* LatestPerson(const PersonEntry* person) {
  const PersonEntry* at = person;
  for (int32_t k = 0; at && k < kPersonChainLinks; ++k) {
    if (!at->linked || at->linked == at) break;
    at = at->linked;
  }
  return at;
}

bool GetNoteEntry(int32_t person, bool exact, int32_t bit) {
  const TextTables* t = NotesTables();
  if (!t || !t->persons || person < 0 || person >= t->personCount) return false;
  const PersonEntry* p = &t->persons[person];
  if (!exact && bit >= 1 && bit <= 5) p = LatestPerson(p);
  const int64_t n = static_cast<int64_t>(bit) + 8 * static_cast<int64_t>(p->id);
  if (n < 0 || n > 511) return false;
  return NoteFlagBit(9580, 9595, static_cast<int32_t>(n));
}

int32_t CampQuestRowsShown() {
  const TextTables* t = NotesTables();
  int32_t shown = 0;
  for (int32_t i = 0; t && t->quests && i < t->questCount; ++i) {
    const QuestEntry& q = t->quests[i];
    const QuestBoardEntry entry{q.values[0], q.values[6], q.values[4], q.values[7], q.values[9],
                                static_cast<uint32_t>(q.values[8])};
    if (Menu9RowFlagsVisible(entry)) ++shown;
  }
  return shown;
}

int32_t QuestStateFlag(int32_t quest) {
  const TextTables* t = NotesTables();
  return t && t->quests && quest >= 0 && quest < t->questCount ? t->quests[quest].values[0] : 0;
}

int32_t QuestNoteState(int32_t quest) {
  const TextTables* t = NotesTables();
  if (!t || !t->quests || quest < 0 || quest >= t->questCount) return 2;
  const QuestEntry& q = t->quests[quest];
  const int32_t s = NoteFlag(q.values[0]);
  if (s == 98) return 0;
  if (s == 3) return 1;
  const int32_t a = q.values[1], b = q.values[2], c = q.values[3];
  int32_t r = 5;
  bool stageB = true;
  if (a != 0) {
    r = NoteFlag(a) != 0 ? 4 : 5;
  } else if (c != 0) {
    r = 4;
    if (b == 0) {
      r = 3;
      stageB = false;
    }
  }
  if (stageB && b != 0 && NoteFlag(b) != 0) r = 3;
  if (c != 0 && NoteFlag(c) != 0) return 2;
  return r;
}

uint32_t QuestBadgeBit(int32_t state) {
  static constexpr uint32_t kBits[6] = {kNoteBadge4, kNoteBadge5, kNoteBadge3, kNoteBadge2, kNoteBadge1, kNoteBadge0};
  return state >= 0 && state < 6 ? kBits[state] : 0u;
}

const char* MonsterNoteName(const MonsterLibEntry& r) {
  if (NoteFlag(r.values[2]) != 0 && !NoteEmpty(r.texts[1])) return r.texts[1];
  if (!NoteEmpty(r.texts[0])) return r.texts[0];
  if (r.id >= 0 && !NoteEmpty(r.name)) return r.name;
  return nullptr;
}

int32_t MonsterDefeats(int32_t id) {
  const GameScene* scene = Menu9Scene();
  if (!scene || id < kMonsterIdFirst || id > kMonsterIdLast) return 0;
  return scene->monsterDefeats[id - kMonsterIdFirst];
}

int32_t PersonGroup(const PersonEntry& p) { return p.value2; }
int32_t PersonNameKey(const PersonEntry& p) { return p.values45[0]; }
int32_t PersonLevelKey(const PersonEntry& p) { return p.values45[1]; }
int32_t PersonLevelCount(const PersonEntry& p) { return p.values78[0]; }

const char* NoteNameText(int32_t key) {
  const GameContext* c = Menu9Game();
  return c ? GetNameText(c->notes.get(), key, c->gameFlags) : nullptr;
}

// ---- The index list -------------------------------------------------------------------------

CMenu9CampNoteIndexListObj::CMenu9CampNoteIndexListObj() {
  classId = kCampClassNoteIndexList;
  SetName("CampNoteIndexListObj");
  sheetTexture = Menu9LoadTexture("system/menu9_01.itp");
}

CMenu9CampNoteIndexListObj::~CMenu9CampNoteIndexListObj() {
  if (sheetTexture >= 0) Menu9ReleaseTextureSlot(sheetTexture, true);
}

const NoteEntry* CMenu9CampNoteIndexListObj::Row(int32_t row) const {
  if (!rows || !rows->entries || row < 0 || row >= rows->entryCount) return nullptr;
  return &rows->entries[row];
}

bool CMenu9CampNoteIndexListObj::IsRowDisabled(int32_t row) {
  const NoteEntry* e = Row(row);
  return e && (e->flags & kNoteHeader) != 0;
}

int32_t CMenu9CampNoteIndexListObj::RowGroup(int32_t row) {
  const NoteEntry* e = Row(row);
  return e ? e->group : 0;
}

void CMenu9CampNoteIndexListObj::HandleWheel(bool) {
  const MouseInput* m = GetMouseInput();
  if (!GetClickRegionRegistry().enabled || !m || m->current.wheel == 0) return;
  if (!ClickRegionHitTest(static_cast<int32_t>(absX), static_cast<int32_t>(absY), static_cast<int32_t>(finalWidth),
                          static_cast<int32_t>(finalHeight)))
    return;
  ScrollBy(m->current.wheel > 0 ? scroll.to - 1.0f : scroll.to + 1.0f);
}

void CMenu9CampNoteIndexListObj::DrawRow(const Menu9RowParams& row) {
  const NoteEntry* e = Row(row.row);
  if (!e || row.colour[3] * row.visibility <= 0.0f) return;
  if (row.row == cursor) DrawCursorFrameAround(row, 12.0f, 12.0f, 0.0f, 0.0f);
  float x = row.x, w = row.width;
  if (e->flags & kNoteIcon) {
    if (e->icon >= 0) Menu9DrawIcon(e->icon, x, row.y + 2.0f, 32.0f, 32.0f, row.colour);
    x += 32.0f;
    w -= 32.0f;
  }
  if (e->flags & kNoteHeader) {
    Menu9DrawPlate(row.x, row.y, row.width, row.height, e->rowText, row.colour);
    return;
  }
  if (!NoteEmpty(e->rowText)) {
    float measured = 0.0f;
    Menu9MeasureText(e->rowText, 30.0f, &measured, nullptr, nullptr);
    Menu9RowParams shifted = row;
    shifted.x = x;
    shifted.y = row.y + 2.0f;
    shifted.width = w;
    DrawRowText(shifted, e->rowText, Menu9PackArgb(row.colour), 30.0f, 0, measured > w - 48.0f ? w - 48.0f : 0.0f,
                false);
  }
  // Badge cells of the menu badge set: 64 x 32 each.
  const float bx = row.x + row.width - 48.0f, by = row.y + 2.0f;
  static constexpr uint32_t kOrder[6] = {kNoteBadge4, kNoteBadge5, kNoteBadge3, kNoteBadge2, kNoteBadge1, kNoteBadge0};
  static constexpr int32_t kBadge[6] = {4, 5, 3, 2, 1, 0};
  for (int32_t k = 0; k < 6; ++k)
    if (e->flags & kOrder[k]) NoteDrawBadge(sheetTexture, kBadge[k], bx, by, row.colour);
  if (e->flags & kNoteNew) Menu9DrawCursorGlint(bx, by, row.colour);
}

void NoteDrawBadge(int32_t sheet, int32_t badge, float x, float y, const float* colour) {
  if (sheet < 0 || badge < 0 || badge > 5) return;
  // The badge set: six 64 x 32 cells in a column of the Menu9 sheet.
  constexpr float s = 1.0f / 2048.0f;
  const float top = 96.0f + 32.0f * static_cast<float>(badge);
  Menu9Vertex v[6];
  Menu9BuildQuad(v, x, y, x + 64.0f, y + 32.0f, 0.0f, 0.0f, 1712.0f * s, top * s, 1776.0f * s, (top + 32.0f) * s,
                 colour);
  Menu9DrawQuad(sheet, v, 6, sizeof v, nullptr, nullptr);
}

// ---- The title bar ----------------------------------------------------------------------------

CMenu9CampNoteTitleBarObj::CMenu9CampNoteTitleBarObj() {
  classId = kCampClassNoteTitleBar;
  SetName("CampNoteTitleBarObj");
  Menu9GetWindowStyle(&style, 10);
  windowTexture = style.texture ? Menu9LoadTexture(style.texture) : -1;
  sheetTexture = Menu9LoadTexture("system/menu9_01.itp");
  JumpSize(960.0f, 72.0f);
}

CMenu9CampNoteTitleBarObj::~CMenu9CampNoteTitleBarObj() {
  if (windowTexture >= 0) Menu9ReleaseTextureSlot(windowTexture, true);
  if (sheetTexture >= 0) Menu9ReleaseTextureSlot(sheetTexture, true);
}

void CMenu9CampNoteTitleBarObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (windowTexture < 0 || alpha <= 0.0f) return;
  const float node[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  if (!boardMode) {
    const float c[4] = {node[0] * style.colour[0], node[1] * style.colour[1], node[2] * style.colour[2],
                        node[3] * style.colour[3]};
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, absX, absY, finalWidth, finalHeight, c);
    Menu9DrawQuad(windowTexture, v, n, sizeof v, nullptr, nullptr);
  }
  const float x0 = absX + (finalWidth - 720.0f) / 2.0f;
  const float y0 = absY + (finalHeight - 40.0f) / 2.0f + 4.0f;
  float ink[4] = {node[0], node[1], node[2], node[3]};
  if (boardMode) {
    ink[0] *= 0.306f;
    ink[1] *= 0.251f;
    ink[2] *= 0.227f;
  }
  if (title[0]) Menu9DrawText(x0, y0, 720.0f, title, Menu9PackArgb(ink), 1.0f, 40.0f, 1, 720.0f, nullptr, nullptr, false, 0);
  if (doneLabel) {
    const float done[4] = {boardMode ? 0.8f * node[0] : node[0], (boardMode ? 0.125f : 0.15f) * node[1], 0.0f,
                           node[3]};
    Menu9DrawText(x0 + 720.0f, y0, 200.0f, LiteralText(711), Menu9PackArgb(done), 1.0f, 40.0f, 0, 200.0f, nullptr,
                  nullptr, false, 0);
  }
  if (levelCount > 0 && sheetTexture >= 0) {
    const float x = x0 + 744.0f, y = y0 - 8.0f;
    const float w = absX + finalWidth - (x0 + 720.0f) - 64.0f;
    const int32_t n = std::min(levelCount + 1, 8);
    const float step = std::min(w / static_cast<float>(n), 30.0f);
    const float first = x + w - static_cast<float>(n) * step + (step - 48.0f);
    constexpr float s = 1.0f / 2048.0f;
    Menu9Vertex v[6];
    for (int32_t i = std::min(levelCount, 7); i >= 0; --i) {
      const float px = first + static_cast<float>(i) * step;
      const float top = i <= level ? 48.0f : 0.0f;
      Menu9BuildQuad(v, px, y, px + 48.0f, y + 48.0f, 0.0f, 0.0f, 1840.0f * s, top * s, 1888.0f * s,
                     (top + 48.0f) * s, node);
      Menu9DrawQuad(sheetTexture, v, 6, sizeof v, nullptr, nullptr);
    }
    const float px = first + static_cast<float>(n - 1) * step / 2.0f - 24.0f;
    Menu9BuildQuad(v, px, y + 24.0f, px + 96.0f, y + 60.0f, 0.0f, 0.0f, 1712.0f * s, 0.0f, 1840.0f * s, 48.0f * s,
                   node);
    Menu9DrawQuad(sheetTexture, v, 6, sizeof v, nullptr, nullptr);
  }
}

// ---- The notes root ---------------------------------------------------------------------------

CMenu9CampNoteRootNull::CMenu9CampNoteRootNull() {
  classId = kCampClassNotesRoot;
  SetName("CampNoteRootNull");
}

CMenu9CampNoteRootNull::~CMenu9CampNoteRootNull() {
  // The children may be gone before their root: none of them is touched here.
  indexList = nullptr;
  content = nullptr;
  FreeCategories();
}

bool CMenu9CampNoteRootNull::Open() { return CMenu9NullBase::Open(); }

bool CMenu9CampNoteRootNull::Close(int32_t depth, int32_t mode) {
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  if (mode == kMenu9CloseDelete) {
    indexList = nullptr;
    indexWindow = nullptr;
    contentWindow = nullptr;
    titleBar = nullptr;
    content = nullptr;
  }
  return true;
}

void CMenu9CampNoteRootNull::FreeCategories() {
  if (!categories) return;
  for (int32_t k = 0; k < kNoteCategoryCount; ++k) delete[] categories[k].entries;
  delete[] categories;
  categories = nullptr;
  categoryCount = 0;
  current = 0;
  if (indexList) indexList->rows = nullptr;
}

void CMenu9CampNoteRootNull::BuildIndex() {
  KillAllOfClass(kCampClassNoteIndexList);
  KillAllNamed("NoteIdxWnd");
  indexList = nullptr;
  indexWindow = nullptr;
  auto* window = new (std::nothrow) CMenu9WindowObj1(2);
  if (!window) return;
  window->SetName("NoteIdxWnd");
  Menu9AppendChild(this, window);
  window->anchorX = window->anchorY = 0;
  window->margins[0] = 32.0f;
  window->margins[1] = 36.0f;
  window->margins[2] = 32.0f;
  window->margins[3] = 162.0f;
  window->JumpSize(384.0f, 954.0f);
  window->slideKind = 2;
  window->zoomKind = 0;
  window->fadeMode = 1;
  indexWindow = window;
  auto* list = new (std::nothrow) CMenu9CampNoteIndexListObj();
  if (!list) return;
  list->JumpSize(320.0f, 36.0f);
  list->scrollBarKind = 10;
  list->scrollBarOffsetX = -32.0f;
  list->arrowKind = 8;
  list->frameStyle = 9;
  Menu9AppendChild(window, list);
  CampFocusListInWindow(window, list, this);
  indexList = list;
}

void CMenu9CampNoteRootNull::BuildContentArea(bool board) {
  KillAllNamed("NoteContWnd");
  KillAllOfClass(kCampClassNoteContent);
  KillAllOfClass(kCampClassNoteTitleBar);
  contentWindow = nullptr;
  titleBar = nullptr;
  content = nullptr;
  auto* window = new (std::nothrow) CMenu9TabWindowObj1();
  if (!window) return;
  window->SetName("NoteContWnd");
  Menu9AppendChild(this, window);
  window->anchorX = 1;
  window->anchorY = 0;
  window->JumpPos(0.0f, 0.0f);
  window->JumpSize(width - margins[0] - margins[2] - 384.0f, 954.0f);
  window->margins[0] = 24.0f;
  window->margins[2] = 24.0f;
  window->margins[1] = 16.0f;
  if (board) {
    window->slideKind = window->zoomKind = window->fadeMode = 0;
    const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    window->SetColor(clear, true, 1, false, 0.0f);
  } else {
    window->slideKind = 1;
    window->zoomKind = 0;
    window->fadeMode = 1;
  }
  window->glyphMode = 2;
  window->TweenStep(0.0f);
  window->Layout();
  contentWindow = window;
  const float inner = window->width - window->margins[0] - window->margins[2];
  if (auto* bar = new (std::nothrow) CMenu9CampNoteTitleBarObj()) {
    bar->boardMode = board ? 1 : 0;
    Menu9AppendChild(window, bar);
    bar->anchorX = 2;
    bar->anchorY = 0;
    bar->JumpPos(0.0f, window->margins[1]);
    bar->JumpSize(inner - 24.0f, 72.0f);
    if (board) {
      bar->colourFollow = 0;
      bar->fadeMode = 1;
    } else {
      bar->fadeMode = 0;
    }
    titleBar = bar;
  }
  if (auto* page = new (std::nothrow) CMenu9CampNoteContentObj()) {
    Menu9AppendChild(window, page);
    const float l = 72.0f + window->margins[1] + 4.0f;
    page->JumpSize(inner, window->height - l - 4.0f);
    page->anchorX = 2;
    page->anchorY = 0;
    page->JumpPos(0.0f, l + 4.0f);
    if (board) {
      page->colourFollow = 0;
      page->fadeMode = 1;
    } else {
      page->fadeMode = 0;
    }
    content = page;
  }
}

void CMenu9CampNoteRootNull::BuildCategories(bool board) {
  FreeCategories();
  categories = new (std::nothrow) NoteCategory[kNoteCategoryCount];
  boardMode = board ? 1 : 0;
  if (!categories) return;
  static constexpr int32_t kOrder[8][2] = {{0, 201}, {1, 202}, {3, 204}, {4, 205},
                                           {5, 206}, {6, 207}, {7, 208}, {2, 203}};
  for (const auto& tab : kOrder) {
    if ((tab[0] == kNoteBoard) != board) continue;
    NoteCategory& c = categories[categoryCount];
    c = NoteCategory{};
    c.id = tab[0];
    if (Collect(&c, board)) {
      if (contentWindow) contentWindow->AddTab(tab[1]);
      ++categoryCount;
    } else {
      delete[] c.entries;
      c = NoteCategory{};
    }
  }
}

int32_t CMenu9CampNoteRootNull::CategoryIndex(int32_t id) const {
  for (int32_t k = 0; categories && k < categoryCount; ++k)
    if (categories[k].id == id) return k;
  return -1;
}

NoteCategory* CMenu9CampNoteRootNull::Current() const {
  return categories && current >= 0 && current < categoryCount ? &categories[current] : nullptr;
}

void CMenu9CampNoteRootNull::SelectNoteEntry(int32_t id, int32_t source, bool force, bool fallback) {
  const int32_t c = CategoryIndex(id);
  bool changed = false;
  if (force || c != current) {
    if (c >= 0) {
      if (contentWindow) contentWindow->SetTab(c);
      current = c;
      changed = true;
    } else if (fallback && categoryCount > 0) {
      if (contentWindow) contentWindow->SetTab(0);
      current = 0;
      changed = true;
    }
  }
  NoteCategory* category = Current();
  if (!category || !indexList) return;
  int32_t e = -1;
  for (int32_t k = 0; k < category->entryCount && e < 0; ++k)
    if (!(category->entries[k].flags & kNoteHeader) && category->entries[k].source == source) e = k;
  CMenu9CampNoteIndexListObj* list = indexList;
  if (!force && !changed) {
    if (e >= 0) {
      list->cursor = e;
      list->SnapToEnabledRow(false);
    }
  } else {
    list->rows = category;
    list->nextAction = 11;
    list->previousAction = 10;
    list->pageForwardAction = 9;
    list->pageBackAction = 8;
    list->groupJump = 1;
    list->rowWidth = 320.0f;
    list->rowHeight = 36.0f;
    list->rowCount = category->entryCount;
    list->scrollDuration = 3.0f;
    list->drawRows = 1;
    list->pagingEnabled = 1;
    int32_t cursor = e >= 0 ? e : list->cursor;
    cursor = std::max(std::min(cursor, category->entryCount - 1), 0);
    list->cursor = cursor;
    list->SnapToEnabledRow(false);
    list->visibleRows = list->VisibleRows();
    list->TweenStep(0.0f);
    list->Layout();
    list->visibleRows = list->VisibleRows();
    list->ScrollToCursor();
    Menu9TweenStep(&list->scroll, 9999.0f);
  }
  const NoteEntry* row = list->Row(list->cursor);
  if (row && row->kind == kNoteBoard) {
    GameContext* game = Menu9Game();
    const int32_t s = QuestStateFlag(row->source);
    if (game && s != 0 && NoteFlag(s) == 0) SetFlag(game, s, 1);
  }
  if (row && !(row->flags & kNoteHeader)) {
    ShowNoteEntry(row, changed || force);
  } else {
    ShowNoteEntry(nullptr, force);
  }
  int32_t flags = boardMode ? 0 : 1;
  if (content && content->contentBottom - content->ViewHeight() > 0.0f) flags |= 2;
  const Menu9Payload payload{{1, flags}};
  SendMessage(nullptr, 16, &payload);
}

void CMenu9CampNoteRootNull::ShowNoteEntry(const NoteEntry* shown, bool force) {
  if (titleBar) {
    std::memset(titleBar->title, 0, sizeof titleBar->title);
    if (shown && shown->title) std::strncpy(titleBar->title, shown->title, sizeof titleBar->title - 1);
    titleBar->doneLabel = shown && (shown->flags & kNoteDone) ? 1 : 0;
    titleBar->level = shown ? shown->level : 0;
    titleBar->levelCount = shown ? shown->levelCount : 0;
  }
  if (content) content->SetEntry(shown, force);
}

void CMenu9CampNoteRootNull::RememberShown() {
  if (!content || !content->entry) return;
  const int32_t kind = content->entry->kind;
  if (kind < 0 || kind >= kNoteCategoryCount) return;
  rememberedSource[kind] = content->entry->source;
  rememberedScroll[kind] = content->scroll;
}

void CMenu9CampNoteRootNull::ClampScroll(float value) {
  if (content) content->SetScroll(value);
}

void CMenu9CampNoteRootNull::SwitchCategory(int32_t id) {
  MarkNoteRead();
  RememberShown();
  int32_t source = -1;
  float scroll = 0.0f;
  if (id >= 0 && id < kNoteCategoryCount) {
    source = rememberedSource[id];
    scroll = rememberedScroll[id];
  }
  SelectNoteEntry(id, source, false, true);
  ClampScroll(scroll);
}

void CMenu9CampNoteRootNull::MarkNoteRead() {
  const NoteEntry* shown = content ? content->entry : nullptr;
  if (!shown || (shown->flags & kNoteLocked) || shown->kind == kNoteDiary || shown->kind == kNoteRecords) return;
  const int32_t source = shown->source;
  const TextTables* t = NotesTables();
  switch (shown->kind) {
    case kNoteQuests:
    case kNoteBoard:
      Menu9SetFlagBit(9576, 9579, QuestStateFlag(source) - kQuestFlagFirst, true);
      break;
    case kNotePeople:
      if (t && t->persons && source >= 0 && source < t->personCount) {
        const int64_t bit = int64_t{LatestPerson(&t->persons[source])->id} * 8 + 1;
        if (bit >= 0 && bit <= 511) Menu9SetFlagBit(9580, 9595, static_cast<int32_t>(bit), true);
      }
      break;
    case kNoteMonsters:
      if (t && t->monsters && source >= 0 && source < t->monsterCount)
        Menu9SetFlagBit(9550, 9557, t->monsters[source].id - kMonsterIdFirst, true);
      break;
    case kNoteItems:
      if (GameScene* scene = Menu9Scene(); scene && source >= 0 && source < 1000)
        scene->save.obtainedA.bits[source / 4] |= static_cast<uint8_t>(2u << (2 * (source % 4)));
      break;
    case kNoteHelp:
      if (source >= kNoteTipSourceBase) Menu9SetFlagBit(9566, 9575, source - kNoteTipSourceBase, true);
      else Menu9SetFlagBit(9558, 9565, source, true);
      break;
    default:
      break;
  }
  if (NoteCategory* c = indexList ? indexList->rows : nullptr)
    for (int32_t k = 0; k < c->entryCount; ++k)
      if (!(c->entries[k].flags & kNoteHeader) && c->entries[k].source == source) c->entries[k].flags &= ~kNoteNew;
}

void CMenu9CampNoteRootNull::RegisterPointerRegions() {
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (registry.enabled) ClickRegionRemoveGroup(kPointerGroup);
  if (contentWindow) {
    for (int32_t k = 0; k < contentWindow->tabCount && k < categoryCount; ++k) {
      const Menu9Tab& tab = contentWindow->tabs[k];
      MouseMenuItem item;
      item.x = static_cast<int32_t>(contentWindow->absX + tab.x + (tab.width - 112.0f) / 2.0f);
      item.y = static_cast<int32_t>(contentWindow->absY - tab.height + 5.0f + (tab.height - 64.0f) / 2.0f);
      item.w = 112;
      item.h = 64;
      item.callback = [this, k](const MouseMenuItemID&, const MouseMenuItem&) {
        if (contentWindow) contentWindow->SetTab(k);
        CampPlaySe(1004);
        if (k < categoryCount) SwitchCategory(categories[k].id);
      };
      ClickRegionAdd(kPointerGroup, MouseMenuItemID{k, 1}, item);
    }
  }
  if (indexList) {
    int32_t last = 0, first = 0;
    indexList->VisibleRange(&last, &first);
    for (int32_t r = first; r <= last; ++r) {
      Menu9RowParams p{};
      indexList->GetRowParams(&p, r, 1.0f);
      if (p.visibility <= 0.0f) continue;
      MouseMenuItem item;
      item.x = static_cast<int32_t>(p.x);
      item.y = static_cast<int32_t>(p.y);
      item.w = static_cast<int32_t>(p.width);
      item.h = static_cast<int32_t>(p.height);
      item.enabled = indexList->IsRowDisabled(r) ? 0 : 1;
      item.callback = [this, r](const MouseMenuItemID&, const MouseMenuItem&) {
        if (!indexList || r == indexList->cursor) return;
        CampPlaySe(1001);
        const int32_t old = indexList->cursor;
        indexList->cursor = r;
        const Menu9Payload moved{{r, old}};
        OnMessage(indexList, kMenu9MsgCursorMoved, moved);
      };
      ClickRegionAdd(kPointerGroup, MouseMenuItemID{r, 0}, item);
    }
  }
  ClickRegionActivate(kPointerGroup, false);
  if (registry.enabled) ClickRegionUpdate(kClickGroupAll);
}

void CMenu9CampNoteRootNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (!sender || sender->classId != kCampClassNoteIndexList) return;
  bool cursorSound = true;
  switch (code) {
    case kMenu9MsgCursorMoved: {
      MarkNoteRead();
      const NoteCategory* c = Current();
      const int32_t r = payload.values[0];
      const int32_t source = c && r >= 0 && r < c->entryCount ? c->entries[r].source : -1;
      SelectNoteEntry(c ? c->id : -1, source, false, false);
      RememberShown();
      break;
    }
    case kMenu9MsgCancel: {
      MarkNoteRead();
      const Menu9Payload out{{0, 0}};
      SendMessage(nullptr, 16, &out);
      cursorSound = false;
      break;
    }
    case 10:
    case 11: {
      if (categoryCount <= 0) break;
      int32_t target = code == 10 ? current - 1 : current + 1;
      if (target < 0) target = categoryCount - 1;
      if (target >= categoryCount) target = 0;
      if (target != current) CampPlaySe(1004);
      SwitchCategory(target >= 0 && target < categoryCount ? categories[target].id : -1);
      break;
    }
    case kMenu9MsgPointer:
      RegisterPointerRegions();
      cursorSound = false;
      break;
    default:
      break;
  }
  if (cursorSound) Menu9PlayCursorSe(code, payload);
}

// ---- Page 6 of the camp root -------------------------------------------------------------------

CMenu9BaseNode* BuildNotesPage(CMenu9CampMainNull* camp, bool openNow, int32_t category, int32_t source, bool board) {
  if (!camp) return nullptr;
  float scroll = 0.0f;
  if (category < 0 || category > 7) {
    category = camp->memory[kCampNotesTab];
    const int32_t slot = MemorySlot(category);
    if (source < 0 && slot >= 0) {
      source = camp->memory[kMemorySources + slot];
      scroll = MemoryFloat(camp->memory, kMemoryScrolls + slot);
    } else if (source < 0) {
      source = -1;
    }
  }
  camp->KillAllOfClass(kCampClassNotesRoot);
  camp->notesRoot = nullptr;
  auto* root = new (std::nothrow) CMenu9CampNoteRootNull();
  if (!root) return nullptr;
  for (int32_t id = 0; id < kNoteCategoryCount; ++id) {
    const int32_t slot = MemorySlot(id);
    if (slot < 0) continue;
    root->rememberedSource[id] = camp->memory[kMemorySources + slot];
    root->rememberedScroll[id] = MemoryFloat(camp->memory, kMemoryScrolls + slot);
  }
  Menu9AppendChild(camp, root);
  root->watcher = &camp->notesRoot;
  camp->notesRoot = root;
  root->anchorX = 10;
  root->anchorY = 11;
  root->JumpPos(32.0f, 104.0f);
  root->JumpSize(camp->width - camp->margins[0] - camp->margins[2] - 64.0f,
                 camp->height - camp->margins[1] - camp->margins[3] - 104.0f);
  root->slideKind = root->zoomKind = root->fadeMode = 0;
  root->listener = camp;
  root->TweenStep(0.0f);
  root->Layout();
  root->BuildIndex();
  root->BuildContentArea(board);
  root->BuildCategories(board);
  root->SelectNoteEntry(category, source, true, true);
  root->ClampScroll(scroll);
  root->priority = 0;
  Menu9SetDrawPriority(root, 0, true, 0);
  if (openNow) root->OpenTree(true, true, false, 0);
  return root;
}

namespace {

void LeaveNotesPage(CMenu9CampMainNull* camp) {
  auto* root = static_cast<CMenu9CampNoteRootNull*>(camp->notesRoot);
  if (!root) return;
  root->RememberShown();
  for (int32_t id = 0; id < kNoteCategoryCount; ++id) {
    const int32_t slot = MemorySlot(id);
    if (slot < 0) continue;
    camp->memory[kMemorySources + slot] = root->rememberedSource[id];
    PutMemoryFloat(camp->memory, kMemoryScrolls + slot, root->rememberedScroll[id]);
  }
  if (!root->boardMode && root->content && root->content->entry) camp->memory[kCampNotesTab] = root->content->entry->kind;
  if (root->indexList) Menu9PopInputFocus(root->indexList);
  root->CloseTree(kMenu9CloseDelete, true, false, 0);
  camp->notesRoot = nullptr;
}

void BuildPage(CMenu9CampMainNull* camp, bool openNow, const Menu9CampOpenRequest& request) {
  const bool board = (request.notesOnly & 0xFF) != 0;
  if (board) BuildNotesPage(camp, openNow, kNoteBoard, -1, true);
  else BuildNotesPage(camp, openNow, request.notesTab, request.notesEntry, false);
}

}  // namespace

void InstallCampNotesPage() {
  CampPageHooks& page = GetCampArea().notes;
  page.build = BuildPage;
  page.leave = LeaveNotesPage;
}
