#include "monster/balance.h"

#include <gtest/gtest.h>

#include "libmisc/paths.h"
#include "monster/monster_area.h"
#include "support/temp_dir.h"
#include "writers/ccsv_writer.h"

namespace {

// A data root of its own, holding text/balance.tbb when the test writes one.
class BalanceTest : public testing::Test {
 protected:
  void SetUp() override {
    PathStateClear(&paths_);
    PathStateSetAllFolders(&paths_, dir_.path().c_str());
    InstallPathState(&paths_);
  }
  void TearDown() override {
    InstallPathState(nullptr);
    ResetMonsterArea();
  }
  TempDir dir_;
  PathState paths_{};
};

TEST_F(BalanceTest, ReadsThePackedTableAndPublishesItUntilFreed) {
  const ccsv::Table table = ccsv::FromRows({{"THIS", "12"}, {"THAT", "7", "x"}});
  dir_.Write("text/balance.tbb", ccsv::Packed(table));
  BalanceTable balance{};
  ASSERT_TRUE(LoadBalanceTable(&balance));
  EXPECT_EQ(GetBalanceTable(), &balance);
  ASSERT_EQ(balance.table.rows, 2);
  ASSERT_EQ(balance.table.columns, 3);
  EXPECT_STREQ(balance.table.Cell(0, 0), "THIS");
  EXPECT_STREQ(balance.table.Cell(1, 2), "x");
  EXPECT_STREQ(balance.table.Cell(0, 2), "");
  FreeBalanceTable(&balance);
  EXPECT_EQ(GetBalanceTable(), nullptr);
  EXPECT_FALSE(balance.loaded);
}

// A missing or broken file leaves an empty, published table, and freeing another table does not
// unpublish it.
TEST_F(BalanceTest, AMissingOrBrokenFileGivesAnEmptyTable) {
  BalanceTable missing{};
  EXPECT_FALSE(LoadBalanceTable(&missing));
  EXPECT_EQ(missing.table.rows, 0);
  dir_.Write("text/balance.tbb", std::vector<uint8_t>{'C', 'C', 'S', 'V', 'F', 'I', 'L', 'E', 1});
  BalanceTable broken{};
  EXPECT_FALSE(LoadBalanceTable(&broken));
  EXPECT_EQ(GetBalanceTable(), &broken);
  FreeBalanceTable(&missing);
  EXPECT_EQ(GetBalanceTable(), &broken);
  FreeBalanceTable(&broken);
  EXPECT_EQ(GetBalanceTable(), nullptr);
}

}  // namespace
