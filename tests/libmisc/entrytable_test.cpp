#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "libmisc/entrytable.h"
#include "libmisc/filesystem.h"
#include "support/capture.h"
#include "writers/lz_writer.h"
#include "support/temp_dir.h"

namespace entrytable_test {
namespace {

using lz::Bytes;

void PutI32(uint8_t* rec, int offset, int32_t v) {
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void PutF32(uint8_t* rec, int offset, float v) { PutI32(rec, offset, std::bit_cast<int32_t>(v)); }
float GetF32(const uint8_t* rec, int offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(rec[offset + i]) << (8 * i);
  return std::bit_cast<float>(v);
}

struct Box {
  float x, y, z, half1, half2, height, angle;
  int32_t active = 1;
};

Bytes EntryRecord(const Box& b) {
  Bytes rec(kEntryRecordSize, 0);
  PutI32(rec.data(), 128, b.active);
  PutF32(rec.data(), 132, b.x);
  PutF32(rec.data(), 136, b.y);
  PutF32(rec.data(), 140, b.z);
  PutF32(rec.data(), 144, b.half1);
  PutF32(rec.data(), 148, b.half2);
  PutF32(rec.data(), 152, b.height);
  PutF32(rec.data(), 156, b.angle);
  return rec;
}

// kind 0: half1 and half2 are half extents; kind 1: half1 is the radius.
Bytes EventRecord(const std::string& name, int32_t kind, const Box& b) {
  Bytes rec(kEventBoxRecordSize, 0);
  std::memcpy(rec.data(), name.data(), std::min<size_t>(name.size(), 132));
  PutI32(rec.data(), 132, b.active);
  PutI32(rec.data(), 136, kind);
  PutF32(rec.data(), 144, b.x);
  PutF32(rec.data(), 148, b.y);
  PutF32(rec.data(), 152, b.z);
  PutF32(rec.data(), 156, b.half1);
  PutF32(rec.data(), 160, b.half2);
  PutF32(rec.data(), 164, b.height);
  PutF32(rec.data(), 168, b.angle);
  return rec;
}

// header bytes (count in the last word), then one packed stream of the records.
Bytes TableFile(size_t headerSize, const std::vector<Bytes>& records, int32_t count) {
  Bytes body;
  for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
  Bytes file(headerSize, 0xAB);
  PutI32(file.data(), static_cast<int>(headerSize - 4), count);
  if (!body.empty()) {
    Bytes packed = lz::PackSingle(body.data(), body.size());
    file.insert(file.end(), packed.begin(), packed.end());
  }
  return file;
}

class MapTables : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    EntryTableFree(&entries_);
    EventBoxTableFree(&boxes_);
    FileSystemEnd();
  }

  void LoadEntries(const std::vector<Bytes>& records) {
    const std::string path = dir_.Write("map/entry/m01.ent", TableFile(16, records, static_cast<int32_t>(records.size())));
    ASSERT_TRUE(EntryTableLoad(&entries_, path.c_str()));
  }
  void LoadBoxes(const std::vector<Bytes>& records) {
    const std::string path = dir_.Write("map/m01.evb", TableFile(20, records, static_cast<int32_t>(records.size())));
    ASSERT_TRUE(EventBoxTableLoad(&boxes_, path.c_str()));
  }

  EntryTable entries_{};
  EventBoxTable boxes_{};
  TempDir dir_{"MapTables"};
};

const float kEntryPi = 3.14159265f;

}  // namespace

TEST_F(MapTables, EntryBoxesHoldPointsOnTheirFaces) {
  LoadEntries({EntryRecord({0, 0, 0, 2, 1, 3, 0}), EntryRecord({10, 0, 0, 2, 1, 3, kEntryPi / 2}),
               EntryRecord({0, 0, 0, 50, 50, 50, 0, 0})});
  ASSERT_EQ(entries_.count, 3);
  // u = h1 + m exactly, and dz at both ends of [-m, H + m].
  EXPECT_EQ(EntryTableFind(&entries_, 2.5f, 0, 0, 0.5f, 0), 0);
  EXPECT_EQ(EntryTableFind(&entries_, -2.5f, 1.5f, 3.5f, 0.5f, 0), 0);
  EXPECT_EQ(EntryTableFind(&entries_, 0, 0, -0.5f, 0.5f, 0), 0);
  EXPECT_EQ(EntryTableFind(&entries_, 2.51f, 0, 0, 0.5f, 0), -1);  // the big box is inactive
  EXPECT_EQ(EntryTableFind(&entries_, 0, 0, -0.6f, 0.5f, 0), -1);
  // Turned a quarter: the long side now runs along y.
  EXPECT_EQ(EntryTableFind(&entries_, 10, 1.9f, 0, 0, 0), 1);
  EXPECT_EQ(EntryTableFind(&entries_, 11.9f, 0, 0, 0, 0), -1);
  // The walk starts at the given index; NaN is never inside.
  EXPECT_EQ(EntryTableFind(&entries_, 0, 0, 0, 0, 1), -1);
  EXPECT_EQ(EntryTableFind(&entries_, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0), -1);
  EXPECT_EQ(EntryTableFind(&entries_, 0, 0, 0, 0, -5), 0);

  EXPECT_EQ(EntryTableAt(&entries_, -1), nullptr);
  EXPECT_EQ(EntryTableAt(&entries_, 3), nullptr);
  ASSERT_NE(EntryTableAt(&entries_, 1), nullptr);
  EXPECT_EQ(GetF32(EntryTableAt(&entries_, 1), 132), 10.0f);
}

TEST_F(MapTables, EventBoxesReportABoxOnceUntilThePointLeaves) {
  LoadBoxes({EventRecord("ev_door", 0, {0, 0, 0, 1, 1, 2, 0}), EventRecord("ev_well", 1, {5, 0, 0, 2, 0, 2, 0}),
             EventRecord("odd", 2, {0, 0, 0, 9, 9, 9, 0})});
  // Cylinder radii are held squared after loading.
  EXPECT_EQ(GetF32(boxes_.records + kEventBoxRecordSize, 156), 4.0f);

  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, false), 0);
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, false), -1);
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, true), 0);
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 3, 1, 0, 0, false), -1);  // outside clears the flag
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, false), 0);

  // At distance exactly r with no margin the point is outside; the margin comes off the square.
  EXPECT_EQ(EventBoxFind(&boxes_, 7, 0, 0, 0, 0, true), -1);
  EXPECT_EQ(EventBoxFind(&boxes_, 6.99f, 0, 0, 0, 0, true), 1);
  EXPECT_EQ(EventBoxFind(&boxes_, 7, 0, 0, 0.5f, 0, true), 1);
  const float p[3] = {7, 0, 0};
  EXPECT_EQ(EntryHitTest(&boxes_, p, 0.5f, 1), 0);  // no margin on the radius here
  const float q[3] = {6, 0, -0.5f};
  EXPECT_EQ(EntryHitTest(&boxes_, q, 0.5f, 1), 1);
  EXPECT_EQ(EntryHitTest(&boxes_, q, 0.5f, 2), 0);  // an unknown kind holds nothing
  EXPECT_EQ(EntryHitTest(&boxes_, q, 0.5f, 3), 0);

  EXPECT_EQ(EventBoxFindByName(&boxes_, "ev_well"), 1);
  EXPECT_EQ(EventBoxFindByName(&boxes_, "ev_"), -1);
  EXPECT_EQ(EventBoxFindByName(&boxes_, "EV_WELL"), -1);
}

// The read-only question (asked from worker threads) finds the same boxes as the tracking one
// and leaves every inside flag as it was; the kind word is read from the record.
TEST_F(MapTables, TheReadOnlyFindLeavesTheInsideFlagsAlone) {
  Bytes noJump = EventRecord("nj", 0, {0, 0, 0, 1, 1, 2, 0});
  PutI32(noJump.data(), 128, 8);
  Bytes off = EventRecord("off", 0, {0, 0, 0, 5, 5, 5, 0, 0});
  LoadBoxes({EventRecord("ev_door", 0, {0, 0, 0, 1, 1, 2, 0}), off, noJump, EventRecord("ev_well", 1, {5, 0, 0, 2, 0, 2, 0})});
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, false), 0);  // entered: its flag is set
  const std::vector<uint8_t> before(boxes_.records, boxes_.records + 4 * kEventBoxRecordSize);
  EXPECT_EQ(EventBoxFindAny(&boxes_, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(EventBoxFindAny(&boxes_, 0, 0, 1, 0, 1), 2);  // the inactive box is passed over
  EXPECT_EQ(EventBoxFindAny(&boxes_, 0, 0, 1, 0, 3), -1);
  EXPECT_EQ(EventBoxFindAny(&boxes_, 6.5f, 0, 1, 0, -4), 3);
  EXPECT_EQ(EventBoxFindAny(&boxes_, 0, 9, 1, 0, 0), -1);  // outside every box: no flag cleared
  EXPECT_EQ(std::memcmp(before.data(), boxes_.records, before.size()), 0);
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 1, 0, 0, false), 2);  // box 0 still counts as entered

  EXPECT_EQ(EventBoxKind(&boxes_, 2), 8);
  EXPECT_EQ(EventBoxKind(&boxes_, 0), 0);
  EXPECT_EQ(EventBoxKind(&boxes_, -1), -1);
  EXPECT_EQ(EventBoxKind(&boxes_, 4), -1);
}

TEST_F(MapTables, NamesFillingTheWholeFieldStillCompareSafely) {
  const std::string full(132, 'n');
  LoadBoxes({EventRecord(full, 0, {0, 0, 0, 1, 1, 1, 0})});
  EXPECT_EQ(EventBoxFindByName(&boxes_, full.c_str()), 0);
  EXPECT_EQ(EventBoxFindByName(&boxes_, (full + "x").c_str()), -1);
  EventBoxTable none{};
  EXPECT_EQ(EventBoxFindByName(&none, "a"), -1);
}

TEST_F(MapTables, MalformedTablesLoadNothing) {
  const Bytes rec = EntryRecord({0, 0, 0, 1, 1, 1, 0});
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"negative count", TableFile(16, {rec}, -1)});
  cases.push_back({"huge count", TableFile(16, {rec}, 0x7FFFFFFF)});
  cases.push_back({"count above the records", TableFile(16, {rec, rec}, 3)});
  cases.push_back({"count below the records", TableFile(16, {rec, rec}, 1)});
  Bytes cut = TableFile(16, {rec, rec}, 2);
  cut.resize(cut.size() - 10);
  cases.push_back({"cut stream", cut});
  cases.push_back({"short header", Bytes(10, 0)});
  for (const Case& c : cases) {
    const std::string path = dir_.Write("bad.ent", c.file);
    LoadEntries({rec});  // something to replace
    std::string log = CaptureStdout([&] { EXPECT_FALSE(EntryTableLoad(&entries_, path.c_str())) << c.what; });
    EXPECT_NE(log.find("!Err! table"), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(entries_.count, 0) << c.what;
    EXPECT_EQ(entries_.records, nullptr) << c.what;
  }
  std::string log = CaptureStdout([&] { EXPECT_FALSE(EventBoxTableLoad(&boxes_, dir_.Join("none.evb").c_str())); });
  EXPECT_EQ(log, "");
  const std::string empty = dir_.Write("empty.evb", TableFile(20, {}, 0));
  EXPECT_TRUE(EventBoxTableLoad(&boxes_, empty.c_str()));
  EXPECT_EQ(boxes_.count, 0);
  EXPECT_EQ(EventBoxFind(&boxes_, 0, 0, 0, 0, 0, true), -1);
}

TEST(ButtonEdge, PressedOnlyOnTheUpdateThatSetsTheBit) {
  ButtonEdgeState s{};
  EXPECT_EQ(ButtonEdgeUpdate(&s, 0x0001), 1);
  EXPECT_EQ(s.pressed[4], 1);
  EXPECT_EQ(ButtonEdgeUpdate(&s, 0x0003), 1);
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(s.pressed[n], n == 7 ? 1 : 0) << n;
    EXPECT_EQ(s.held[n], (n == 4 || n == 7) ? 1 : 0) << n;
  }
  ButtonEdgeUpdate(&s, 0xC400);  // bits 10, 14, 15
  EXPECT_EQ(s.pressed[0], 1);
  EXPECT_EQ(s.pressed[14], 1);
  EXPECT_EQ(s.pressed[15], 1);
  EXPECT_EQ(s.held[4], 0);
  EXPECT_EQ(s.mask, 0xC400u);
}
}  // namespace entrytable_test
