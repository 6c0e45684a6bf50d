#include "monster/balance.h"

#include <gtest/gtest.h>

#include "libmisc/paths.h"
#include "support/temp_dir.h"
#include "table/table_area.h"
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
    ResetTableArea();
  }
  TempDir dir_;
  PathState paths_{};
};

// The monster subsystem reaches the table through its old header: the packed twin is read, and
// the published table answers until it is freed.
TEST_F(BalanceTest, ReadsThePackedTableAndPublishesItUntilFreed) {
  const ccsv::Table table = ccsv::FromRows({{"GRAVITY_MUL", "12"}, {"MINIMAP_SIZE", "7", "x"}});
  dir_.Write("text/balance.tbb", ccsv::Packed(table));
  BalanceTable balance{};
  ASSERT_TRUE(LoadBalanceTable(&balance));
  PublishBalanceTable(&balance);
  EXPECT_EQ(GetBalanceTable(), &balance);
  EXPECT_EQ(GetBalanceInt(BalanceRowId::GRAVITY_MUL, 0), 12);
  EXPECT_STREQ(GetBalanceText(BalanceRowId::MINIMAP_SIZE, 1), "x");
  FreeBalanceTable(&balance);
  EXPECT_EQ(GetBalanceTable(), nullptr);
  EXPECT_EQ(GetBalanceInt(BalanceRowId::GRAVITY_MUL, 0), 0);
}

// A broken file reads as an empty table.
TEST_F(BalanceTest, ABrokenFileGivesAnEmptyTable) {
  dir_.Write("text/balance.tbb", std::vector<uint8_t>{'C', 'C', 'S', 'V', 'F', 'I', 'L', 'E', 1});
  BalanceTable broken{};
  EXPECT_TRUE(LoadBalanceTable(&broken));
  EXPECT_EQ(broken.reader.rows, 0);
  EXPECT_EQ(GetBalanceValue(&broken, 0, 0), 0.0f);
  FreeBalanceTable(&broken);
}

}  // namespace
