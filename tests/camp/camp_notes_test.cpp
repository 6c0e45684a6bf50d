// The camp notebook (page 6) on the menu harness with in-memory notes tables: what each
// category collects, the quest states and badges, the board mode, the requested and remembered
// entries, the read marks, the tab wrap; the content page's cues and scrolling; the records
// page's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_note_content.h"
#include "camp/camp_notes.h"
#include "camp/camp_root.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/menu_commands.h"
#include "game/scene_services.h"
#include "menu9/arrows_bars.h"
#include "menu9/menu9_focus.h"
#include "menu9/windows.h"
#include "party/party_formation.h"
#include "platform/click_regions.h"
#include "platform/pad_state.h"
#include "sound/sound.h"
#include "table/status_table.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/notes_areas.h"
#include "support/notes_tables.h"
#include "support/sound_trace.h"

namespace camp_notes_test {
namespace {

constexpr int32_t kMonster = 0x100000;

struct NotesWorld {
  NotesWorld() : items(h), notes(h.game()) {
    ResetCampArea();
    CampRegisterScreen();
    InstallCampNotesPage();
    GameScene* s = h.scene();
    s->roster.formation[0] = 1;
    s->save.partyOrder.member[0] = 0;
    for (int32_t k = 1; k < kPartyOrderSlots; ++k) s->save.partyOrder.member[k] = -1;
    s->save.memberState[0] = 2;
    s->save.levelStatus[0].hp = s->save.levelStatus[0].maxHp = 100.0f;
    s->save.levelStatus[0].level = 1;
    h.Flag(kJoinFlagBase) = 1;
    h.Flag(597) = 1;
  }
  ~NotesWorld() { ResetCampArea(); }

  CMenu9CampNoteRootNull* Open(int32_t category, int32_t source, bool board = false, int32_t frames = 8) {
    notes.Attach();
    const CampMenuRequest request{{-1, 0, category, source}, static_cast<uint8_t>(board ? 1 : 0)};
    handle = Menu9OpenCampMenu(h.system(), 6, &request);
    entry = Menu9ScreenByHandle(h.system(), handle);
    if (!entry || !entry->node) return nullptr;
    h.Frames(frames);
    return Notes();
  }
  CMenu9CampMainNull* Camp() const {
    return entry && entry->node ? static_cast<CMenu9CampMainNull*>(entry->node) : nullptr;
  }
  CMenu9CampNoteRootNull* Notes() const {
    return Camp() ? static_cast<CMenu9CampNoteRootNull*>(Camp()->notesRoot) : nullptr;
  }
  // The tabs built, by category id.
  std::vector<int32_t> Tabs() const {
    std::vector<int32_t> out;
    const CMenu9CampNoteRootNull* n = Notes();
    for (int32_t k = 0; n && k < n->categoryCount; ++k) out.push_back(n->categories[k].id);
    return out;
  }
  // The current category's rows: "[text]" for a header, else the text with " new", " locked",
  // " badgeN" marks.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    const NoteCategory* c = Notes() ? Notes()->Current() : nullptr;
    for (int32_t k = 0; c && k < c->entryCount; ++k) {
      const NoteEntry& e = c->entries[k];
      const std::string text = e.rowText ? e.rowText : "";
      if (e.flags & kNoteHeader) {
        out.push_back("[" + text + "]");
        continue;
      }
      std::string row = text;
      if (e.flags & kNoteNew) row += " new";
      if (e.flags & kNoteLocked) row += " locked";
      static constexpr uint32_t kBits[6] = {kNoteBadge0, kNoteBadge1, kNoteBadge2, kNoteBadge3, kNoteBadge4, kNoteBadge5};
      for (int32_t b = 0; b < 6; ++b)
        if (e.flags & kBits[b]) row += " badge" + std::to_string(b);
      if (e.flags & kNoteDone) row += " done";
      out.push_back(row);
    }
    return out;
  }
  void Message(int32_t code, int32_t a = 0, int32_t b = 0) {
    CMenu9CampNoteRootNull* n = Notes();
    n->OnMessage(n->indexList, code, Menu9Payload{{a, b}});
  }
  // Moves the list's cursor to a row as the list reports it.
  void MoveTo(int32_t row) {
    CMenu9CampNoteRootNull* n = Notes();
    const int32_t old = n->indexList->cursor;
    n->indexList->cursor = row;
    Message(kMenu9MsgCursorMoved, row, old);
  }
  size_t Played(int32_t number) const {
    size_t n = 0;
    for (int32_t s : SoundTraceEngine::Numbers(kSoundCallPlaySE3D)) n += s == number ? 1 : 0;
    return n;
  }

  Menu9Harness h;
  SoundTraceEngine sound;
  ScopedBalanceRows balance;
  Menu9ItemWorld items;
  NotesTablesFixture notes;
  Menu9ScreenHandle handle = 0;
  Menu9ScreenEntry* entry = nullptr;
};

// ---- Collectors ------------------------------------------------------------------------------------

TEST(CampNotes, MonsterAreasWithoutADefeatDropOutAndTheOthersListEveryMonster) {
  NotesWorld w;
  w.notes.Area("Meadow");
  w.notes.Monster(kMonster + 1, "Slime");
  w.notes.Monster(kMonster + 2, "Bat");
  w.notes.Area("Cave");
  w.notes.Monster(kMonster + 3, "Mole");
  w.h.scene()->monsterDefeats[1] = 1;
  ASSERT_TRUE(w.Open(4, -1));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[Meadow]", "Slime new", "T698 locked"}));
  // The bat's page is locked: only rules.
  w.MoveTo(2);
  const CMenu9CampNoteContentObj* page = w.Notes()->content;
  ASSERT_TRUE(page->entry);
  for (const NoteDrawCue* c = page->firstCue; c; c = c->next) EXPECT_EQ(c->kind, kNoteCueRule);
}

TEST(CampNotes, QuestStatesFollowTheStateAndStageFlags) {
  NotesWorld w;
  // Stage flags A 601, B 602, C 603 (0: the quest has none).
  struct Case {
    int32_t state, a, b, c;
    std::vector<int32_t> set;
    int32_t expected;
  } cases[] = {
      {98, 601, 602, 603, {601, 602, 603}, 0}, {3, 601, 0, 0, {601}, 1},  {1, 0, 0, 0, {}, 5},
      {1, 601, 0, 0, {}, 5},                     {1, 601, 0, 0, {601}, 4}, {1, 601, 602, 0, {601, 602}, 3},
      {1, 0, 0, 603, {}, 3},                     {1, 0, 602, 603, {}, 4},  {1, 0, 602, 603, {602}, 3},
      {1, 601, 602, 603, {601, 603}, 2},
  };
  for (const Case& c : cases) {
    NotesTablesFixture::Quest q;
    q.stageA = c.a;
    q.stageB = c.b;
    q.stageC = c.c;
    w.notes.AddQuest(q);
  }
  w.notes.Attach();
  for (size_t k = 0; k < std::size(cases); ++k) {
    for (int32_t f : {601, 602, 603}) w.h.Flag(f) = 0;
    w.h.Flag(4301) = cases[k].state;
    for (int32_t f : cases[k].set) w.h.Flag(f) = 1;
    EXPECT_EQ(QuestNoteState(static_cast<int32_t>(k)), cases[k].expected) << "case " << k;
  }
  EXPECT_EQ(QuestNoteState(-1), 2);
  EXPECT_EQ(QuestNoteState(99), 2);
}

TEST(CampNotes, QuestsListOpenOnesFirstWithBadgesAndTheDoneLabel) {
  NotesWorld w;
  const int32_t states[] = {0, 1, 3, 98};
  for (int32_t k = 0; k < 4; ++k) {
    NotesTablesFixture::Quest q;
    q.stateFlag = 4301 + k;
    q.list = "q" + std::to_string(states[k]);
    q.stageA = 610 + k;
    q.hideFlag = k == 2 ? 620 : 0;
    q.done = states[k] == 98 ? 1 : 0;
    w.notes.AddQuest(q);
    w.h.Flag(4301 + k) = states[k];
  }
  w.h.Flag(611) = 1;  // the quest in state 1 has reached its first stage
  // The quest in state 3 was read.
  w.h.Flag(9576) = 1 << 3;
  ASSERT_TRUE(w.Open(1, -1));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T712]", "q1 new badge1", "[T713]", "q3 badge5", "q98 new badge4 done"}));
}

TEST(CampNotes, TheAlternateModeHidesQuestsPeopleMonstersAndItems) {
  NotesWorld w;
  w.notes.Story(0, "normal", "Normal", false, false, {{700, "a"}});
  w.notes.Story(0, "variant", "Variant", false, true, {{700, "b"}});
  NotesTablesFixture::Quest q;
  w.notes.AddQuest(q);
  NotesTablesFixture::Person p;
  w.notes.AddPerson(p);
  w.notes.Area("Meadow");
  w.notes.Monster(kMonster + 1, "Slime");
  w.h.scene()->monsterDefeats[1] = 1;
  w.items.Category(0, {5}, "Tools");
  w.items.Item(10, 5, "Rope").flags = 2u;
  w.items.Obtain(10);
  w.h.Flag(700) = 1;
  w.h.Flag(4301) = 1;
  w.h.Flag(9580) = 1;  // person 0 known
  ASSERT_TRUE(w.Open(0, -1));
  EXPECT_EQ(w.Tabs(), (std::vector<int32_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T699]", "normal"}));
  w.Camp()->EndMenu(0);
  w.h.Frames(20);
  w.h.Flag(519) = 1;
  ASSERT_TRUE(w.Open(0, -1));
  EXPECT_EQ(w.Tabs(), (std::vector<int32_t>{0}));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T699]", "variant"}));
}

TEST(CampNotes, TheBoardHasOneInvisibleTabAndMarksTheQuestSeen) {
  NotesWorld w;
  NotesTablesFixture::Quest q;
  q.boardCategories = 1;
  q.list = "wanted";
  w.notes.AddQuest(q);
  w.h.game()->questBoard = 1;
  CMenu9CampNoteRootNull* n = w.Open(2, -1, true);
  ASSERT_TRUE(n);
  EXPECT_EQ(w.Tabs(), (std::vector<int32_t>{2}));
  EXPECT_EQ(n->contentWindow->colour[3], 0.0f);
  EXPECT_EQ(w.h.Flag(4301), 1);
  EXPECT_EQ(n->content->entry->kind, kNoteBoard);
  // No progress section on the board, the description shows.
  bool progress = false, description = false;
  for (const NoteDrawCue* c = n->content->firstCue; c; c = c->next) {
    if (c->kind == kNoteCueHeading && std::strcmp(c->text, "T719") == 0) progress = true;
    if (c->kind == kNoteCueHeading && std::strcmp(c->text, "T718") == 0) description = true;
  }
  EXPECT_FALSE(progress);
  EXPECT_TRUE(description);
}

// The scripts' progress count is the number of quests the board's flag rule shows now: one on
// the board's category with a show flag set, not one whose show flag is clear, one past state 2,
// one off the board's categories or one never on the board.
TEST(CampNotes, TheProgressCountIsTheQuestsTheBoardShows) {
  NotesWorld w;
  w.h.game()->questBoard = 1;
  struct Row {
    int32_t state, showIf, showValue, type, categories;
  };
  int32_t flag = 4301;
  for (const Row& r : {Row{0, 4400, 1, 0, 1}, Row{0, 4401, 0, 0, 1}, Row{3, 0, 0, 0, 1}, Row{0, 0, 0, 0, 2},
                       Row{1, 0, 0, 2, 1}, Row{1, 0, 0, 0, 1}}) {
    NotesTablesFixture::Quest q;
    q.stateFlag = flag;
    w.h.Flag(flag++) = r.state;
    q.showIf = r.showIf;
    if (r.showIf) w.h.Flag(r.showIf) = r.showValue;
    q.type = r.type;
    q.boardCategories = r.categories;
    w.notes.AddQuest(q);
  }
  w.notes.Attach();
  EXPECT_EQ(CampQuestRowsShown(), 2);
  w.h.game()->questBoard = 0;
  EXPECT_EQ(CampQuestRowsShown(), 0);
}

TEST(CampNotes, TheRequestedEntryOpensAndCategoryNineResumesTheRememberedOne) {
  NotesWorld w;
  for (int32_t k = 0; k < 6; ++k) {
    NotesTablesFixture::Person p;
    p.id = k;
    p.display = "p" + std::to_string(k);
    w.notes.AddPerson(p);
  }
  NotesTablesFixture::Lines lines;
  for (int32_t k = 0; k < 40; ++k) lines.push_back({700, "line"});
  w.notes.Story(1, "long", "Long", false, false, lines);
  w.h.Flag(700) = 1;
  w.h.Flag(9580) = 1 << 8 | 1 << 0;  // persons 0 and 1 known
  w.h.Flag(9581) = 1 << 8;          // person 5 (bit 40) known
  CMenu9CampNoteRootNull* n = w.Open(3, 5);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Current()->id, 3);
  EXPECT_EQ(n->Current()->entries[n->indexList->cursor].source, 5);
  EXPECT_EQ(n->content->scroll, 0.0f);
  w.Camp()->EndMenu(0);
  w.h.Frames(20);
  // The diary with a scroll far past its end: category 9 resumes it, clamped to the page.
  int32_t memory[kCampMemoryWords];
  std::memcpy(memory, w.h.system()->campMemory, sizeof memory);
  memory[kCampNotesTab] = 0;
  memory[kCampNotesTab + 1] = 0;
  const float far = 1.0e6f;
  std::memcpy(&memory[kCampNotesTab + 8], &far, sizeof far);
  std::memcpy(w.h.system()->campMemory, memory, sizeof memory);
  n = w.Open(9, -1);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Current()->id, 0);
  const float end = n->content->contentBottom - n->content->ViewHeight();
  EXPECT_GT(end, 0.0f);
  EXPECT_FLOAT_EQ(n->content->scroll, end);
}

TEST(CampNotes, ReadMarksAreWrittenWhenAnEntryIsLeft) {
  NotesWorld w;
  for (int32_t k = 0; k < 2; ++k) {
    NotesTablesFixture::Person p;
    p.id = k;
    p.display = "p" + std::to_string(k);
    w.notes.AddPerson(p);
  }
  w.h.Flag(9580) = 1 << 8 | 1 << 0;
  ASSERT_TRUE(w.Open(3, 0));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T704]", "p0 new", "p1 new"}));
  EXPECT_EQ(w.h.Flag(9580) & 2, 0);
  w.MoveTo(2);
  EXPECT_NE(w.h.Flag(9580) & 2, 0);
  EXPECT_EQ(w.h.Flag(9580) & (2 << 8), 0);
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T704]", "p0", "p1 new"}));
  // Cancel leaves the second one.
  w.Message(kMenu9MsgCancel);
  EXPECT_NE(w.h.Flag(9580) & (2 << 8), 0);
}

TEST(CampNotes, NextTabFromTheLastWrapsToTheFirstWithItsSound) {
  NotesWorld w;
  w.notes.Story(0, "day", "Day", false, false, {{700, "a"}});
  NotesTablesFixture::Record r;
  r.mode = 0;
  w.notes.AddRecord(r);
  w.h.Flag(700) = 1;
  CMenu9CampNoteRootNull* n = w.Open(7, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(w.Tabs(), (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(n->current, 1);
  const size_t before = w.Played(1004);
  w.Message(11);
  EXPECT_EQ(n->current, 0);
  EXPECT_EQ(n->contentWindow->activeTab, 0);
  EXPECT_EQ(w.Played(1004), before + 1);
}

TEST(CampNotes, APersonsReadStateFollowsTheSuccessorUnlessExact) {
  NotesWorld w;
  NotesTablesFixture::Person first, second;
  first.id = 1;
  first.link = 2;
  second.id = 2;
  second.link = 2;
  w.notes.AddPerson(first);
  w.notes.AddPerson(second);
  w.notes.Attach();
  w.h.Flag(9580) = 1 << (2 * 8 + 1);  // the successor's read bit
  EXPECT_TRUE(GetNoteEntry(0, false, 1));
  EXPECT_FALSE(GetNoteEntry(0, true, 1));
  EXPECT_FALSE(GetNoteEntry(0, false, 0));  // bit 0 always asks the person itself
  EXPECT_FALSE(GetNoteEntry(2, false, 1));  // out of range
}

TEST(CampNotes, HelpListsManualGroupsThenTipGroupsSortedByKey) {
  NotesWorld w;
  w.notes.Manual(3, 1, 0, "Moving", "hp_move");
  w.notes.Manual(4, 1, 700, "Hidden", "hp_hidden");  // its condition flag is clear
  w.notes.Tip(20, 2, 710, 5, "tp_late");
  w.notes.Tip(21, 2, 711, 1, "tp_early", "tp_back");
  w.notes.Tip(22, 2, 0, 0, "tp_never");  // no notes flag: never listed
  w.h.Flag(710) = w.h.Flag(711) = 1;
  w.h.Flag(9558) = 1 << 3;  // the manual entry was read
  ASSERT_TRUE(w.Open(6, -1));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[T733]", "Moving", "[T740]", "tp_early new", "tp_late new"}));
  const NoteCategory* c = w.Notes()->Current();
  EXPECT_EQ(c->entries[3].source, kNoteTipSourceBase + 21);
  EXPECT_EQ(c->entries[3].group, kNoteTipSourceBase + 2);
}

TEST(CampNotes, ItemsAreGroupedUnderTheirCategoryWithIcons) {
  NotesWorld w;
  w.items.Category(1, {7}, "Medicine");
  w.items.Category(0, {5}, "Tools");
  w.items.Item(12, 7, "Herb").flags = 2u;
  w.items.Item(10, 5, "Rope").flags = 2u;
  w.items.Item(11, 5, "Coded").flags = 2u | 4u;  // a content-pack item stays out
  w.items.Item(13, 9, "Loose").flags = 2u;       // a kind no category holds
  for (int32_t id : {10, 11, 13}) w.items.Obtain(id);
  w.items.Obtain(12, true);
  ASSERT_TRUE(w.Open(5, -1));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[Tools]", "Rope new", "[Medicine]", "Herb"}));
  EXPECT_TRUE(w.Notes()->Current()->entries[1].flags & kNoteIcon);
  // Leaving the rope marks it read in the item state bits.
  w.MoveTo(3);
  EXPECT_NE(w.h.scene()->save.obtainedA.bits[10 / 4] & (2u << (2 * (10 % 4))), 0u);
}

TEST(CampNotes, HostileTableValuesListNothingOutOfRange) {
  NotesWorld w;
  // Flag numbers past the flags, ids past the read bits, chapters and groups out of every
  // range, a successor chain that loops.
  w.notes.Story(77, "odd", "Odd", true, false, {{25000, "past"}, {700, "shown"}, {-3, "negative"}});
  NotesTablesFixture::Person loop1, loop2;
  loop1.id = 0x7FFFFFFF;
  loop1.link = 5;
  loop2.id = 5;
  loop2.link = 0x7FFFFFFF;
  loop1.group = loop2.group = -9;
  loop1.levelCount = 99;
  w.notes.AddPerson(loop1);
  w.notes.AddPerson(loop2);
  NotesTablesFixture::Quest q;
  q.stateFlag = 4340;
  q.stageA = 25000;
  q.type = 77;
  q.nameKey = -5;
  w.notes.AddQuest(q);
  w.notes.Manual(0x7FFFFFFF, 8, 0, "big", "");
  w.notes.Manual(-4, 99, 0, "lost", "");
  NotesTablesFixture::Record r;
  r.group = 9;
  w.notes.AddRecord(r);
  w.notes.Area("");
  w.notes.Monster(kMonster + 0xFF, "Last");
  w.h.scene()->monsterDefeats[0xFF] = 1;
  w.h.Flag(700) = 1;
  w.h.Flag(4340) = 2;
  w.h.Flag(9580 + 5 * 8 / 32) = 1 << (5 * 8 % 32);  // the looping successor is known
  CMenu9CampNoteRootNull* n = w.Open(0, -1);
  ASSERT_TRUE(n);
  EXPECT_EQ(w.Tabs(), (std::vector<int32_t>{0, 1, 3, 4, 6}));
  EXPECT_EQ(w.Rows(), (std::vector<std::string>{"[]", "odd"}));
  // Every tab's every row shows and is left without a fault.
  for (int32_t tab = 0; tab < n->categoryCount; ++tab) {
    w.Message(11);
    for (int32_t row = 0; row < n->Current()->entryCount; ++row) w.MoveTo(row);
    w.h.Frames(2);
  }
  EXPECT_FALSE(GetNoteEntry(0, true, 1));  // the id's bits lie past the read state
}

TEST(CampNotes, PointerActivityRegistersTheTabsAndTheVisibleRows) {
  NotesWorld w;
  w.notes.Story(0, "one", "One", false, false, {{700, "a"}});
  w.notes.Story(0, "two", "Two", false, false, {{700, "b"}});
  NotesTablesFixture::Record r;
  w.notes.AddRecord(r);
  w.h.Flag(700) = 1;
  ASSERT_TRUE(w.Open(0, -1));
  GetClickRegionRegistry().enabled = 1;  // the mouse option
  w.Message(kMenu9MsgPointer);
  const ClickRegionGroup& g = GetClickRegionRegistry().groups[7];
  size_t tabs = 0, rows = 0, enabledRows = 0;
  for (const auto& [id, item] : g.regions) {
    if (id.kind == 1) ++tabs;
    if (id.kind == 0) {
      ++rows;
      enabledRows += item.enabled;
    }
  }
  EXPECT_EQ(tabs, 2u);
  EXPECT_EQ(rows, 3u);         // the header and the two stories
  EXPECT_EQ(enabledRows, 2u);  // headers take no pointer
  EXPECT_TRUE(g.active);
  ResetClickRegionRegistry();
}

// ---- The content page --------------------------------------------------------------------------------

struct Page {
  explicit Page(NotesWorld& w) {
    w.notes.Attach();
    Menu9AppendChild(w.h.system()->layers[2], &page);
    page.JumpSize(1200.0f, 800.0f);
  }
  ~Page() {
    // A tree's sweep deletes its nodes; this page lives on the stack, so its one child goes here.
    if (CMenu9BaseNode* bar = page.scrollBar) {
      Menu9Unlink(bar);
      delete bar;
    }
    Menu9Unlink(&page);
  }
  std::vector<const NoteDrawCue*> Cues(int32_t kind) const {
    std::vector<const NoteDrawCue*> out;
    for (const NoteDrawCue* c = page.firstCue; c; c = c->next)
      if (c->kind == kind) out.push_back(c);
    return out;
  }
  bool HasText(int32_t kind, const char* text) const {
    for (const NoteDrawCue* c : Cues(kind))
      if (c->text && std::strcmp(c->text, text) == 0) return true;
    return false;
  }
  CMenu9CampNoteContentObj page;
};

TEST(CampNotesContent, TextLinesSplitAtEveryLineBreak) {
  NotesWorld w;
  Page p(w);
  struct Case {
    const char* text;
    int32_t made;
    std::vector<float> ys;  // cue y per line
  } cases[] = {
      {"one\n\ntwo", 2, {4 * 48.0f - 32.0f, 6 * 48.0f - 32.0f}},
      {"one\r\ntwo\\nthree", 3, {4 * 48.0f - 32.0f, 5 * 48.0f - 32.0f, 6 * 48.0f - 32.0f}},
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    p.page.ClearCues();
    EXPECT_EQ(p.page.AddTextLines(16.0f, 4 * 48.0f, c.text, nullptr, -1.0f, 0), c.made) << c.text;
    const auto cues = p.Cues(kNoteCueText);
    ASSERT_EQ(cues.size(), c.ys.size()) << c.text;
    for (size_t k = 0; k < cues.size(); ++k) EXPECT_EQ(cues[k]->y, c.ys[k]) << c.text;
  }
  EXPECT_EQ(p.page.AddTextLines(0.0f, 0.0f, nullptr, nullptr, -1.0f, 0), 0);
}

TEST(CampNotesContent, AFullBufferRefusesEachCueWithOneLineAndKeepsWhatFitted) {
  NotesWorld w;
  Page p(w);
  p.page.used = p.page.capacity - 2 * kNoteCueBytes;
  const std::string out = CaptureStdout([&] {
    for (int32_t k = 0; k < 4; ++k) p.page.AddRule(0.0f, 48.0f * static_cast<float>(k), 100.0f);
  });
  EXPECT_EQ(p.Cues(kNoteCueRule).size(), 2u);
  size_t lines = 0;
  for (size_t at = out.find("Menu9 Note DrawCue tarin!!"); at != std::string::npos;
       at = out.find("Menu9 Note DrawCue tarin!!", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST(CampNotesContent, ADoneQuestWithItsHideFlagShowsOnlyThePictureAndTheInfoRows) {
  NotesWorld w;
  NotesTablesFixture::Quest q;
  q.hideFlag = 620;
  q.nameKey = 5;
  q.descriptions = {"go north"};
  q.progress = {{700, "found it"}};
  w.notes.AddQuest(q);
  w.notes.Name(5, "north");
  w.h.Flag(4301) = 3;
  w.h.Flag(620) = 1;
  w.h.Flag(700) = 1;
  Page p(w);
  NoteEntry e;
  e.kind = kNoteQuests;
  e.source = 0;
  p.page.SetEntry(&e, true);
  EXPECT_FALSE(p.HasText(kNoteCueHeading, "T718"));
  EXPECT_FALSE(p.HasText(kNoteCueText, "go north"));
  EXPECT_TRUE(p.HasText(kNoteCueText, "north"));
  ASSERT_FALSE(p.Cues(kNoteCuePicture).empty());
  EXPECT_STREQ(p.Cues(kNoteCuePicture)[0]->pictureName, "visual/topic/quest/qs_north.itp");
  // Without the hide flag the description and the progress follow.
  w.h.Flag(620) = 0;
  p.page.SetEntry(&e, true);
  EXPECT_TRUE(p.HasText(kNoteCueHeading, "T718"));
  EXPECT_TRUE(p.HasText(kNoteCueText, "go north"));
  EXPECT_TRUE(p.HasText(kNoteCueHeading, "T719"));
}

TEST(CampNotesContent, ATipPageShowsItsBackgroundAndItsPictureUnlessLocked) {
  NotesWorld w;
  w.notes.Tip(21, 2, 711, 1, "tp_early", "tp_back");
  w.notes.Manual(3, 1, 0, "Moving", "hp_move");
  Page p(w);
  NoteEntry e;
  e.kind = kNoteHelp;
  e.source = kNoteTipSourceBase + 21;
  const auto pictures = [&p] {
    std::vector<std::string> names;
    for (const NoteDrawCue* c : p.Cues(kNoteCuePicture)) names.push_back(c->pictureName);
    return names;
  };
  p.page.SetEntry(&e, true);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"visual/tips/tp_back.itp", "visual/tips/tp_early.itp"}));
  e.flags = kNoteLocked;
  p.page.SetEntry(&e, true);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"visual/tips/tp_back.itp"}));
  // A manual page: its picture, and the page does not scroll.
  NoteEntry m;
  m.kind = kNoteHelp;
  m.source = 3;
  p.page.SetEntry(&m, true);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"visual/help/hp_move.itp"}));
  EXPECT_EQ(p.page.contentBottom, p.page.InnerHeight());
}

TEST(CampNotesContent, AMonsterPageShowsItsLevelAndStatsUnlessLocked) {
  NotesWorld w;
  w.notes.Monster(kMonster + 1, "Slime", "", true, "It wobbles.");
  std::vector<GrowthRow> rows(2);
  rows[0].key = 1;
  rows[1].key = 40;
  rows[1].defaultLevel = 7;
  rows[1].hpLow = rows[1].hpHigh = 120.0f;
  rows[1].atkLow = rows[1].atkHigh = 30.0f;
  rows[1].defLow = rows[1].defHigh = -5.0f;  // shown as 0
  rows[1].expA = rows[1].expB = 15.0f;
  rows[1].extra1 = 3.6f;
  w.h.game()->party->growth = GrowthTable{rows.data(), 2};
  StatusEntry status{};
  status.typeId = 40;
  {
    Page p(w);
    w.h.game()->notes->monsters[0].status = &status;
    const float h = std::floor((p.page.InnerWidth() - 528.0f) / 2.0f);
    for (const bool locked : {false, true}) {
      NoteEntry e;
      e.kind = kNoteMonsters;
      e.source = 0;
      e.flags = locked ? kNoteLocked : 0u;
      p.page.SetEntry(&e, true);
      std::vector<std::string> left, right;
      for (const NoteDrawCue* c : p.Cues(kNoteCueText)) {
        const std::string at = std::string(c->text) + "@" + std::to_string(static_cast<int32_t>(c->y + 32.0f) / 48);
        if (c->x == 694.0f) left.push_back(at);
        if (c->x == h + 694.0f) right.push_back(at);
        if (c->x == 694.0f || c->x == h + 694.0f) {
          EXPECT_EQ(c->alignment, 2);
        }
      }
      if (locked) {
        EXPECT_TRUE(left.empty() && right.empty());
        for (const NoteDrawCue* c = p.page.firstCue; c; c = c->next) EXPECT_EQ(c->kind, kNoteCueRule);
      } else {
        EXPECT_EQ(left, (std::vector<std::string>{"7@1", "15@2", "4@4"}));
        EXPECT_EQ(right, (std::vector<std::string>{"120@1", "30@2", "0@3"}));
        EXPECT_TRUE(p.HasText(kNoteCueText, "It wobbles."));
      }
    }
  }
  w.h.game()->party->growth = GrowthTable{};
}

TEST(CampNotesContent, AnItemCardShowsTheNameAndTheDescription) {
  NotesWorld w;
  ItemEntry& herb = w.items.Item(12, 7, "Herb");
  herb.text2 = "short line";
  herb.text3 = "A bitter leaf.\nMixed by herbalists.";
  Page p(w);
  NoteEntry e;
  e.kind = kNoteItems;
  e.source = 12;
  p.page.SetEntry(&e, true);
  std::vector<std::pair<std::string, float>> texts;
  for (const NoteDrawCue* c : p.Cues(kNoteCueText))
    if (c->x == 192.0f) texts.emplace_back(c->text, c->y + 32.0f);
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, float>>{
                       {"Herb", 48.0f}, {"A bitter leaf.", 96.0f}, {"Mixed by herbalists.", 144.0f}}));
  // The droppers' heading comes after the card's three rows.
  ASSERT_EQ(p.Cues(kNoteCueHeading).size(), 1u);
  EXPECT_FLOAT_EQ(p.Cues(kNoteCueHeading)[0]->y, 4.0f * 48.0f - 47.0f);
}

TEST(CampNotesContent, ScrollingKeepsToThePageAndFollowsTheRightStick) {
  NotesWorld w;
  Page p(w);
  w.h.Frames(1);
  PadState* pad = const_cast<PadState*>(Menu9PadBindings()->padState);
  ASSERT_TRUE(pad);
  pad->rightY = 127;
  p.page.AddTextLines(0.0f, 48.0f, "short", nullptr, -1.0f, 0);
  p.page.OnUpdate(1.0f);
  EXPECT_EQ(p.page.scroll, 0.0f);
  for (int32_t k = 0; k < 60; ++k) p.page.AddTextLines(0.0f, 48.0f * static_cast<float>(k + 2), "line", nullptr, -1.0f, 0);
  p.page.OnUpdate(2.0f);
  EXPECT_FLOAT_EQ(p.page.scroll, 0.3f * 127.0f * 2.0f);
  pad->rightY = -127;
  p.page.OnUpdate(100.0f);
  EXPECT_EQ(p.page.scroll, 0.0f);
  pad->rightY = 0;
}

TEST(CampNotesContent, TheSameEntryKeepsItsPageAndAnotherRebuildsFromTheTop) {
  NotesWorld w;
  NotesTablesFixture::Lines lines;
  for (int32_t k = 0; k < 40; ++k) lines.push_back({700, "line"});
  w.notes.Story(0, "a", "A", false, false, lines);
  w.notes.Story(0, "b", "B", false, false, {{700, "b"}});
  w.h.Flag(700) = 1;
  Page p(w);
  NoteEntry a, b;
  a.source = 0;
  b.source = 1;
  p.page.SetEntry(&a, false);
  p.page.SetScroll(200.0f);
  const NoteDrawCue* first = p.page.firstCue;
  NoteEntry again = a;
  p.page.SetEntry(&again, false);
  EXPECT_EQ(p.page.firstCue, first);
  EXPECT_EQ(p.page.scroll, 200.0f);
  p.page.SetEntry(&b, false);
  EXPECT_EQ(p.page.scroll, 0.0f);
  EXPECT_TRUE(p.HasText(kNoteCueText, "b"));
}

// ---- The records page ----------------------------------------------------------------------------------

struct RecordCase {
  const char* name;
  NotesTablesFixture::Record row;
  std::vector<std::pair<int32_t, int32_t>> flags;
  double playTime;
  std::vector<std::string> texts;  // the text cues, right to left then the label
  uint8_t stageBits = 0;           // the record of defence stage 4
};

TEST(CampNotesRecords, RowKindsFormatTheirCellsWithTheCheckedFormatter) {
  const auto row = [](int32_t kind, std::vector<std::string> texts, int32_t mode = 0, int32_t condition = 0) {
    NotesTablesFixture::Record r;
    r.kind = kind;
    r.mode = mode;
    r.condition = condition;
    for (size_t k = 0; k < texts.size() && k < 5; ++k) r.texts[k] = texts[k];
    return r;
  };
  const RecordCase cases[] = {
      {"play time 0", row(2, {"time", "", "", "%d:%d:%d"}), {}, 0.0, {"0:0:0", "time"}},
      {"play time capped", row(2, {"time", "", "", "%d:%d:%d"}), {}, 2.0e9, {"999:59:59", "time"}},
      {"rate 7 of 21", row(7, {"seals", "%d.%d", "%d", "%d"}), {{5301, 1}, {5302, 1}, {5303, 1}, {5304, 1},
                                                                {5305, 1}, {5306, 1}, {5307, 1}},
       0.0, {"21", "7", "33.3", "seals"}},
      {"counter", row(11, {"money", "", "", "%d G"}), {{9901, 1234}}, 0.0, {"1234 G", "money"}},
      {"a text format against a number", row(11, {"money", "", "", "%s"}), {{9901, 5}}, 0.0, {"%s", "money"}},
      {"too many conversions", row(12, {"x", "", "", "%d %d"}), {{754, 5}}, 0.0, {"%d %d", "x"}},
      {"area without totals", row(20, {"zone", "%d.%d", "%d%%", "%d%%"}), {}, 0.0, {"T1393", "T1393", "0.0", "T698"}},
      {"heading", row(1, {"Head", "A", "B"}), {}, 0.0, {}},
      {"mode 1 flag clear", row(11, {"hidden", "", "", "%d"}, 1, 700), {}, 0.0, {}},
      {"mode 1 flag set", row(11, {"shown", "", "", "%d"}, 1, 700), {{700, 1}}, 0.0, {"0", "shown"}},
      {"mode 2 kind 1 shows", row(1, {"Area"}, 2, 5), {}, 0.0, {}},
      {"mode 2 nameless", row(11, {"gone"}, 2, 5), {}, 0.0, {}},
      {"mode 3 not cleared", row(11, {"stage", "", "", "%d"}, 3, 4), {}, 0.0, {}},
      {"unknown mode", row(11, {"never"}, 7), {}, 0.0, {}},
      {"cleared stage and its rank", row(30, {"%s!", "", "", "%s"}, 3, 4), {}, 0.0, {"T758", "!"}, 0x12},
      {"stage rank out of range", row(30, {"%s!", "", "", "%s"}, 3, 4), {}, 0.0, {"T756", "!"}, 0x1F},
  };
  for (const RecordCase& c : cases) {
    NotesWorld w;
    for (const auto& [flag, value] : c.flags) w.h.Flag(flag) = value;
    w.h.scene()->save.totalPlayTime = c.playTime;
    if (c.stageBits) w.h.scene()->services.stageRecords[0] = InterceptStageRecord{4, c.stageBits, 0, 0, 0, 0};
    w.notes.AddRecord(c.row);
    Page p(w);
    std::string out = CaptureStdout([&] { p.page.AddRecordRow(48.0f, 800.0f, w.h.game()->notes->records[0]); });
    std::vector<std::string> texts;
    for (const NoteDrawCue* cue : p.Cues(kNoteCueText)) texts.push_back(cue->text);
    EXPECT_EQ(texts, c.texts) << c.name;
    if (std::string(c.name) == "heading") {
      EXPECT_EQ(p.Cues(kNoteCueHeading).size(), 3u);
    }
    if (std::string(c.name) == "a text format against a number") {
      EXPECT_NE(out.find("%s"), std::string::npos) << "the refused format is logged";
    }
  }
}

TEST(CampNotesRecords, RateCellsAndRowVisibility) {
  NotesWorld w;
  Page p(w);
  RecordCells cells{{"", "%d.%d", "%d", "%d", ""}, {0, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, 0};
  p.page.RateCells(&cells, 1, 3);
  EXPECT_STREQ(cells.texts[1], "33.3");
  EXPECT_STREQ(cells.texts[2], "1");
  EXPECT_STREQ(cells.texts[3], "3");
  RecordCells none{{"", "%d.%d", "%d", "%d", ""}, {0, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, 0};
  p.page.RateCells(&none, 5, 0);
  EXPECT_STREQ(none.texts[1], "0.0");
  // A cleared defence stage shows its mode-3 row.
  RecordEntry stage{};
  stage.value3 = 3;
  stage.values[0] = 4;
  EXPECT_FALSE(RecordRowVisible(stage, false));
  w.h.scene()->services.stageRecords[0] = InterceptStageRecord{4, 0x10, 0, 0, 0, 0};
  EXPECT_TRUE(RecordRowVisible(stage, false));
}

TEST(CampNotesRecords, GroupOnePlacesTheRightmostCellNinetySixPixelsFurther) {
  NotesWorld w;
  for (int32_t g = 0; g < 2; ++g) {
    NotesTablesFixture::Record r;
    r.group = g;
    r.kind = 0;  // no statistic: the raw texts
    r.texts[0] = "label";
    r.texts[4] = "right";
    w.notes.AddRecord(r);
  }
  Page p(w);
  float x[2] = {};
  for (int32_t g = 0; g < 2; ++g) {
    NoteEntry e;
    e.kind = kNoteRecords;
    e.source = g;
    p.page.SetEntry(&e, true);
    for (const NoteDrawCue* c : p.Cues(kNoteCueText))
      if (std::strcmp(c->text, "right") == 0) x[g] = c->x;
  }
  EXPECT_EQ(x[1] - x[0], 96.0f);
}

// One area (5) with its whole-area page, its treasure total, two sub-areas and a partly explored
// map; area 526 with sub-areas 0, 1, 18 and 19, whose sets count only from 1 to 18.
struct AreaWorld {
  explicit AreaWorld(NotesWorld& w) : w(w), areas(w.h.game()) {
    areas.Page(5, 0, 300, 301, 820);
    areas.Page(5, 1, 999);  // a sub-area's page does not name the area
    areas.Info(5, 4);
    areas.SubArea(5, 2, {901, 902, 903}, {904, 905});
    areas.Name(300, "Meadow");
    areas.Name(301, "Meadow at dusk");
    areas.Name(2, "North field");
    areas.Explored(5, 1, 4);
    areas.Page(526, 0, 302);
    areas.Name(302, "Ruins");
    areas.Explored(526, 2, 2);
    for (int32_t sub : {0, 1, 18, 19}) areas.SubArea(526, sub, {}, {910 + sub, 950 + sub});
    areas.Attach();
    // The harness's scene never went through its start, where the marker lock is made.
    CRWLock::Init(&w.h.scene()->markerLock);
    SceneMapMarker* m = w.h.scene()->save.markers;
    m[0].kind = 27, m[0].mapNumber = 5;
    m[1].kind = 27, m[1].mapNumber = 5;
    m[2].kind = 27, m[2].mapNumber = 6;  // another area's
    m[3].kind = 3, m[3].mapNumber = 5;   // another kind
  }
  ~AreaWorld() { CRWLock::Release(&w.h.scene()->markerLock); }
  NotesWorld& w;
  NotesAreasFixture areas;
};

TEST(CampNotesRecords, AreaStatisticsCountTheAreasTablesAndFlags) {
  struct Case {
    const char* name;
    int32_t area, sub;
    std::vector<std::pair<int32_t, int32_t>> flags;
    float rate;
    const char* areaName;
    int32_t found, foundTotal, set, setTotal, scriptCount, scriptTotal;
  } cases[] = {
      {"whole area", 5, -1, {}, 0.25f, "Meadow", 2, 4, 0, 0, 0, 0},
      {"whole area under its other name", 5, -1, {{820, 1}}, 0.25f, "Meadow at dusk", 2, 4, 0, 0, 0, 0},
      // Found counts flags with a bit of 0x300000; set counts non-zero flags.
      {"sub-area", 5, 2, {{901, 0x100000}, {902, 0x0FFFFF}, {903, 0x200000}, {905, 7}}, 0.0f, "North field", 2, 3, 1, 2,
       0, 0},
      {"sub-area not in the table", 5, 3, {}, 0.0f, nullptr, 0, 0, 0, 0, 0, 0},
      {"sets of sub-areas 1 to 18 only", 526, -1, {{911, 1}, {951, 1}, {928, 1}, {910, 1}, {929, 1}, {5101, 1}}, 1.0f,
       "Ruins", 0, 0, 3, 4, 1, 44},
      {"no area", 0, -1, {}, -1.0f, nullptr, 0, 0, 0, 0, 0, 0},
      {"an area never reached", 7, -1, {}, -1.0f, nullptr, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    NotesWorld w;
    AreaWorld a(w);
    for (const auto& [flag, value] : c.flags) w.h.Flag(flag) = value;
    AreaNoteStats s;
    EXPECT_FLOAT_EQ(GetAreaNoteStats(c.area, c.sub, &s), c.rate) << c.name;
    EXPECT_FLOAT_EQ(GetAreaNoteStats(c.area, c.sub, nullptr), c.rate) << c.name;
    EXPECT_EQ(s.rateMissing, c.rate < 0.0f ? 1 : 0) << c.name;
    EXPECT_STREQ(s.name, c.areaName) << c.name;
    EXPECT_EQ(s.hasName, c.areaName ? 1 : 0) << c.name;
    EXPECT_EQ(s.found, c.found) << c.name;
    EXPECT_EQ(s.foundTotal, c.foundTotal) << c.name;
    EXPECT_EQ(s.set, c.set) << c.name;
    EXPECT_EQ(s.setTotal, c.setTotal) << c.name;
    EXPECT_EQ(s.scriptCount, c.scriptCount) << c.name;
    EXPECT_EQ(s.scriptTotal, c.scriptTotal) << c.name;
  }
}

TEST(CampNotesRecords, AnAreaRowShowsItsNameRateAndShares) {
  NotesWorld w;
  AreaWorld a(w);
  NotesTablesFixture::Record whole;
  whole.kind = 20;
  whole.mode = 2;
  whole.condition = 5;
  whole.second = -1;
  whole.texts[1] = "%d.%d%%";
  whole.texts[2] = "%d%%";
  whole.texts[3] = "%d";  // no sets in this area
  w.notes.AddRecord(whole);
  NotesTablesFixture::Record sub = whole;
  sub.second = 3;  // no such sub-area: no name, and the row is not shown
  w.notes.AddRecord(sub);
  Page p(w);
  EXPECT_TRUE(p.page.AddRecordRow(48.0f, 800.0f, w.h.game()->notes->records[0]));
  std::vector<std::string> texts;
  for (const NoteDrawCue* cue : p.Cues(kNoteCueText)) texts.push_back(cue->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"T1393", "50%", "25.0%", "Meadow"}));
  EXPECT_FALSE(p.page.AddRecordRow(96.0f, 800.0f, w.h.game()->notes->records[1]));
  // The collector asks for a rate instead: the sub-area of a reached area counts.
  EXPECT_TRUE(RecordRowVisible(w.h.game()->notes->records[1], true));
}

TEST(CampNotesRecords, PlayTimeIsWholeFramesBetweenOneFrameAndTheCap) {
  struct Case {
    double frames;
    int32_t h, m, s;
  } cases[] = {{0.0, 0, 0, 0}, {-5.0, 0, 0, 0}, {108000.0 + 1800.0 + 30.0, 1, 1, 1}, {1.0e12, 999, 59, 59}};
  for (const Case& c : cases) {
    int32_t h = -1, m = -1, s = -1;
    NotePlayTimeParts(c.frames, &h, &m, &s);
    EXPECT_EQ(h, c.h) << c.frames;
    EXPECT_EQ(m, c.m) << c.frames;
    EXPECT_EQ(s, c.s) << c.frames;
  }
}

// ---- Pictures ---------------------------------------------------------------------------------------------

TEST(CampNotesPictures, PersonPageDrawList) {
  NotesWorld w;
  NotesTablesFixture::Person p;
  p.id = 0;
  p.display = "Mira";
  p.nameKey = 3;
  p.levelCount = 3;
  p.levelKey = 0;
  p.profile = "Keeps the inn.\nKnows every road.";
  p.episodes = {{"The lost key", "She found it in the well."}, {"The storm", "The roof held."}};
  w.notes.AddPerson(p);
  w.notes.Name(3, "mira");
  w.h.Flag(9580) = 1 | 1 << 2;  // known, the first episode unlocked
  w.h.canvas().defaultTexture = 9;  // the plain white texture the rules are drawn with
  ASSERT_TRUE(w.Open(3, 0, false, 30));
  EXPECT_TRUE(Menu9Harness::Golden("camp_notes_person_page", Menu9DrawCalls(w.h.canvas())));
}

TEST(CampNotesPictures, RecordsPageDrawList) {
  NotesWorld w;
  const auto add = [&w](int32_t kind, std::vector<std::string> texts) {
    NotesTablesFixture::Record r;
    r.kind = kind;
    for (size_t k = 0; k < texts.size(); ++k) r.texts[k] = texts[k];
    w.notes.AddRecord(r);
  };
  add(1, {"Journey", "", "", "Total"});
  add(2, {"Play time", "", "", "%d:%02d:%02d"});
  add(7, {"Seals", "%d.%d%%", "%d", "%d"});
  add(11, {"Money earned", "", "", "%d G"});
  w.h.scene()->save.totalPlayTime = 30.0 * 3725.0;
  w.h.Flag(5301) = 1;
  w.h.Flag(9901) = 4200;
  w.h.canvas().defaultTexture = 9;
  ASSERT_TRUE(w.Open(7, 0, false, 30));
  EXPECT_TRUE(Menu9Harness::Golden("camp_notes_records_page", Menu9DrawCalls(w.h.canvas())));
}

}  // namespace
}  // namespace camp_notes_test
