// The yes/no dialog (self-closing and listener-driven, keys and the mouse, its layout) and the
// pop-up message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu9/dialogs.h"
#include "menu9/menu9_focus.h"
#include "menu9/plain_obj.h"
#include "menu9/windows.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "sound/sound.h"
#include "support/menu9_harness.h"
#include "support/sound_trace.h"

namespace dialogs_test {
namespace {

struct DialogFixture {
  DialogFixture() { Menu9RegisterYesNoScreen(); }
  // A dialog screen in layer 1 (which the harness updates), opened with its focus taken.
  CMenu9YesNoNull* Open(bool closesItself, const char* question = "Leave now?", CMenu9BaseNode* owner = nullptr) {
    handle = Menu9OpenScreen(h.system(), 1, kMenu9ScreenYesNo, false);
    entry = Menu9ScreenByHandle(h.system(), handle);
    if (!entry || !entry->node) return nullptr;
    auto* d = static_cast<CMenu9YesNoNull*>(entry->node);
    Menu9DialogSetQuestion(d, question);
    d->takesFocus = 1;
    d->closesItself = closesItself ? 1 : 0;
    d->listener = owner;
    d->OpenTree(true, true, false, 0);
    h.Frame();
    h.Frame();
    return d;
  }
  std::vector<int32_t> Played() const { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
  Menu9ProbeNode owner{"owner"};  // outlives the harness's tree
  Menu9Harness h;
  SoundTraceEngine sound;
  Menu9ScreenHandle handle = 0;
  Menu9ScreenEntry* entry = nullptr;
};


}  // namespace

// A self-closing dialog: row 1 decided leaves {code 0, value 1} in its ring entry once it is gone.
TEST(YesNoDialog, ASelfClosingDialogLeavesItsAnswerInItsEntry) {
  DialogFixture f;
  CMenu9YesNoNull* d = f.Open(true);
  ASSERT_NE(d, nullptr);
  f.h.Frame(MenuDown());
  f.h.Frame();
  f.h.Frame(MenuAct(100));
  for (int32_t i = 0; i < 20 && f.entry->node; ++i) f.h.Frame();
  EXPECT_EQ(f.entry->node, nullptr);
  EXPECT_EQ(f.entry->resultCode, 0);
  EXPECT_EQ(f.entry->resultValue, 1);
  const auto played = f.Played();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0], 1001);  // the cursor moved
  EXPECT_EQ(played[1], 999);
}

// Cancel: refused (1005, the dialog stays) unless allowed (1000, code 1).
TEST(YesNoDialog, CancelIsRefusedUnlessAllowed) {
  DialogFixture f;
  CMenu9YesNoNull* d = f.Open(true);
  ASSERT_NE(d, nullptr);
  d->cancelAllowed = 0;
  f.h.Frame(MenuAct(101));
  f.h.Frames(10);
  EXPECT_EQ(f.entry->node, d);
  EXPECT_EQ(d->state, kMenu9Open);
  ASSERT_EQ(f.Played().size(), 1u);
  EXPECT_EQ(f.Played()[0], 1005);
  d->cancelAllowed = 1;
  f.h.Frame(MenuAct(101));
  for (int32_t i = 0; i < 20 && f.entry->node; ++i) f.h.Frame();
  EXPECT_EQ(f.entry->resultCode, 1);
  EXPECT_EQ(f.Played().back(), 1000);
}

// With a listener the dialog passes its messages on and stays open; it plays nothing itself.
TEST(YesNoDialog, AListenerGetsTheMessagesAndClosesIt) {
  DialogFixture f;
  CMenu9YesNoNull* d = f.Open(false, "Buy it?", &f.owner);
  ASSERT_NE(d, nullptr);
  f.h.Frame(MenuAct(100));
  f.h.Frames(10);
  ASSERT_EQ(f.owner.messages.size(), 1u);
  EXPECT_EQ(f.owner.messages[0].code, kMenu9MsgDecide);
  EXPECT_EQ(f.owner.messages[0].payload.values[0], 0);
  EXPECT_EQ(d->state, kMenu9Open);
  EXPECT_TRUE(f.Played().empty());
}

// A click on row 1 while the cursor is on row 0: the pointer over the row moves the cursor
// (message 1 {1, 0}), the press decides that row.
TEST(YesNoDialog, AClickOnARowMovesTheCursorThenDecides) {
  DialogFixture f;
  GetClickRegionRegistry().enabled = 1;
  CMenu9YesNoNull* d = f.Open(false, "Buy it?", &f.owner);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->list, nullptr);
  Menu9RowParams row{};
  d->list->GetRowParamsPlain(&row, 1);
  MenuInputFrame click;
  click.pointerMode = 1;
  // The pointer is in window pixels; the regions are on the 1920 x 1080 layout.
  const ClickRegionRegistry& registry = GetClickRegionRegistry();
  click.mouseX = static_cast<int32_t>((row.x + 8.0f) * static_cast<float>(registry.width) / 1920.0f);
  click.mouseY = static_cast<int32_t>((row.y + 8.0f) * static_cast<float>(registry.height) / 1080.0f);
  f.h.Frame(click);  // over the row: its regions are made and the hover fires
  const int32_t key = ActionBindingsKey1(100);
  ASSERT_TRUE(key > 0 && key < 8);
  click.mouseButtons = {key};
  f.h.Frame(click);
  ASSERT_GE(f.owner.messages.size(), 2u);
  EXPECT_EQ(f.owner.messages[0].code, kMenu9MsgCursorMoved);
  EXPECT_EQ(f.owner.messages[0].payload.values[0], 1);
  EXPECT_EQ(f.owner.messages[0].payload.values[1], 0);
  EXPECT_EQ(f.owner.messages[1].code, kMenu9MsgDecide);
  EXPECT_EQ(f.owner.messages[1].payload.values[0], 1);
  d->CloseTree(kMenu9CloseDelete, true, true, 0);
  ResetClickRegionRegistry();
}

// The layout: an empty question leaves the choice window alone, 144 high at the top; a question
// window stands above it with the gap; no shade without a backdrop alpha.
TEST(YesNoDialog, LayoutWithAndWithoutAQuestion) {
  DialogFixture f;
  CMenu9YesNoNull* d = f.Open(true, "");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->questionWindow, nullptr);
  EXPECT_FLOAT_EQ(d->height, 144.0f);
  ASSERT_NE(d->choiceWindow, nullptr);
  EXPECT_FLOAT_EQ(d->choiceWindow->y, 0.0f);
  EXPECT_NE(d->backdrop, nullptr);
  Menu9CloseScreen(f.h.system(), f.handle);
  auto* e = Menu9ScreenByHandle(f.h.system(), Menu9OpenScreen(f.h.system(), 1, kMenu9ScreenYesNo, false));
  ASSERT_NE(e, nullptr);
  auto* q = static_cast<CMenu9YesNoNull*>(e->node);
  Menu9DialogSetQuestion(q, "Two\nlines");
  q->backdropColour[3] = 0.0f;
  q->OpenTree(true, true, false, 0);
  ASSERT_NE(q->questionWindow, nullptr);
  EXPECT_EQ(q->backdrop, nullptr);
  // Two lines at 38 and margins of 48: 172 high; the choice window 32 below it.
  EXPECT_FLOAT_EQ(q->questionWindow->height, 172.0f);
  EXPECT_FLOAT_EQ(q->choiceWindow->y, 172.0f + 32.0f);
  EXPECT_FLOAT_EQ(q->height, 172.0f + 32.0f + 144.0f);
}

// Labels and the pop-up texts: cut whole, defaults for nothing, kinds as given.
TEST(YesNoDialog, LabelsAndPopupTexts) {
  DialogFixture f;
  CMenu9YesNoNull d;
  EXPECT_STREQ(d.label1, "T601");
  EXPECT_STREQ(d.label2, "T602");
  const std::string longLabel(300, 'a');
  Menu9DialogSetText1(&d, longLabel.c_str());
  EXPECT_EQ(std::string(d.label1).size(), 255u);
  Menu9DialogSetText1(&d, "");
  EXPECT_STREQ(d.label1, "T601");
  char buffer[kMenu9DialogQuestionBytes] = "keep";
  EXPECT_EQ(Menu9PopupTextOfKind(nullptr, 1), 0);
  EXPECT_EQ(Menu9PopupTextOfKind(buffer, 9), 1);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(Menu9PopupTextOfKind(buffer, 3), 1);
  EXPECT_STREQ(buffer, "T1315");
  EXPECT_EQ(Menu9PopupTextOfKind(buffer, 0), 0);
  EXPECT_STREQ(buffer, "");
}

// The modal pop-up reports decide to its listener and closes itself with 1003.
TEST(PopupMessage, AModalPopupClosesWithItsSound) {
  DialogFixture f;
  auto* popup = new CMenu9PopupMessageNull();
  SafeFormat(popup->message, sizeof popup->message, "%s", "Saved.");
  popup->listener = &f.owner;
  Menu9AppendChild(f.h.system()->layers[1], popup);
  popup->OpenTree(true, true, false, 0);
  ASSERT_NE(popup->window, nullptr);
  EXPECT_GE(popup->window->height, 176.0f);
  f.h.Frame();
  MenuInputFrame decide;
  decide.triggered = {12};
  f.h.Frame(decide);
  ASSERT_EQ(f.owner.messages.size(), 1u);
  EXPECT_EQ(f.owner.messages[0].code, kMenu9MsgDecide);
  EXPECT_EQ(popup->state, kMenu9Closing);
  ASSERT_FALSE(f.Played().empty());
  EXPECT_EQ(f.Played().back(), 1003);
}

}  // namespace dialogs_test
