// The options' and the key configuration's tables: values read and written per channel with
// their side effects, the pages' rows and sections, the pair rule of the two shoulder actions
// and the cells stored in option bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_key_table.h"
#include "camp/camp_option_table.h"
#include "game/game_context.h"
#include "game/progress_commands.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "menu9/drum_roll.h"
#include "menu9/menu_text.h"
#include "platform/action_bindings.h"
#include "platform/settings.h"
#include "support/capture.h"
#include "support/fake_camp_services.h"
#include "support/menu9_harness.h"
#include "support/user_folders.h"
#include "table/system_data.h"

namespace camp_option_table_test {
namespace {

// The camp area fresh before the fakes take its services.
struct FreshCampArea {
  FreshCampArea() { ResetCampArea(); }
};

struct TableFixture {
  TableFixture() : saved(GetSettings()) {}
  ~TableFixture() {
    GetSettings() = saved;
    ResetCampArea();
  }
  OptionRow Row(int32_t channel) {
    OptionRow r;
    OptionRow::Build(&r, channel, 0);
    return r;
  }
  Menu9Harness h;
  Settings saved;
  FreshCampArea fresh;
  FakeCampServices fx;
};

TEST(CampOptionTable, SettingsChannelsReadAndWriteThroughTheirTables) {
  TableFixture f;
  Settings& s = GetSettings();
  struct Read {
    int32_t channel;
    void (*set)(Settings&);
    int32_t value;
  };
  const Read reads[] = {
      {51, [](Settings& x) { x.fovMultiplier = 1.0f; }, 10},
      {51, [](Settings& x) { x.fovMultiplier = 0.6667f; }, 0},
      {51, [](Settings& x) { x.fovMultiplier = 1.3333f; }, 20},
      {53, [](Settings& x) { x.samplingRate = 0.55f; }, 0},
      {53, [](Settings& x) { x.samplingRate = 0.6f; }, 1},
      {53, [](Settings& x) { x.samplingRate = 1.05f; }, 2},
      {53, [](Settings& x) { x.samplingRate = 1.5f; }, 3},
      {53, [](Settings& x) { x.samplingRate = 1.6f; }, 4},
      {57, [](Settings& x) { x.drawDistance = 1.2f; }, 2},
      {57, [](Settings& x) { x.drawDistance = 2.495f; }, 5},
      {62, [](Settings& x) { x.shadowResolution = 5000; }, 2},
      {62, [](Settings& x) { x.shadowResolution = 8192; }, 5},
      {50, [](Settings& x) { x.frameLimit = 144; }, 3},
      {50, [](Settings& x) { x.frameLimit = 75; }, 1},
      {6, [](Settings& x) { x.buttonPrompts = 2; }, 4},
      {6, [](Settings& x) { x.buttonPrompts = 4; }, 3},
  };
  for (const Read& r : reads) {
    r.set(s);
    EXPECT_EQ(f.Row(r.channel).GetValue(), r.value) << "channel " << r.channel << " value " << r.value;
  }
  f.Row(51).SetValue(0);
  EXPECT_FLOAT_EQ(s.fovMultiplier, 0.6666667f);
  f.Row(50).SetValue(-3);
  EXPECT_EQ(s.frameLimit, 30);
  f.Row(50).SetValue(9);
  EXPECT_EQ(s.frameLimit, 144);
  f.Row(57).SetValue(7);
  EXPECT_FLOAT_EQ(s.drawDistance, 1.0f);
  f.Row(62).SetValue(-1);
  EXPECT_EQ(s.shadowResolution, 3072);
  f.Row(6).SetValue(4);
  EXPECT_EQ(s.buttonPrompts, 2);
  // The ambient occlusion no device draws is still stored.
  f.Row(63).SetValue(2);
  EXPECT_EQ(s.ambientOcclusion, 2);
}

TEST(CampOptionTable, SideEffectsOfWrittenValues) {
  TableFixture f;
  Settings& s = GetSettings();
  s.samplingRate = 0.6f;
  f.Row(1).SetValue(1);
  f.Row(1).SetValue(0);
  f.Row(4).SetValue(1);
  f.Row(4).SetValue(0);
  f.Row(5).SetValue(3);
  f.Row(53).SetValue(1);  // the band it is in: nothing rebuilt
  f.Row(53).SetValue(2);
  f.Row(56).SetValue(2);
  f.Row(57).SetValue(1);
  f.Row(58).SetValue(2);
  f.Row(62).SetValue(4);
  f.Row(71).SetValue(3);
  const std::vector<std::string> expected = {"vibration 0", "vibration 1", "mouse 1",  "mouse 0",
                                             "cursor 3",    "targets",     "samplers", "draw distance",
                                             "draw distance", "shadow map", "effects 3"};
  EXPECT_EQ(f.fx.calls(), expected);
  EXPECT_FLOAT_EQ(s.samplingRate, 1.0f);
  EXPECT_EQ(s.mouseCursorImage, 3);
  EXPECT_EQ(s.anisotropic, 2);
  EXPECT_EQ(s.foliageDensity, 2);
  EXPECT_EQ(f.h.Option(31), 0);
  EXPECT_EQ(f.h.Option(6), 3);
}

TEST(CampOptionTable, OptionBytesBrightnessAndHeaders) {
  TableFixture f;
  OptionRow brightness = f.Row(2);
  ASSERT_EQ(brightness.valueCount, 21);
  EXPECT_EQ(brightness.values[0].value, 100);
  EXPECT_EQ(brightness.values[10].value, 0);
  EXPECT_EQ(brightness.values[20].value, -50);
  for (const auto& [written, stored] : std::vector<std::pair<int32_t, int32_t>>{{7, 7}, {120, 100}, {-80, -50}}) {
    brightness.SetValue(written);
    EXPECT_EQ(brightness.GetValue(), stored) << written;
    EXPECT_EQ(f.h.game()->brightness, stored) << "the final composite follows the row";
  }
  f.h.Option(30) = static_cast<uint8_t>(-15);
  EXPECT_EQ(brightness.GetValueIndex(), 13);
  // A header owns no option byte: writing its default (a page's restore) leaves every byte.
  f.h.Option(255) = 0x5A;
  OptionRow header = f.Row(0);
  header.SetValue(header.defaultValue);
  header.SetValue(7);
  EXPECT_EQ(f.h.Option(255), 0x5A);
  EXPECT_EQ(header.GetValue(), 0);
  EXPECT_EQ(header.GetValueIndex(), 0);
  EXPECT_TRUE(f.fx.calls().empty());
}

// The option bytes live in the system save record: a fresh record gives every row stored in
// an option byte its table default, and what the rows set comes back in a new game context
// that reads the saved record.
TEST(CampOptionTable, OptionBytesRoundTripThroughTheSystemSaveRecord) {
  ScopedUserFolders folders;
  TableFixture f;
  CaptureStdout([&] { LoadSystemTables(f.h.game()); });
  // The pending display bytes (110, 111) are set from the settings when their page is entered.
  int32_t checked = 0;
  for (int32_t p = 0; p < kOptionPages; ++p) {
    OptionPage page;
    OptionPage::Build(&page, p);
    for (int32_t i = 0; i < page.rowCount; ++i) {
      const OptionRow& row = page.rows[i];
      if (row.storage < 0 || row.storage > 255 || row.storage == kOptionInSettings) continue;
      if (row.channel == kOptScreenMode || row.channel == kOptResolution) continue;
      EXPECT_EQ(row.GetValue(), row.defaultValue) << "channel " << row.channel << ", byte " << row.storage;
      ++checked;
    }
    page.Free();
  }
  EXPECT_EQ(checked, 39);
  EXPECT_EQ(f.h.game()->volumes[0], 6);
  EXPECT_EQ(f.h.game()->volumes[2], 6);
  EXPECT_EQ(f.h.game()->signedLevel, 0);

  // Values set through the rows, the camera, voice and talk speed among them.
  const std::vector<std::pair<int32_t, int32_t>> set = {{1, 1}, {9, -1}, {14, 17}, {28, 20}, {72, 2}, {76, 2}, {2, -35}};
  for (const auto& [channel, value] : set) f.Row(channel).SetValue(value);
  f.h.Option(200) = 0x7E;  // a byte no row shows goes with them
  ASSERT_TRUE(SaveContextSystemData(f.h.game()));
  EXPECT_FALSE(SaveContextSystemData(f.h.game())) << "an unchanged record is not written again";
  std::vector<uint8_t> before(f.h.game()->gameOptions, f.h.game()->gameOptions + kGameOptionCount);

  auto* second = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
  CaptureStdout([&] { LoadSystemTables(second); });
  EXPECT_EQ(std::vector<uint8_t>(second->gameOptions, second->gameOptions + kGameOptionCount), before);
  EXPECT_EQ(second->volumes[2], 2);
  EXPECT_EQ(second->signedLevel, -35);
  EXPECT_EQ(second->brightness, -35) << "the final composite's brightness";
  second->~GameContext();
  MemFree(second);
  for (const auto& [channel, value] : set) EXPECT_EQ(f.Row(channel).GetValue(), value) << channel;
}

// A record that was never read is never written over the one in the store.
TEST(CampOptionTable, ARecordNeverReadIsNotSaved) {
  ScopedUserFolders folders;
  TableFixture f;
  f.h.Option(5) = 3;
  EXPECT_FALSE(SaveContextSystemData(f.h.game()));
}

TEST(CampOptionTable, DifficultyFlags) {
  TableFixture f;
  OptionRow d = f.Row(13);
  struct Case {
    int32_t f504, f588, f768, value;
  };
  for (const Case& c : {Case{6, 0, 0, 1}, Case{2, 1, 0, 5}, Case{2, 1, 1, 6}, Case{1, 0, 0, 3}, Case{0, 1, 1, 2},
                        Case{2, 0, 1, 4}}) {
    f.h.Flag(504) = c.f504, f.h.Flag(588) = c.f588, f.h.Flag(768) = c.f768;
    EXPECT_EQ(d.GetValue(), c.value) << c.f504 << " " << c.f588 << " " << c.f768;
  }
  for (const Case& c : {Case{4, 0, 0, 1}, Case{0, 0, 0, 2}, Case{1, 0, 0, 3}, Case{2, 0, 0, 4}, Case{2, 1, 0, 5},
                        Case{2, 1, 1, 6}}) {
    f.h.Flag(588) = f.h.Flag(768) = 1;
    d.SetValue(c.value);
    EXPECT_EQ(f.h.Flag(504), c.f504) << c.value;
    EXPECT_EQ(f.h.Flag(588), c.f588) << c.value;
    EXPECT_EQ(f.h.Flag(768), c.f768) << c.value;
  }
}

TEST(CampOptionTable, PagesRowsAndSections) {
  TableFixture f;
  struct Case {
    int32_t page, flag770, rows;
  };
  for (const Case& c : {Case{0, 0, 15}, Case{0, 1, 14}, Case{1, 0, 11}, Case{2, 0, 9}, Case{3, 0, 11}, Case{4, 0, 22},
                        Case{5, 0, 6}, Case{6, 0, 3}, Case{7, 0, 0}, Case{-1, 0, 0}}) {
    f.h.Flag(770) = c.flag770;
    OptionPage page;
    EXPECT_EQ(OptionPage::Build(&page, c.page), c.rows) << c.page;
    EXPECT_EQ(page.tabLabel, c.rows ? 101 + c.page : 0);
    if (c.page == 0) {
      // Headers 0, 8, 12 number the sections; channel 14 sits in the third either way.
      EXPECT_EQ(page.rows[page.rowCount - 1].channel, 14);
      EXPECT_EQ(page.rows[page.rowCount - 1].section, 3);
      for (int32_t i = 0; i < page.rowCount; ++i) EXPECT_NE(page.rows[i].channel, c.flag770 ? 13 : -1);
    }
    if (c.page == 4) {
      EXPECT_EQ(page.rows[21].channel, 68);
      for (int32_t i = 0; i < page.rowCount; ++i) EXPECT_NE(page.rows[i].channel, 67);
    }
    page.Free();
  }
  OptionRow row;
  for (int32_t i = 0; i < 23; ++i) row.AddValue(nullptr, nullptr, i);
  EXPECT_EQ(row.valueCount, 21);
  EXPECT_EQ(row.values[20].value, 20);
}

TEST(CampOptionTable, EnabledRowsFollowPromptsAndMouse) {
  TableFixture f;
  OptionPage page;
  f.h.Option(31) = 0;
  OptionPage::Build(&page, 0);
  auto row = [&](int32_t ch) -> OptionRow& {
    for (int32_t i = 0; i < page.rowCount; ++i)
      if (page.rows[i].channel == ch) return page.rows[i];
    return page.rows[0];
  };
  EXPECT_EQ(row(5).enabled, 0);
  f.h.Option(31) = 1;
  UpdateCursorImageRow(&page);
  EXPECT_EQ(row(5).enabled, 1);
  GetSettings().buttonPrompts = 2;  // keyboard and mouse prompts
  UpdateAutoPromptsRow(&page);
  EXPECT_EQ(row(7).enabled, 0);
  GetSettings().buttonPrompts = 1;
  UpdateAutoPromptsRow(&page);
  EXPECT_EQ(row(7).enabled, 1);
  page.Free();
}

// The quantity drum's words are literal texts of their own: none is a label or a value's text or
// help of any option row (the drum once took the text language's three help lines).
TEST(CampOptionTable, NoRowSharesALiteralTextWithTheDrumRoll) {
  TableFixture f;
  LibmiscArea& area = GetLibmiscArea();
  std::vector<const char*> kept(area.literalTexts, area.literalTexts + kLiteralTextCount);
  std::vector<std::string> names;
  for (int32_t i = 0; i < kLiteralTextCount; ++i) names.push_back("T" + std::to_string(i));
  for (int32_t i = 0; i < kLiteralTextCount; ++i) area.literalTexts[i] = names[static_cast<size_t>(i)].c_str();
  const std::string drum[] = {names[kMenu9DrumPrefixText], names[kMenu9DrumDecideText], names[kMenu9DrumCancelText]};
  for (int32_t channel = 0; channel < kOptionChannels; ++channel) {
    const OptionRow row = f.Row(channel);
    for (const std::string& word : drum) {
      EXPECT_NE(row.label ? std::string(row.label) : std::string(), word) << channel;
      for (int32_t v = 0; v < row.valueCount; ++v) {
        EXPECT_NE(row.values[v].text ? std::string(row.values[v].text) : std::string(), word) << channel;
        EXPECT_NE(row.values[v].help ? std::string(row.values[v].help) : std::string(), word) << channel;
      }
    }
  }
  std::copy(kept.begin(), kept.end(), area.literalTexts);
}

TEST(CampOptionTable, ResolutionOutsideTheListAppliesNothing) {
  TableFixture f;
  Settings& s = GetSettings();
  s.width = 1600, s.height = 900, s.refreshHz = 60;
  OptionRow r = f.Row(kOptResolution);
  ASSERT_GT(r.valueCount, 0);
  // The settings' own mode is always offered, and the row shows it at construction.
  EXPECT_STREQ(r.values[r.GetValueIndex()].text, "1600x900@60") << r.GetValue();
  EXPECT_EQ(r.GetValue(), r.values[r.GetValueIndex()].value);
  // A stale byte from the saved data names no mode.
  f.h.Option(kOptBytePendingResolution) = 100;
  const std::string log = CaptureStdout([&] { r.ApplyResolution(); });
  EXPECT_NE(log.find("not a listed display mode"), std::string::npos) << log;
  EXPECT_EQ(s.width, 1600u);
  EXPECT_EQ(s.height, 900u);
}

// ---- The key configuration table ----------------------------------------------------------------

TEST(CampKeyTable, ChannelToActionMap) {
  const int32_t expected[][2] = {
      {1, 132},  {2, 104},  {3, 133},  {4, 134},  {5, 107},  {6, 108},  {7, 143},  {8, 105},  {9, 106},
      {10, 136}, {11, 131}, {12, -1},  {13, 157}, {14, 156}, {15, 155}, {16, -1},  {17, 115}, {18, 116},
      {19, 117}, {20, 118}, {21, 146}, {22, 119}, {23, 138}, {24, 145}, {25, 144}, {26, -1},  {27, 120},
      {28, 141}, {29, 103}, {30, 137}, {31, 160}, {32, 126}, {33, 159}, {34, -1},  {35, 127}, {36, 128},
      {37, 129}, {38, 130}, {39, 131}, {40, -1},  {41, 110}, {42, 111}, {43, 112}, {44, 113}, {45, 114},
      {0, -1},   {46, -1},  {-1, -1},
  };
  for (const auto& e : expected) EXPECT_EQ(KeyConfigAction(e[0]), e[1]) << "channel " << e[0];
  for (int32_t i = 1; i < kKeyConfigActionCount; ++i) EXPECT_LT(KeyConfigActionMap[i - 1].row, KeyConfigActionMap[i].row);
}

TEST(CampKeyTable, PairRule) {
  struct Case {
    int32_t value;
    std::vector<int32_t> other;
    int32_t result;
  };
  const Case cases[] = {
      {8, {8}, 9},           {9, {9}, 8},           {16, {16}, 17},        {17, {17}, 16},
      {8, {8, 9}, 16},       {9, {9, 8}, 17},       {16, {16, 17}, 8},     {17, {17, 16}, 9},
      {8, {9}, 8},           {3, {3}, 3},           {-1, {-1}, -1},        {-2, {-2}, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PairConflictValue(c.value, c.other.data(), static_cast<int32_t>(c.other.size())), c.result)
        << c.value << " against " << c.other.size() << " values";
}

TEST(CampKeyTable, PagesSectionsAndLists) {
  TableFixture f;
  KeyConfigBook book;
  book.Build();
  const int32_t rows[kKeyConfigPages] = {12, 12, 8, 6, 6};
  for (int32_t p = 0; p < kKeyConfigPages; ++p) {
    EXPECT_EQ(book.pages[p].rowCount, rows[p]);
    EXPECT_EQ(book.pages[p].tabLabel, 108 + p);
  }
  // Page 1 has a second header in its middle: 12 opens section 2 for 14, 13 and 15.
  for (int32_t ch : {14, 13, 15}) EXPECT_EQ(book.FindRow(ch)->section, 2) << ch;
  EXPECT_EQ(book.FindRow(12)->section, 2);
  EXPECT_EQ(book.FindRow(16)->section, 1);
  EXPECT_EQ(book.FindRow(22), nullptr);
  EXPECT_EQ(book.FindRow(24), nullptr);
  int32_t list[32];
  EXPECT_EQ(KeyConfigButtonList(5, list, 32), 5);
  EXPECT_EQ(list[4], kGlyphNone);
  EXPECT_EQ(KeyConfigButtonList(7, list, 32), 2);
  EXPECT_EQ(KeyConfigButtonList(0, list, 32), 1);
  book.Free();
}

TEST(CampKeyTable, CellsReadAndWriteTheirStores) {
  TableFixture f;
  RebuildActionBindings({});
  KeyConfigBook book;
  book.Build();
  // Channels 9 and 17 keep their pad choice in option bytes 61 and 60.
  struct Glyph {
    int32_t channel, glyph, byte, stored;
  };
  for (const Glyph& g : {Glyph{9, 13, 61, 0}, Glyph{9, 30, 61, 2}, Glyph{9, 29, 61, 255}, Glyph{17, 14, 60, 1},
                         Glyph{17, 29, 60, 2}, Glyph{17, kGlyphNone, 60, 255}}) {
    book.FindRow(g.channel)->SetBinding(g.glyph, 0);
    EXPECT_EQ(f.h.Option(g.byte), g.stored) << g.channel << " " << g.glyph;
    EXPECT_EQ(book.FindRow(g.channel)->GetBinding(0), g.stored == 255 ? -1 : g.glyph);
  }
  // Keys: channel 10 has none; a header neither.
  KeyConfigRow* jump = book.FindRow(2);
  jump->SetBinding(65, 1);
  jump->SetBinding(66, 2);
  EXPECT_EQ(ActionBindingsAt(104).key1, 65);
  EXPECT_EQ(jump->GetBinding(2), 66);
  EXPECT_EQ(book.FindRow(10)->GetBinding(1), -1);
  EXPECT_EQ(book.FindRow(0)->GetBinding(1), -1);
  EXPECT_EQ(book.FindRow(0)->GetBinding(0), kGlyphNone);
  // "None" on a pad cell clears the pad binding and the action's button.
  PadBindings pad{};
  for (auto& r : pad.rows)
    for (int32_t& v : r) v = -1;
  PadBindings* savedPad = GetGamePadBindings();
  SetGamePadBindings(&pad);
  pad.rows[0][3] = 3;
  jump->SetBinding(kGlyphNone, 0);
  EXPECT_EQ(pad.rows[0][3], -1);
  EXPECT_EQ(ActionBindingsAt(104).padSlot, -1);
  // Defaults come back from the default table.
  book.RestoreRowDefaults(2);
  const ActionBinding d = GetActionBindings().defaults.at(104);
  EXPECT_EQ(ActionBindingsAt(104).key1, d.key1);
  EXPECT_EQ(ActionBindingsAt(104).key2, d.key2);
  book.RestoreRowDefaults(0);  // a header: nothing
  SetGamePadBindings(savedPad);
  book.Free();
  RebuildActionBindings({});
}

TEST(CampKeyTable, PairConflictMovesOnlyPadButtons) {
  TableFixture f;
  RebuildActionBindings({});
  PadBindings pad{};
  for (auto& r : pad.rows)
    for (int32_t& v : r) v = -1;
  PadBindings* savedPad = GetGamePadBindings();
  SetGamePadBindings(&pad);
  KeyConfigBook book;
  book.Build();
  KeyConfigRow* ten = book.FindRow(10);
  KeyConfigRow* eleven = book.FindRow(11);
  const int32_t g8 = 8, g9 = 9;
  ASSERT_GE(Menu9GlyphAction(g8), 0);
  ASSERT_GE(Menu9GlyphAction(g9), 0);
  ten->SetBinding(g8, 0);
  eleven->SetBinding(g8, 0);
  book.ResolvePairConflict(true);
  EXPECT_EQ(ten->GetBinding(0), g8);
  EXPECT_EQ(eleven->GetBinding(0), g9);
  // Keys whose codes equal glyph numbers (9 Tab, 16 Shift) are keys, not buttons: left alone.
  eleven->SetBinding(16, 0);
  eleven->SetBinding(9, 1);
  eleven->SetBinding(16, 2);
  ten->SetBinding(g9, 0);
  book.CommitBindings();
  EXPECT_EQ(eleven->GetBinding(1), 9);
  EXPECT_EQ(eleven->GetBinding(2), 16);
  EXPECT_EQ(f.fx.Count("glyph table 79"), 1u);
  SetGamePadBindings(savedPad);
  book.Free();
  RebuildActionBindings({});
}

}  // namespace
}  // namespace camp_option_table_test
