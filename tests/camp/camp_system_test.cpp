// The camp menu's system page and its options and key configuration screens through the menu
// harness: the rows the flags list, the save and load sequence against a fake save service, the
// exits, the difficulty's confirmation, pending display values, the key capture and the chooser,
// and the settings file the screens write on closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "libmisc/libmisc_area.h"
#include "menu9/dialogs.h"
#include "menu9/info_bar.h"
#include "menu9/menu9_install.h"
#include "menu9/menu_text.h"
#include "menu9/windows.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/settings.h"
#include "sound/sound.h"
#include "support/capture.h"
#include "support/fake_camp_services.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/sound_trace.h"
#include "support/user_folders.h"

namespace camp_system_test {
namespace {

struct FreshCampArea {
  FreshCampArea() {
    ResetCampArea();
    CampRegisterScreen();
    CampInstallSystemPage();
  }
  ~FreshCampArea() { ResetCampArea(); }
};

struct SystemFixture {
  SystemFixture() : saved(GetSettings()) {
    RebuildActionBindings({});
    GetSettingsServices().collectKeyMapping = ActionBindingsCollectRebindable;
  }
  ~SystemFixture() {
    GetSettingsServices() = DefaultSettingsServices();
    GetSettings() = saved;
    RebuildActionBindings({});
  }
  CMenu9CampMainNull* Open(int32_t frames = 10) {
    handle = Menu9OpenCampMenu(h.system(), 8, nullptr);
    entry = Menu9ScreenByHandle(h.system(), handle);
    if (!entry || !entry->node) return nullptr;
    h.Frames(frames);
    return Root();
  }
  CMenu9CampMainNull* Root() const {
    return entry && entry->node ? static_cast<CMenu9CampMainNull*>(entry->node) : nullptr;
  }
  CampSystemState& S() { return Root()->systemPage; }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; S().systemList && i < S().systemList->rowTotal; ++i) ids.push_back(S().systemList->rows[i].id);
    return ids;
  }
  void Message(CMenu9BaseNode* sender, int32_t code, int32_t a = 0, int32_t b = 0) {
    Root()->OnMessage(sender, code, Menu9Payload{{a, b}});
  }
  // Decide on the system row of an id.
  void Choose(int32_t id) {
    CMenu9CampSystemListObj* list = S().systemList;
    list->cursor = list->RowOfId(id);
    Message(list, kMenu9MsgDecide, list->cursor);
  }
  std::string Question() const {
    auto* dialog = static_cast<CMenu9YesNoNull*>(Root()->yesNo);
    return dialog ? dialog->question : "";
  }
  size_t Played(int32_t number) const {
    size_t n = 0;
    for (int32_t s : SoundTraceEngine::Numbers(kSoundCallPlaySE3D)) n += s == number ? 1 : 0;
    return n;
  }
  // A frame of the raw key table alone.
  static MenuInputFrame Keys(std::map<int32_t, int32_t> keys) {
    MenuInputFrame frame;
    frame.keys = std::move(keys);
    return frame;
  }
  // Puts the options' cursor on the first row of a channel (its page shown).
  OptionRow* OptionsOn(int32_t channel) {
    CMenu9CampOptListObj* list = S().optList;
    for (int32_t p = 0; p < list->pageCount; ++p)
      for (int32_t i = 0; i < list->pages[p].rowCount; ++i)
        if (list->pages[p].rows[i].channel == channel) {
          list->SetPage(p);
          list->SetCursorRow(i);
          return &list->pages[p].rows[i];
        }
    return nullptr;
  }

  ScopedUserFolders folders;
  Menu9Harness h;
  SoundTraceEngine sound;
  Settings saved;
  FreshCampArea fresh;
  FakeCampServices fx;
  Menu9ScreenHandle handle = 0;
  Menu9ScreenEntry* entry = nullptr;
};

TEST(CampSystemPage, RowsFollowTheFlags) {
  struct Case {
    int32_t f770, f556, f673;
    std::vector<int32_t> ids;
    float height;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 1, 2, 4, 5, 6, 7, 10}, 352.0f},
      {1, 0, 0, {4, 5, 6, 7, 10}, 244.0f},
      {0, 1, 0, {0, 1, 2, 4, 5, 6, 7, 9, 10}, 388.0f},
  };
  for (const Case& c : cases) {
    SystemFixture f;
    f.h.Flag(770) = c.f770;
    f.h.Flag(556) = c.f556;
    ASSERT_NE(f.Open(), nullptr);
    EXPECT_EQ(f.Ids(), c.ids) << c.f770 << c.f556;
    EXPECT_EQ(f.S().systemWindow->finalWidth, 412.0f);
    EXPECT_EQ(f.S().systemWindow->finalHeight, c.height);
  }
  // Flag 673 dims key configuration, options and the return; a decide there is refused.
  SystemFixture f;
  f.h.Flag(673) = 1;
  ASSERT_NE(f.Open(), nullptr);
  CMenu9CampSystemListObj* list = f.S().systemList;
  for (int32_t id : {5, 6, 10}) EXPECT_TRUE(list->IsRowDisabled(list->RowOfId(id))) << id;
  f.Choose(6);
  EXPECT_EQ(f.S().optList, nullptr);
  EXPECT_EQ(f.Played(1005), 1u);
  f.h.Frame();
  EXPECT_NE(Menu9DrawCalls(f.h.canvas()).find("T767"), std::string::npos);
}

TEST(CampSystemPage, FromTheTitleEveryWayOutReturnsToTheTitle) {
  SystemFixture f;
  f.h.Flag(770) = 1;
  ASSERT_NE(f.Open(), nullptr);
  EXPECT_EQ(f.S().systemList->rows[0].id, 4);
  f.Message(f.S().systemList, kMenu9MsgCancel);
  EXPECT_EQ(f.Played(1007), 1u);
  EXPECT_EQ(f.entry->resultCode, kCampToTitle);
  f.h.Frames(40);
  EXPECT_EQ(f.entry->node, nullptr);
  EXPECT_EQ(f.h.scene()->returnToTitle, 1);
}

TEST(CampSystemPage, ReturnToTitleAsksAndNoOnlyCloses) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(10);
  EXPECT_EQ(f.Question(), "T779");
  f.Message(f.Root()->yesNo, kMenu9MsgDecide, 1);
  EXPECT_EQ(f.Root()->yesNo, nullptr);
  EXPECT_EQ(f.Root()->returnToTitle, 0);
  f.Choose(10);
  f.Message(f.Root()->yesNo, kMenu9MsgDecide, 0);
  EXPECT_EQ(f.Root()->returnToTitle, 1);
  EXPECT_EQ(f.entry->resultCode, kCampToTitle);
  // The screen goes black over the closing menu.
  EXPECT_NE(Menu9FindByName(f.Root(), "CampSysFade", 0, 2), nullptr);
}

TEST(CampSystemPage, SaveWaitsForTheWarningAndTheBusyService) {
  SystemFixture f;
  f.h.Flag(653) = 1;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(1);
  EXPECT_EQ(f.S().saveStep, 1);
  f.h.Frame();
  EXPECT_EQ(f.S().saveStep, 2);
  ASSERT_NE(f.Root()->messagePopup, nullptr);
  EXPECT_NE(std::string(static_cast<CMenu9PopupMessageNull*>(f.Root()->messagePopup)->message).find("T778"),
            std::string::npos);
  EXPECT_EQ(f.Played(1872), 1u);
  f.h.Frames(3);
  EXPECT_TRUE(f.fx.calls().empty());  // nothing saved while the warning is up
  // The player closes the warning: the half-black fade starts.
  MenuInputFrame decide;
  decide.triggered = {12};
  f.h.Frame(decide);
  for (int32_t i = 0; i < 30 && f.S().saveStep != 4; ++i) f.h.Frame();
  EXPECT_EQ(f.S().saveStep, 4);
  f.h.Flag(503) = 1;  // the service is busy as soon as the save starts
  f.h.Frames(3);
  // The system record (with the option bytes) is written before the game's save starts.
  EXPECT_EQ(f.fx.calls(), (std::vector<std::string>{"system save", "save"}));
  EXPECT_EQ(f.S().saveStep, 5);
  f.h.Frames(4);
  EXPECT_EQ(f.S().saveStep, 5);
  f.h.Flag(503) = 0;
  f.h.Frame();
  EXPECT_EQ(f.S().saveStep, 6);
  f.h.Frames(4);
  EXPECT_EQ(f.S().saveStep, 0);
  EXPECT_EQ(f.S().saveFocus, nullptr);
  EXPECT_NE(f.Root(), nullptr);
}

TEST(CampSystemPage, LoadThatChangesTheSceneEndsTheMenu) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(2);
  // The load asks for a scene change while the service works.
  f.h.Flag(503) = 1;
  f.h.Frames(5);
  EXPECT_EQ(f.fx.calls(), std::vector<std::string>{"load"});
  f.h.Flag(505) = 1;
  f.h.Flag(503) = 0;
  f.h.Frame();
  EXPECT_EQ(f.entry->resultCode, kCampLoaded);
}

TEST(CampOptionsScreen, DifficultyBandCrossingAsksOnce) {
  SystemFixture f;
  f.h.Flag(504) = 1;  // HARD
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(6);
  ASSERT_NE(f.S().optList, nullptr);
  EXPECT_EQ(f.Played(999), 1u);
  OptionRow* d = f.OptionsOn(kOptDifficulty);
  ASSERT_NE(d, nullptr);
  f.Message(f.S().optList, kMenu9MsgRight);
  EXPECT_EQ(f.Question(), "T785");
  EXPECT_EQ(static_cast<CMenu9YesNoNull*>(f.Root()->yesNo)->defaultRow, 1);
  f.Message(f.Root()->yesNo, kMenu9MsgDecide, 0);
  EXPECT_EQ(d->GetValue(), 4);
  EXPECT_EQ(f.h.Flag(659), 1);
  f.Message(f.S().optList, kMenu9MsgRight);
  EXPECT_EQ(f.Root()->yesNo, nullptr);
  EXPECT_EQ(d->GetValue(), 5);
  // Back in the band it started in: the flag goes when the screen closes.
  f.Message(f.S().optList, kMenu9MsgLeft);
  f.Message(f.S().optList, kMenu9MsgLeft);
  EXPECT_EQ(d->GetValue(), 3);
  f.Message(f.S().optList, kMenu9MsgCancel);
  EXPECT_EQ(f.h.Flag(659), 0);
  EXPECT_EQ(f.S().optList, nullptr);
  EXPECT_EQ(f.Played(1007), 1u);
}

TEST(CampOptionsScreen, PendingDisplayValuesAndTheScreenMode) {
  SystemFixture f;
  Settings& s = GetSettings();
  s.screenMode = 0;
  s.width = 1280, s.height = 720, s.refreshHz = 60;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(6);
  OptionRow* resolution = f.OptionsOn(kOptResolution);
  ASSERT_NE(resolution, nullptr);
  const int32_t shown = resolution->GetValue();
  ASSERT_GE(resolution->valueCount, 1);
  const int32_t other = resolution->valueCount > 1 ? (shown == 0 ? 1 : 0) : shown;
  CampSetOptionByte(kOptBytePendingResolution, other);
  // The help names the mode in use through the data's format; without one the built-in wording.
  CMenu9CampOptListObj* list = f.S().optList;
  const char** texts = GetLibmiscArea().literalTexts;
  const char* saved = texts[1412];
  texts[1412] = "Mode %s, apply with #%dB";
  CampUpdateOptionHelp(f.Root());
  EXPECT_STREQ(f.S().helpBar->description, "Mode 1280x720@60, apply with #75B");
  texts[1412] = "";
  CampUpdateOptionHelp(f.Root());
  EXPECT_STREQ(f.S().helpBar->description, "設置分辨率為1280x720@60。\n按下#75B確定。");
  texts[1412] = saved;
  // The cursor leaves the row without decide: the row shows the mode in use again.
  list->cursor += 1;
  f.Message(list, kMenu9MsgCursorMoved, list->cursor, list->cursor - 1);
  EXPECT_EQ(resolution->GetValue(), shown);
  // Borderless from full screen: the desktop mode comes back before the targets are rebuilt.
  OptionRow* mode = f.OptionsOn(kOptScreenMode);
  mode->SetValue(1);
  f.fx.calls().clear();
  f.Message(list, kMenu9MsgDecide, list->cursor);
  EXPECT_EQ(f.fx.calls(), (std::vector<std::string>{"desktop mode", "targets"}));
  EXPECT_EQ(s.screenMode, 1);
  EXPECT_EQ(resolution->enabled, 0);
}

TEST(CampOptionsScreen, ClosingWritesTheSettingsFileOnce) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(6);
  OptionRow* aa = f.OptionsOn(54);
  ASSERT_NE(aa, nullptr);
  const uint8_t before = GetSettings().antiAliasing;
  f.Message(f.S().optList, kMenu9MsgDecide, f.S().optList->cursor);
  EXPECT_NE(GetSettings().antiAliasing, before);
  f.h.Option(107) = 2;  // the text language
  ActionBindingsSet(104, ActionKeys{70, -1, -1}, 1);
  const std::string path = GetSettingsPath();
  std::remove(path.c_str());
  f.Message(f.S().optList, kMenu9MsgCancel);
  f.h.Frames(30);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);
  Settings back{};
  CaptureStdout([&] { LoadSettings(back); });
  const Settings& now = GetSettings();
  EXPECT_EQ(back.antiAliasing, now.antiAliasing);
  EXPECT_EQ(back.language, 2);
  EXPECT_EQ(back.width, now.width);
  EXPECT_EQ(back.frameLimit, now.frameLimit);
  EXPECT_FLOAT_EQ(back.drawDistance, now.drawDistance);
  ASSERT_EQ(back.keyMapping.count(104), 1u);
  EXPECT_EQ(back.keyMapping.at(104).key1, 70);
}

// A click on another tab of either screen shows its page with the page sound and its cursor
// row's help; a click on the tab shown does nothing, and neither sets the voice language.
// Closing either screen writes the system save record.
TEST(CampOptionsScreen, TabClicksTurnThePagesOfBothScreens) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  GetClickRegionRegistry().enabled = 1;
  for (const auto& screen : std::vector<std::pair<int32_t, int32_t>>{{6, 11}, {5, 10}}) {
    const int32_t id = screen.first, group = screen.second;
    SCOPED_TRACE(id);
    f.Choose(id);
    f.h.Frames(10);
    CMenu9RowListBaseObj* list = id == 6 ? static_cast<CMenu9RowListBaseObj*>(f.S().optList) : f.S().keyList;
    ASSERT_NE(list, nullptr);
    CMenu9TabWindowObj1* window = id == 6 ? f.S().optWindow : f.S().keyWindow;
    const auto page = [&] { return id == 6 ? f.S().optList->currentPage : f.S().keyList->currentPage; };
    ASSERT_EQ(page(), 0);
    f.Message(list, kMenu9MsgPointer);
    const auto& regions = GetClickRegionRegistry().groups[group].regions;
    const auto click = [&](int32_t tab) {
      const auto found = regions.find(MouseMenuItemID{1000 + tab, 1});
      ASSERT_NE(found, regions.end()) << tab;
      const std::pair<MouseMenuItemID, MouseMenuItem> region = *found;
      EXPECT_TRUE(region.second.enabled);
      region.second.callback(region.first, region.second);
    };
    const size_t pageSounds = f.Played(1004);
    f.fx.calls().clear();
    click(2);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(window->activeTab, 2);
    EXPECT_EQ(f.Played(1004), pageSounds + 1);
    click(2);
    EXPECT_EQ(f.Played(1004), pageSounds + 1);
    click(0);
    EXPECT_EQ(page(), 0);
    for (const std::string& call : f.fx.calls()) EXPECT_EQ(call.rfind("voice language", 0), std::string::npos) << call;
    f.Message(list, kMenu9MsgCancel);
    f.h.Frames(30);
    EXPECT_EQ(f.fx.Count("system save"), 1u);
  }
  GetClickRegionRegistry().enabled = 0;
}

// Decide on the voice volume plays a voice line at that volume and changes nothing.
TEST(CampOptionsScreen, DecideOnTheVoiceVolumePlaysAVoice) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(6);
  OptionRow* voices = f.OptionsOn(kOptVoices);
  ASSERT_NE(voices, nullptr);
  const int32_t before = voices->GetValue();
  const size_t changed = f.Played(1001);
  f.fx.calls().clear();
  f.Message(f.S().optList, kMenu9MsgDecide, f.S().optList->cursor);
  EXPECT_EQ(f.fx.calls(), std::vector<std::string>{"voice sample"});
  EXPECT_EQ(voices->GetValue(), before);
  EXPECT_EQ(f.Played(1001), changed);
}

TEST(CampKeyConfigScreen, CaptureWaitsForReleaseCancelsAndBinds) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(5);
  CMenu9CampKeyConfigListObj* list = f.S().keyList;
  ASSERT_NE(list, nullptr);
  list->SetCursorRow(2);  // channel 2, action 104
  list->currentColumn = 1;
  ASSERT_EQ(list->CurrentRow()->channel, 2);
  MenuInputFrame held;
  held.keys = {{13, 5}};  // the decide key is still down
  f.h.Input(held);
  f.Message(list, kMenu9MsgDecide, 2);
  EXPECT_EQ(GetCampArea().keyCaptureState, -2);
  EXPECT_EQ(f.Root()->inputCapture, 1);
  MenuInputFrame up;
  up.keys = {{13, 0}};
  f.h.Input(up);
  f.Message(list, kMenu9MsgDecide, 2);
  EXPECT_EQ(GetCampArea().keyCaptureState, 2);
  MenuInputFrame escape;
  escape.keys = {{27, 1}};
  f.h.Input(escape);
  f.Message(list, kMenu9MsgDecide, 2);
  EXPECT_EQ(f.Root()->inputCapture, 0);
  EXPECT_EQ(f.Played(1000), 1u);
  EXPECT_NE(ActionBindingsAt(104).key1, 27);
  // Again, and key 65 is bound.
  f.h.Input(f.Keys({{27, 0}}));
  f.Message(list, kMenu9MsgDecide, 2);
  f.h.Input(f.Keys({{65, 1}}));
  f.Message(list, kMenu9MsgDecide, 2);
  EXPECT_EQ(ActionBindingsAt(104).key1, 65);
  EXPECT_EQ(f.Root()->inputCapture, 0);
  EXPECT_EQ(GetCampArea().keyCaptureState, -2);
  EXPECT_EQ(f.fx.Count("glyph table 79"), 1u);
  f.h.Input(f.Keys({{65, 0}}));
}

TEST(CampKeyConfigScreen, ChooserForChannel11DimsChannel10sButtons) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(5);
  CMenu9CampKeyConfigListObj* list = f.S().keyList;
  ASSERT_NE(list, nullptr);
  const int32_t tenGlyph = list->book.FindRow(10)->GetBinding(0);
  list->SetCursorRow(11);
  list->currentColumn = 0;
  ASSERT_EQ(list->CurrentRow()->channel, 11);
  f.Message(list, kMenu9MsgDecide, 11);
  CMenu9CampKeyConfigBtnListObj* chooser = f.S().chooser;
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->cellCount, 11);
  int32_t dimmed = 0;
  for (int32_t i = 0; i < chooser->cellCount; ++i) {
    if (chooser->cellEnabled[i]) continue;
    ++dimmed;
    EXPECT_EQ(chooser->cells[i], tenGlyph);
    chooser->cursor = i / 4;
    chooser->column = i % 4;
    f.Message(chooser, kMenu9MsgDecide, chooser->cursor);
    EXPECT_EQ(f.Played(1005), 1u);
  }
  EXPECT_EQ(dimmed, tenGlyph >= 0 ? 1 : 0);
  f.Message(chooser, kMenu9MsgCancel);
  EXPECT_EQ(f.S().chooser, nullptr);
  // Closing the screen commits the bindings once more and writes the settings.
  f.fx.calls().clear();
  f.Message(list, kMenu9MsgCancel);
  f.h.Frames(30);
  EXPECT_GE(f.fx.Count("glyph table 79"), 1u);
  EXPECT_EQ(f.S().keyList, nullptr);
}

// The rows' cells show their bindings 40 pixels square: the pad cell's glyph index through its
// pad slot (glyph 0, the decide button's, is the east face, slot 0), the key cells' codes as they
// are.
TEST(CampKeyConfigScreen, CellsShowTheirGlyphsFortyPixelsSquare) {
  SystemFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Choose(5);
  CMenu9CampKeyConfigListObj* list = f.S().keyList;
  ASSERT_NE(list, nullptr);
  f.h.Frames(30);
  std::vector<int32_t> pads, keys;
  for (const auto& c : f.h.canvas().calls) {
    // The tab window's shoulder glyphs are 64 pixels square.
    if ((c.kind != 'p' && c.kind != 'k') || c.scale == 4.0f) continue;
    EXPECT_FLOAT_EQ(c.scale * 16.0f, 40.0f) << c.kind << " " << c.a;
    (c.kind == 'p' ? pads : keys).push_back(c.a);
  }
  ASSERT_FALSE(pads.empty());
  ASSERT_FALSE(keys.empty());
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < 11; ++i)
    if (const auto* row = list->book.FindRow(i); row && row->GetBinding(0) >= 0)
      slots.push_back(Menu9GlyphAction(row->GetBinding(0)));
  for (int32_t slot : slots) EXPECT_NE(std::find(pads.begin(), pads.end(), slot), pads.end()) << slot;
  EXPECT_EQ(Menu9GlyphAction(0), 0);
  EXPECT_EQ(Menu9GlyphAction(1), 3);
}

}  // namespace
}  // namespace camp_system_test

namespace camp_system_test {
namespace {

// The system page with the options screen over it, then the key configuration screen.
TEST(CampPictures, OptionsAndKeyConfigDrawLists) {
  SystemFixture f;
  GetSettings().width = 1280, GetSettings().height = 720, GetSettings().refreshHz = 60;
  ASSERT_NE(f.Open(30), nullptr);
  EXPECT_TRUE(Menu9Harness::Golden("camp_system_page", Menu9DrawCalls(f.h.canvas())));
  f.Choose(6);
  f.h.Frames(30);
  EXPECT_TRUE(Menu9Harness::Golden("camp_options_page", Menu9DrawCalls(f.h.canvas())));
  f.Message(f.S().optList, kMenu9MsgCancel);
  f.h.Frames(30);
  f.Choose(5);
  f.h.Frames(30);
  EXPECT_TRUE(Menu9Harness::Golden("camp_key_config_page", Menu9DrawCalls(f.h.canvas())));
}

}  // namespace
}  // namespace camp_system_test

namespace camp_system_test {
namespace {

// The pad drives the page: down moves the cursor, decide opens the options, cancel closes them.
TEST(CampSystemPage, PadInputReachesTheLists) {
  SystemFixture f;
  f.h.Flag(770) = 1;
  ASSERT_NE(f.Open(30), nullptr);
  CMenu9CampSystemListObj* list = f.S().systemList;
  EXPECT_EQ(list->rows[list->cursor].id, 5);
  f.h.Frame(MenuDown());
  f.h.Frames(5);
  EXPECT_EQ(list->rows[list->cursor].id, 6);
  f.h.Frame(MenuAct(100));
  f.h.Frames(20);
  ASSERT_NE(f.S().optList, nullptr);
  f.h.Frame(MenuDown());
  f.h.Frames(5);
  EXPECT_EQ(f.S().optList->CurrentRow()->channel, 2);
}

}  // namespace
}  // namespace camp_system_test
