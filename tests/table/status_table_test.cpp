#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libmisc/libmisc_area.h"
#include "support/capture.h"
#include "table/status_table.h"
#include "table_fixture.h"

namespace {

// Literal texts placed for one test and taken away after it.
class Literals {
 public:
  explicit Literals(std::vector<std::pair<int32_t, const char*>> texts) : texts_(std::move(texts)) {
    for (const auto& [n, text] : texts_) GetLibmiscArea().literalTexts[n] = text;
  }
  ~Literals() {
    for (const auto& [n, text] : texts_) GetLibmiscArea().literalTexts[n] = nullptr;
  }

 private:
  std::vector<std::pair<int32_t, const char*>> texts_;
};

}  // namespace

TEST(StatusTable, HeaderLiteralsBindColumnsSearchingOnFromTheLastMatch) {
  TableWorld w;
  // Two columns named HP: the first HP literal (28) finds column 0 only by wrapping around past
  // the end, the second (29) then finds column 3.
  const Literals literals({{24, "NAME"}, {25, "DISP"}, {26, "BYTE"}, {28, "HP"}, {29, "HP"}, {60, "SHORT"},
                           {92, "SPEED"}, {89, "PARAM"}});
  const std::string longName(40, 'L');
  w.Table("status", {{"HP", "NAME", "DISP", "HP", "SHORT", "BYTE", "SPEED", "PARAM"},
                     {"10.5", "CHR_SLIME", "Slime", "3", "70000", "300", "HALF", "slime_p"},
                     {"//", "comment"},
                     {"", "unfilled"},
                     {"1", "CHR_BAT", "Bat"},
                     {"2", longName}},
          /*packed=*/true);
  StatusTable table{};
  ASSERT_EQ(LoadStatusTable(&table, w.context), 1);
  // Four rows after the header are no comment; the one with an empty first cell stays zero.
  ASSERT_EQ(table.count, 4);
  const StatusEntry& slime = table.entries[0];
  EXPECT_EQ(slime.typeId, 0x100001);
  EXPECT_STREQ(slime.name, "CHR_SLIME");
  EXPECT_STREQ(slime.displayName, "Slime");
  EXPECT_FLOAT_EQ(slime.stats[0], 10.5f);  // literal 28: column 0
  EXPECT_FLOAT_EQ(slime.stats[1], 3.0f);   // literal 29: column 3
  EXPECT_EQ(slime.shorts50[0], static_cast<int16_t>(70000));  // cut to 16 bits
  EXPECT_EQ(slime.bytes70[0], static_cast<int8_t>(300));
  EXPECT_FLOAT_EQ(slime.symbolFloat45, 0.5f);
  EXPECT_STREQ(slime.paramName, "slime_p");
  // A literal with no header cell reads column 0 through its conversion.
  EXPECT_FLOAT_EQ(slime.stats[2], 10.5f);
  EXPECT_STREQ(table.entries[1].paramName, "");  // a missing cell is the empty text
  EXPECT_EQ(table.entries[1].typeId, 0x100002);
  EXPECT_STREQ(table.entries[3].name, "");

  // Names are cut to 31 characters and found with A-Z folded.
  EXPECT_EQ(std::string(table.entries[2].name), longName.substr(0, 31));
  EXPECT_EQ(FindStatusEntry(&table, longName.c_str()), nullptr);
  EXPECT_EQ(FindStatusEntry(&table, longName.substr(0, 31).c_str()), &table.entries[2]);
  EXPECT_EQ(FindStatusEntry(&table, "chr_Bat"), &table.entries[1]);
  EXPECT_EQ(FindStatusEntry(&table, "CHR_BA"), nullptr);
  EXPECT_EQ(FindStatusEntry(&table, "CHR_BATS"), nullptr);
  StatusTableFree(&table);
  EXPECT_EQ(FindStatusEntry(&table, "chr_bat"), nullptr);
}

TEST(StatusTable, MissingFilesAndHeaderOnlyTablesGiveNoRecords) {
  TableWorld w;
  StatusTable table{};
  EXPECT_EQ(LoadStatusTable(&table, w.context), 0);
  EXPECT_EQ(table.count, 0);
  w.Table("status", {{"NAME", "HP"}});
  EXPECT_EQ(LoadStatusTable(&table, w.context), 1);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.entries, nullptr);
  // A table of no columns at all.
  w.dir.Write("text/status.tbb", ccsv::Plain(ccsv::Table{0, 3, {0}, {}}));
  EXPECT_EQ(LoadStatusTable(&table, w.context), 1);
  StatusTableFree(&table);
}
