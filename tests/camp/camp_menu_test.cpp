// The camp menu through the menu harness: its opening and closing on the main page, the
// callers' pages and requests, the main page's rows and their rules, the support members, the
// busts and their status panels, the formation page and the common panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_formation.h"
#include "camp/camp_install.h"
#include "camp/camp_main_page.h"
#include "camp/camp_panels.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "libmisc/format.h"
#include "effect/effect_api.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "game/field_control.h"
#include "game/member_records.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "game/menu_commands.h"
#include "menu9/dialogs.h"
#include "menu9/help_balloons.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_install.h"
#include "render/draw2d/ui_layout.h"
#include "sound/sound.h"
#include "support/balance_rows.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/sound_trace.h"

namespace camp_menu_test {
namespace {

constexpr int32_t kDecide = 100;
constexpr int32_t kCancel = 101;

// A party of n members (character ids 1..n, members 0..n-1): the first `attack` in the party
// list (the first of them the leader), the rest support members; every member standing.
struct CampFixture {
  explicit CampFixture(int32_t members = 3, int32_t attack = 3) {
    ResetCampArea();
    CampRegisterScreen();
    SetParty(members, attack);
    h.scene()->save.money = 1234;
    h.Flag(597) = 3;  // the party list's size
  }
  ~CampFixture() { ResetCampArea(); }

  void SetParty(int32_t members, int32_t attack) {
    GameScene* s = h.scene();
    for (int32_t k = 0; k < kPartyFormationSlots; ++k) s->roster.formation[k] = k < members ? k + 1 : 0;
    for (int32_t k = 0; k < kPartyOrderSlots; ++k) s->save.partyOrder.member[k] = k < attack ? k : -1;
    for (int32_t m = 0; m < members; ++m) {
      s->save.memberState[m] = m < attack ? (m == 0 ? 2 : 1) : 5;
      if (m >= attack && m <= 5) s->save.memberState[m + 10] = 5;  // the other form stays out too
      s->save.levelStatus[m].hp = 100.0f;
      s->save.levelStatus[m].maxHp = 100.0f;
      s->save.levelStatus[m].level = 1;
      h.Flag(kJoinFlagBase + m) = 1;
    }
  }

  CMenu9CampMainNull* Open(int32_t page = 0, const CampMenuRequest* request = nullptr, int32_t frames = 10) {
    handle = Menu9OpenCampMenu(h.system(), page, request);
    entry = Menu9ScreenByHandle(h.system(), handle);
    if (!entry || !entry->node) return nullptr;
    h.Frames(frames);
    return Root();
  }
  CMenu9CampMainNull* Root() const {
    return entry && entry->node ? static_cast<CMenu9CampMainNull*>(entry->node) : nullptr;
  }
  // Frames until the root is swept (at most n).
  void RunUntilGone(int32_t n = 40) {
    for (int32_t i = 0; i < n && entry->node; ++i) h.Frame();
  }
  std::vector<int32_t> Played() const { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
  size_t Count(int32_t number) const {
    size_t n = 0;
    for (int32_t s : Played()) n += s == number ? 1 : 0;
    return n;
  }

  Menu9Harness h;
  SoundTraceEngine sound;
  ScopedBalanceRows balance;
  Menu9ScreenHandle handle = 0;
  Menu9ScreenEntry* entry = nullptr;
};

// Watches the messages the root gets from the main list.
struct MessageTap : Menu9ProbeNode {
  MessageTap() : Menu9ProbeNode("tap") {}
};


// ---- The demo data --------------------------------------------------------------------------

// The demo's literal texts placed as the game places them at start-up; the area's own array is
// put back afterwards.
class DemoTexts {
 public:
  DemoTexts() {
    const char** texts = GetLibmiscArea().literalTexts;
    saved_.assign(texts, texts + kLiteralTextCount);
    for (int32_t i = 0; i < kLiteralTextCount; ++i) texts[i] = "";
    const std::string demo = VELMARCH_DEMO_DIR;
    loaded_ = FillLiteralTexts((demo + "/inc/enum_rl.h").c_str(), (demo + "/system/lit_rtxt.csv").c_str(), texts,
                               kLiteralTextCount, &kept_);
  }
  ~DemoTexts() {
    std::copy(saved_.begin(), saved_.end(), GetLibmiscArea().literalTexts);
    LiteralTextTableFree(&kept_);
  }
  bool loaded() const { return loaded_; }

 private:
  std::vector<const char*> saved_;
  LiteralTextTable kept_{};
  bool loaded_ = false;
};

// Every literal text the camp menu and the widgets it uses draw is worded in the demo table:
// the captions of every page, every help kind's lines (each taking its button codes), the
// pop-up kinds, and the labels drawn straight from their numbers.
TEST(CampDemoData, EveryDrawnLiteralTextIsWorded) {
  CampFixture f;
  DemoTexts demo;
  ASSERT_TRUE(demo.loaded());
  for (int32_t page = 0; page <= 8; ++page)
    for (int32_t sub = 0; sub <= 2; ++sub) {
      const char* caption = CampCaptionText(page, sub);
      EXPECT_TRUE(caption && caption[0]) << "page " << page << " sub-mode " << sub;
    }
  char text[kMenu9DialogQuestionBytes];
  for (int32_t kind = 1; kind <= 3; ++kind) {
    Menu9PopupTextOfKind(text, kind);
    EXPECT_NE(text[0], '\0') << "pop-up kind " << kind;
  }
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->helpRoot, nullptr);
  // Every line shown is the data text with its button codes in place: a conversion left over
  // means the text and the codes disagree.
  for (int32_t kind = 0; kind <= 15; ++kind)
    for (int32_t flags = 0; flags <= 3; ++flags) {
      root->SetHelp(kind, flags);
      for (int32_t i = 0; i < root->helpRoot->textCount; ++i) {
        const std::string line = root->helpRoot->texts[i];
        EXPECT_FALSE(line.empty()) << "help kind " << kind << " line " << i;
        EXPECT_EQ(line.find('%'), std::string::npos) << "help kind " << kind << ": " << line;
        EXPECT_NE(line.find('B'), std::string::npos) << "help kind " << kind << ": " << line;
      }
    }
  // Help lines only some party states show, and the texts drawn from their numbers: the
  // busts' and bars' labels, the guest heading, the money unit, the lock and save refusals,
  // the yes/no words and the balloons' formats.
  const int32_t drawn[] = {1178, 1179, 1180, 1181, 1182, 1183, 1184, 1185, 1188, 1189, 1190,
                           675,  676,  677,  678,  679,  681,  682,  686,  687,
                           1217, 1218, 1326, 777,  kMenu9TextYes, kMenu9TextNo,
                           kMenu9TextPositiveNumber, kMenu9TextNegativeNumber};
  for (int32_t n : drawn) {
    const char* t = LiteralText(n);
    EXPECT_TRUE(t && t[0]) << "T" << n;
  }
  // The balloons' formats take one number.
  EXPECT_NE(std::string(LiteralText(kMenu9TextPositiveNumber)).find("%d"), std::string::npos);
  EXPECT_NE(std::string(LiteralText(kMenu9TextNegativeNumber)).find("%d"), std::string::npos);
  // The system page's and its screens' rows: every label and every value's text and help.
  for (int32_t p = 0; p < kOptionPages; ++p) {
    OptionPage page;
    OptionPage::Build(&page, p);
    for (int32_t i = 0; i < page.rowCount; ++i) {
      const OptionRow& r = page.rows[i];
      EXPECT_TRUE(r.label && r.label[0]) << "option channel " << r.channel;
      for (int32_t v = 0; v < r.valueCount && r.channel != kOptResolution; ++v)
        EXPECT_TRUE(r.values[v].help && r.values[v].help[0]) << "option channel " << r.channel << " value " << v;
    }
    page.Free();
  }
  KeyConfigBook book;
  book.Build();
  for (int32_t p = 0; p < book.pageCount; ++p)
    for (int32_t i = 0; i < book.pages[p].rowCount; ++i) {
      const KeyConfigRow& r = book.pages[p].rows[i];
      EXPECT_TRUE(r.label && r.label[0]) << "key channel " << r.channel;
      EXPECT_TRUE(r.kind == 0 || (r.help && r.help[0])) << "key channel " << r.channel;
    }
  book.Free();
  for (int32_t n : {762, 763, 764, 766, 767, 768, 769, 770, 1238, 1239, 778, 779, 780, 782, 784, 785, 786, 793, 771, 772,
                    773, 1177, 1220, 1221, 1222, 1223, 1224, 1225}) {
    const char* t = LiteralText(n);
    EXPECT_TRUE(t && t[0]) << "T" << n;
  }
  // The resolution's help takes the mode's name and the apply button.
  char help[256];
  EXPECT_TRUE(CheckedFormat(help, sizeof help, LiteralText(1412), {"1280x720@60", 75}));
}

}  // namespace

// The typical road: open on the main page, two downs, the formation page and back, cancel.
TEST(CampRoot, OpensMovesSwitchesToTheFormationAndClosesWithItsSounds) {
  CampFixture f;
  const int32_t limitBefore = EffectBridge::StartLimit();
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->classId, 41);
  EXPECT_EQ(EffectBridge::StartLimit(), 0) << "no field effect starts under the menu";
  EXPECT_EQ(GetUiLayout()->menuFlag, 1);
  ASSERT_NE(root->mainList, nullptr);
  int32_t rows = 0;
  for (auto* row : root->mainList->rows) rows += row ? 1 : 0;
  EXPECT_EQ(rows, 8);
  EXPECT_NE(root->background, nullptr);
  EXPECT_NE(root->caption, nullptr);
  EXPECT_NE(root->moneyPanel, nullptr);
  EXPECT_NE(root->foodPanel, nullptr);
  EXPECT_NE(root->supportPanel, nullptr);
  ASSERT_NE(root->formation, nullptr);
  EXPECT_EQ(root->formation->bustCount, 3);
  EXPECT_EQ(root->currentPage, 0);

  // Messages 1 {1, 0} and {2, 1}, each with the cursor sound.
  MessageTap tap;
  root->mainList->listener = &tap;
  f.h.Frame(MenuDown());
  f.h.Frame();
  f.h.Frame(MenuDown());
  f.h.Frame();
  ASSERT_EQ(tap.messages.size(), 2u);
  EXPECT_EQ(tap.messages[0].code, 1);
  EXPECT_EQ(tap.messages[0].payload.values[0], 1);
  EXPECT_EQ(tap.messages[0].payload.values[1], 0);
  EXPECT_EQ(tap.messages[1].payload.values[0], 2);
  EXPECT_EQ(tap.messages[1].payload.values[1], 1);
  for (const auto& m : tap.messages) root->OnMessage(root->mainList, m.code, m.payload);
  root->mainList->listener = root;
  EXPECT_EQ(f.Count(1001), 2u);

  // Row 4: the formation page; cancel comes back with 1007 to the row that was left.
  const int32_t old = root->mainList->cursor;
  root->mainList->cursor = 4;
  root->mainList->OnCursorMoved(4, old);
  f.h.Frame(MenuAct(kDecide));
  f.h.Frames(3);
  EXPECT_EQ(root->currentPage, 5);
  EXPECT_EQ(root->mainList, nullptr);
  EXPECT_EQ(root->formation->formationLayout, 1);
  f.h.Frame(MenuAct(kCancel));
  f.h.Frames(3);
  EXPECT_EQ(root->currentPage, 0);
  EXPECT_EQ(f.Count(1007), 1u);
  ASSERT_NE(root->mainList, nullptr);
  EXPECT_EQ(root->mainList->cursor, 4);

  // Cancel on the main page: result 0, 1000, swept; the flag and the limit come back.
  f.h.Frames(8);
  f.h.Frame(MenuAct(kCancel));
  EXPECT_EQ(f.Count(1000), 1u);
  f.RunUntilGone();
  EXPECT_EQ(f.entry->node, nullptr);
  EXPECT_EQ(f.entry->resultCode, 0);
  EXPECT_EQ(GetUiLayout()->menuFlag, 0);
  EXPECT_EQ(EffectBridge::StartLimit(), limitBefore);

  // The memory survives the close with the main row reset; a reopening starts on row 0.
  int32_t mainRow = -1;
  std::memcpy(&mainRow, f.h.system()->campMemory + 4 * kCampMainRow, sizeof mainRow);
  EXPECT_EQ(mainRow, 0);
  CMenu9CampMainNull* again = f.Open();
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->mainList, nullptr);
  EXPECT_EQ(again->mainList->cursor, 0);
}

// The game's openers reach the root; the title's settings (page 8, not built yet) get no menu
// and keep their notice.
TEST(CampInstall, TheScenesOpenersAndThePoll) {
  CampFixture f;
  const SceneHooks savedScene = GetSceneHooks();
  const FieldControlHooks savedField = GetFieldControlHooks();
  const auto savedPoll = GetSceneTickHooks().campCloseCode;
  InstallCampHooks();
  GameScene* scene = f.h.scene();
  // Page 7 has no entry in the page table: the opener refuses it.
  EXPECT_EQ(GetSceneHooks().openCampMenu(scene, 7, 0), nullptr);
  scene->save.bag.count[581] = 1;
  scene->menuHandle = GetSceneHooks().openCampMenu(scene, 0, 6);  // the map menu's return
  ASSERT_NE(scene->menuHandle, nullptr);
  f.entry = Menu9ScreenByHandle(f.h.system(), Menu9SlotToHandle(scene->menuHandle));
  f.h.Frames(10);
  ASSERT_NE(f.Root(), nullptr);
  EXPECT_EQ(f.Root()->mainList->cursor, 6);
  EXPECT_EQ(GetSceneTickHooks().campCloseCode(scene), -1);
  f.Root()->EndMenu(kCampWarp);
  f.RunUntilGone();
  EXPECT_EQ(GetSceneTickHooks().campCloseCode(scene), 5);
  scene->menuHandle = GetFieldControlHooks().openCampMenu(scene, 0);
  EXPECT_NE(scene->menuHandle, nullptr);
  GetSceneHooks() = savedScene;
  GetFieldControlHooks() = savedField;
  GetSceneTickHooks().campCloseCode = savedPoll;
}

// The callers' start pages and requests.
TEST(CampRoot, CallersPagesAndRequests) {
  {
    // The warp request puts the cursor on row 6.
    CampFixture f;
    f.h.scene()->save.bag.count[581] = 1;
    const CampMenuRequest warpRow{{6, 0, -1, -1}, 0};
    CMenu9CampMainNull* root = f.Open(0, &warpRow);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->mainList, nullptr);
    EXPECT_EQ(root->mainList->cursor, 6);
    // A request row outside 0-7 keeps cursor 0.
  }
  {
    CampFixture f;
    const CampMenuRequest odd{{9, 0, -1, -1}, 0};
    CMenu9CampMainNull* root = f.Open(0, &odd);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mainList->cursor, 0);
  }
  {
    // Pages not built yet are not offered: the opener answers null and opens nothing.
    CampFixture f;
    for (int32_t page : {1, 2, 3, 4, 6, 7, 8}) {
      EXPECT_EQ(CampOpenMenu(f.h.scene(), page, nullptr), nullptr) << page;
    }
    EXPECT_EQ(f.h.system()->layers[2]->firstChild, nullptr);
  }
  {
    // A menu opened on another page ends when that page goes back: result 0, no main page.
    CampFixture f;
    GetCampArea().items.build = [](CMenu9CampMainNull*, bool, const Menu9CampOpenRequest&) {};
    CMenu9CampMainNull* root = f.Open(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->currentPage, 1);
    EXPECT_FALSE(root->SwitchPage(0, true, nullptr));
    f.RunUntilGone();
    EXPECT_EQ(f.entry->node, nullptr);
    EXPECT_EQ(f.entry->resultCode, 0);
  }
  {
    // The quest-board request: notes page, no caption, no opening effect.
    CampFixture f;
    GetCampArea().notes.build = [](CMenu9CampMainNull*, bool, const Menu9CampOpenRequest&) {};
    f.h.canvas().Clear();
    const CampMenuRequest board{{-1, 0, 2, -1}, 1};
    CMenu9CampMainNull* root = f.Open(6, &board, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->caption, nullptr);
    EXPECT_EQ(root->request.notesOnly, 1);
    EXPECT_TRUE(f.h.canvas().effects.empty());
    EXPECT_EQ(root->designs[0], nullptr);
  }
}

// The opening effect comes from the balance row; a value that names no effect gives effect 0.
TEST(CampRoot, OpeningEffectFromTheBalanceRow) {
  for (float id : {12.0f, -3.0f, 1e12f}) {
    CampFixture f;
    f.balance.Set(static_cast<int32_t>(BalanceRowId::MENU9_CAMP_EFX_BG), {id, 10.0f, -20.0f, 1.5f});
    f.h.canvas().Clear();
    ASSERT_NE(f.Open(0, nullptr, 0), nullptr);
    ASSERT_EQ(f.h.canvas().effects.size(), 1u) << id;
    const auto& e = f.h.canvas().effects[0];
    EXPECT_EQ(e.id, id == 12.0f ? 12u : 0u);
    EXPECT_FLOAT_EQ(e.position.x, 10.0f);
    EXPECT_FLOAT_EQ(e.position.y, 20.0f);
  }
}

// Choosing a row of a page not built refuses with 1005 and stays; the warp row ends with 5
// and keeps the background, which the next menu reuses without a new capture.
TEST(CampMainPage, UnbuiltPagesRefuseAndTheWarpKeepsTheBackground) {
  CampFixture f;
  f.h.scene()->save.bag.count[581] = 1;
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->mainList->rows[6]->enabled);
  root->OnMessage(root->mainList, kMenu9MsgDecide, {});
  EXPECT_EQ(f.Played().back(), 1005);
  EXPECT_EQ(root->currentPage, 0);
  root->mainList->cursor = 6;
  CMenu9CampBgObj* bg = root->background;
  ASSERT_NE(bg, nullptr);
  bg->captureSlot = 77;  // as if a frame had been taken
  root->OnMessage(root->mainList, kMenu9MsgDecide, {});
  EXPECT_EQ(f.Played().back(), 999);
  f.RunUntilGone();
  EXPECT_EQ(f.entry->resultCode, 5);
  CMenu9BaseNode* parking = f.h.system()->layers[kMenu9ParkingLayer];
  EXPECT_EQ(Menu9FindByClassId(parking->firstChild, kCampClassBg, 0, 7, 1), bg);
  CMenu9CampMainNull* again = f.Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->background, bg);
  EXPECT_EQ(bg->captureSlot, 77);
  EXPECT_EQ(bg->keep, 0);
  bg->captureSlot = -1;
}

// The row enable table over the flags.
TEST(CampMainPage, RowEnableTable) {
  struct Case {
    int32_t row;
    std::vector<std::pair<int32_t, int32_t>> flags;
    std::vector<int32_t> items;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {0, {}, {}, true},           {0, {{537, 1}}, {}, false},
      {1, {{669, 1}}, {}, false},  {2, {{512, 1}}, {}, false},
      {2, {{512, 1}, {718, 1}}, {}, true},
      {3, {}, {}, true},           {3, {{549, -1}}, {}, false},
      {4, {}, {}, true},           {4, {{664, 1}}, {}, false},
      {5, {}, {}, false},          {5, {}, {580}, true},
      {5, {{519, 1}}, {}, true},   {5, {{519, 1}, {592, 1}}, {}, false},
      {6, {}, {}, false},          {6, {}, {579}, true},
      {6, {{716, 1}}, {581}, false},
      {7, {}, {}, true},           {7, {{536, 1}}, {}, false},
      {-1, {}, {}, false},         {8, {}, {}, false},
      {9, {}, {}, true},
  };
  for (const Case& c : cases) {
    CampFixture f;
    for (auto [flag, value] : c.flags) f.h.Flag(flag) = value;
    for (int32_t item : c.items) f.h.scene()->save.bag.count[item] = 1;
    EXPECT_EQ(CampMainRowEnabled(c.row), c.enabled) << "row " << c.row;
  }
  // One member alone cannot change the formation.
  CampFixture solo(1, 1);
  EXPECT_FALSE(CampMainRowEnabled(4));
}

// With flag 726 the bonus row is missing and the rows below move up a place.
TEST(CampMainPage, Flag726DropsRowThreeAndMovesTheRestUp) {
  CampFixture f;
  f.h.Flag(726) = 1;
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  CMenu9CampMainMenuRootObj* list = root->mainList;
  EXPECT_EQ(list->rows[3], nullptr);
  EXPECT_TRUE(list->IsRowDisabled(3));
  const float homeY[8] = {0, 100, 200, 0, 300, 400, 500, 600};
  const float homeX[8] = {44, 0, 44, 0, 0, 44, 0, 44};
  for (int32_t id : {0, 1, 2, 4, 5, 6, 7}) {
    ASSERT_NE(list->rows[id], nullptr);
    EXPECT_EQ(list->rows[id]->homeY, homeY[id]) << id;
    EXPECT_EQ(list->rows[id]->homeX, homeX[id]) << id;
    EXPECT_EQ(list->rows[id]->labelOffset, homeX[id] == 0.0f ? 44.0f : 0.0f) << id;
  }
}

// The cancel lock keeps the menu open with 1872 and the lock's message until its goal is met.
TEST(CampMainPage, CancelLockAndRefusedQuickSave) {
  CampFixture f;
  f.h.Flag(715) = 3;
  f.h.Flag(549) = 0;
  for (int32_t& slot : f.h.scene()->party.bonusItems) slot = -1;
  f.h.scene()->party.bonusItems[1] = 7;  // outside the one slot the clamp leaves
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  root->OnMessage(root->mainList, kMenu9MsgCancel, {});
  EXPECT_EQ(f.Played().back(), 1872);
  ASSERT_NE(root->messagePopup, nullptr);
  EXPECT_STREQ(static_cast<CMenu9PopupMessageNull*>(root->messagePopup)->message, "T1326");
  EXPECT_NE(f.entry->node, nullptr);
  f.h.scene()->party.bonusItems[0] = 7;
  root->OnMessage(root->mainList, kMenu9MsgCancel, {});
  EXPECT_EQ(f.Played().back(), 1000);

  // A quick save refused: T777 only when flag 593 is the reason.
  CampFixture g;
  CMenu9CampMainNull* r = g.Open();
  ASSERT_NE(r, nullptr);
  g.h.Flag(503) = 1;
  r->OnMessage(r->mainList, 8, {});
  EXPECT_EQ(g.Played().back(), 1005);
  EXPECT_EQ(r->messagePopup, nullptr);
  g.h.Flag(593) = 1;
  r->OnMessage(r->mainList, 8, {});
  EXPECT_EQ(g.Played().back(), 1005);
  ASSERT_NE(r->messagePopup, nullptr);
  EXPECT_STREQ(static_cast<CMenu9PopupMessageNull*>(r->messagePopup)->message, "T777");
}

// The shortcuts open the formation page on the last or the first member; blocked, they show
// the kind-3 pop-up.
TEST(CampMainPage, FormationShortcuts) {
  for (int32_t code : {kMenu9MsgLeft, kMenu9MsgRight}) {
    CampFixture f;
    CMenu9CampMainNull* root = f.Open();
    ASSERT_NE(root, nullptr);
    root->OnMessage(root->mainList, code, {});
    EXPECT_EQ(root->currentPage, 5);
    EXPECT_EQ(root->formation->cursor, code == kMenu9MsgLeft ? 2 : 0);
    EXPECT_EQ(f.Played().back(), 999);
  }
  CampFixture f;
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  f.h.Flag(506) = 1;
  root->OnMessage(root->mainList, kMenu9MsgLeft, {});
  EXPECT_EQ(root->currentPage, 0);
  EXPECT_EQ(f.Played().back(), 1005);
  ASSERT_NE(root->messagePopup, nullptr);
  EXPECT_STREQ(static_cast<CMenu9PopupMessageNull*>(root->messagePopup)->message, "T1315");
}

// Support member plates settle one after another; guests without a name get none.
TEST(CampMainPage, SupportPlatesAndGuests) {
  EXPECT_FLOAT_EQ(CampPlateSlideDuration(2), 10.5f);
  EXPECT_FLOAT_EQ(CampPlateSlideDuration(1), 9.0f);
  EXPECT_FLOAT_EQ(CampPlateSlideDuration(0), 6.0f);
  CampFixture f(6, 3);
  GetCampArea().nameText = [](int32_t id) -> const char* { return id % 2 == 0 ? "Guest" : nullptr; };
  f.h.Flag(9540) = 4;
  for (int32_t j = 0; j < 4; ++j) f.h.Flag(9541 + j) = j;  // ids 0 and 2 have names
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  auto* panel = static_cast<CMenu9CampSupprtMembersRootObj*>(root->supportPanel);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->memberPlates, 3);
  EXPECT_EQ(panel->guestPlates, 2);
  std::vector<float> durations;
  std::vector<float> guestY;
  for (CMenu9BaseNode* n = panel->firstChild; n; n = n->next) {
    if (n->classId == kCampClassSupportMember) durations.push_back(n->slideDuration);
    if (n->classId == kCampClassSupportGuest) guestY.push_back(n->tweens.to[1]);
  }
  // Made from the last collected member: it settles last.
  EXPECT_EQ(durations, (std::vector<float>{CampPlateSlideDuration(2), 9.0f, 6.0f}));
  EXPECT_EQ(guestY, (std::vector<float>{28.0f, 58.0f}));
  EXPECT_EQ(panel->finalWidth, 88.0f * 3 + 128.0f);
}

// LayoutBusts over 1 to 6 busts in both layouts.
TEST(CampFormation, LayoutBusts) {
  const float wr = 1728.0f;
  const CampBustLayout four = CampLayoutBusts(true, 4, 4, wr);
  EXPECT_EQ(four.left, 128.0f);
  EXPECT_EQ(four.right - four.left, wr - 2 * 128.0f);
  EXPECT_EQ(four.laidOut, 4);
  const CampBustLayout one = CampLayoutBusts(true, 1, 1, wr);
  EXPECT_EQ(one.x[0], 0.0f) << "one bust stands in the middle";
  EXPECT_EQ(one.width, 512.0f);
  const CampBustLayout mainOne = CampLayoutBusts(false, 3, 1, wr);
  const CampBustLayout mainThree = CampLayoutBusts(false, 3, 3, wr);
  EXPECT_EQ(mainThree.left - mainOne.left, 64.0f);
  EXPECT_EQ(mainOne.laidOut, 1);
  struct Row {
    int32_t n;
    float left, width;
  };
  // Busts narrower than their picture overlap to show more of it (up to 168 pixels wider).
  for (const Row& r : {Row{1, 608, 512}, Row{2, 256, 604}, Row{3, 192, 512}, Row{4, 128, 512}, Row{5, 0, 509},
                       Row{6, 0, 452}}) {
    const CampBustLayout l = CampLayoutBusts(true, r.n, r.n, wr);
    EXPECT_EQ(l.left, r.left) << r.n;
    EXPECT_EQ(l.width, r.width) << r.n;
    // Evenly spaced and centred: the first and last are mirror images.
    EXPECT_NEAR(l.x[0] + l.x[r.n - 1], 0.0f, 4.0f) << r.n;
  }
}

// Picking, the cursor skipping the picked bust, and a swap that would leave no attack member
// able to fight.
TEST(CampFormation, PickAndRefusedSwap) {
  CampFixture f(3, 1);
  f.h.scene()->save.levelStatus[1].hp = 0.0f;
  f.h.scene()->save.levelStatus[0].hp = 100.0f;
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  CMenu9CampFormationRootObj* row = root->formation;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->attackCount, 1);
  root->OnMessage(root->mainList, kMenu9MsgLeft, {});
  ASSERT_EQ(root->currentPage, 5);
  // Picking the last bust moves the cursor back.
  EXPECT_TRUE(row->PickMember(2));
  EXPECT_EQ(row->cursor, 1);
  EXPECT_TRUE(row->IsRowDisabled(2));
  EXPECT_EQ(row->Bust(2)->highlight, 1);
  EXPECT_EQ(row->Bust(1)->highlight, 2);
  EXPECT_FALSE(row->PickMember(2));
  EXPECT_TRUE(row->PickMember(-1));
  // Member 0 (the only attack member) picked, then member 1 (down) to swap with: refused.
  row->cursor = 0;
  root->OnMessage(row, kMenu9MsgDecide, {});
  EXPECT_EQ(row->picked, 0);
  row->cursor = 1;
  root->OnMessage(row, kMenu9MsgDecide, {});
  EXPECT_EQ(f.Played().back(), 1005);
  EXPECT_EQ(row->picked, 0);
  ASSERT_NE(root->messagePopup, nullptr);
  EXPECT_STREQ(static_cast<CMenu9PopupMessageNull*>(root->messagePopup)->message, "T776");
  // With member 2 standing the swap goes through.
  row->cursor = 2;
  root->OnMessage(row, kMenu9MsgDecide, {});
  EXPECT_EQ(f.Played().back(), 999);
  EXPECT_EQ(row->picked, -1);
  EXPECT_EQ(row->Bust(0)->member, 2);
  EXPECT_EQ(row->Bust(2)->member, 0);
}

// Status panels: experience numbers, condition icon places, the narrow panel.
TEST(CampStatus, ExperienceAndConditionPlaces) {
  CampFixture f;
  GameScene* s = f.h.scene();
  s->save.levelStatus[0].level = 3;
  s->save.levelStatus[0].exp = 250.0f;
  s->expCurves[0].values[6] = 1.0f;
  s->expCurves[0].values[7] = 1.0f;
  int32_t gained = -1, span = -1;
  CampExpNumbers(0, &gained, &span);
  const int32_t below = LevelExpTotal(2, 1.0f, 1.0f);
  EXPECT_EQ(span, LevelExpTotal(3, 1.0f, 1.0f) - below);
  EXPECT_EQ(gained, std::max(250 - below, 0));
  CampExpNumbers(25, &gained, &span);
  EXPECT_EQ(gained, 0);
  EXPECT_EQ(span, 0);
  // Nine conditions: a full row of eight and a ninth below, starting at the left.
  float x = 0, y = 0;
  CampConditionIconPos(0, 9, 100.0f, 50.0f, &x, &y);
  EXPECT_EQ(x, 132.0f);
  EXPECT_EQ(y, 266.0f);
  CampConditionIconPos(8, 9, 100.0f, 50.0f, &x, &y);
  EXPECT_EQ(x, 132.0f);
  EXPECT_EQ(y, 300.0f);
  // Two conditions are right-aligned in the row.
  CampConditionIconPos(1, 2, 100.0f, 50.0f, &x, &y);
  EXPECT_EQ(x, 6 * 33.0f + 132.0f + 33.0f);
}

// A status panel narrower than its 320-pixel design shortens its band, lines and gauges by the
// difference and keeps its left column.
TEST(CampStatus, ANarrowPanelShortensItsRows) {
  CampFixture f;
  auto right = [&](float width) {
    CMenu9CampCharStatusObj panel;
    panel.member = 0;
    panel.absX = 1000.0f;
    panel.absY = 500.0f;
    panel.finalWidth = panel.width = width;
    panel.finalHeight = panel.height = 240.0f;
    for (float& c : panel.finalColour) c = 1.0f;
    f.h.canvas().Clear();
    panel.OnDraw(1.0f);
    const std::string calls = Menu9DrawCalls(f.h.canvas());
    float l = 0, t = 0, r = 0;
    std::sscanf(calls.c_str(), "quad slot%*d n%*d %f %f %f", &l, &t, &r);
    return std::pair<float, float>{l - panel.absX, r - panel.absX};
  };
  const auto wide = right(340.0f), narrow = right(300.0f);
  EXPECT_EQ(wide.first, 10.0f + 16.0f);
  EXPECT_EQ(wide.second, 10.0f + 16.0f + 320.0f);
  EXPECT_EQ(narrow.first, -10.0f + 16.0f);
  EXPECT_EQ(narrow.second, -10.0f + 16.0f + 320.0f - 10.0f);
}

// Swapping two support members keeps the party list and reorders the roster's support entries.
TEST(CampFormation, SupportSwapReordersTheRoster) {
  CampFixture f(4, 2);
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  root->OnMessage(root->mainList, kMenu9MsgRight, {});
  CMenu9CampFormationRootObj* row = root->formation;
  ASSERT_EQ(row->bustCount, 4);
  ASSERT_EQ(row->attackCount, 2);
  EXPECT_FALSE(row->ApplyFormation()) << "nothing changed yet";
  row->cursor = 2;
  root->OnMessage(row, kMenu9MsgDecide, {});
  row->cursor = 3;
  root->OnMessage(row, kMenu9MsgDecide, {});
  EXPECT_EQ(row->Bust(2)->member, 3);
  root->OnMessage(row, kMenu9MsgCancel, {});
  EXPECT_EQ(f.Played().back(), 1007);
  EXPECT_EQ(root->currentPage, 0);
  GameScene* s = f.h.scene();
  EXPECT_EQ(s->save.partyOrder.member[0], 0);
  EXPECT_EQ(s->save.partyOrder.member[1], 1);
  EXPECT_EQ(s->roster.formation[2], 4);
  EXPECT_EQ(s->roster.formation[3], 3);
}

// Help lines: eight at most, and a data text with another conversion is drawn as it stands.
TEST(CampRoot, HelpFormatsAreChecked) {
  CampFixture f;
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->helpRoot, nullptr);
  // A text that takes the two numbers, one that asks for a text instead, one with none.
  const char** texts = GetLibmiscArea().literalTexts;
  texts[1180] = "%d confirm %d back";
  root->SetHelp(2, 0);
  ASSERT_EQ(root->helpRoot->textCount, 1);
  EXPECT_STREQ(root->helpRoot->texts[0], "65 confirm 18 back");
  texts[1180] = "%s confirm %d back";
  root->SetHelp(2, 0);
  EXPECT_STREQ(root->helpRoot->texts[0], "%s confirm %d back");
  texts[1180] = "T1180";
  root->SetHelp(2, 0);
  EXPECT_STREQ(root->helpRoot->texts[0], "T1180");
  root->SetHelp(12, 0);
  EXPECT_EQ(root->helpRoot->textCount, 3);
  root->SetHelp(0, 0);
  EXPECT_EQ(root->helpRoot->textCount, 0);
}

// Captions per page; a finished root is not swept while a modal loop runs.
TEST(CampPanels, CaptionTextsAndTheModalLoop) {
  CampFixture f;
  EXPECT_STREQ(CampCaptionText(0, -1), "T664");
  EXPECT_STREQ(CampCaptionText(5, -1), "T669");
  EXPECT_STREQ(CampCaptionText(8, 1), "T674");
  EXPECT_STREQ(CampCaptionText(8, 5), "T672");
  EXPECT_EQ(CampCaptionText(9, -1), nullptr);
  CMenu9CampMainNull* root = f.Open();
  ASSERT_NE(root, nullptr);
  f.h.game()->sceneState.fetch_or(0x200u);
  root->EndMenu(0);
  f.h.Frames(20);
  EXPECT_NE(f.entry->node, nullptr);
  f.h.game()->sceneState.fetch_and(~0x200u);
  f.RunUntilGone();
  EXPECT_EQ(f.entry->node, nullptr);
}

// The main page's draw list with three members.
TEST(CampPictures, MainPageDrawList) {
  CampFixture f;
  ASSERT_NE(f.Open(0, nullptr, 30), nullptr);
  EXPECT_TRUE(Menu9Harness::Golden("camp_main_page", Menu9DrawCalls(f.h.canvas())));
}

TEST(CampPictures, FormationPageDrawList) {
  CampFixture f;
  CMenu9CampMainNull* root = f.Open(0, nullptr, 30);
  ASSERT_NE(root, nullptr);
  root->OnMessage(root->mainList, kMenu9MsgRight, {});
  f.h.Frames(30);
  EXPECT_TRUE(Menu9Harness::Golden("camp_formation_page", Menu9DrawCalls(f.h.canvas())));
}

}  // namespace camp_menu_test
