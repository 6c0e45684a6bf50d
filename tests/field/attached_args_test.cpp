#include "field/attached_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field/random_dungeon.h"
#include "field_fixture.h"
#include "game/context_services.h"

namespace {

struct Offsets {
  std::vector<std::string> placed;
  static Offsets*& Current() {
    static Offsets* current = nullptr;  // test-only
    return current;
  }
};

class AttachedArgs : public fieldtest::FieldWorld {};

std::string Names(int32_t i) {
  char unit[16], point[16];
  DungeonNodeNames(i, unit, sizeof unit, point, sizeof point);
  return std::string(unit) + "/" + point;
}

}  // namespace

// Node-scope names: 32 points to a unit, numbered from 1.
TEST(DungeonNames, UnitsOfThirtyTwo) {
  EXPECT_EQ(Names(0), "__rndun01/__rndpt001");
  EXPECT_EQ(Names(31), "__rndun01/__rndpt032");
  EXPECT_EQ(Names(32), "__rndun02/__rndpt033");
}

// A part used by three nodes is placed three times at its nodes' offsets, its motion sets read
// once; a node without a part name is skipped; the names are cleared afterwards.
TEST_F(AttachedArgs, DungeonPartsPlacedAtTheirNodes) {
  arb::Writer w;
  w.Open(0x400B).I32(1).Text("chr/part.mtd").Close();
  w.Open(0x4012);
  arb::ObjectEntry(w, 0x100000, {arb::Tx("scatter")});
  w.U16(0).Close();
  w.End();
  Put("rd/a.arb", w.Data());

  Offsets offsets;
  Offsets::Current() = &offsets;
  GetFieldArea().place.mapObject = [](FieldScene*, int32_t, const ArgFieldTable&, const PlaceArgs& a) {
    char text[64];
    std::snprintf(text, sizeof text, "%g %g %g %s", a.offset[0], a.offset[1], a.offset[2],
                  GetFieldArea().nodePointName);
    Offsets::Current()->placed.push_back(text);
  };
  DungeonPart part{}, unnamed{};
  std::snprintf(part.name, sizeof part.name, "rd/a.arg");
  DungeonNode nodes[4] = {};
  nodes[0] = DungeonNode{&part, 2, -1, 3, {}, &nodes[1]};
  nodes[1] = DungeonNode{&unnamed, 5, 5, 0, {}, &nodes[2]};
  nodes[2] = DungeonNode{&part, 0, 0, 0, {}, &nodes[3]};
  nodes[3] = DungeonNode{&part, 1, 1, 0, {}, nullptr};
  DungeonLayout layout{};
  layout.first = nodes;
  GetFieldArea().dungeonLayout = &layout;

  PlaceAttachedArgObjects(scene_.get(), true, 1, 0);
  EXPECT_TRUE(offsets.placed.empty());  // game flag 540 is clear
  SetFlag(context_.get(), kDungeonFlag, 0x1234);
  PlaceAttachedArgObjects(scene_.get(), true, 1, 0);
  const std::vector<std::string> want = {"64 -32 6 __rndpt001", "0 0 0 __rndpt002", "32 32 0 __rndpt003"};
  EXPECT_EQ(offsets.placed, want);
  EXPECT_STREQ(GetFieldArea().nodeUnitName, "");
  EXPECT_STREQ(GetFieldArea().nodePointName, "");

  hooks_.log.clear();
  LoadDungeonMotionSets(scene_.get(), true);
  EXPECT_EQ(hooks_.log, std::vector<std::string>{"motion chr/part.mtd"});
  GetFieldArea().dungeonLayout = nullptr;
}
