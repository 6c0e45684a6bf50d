// The effect file reader on writer-made files: exact field values for every chunk kind and
// version, the caps and defaults, the refusals of damaged files, and the element look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "support/capture.h"
#include "support/efh_writer.h"
#include "support/temp_dir.h"

namespace {

// A data set loaded from bytes written to a file; released at the end of the scope.
class Loaded {
 public:
  explicit Loaded(const std::vector<uint8_t>& bytes, const std::string& file = "test.efh")
      : set_(std::make_unique<EffectDataSet>()) {
    EffectDataSet::Clear(set_.get());
    path_ = dir_.Write(file, bytes);
    log_ = CaptureStdout([&] { ok_ = EffectDataSet::Load(set_.get(), path_.c_str()); });
  }
  ~Loaded() { EffectDataSet::Release(set_.get(), nullptr, nullptr); }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  bool ok() const { return ok_; }
  const std::string& log() const { return log_; }
  EffectDataSet& set() const { return *set_; }
  EffectElement& element(int32_t i) const { return set_->elements[i]; }

 private:
  TempDir dir_{"efh"};
  std::unique_ptr<EffectDataSet> set_;
  std::string path_;
  std::string log_;
  bool ok_ = false;
};

// The file system the reader opens files through.
class EffectFile : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override { FileSystemEnd(); }
};
using EffectElementLookUp = EffectFile;

EfhMain FullMain() {
  EfhMain m;
  m.id = 42;
  m.life = -1.0f;
  m.sortKey0 = -3;
  m.shapeType = 5;
  m.shapeFlags = 0x1C1;
  m.attributeId = 77;
  m.drawKey = 0xABCD;
  m.sortKey1 = 2;
  m.sortKey2 = -2;
  m.mainShortA = 3;
  m.mainShortB = 1;
  m.segmentsU = 8;
  m.segmentsV = 4;
  m.refWidth = 1280;
  m.refHeight = 720;
  m.size = {1.5f, 2.5f, 3.5f};
  m.pivot = {0.25f, -0.25f, 0.5f};
  m.angleDeg = 30.0f;
  m.modeA = 2;
  m.modeB = 0;
  m.modeC = 1;
  m.mainFlags = 0x2C1;
  return m;
}

TEST_F(EffectFile, AHeaderAloneLoadsWithNoElementsAndNamesTheSetByItsBaseName) {
  Loaded l(EfhWriter(0, 1, 0x1234).Bytes(), "FX_Spark.EFH");
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l.set().elementCount, 0);
  EXPECT_EQ(l.set().elements, nullptr);
  EXPECT_STREQ(l.set().name, "fx_spark");
  EXPECT_EQ(l.set().headerValue, 0x1234u);
  // The in-memory copy the reader parsed from is gone again.
  EXPECT_FALSE(FileIsInMemory("pyrelcc*fx_spark.efh"));
}

TEST_F(EffectFile, MainRecordVersionFiveFillsEveryField) {
  Loaded l(EfhWriter(1).Main(0, FullMain(), 5).Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  EXPECT_EQ(e.id, 42);
  EXPECT_EQ(e.life, -1.0f);
  EXPECT_EQ(e.sortKey0, -3);
  EXPECT_EQ(e.shapeType, 5);
  EXPECT_EQ(e.shapeFlags, 0x1C1u);
  EXPECT_EQ(e.attributeId, 77u);
  EXPECT_EQ(e.drawKey, 0xABCDu);
  EXPECT_EQ(e.sortKey1, 2);
  EXPECT_EQ(e.sortKey2, -2);
  EXPECT_EQ(e.mainShortA, 3);
  EXPECT_EQ(e.mainShortB, 1);
  EXPECT_EQ(e.segmentsU, 8);
  EXPECT_EQ(e.segmentsV, 4);
  EXPECT_EQ(e.refWidth, 1280u);
  EXPECT_EQ(e.refHeight, 720u);
  EXPECT_EQ(e.size[2], 3.5f);
  EXPECT_EQ(e.pivot[1], -0.25f);
  EXPECT_EQ(e.angleDeg, 30.0f);
  EXPECT_EQ(e.modeA, 2);
  EXPECT_EQ(e.modeB, 0);
  EXPECT_EQ(e.modeC, 1);
  EXPECT_EQ(e.mainFlags, 0x2C1u);
  EXPECT_EQ(e.owner, &l.set());
}

// Versions 1-4 keep what their layout holds and split the combined mode.
TEST_F(EffectFile, OlderMainRecordsKeepTheirFieldsAndSplitTheCombinedMode) {
  for (uint32_t version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    EfhMain m = FullMain();
    m.legacyMode = 6;
    Loaded l(EfhWriter(1).Main(0, m, version).Bytes());
    ASSERT_TRUE(l.ok()) << l.log();
    const EffectElement& e = l.element(0);
    EXPECT_EQ(e.id, 42);
    EXPECT_EQ(e.drawKey, 0xABCDu);  // versions 1 and 2 skip the word before it
    EXPECT_EQ(e.mainShortA, 3);
    EXPECT_EQ(e.mainShortB, 0);
    EXPECT_EQ(e.segmentsV, 4);
    EXPECT_EQ(e.refHeight, 720u);
    EXPECT_EQ(e.size[1], 2.5f);
    EXPECT_EQ(e.size[2], version == 1 ? 0.0f : 3.5f);
    EXPECT_EQ(e.pivot[0], version == 4 ? 0.25f : 0.0f);
    EXPECT_EQ(e.angleDeg, version == 4 ? 30.0f : 0.0f);
    EXPECT_EQ(e.modeA, 2);
    EXPECT_EQ(e.modeB, 2);
    EXPECT_EQ(e.modeC, 0);
    EXPECT_EQ(e.mainFlags, 0x2C1u);
  }
  struct Case {
    int16_t mode;
    int32_t a, b;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 1, 0}, {4, 2, 0},
                        {5, 1, 2}, {6, 2, 2}, {7, 0, 0}, {8, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EfhMain m;
    m.legacyMode = c.mode;
    Loaded l(EfhWriter(1).Main(0, m, 3).Bytes());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.element(0).modeA, c.a);
    EXPECT_EQ(l.element(0).modeB, c.b);
  }
}

TEST_F(EffectFile, AnElementNoChunkTouchesKeepsItsDefaults) {
  Loaded l(EfhWriter(2).Main(0, FullMain()).Bytes());
  ASSERT_TRUE(l.ok());
  const EffectElement& e = l.element(1);
  EXPECT_EQ(e.life, 30.0f);
  EXPECT_EQ(e.shapeFlags, 3u);
  EXPECT_EQ(e.segmentsU, 1);
  EXPECT_EQ(e.segmentsV, 1);
  EXPECT_EQ(e.refWidth, 1920u);
  EXPECT_EQ(e.refHeight, 1080u);
  EXPECT_EQ(e.modeA, 1);
  EXPECT_EQ(e.modeB, 1);
  EXPECT_EQ(e.collisionFlags, 0x12u);
  EXPECT_EQ(e.collisionValue, 20.0f);
  EXPECT_EQ(e.vibRange, -1.0f);
  EXPECT_EQ(e.modelFrameRate, 30.0f);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(e.motions[kMotionScale].a[k], 1.0f);
  EXPECT_EQ(e.motions[kMotionScale].a[3], 0.0f);
  EXPECT_EQ(e.motions[kMotionPosition].a[0], 0.0f);
  for (const ElementTexSlot& t : e.texSlots) {
    EXPECT_EQ(t.texId, -1);
    EXPECT_EQ(t.uvRect[2], 1.0f);
    EXPECT_EQ(t.cellsX, 1u);
    EXPECT_EQ(t.cellRate, 15.0f);
  }
  EXPECT_EQ(e.subEffects[3].value1, -1);
  const ElementSoundSlot& s = e.soundSlots[2];
  EXPECT_EQ(s.params[2], -1.0f);
  EXPECT_EQ(s.params[3], 1.0f);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.keys[1].frame, -1);
  EXPECT_EQ(s.keys[1].value, 1.0f);
  EXPECT_EQ(e.owner, &l.set());
}

TEST_F(EffectFile, TextureSlotsInBothVersions) {
  EfhTexture t;
  t.slot = 2;
  t.uvRect = {0.25f, 0.5f, 0.75f, 1.0f};
  t.texFlags = 5;
  t.cellsX = 4;
  t.cellsY = 2;
  t.cellRate = 10.0f;
  t.cellFirst = 1;
  t.cellLast = 6;
  t.cellMode = 2;
  t.name = "fire.itp";
  EfhTexture none = t;
  none.slot = 1;
  none.cellsX = 0;
  none.cellsY = 0;
  EfhTexture outside = t;
  outside.slot = 4;
  outside.name = "ignored";
  Loaded l(EfhWriter(2).Texture(0, t, 2).Texture(1, t, 1).Texture(1, none, 1).Texture(1, outside, 2).Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const ElementTexSlot& v2 = l.element(0).texSlots[2];
  EXPECT_STREQ(v2.name, "fire.itp");
  EXPECT_EQ(v2.uvRect[1], 0.5f);
  EXPECT_EQ(v2.texFlags, 5u);
  EXPECT_EQ(v2.cellRate, 10.0f);
  EXPECT_EQ(v2.cellFirst, 1u);
  EXPECT_EQ(v2.cellLast, 6u);
  EXPECT_EQ(v2.cellMode, 2u);
  // Version 1: the cells run from the first to the last of the grid.
  const ElementTexSlot& v1 = l.element(1).texSlots[2];
  EXPECT_EQ(v1.cellFirst, 0u);
  EXPECT_EQ(v1.cellLast, 7u);
  EXPECT_EQ(v1.cellMode, 0u);
  EXPECT_EQ(l.element(1).texSlots[1].cellLast, 0u);
  for (const ElementTexSlot& s : l.element(1).texSlots) EXPECT_STRNE(s.name, "ignored");
}

// A name that fills all 32 bytes stays whole and terminated; a longer one keeps 32.
TEST_F(EffectFile, ThirtyTwoByteNamesRoundTripWholeAndLongerOnesAreCut) {
  const std::string full(32, 'n');
  const std::string longer = std::string(32, 'm') + "tail";
  EfhTexture t;
  t.name = full;
  EfhSound s;
  s.slot = 3;
  s.name = full;
  EfhTexture t2 = t;
  t2.slot = 1;
  t2.name = longer;
  Loaded l(EfhWriter(1)
               .Texture(0, t)
               .Texture(0, t2)
               .Model(0, full)
               .Sound(0, s)
               .SubEffect(0, 1, 2, full)
               .Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  EXPECT_EQ(std::string(e.texSlots[0].name), full);
  EXPECT_EQ(std::string(e.texSlots[1].name), std::string(32, 'm'));
  EXPECT_EQ(std::string(e.modelName), full);
  EXPECT_EQ(std::string(e.soundSlots[3].name), full);
  EXPECT_EQ(std::string(e.subEffects[0].name), full);
  EXPECT_EQ(e.subEffectCount, 1);
}

TEST_F(EffectFile, LongNamesKeepSixtyThreeCharactersAndATerminator) {
  Loaded l(EfhWriter(1).EffectName(std::string(70, 'e')).Name(0, std::string(64, 'p')).Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  EXPECT_EQ(std::string(l.set().effectName), std::string(63, 'e'));
  EXPECT_EQ(std::string(l.element(0).name), std::string(63, 'p'));
  Loaded shortName(EfhWriter(1).Name(0, "flash").Bytes());
  EXPECT_STREQ(shortName.element(0).name, "flash");
}

TEST_F(EffectFile, ShaderTablesFillFiveEntries) {
  const std::vector<std::array<float, 5>> rows = {
      {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {9, 9, 9, 9, 9}};
  Loaded withScalar(EfhWriter(1).Shader(0, 1, 3, 0x1F, rows, 2).Bytes());
  ASSERT_TRUE(withScalar.ok()) << withScalar.log();
  const EffectElement& e = withScalar.element(0);
  EXPECT_EQ(e.shaderType, 1);
  EXPECT_EQ(e.shaderVariant, 3);
  EXPECT_EQ(e.shaderFlags, 0x1Fu);
  EXPECT_EQ(e.shaderParams[1].values[3], 9.0f);
  EXPECT_EQ(e.shaderParams[1].scalar, 10.0f);
  EXPECT_EQ(e.shaderParams[4].values[0], 3.0f);  // the sixth row is read and ignored

  Loaded noScalar(EfhWriter(1).Shader(0, 0, 0, 1, {{1, 2, 3, 4, 5}}, 0).Bytes());
  ASSERT_TRUE(noScalar.ok());
  EXPECT_EQ(noScalar.element(0).shaderParams[0].values[2], 3.0f);
  EXPECT_EQ(noScalar.element(0).shaderParams[0].scalar, 0.0f);
}

TEST_F(EffectFile, MotionsModelsCollisionAndVibration) {
  Loaded l(EfhWriter(1)
               .Motion(0, 6, 9, {2, 3, 4}, {0.5f, 0.25f, 0.125f})
               .Motion(0, 8, 1, {7, 7, 7}, {7, 7, 7})
               .Model(0, "rock", 24.0f, 5.0f, 2)
               .Collision(0, 0x7, 1, 12)
               .Vibration(0, 80, 6.5f, 1, 99)
               .Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  const ElementMotion& m = e.motions[kMotionScale];
  EXPECT_EQ(m.flags, 9u);
  EXPECT_EQ(m.a[2], 4.0f);
  EXPECT_EQ(m.a[3], 0.0f);  // the fourth component is not touched
  EXPECT_EQ(m.b[1], 0.25f);
  EXPECT_STREQ(e.modelName, "rock");
  EXPECT_EQ(e.modelFrameRate, 24.0f);
  EXPECT_EQ(e.modelStartFrame, 5.0f);
  EXPECT_EQ(e.collisionFlags, 7u);
  EXPECT_EQ(e.collisionKind, 1);
  EXPECT_EQ(e.collisionValue, 12.0f);
  EXPECT_EQ(e.vibValue, 80u);
  EXPECT_EQ(e.vibRange, 6.5f);
  EXPECT_EQ(e.vibExtra, 99u);

  Loaded v1(EfhWriter(1).Model(0, "tree", 12.0f, 3.0f, 1).Bytes());
  EXPECT_EQ(v1.element(0).modelFrameRate, 30.0f);
  EXPECT_EQ(v1.element(0).modelStartFrame, 0.0f);
}

TEST_F(EffectFile, SoundSlotsKeepTheirKeysAsPairs) {
  EfhSound s;
  s.slot = 1;
  s.params = {0.5f, 1.5f, 40.0f, 2.0f};
  s.delay = 3.0f;
  s.count = -1;
  s.interval = 15.0f;
  s.soundFlags = 3;
  s.option = 0x10;
  s.keyFrames = {0, 10, 20, 30};
  s.keyValues = {1.0f, 0.5f, 0.25f, 0.0f};
  s.name = "se_boom";
  Loaded l(EfhWriter(1).Sound(0, s).Bytes());
  ASSERT_TRUE(l.ok());
  const ElementSoundSlot& slot = l.element(0).soundSlots[1];
  EXPECT_STREQ(slot.name, "se_boom");
  EXPECT_EQ(slot.params[2], 40.0f);
  EXPECT_EQ(slot.count, -1);
  EXPECT_EQ(slot.soundFlags, 3u);
  EXPECT_EQ(slot.option, 0x10u);
  EXPECT_EQ(slot.keys[2].frame, 20);
  EXPECT_EQ(slot.keys[2].value, 0.25f);
  EXPECT_EQ(slot.keys[3].frame, 30);
}

TEST_F(EffectFile, TrackChunksInsertTheirKeysAndLoopBits) {
  EfhKey a;
  a.time = 0.0f;
  a.value = {1, 2, 3, 4};
  EfhKey b;
  b.time = 10.9f;  // truncated to frame 10
  b.value = {5, 6, 7, 8};
  b.flags = 0x8;
  Loaded l(EfhWriter(1)
               .Track(0, "COLO", 1, 2, {a, b})
               .Track(0, "SCAL", 1, 1, {a})
               .Track(0, "POSI", 1, 0, {a, b}, 100)  // 100 bytes: one key
               .Track(0, "ZZZZ", 1, 1, {a, b})       // not a track: nothing changes
               .Track(0, "SCAL", 3, 0, {})           // no key data: the keys stay
               .Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  const EffectTrack& colour = e.tracks[kTrackCOLO];
  EXPECT_EQ(colour.trackFlags, 1u);
  EXPECT_EQ(colour.loopMode, 2u);
  ASSERT_EQ(colour.keys.count, 2);
  EXPECT_EQ(colour.keys.keys[1].frame, 10);
  EXPECT_EQ(colour.keys.keys[1].value.z, 7.0f);
  EXPECT_EQ(colour.keys.keys[1].mode, 0x8);
  EXPECT_EQ(colour.keys.flags, 0xC0);
  const EffectTrack& scale = e.tracks[kTrackSCAL];
  EXPECT_EQ(scale.keys.count, 1);
  EXPECT_EQ(scale.trackFlags, 3u);  // the flags of the later chunk
  EXPECT_EQ(scale.keys.flags, 0x80);
  EXPECT_EQ(e.tracks[kTrackPOSI].keys.count, 1);
  for (int32_t t = 0; t < kEffectTrackCount; ++t)
    if (t != kTrackCOLO && t != kTrackSCAL && t != kTrackPOSI) { EXPECT_EQ(e.tracks[t].keys.count, 0) << t; }
}

TEST_F(EffectFile, ListsStopAtTheirCapacityAndLoadingGoesOn) {
  EfhWriter w(1);
  for (int32_t i = 0; i < 9; ++i) w.SubEffect(0, i, -1, "sub" + std::to_string(i));
  for (int32_t i = 0; i < 17; ++i) w.Event(0, 1, {i, 0, 0, 0, 0});
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t i = 0; i < 40; ++i) pairs.emplace_back(i, 100 + i);
  w.Flags(0, 0xF0, pairs).Collision(0, 1, 3, 5);
  Loaded l(w.Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  EXPECT_EQ(e.subEffectCount, 8);
  EXPECT_STREQ(e.subEffects[7].name, "sub7");
  EXPECT_EQ(e.eventCount, 16);
  EXPECT_EQ(e.events[15].values[0], 15);
  EXPECT_EQ(e.flagWord, 0xF0u);
  EXPECT_EQ(e.flagPairs[31][1], 131u);
  EXPECT_EQ(e.collisionKind, 3);  // the chunk after the caps was still read
}

TEST_F(EffectFile, VersionOneEventsAreUpgraded) {
  struct Case {
    int32_t kind;
    ElementEvent want;
  };
  // p1 = 11, p2 = 22, p3 = 33.
  const Case cases[] = {
      {1, {1, {11, 22, 33, 1, 0}}},   {2, {2, {11, 22, 33, 1, 0}}},  {3, {4, {0, 22, 33, 0, 0}}},
      {4, {5, {0, 22, 33, 0, 0}}},    {5, {1, {11, 22, 33, -1, 11}}}, {6, {1, {11, 22, 1, 33, 11}}},
      {7, {3, {11, 22, 33, -1, 11}}}, {8, {6, {0, 22, 1, 11, 33}}},   {9, {7, {11, 22, 33, 0, 0}}},
      {10, {8, {11, 22, 33, 0, 0}}},  {11, {9, {11, 22, 33, 0, 0}}},  {0, {0, {11, 22, 33, 0, 0}}},
      {12, {0, {11, 22, 33, 0, 0}}},
  };
  EfhWriter w(1);
  for (const Case& c : cases) w.Event(0, c.kind, {11, 22, 33, 0, 0}, 1);
  Loaded l(w.Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  ASSERT_EQ(l.element(0).eventCount, 13);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const ElementEvent& got = l.element(0).events[i];
    EXPECT_EQ(got.kind, cases[i].want.kind);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(got.values[k], cases[i].want.values[k]) << k;
  }
}

TEST_F(EffectFile, BodiesLargerOrSmallerThanTheirRecords) {
  // A larger body is skipped to its declared end.
  std::vector<uint8_t> padded(12 + 28, 0xEE);
  padded[0] = 5;
  for (int i = 1; i < 12; ++i) padded[i] = 0;
  // A smaller one still has its whole record read, then the reader goes back to the declared
  // end, where the next chunk begins.
  const std::vector<uint8_t> cut = {0x21, 0, 0, 0};
  Loaded l(EfhWriter(1).Chunk("PCOL", 1, 0, padded).Chunk("PVIB", 1, 0, cut).Vibration(0, 9, 2.0f, 1, 0).Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  const EffectElement& e = l.element(0);
  EXPECT_EQ(e.collisionFlags, 5u);
  EXPECT_EQ(e.vibValue, 9u);  // the full chunk after the short one
  EXPECT_EQ(e.vibRange, 2.0f);
}

TEST_F(EffectFile, UnknownTagsAndTheTailAreSkipped) {
  Loaded l(EfhWriter(1).Chunk("QQQQ", 9, 0, {1, 2, 3}).Tail().Collision(0, 1, 4, 8).Bytes());
  ASSERT_TRUE(l.ok()) << l.log();
  EXPECT_EQ(l.log(), "");
  EXPECT_EQ(l.element(0).collisionKind, 4);
}

// Every refusal leaves a set that releases to a cleared record.
TEST_F(EffectFile, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = EfhWriter(2).Main(0, FullMain()).Track(0, "COLO", 1, 0, {EfhKey{}}).Bytes();
  std::vector<uint8_t> tooMany = EfhWriter(1).Bytes();
  tooMany[8] = 0xFF;
  tooMany[9] = 0xFF;  // 65535 elements in a 32-byte file
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* log;  // expected in the log; "" for a silent refusal
  };
  const std::vector<Case> cases = {
      {"short header", EfhWriter(0).Truncated(20), ""},
      {"bad magic", EfhWriter(0).BadMagic().Bytes(), ""},
      {"version 0", EfhWriter(0, 0).Bytes(), ""},
      {"ends inside a chunk head", EfhWriter(1).Main(0, FullMain()).Truncated(32 + 10),
       "damaged: cut short in the chunk head at byte 32"},
      {"ends inside a record", EfhWriter(1).Main(0, FullMain()).Truncated(32 + 16 + 40),
       "damaged: a chunk runs past the end at byte 32"},
      // A tail of zeros is no run of empty chunks to walk to its end.
      {"zeros after the chunks", [&] {
         std::vector<uint8_t> b = good;
         b.resize(b.size() + 4096, 0);
         return b;
       }(),
       "damaged: bytes that are not a chunk at byte"},
      {"index at the count", EfhWriter(2).Collision(2, 1, 1, 1).Bytes(), "Pyrel particle index is invalid\n"},
      {"index below -1", EfhWriter(2).Collision(-2, 1, 1, 1).Bytes(), "Pyrel particle index is invalid\n"},
      {"main record without element", EfhWriter(1).Main(-1, FullMain()).Bytes(), ""},
      {"unknown main version", EfhWriter(1).Chunk("PMAI", 6, 0, std::vector<uint8_t>(88)).Bytes(),
       "unknown chunk version (PMAI) ver.6 \n"},
      {"unknown texture version", EfhWriter(1).Texture(0, EfhTexture{}, 3).Bytes(),
       "unknown chunk version (PTEX) ver.3 \n"},
      {"shader table without rows", EfhWriter(1).Shader(0, 0, 0, 0, {}, 0).Bytes(), ""},
      {"shader table beyond its body", EfhWriter(1).Shader(0, 0, 0, 0, {{1, 2, 3, 4, 5}}, 0, 12).Bytes(), ""},
      {"key data beyond its body", EfhWriter(1).Track(0, "COLO", 1, 0, {EfhKey{}}, -1, 16 + 50).Bytes(), ""},
      {"more elements than bytes", tooMany, "damaged"},
      {"a good start, then damage", [&] {
         std::vector<uint8_t> b = good;
         const std::vector<uint8_t> bad = EfhWriter(0).Chunk("PCOL", 1, 9, {}).Bytes();
         b.insert(b.end(), bad.begin() + 32, bad.end());
         return b;
       }(),
       "Pyrel particle index is invalid\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto l = std::make_unique<Loaded>(c.bytes);
    EXPECT_FALSE(l->ok());
    if (c.log[0])
      EXPECT_NE(l->log().find(c.log), std::string::npos) << l->log();
    else
      EXPECT_EQ(l->log(), "");
    const uint8_t wasReady = EffectDataSet::Release(&l->set(), nullptr, nullptr);
    EXPECT_EQ(wasReady, 0);
    EXPECT_EQ(l->set().elements, nullptr);
    EXPECT_EQ(l->set().elementCount, 0);
    EXPECT_EQ(l->set().name[0], '\0');
    EXPECT_EQ(l->set().headerValue, 0xFFFFu);
  }
}

TEST_F(EffectFile, NoMemoryForTheElementsFailsTheLoadWithALine) {
  GetEffectArea().allocHook = [](size_t, void*) -> void* { return nullptr; };
  Loaded l(EfhWriter(3).Main(0, FullMain()).Bytes());
  GetEffectArea().allocHook = nullptr;
  EXPECT_FALSE(l.ok());
  EXPECT_NE(l.log().find("no memory for 3 particles"), std::string::npos) << l.log();
  EXPECT_EQ(l.set().elementCount, 0);
}

// The id index: a binary search that must find every id for any count from 8 up, and a scan
// below that.
TEST_F(EffectElementLookUp, FindsEveryIdWithAndWithoutTheIndex) {
  for (int32_t n : {1, 7, 8, 9, 15, 16, 17, 33, 64}) {
    SCOPED_TRACE(n);
    EfhWriter w(static_cast<uint32_t>(n));
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) {
      EfhMain m;
      m.id = (i * 37) % 101 - 50;  // out of order, negative and positive
      ids.push_back(m.id);
      w.Main(i, m);
    }
    Loaded l(w.Bytes());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.set().idIndex != nullptr, n >= 8);
    for (int32_t i = 0; i < n; ++i) {
      const EffectElement* found = EffectDataSet::FindElement(&l.set(), ids[i]);
      ASSERT_NE(found, nullptr) << ids[i];
      EXPECT_EQ(found->id, ids[i]);
    }
    EXPECT_EQ(EffectDataSet::FindElement(&l.set(), 51), nullptr);
    EXPECT_EQ(EffectDataSet::FindElement(&l.set(), -51), nullptr);
  }
}

TEST_F(EffectElementLookUp, ASharedIdFindsOneOfItsElements) {
  for (uint32_t n : {7u, 8u}) {
    EfhWriter w(n);
    for (uint32_t i = 0; i < n; ++i) {
      EfhMain m;
      m.id = i == 2 || i == 5 ? 9 : static_cast<int32_t>(i);
      m.life = static_cast<float>(i);
      w.Main(static_cast<int32_t>(i), m);
    }
    Loaded l(w.Bytes());
    const EffectElement* found = EffectDataSet::FindElement(&l.set(), 9);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 9);
    if (n == 7) { EXPECT_EQ(found->life, 2.0f); }  // the first in file order without an index
  }
}

}  // namespace
