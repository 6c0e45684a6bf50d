// The stage rematch screen on the menu harness with a hand-made stage table: which mode each
// requested stage opens, the confirmation rows, each path's result flag (a stage id, 0, -1 and
// -2), the yes/no question of confirm mode, the closing wait and its cancel, the kept cursor,
// the list's rows and the best score's text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "defence/intercept_stage.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "libmisc/heap.h"
#include "menu9/dialogs.h"
#include "menu9/menu9_focus.h"
#include "menus/rematch_screen.h"
#include "support/capture.h"
#include "support/menu9_harness.h"

namespace rematch_screen_test {
namespace {

constexpr int32_t kResult = 900;

struct Stage {
  int32_t id;
  std::string name;
};

// Entries and their texts in one block, as the stage reader leaves them.
CInterceptStage MakeStages(const std::vector<Stage>& stages) {
  std::string pool(1, '\0');
  std::vector<int32_t> offsets;
  for (const Stage& s : stages) {
    offsets.push_back(static_cast<int32_t>(pool.size()));
    pool += s.name;
    pool += '\0';
  }
  const size_t entryBytes = stages.size() * sizeof(StageEntry);
  auto* block = static_cast<uint8_t*>(MemCalloc(1, entryBytes + pool.size()));
  CInterceptStage table{};
  table.entries = reinterpret_cast<StageEntry*>(block);
  table.strings = reinterpret_cast<char*>(block + entryBytes);
  std::memcpy(table.strings, pool.data(), pool.size());
  table.count = static_cast<int32_t>(stages.size());
  for (size_t i = 0; i < stages.size(); ++i) {
    table.entries[i].id = stages[i].id;
    table.entries[i].texts[0] = offsets[i];
  }
  return table;
}

MenuInputFrame Pad(int32_t slot) {
  MenuInputFrame f;
  f.triggered = {slot};
  return f;
}

struct RematchWorld {
  Menu9Harness h;
  RematchWorld() { RematchRegisterScreen(); }
  void Record(int32_t slot, int32_t stage, uint8_t bits, int32_t score = 0) {
    h.scene()->services.stageRecords[slot] = InterceptStageRecord{stage, bits, 0, score, 0, 0};
  }
  CMenu9KessRematchRootNull* Open(int32_t stage, const std::vector<Stage>& stages) {
    Menu9ScreenHandle handle = 0;
    CaptureStdout([&] { handle = Menu9OpenScreen(h.system(), 2, kRematchScreenType, true); });
    Menu9ScreenEntry* e = Menu9ScreenByHandle(h.system(), handle);
    auto* root = e ? static_cast<CMenu9KessRematchRootNull*>(e->node) : nullptr;
    if (!root) return nullptr;
    CInterceptStage::Clear(&root->stages);
    root->stages = MakeStages(stages);
    root->resultFlag = kResult;
    root->requestedStage = stage;
    root->OpenTree(true, true, true, 0);
    h.Frames(3);
    return root;
  }
  void Step(const MenuInputFrame& f) {
    h.Frame(f);
    h.Frames(3);
  }
  bool Gone() {
    h.Frames(60);  // the background fades out over 36 frames
    return Menu9FindByClassId(h.system()->layers[2]->firstChild, kMenu9ClassRematch, 0, 7, 1) == nullptr;
  }
};

const std::vector<Stage> kStages = {{1, "Hill"}, {2, "Ford"}, {3, "Keep"}, {4, "Mire"}};

TEST(RematchScreen, RequestedStageChoosesTheMode) {
  struct Case {
    int32_t stage;
    bool confirm;
  };
  for (const Case& c : {Case{0, false}, Case{-1, false}, Case{19, false}, Case{1, true}, Case{18, true}}) {
    RematchWorld w;
    CMenu9KessRematchRootNull* root = w.Open(c.stage, kStages);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->confirmMode, c.confirm ? 1 : 0) << c.stage;
    EXPECT_EQ(root->stageList != nullptr, !c.confirm) << c.stage;
    EXPECT_EQ(root->confirmList != nullptr, c.confirm) << c.stage;
    if (c.confirm) {
      EXPECT_EQ(root->stageInfo->stageId, c.stage);
    } else {
      EXPECT_EQ(root->requestedStage, -1);
    }
  }
}

TEST(RematchScreen, ConfirmListHasTheSecondChoiceOnlyWithFlag764) {
  for (bool flag : {true, false}) {
    RematchWorld w;
    w.h.Flag(764) = flag ? 1 : 0;
    CMenu9KessRematchRootNull* root = w.Open(2, kStages);
    ASSERT_NE(root, nullptr);
    CMenu9KessRematchConfirmObj* list = root->confirmList;
    ASSERT_NE(list, nullptr);
    std::vector<std::string> texts;
    std::vector<int32_t> values;
    for (int32_t i = 0; i < list->rowTotal; ++i) {
      texts.emplace_back(list->rows[i].text);
      values.push_back(list->rows[i].value);
    }
    if (flag) {
      EXPECT_EQ(texts, (std::vector<std::string>{"T1236", "T1404", "T1237"}));
      EXPECT_EQ(values, (std::vector<int32_t>{0, 2, 1}));
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"T1236", "T1237"}));
      EXPECT_EQ(values, (std::vector<int32_t>{0, 1}));
    }
    EXPECT_EQ(list->cursor, 0);
  }
}

TEST(RematchScreen, ListModeStartWritesTheStageAfterTheWait) {
  RematchWorld w;
  w.Record(0, 2, 0x14);
  w.Record(1, 4, 0x11);
  w.h.Flag(kResult) = 77;
  CMenu9KessRematchRootNull* root = w.Open(-1, kStages);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->stageList->rowCount, 2);
  EXPECT_EQ(root->stageInfo->stageId, 2);
  w.Step(MenuDown());
  EXPECT_EQ(root->stageInfo->stageId, 4);
  w.Step(Pad(12));
  ASSERT_NE(root->confirmList, nullptr);
  EXPECT_EQ(root->stageList, nullptr);
  w.Step(Pad(12));
  EXPECT_EQ(root->closingPending, 1);
  EXPECT_EQ(w.h.Flag(kResult), 77);  // nothing written before the close
  w.h.Frames(30);
  EXPECT_EQ(w.h.Flag(kResult), 77);
  w.h.Frames(12);
  EXPECT_EQ(w.h.Flag(kResult), 4);
  EXPECT_TRUE(w.Gone());
}

TEST(RematchScreen, CancelDuringTheWaitClosesAtOnceWithTheResultAlreadySet) {
  RematchWorld w;
  w.Record(0, 3, 0x12);
  CMenu9KessRematchRootNull* root = w.Open(-1, kStages);
  ASSERT_NE(root, nullptr);
  w.Step(Pad(12));
  w.Step(Pad(12));
  ASSERT_EQ(root->closingPending, 1);
  w.h.Frame(Pad(13));
  EXPECT_EQ(w.h.Flag(kResult), 3);
  EXPECT_EQ(root->closingPending, 0);
  EXPECT_TRUE(w.Gone());
}

TEST(RematchScreen, ConfirmModeAsksFirstNoReturnsAndYesWritesZero) {
  RematchWorld w;
  w.h.Flag(kResult) = 55;
  CMenu9KessRematchRootNull* root = w.Open(3, kStages);
  ASSERT_NE(root, nullptr);
  w.Step(Pad(12));
  ASSERT_NE(root->startDialog, nullptr);
  w.Step(MenuDown());
  w.Step(Pad(12));  // "no"
  EXPECT_EQ(root->startDialog, nullptr);
  EXPECT_EQ(root->closingPending, 0);
  EXPECT_EQ(Menu9FocusedNode(false, -1), static_cast<CMenu9BaseNode*>(root->confirmList));
  w.Step(Pad(12));
  ASSERT_NE(root->startDialog, nullptr);
  w.Step(Pad(12));  // "yes"
  EXPECT_EQ(root->closingPending, 1);
  w.h.Frames(45);
  EXPECT_EQ(w.h.Flag(kResult), 0);
}

TEST(RematchScreen, SecondChoiceBackAndCancelResults) {
  struct Case {
    const char* name;
    int32_t stage;
    int32_t downs;
    int32_t pad;
    int32_t result;
  };
  const Case cases[] = {
      {"second choice", 5, 1, 12, -2},
      {"back row in confirm mode", 5, 2, 12, -1},
      {"cancel in confirm mode", 5, 0, 13, -1},
      {"cancel on the stage list", -1, 0, 13, -1},
  };
  for (const Case& c : cases) {
    RematchWorld w;
    w.h.Flag(764) = 1;
    w.h.Flag(kResult) = 99;
    CMenu9KessRematchRootNull* root = w.Open(c.stage, kStages);
    ASSERT_NE(root, nullptr) << c.name;
    for (int32_t i = 0; i < c.downs; ++i) w.Step(MenuDown());
    w.Step(Pad(c.pad));
    EXPECT_EQ(w.h.Flag(kResult), c.result) << c.name;
    EXPECT_TRUE(w.Gone()) << c.name;
  }
}

TEST(RematchScreen, BackFromTheConfirmListRebuildsTheListOnTheKeptRow) {
  RematchWorld w;
  for (int32_t s = 1; s <= 4; ++s) w.Record(s - 1, s, 0x13);
  CMenu9KessRematchRootNull* root = w.Open(-1, kStages);
  ASSERT_NE(root, nullptr);
  w.Step(MenuDown());
  w.Step(MenuDown());
  w.Step(Pad(12));
  ASSERT_EQ(root->stageList, nullptr);
  w.Step(Pad(13));
  ASSERT_NE(root->stageList, nullptr);
  EXPECT_EQ(root->stageList->cursor, 2);
  EXPECT_EQ(root->confirmList, nullptr);
  EXPECT_EQ(w.h.Flag(kResult), 0);
  EXPECT_EQ(root->state != kMenu9Closing, true);
}

TEST(RematchScreen, EmptyListIgnoresDecide) {
  RematchWorld w;
  w.h.Flag(kResult) = 12;
  CMenu9KessRematchRootNull* root = w.Open(-1, kStages);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->stageList->rowCount, 0);
  EXPECT_EQ(root->stageInfo->stageId, 0);
  w.Step(Pad(12));
  EXPECT_EQ(root->confirmList, nullptr);
  w.Step(Pad(13));
  EXPECT_EQ(w.h.Flag(kResult), -1);
}

TEST(RematchStageList, FillRowsListsClearedStagesInTablePosition) {
  RematchWorld w;
  // Table order: 5, 3, 3 again (its name unused), 19 (above 18), 2 (never recorded), 1 (not cleared).
  std::vector<Stage> stages = {{5, "Five"}, {3, "Three"}, {3, "Again"}, {19, "Nineteen"}, {2, "Two"}, {1, "One"}};
  // Position 18 and later are not listed: stage 6 sits there.
  for (int32_t i = 0; i < 12; ++i) stages.push_back({100 + i, "Filler"});
  stages.push_back({6, "Six"});
  w.Record(0, 1, 0x05);
  w.Record(1, 3, 0x15);
  w.Record(2, 5, 0x11);
  w.Record(3, 19, 0x15);
  w.Record(4, 6, 0x15);
  w.Record(5, 3, 0x11);  // a later record of stage 3 is never read
  CInterceptStage table = MakeStages(stages);
  CMenu9KessRematchStageListObj list;
  list.FillRows(&table);
  ASSERT_EQ(list.rowCount, 2);
  EXPECT_EQ(list.rows[0].stageId, 5);
  EXPECT_EQ(list.rows[0].rankIcon, 5);
  EXPECT_STREQ(list.rows[0].name, "Five");
  EXPECT_EQ(list.rows[1].stageId, 3);
  EXPECT_EQ(list.rows[1].rankIcon, 1);
  EXPECT_STREQ(list.rows[1].name, "Three");
  CMenu9KessRematchStageListObj none;
  none.FillRows(nullptr);
  EXPECT_EQ(none.rowCount, 0);
  CInterceptStage::Clear(&table);
}

TEST(RematchStageInfo, BestScoreTextHasItsSignAndThousandsCommas) {
  struct Case {
    int32_t score;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{-1234567, "-1,234,567"},
                        Case{INT_MAX, "2,147,483,647"}, Case{INT_MIN, "-2,147,483,648"}}) {
    char text[128];
    RematchFormatScore(text, sizeof text, c.score);
    EXPECT_STREQ(text, c.text) << c.score;
  }
}

TEST(RematchScreen, OpenedThroughTheCommandHookWithoutAStageFile) {
  RematchWorld w;
  void* slot = nullptr;
  CaptureStdout([&] { slot = RematchOpen(w.h.scene(), kResult, -1); });
  ASSERT_NE(slot, nullptr);
  w.h.Frames(3);
  w.Step(Pad(13));
  EXPECT_EQ(w.h.Flag(kResult), -1);
  EXPECT_TRUE(w.Gone());
}

}  // namespace
}  // namespace rematch_screen_test
