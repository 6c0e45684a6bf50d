// The floor's monster pass: the stream goes on from the generation, so one seed gives one set of
// kept and removed monsters; rank and difficulty set how many stay; other objects are untouched.
#include "field/dungeon_floor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field/field_area.h"
#include "field/random_dungeon.h"
#include "field_fixture.h"
#include "support/ai_world.h"
#include "writers/ccsv_writer.h"

namespace dungeon_floor_test {
namespace {

using aiworld::AiChr;
using aiworld::P;

// Flags of 24 monsters after one floor of the seed (the parked bit still set: handed to removal).
std::vector<bool> Removed(uint32_t seed, int32_t rank) {
  aiworld::World w;
  std::vector<AiChr*> monsters;
  for (int32_t i = 0; i < 24; ++i) {
    AiChr* m = w.Add(4, P(static_cast<float>(i), 0, 0));
    m->m_flags |= kCharFlagParked;
    m->m_hit.rank = static_cast<int16_t>(rank);
    monsters.push_back(m);
  }
  AiChr* npc = w.Add(2, P(0, 5, 0));
  npc->m_flags |= kCharFlagParked;
  CArrangeBase* node = AddArrangeObject(new CEvNode(nullptr));
  node->m_kind = 4;  // a script's kind on an object that is no character
  FieldArea& area = GetFieldArea();
  DungeonLayout* floor = BeginDungeonFloor(seed);
  EXPECT_EQ(area.dungeonLayout, floor);
  EndDungeonFloor(w.scene(), floor, seed);
  EXPECT_EQ(area.dungeonLayout, nullptr);
  EXPECT_TRUE(npc->m_flags & kCharFlagParked) << "only monsters are adjusted";
  delete node;
  std::vector<bool> removed;
  for (AiChr* m : monsters) removed.push_back((m->m_flags & kCharFlagParked) != 0);
  return removed;
}

TEST(DungeonFloor, OneSeedOneSetOfMonstersRankKeepsThem) {
  // Difficulty 7 (bits 15-17), size class 0: 65 of 100 draws keep a monster of rank 0.
  const uint32_t seed = (7u << 15) | (1u << 19) | 0x1234u;
  const std::vector<bool> a = Removed(seed, 0), b = Removed(seed, 0);
  EXPECT_EQ(a, b);
  int32_t removed = 0;
  for (bool r : a) removed += r ? 1 : 0;
  EXPECT_GT(removed, 0);
  EXPECT_LT(removed, 24);
  // Rank 4: 40 + 65 is above every draw, so none is removed.
  for (bool r : Removed(seed, 4)) EXPECT_FALSE(r);
}

TEST(DungeonFloor, SeedZeroMakesNoFloor) {
  EXPECT_EQ(BeginDungeonFloor(0), nullptr);
  EXPECT_EQ(GetFieldArea().dungeonLayout, nullptr);
  EndDungeonFloor(nullptr, nullptr, 0);
}

}  // namespace

namespace {

class DungeonParts : public fieldtest::FieldWorld {};

void Le32(std::vector<uint8_t>* out, size_t at, int32_t v) {
  for (int32_t b = 0; b < 4; ++b) (*out)[at + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
}

}  // namespace

// The table's part rows in order (comment rows skipped, weights raised to 1), each with the
// geometry of its record; a missing table leaves no parts; a bad geometry file keeps them at zero.
TEST_F(DungeonParts, TableAndGeometryLoadedAtStartUp) {
  const ccsv::Rows rows = {{"// name", "kind"},
                           {"rd/a.arg", "2", "0", "0", "0", "door_a"},
                           {"", "1"},
                           {"rd/b.arg", "3", "1", "4", "5"}};
  Put("text/randun_parts.tbb", ccsv::Plain(ccsv::FromRows(rows)));
  const char strings[] = "rd/a.arg\0door_a\0";
  std::vector<uint8_t> geometry(4 + kDungeonRecordBytes + sizeof strings, 0);
  Le32(&geometry, 0, 1);
  for (int32_t k = 1; k < kDungeonConnectors; ++k) Le32(&geometry, 4 + 8 + 4 * k, 15);  // "" at the end
  Le32(&geometry, 4 + 8, 9);                                                          // "door_a"
  Le32(&geometry, 4 + 56, 3);                                                         // connector 0 x
  for (int32_t i = 0; i < 4; ++i) Le32(&geometry, 4 + 216 + 4 * i, i - 1);
  std::memcpy(geometry.data() + 4 + kDungeonRecordBytes, strings, sizeof strings);
  Put("text/randun_data.dat", geometry);

  LoadRandomDungeonParts(nullptr, "text/randun_parts.csv", "text/randun_data.dat");
  const RandomDungeonParts& ctx = GetFieldArea().dungeonParts;
  ASSERT_EQ(ctx.partCount, 2);
  EXPECT_STREQ(ctx.parts[0].name, "rd/a.arg");
  EXPECT_EQ(ctx.parts[0].weight, 1);
  EXPECT_STREQ(ctx.parts[0].connectors[0], "door_a");
  EXPECT_EQ(ctx.parts[0].pos[0][0], 3);
  EXPECT_EQ(ctx.parts[0].box[3], 2);
  EXPECT_EQ(ctx.parts[1].kind, 3);
  EXPECT_EQ(ctx.parts[1].group, 4);
  EXPECT_EQ(ctx.parts[1].weight, 5);
  EXPECT_EQ(ctx.parts[1].box[3], 0) << "no record of its name";

  Put("text/randun_data.dat", std::vector<uint8_t>{9, 0, 0, 0, 1, 2});  // nine records promised
  LoadRandomDungeonParts(nullptr, "text/randun_parts.csv", "text/randun_data.dat");
  ASSERT_EQ(GetFieldArea().dungeonParts.partCount, 2);
  EXPECT_EQ(GetFieldArea().dungeonParts.parts[0].pos[0][0], 0);

  LoadRandomDungeonParts(nullptr, "text/none.csv", "text/randun_data.dat");
  EXPECT_EQ(GetFieldArea().dungeonParts.partCount, 0);
  EXPECT_EQ(PickDungeonPart(&GetFieldArea().dungeonParts, 2), nullptr);
  FreeRandomDungeonParts();
}
}  // namespace dungeon_floor_test
