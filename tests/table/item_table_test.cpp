#include "table/item_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "table/table_fixture.h"

namespace {

// A row of 30 cells with the given columns filled.
std::vector<std::string> Row(const std::map<int32_t, std::string>& cells) {
  std::vector<std::string> row(30);
  for (const auto& [column, text] : cells) row[static_cast<size_t>(column)] = text;
  return row;
}

class ItemTableTest : public testing::Test {
 protected:
  void TearDown() override { FreeItemTable(items_.get()); }
  std::unique_ptr<ItemTable> items_ = std::make_unique<ItemTable>();
};

TEST_F(ItemTableTest, RowsFillEntriesFlagsAndDetailsBySymbolsAndCategory) {
  TableWorld w;
  w.Table("item", {Row({{0, "id"}, {1, "name"}, {6, "type"}}),  // the header is never an item
                   Row({{0, "10"}, {1, "Potion"}, {2, "t2"}, {3, "t3"}, {4, "FIVE"}, {6, "FIVE"}, {8, "4"},
                        {10, "2"}, {11, "0"}, {13, "ABCDE"}, {14, "9"}, {16, "7"}, {17, "8"}, {18, "THREE"},
                        {29, "0x10"}}),
                   Row({{0, "11"}, {6, "1"}, {10, "0"}, {11, "1"}, {12, "3"}, {13, "ABCD"}}),
                   Row({{0, "12"}, {6, "1"}, {13, "ABCDEF"}}),
                   Row({{0, "13"}, {6, "256"}, {15, "ev13"}, {16, "3"}, {18, "P2"}}),
                   Row({{0, "20"}, {6, "137"}, {18, "5"}, {19, "6"}, {16, "1"}, {17, "2"}}),
                   Row({{0, "1005"}, {6, "138"}}),
                   Row({{0, "21"}, {6, "164"}}),
                   Row({{0, "30"}, {6, "80"}, {18, "55"}}),
                   Row({{0, "1116"}, {1, "beyond"}, {6, "1"}}),
                   Row({{0, "//40"}, {6, "1"}}),
                   Row({{0, ""}, {6, "1"}})});
  ASSERT_EQ(LoadItemTable(items_.get(), w.context.scripts), 1);
  const ItemEntry* e = items_->entries;
  ASSERT_NE(e, nullptr);

  // Texts, symbol columns, decimal columns, and the flag bits.
  EXPECT_STREQ(e[10].name, "Potion");
  EXPECT_STREQ(e[10].text3, "t3");
  EXPECT_EQ(e[10].id, 10);
  EXPECT_EQ(e[10].value4, 5);
  EXPECT_EQ(e[10].type, 5);
  EXPECT_EQ(e[10].sortValue, 4);
  EXPECT_EQ(e[10].value14, 9);
  EXPECT_EQ(e[10].flags, 0x1u | 0x4u);
  EXPECT_STREQ(e[10].code, "ABCDE");
  // Codes of 4 and 6 characters: no code, no bit 2.
  EXPECT_EQ(e[11].flags, 0x2u | 0x8u);
  EXPECT_EQ(e[11].code, nullptr);
  EXPECT_EQ(e[12].flags, 0u);
  EXPECT_EQ(e[12].code, nullptr);

  // Record A (type 5, category 1): expressions 18-29, then integers 16 and 17.
  ASSERT_EQ(e[10].detailKind, 1);
  const auto* a = static_cast<const ItemDetailA*>(e[10].detail);
  EXPECT_EQ(a->values[0], 3);
  EXPECT_EQ(a->values[11], 16);
  EXPECT_EQ(a->values[12], 7);
  EXPECT_EQ(a->values[13], 8);
  // Type 256 keeps 8 bits: 0, a default category with record C and the event flag.
  EXPECT_EQ(e[13].type, 0);
  ASSERT_EQ(e[13].detailKind, 8);
  const auto* c = static_cast<const ItemDetailC*>(e[13].detail);
  EXPECT_STREQ(c->eventName, "ev13");
  EXPECT_EQ(c->values[0], 12);
  EXPECT_EQ(e[13].eventFlag, 3);
  // Record B for the collection types; the empty record of kind 7 reads nothing.
  ASSERT_EQ(e[20].detailKind, 6);
  const auto* b = static_cast<const ItemDetailB*>(e[20].detail);
  EXPECT_EQ(b->values[0], 5);
  EXPECT_EQ(b->values[1], 6);
  EXPECT_EQ(b->values[2], 1);
  EXPECT_EQ(b->values[3], 2);
  EXPECT_EQ(e[30].detailKind, 7);
  EXPECT_NE(e[30].detail, nullptr);

  // Ordinals in row order; id 1005 takes one without storing it.
  EXPECT_EQ(items_->ordinals[20], 0);
  EXPECT_EQ(items_->ordinals[21], 2);
  EXPECT_EQ(items_->ordinals[10], -1);
  EXPECT_EQ(e[1005].extraState, items_->extraStates[5]);
  EXPECT_EQ(e[999].extraState, nullptr);

  // Id 1116 and the comment and empty rows are skipped; entries without rows stay zero.
  EXPECT_EQ(e[1115].name, nullptr);
  EXPECT_EQ(e[40].id, 0);
  EXPECT_EQ(e[40].type, 0);
}

TEST_F(ItemTableTest, TheReferenceTableSortsTheTopSixteenIdsApart) {
  TableWorld w;
  w.Table("item", {Row({{0, "id"}}),
                   Row({{0, "1100"}, {6, "1"}, {8, "5"}}),
                   Row({{0, "1101"}, {6, "1"}, {8, "1"}}),
                   Row({{0, "1050"}, {6, "1"}, {8, "-100"}}),
                   Row({{0, "7"}, {6, "2"}, {8, "3"}})});
  items_->groupOfType = [](int32_t type) { return type == 2 ? 0 : 999; };
  ASSERT_EQ(LoadItemTable(items_.get(), w.context.scripts), 1);
  for (int32_t i = 0; i < kItemCount; ++i) {
    ASSERT_NE(items_->refs[i].entry, nullptr);
    EXPECT_EQ(i < kItemRefSplit, items_->refs[i].id < kItemRefSplit) << i;
  }
  // The inventory group first: type 2 leads although its sort value is higher.
  EXPECT_EQ(items_->refs[0].entry->id, 7);
  EXPECT_EQ(items_->refs[1].entry->id, 1050);
  // Among 1100-1115 the empty entries (sort 0) come first, then by sort value.
  EXPECT_EQ(items_->refs[kItemCount - 2].entry->id, 1101);
  EXPECT_EQ(items_->refs[kItemCount - 1].entry->id, 1100);
  // A sort key changed later reorders on a rebuild.
  items_->entries[1100].sortValue = -1;
  RebuildItemRefTable(items_.get());
  EXPECT_EQ(items_->refs[kItemRefSplit].entry->id, 1100);
}

TEST_F(ItemTableTest, AMissingTableLeavesNoEntries) {
  TableWorld w;
  EXPECT_EQ(LoadItemTable(items_.get(), w.context.scripts), 0);
  EXPECT_EQ(items_->entries, nullptr);
  RebuildItemRefTable(items_.get());  // nothing to sort
}

}  // namespace
