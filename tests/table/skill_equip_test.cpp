#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "script_test_support.h"
#include "support/capture.h"
#include "support/game_table_fakes.h"
#include "support/game_table_writers.h"
#include "table/content_packs.h"
#include "table/skill_equip.h"

namespace skill_equip_test {
namespace {

using game_tables::Lines;

struct Skills : ScriptTexts {
  Skills() : table(std::make_unique<SkillTable>()) {
    *table = SkillTable{};
    dir.Write("inc/skill.h", Lines({"#define FIRE_SP 7"}));
  }
  ~Skills() { SkillTableFree(table.get()); }
  int32_t Load(const std::vector<std::string>& lines) {
    std::vector<std::string> all = {"#include \"inc/skill.h\""};
    all.insert(all.end(), lines.begin(), lines.end());
    dir.Write("text/skill.tbl", Lines(all));
    return LoadSkillTable(table.get(), manager.get(), dir.path().c_str());
  }
  std::unique_ptr<SkillTable> table;
};

std::string Str(const char* text) { return text ? text : "<null>"; }

// Equipment tables read in text form take the argument punctuation of the data folder.
struct Equip : ScriptTexts {
  Equip() { dir.Write("inc/argpunc.txt", ReadWholeFile(FixturePath("argpunc.txt"))); }
  ~Equip() { EquipTableFree(&table); }
  void ReadText(const std::vector<std::string>& lines) {
    ReadEquipTable(manager.get(), dir.path().c_str(), dir.Write("text/eqpath.txt", Lines(lines)).c_str(), &table,
                   true);
  }
  void ReadCompiled(const game_tables::Bytes& file) {
    dir.Write("text/equip.tbb", file);
    ReadEquipTable(manager.get(), dir.path().c_str(), dir.Join("text/equip.tbl").c_str(), &table, false);
  }
  EquipTable table{};
};

EquipEntry Entry(int16_t item, int8_t character, int8_t kind, int32_t a, int32_t b) {
  EquipEntry e{};
  e.item = item;
  e.character = character;
  e.kind = kind;
  e.textA = a;
  e.textB = b;
  return e;
}

}  // namespace

TEST(SkillTable, KeywordsFillEntriesAndTaggedStrings) {
  Skills s;
  std::string log;
  log = CaptureStdout([&] {
    EXPECT_EQ(s.Load({
                  "ID = 0",                  // no entry until a non-zero ID
                  "NAME = \"ignored\"",
                  "ICON = 4",
                  "ID = 12",
                  "NAME = \"Slash\"",
                  "LENGTH = 2.5",
                  "LVUP_TABLE = { 3, 5 }",    // the third stays 0
                  "USE_SP = FIRE_SP",
                  "AREA_POS_Y = -1.5",
                  "ANIME = \"atk01\"",
                  "UNUSED_WORD = 1",         // begins with U: passed over silently
                  "ZAP = 1",                 // logged
                  "ID = 13",
                  "PARAM_BREAK = \"C\"",
                  "MSG = \"\"",
              }),
              1);
  });
  EXPECT_NE(log.find("\"ZAP\" not defind"), std::string::npos) << log;
  EXPECT_EQ(log.find("UNUSED_WORD"), std::string::npos) << log;
  const SkillEntry& a = s.table->entries[0];
  const SkillEntry& b = s.table->entries[1];
  EXPECT_EQ(a.id, 12);
  EXPECT_EQ(a.icon, 0);
  EXPECT_EQ(Str(a.name), "Slash");
  EXPECT_EQ(Str(a.anime), "atk01");
  EXPECT_FLOAT_EQ(a.length, 2.5f);
  EXPECT_FLOAT_EQ(a.areaPosY, -1.5f);
  EXPECT_EQ(a.levelUp[0], 3);
  EXPECT_EQ(a.levelUp[1], 5);
  EXPECT_EQ(a.levelUp[2], 0);
  EXPECT_EQ(a.spCost, 7);
  EXPECT_EQ(b.id, 13);
  EXPECT_EQ(Str(b.paramBreak), "C");
  EXPECT_EQ(Str(b.msg), "");
  EXPECT_EQ(s.table->entries[2].id, 0);
  // Each string sits right after its tag; each skill adds a '_'.
  EXPECT_EQ(a.name[-1], 'N');
  EXPECT_EQ(b.paramBreak[-1], 'B');
  EXPECT_EQ(s.table->strings[0], '\0');
  EXPECT_EQ(s.table->strings[1], '_');
  EXPECT_EQ(s.table->stringSize, 1 + 2 + (5 + 2) + (5 + 2) + (1 + 2) + (0 + 2));
}

TEST(SkillTable, The375thSkillEndsTheLoadAndAMissingFileGivesNothing) {
  Skills s;
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= kSkillCount + 1; ++i) {
    lines.push_back("ID = " + std::to_string(i));
    lines.push_back("NAME = \"n\"");
  }
  std::string log = CaptureStdout([&] { EXPECT_EQ(s.Load(lines), 0); });
  EXPECT_NE(log.find("skill max over\n"), std::string::npos);
  EXPECT_EQ(s.table->entries[kSkillCount - 1].id, kSkillCount);
  EXPECT_EQ(s.table->entries[0].name, nullptr);  // the measuring pass stores no strings

  // 374 fit.
  lines.resize(kSkillCount * 2);
  EXPECT_EQ(s.Load(lines), 1);
  EXPECT_EQ(Str(s.table->entries[kSkillCount - 1].name), "n");

  Skills empty;
  EXPECT_EQ(LoadSkillTable(empty.table.get(), empty.manager.get(), empty.dir.path().c_str()), 0);
  EXPECT_EQ(empty.table->entries[0].id, 0);
}

TEST(EquipTable, TextLinesBecomeEntriesByKind) {
  Equip e;
  e.ReadText({
      "# a comment line",
      "BODY, 1, 100, body01, 2",
      "ADDON, 2, -1, hat.it3, hat_node, 3",
      "FGFIRE, 1, 5, 42, fire",
      "UI_BTL_FACE, 3, -1, 7",
      "UI_CAMP_FACE, 1, 100, ",  // an empty text stores 0
      "NOSUCHKIND, 1, 2, x",
      "BODY",                    // one token: skipped
      "UI_BTL_EFX, 4, -1, efx/hero.eff",
  });
  ASSERT_EQ(e.table.count, 6);
  const EquipEntry* t = e.table.entries;
  EXPECT_EQ(t[0].kind, kEquipBody);
  EXPECT_EQ(t[0].character, 1);
  EXPECT_EQ(t[0].item, 100);
  EXPECT_EQ(t[0].bodyValue, 2);
  EXPECT_STREQ(EquipText(&e.table, t[0].textB), "body01");
  EXPECT_EQ(t[1].item, -1);
  EXPECT_STREQ(EquipText(&e.table, t[1].textA), "hat.it3");
  EXPECT_STREQ(EquipText(&e.table, t[1].textB), "hat_node");
  EXPECT_EQ(t[1].value, 3);
  EXPECT_EQ(t[2].textB, 42);
  EXPECT_STREQ(EquipText(&e.table, t[2].textA), "fire");
  EXPECT_EQ(t[3].textB, 7);
  EXPECT_EQ(t[4].textB, 0);
  EXPECT_STREQ(EquipText(&e.table, t[4].textB), "");
  EXPECT_EQ(t[5].kind, kEquipUiBtlEfx);
  // Costume entries win over the default; a character without either has none.
  EXPECT_EQ(FindEquipEntry(&e.table, 3, 55, kEquipUiBtlFace), &t[3]);
  EXPECT_EQ(FindEquipEntry(&e.table, 1, 100, kEquipBody), &t[0]);
  EXPECT_EQ(FindEquipEntry(&e.table, 1, 101, kEquipBody), nullptr);
}

TEST(EquipTable, CompiledFileLoadsAndABadOneIsRefused) {
  std::vector<int32_t> offsets;
  const std::string texts = game_tables::TextBlock({"body01", "fire"}, &offsets);
  game_tables::EquipFile good;
  good.entries = {Entry(100, 1, kEquipBody, 0, offsets[0]), Entry(5, 1, kEquipFgFire, offsets[1], 42)};
  good.texts = texts;
  {
    Equip e;
    e.ReadCompiled(game_tables::Equip(good));
    ASSERT_EQ(e.table.count, 2);
    EXPECT_EQ(e.table.textSize, static_cast<int32_t>(texts.size()));
    EXPECT_STREQ(EquipText(&e.table, e.table.entries[0].textB), "body01");
    EXPECT_EQ(e.table.entries[1].textB, 42);
    // Offsets that a hostile entry might hold read as "".
    for (int32_t bad : {-5, 0, e.table.textSize, 1 << 30}) EXPECT_STREQ(EquipText(&e.table, bad), "") << bad;
  }
  struct Case {
    const char* what;
    game_tables::EquipFile file;
  };
  auto with = [&](auto change) {
    game_tables::EquipFile f = good;
    change(f);
    return f;
  };
  const Case bad[] = {
      {"magic", with([](auto& f) { f.magic = 0x12345678; })},
      {"version", with([](auto& f) { f.version = 0x20000; })},
      {"count beyond the stream", with([](auto& f) { f.storedCount = 0x7FFFFFF; })},
      {"negative count", with([](auto& f) { f.storedCount = 0x80000000u; })},
      {"text size beyond the stream", with([](auto& f) { f.storedSize = 1000; })},
      {"texts without a final NUL", with([](auto& f) { f.texts.back() = 'x'; })},
  };
  for (const Case& c : bad) {
    Equip e;
    const std::string log = CaptureStdout([&] { e.ReadCompiled(game_tables::Equip(c.file)); });
    EXPECT_EQ(e.table.count, 0) << c.what;
    EXPECT_EQ(e.table.entries, nullptr) << c.what;
    EXPECT_NE(log.find("couldn't read EquipTable.\n"), std::string::npos) << c.what;
  }
  // Cut short anywhere after the head.
  const game_tables::Bytes whole = game_tables::Equip(good);
  for (size_t cut : {size_t{20}, size_t{26}, whole.size() - 1}) {
    Equip e;
    const std::string log =
        CaptureStdout([&] { e.ReadCompiled(game_tables::Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))); });
    EXPECT_EQ(e.table.count, 0) << cut;
    EXPECT_EQ(e.table.entries, nullptr) << cut;
    EXPECT_NE(log.find("couldn't read EquipTable.\n"), std::string::npos) << cut;
  }
  // A missing file: empty and quiet.
  Equip none;
  const std::string log = CaptureStdout(
      [&] { ReadEquipTable(nullptr, none.dir.path().c_str(), none.dir.Join("text/equip.tbl").c_str(), &none.table, false); });
  EXPECT_EQ(none.table.count, 0);
  EXPECT_EQ(log, "");
}

// Two packs' eqpath.txt merged behind the main table: offsets of the second pack's texts
// become M + (s1 - 1) + (o - 1), numbers stay.
TEST(EquipTable, PackTablesMergeWithRebasedOffsets) {
  Equip e;
  std::vector<int32_t> offsets;
  game_tables::EquipFile main;
  main.texts = game_tables::TextBlock({"main_body"}, &offsets);
  main.entries = {Entry(1, 1, kEquipBody, 0, offsets[0])};
  e.ReadCompiled(game_tables::Equip(main));
  ASSERT_EQ(e.table.count, 1);
  const int32_t m = e.table.textSize;

  const std::string pack1 = Lines({"BODY, 1, 200, p1_body, 0", "UI_BTL_FACE, 2, 200, 3"});
  const std::string pack2 = Lines({"ADDON, 3, 300, p2_a, p2_bb, 1", "UI_BTL_FACE, 3, 300, 9"});
  const std::string root = e.dir.path();
  for (int32_t n : {1, 2}) e.dir.Write("debug/dlc/" + game_tables::PackId(n) + "/init.txt", "");

  FakePackAssets assets;
  assets.archives[root + "/debug/dlc/" + game_tables::PackId(1) + "/dlc.xai"] = {{"eqpath.txt", pack1}};
  assets.archives[root + "/debug/dlc/" + game_tables::PackId(2) + "/dlc.xai"] = {{"eqpath.txt", pack2}};
  FakeItemTable items;
  items.SetPackItem(10, "N0001");
  items.SetPackItem(11, "N0001");   // the same pack again: merged once
  items.SetPackItem(12, "N0002");
  items.SetPackItem(13, "N99999");  // beyond the pack numbers: ignored
  items.SetPackItem(14, "N-0003");  // negative: ignored
  DlcRegistry registry;
  DlcRegistryInit(&registry, root.c_str(), e.manager.get(), items.Access(), assets.Access());
  DlcPackScan(&registry);
  EXPECT_EQ(MergePackEquipTables(&registry, &e.table), 2);
  DlcRegistryFree(&registry);

  ASSERT_EQ(e.table.count, 5);
  const int32_t s1 = 1 + 8;  // NUL + "p1_body\0"
  const EquipEntry* t = e.table.entries;
  EXPECT_STREQ(EquipText(&e.table, t[0].textB), "main_body");
  EXPECT_EQ(t[1].textB, m + (1 - 1));
  EXPECT_STREQ(EquipText(&e.table, t[1].textB), "p1_body");
  EXPECT_EQ(t[2].textB, 3);  // a face number is no offset
  EXPECT_EQ(t[3].textA, m + (s1 - 1) + (1 - 1));
  EXPECT_EQ(t[3].textB, m + (s1 - 1) + (6 - 1));
  EXPECT_STREQ(EquipText(&e.table, t[3].textA), "p2_a");
  EXPECT_STREQ(EquipText(&e.table, t[3].textB), "p2_bb");
  EXPECT_EQ(t[4].textB, 9);
  EXPECT_EQ(e.table.textSize, m + (s1 - 1) + (1 + 5 + 6 - 1));
  // Each pack was mounted for its table and released again.
  EXPECT_TRUE(assets.mounted.empty());
  EXPECT_EQ(assets.log.size(), 4u);
}
}  // namespace skill_equip_test
