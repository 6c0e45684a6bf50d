#include "field/attached_args.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/random_dungeon.h"
#include "field_fixture.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_anim.h"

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
  arb::ObjectEntry(w, 0x7000000, {arb::Tx("hook")});
  w.U16(0).Close();
  w.End();
  Put("rd/a.arb", w.Data());

  Offsets offsets;
  Offsets::Current() = &offsets;
  GetFieldArea().place.mapObject = [](FieldScene* s, int32_t, const ArgFieldTable&, const PlaceArgs& a) {
    // The model parts attach, and the scatter groups search, under the part's unit and point.
    if (!s->scopeNames[0] || std::strcmp(s->scopeNames[0], s->mapModels.attachPath[0]) ||
        !s->scopeNames[1] || std::strcmp(s->scopeNames[1], s->mapModels.attachPath[1]))
      return false;
    char text[64];
    std::snprintf(text, sizeof text, "%g %g %g %s", a.offset[0], a.offset[1], a.offset[2], s->scopeNames[1]);
    Offsets::Current()->placed.push_back(text);
    return true;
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
  EXPECT_EQ(scene_->scopeNames[0], nullptr);
  EXPECT_EQ(scene_->scopeNames[1], nullptr);
  EXPECT_STREQ(scene_->mapModels.attachPath[0], "");

  UseMotionPool({"chr/part.mtd"});
  LoadDungeonMotionSets(scene_.get(), true);
  EXPECT_EQ(MotionSets(), std::vector<std::string>{"part 1"});
  GetFieldArea().dungeonLayout = nullptr;
}

namespace {

// A motion list of the clips "close" and "open", with a stale queue of three entries.
uint8_t* DoorList() {
  auto* list = static_cast<uint8_t*>(MemCalloc(1, kMotionListBytes));
  const int32_t words[][2] = {{0, kMotionListBytes}, {12, 3}, {16, 1}, {20, 1}, {24, 0}, {528, 2}};
  for (const auto& w : words) std::memcpy(list + w[0], &w[1], 4);
  std::memcpy(list + 532, "close", 6);
  std::memcpy(list + 532 + kMotionListClipName, "open", 5);
  return list;
}

int32_t Word(const CNode* node, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(node->m_plugdata[6]) + offset, 4);
  return v;
}

}  // namespace

// After a part is placed, its used connectors open and the others close: each motion list of the
// connector's node under the part's point node holds only that clip, from the map time; a slot
// without a name is never touched.
TEST_F(AttachedArgs, DoorwayClipsByUsedConnectors) {
  CNode* model = fieldtest::NewNode("map");
  CNode* point = fieldtest::Child(model, "__rndpt001");
  CNode* doors[3] = {fieldtest::Child(point, "door_a"), fieldtest::Child(point, "door_b"),
                     fieldtest::Child(model, "door_c")};  // outside the point node
  for (CNode* d : doors) {
    d->m_plugtag[6] = kMotionListTag;
    d->m_plugdata[6] = DoorList();
  }
  scene_->map.mainModel = model;
  scene_->mapTime = 41.75f;
  SetFlag(context_.get(), kDungeonFlag, 0x1234);

  DungeonPart part{};
  std::snprintf(part.name, sizeof part.name, "rd/missing.arg");  // no file: the doorways still run
  std::snprintf(part.connectors[0], sizeof part.connectors[0], "door_a");
  std::snprintf(part.connectors[1], sizeof part.connectors[1], "door_b");
  std::snprintf(part.connectors[2], sizeof part.connectors[2], "door_c");
  DungeonNode node{&part, 0, 0, 0, {1, 0, 1}, nullptr};
  DungeonLayout layout{};
  layout.first = &node;
  GetFieldArea().dungeonLayout = &layout;
  PlaceAttachedArgObjects(scene_.get(), true, 1, 0);

  struct Want {
    int32_t count, clip, start;
  };
  const Want want[3] = {{1, 1, 41}, {1, 0, 41}, {3, 1, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Word(doors[i], 12), want[i].count) << i;
    EXPECT_EQ(Word(doors[i], 16), want[i].clip) << i;
    EXPECT_EQ(Word(doors[i], 524), want[i].start) << i;
  }
  GetFieldArea().dungeonLayout = nullptr;
  scene_->map.mainModel = nullptr;
  for (CNode* d : doors) {
    MemFree(d->m_plugdata[6]);
    d->m_plugdata[6] = nullptr;
    d->m_plugtag[6] = 0;
  }
  model->Release(0);
  model->~CNode();
  MemFree(model);
}

namespace {

// What the hand-on hook saw of each placed entry: kind, text S0, the flags and the transform.
struct Seen {
  std::vector<std::string> lines;
  static Seen*& Current() {
    static Seen* current = nullptr;  // test-only
    return current;
  }
};

bool RecordEntry(FieldScene*, int32_t kind, const ArgFieldTable& t, const PlaceArgs& a) {
  char text[400];
  std::snprintf(text, sizeof text, "%X %s fresh%d %d%d at %g %g %g turn %.4f", static_cast<unsigned>(kind),
                t.S(0) ? t.S(0) : "-", a.fresh ? 1 : 0, a.ordinary, a.mapModel, a.offset[0], a.offset[1],
                a.offset[2], a.angle);
  Seen::Current()->lines.push_back(text);
  return true;
}

std::vector<uint8_t> OneEntryFile(const char* name) {
  arb::Writer w;
  w.Open(0x4012);
  arb::ObjectEntry(w, 0x7000000, {arb::Tx(name)});
  w.U16(0).Close();
  w.End();
  return w.Data();
}

}  // namespace

// The map-list row's attached file is placed with the map's own list, in the pass it is asked
// for; a row without one, or a map without a row, places nothing.
TEST_F(AttachedArgs, MapListRowAttachedFile) {
  Put("map/extra/hooks.arb", OneEntryFile("attached"));
  Seen seen;
  Seen::Current() = &seen;
  GetFieldArea().place.mapObject = RecordEntry;
  UseMapList({{"7", "0", "0", "1", "0", "0", "", "", "map/extra/hooks.arg"}, {"8"}});

  scene_->map.mapListRow = 0;
  PlaceAttachedArgObjects(scene_.get(), true, 0, 1);  // the map-model pass: no ordinary kinds
  EXPECT_TRUE(seen.lines.empty());
  PlaceAttachedArgObjects(scene_.get(), false, 1, 0);
  EXPECT_EQ(seen.lines, std::vector<std::string>{"7000000 attached fresh0 10 at 0 0 0 turn 0.0000"});

  seen.lines.clear();
  for (int32_t row : {1, -1, 5}) {
    scene_->map.mapListRow = row;
    PlaceAttachedArgObjects(scene_.get(), true, 1, 0);
  }
  EXPECT_TRUE(seen.lines.empty());
}

// The event-script placement of a further file: both passes as new objects, at the given offset
// and angle; a missing file places nothing and says so.
TEST_F(AttachedArgs, LoadAddArgPlacesAtOffsetAndAngle) {
  Put("add/more.arb", OneEntryFile("added"));
  Seen seen;
  Seen::Current() = &seen;
  GetFieldArea().place.mapObject = RecordEntry;
  EXPECT_TRUE(LoadAddArg(scene_.get(), "add/more.arg", 10, 0, 2, 1.5707964f));
  EXPECT_EQ(seen.lines, std::vector<std::string>{"7000000 added fresh1 11 at 10 0 2 turn 1.5708"});
  EXPECT_FALSE(LoadAddArg(scene_.get(), "add/none.arg", 0, 0, 0, 0));
  EXPECT_FALSE(LoadAddArg(scene_.get(), "", 0, 0, 0, 0));
  EXPECT_EQ(seen.lines.size(), 1u);
}
