#include "game/select_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/backlog.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "support/capture.h"
#include "support/fake_dialog_services.h"

namespace {

constexpr int32_t kFlag = 300;

class SelectMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
    GetDialogServices().log = log_.get();
    menu_ = std::make_unique<SelectMenu>();
    SelectMenuInit(menu_.get());
    SelectMenuClear(menu_.get());
  }
  void TearDown() override {
    SelectMenuClear(menu_.get());
    ListMenuRelease(-1);
  }
  void AddRows() {
    SelectMenuAddItem(menu_.get(), "Yes", 10, 0, 0);
    SelectMenuAddItem(menu_.get(), "No", 20, 0, 0);
    SelectMenuAddItem(menu_.get(), "Check", 30, 1, 0);
  }
  void Open(int32_t cancelValue) { SelectMenuOpen(menu_.get(), kFlag, -1, -1, -1, -1, 4, cancelValue); }
  // Frames until the menu takes input.
  void Settle() {
    for (int32_t i = 0; i < 3; ++i) SelectMenuUpdate(menu_.get());
  }
  // The list menu's decide event on a row, as a click or the decide button sends it.
  void Decide(int32_t row) {
    ListMenu* l = ListMenuAt(menu_->listSlot);
    ASSERT_NE(l, nullptr);
    ListMenuEvent e{};
    e.id = l->id;
    e.kind = kListDecided;
    e.item = &menu_->rowRecords[row];
    l->eventCallback(&e);
  }
  int32_t Flag() { return world_.flags[kFlag]; }

  FakeDialogWorld world_;
  std::unique_ptr<MessageLog> log_;
  std::unique_ptr<SelectMenu> menu_;
};

TEST_F(SelectMenuTest, FlagProtocolOverFrames) {
  AddRows();
  world_.flags[kFlag] = 20;
  Open(1);
  EXPECT_EQ(menu_->cursorRow, 1);
  EXPECT_EQ(Flag(), 20);
  Settle();
  EXPECT_EQ(Flag(), 0);  // waiting
  Decide(0);
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(Flag(), 10);
  EXPECT_EQ(world_.Sounds().back(), kSelectDecideSe);
  EXPECT_EQ(log_->count, 1);
  EXPECT_STREQ(log_->entries[0].text, "#874cYes");
  int32_t frames = 0;
  while (SelectMenuIsBusy(menu_.get()) && frames < 50) {
    SelectMenuUpdate(menu_.get());
    ++frames;
  }
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(Flag(), 10);
  EXPECT_EQ(menu_->rowCount, 0);  // cleared once closed
}

TEST_F(SelectMenuTest, NoMatchCancelAndCheckBox) {
  AddRows();
  world_.flags[kFlag] = 99;
  Open(0);
  EXPECT_EQ(menu_->cursorRow, 0);
  EXPECT_EQ(Flag(), -1);
  Settle();
  world_.cancel = true;  // cancel value 0: ignored
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(menu_->state, 1);
  EXPECT_EQ(Flag(), 0);
  // A check box toggles and the menu stays open.
  Decide(2);
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(menu_->checked[2], 1);
  EXPECT_EQ(menu_->state, 1);
  EXPECT_EQ(Flag(), 0);
  // A disabled row buzzes and does not decide.
  SelectMenuEnable(menu_.get(), 20, false);
  Decide(1);
  EXPECT_EQ(world_.Sounds().back(), kSelectBuzzSe);
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(menu_->state, 1);
  // Reopened with a cancel value: cancel writes -1.
  SelectMenuClose(menu_.get(), 0, kSelectNoWrite);
  Open(1);
  Settle();
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(Flag(), -1);
  EXPECT_EQ(world_.Sounds().back(), kSelectCancelSe);
  EXPECT_EQ(menu_->state, 0);
}

TEST_F(SelectMenuTest, CapacityLabelsAndScrollBar) {
  std::string out = CaptureStdout([&] {
    for (int32_t i = 0; i < 49; ++i) SelectMenuAddItem(menu_.get(), ("row " + std::to_string(i)).c_str(), i, 0, 0);
  });
  EXPECT_EQ(menu_->rowCount, 48);
  EXPECT_NE(out.find("SelectMenu Item Over"), std::string::npos);
  menu_->menuType = 0;
  Open(1);
  EXPECT_EQ(menu_->visibleRows, 6);
  EXPECT_FLOAT_EQ(menu_->height, 6 * 128);
  Settle();
  world_.quads.clear();
  world_.texts.clear();
  SelectMenuDraw(menu_.get());
  EXPECT_EQ(world_.texts.size(), 6u);
  // The scroll bar: track and thumb, right of the box.
  ASSERT_FALSE(world_.quads.empty());
  const auto& bar = world_.quads.back().quads;
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_FLOAT_EQ(bar[0].x0, menu_->x + menu_->width - 8 - 12);
  EXPECT_LT(bar[1].y1 - bar[1].y0, bar[0].y1 - bar[0].y0);
  // Over-long labels and captions are cut on a sequence boundary.
  SelectMenuClear(menu_.get());
  std::string label(126, 'a');
  label += "\xC3\xA9z";
  SelectMenuAddItem(menu_.get(), label.c_str(), 1, 0, 0);
  EXPECT_EQ(std::string(menu_->labels[0]), std::string(126, 'a'));
  std::string caption(254, 'c');
  caption += "\xE3\x81\x82";
  EXPECT_EQ(SelectMenuSetCaption(menu_.get(), caption.c_str(), 1), 1);
  EXPECT_EQ(std::string(menu_->captions[0]), std::string(254, 'c'));
  out = CaptureStdout([&] { EXPECT_EQ(SelectMenuSetCaption(menu_.get(), "x", 2), 0); });
  EXPECT_NE(out.find("SelectMenu CaptionItem ID hen."), std::string::npos);
}

}  // namespace

namespace {

// The decide key chooses the cursor row of an open list (it does not merely arm it again).
TEST_F(SelectMenuTest, TheDecideKeyChoosesTheCursorRow) {
  AddRows();
  world_.flags[kFlag] = 20;
  Open(1);
  Settle();
  ListMenuUpdate(-1);  // the list's first update sees every button as already held
  const int32_t key = ActionBindingsKey1(100);
  ASSERT_GT(key, 0);
  KeyboardInput* keyboard = GetKeyboardInput();
  keyboard->held[key] = 1;
  keyboard->heldPrev[key] = 0;
  ListMenuUpdate(-1);
  keyboard->held[key] = 0;
  SelectMenuUpdate(menu_.get());
  EXPECT_EQ(menu_->state, 0);
  EXPECT_EQ(Flag(), 20);
  ResetInputDevices();
}

}  // namespace
