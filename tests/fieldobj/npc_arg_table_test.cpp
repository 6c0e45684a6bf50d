#include "fieldobj/npc_arg_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fieldobj/map_obj_set.h"
#include "support/capture.h"
#include "table/table_fixture.h"

namespace {

using ArgRow = std::vector<std::string>;

// A person, monster or object row: map, group, required, forbidden, keep, script, model path,
// ARGTYPE, then the set-up columns.
ArgRow ArgPerson(const std::string& map, const std::string& type, const std::string& name, const std::string& cls = "cls",
           const std::string& required = "", const std::string& angle = "0") {
  return {map, "1", required, "", "0", "", "", type, name, "disp", cls, "2+3", "1.5", "-2", "2.5", angle,
          "opt", "model:set", "e1", "e2", "e3", "", "", "2.5"};
}

struct NpcArgTableTest : testing::Test {
  TableWorld w;
  MapObjSet set;
  ~NpcArgTableTest() override { MapObjSetDestroy(&set); }
  void Load() { LoadNpcArgTables(&set, w.context); }
  const NpcArgRecord* Find(const char* name) const {
    for (int32_t i = 0; i < set.recordCount; ++i)
      if (std::string(set.records[i].name) == name) return &set.records[i];
    return nullptr;
  }
};

}  // namespace

// The base file and _01 are read; _03 is not, since _02 is missing.
TEST_F(NpcArgTableTest, NumberedFilesStopAtTheFirstMissingOne) {
  w.Table("npcargtable", {{"//map"}, ArgPerson("town", "NPC", "base")});
  w.Table("npcargtable_01", {ArgPerson("town", "NPC", "first")});
  w.Table("npcargtable_03", {ArgPerson("town", "NPC", "third")});
  Load();
  ASSERT_EQ(set.recordCount, 2);
  EXPECT_STREQ(set.records[0].name, "base");
  EXPECT_STREQ(set.records[1].name, "first");
  EXPECT_EQ(Find("third"), nullptr);
}

TEST_F(NpcArgTableTest, CellsOfEveryLayout) {
  ArgRow chest = {"town", "0", "", "FLAG_B", "1", "ev:open", "", "TBOX", "box", "1", "2", "3", "4", "FIVE",
               "10", "20", "30", "90", "topt", "chest01:x", "tx"};
  ArgRow quoted = ArgPerson("\"town\"", "OBJ", "\"", "ITEMOBJ", "FLAG_A\n\nFLAG_B", "180");
  std::string out = CaptureStdout([&] {
    w.Table("npcargtable", {{"//comment", "x"},
                            {"", "skipped"},
                            ArgPerson("town", "NPC", "guide"),
                            ArgPerson("town", "WHAT", "odd"),
                            chest,
                            quoted,
                            ArgPerson("town", "MONS", "bad", "cls", "25000")});
    Load();
  });
  ASSERT_EQ(set.recordCount, 5);
  EXPECT_NE(out.find("npcargtable.csv : \"WHAT\" is not ARGTYPE."), std::string::npos) << out;
  EXPECT_NE(out.find("outside 1-19999"), std::string::npos) << out;

  const NpcArgRecord* guide = Find("guide");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->argType, kArgPerson);
  EXPECT_EQ(guide->motionArg, 5);  // an expression
  EXPECT_EQ(guide->slotArg, 3);    // a real rounded half away from zero
  EXPECT_FLOAT_EQ(guide->x, 1.5f);
  EXPECT_FLOAT_EQ(guide->z, 2.5f);
  EXPECT_STREQ(guide->objectSet, "model:set");
  EXPECT_STREQ(guide->extra3, "e3");
  EXPECT_STREQ(guide->parentRef, "");
  EXPECT_EQ(guide->requiredCount, 0);
  EXPECT_EQ(guide->requiredFlags, nullptr);
  EXPECT_EQ(guide->useChestRadii, 0);
  EXPECT_EQ(guide->mapHash, MapNameHash("town"));
  EXPECT_EQ(guide->object.load(), nullptr);
  EXPECT_EQ(Find("odd")->argType, kArgMonster);

  const NpcArgRecord* box = Find("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->argType, kArgChest);
  EXPECT_EQ(box->useChestRadii, 1);
  EXPECT_EQ(box->chestArgs[4], 5);
  EXPECT_FLOAT_EQ(box->y, 20.0f);
  EXPECT_NEAR(box->angle, 1.570796f, 1e-5f);
  EXPECT_STREQ(box->objectSet, "chest01:x");
  EXPECT_STREQ(box->extra1, "tx");
  EXPECT_STREQ(box->scriptCall, "ev:open");
  EXPECT_EQ(box->keepLoaded, 1);
  ASSERT_EQ(box->forbiddenCount, 1);
  EXPECT_EQ(box->forbiddenFlags[0], 200);

  // Quotes go, a lone quote is the empty text, capitals of itemobj select the chest radii, two
  // symbols on separate lines with an empty line between make a list of two.
  const NpcArgRecord* item = Find("");
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->mapName, "town");
  EXPECT_EQ(item->useChestRadii, 1);
  ASSERT_EQ(item->requiredCount, 2);
  EXPECT_EQ(item->requiredFlags[0], 100);
  EXPECT_EQ(item->requiredFlags[1], 200);
  EXPECT_NEAR(item->angle, 3.14159f, 1e-4f);
  // A flag beyond the game flags is kept as 0: the row never matches.
  ASSERT_EQ(Find("bad")->requiredCount, 1);
  EXPECT_EQ(Find("bad")->requiredFlags[0], 0);
}

TEST_F(NpcArgTableTest, NoBaseFileIsAnEmptySet) {
  w.Table("npcargtable_01", {ArgPerson("town", "NPC", "first")});
  Load();
  EXPECT_EQ(set.recordCount, 0);
  EXPECT_EQ(set.block, nullptr);
}

// The UTF-8 walk of a flag cell: a stray continuation byte is skipped, a cut sequence stops at
// the cell's end.
TEST_F(NpcArgTableTest, FlagCellsWalkUtf8) {
  TableSymbolText symbols(w.context.scripts, "script/inccc.scp");
  struct Case {
    const char* cell;
    std::vector<int32_t> flags;
    const char* log;
  };
  const Case cases[] = {
      {"FLAG_A\r\nFLAG_B\n", {100, 200}, nullptr},
      {"\x80" "12", {12}, "this code isn't UTF 1st byte code."},
      {"7\n\xE3\x81", {7, 0}, "UTF-8 sequence cut"},
      {"\xF0", {0}, "UTF-8 sequence cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    int32_t out[8] = {};
    int32_t n = 0;
    const std::string log = CaptureStdout([&] { n = ReadNpcArgFlagList(c.cell, symbols, out, 8); });
    EXPECT_EQ(std::vector<int32_t>(out, out + n), c.flags);
    if (c.log) { EXPECT_NE(log.find(c.log), std::string::npos) << log; }
  }
}

TEST(MapNameHash, ShiftsRunZeroToTwentyFourAndWrap) {
  EXPECT_EQ(MapNameHash(""), 0);
  EXPECT_EQ(MapNameHash("ab"), 'a' + ('b' << 1));
  // Byte 26 is shifted by 0 again; a byte above 127 counts as negative.
  std::string name(26, '\x01');
  int64_t sum = 0;
  for (int32_t i = 0; i < 25; ++i) sum += int64_t{1} << i;
  EXPECT_EQ(MapNameHash(name.c_str()), static_cast<int32_t>(sum + 1));
  EXPECT_EQ(MapNameHash("\xFF"), -1);
}
