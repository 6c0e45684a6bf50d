#include "table/content_packs.h"

#include <gtest/gtest.h>

// Until packs are read, the boot's scan finds none and merges nothing, however often it runs.
TEST(ContentPacks, NoPackIsFoundOrMerged) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DlcPackScan(), 0);
    EXPECT_EQ(MergePackEquipTables(), 0);
  }
}
