// The entry markers: which entries get a slot, the ribbon's points and the strip's size.
#include "field/entry_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "libmisc/entrytable.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "support/map_world.h"

namespace entry_markers_test {
namespace {

struct Leader : SceneObject {
  float pos[4] = {0, 0, 0, 1};
  const float* Position() const override { return pos; }
};

// A scene with a leader at the origin and a table of entries (centre, half extents, height).
struct Markers {
  Markers() {
    context = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    scene = std::make_unique<GameScene>();
    scene->context = context;
    scene->baseStep = 1.0f;
    context->scene = scene.get();
    context->objects->leader = &leader;
    field = static_cast<FieldScene*>(MemAlloc(sizeof(FieldScene)));
    FieldSceneInit(field, context);
  }
  ~Markers() {
    field->entries.records = nullptr;
    field->entries.count = 0;
    MemFree(field);
    context->objects->leader = nullptr;
    context->~GameContext();
    MemFree(context);
  }
  void Entry(const char* name, float x, float y, float e1, float e2, float height, float angle = 0.0f) {
    std::vector<uint8_t> r(kEntryRecordSize, 0);
    std::strncpy(reinterpret_cast<char*>(r.data()), name, 127);
    r[128] = 1;  // active
    WriteLeF32(r.data() + 132, x);
    WriteLeF32(r.data() + 136, y);
    WriteLeF32(r.data() + 144, e1);
    WriteLeF32(r.data() + 148, e2);
    WriteLeF32(r.data() + 152, height);
    WriteLeF32(r.data() + 156, angle);
    bytes.insert(bytes.end(), r.begin(), r.end());
    field->entries.records = bytes.data();
    field->entries.count = static_cast<int32_t>(bytes.size() / kEntryRecordSize);
  }
  std::vector<int32_t> Records() const {
    std::vector<int32_t> out;
    for (const EntryMarkerSlot& s : field->entryMarkers.slots) out.push_back(s.record);
    return out;
  }
  GameContext* context;
  std::unique_ptr<GameScene> scene;
  FieldScene* field;
  Leader leader;
  std::vector<uint8_t> bytes;
};

// The edge lies at local y = -depth: an entry whose edge is exactly 16 from the leader counts,
// 16.01 does not, nor one lower than 1.5.
TEST(EntryMarkers, RangeAndHeight) {
  const struct {
    float y, height;
    bool marked;
  } cases[] = {{18.0f, 2.0f, true}, {18.01f, 2.0f, false}, {5.0f, 1.49f, false}, {5.0f, 1.5f, true}};
  for (const auto& k : cases) {
    Markers m;
    m.Entry("e", 0.0f, k.y, 3.0f, 2.0f, k.height);
    UpdateEntryMarkers(m.field);
    EXPECT_EQ(m.Records()[3], k.marked ? 0 : -1) << k.y << " " << k.height;
  }
}

// Five entries in range: the first four in table order, each in the last free slot.
TEST(EntryMarkers, FourSlotsForTheFirstFour) {
  Markers m;
  for (int32_t i = 0; i < 5; ++i) m.Entry("e", static_cast<float>(i), 4.0f, 1.0f, 1.0f, 2.0f);
  UpdateEntryMarkers(m.field);
  EXPECT_EQ(m.Records(), (std::vector<int32_t>{3, 2, 1, 0}));
  // They fade in over about seven updates and out again once out of range; a slot is freed only
  // when its fade falls below 0.
  for (int32_t i = 0; i < 6; ++i) UpdateEntryMarkers(m.field);
  EXPECT_FLOAT_EQ(m.field->entryMarkers.slots[3].fade, 1.0f);
  m.leader.pos[0] = 1000.0f;
  for (int32_t i = 0; i < 6; ++i) UpdateEntryMarkers(m.field);
  EXPECT_EQ(m.Records()[3], 0);
  UpdateEntryMarkers(m.field);
  EXPECT_EQ(m.Records()[3], -1);
}

// The nearest point of the edge, rounded along it, and the ribbon's bounds; a short edge keeps
// the ribbon at its middle.
TEST(EntryMarkers, PointAndBounds) {
  Markers m;
  m.leader.pos[0] = 2.3f;
  m.Entry("long", 0.0f, 3.0f, 8.0f, 1.0f, 2.0f);
  m.Entry("short", 0.0f, -6.0f, 1.2f, 1.0f, 2.0f, 3.14159265f);
  UpdateEntryMarkers(m.field);
  const EntryMarkerSlot& a = m.field->entryMarkers.slots[3];
  ASSERT_EQ(a.record, 0);
  // From A at x = -8 the leader is 10.3 along: rounded to 10.
  EXPECT_NEAR(a.point.x, 2.0f, 1e-5f);
  EXPECT_NEAR(a.point.y, 2.0f, 1e-5f);
  EXPECT_EQ(a.centre, 20);
  EXPECT_EQ(a.low, 10);
  EXPECT_EQ(a.high, 29);  // N = 32: bounds 3 and 29
  const EntryMarkerSlot& b = m.field->entryMarkers.slots[2];
  ASSERT_EQ(b.record, 1);
  EXPECT_EQ(b.low, 2);  // N = 5: both bounds N / 2
  EXPECT_EQ(b.high, 2);
}

// The marker's point sits on the ground found below it; an entry named with "#R" also takes
// the ground's slope along its edge and lifts the point by it from the edge's middle.
TEST(EntryMarkers, GroundHeightAndTheSlopeOfRampEntries) {
  // Ground rising along +x by half a unit per unit: its normal (-0.5, 0, 1) / |..|.
  mapworld::World ground;
  ground.AddMapMesh("CA_floor", mapworld::Quad(mapworld::P(-20, -20, -10), mapworld::P(20, -20, 10),
                                               mapworld::P(20, 20, 10), mapworld::P(-20, 20, -10),
                                               mapworld::P(0, 0, 1)));
  const float along = -0.5f / std::sqrt(1.25f);
  const struct {
    const char* name;
    float slope, z;
  } cases[] = {
      {"plain", 0.0f, 1.0f},
      // The point is 2 along the edge from its middle: lowered by 2 sin(slope).
      {"ramp#R", std::asin(along), 1.0f + 2.0f * along},
  };
  for (const auto& k : cases) {
    Markers m;
    m.leader.pos[0] = 2.0f;
    m.Entry(k.name, 0.0f, 3.0f, 8.0f, 1.0f, 2.0f);
    UpdateEntryMarkers(m.field);
    const EntryMarkerSlot& s = m.field->entryMarkers.slots[3];
    ASSERT_EQ(s.record, 0) << k.name;
    EXPECT_NEAR(s.slope, k.slope, 1e-4f) << k.name;
    EXPECT_NEAR(s.point.z, k.z, 1e-4f) << k.name;
  }
}

TEST(EntryMarkers, StripVertexCount) {
  Markers m;
  EXPECT_EQ(BuildEntryMarkerStrip(m.field, 0.0f), 0);
  EXPECT_EQ(m.field->entryMarkers.beadCount, kEntryMarkerTemplate);
  m.Entry("a", 0.0f, 3.0f, 2.0f, 1.0f, 2.0f);
  m.Entry("b", 0.0f, -3.0f, 2.0f, 1.0f, 2.0f);
  UpdateEntryMarkers(m.field);
  EXPECT_EQ(BuildEntryMarkerStrip(m.field, 0.0f), (20 + 2) * (20 * 2) - 2);
  // The strip is joined: a repeated vertex between beads.
  const StripVertex* s = m.field->entryMarkers.strip;
  EXPECT_EQ(s[19].x, s[20].x);
  EXPECT_EQ(s[21].x, s[22].x);
  EXPECT_EQ(s[21].z, s[22].z);
}

}  // namespace
}  // namespace entry_markers_test
