// The save-slot list under the mouse: hovering a row moves the cursor, a click confirms it,
// the question's buttons answer, and the wheel scrolls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/save_list.h"
#include "platform/input_fixture.h"
#include "support/save_list_rig.h"

namespace {

class SaveListMouse : public InputLayerTest {
 protected:
  // The rig's kernel starts first: it resets the input and the settings the mouse needs.
  void SetUp() override {
    ResetGameArea();
    hooks_ = std::make_unique<SaveListRig>();
    InputLayerTest::SetUp();
    InstallInputSettingsHooks();
    SettingsWorkArea(GetSettings(), 1920, 1080);
    GetClickRegionRegistry().enabled = 1;
    GetMouseInput()->pointerMode = 1;
  }
  void TearDown() override {
    SaveListReleaseAll();
    EXPECT_EQ(hooks_->Live(), 0u);
    ResetGameArea();
    hooks_.reset();
    InputLayerTest::TearDown();
  }
  // One tick of the mouse and one frame of the list.
  void Mouse(int32_t x, int32_t y, bool left, int32_t wheel = 0) {
    MouseInput* m = GetMouseInput();
    m->incoming.x = x;
    m->incoming.y = y;
    m->incoming.button[1] = left ? 1 : 0;
    m->incoming.wheel = wheel;
    MouseInputFrame();
    hooks_->Frame();
  }
  std::unique_ptr<SaveListRig> hooks_;
};

}  // namespace

TEST_F(SaveListMouse, RowsButtonsAndTheWheelAnswerTheMouse) {
  SaveService& service = GetSaveService();
  for (int32_t i = 0; i < 15; ++i) service.slotNumbers[i] = 20 + i;
  service.slotCount = 15;
  service.openAtRemembered = 1;
  service.rememberedSlot.store(20);
  SaveListOpen(0);
  hooks_->Frame();  // start -> browse
  SaveList& list = GetSaveList();
  ASSERT_EQ(list.state, 1);
  Mouse(1000, 108 * 3 + 50, false);  // over row 3
  EXPECT_EQ(list.cursor, 3);
  Mouse(1000, 108 * 3 + 50, true);  // its click confirms
  EXPECT_EQ(list.state, 3);
  Mouse(300, 890, false);
  Mouse(300, 890, true);  // "No"
  EXPECT_EQ(list.state, 1);
  Mouse(300, 600, false);  // off the rows: nothing
  EXPECT_EQ(list.cursor, 3);
  Mouse(300, 600, false, -120);  // the wheel down: window and cursor one row on
  EXPECT_EQ(list.windowStart, 1);
  EXPECT_EQ(list.cursor, 4);
  Mouse(300, 600, false, 120);
  EXPECT_EQ(list.windowStart, 0);
  EXPECT_EQ(list.cursor, 3);
  Mouse(1000, 108 * 2 + 50, false);
  Mouse(1000, 108 * 2 + 50, true);
  EXPECT_EQ(list.state, 3);
  Mouse(1100, 890, false);
  Mouse(1100, 890, true);  // "Yes": the chosen row closes the list
  EXPECT_EQ(list.state, 7);
  EXPECT_EQ(list.cursor, 2);
  for (int32_t i = 0; i < 3; ++i) hooks_->Frame();
  EXPECT_EQ(list.isOpen, 0);
  EXPECT_EQ(GetClickRegionRegistry().groups.count(2), 0u);  // no region outlives the list
}
