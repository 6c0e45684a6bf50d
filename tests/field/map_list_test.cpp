#include "field/map_list.h"

#include <gtest/gtest.h>

#include "field_fixture.h"

namespace {

using fieldtest::FieldWorld;

class MapList : public FieldWorld {};

// A row carries every column the map code reads: the grid values, angle, floor count and tint
// flag, the layer model, the event text, the attached file and the floor names.
TEST_F(MapList, RowsCarryEveryColumn) {
  UseMapList({{"// id", "step"},
              {"12", "4", "3", "2", "180", "1", "ev/m.ebn:start", "map/lay.it3", "map/more.arg", "B1", "", "2F"},
              {"12", "9"},
              {"30"}});
  MapListRow row{};
  ASSERT_EQ(FindMapListRow(context_.get(), 12, &row), 0);  // the first row of the id
  EXPECT_EQ(row.grid[0], 4.0f);
  EXPECT_EQ(row.grid[1], 0.5f);
  EXPECT_NEAR(row.value, 3.14159f, 1e-4f);
  EXPECT_EQ(row.floors, 3);
  EXPECT_EQ(row.altTint, 1);
  EXPECT_STREQ(row.layerModel, "map/lay.it3");
  EXPECT_STREQ(row.eventText, "ev/m.ebn:start");
  EXPECT_STREQ(row.attachedFile, "map/more.arg");
  EXPECT_STREQ(row.floorNames[0], "B1");
  EXPECT_EQ(row.floorNames[1], nullptr);  // an empty name
  EXPECT_STREQ(row.floorNames[2], "2F");
  EXPECT_EQ(row.floorNames[3], nullptr);  // past the floor count

  ASSERT_TRUE(MapListRowAt(context_.get(), 2, &row));
  EXPECT_EQ(row.floors, 0);
  EXPECT_STREQ(row.layerModel, "");
  for (const int32_t index : {-1, 3}) EXPECT_FALSE(MapListRowAt(context_.get(), index, &row)) << index;
  EXPECT_EQ(FindMapListRow(context_.get(), 31, &row), -1);
  EXPECT_EQ(FindMapListRow(nullptr, 12, &row), -1);
}

// The floors come from the first row of the id; a missing id, or no list, answers none.
TEST_F(MapList, FloorsOfAMapId) {
  UseMapList({{"12", "4", "3"}, {"12", "9", "5"}, {"30"}});
  int32_t count = -1, stride = -1;
  ASSERT_TRUE(MapListFloors(context_.get(), 12, &count, &stride));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(stride, 4);
  ASSERT_TRUE(MapListFloors(context_.get(), 30, &count, &stride));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(stride, 0);
  count = stride = -1;
  EXPECT_FALSE(MapListFloors(context_.get(), 31, &count, &stride));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(stride, 0);
  EXPECT_FALSE(MapListFloors(nullptr, 12, &count, &stride));
}

TEST_F(MapList, AreaNamesByAreaId) {
  UseAreaNames({{"3", "Harbour", "-", "1048579"}, {"4", "Cliffs", "-", ""}});
  char name[64] = {};
  int32_t seal = 0;
  ASSERT_TRUE(FindAreaName(context_.get(), 3, name, &seal));
  EXPECT_STREQ(name, "Harbour");
  EXPECT_EQ(seal, 0x100003);
  ASSERT_TRUE(FindAreaName(context_.get(), 4, name, &seal));
  EXPECT_EQ(seal, -1);  // no seal
  EXPECT_FALSE(FindAreaName(context_.get(), 5, name, &seal));
  EXPECT_FALSE(FindAreaName(nullptr, 3, name, &seal));
}

}  // namespace
