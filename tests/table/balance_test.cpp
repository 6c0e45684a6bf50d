#include "table/balance.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "table/table_area.h"
#include "table_fixture.h"

namespace {

constexpr int32_t Row(BalanceRowId id) { return static_cast<int32_t>(id); }

// The row list follows the fixed order: first, last and a few landmarks with their widths.
TEST(BalanceRows, OrderAndColumnCountsFollowTheList) {
  static_assert(Row(BalanceRowId::STATUS_POISON) == 0);
  static_assert(Row(BalanceRowId::EMO_Q) == 13);
  static_assert(Row(BalanceRowId::FOOTATARI_TYPE_00) == 216);
  static_assert(Row(BalanceRowId::FOOTATARI_TYPE_29) == 245);
  static_assert(Row(BalanceRowId::SYSEFX_OMBRIX_LOSTMOON_LOOPEFX) == 341);
  static_assert(Row(BalanceRowId::EFX_SPCALC_FB09_CHASEPARAM) == 453);
  static_assert(Row(BalanceRowId::ACC_CHARASPD_MUL) == 454);
  EXPECT_EQ(BalanceColumnCount(BalanceRowId::STATUS_HEAVY), 9);
  EXPECT_EQ(BalanceColumnCount(BalanceRowId::SHADER_MINIMAP_PARAM), 2);
  EXPECT_EQ(BalanceColumnCount(BalanceRowId::SYSEFX_OMBRIX_FULLMOON_LOOPEFX), 2);
  EXPECT_EQ(BalanceColumnCount(BalanceRowId::BTLIF_BREAK_NUM), 10);
  EXPECT_EQ(BalanceColumnCount(BalanceRowId::ACC_CHARASPD_MUL), 6);
  const BalanceRowDescriptor* rows = BalanceDescriptors();
  for (int32_t i = 0; i < kBalanceRowCount; ++i) {
    ASSERT_EQ(rows[i].row, i);
    ASSERT_EQ(rows[i].hash, BalanceKeyHash(rows[i].key)) << rows[i].key;
  }
  // Rotate left by 3, then XOR the sign-extended character.
  EXPECT_EQ(BalanceKeyHash("AB"), (0x41u << 3) ^ 0x42u);
  EXPECT_EQ(BalanceKeyHash("\xff"), 0xFFFFFFFFu);
}

// Every row is found by its own key, the lowest row first; near misses and no key find none.
TEST(BalanceRows, EveryKeyFindsItsRow) {
  const BalanceRowDescriptor* rows = BalanceDescriptors();
  for (int32_t i = 0; i < kBalanceRowCount; ++i) ASSERT_EQ(FindBalanceRow(rows[i].key), i) << rows[i].key;
  EXPECT_EQ(FindBalanceRow("STATUS_POISON"), 0);
  EXPECT_EQ(FindBalanceRow("STATUS_POISO"), -1);
  EXPECT_EQ(FindBalanceRow("STATUS_POISONX"), -1);
  EXPECT_EQ(FindBalanceRow(""), -1);
  EXPECT_EQ(FindBalanceRow("\xff"), -1);
  EXPECT_EQ(FindBalanceRow(nullptr), -1);
}

class BalanceLoad : public testing::Test {
 protected:
  void TearDown() override {
    FreeBalanceTable(&table_);
    ResetTableArea();
  }
  TableWorld world_;
  BalanceTable table_{};
};

// One small file exercises every cell rule; each case names a row, a column and what reads back.
TEST_F(BalanceLoad, CellsReadAsNumbersSymbolsOrTexts) {
  world_.Table("balance",
               {{"// balance", "comment"},
                {"GRAVITY_MUL", "2.5"},
                {"CRUMBS_DISTANCE", "-2.5"},
                {"CRUMBS_DRAW_NUM", "0.49"},
                {"EMO_Q", "0x10", "FIVE", "\"ef_emo_q\""},
                {"EMO_EX", "\"", "\"open", "HALF"},
                {"SHADER_MINIMAP_PARAM", "7"},  // short line: column 1 missing
                {"BURST_TENSION", "1", "2", "3", "4"},
                {"BURST_TENSION", "9"},  // the last line wins, short as it is
                {"burst_tension", "5"},  // keys are case-sensitive
                {"ACC_CHARASPD_MUL", "1", "2", "3", "4", "5", "6.75", "extra"}},
               true);
  ASSERT_TRUE(LoadBalanceTable(&table_));
  struct Case {
    BalanceRowId row;
    int32_t column;
    float value;
    int32_t integer;
    const char* text;
  };
  const Case cases[] = {
      {BalanceRowId::GRAVITY_MUL, 0, 2.5f, 3, "2.5"},
      {BalanceRowId::CRUMBS_DISTANCE, 0, -2.5f, -3, "-2.5"},
      {BalanceRowId::CRUMBS_DRAW_NUM, 0, 0.49f, 0, "0.49"},
      {BalanceRowId::EMO_Q, 0, 16.0f, 16, "0x10"},
      {BalanceRowId::EMO_Q, 1, 5.0f, 5, "FIVE"},
      {BalanceRowId::EMO_Q, 2, 0.0f, 0, "ef_emo_q"},
      {BalanceRowId::EMO_EX, 0, 0.0f, 0, ""},  // a lone quote: no closing quote to cut
      {BalanceRowId::EMO_EX, 1, 0.0f, 0, "open"},
      {BalanceRowId::EMO_EX, 2, 0.5f, 1, "HALF"},
      {BalanceRowId::SHADER_MINIMAP_PARAM, 0, 7.0f, 7, "7"},
      {BalanceRowId::SHADER_MINIMAP_PARAM, 1, 0.0f, 0, ""},
      {BalanceRowId::BURST_TENSION, 0, 9.0f, 9, "9"},
      {BalanceRowId::BURST_TENSION, 1, 0.0f, 0, ""},
      {BalanceRowId::BURST_TENSION, 3, 0.0f, 0, ""},
      {BalanceRowId::ACC_CHARASPD_MUL, 5, 6.75f, 7, "6.75"},
      {BalanceRowId::ACC_CHARASPD_MUL, 6, 0.0f, 0, ""},  // past the row's columns
      {BalanceRowId::STATUS_POISON, 0, 0.0f, 0, ""},     // not in the file
  };
  PublishBalanceTable(&table_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int32_t>(c.row) << ":" << c.column);
    EXPECT_FLOAT_EQ(GetBalanceValue(&table_, static_cast<int32_t>(c.row), c.column), c.value);
    EXPECT_EQ(GetBalanceInt(c.row, c.column), c.integer);
    EXPECT_STREQ(GetBalanceText(c.row, c.column), c.text);
  }
  // Indices outside the table, either sign.
  for (const auto& [row, column] : {std::pair{455, 0}, {-1, 0}, {0, -1}, {Row(BalanceRowId::GRAVITY_MUL), -1},
                                    {INT32_MIN, INT32_MIN}}) {
    EXPECT_EQ(GetBalanceValue(&table_, row, column), 0.0f);
    EXPECT_EQ(GetBalanceInt(row, column), 0);
    EXPECT_STREQ(GetBalanceText(row, column), "");
  }
}

// Without a define set, cells are plain C-locale decimals whatever the process locale says.
TEST_F(BalanceLoad, WithoutSymbolsCellsAreLocaleFreeDecimals) {
  world_.Table("balance", {{"GRAVITY_MUL", "1.25"}, {"KAGERO_XMUL", "0x20"}, {"KAGERO_YMUL", " -3.5e1x"},
                           {"KAGERO_CYCLE_XMUL", "FIVE"}});
  SetCalcSymbolText(nullptr, -1);
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing: then the test still holds
  ASSERT_TRUE(LoadBalanceTable(&table_));
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_FLOAT_EQ(GetBalanceValue(&table_, Row(BalanceRowId::GRAVITY_MUL), 0), 1.25f);
  EXPECT_FLOAT_EQ(GetBalanceValue(&table_, Row(BalanceRowId::KAGERO_XMUL), 0), 32.0f);
  EXPECT_FLOAT_EQ(GetBalanceValue(&table_, Row(BalanceRowId::KAGERO_YMUL), 0), -35.0f);
  EXPECT_FLOAT_EQ(GetBalanceValue(&table_, Row(BalanceRowId::KAGERO_CYCLE_XMUL), 0), 0.0f);
}

// A missing file still gives a table: every row absent. Freeing unpublishes only its own table.
TEST_F(BalanceLoad, MissingFileGivesAnEmptyTable) {
  EXPECT_TRUE(LoadBalanceTable(&table_));
  ASSERT_NE(table_.block, nullptr);
  PublishBalanceTable(&table_);
  EXPECT_EQ(GetBalanceValue(Row(BalanceRowId::GRAVITY_MUL), 0), 0.0f);
  BalanceTable other{};
  FreeBalanceTable(&other);
  EXPECT_EQ(GetBalanceTable(), &table_);
  FreeBalanceTable(&table_);
  EXPECT_EQ(GetBalanceTable(), nullptr);
  EXPECT_EQ(GetBalanceValue(nullptr, 0, 0), 0.0f);
  EXPECT_STREQ(GetBalanceText(nullptr, 0, 0), "");
}

}  // namespace
