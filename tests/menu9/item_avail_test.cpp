#include "menu9/item_avail.h"

#include <gtest/gtest.h>

#include <cstring>

// Built over memory that held anything, every item is unavailable and the table is marked built.
TEST(ItemAvail, EveryItemIsUnavailableUntilShopsExist) {
  MenuData menu;
  std::memset(&menu, 0xA5, sizeof menu);
  Menu9BuildItemAvailTable(&menu);
  EXPECT_EQ(menu.built, 1);
  for (int32_t i = 0; i < kItemAvailEntries; ++i) ASSERT_EQ(menu.itemAvail[i], 0) << i;
}
