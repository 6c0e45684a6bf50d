#include "menu9/item_avail.h"

#include <gtest/gtest.h>

#include <cstring>

#include "menu9/menu9_system.h"

// Built over memory that held anything, every item is unavailable and the table is marked built.
TEST(ItemAvail, EveryItemIsUnavailableUntilShopsExist) {
  auto system = std::make_unique<Menu9System>();
  std::memset(system->itemAvail, 0xA5, sizeof system->itemAvail);
  Menu9BuildItemAvailTable(system.get());
  EXPECT_EQ(system->itemAvailBuilt, 1);
  for (int32_t i = 0; i < kMenu9ItemAvail; ++i) ASSERT_EQ(system->itemAvail[i], 0) << i;
}
