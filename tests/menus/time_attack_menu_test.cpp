// The time-attack menu on the menu harness over a hand-made boss table: the first rank, the flags
// a cancel, a start and the second confirm write, locked bosses, the time text, the achievements
// through the store fake, the boss pictures on the reader thread and the close that waits for
// them, the row drawing, and the scene's menu type 13 as the running game wires it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "game/scene_start.h"
#include "game/scene_tick_hooks.h"
#include "game/time_attack.h"
#include "libmisc/filesystem.h"
#include "libmisc/libmisc_area.h"
#include "menu9/draw_prims.h"
#include "menu9/windows.h"
#include "menus/menus_area.h"
#include "menus/time_attack_menu.h"
#include "party/hud_sheets.h"
#include "platform/list_menu.h"
#include "platform/platform_interface.h"
#include "support/capture.h"
#include "support/fake_store.h"
#include "support/menu9_harness.h"
#include "support/recording_canvas2d.h"

namespace time_attack_menu_test {
namespace {

constexpr int32_t kRankFlag = 800, kModeFlag = 801, kBossFlag = 802, kResultFlag = 803;
constexpr uint32_t kNew = 0x80000000u;

// Bosses with their time flags at base + 3 rank + mode and party flags at base + 20 + rank.
struct Boss {
  int32_t id;
  const char* name;
  int32_t noteId = 0;
  int32_t flagBase = 0;  // 0: no time flags (not listed)
  const char* topic = "topic";
  const char* plate = "plate";
};

struct World {
  Menu9Harness h;
  RecordingCanvas2D canvas;
  std::vector<TimeAttackRecord> records;
  std::string pool = std::string(1, '\0');
  TimeAttackTable table{};
  TimeAttackMenu* menu = new TimeAttackMenu();
  TimeAttackServices saved;
  std::vector<int32_t> sounds;
  std::set<int32_t> pressed;
  bool cancel = false;
  int32_t answer = 0;
  std::vector<std::string> asked;
  std::string literal507 = "Fight %s?";
  std::string literal543 = "#%dP select #%dP back #%dP #%dP rank";
  // The picture loads: paths, the threads that ran them, and a delay each.
  std::vector<std::string> loads;
  std::set<std::thread::id> loadThreads;
  std::atomic<int32_t> loadsDone{0};
  int32_t loadDelayMs = 0;
  static World*& Current() {
    static World* current = nullptr;
    return current;
  }

  World() {
    Current() = this;
    ListMenuSystemInit(GetListMenuSystem(), nullptr);
    GetLibmiscArea().literalTexts[507] = literal507.c_str();
    GetLibmiscArea().literalTexts[543] = literal543.c_str();
    TimeAttackServices& s = GetMenusArea().timeAttackServices;
    saved = s;
    s.sound = [](int32_t n) { Current()->sounds.push_back(n); };
    s.pressed = [](int32_t a) { return Current()->pressed.count(a) != 0; };
    s.cancelPressed = [] { return Current()->cancel; };
    s.ask = [](GameScene*, const char* text) {
      Current()->asked.emplace_back(text);
      return Current()->answer;
    };
    s.loadTexture = [](const char* path) {
      World* w = Current();
      const bool picture = std::string(path).find("visual/") != std::string::npos;
      if (picture && w->loadDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(w->loadDelayMs));
      const int32_t slot = w->h.textures().LoadTexFile(path, 0, 0);
      if (picture) w->loadsDone.fetch_add(1);
      return slot;
    };
    s.queueJob = [](void (*job)(void*), void* argument) {
      job(argument);
      return true;
    };
    h.scene()->screenMode = 1;
  }
  ~World() {
    if (menu->opened || menu->listSlot >= 0) TimeAttackMenuClose(menu);
    delete menu;
    GetMenusArea().timeAttackServices = saved;
    Current() = nullptr;
  }

  uint32_t Text(const char* text) {
    const uint32_t at = static_cast<uint32_t>(pool.size());
    pool += text;
    pool.push_back('\0');
    return at;
  }
  void Add(const Boss& b) {
    TimeAttackRecord r{};
    r.id = b.id;
    r.name = Text(b.name);
    r.topicPicture = Text(b.topic);
    r.namePicture = Text(b.plate);
    r.noteId = b.noteId;
    for (int32_t rank = 0; rank < 6; ++rank) {
      r.partyFlag[rank] = b.flagBase ? b.flagBase + 20 + rank : 0;
      for (int32_t mode = 0; mode < 3; ++mode) r.timeFlag[rank][mode] = b.flagBase ? b.flagBase + 3 * rank + mode : 0;
    }
    records.push_back(r);
  }
  void Bind() {
    table.records = records.data();
    table.count = static_cast<int32_t>(records.size());
    table.pool = pool.data();
    table.poolSize = static_cast<uint32_t>(pool.size());
    for (int32_t& m : table.idMap) m = -1;
    for (int32_t i = 0; i < table.count; ++i)
      if (records[i].id >= 0 && records[i].id < kTimeAttackIds) table.idMap[records[i].id] = i;
  }
  // Three listed bosses: 2 "Golem", 5 "Wyrm" (locked behind note 0x100010) and 7 "Hydra".
  void Standard() {
    Add({2, "Golem", 0, 1000});
    Add({5, "Wyrm", 0x100010, 1100});
    Add({7, "Hydra", 0, 1200});
  }
  bool Open() {
    Bind();
    return TimeAttackMenuOpen(menu, h.game(), &table, kRankFlag, kModeFlag, kBossFlag, kResultFlag);
  }
  int32_t Step(std::set<int32_t> actions = {}, bool cancelNow = false) {
    pressed = std::move(actions);
    cancel = cancelNow;
    const int32_t r = TimeAttackMenuUpdate(menu, 1.0f);
    pressed.clear();
    cancel = false;
    return r;
  }
  // Frames until the update asks to close; false when it never does.
  bool RunToClose() {
    for (int32_t i = 0; i < 200; ++i)
      if (Step() == 1) return true;
    return false;
  }
  void Decide(int32_t bossId) {
    const ListMenuItem item{bossId, 0, nullptr};
    const ListMenuEvent e{menu->listSlot, kListDecided, &item, 0, 0, 0, 0};
    TimeAttackDecide(&e);
  }
  int32_t& Flag(int32_t n) { return h.Flag(n); }
};

TEST(TimeAttackMenu, FirstRankFollowsTheRankFlagElseTheDifficulty) {
  const struct {
    int32_t rankValue, difficulty, flag588, flag768, rank;
  } cases[] = {
      {3, 4, 0, 0, 3},   // a rank flag within 0..5 wins
      {0, 1, 0, 0, 0},
      {6, 4, 0, 0, 0},   // outside: difficulty bit value 4
      {-1, 6, 1, 1, 0},  // 4 before 2
      {7, 2, 0, 0, 3},
      {7, 2, 1, 0, 4},
      {7, 2, 1, 1, 5},
      {7, 2, 0, 1, 3},   // 768 counts only with 588
      {7, 1, 0, 0, 2},
      {7, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rankValue << " " << c.difficulty << " " << c.flag588 << c.flag768);
    World w;
    w.Standard();
    w.Flag(kRankFlag) = c.rankValue;
    w.Flag(504) = c.difficulty;
    w.Flag(588) = c.flag588;
    w.Flag(768) = c.flag768;
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.menu->rank, c.rank);
    auto* tabs = static_cast<CMenu9TabWindowObj1*>(w.menu->tabWindow);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabCount, 6);
    EXPECT_EQ(tabs->activeTab, c.rank);
  }
}

TEST(TimeAttackMenu, OpensOnTheBossFlagsRowAndSetsThePartySize) {
  {
    World w;
    w.Standard();
    w.Flag(kBossFlag) = 7;
    w.Flag(kModeFlag) = 1;
    int32_t buttons = 0;
    w.h.game()->inputMask = &buttons;
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.menu->rowCount, 3);
    EXPECT_EQ(w.menu->mode, 1);
    EXPECT_EQ(w.Flag(597), 2);
    EXPECT_EQ(ListMenuCursorItem(w.menu->listSlot), 2);
    EXPECT_EQ(w.menu->wantedBoss, 7);
    // The slot's scales, frame kind and input source; a reset gives the defaults back.
    const ListMenu* l = ListMenuAt(w.menu->listSlot);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->scale[0], 0.75f);
    EXPECT_EQ(l->scale[1], 0.75f);
    EXPECT_EQ(l->frameKind, 4);
    EXPECT_EQ(l->inputSource, &buttons);
    const int32_t slot = w.menu->listSlot;
    TimeAttackMenuClose(w.menu);
    EXPECT_EQ(ListMenuAt(slot)->scale[0], 1.0f);
    EXPECT_EQ(ListMenuAt(slot)->frameKind, 0);
    EXPECT_EQ(ListMenuAt(slot)->inputSource, nullptr);
  }
  // A mode flag outside 0..2 starts on three members.
  World x;
  x.Standard();
  x.Flag(kModeFlag) = 3;
  ASSERT_TRUE(x.Open());
  EXPECT_EQ(x.menu->mode, 0);
  EXPECT_EQ(x.Flag(597), 3);
}

// Only records with a valid rank-1 mode-0 time flag and an id the map holds are listed; none
// listed fails the open and gives the list slot back.
TEST(TimeAttackMenu, NoListedBossFailsTheOpen) {
  World w;
  w.Add({3, "Unflagged", 0, 0});
  w.Add({30, "Outside", 0, 1000});
  bool opened = true;
  const std::string log = CaptureStdout([&] { opened = w.Open(); });
  EXPECT_FALSE(opened);
  EXPECT_NE(log.find("No timeattack data!!"), std::string::npos);
  EXPECT_EQ(w.menu->listSlot, -1);
  for (int32_t i = 0; i < kListMenuSlots; ++i) EXPECT_LT(ListMenuAt(i)->id, 0);
  TimeAttackMenuClose(w.menu);
  // The failed open writes none of the flags.
  EXPECT_EQ(w.Flag(kBossFlag), 0);
  EXPECT_EQ(w.Flag(kResultFlag), 0);
}

TEST(TimeAttackMenu, CancelWritesMinusOneAndZeroAndKeepsTheNewMarks) {
  World w;
  w.Standard();
  w.Flag(1000 + 3) = static_cast<int32_t>(61001u | kNew);
  w.Flag(kBossFlag) = 2;
  w.h.scene()->save.partyOrder.member[0] = 1;
  w.h.scene()->save.partyOrder.member[1] = 3;
  w.h.scene()->save.partyOrder.member[2] = 0;
  w.table.run.stage = 3;
  w.table.run.rank = 2;
  ASSERT_TRUE(w.Open());
  w.Step();
  w.Step({}, true);
  EXPECT_EQ(w.sounds.back(), 1000);
  EXPECT_EQ(w.h.scene()->screenMode, 4);
  ASSERT_TRUE(w.RunToClose());
  TimeAttackMenuClose(w.menu);
  EXPECT_EQ(w.Flag(kBossFlag), -1);
  EXPECT_EQ(w.Flag(kResultFlag), 0);
  EXPECT_EQ(w.Flag(kRankFlag), 0);  // the rank flag's 0 is rank 0
  EXPECT_EQ(w.Flag(kModeFlag), 0);
  EXPECT_EQ(static_cast<uint32_t>(w.Flag(1003)), 61001u | kNew);
  EXPECT_EQ(w.h.scene()->save.partyOrder.member[1], 3);
  // The run is left as it was.
  EXPECT_EQ(w.table.run.stage, 3);
  EXPECT_EQ(w.table.run.rank, 2);
}

TEST(TimeAttackMenu, StartWritesTheBossAndOneAndClearsEveryNewMark) {
  World w;
  w.Standard();
  w.Flag(1000 + 3 * 2 + 1) = static_cast<int32_t>(5000u | kNew);  // Golem, rank 2, mode 1
  w.Flag(1200 + 3 * 5 + 2) = static_cast<int32_t>(7000u | kNew);  // Hydra, rank 5, mode 2
  w.Flag(kModeFlag) = 1;
  w.h.scene()->save.partyOrder.member[0] = 4;
  w.h.scene()->save.partyOrder.member[1] = 2;
  w.h.scene()->save.partyOrder.member[2] = 5;
  ASSERT_TRUE(w.Open());
  w.Step();
  // "no" keeps the menu running.
  w.Decide(7);
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], "Fight Hydra?");
  EXPECT_EQ(w.sounds.back(), 999);
  EXPECT_FALSE(w.menu->started);
  EXPECT_EQ(w.Step(), 0);
  EXPECT_NE(w.h.scene()->screenMode, 4);
  w.answer = 1;
  w.Decide(7);
  EXPECT_TRUE(w.menu->started);
  w.menu->rank = 4;
  ASSERT_TRUE(w.RunToClose());
  TimeAttackMenuClose(w.menu);
  EXPECT_EQ(w.Flag(kBossFlag), 7);
  EXPECT_EQ(w.Flag(kResultFlag), 1);
  // The run the start command reads: the chosen boss, rank and party size.
  EXPECT_EQ(w.table.run.stage, 7);
  EXPECT_EQ(w.table.run.rank, 4);
  EXPECT_EQ(w.table.run.mode, 1);
  EXPECT_EQ(w.Flag(1000 + 7), 5000);
  EXPECT_EQ(w.Flag(1200 + 17), 7000);
  // Two members in mode 1: the third place empties.
  EXPECT_EQ(w.h.scene()->save.partyOrder.member[0], 4);
  EXPECT_EQ(w.h.scene()->save.partyOrder.member[1], 2);
  EXPECT_EQ(w.h.scene()->save.partyOrder.member[2], -1);
}

TEST(TimeAttackMenu, SecondConfirmActionWritesTheRowsBossAndTwo) {
  World w;
  w.Standard();
  w.Flag(kBossFlag) = 5;
  w.Flag(1100 + 3) = static_cast<int32_t>(100u | kNew);
  ASSERT_TRUE(w.Open());
  w.Step({103});
  EXPECT_TRUE(w.menu->secondAction);
  ASSERT_TRUE(w.RunToClose());
  TimeAttackMenuClose(w.menu);
  EXPECT_EQ(w.Flag(kBossFlag), 5);
  EXPECT_EQ(w.Flag(kResultFlag), 2);
  EXPECT_EQ(static_cast<uint32_t>(w.Flag(1103)), 100u | kNew);
}

TEST(TimeAttackMenu, RankAndModeKeysWrapAndPlayTheirSounds) {
  World w;
  w.Standard();
  w.Flag(kRankFlag) = 0;
  ASSERT_TRUE(w.Open());
  auto* tabs = static_cast<CMenu9TabWindowObj1*>(w.menu->tabWindow);
  ASSERT_NE(tabs, nullptr);
  w.Step({9});
  EXPECT_EQ(w.menu->rank, 5);
  EXPECT_EQ(tabs->activeTab, 5);
  EXPECT_EQ(w.sounds.back(), 1001);
  w.Step({8});
  EXPECT_EQ(w.menu->rank, 0);
  for (int32_t expected : {2, 1, 3}) {
    w.Step({});
    w.Step({166});
    EXPECT_EQ(w.sounds.back(), 1004);
    EXPECT_EQ(w.Flag(597), expected);
    EXPECT_EQ(w.menu->listAlpha, 0.0f);
  }
  EXPECT_EQ(w.menu->mode, 0);
  // A rank or mode that left its range is logged and starts over.
  w.menu->rank = 9;
  std::string log = CaptureStdout([&] { w.Step({8}); });
  EXPECT_NE(log.find("Invalid game rank"), std::string::npos);
  EXPECT_EQ(w.menu->rank, 1);
  w.menu->mode = 7;
  log = CaptureStdout([&] { w.Step({166}); });
  EXPECT_NE(log.find("Invalid game mode"), std::string::npos);
  EXPECT_EQ(w.menu->mode, 0);
  EXPECT_EQ(w.Flag(597), 3);
  // The lamps follow the mode: one member lights lamp 0 alone.
  w.Step({166});
  w.Step({166});
  for (int32_t i = 0; i < 10; ++i) w.Step();
  EXPECT_EQ(w.menu->lamps[0], 1.0f);
  EXPECT_EQ(w.menu->lamps[1], 0.0f);
  EXPECT_EQ(w.menu->lamps[2], 0.0f);
}

// A boss behind a monster note never met shows text 506, buzzes and asks nothing; once met it
// is named and asked for.
TEST(TimeAttackMenu, LockedBossCannotBeStarted) {
  World w;
  w.Standard();
  w.answer = 1;
  ASSERT_TRUE(w.Open());
  w.Step();
  w.Decide(5);
  EXPECT_EQ(w.sounds.back(), 1005);
  EXPECT_TRUE(w.asked.empty());
  EXPECT_FALSE(w.menu->started);
  TimeAttackSelectBoss(w.menu, 5);
  EXPECT_EQ(w.menu->wantedBoss, -1);
  // The row's name.
  w.menu->listAlpha = 1.0f;
  w.canvas.ops.clear();
  TimeAttackMenuDraw(w.menu);
  std::vector<std::string> texts;
  for (const auto& op : w.canvas.ops)
    if (op.kind == 't') texts.push_back(op.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "T506"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Wyrm"), texts.end());

  SceneServices(w.h.scene()).meetCount[0x10] = 1;
  w.Decide(5);
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], "Fight Wyrm?");
  EXPECT_TRUE(w.menu->started);
  // A note beyond the meeting counts (0x100100 and up) was never met.
  const TimeAttackRecord far{9, 0, 0, 0, 0x100200, {}, {}, {}};
  EXPECT_FALSE(TimeAttackBossUnlocked(w.menu, &far));
}

TEST(TimeAttackMenu, TimeText) {
  const struct {
    int32_t ms;
    const char* text;
  } cases[] = {
      {0, " --:--:---"},
      {-4, " --:--:---"},
      {1, "  0:00:001"},
      {61001, "  1:01:001"},
      {599999, "  9:59:999"},
      {6000000, "100:00:000"},
      {2147483647, "35791:23:647"},
  };
  for (const auto& c : cases) {
    char text[24];
    TimeAttackFormatTime(c.ms, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ms;
  }
}

// The row of the best time: white on the cursor row, grey on the others, and a new best blinks
// between green-tinted levels; each character is one cell of the digit sheet, 18 apart.
TEST(TimeAttackMenu, RowsShowNamesAndBestTimes) {
  World w;
  w.Standard();
  w.Flag(1000) = 61001;
  w.Flag(1200) = static_cast<int32_t>(2000u | kNew);
  // Golem's best party: characters 0, 2 and 1 (codes 1, 3, 2, stored in the order 1, 3, 2);
  // Hydra's holds a code no member has.
  const int32_t members[3] = {0, 2, 1};
  w.Flag(1020) = EncodeTimeAttackParty(0, 0, members);
  w.Flag(1220) = 12;
  w.h.textures().Offer(310, "timeatk.itp", 1024, 2048);
  w.canvas.Size(310, 1024, 2048);
  ASSERT_TRUE(w.Open());
  ASSERT_EQ(w.menu->sheetTex, 310);
  for (int32_t i = 0; i < 10; ++i) w.Step();
  w.canvas.ops.clear();
  const std::string log = CaptureStdout([&] { TimeAttackMenuDraw(w.menu); });
  EXPECT_NE(log.find("Invalid chara"), std::string::npos);
  const RecordingCanvas2D::Op* golem = nullptr;
  const RecordingCanvas2D::Op* hydra = nullptr;
  for (const auto& op : w.canvas.ops) {
    if (op.kind == 't' && op.text == "Golem") golem = &op;
    if (op.kind == 't' && op.text == "Hydra") hydra = &op;
  }
  ASSERT_NE(golem, nullptr);
  ASSERT_NE(hydra, nullptr);
  EXPECT_EQ(golem->colour, 0xFFFFFFFFu);
  EXPECT_EQ(hydra->colour, 0xFFC0C0C0u);
  EXPECT_EQ(golem->rect[0], 214.0f);
  // The time cells of Golem's row: ten cells starting at x + 506.
  std::vector<const RecordingCanvas2D::Op*> cells;
  for (const auto& op : w.canvas.ops)
    if ((op.kind == 's' || op.kind == 'S') && op.rect[1] == golem->rect[1] + 4.0f && op.rect[0] >= 214.0f + 506.0f &&
        op.rect[0] < 214.0f + 700.0f)
      cells.push_back(&op);
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_EQ(cells[1]->rect[0] - cells[0]->rect[0], 18.0f);
  // The Hydra time blinks: green at full, red and blue between 128 and 224.
  bool blinking = false;
  for (const auto& op : w.canvas.ops)
    if ((op.kind == 's' || op.kind == 'S') && op.rect[1] == hydra->rect[1] + 4.0f && op.rect[0] >= 214.0f + 506.0f &&
        op.rect[0] < 214.0f + 700.0f) {
      const uint32_t c = op.colour & 0xFFFFFFu;
      EXPECT_EQ((c >> 8) & 0xFF, 0xFFu);
      EXPECT_EQ(c >> 16, c & 0xFF);
      EXPECT_GE(c & 0xFF, 128u);
      EXPECT_LE(c & 0xFF, 224u);
      blinking = true;
    }
  EXPECT_TRUE(blinking);
  // The faces of the parties: three on Golem's row, 195 / 4 apart, none on Hydra's.
  std::vector<const RecordingCanvas2D::Op*> faces;
  for (const auto& op : w.canvas.ops)
    if (op.kind == 's' && op.texture == 310 && op.rect[2] - op.rect[0] == 52.0f) faces.push_back(&op);
  ASSERT_EQ(faces.size(), 3u);
  const float s = 195.0f / 4.0f;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(faces[k]->rect[1], golem->rect[1] - 6.0f);
    EXPECT_FLOAT_EQ(faces[k]->rect[0], 214.0f + 711.0f + s - 26.0f + static_cast<float>(k) * s);
  }
  EXPECT_FLOAT_EQ(faces[0]->uv[0], 0.0f);
  EXPECT_FLOAT_EQ(faces[1]->uv[0], 128.0f / 1024.0f);
  EXPECT_FLOAT_EQ(faces[2]->uv[0], 64.0f / 1024.0f);
  EXPECT_FLOAT_EQ(faces[0]->uv[1], 1168.0f / 2048.0f);
}

// The current row alone is lit by a window of style 9 on the window sheet, 896 x 40 from x - 8,
// brightened by at most 0.1.
TEST(TimeAttackMenu, CurrentRowHighlightIsAStyleNineWindow) {
  World w;
  w.Standard();
  const int32_t savedWindow = GetHudSheets().window;
  GetHudSheets().window = 320;
  ASSERT_TRUE(w.Open());
  for (int32_t i = 0; i < 10; ++i) w.Step();
  w.h.canvas().quads.clear();
  w.canvas.ops.clear();
  TimeAttackMenuDraw(w.menu);
  GetHudSheets().window = savedWindow;
  float rowY = -1.0f;
  for (const auto& op : w.canvas.ops)
    if (op.kind == 't' && op.text == "Golem") rowY = op.rect[1];
  ASSERT_GE(rowY, 0.0f);
  for (const auto& op : w.canvas.ops) EXPECT_NE(op.kind, 'f') << "no soft rectangle under the row";
  std::vector<const RecordingMenu9Canvas::Quad*> lit;
  for (const auto& q : w.h.canvas().quads)
    if (q.slot == 320 && q.vertices.size() > 6) lit.push_back(&q);
  ASSERT_EQ(lit.size(), 1u);
  Menu9WindowStyle style;
  Menu9GetWindowStyle(&style, 9);
  std::vector<Menu9Vertex> expected(108);
  expected.resize(static_cast<size_t>(
      Menu9BuildWindow(expected.data(), &style, 214.0f - 8.0f, rowY, 896.0f, 40.0f, nullptr)));
  ASSERT_EQ(lit[0]->vertices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(lit[0]->vertices[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(lit[0]->vertices[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(lit[0]->vertices[i].u, expected[i].u);
    EXPECT_FLOAT_EQ(lit[0]->vertices[i].v, expected[i].v);
  }
  EXPECT_GE(lit[0]->add[0], 0.0f);
  EXPECT_LE(lit[0]->add[0], 0.1f);
  EXPECT_EQ(lit[0]->add[0], lit[0]->add[2]);
  EXPECT_EQ(lit[0]->add[3], 0.0f);
}

// The close closes and sweeps layers 1 and 0 whole, what else stood in them too.
TEST(TimeAttackMenu, CloseEmptiesLayersZeroAndOne) {
  World w;
  w.Standard();
  ASSERT_TRUE(w.Open());
  w.Step();
  Menu9System* system = w.h.system();
  ASSERT_NE(w.menu->tabWindow, nullptr);
  ASSERT_NE(w.menu->caption, nullptr);
  for (int32_t layer : {0, 1}) {
    auto* stray = new CMenu9ObjBase();
    stray->SetName("Stray");
    Menu9AppendChild(system->layers[layer], stray);
  }
  auto* kept = new CMenu9ObjBase();
  Menu9AppendChild(system->layers[2], kept);
  w.Step({}, true);
  ASSERT_TRUE(w.RunToClose());
  TimeAttackMenuClose(w.menu);
  EXPECT_EQ(system->layers[0]->firstChild, nullptr);
  EXPECT_EQ(system->layers[1]->firstChild, nullptr);
  EXPECT_EQ(system->layers[2]->firstChild, kept);
  EXPECT_EQ(w.menu->anchor, nullptr);
  EXPECT_EQ(w.menu->tabWindow, nullptr);
  EXPECT_EQ(w.menu->bands[0], nullptr);
  EXPECT_EQ(w.menu->bands[1], nullptr);
  EXPECT_EQ(w.menu->caption, nullptr);
}

// Achievement 39 once, 40 once while game flag 9508 is clear; the check clears 9513.
TEST(TimeAttackMenu, AchievementsThroughTheStoreOnce) {
  const struct {
    int32_t flag9508;
    std::set<int32_t> given;
  } cases[] = {{0, {39, 40}}, {1, {39}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag9508);
    ResetPlatformInterface();
    FakeStore store;
    for (int32_t round = 0; round < 2; ++round) {
      World w;
      w.Standard();
      w.Flag(9513) = 1;
      w.Flag(9508) = c.flag9508;
      // The game record remembers what was given.
      if (round == 1)
        for (int32_t n : c.given) w.h.game()->unlocked[n] = 1;
      ASSERT_TRUE(w.Open());
      for (int32_t i = 0; i < 14; ++i) w.Step();
      EXPECT_EQ(w.Flag(9513), 1);
      w.Step();
      EXPECT_EQ(w.Flag(9513), 0);
    }
    std::set<std::string> expected;
    for (int32_t n : c.given) expected.insert(AchievementName(n));
    EXPECT_EQ(store.callback.unlocked, expected);
    EXPECT_EQ(store.CallsWith("SetAchievement").size(), expected.size());
    ResetPlatformInterface();
  }
}

// A start before the delay runs the pending check at once.
TEST(TimeAttackMenu, AStartRunsThePendingAchievementCheck) {
  ResetPlatformInterface();
  FakeStore store;
  {
    World w;
    w.Standard();
    w.Flag(9513) = 1;
    ASSERT_TRUE(w.Open());
    w.Step({}, true);
    EXPECT_EQ(w.Flag(9513), 0);
  }
  EXPECT_EQ(store.callback.unlocked.size(), 2u);
  ResetPlatformInterface();
}

// The boss pictures load on the asynchronous reader thread from the data folders; the close waits
// for a load still running and lets the new pair go.
TEST(TimeAttackMenuThreads, PicturesLoadOnTheReaderThreadAndTheCloseWaits) {
  CaptureStdout([] { FileSystemStart(); });
  {
    World w;
    w.Standard();
    GetMenusArea().timeAttackServices.loadTexture = [](const char* path) {
      World* x = World::Current();
      if (std::string(path).find("visual/") == std::string::npos) return x->h.textures().LoadTexFile(path, 0, 0);
      if (x->loadDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(x->loadDelayMs));
      x->loadThreads.insert(std::this_thread::get_id());
      x->loads.emplace_back(path);
      const int32_t slot = x->h.textures().LoadTexFile(path, 0, 0);
      x->loadsDone.fetch_add(1);
      return slot;
    };
    GetMenusArea().timeAttackServices.queueJob = DefaultTimeAttackServices().queueJob;
    w.h.textures().Offer(300, "topic.itp", 512, 512);
    w.h.textures().Offer(301, "plate.itp", 512, 256);
    w.Flag(kBossFlag) = 2;
    ASSERT_TRUE(w.Open());
    int32_t frames = 0;
    while (w.menu->shownBoss != 2 && frames++ < 2000) {
      w.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(w.menu->shownBoss, 2);
    ASSERT_EQ(w.loads.size(), 2u);
    EXPECT_NE(w.loads[0].find("visual/topic/mons/topic.itp"), std::string::npos);
    EXPECT_NE(w.loads[1].find("visual/bossname/plate.itp"), std::string::npos);
    EXPECT_EQ(w.loadThreads.size(), 1u);
    EXPECT_EQ(w.loadThreads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(w.menu->topicTex, 300);
    EXPECT_EQ(w.menu->nameTex, 301);
    // A slow load of the next boss is running when the menu closes.
    w.loadDelayMs = 40;
    TimeAttackSelectBoss(w.menu, 7);
    EXPECT_TRUE(TimeAttackPictureStep(w.menu, 1.0f));
    EXPECT_EQ(w.menu->loaderState, 1);
    TimeAttackMenuClose(w.menu);
    EXPECT_EQ(w.loadsDone.load(), 4);
    EXPECT_EQ(w.menu->loaderState, 0);
    EXPECT_EQ(w.menu->topicTex, -1);
    EXPECT_EQ(w.menu->newTopicTex, -1);
  }
  CaptureStdout([] { FileSystemEnd(); });
}

// A picture name from the table cannot leave its folder.
TEST(TimeAttackMenu, PictureNamesStayInTheirFolders) {
  World w;
  w.Add({2, "Golem", 0, 1000, "../../save/user", "ok"});
  ASSERT_TRUE(w.Open());
  const std::string log = CaptureStdout([&] {
    while (w.menu->shownBoss != 2) w.Step();
  });
  EXPECT_NE(log.find("picture name refused"), std::string::npos);
  ASSERT_EQ(w.loadsDone.load(), 1);
  EXPECT_EQ(w.menu->topicTex, -1);
}

// The running game's wiring: the command's hooks build and start the menu, the scene steps it as
// menu type 13 until it closes, and the scene's release writes the flags and frees it.
TEST(TimeAttackMenu, SceneMenuTypeThirteen) {
  World w;
  w.Standard();
  w.Bind();
  const MenuCommandHooks savedCommands = GetMenuCommandHooks();
  auto savedStep = GetSceneTickHooks().menuSteps[13];
  auto savedRelease = GetSceneHooks().releaseMenus[13];
  InstallTimeAttackMenu();
  TimeAttackTable& live = *w.h.game()->timeAttack;
  live = w.table;
  GameScene* scene = w.h.scene();
  void* handle = GetMenuCommandHooks().newTimeAttackMenu(scene);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(GetMenuCommandHooks().startTimeAttackMenu(handle, w.h.game(), kRankFlag, kModeFlag, kBossFlag,
                                                        kResultFlag));
  scene->menuType = 13;
  scene->menuHandle = handle;
  scene->screenMode = 1;
  auto step = GetSceneTickHooks().menuSteps[13];
  ASSERT_NE(step, nullptr);
  EXPECT_FALSE(step(scene, 13, 1, 1.0f));
  w.cancel = true;
  EXPECT_FALSE(step(scene, 13, 1, 1.0f));
  w.cancel = false;
  bool closed = false;
  for (int32_t i = 0; i < 100 && !closed; ++i) closed = step(scene, 13, 1, 1.0f);
  EXPECT_TRUE(closed);
  CloseSceneMenu(scene);
  EXPECT_EQ(scene->menuHandle, nullptr);
  EXPECT_EQ(w.Flag(kBossFlag), -1);
  EXPECT_EQ(w.Flag(kResultFlag), 0);
  live = TimeAttackTable{};
  GetMenuCommandHooks() = savedCommands;
  GetSceneTickHooks().menuSteps[13] = savedStep;
  GetSceneHooks().releaseMenus[13] = savedRelease;
}

}  // namespace
}  // namespace time_attack_menu_test
