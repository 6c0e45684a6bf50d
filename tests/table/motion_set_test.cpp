#include "table/motion_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/heap.h"
#include "script_test_support.h"
#include "support/capture.h"
#include "support/mtb_writer.h"
#include "table/calc_text.h"
#include "table/motion_pool.h"

namespace {

std::string ReadFixture(const char* name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A data root with inc/mtdpunc.txt, an object-set table over it and a reader pool.
struct MtbWorld : ScriptTexts {
  CalcText calc;
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  TCMemMgr pool{};
  std::string root;

  MtbWorld() {
    root = dir.path();
    dir.Write("inc/mtdpunc.txt", ReadFixture("mtdpunc.txt"));
    calc.manager = manager.get();
    calc.mode = FixtureMode("opepunc.txt", "OPEPUNC");
    MotionPoolCreate(&pool);
    ObjectSetServices services{};
    services.scriptText = manager.get();
    services.calc = &calc;
    services.dataRoot = root.c_str();
    services.motScrPool = &pool;
    ObjectSetTableInit(table.get(), services);
  }
  ~MtbWorld() {
    ObjectSetTableDestroy(table.get());
    MotionPoolDestroy(&pool);
  }
  // Writes chr/<name>.mtb and gives the matching definition path.
  std::string Mtb(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.Write("chr/" + name + ".mtb", std::string(bytes.begin(), bytes.end()));
    return dir.Join("chr/" + name + ".mtd");
  }
  CMotionScr* Reader(const std::string& path, int32_t lifetime = 2) {
    return MotionPoolLoad(&pool, table.get(), path.c_str(), lifetime);
  }
  ObjectSetRow& Row(int32_t row) { return table->rows[row]; }
};

const std::vector<uint8_t> kMotionSetEndOnly = {0xF9, 0xFF};

std::vector<uint8_t> SubAtari(int32_t shape, const std::string& node) {
  SSubAtariSet s{};
  s.shape = shape;
  std::snprintf(s.node, sizeof s.node, "%s", node.c_str());
  s.zoku[67] = 9;
  const auto* p = reinterpret_cast<const uint8_t*>(&s);
  return std::vector<uint8_t>(p, p + sizeof s);
}
std::vector<uint8_t> Ik(int32_t type, const std::string& name) {
  SIKSet s{};
  s.type = type;
  std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
  s.gravityPower = 0.25f;
  const auto* p = reinterpret_cast<const uint8_t*>(&s);
  return std::vector<uint8_t>(p, p + sizeof s);
}
std::vector<uint8_t> EvAni(int32_t id, int32_t m0) { return mtb::Bytes{}.I32(id).I32(m0).I32(-1).I32(-1).I32(-1).I32(7).b; }
std::vector<uint8_t> Hook(float x, const std::string& node) {
  return mtb::Bytes{}.F32(x).F32(2).F32(3).F32(4).Text(node, 64).b;
}
std::vector<uint8_t> Lod(int32_t level, float distance, const std::string& node) {
  return mtb::Bytes{}.I32(level).F32(distance).Text(node, 64).b;
}

// A set with a record of every kind the file holds.
std::vector<uint8_t> EverySet(const std::string& model) {
  return mtb::Join({
      mtb::Object(model),
      mtb::MotionFile(0, "Root", "missing_motion.it3", 1, 2, 3, 4),
      mtb::SubMotion(1, "Arm", "missing_sub.it3"),
      mtb::Set({{"walk", 0, 30}, {"run", 31, 50}}),
      mtb::Animations({{"idle", 3, kMotionSetEndOnly}, {"jump", 4, kMotionSetEndOnly}}),
      mtb::FaceSet({{2, "face/eye.png"}}),
      mtb::Timers({"TimerA", "TimerB"}),
      mtb::Fixed(kMtdSubAtari, 420, {SubAtari(1, "Body")}),
      mtb::FaceName(),
      mtb::Lights({{5, "LightNode", {1, 2, 3}, {255, 128, 0}, 9, {11, 12, 13, 14, 15, 16}}}),
      mtb::Fixed(kMtdSkipNode, 64, {mtb::NodeName("Skip1"), mtb::NodeName("Skip2")}),
      mtb::Named(kMtdHeadNode, "Head"),
      mtb::Named(kMtdPiyoNode, "Piyo", {1, 2, 3}),
      mtb::Named(kMtdIconNode, "Icon"),
      mtb::Named(kMtdEmoNode, "Emo"),
      mtb::Named(kMtdTargetNode, "Target", {2.5f}),
      mtb::Named(kMtdCenterNode, "Center"),
      mtb::Colors({{"C1", "C2", 1}, {"S1", "S2", 5}}),
      mtb::Named(kMtdLookAtNode, "Look", {4, 5, 6}),
      mtb::SetInfo("info text"),
      mtb::Fixed(kMtdFootNode, 64, {mtb::NodeName("FootL"), mtb::NodeName("FootR")}),
      mtb::SlopeLimit(-1.570797f),
      mtb::Named(kMtdBalloonNode, "Balloon", {0.75f}),
      mtb::Fixed(kMtdEvAnime, 24, {EvAni(100, 1)}),
      mtb::Fixed(kMtdIkSetting, 116, {Ik(2, "ChainA")}),
      mtb::Fixed(kMtdHookShotTargetNode, 80, {Hook(1, "HookA")}),
      mtb::Fixed(kMtdLoD, 72, {Lod(1, 40.0f, "LodNode")}),
      mtb::Clip(0.5f, 2.0f, 3.0f),
  });
}

// Both header forms, every record kind, and the three build types.
TEST(MotionSetReader, CompiledSetsBuildRowsOfEveryKind) {
  for (bool longHeader : {false, true}) {
    SCOPED_TRACE(longHeader ? "long header" : "short header");
    MtbWorld w;
    const std::string path = w.Mtb("Hero", mtb::File({{"pc01", EverySet(w.dir.Join("missing.it3"))},
                                                     {"pc02", mtb::Join({mtb::Clip(9, 9, 9)})}},
                                                    longHeader));
    CMotionScr* reader = w.Reader(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->textKey, kMotionStatusCompiled);
    EXPECT_STREQ(reader->fileKey, "hero");
    int32_t row = -1;
    CaptureStdout([&] { row = CMotionScrBuildObjectSet(reader, "pc01", kBuildFull); });
    ASSERT_GE(row, 0);
    ObjectSetRow& r = w.Row(row);
    EXPECT_STREQ(r.id, "hero");
    EXPECT_EQ(r.hasModel, 1);
    EXPECT_EQ(r.ready, 1);
    ASSERT_NE(r.model, nullptr);
    EXPECT_EQ(r.motionNodes[0], r.model);
    ASSERT_EQ(r.motionSetCount, 2);
    EXPECT_STREQ(r.motionSets[1].name, "run");
    EXPECT_EQ(r.motionSets[1].end, 50);
    EXPECT_EQ(ObjectSetFindFrameSet(w.table.get(), row, "run"), 1);
    EXPECT_EQ(ObjectSetFindMotion(w.table.get(), row, "jump"), 1);
    ASSERT_EQ(r.animationCount, 2);
    EXPECT_STREQ(r.animations[1].name, "jump");
    EXPECT_EQ(r.animations[1].priority, 4);
    EXPECT_EQ(r.animations[1].stream, r.animations[0].stream + 2);  // one block
    EXPECT_EQ(r.animationSums[1], mtb::Sum("jump"));
    ASSERT_EQ(r.faceSetCount, 1);
    EXPECT_EQ(r.faceSet[0].key, 2);
    ASSERT_EQ(r.globalTimerCount, 2);
    EXPECT_STREQ(r.globalTimerNodes[1], "TimerB");
    ASSERT_EQ(r.subAtariCount, 1);
    EXPECT_STREQ(r.subAtari[0].node, "Body");
    EXPECT_EQ(r.subAtari[0].zoku[67], 9);
    ASSERT_EQ(r.lightCount, 1);
    EXPECT_STREQ(r.lights[0].node, "LightNode");
    EXPECT_EQ(r.lights[0].colour[1], 128);
    EXPECT_EQ(r.lights[0].value, 9);
    EXPECT_FLOAT_EQ(r.lights[0].amplitude[0], 11);
    EXPECT_FLOAT_EQ(r.lights[0].frequency[0], 12);
    EXPECT_FLOAT_EQ(r.lights[0].frequency[2], 16);
    ASSERT_EQ(r.skipNodeCount, 2);
    EXPECT_STREQ(r.skipNodes[1].node, "Skip2");
    EXPECT_STREQ(r.headNode, "Head");
    EXPECT_STREQ(r.piyoNode, "Piyo");
    EXPECT_FLOAT_EQ(r.piyoOffset[2], 3);
    EXPECT_STREQ(r.iconNode, "Icon");
    EXPECT_STREQ(r.emoNode, "Emo");
    EXPECT_STREQ(r.targetNode, "Target");
    EXPECT_FLOAT_EQ(r.targetValue, 2.5f);
    EXPECT_STREQ(r.centerNode, "Center");
    ASSERT_EQ(r.colorNodeCount, 2);
    EXPECT_STREQ(r.colorNodes[1].node2, "S2");
    EXPECT_EQ(r.colorNodes[1].kind, 5);
    EXPECT_STREQ(r.lookAtNode, "Look");
    EXPECT_FLOAT_EQ(r.lookAtOffset[0], 4);
    EXPECT_STREQ(r.setInfo, "info text");
    ASSERT_EQ(r.footNodeCount, 2);
    EXPECT_STREQ(r.footNodes[0].node, "FootL");
    EXPECT_FLOAT_EQ(r.slopeLimit, 1.570797f);
    EXPECT_STREQ(r.balloonNode, "Balloon");
    EXPECT_FLOAT_EQ(r.balloonValue, 0.75f);
    ASSERT_EQ(r.evAniCount, 1);
    EXPECT_EQ(r.evAni[0].id, 100);
    EXPECT_EQ(r.evAni[0].motions[4], 7);
    ASSERT_EQ(r.ikSetCount, 1);
    EXPECT_STREQ(r.ikSets[0].name, "ChainA");
    EXPECT_FLOAT_EQ(r.ikSets[0].gravityPower, 0.25f);
    ASSERT_EQ(r.hookShotNodeCount, 1);
    EXPECT_STREQ(r.hookShotNodes[0].node, "HookA");
    ASSERT_EQ(r.lodCount, 1);
    EXPECT_FLOAT_EQ(r.lod[0].distance, 40.0f);
    EXPECT_FLOAT_EQ(r.clip[1], 2.0f);

    // The same set again: the same row with one more reference.
    EXPECT_EQ(CMotionScrBuildObjectSet(reader, "pc01", kBuildFull), row);
    EXPECT_EQ(r.refCount, 2);
    // Refresh: files only (and CLIP), no reference, set info untouched.
    std::strcpy(r.setInfo, "kept");
    r.clip[1] = 0;
    CaptureStdout([&] { EXPECT_EQ(CMotionScrBuildObjectSet(reader, "pc01", kBuildRefresh), row); });
    EXPECT_EQ(r.refCount, 2);
    EXPECT_STREQ(r.setInfo, "kept");
    EXPECT_FLOAT_EQ(r.clip[1], 2.0f);
    EXPECT_EQ(r.motionSetCount, 2);

    // Type 1 elsewhere: no motion files, model flag cleared.
    const std::string other = w.Mtb("Other", mtb::File({{"pc01", EverySet(w.dir.Join("missing.it3"))}}, longHeader));
    CMotionScr* second = w.Reader(other);
    int32_t bare = -1;
    CaptureStdout([&] { bare = CMotionScrBuildObjectSet(second, "pc01", kBuildNoFiles); });
    ASSERT_GE(bare, 0);
    EXPECT_NE(bare, row);
    EXPECT_EQ(w.Row(bare).hasModel, 0);
    EXPECT_EQ(w.Row(bare).motionNodes[0], nullptr);
    EXPECT_EQ(w.Row(bare).motionSetCount, 2);

    // The second set of the first file, and a set the file lacks.
    const int32_t small = CMotionScrBuildObjectSet(reader, "pc02", kBuildFull);
    ASSERT_GE(small, 0);
    EXPECT_FLOAT_EQ(w.Row(small).clip[0], 9.0f);
    const std::string log = CaptureStdout([&] { EXPECT_EQ(CMotionScrBuildObjectSet(reader, "pc03", kBuildFull), -1); });
    EXPECT_NE(log.find("Miss!! not set name [hero:pc03]"), std::string::npos) << log;
  }
}

// Reading: the .mtd path names its .mtb twin, the same base name is not read again, and a
// missing file fails every build of that reader.
TEST(MotionSetReader, ReadScriptLoadsTheCompiledTwinOnce) {
  MtbWorld w;
  const std::string path = w.Mtb("Hero", mtb::File({{"a", mtb::Join({mtb::Clip(1, 1, 1)})}}));
  CMotionScr* reader = w.Reader(path);
  ASSERT_NE(reader, nullptr);
  const uint8_t* first = reader->compiled;
  EXPECT_EQ(CMotionScrReadScript(reader, path.c_str()), kMotionStatusCompiled);
  EXPECT_EQ(reader->compiled, first);
  EXPECT_EQ(MotionPoolLoad(&w.pool, w.table.get(), path.c_str(), 0), reader);  // shared by base name
  EXPECT_EQ(w.pool.count, 1);

  CMotionScr* missing = nullptr;
  std::string log = CaptureStdout([&] { missing = w.Reader(w.dir.Join("chr/none.mtd")); });
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->textKey, -1);
  EXPECT_NE(log.find("CMotionScr::ReadScript File not found ["), std::string::npos) << log;
  log = CaptureStdout([&] { EXPECT_EQ(CMotionScrBuildObjectSet(missing, "a", kBuildFull), -1); });
  EXPECT_NE(log.find("Miss!! not set name [:a]"), std::string::npos) << log;
}

// Without a compiled twin the definition text is read: its sets build (their scripts compiled
// as they are), and nothing is logged.
TEST(MotionSetReader, ReadScriptFallsBackToTheDefinitionText) {
  MtbWorld w;
  const std::string path = w.dir.Write(
      "chr/Text.mtd", Crlf({"[MOTIONSET]", "NAME \"t1\"", "SET (wait, 0, 59)",
                            "ANIMATION ANI_WAIT 1 { AnimationLoop(wait, x, 1, 8); Wait(600); Next(ANI_WAIT); }",
                            "[MOTIONSET_END]"}));
  CMotionScr* reader = nullptr;
  std::string log = CaptureStdout([&] { reader = w.Reader(path); });
  ASSERT_NE(reader, nullptr);
  EXPECT_GT(reader->textKey, 0);
  EXPECT_STREQ(reader->fileKey, "text");
  EXPECT_EQ(log.find("!Err!"), std::string::npos) << log;
  int32_t row = -1;
  log = CaptureStdout([&] { row = CMotionScrBuildObjectSet(reader, "t1", kBuildNoFiles); });
  ASSERT_GE(row, 0) << log;
  EXPECT_EQ(ObjectSetFindMotion(w.table.get(), row, "ANI_WAIT"), 0);
  EXPECT_GT(w.Row(row).animations[0].streamLength, 0);
  // A second read of the same base name keeps the text.
  const int32_t key = reader->textKey;
  EXPECT_EQ(CMotionScrReadScript(reader, path.c_str()), key);
}

TEST(MotionSetReader, KeywordCodes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"SET", 258},     {"NAME", 259},          {"OBJECT", 260},     {"MOTION", 263},
      {"ANIMATION", 264}, {"LIGHT_SHAKE", 270}, {"SPECNODE", 280},   {"SLOPELIMIT", 284},
      {"HOOKSHOTTARGETNODE", 288}, {"LoD", 289}, {"CLIP", 290},      {"(a", 257},
      {"[x", 257},      {"{", 257},             {"lod", 0},          {"set", 0},
      {"SETX", 0},      {"", 0},
  };
  for (const auto& [token, code] : cases) EXPECT_EQ(MotionKeywordCode(token), code) << token;
}

// Each fault of a hostile file, shown with the smallest file: the stored entry size differs,
// a name is longer than its field, a directory entry points outside the file, a record runs
// past its set, a script is broken.
TEST(MotionSetReader, HostileFilesAreBoundedAndLogged) {
  struct Case {
    const char* what;
    std::vector<uint8_t> records;
    const char* logged;
  };
  const std::string longName(200, 'N');
  const Case cases[] = {
      {"larger SET entries", mtb::Join({mtb::Set({{"walk", 1, 2}, {"run", 3, 4}}, 60)}),
       "SMotionSet Struct Size not equal .mtb"},
      {"smaller SET entries", mtb::Join({mtb::Set({{"walk", 1, 2}, {"run", 3, 4}}, 36)}),
       "SMotionSet Struct Size not equal .mtb"},
      {"larger LoD entries", mtb::Join({mtb::Fixed(kMtdLoD, 100, {Lod(1, 2, longName)})}),
       "SMtdLoDNode Struct Size not equal .mtb"},
      {"long head name", mtb::Join({mtb::Named(kMtdHeadNode, longName, {}, 200)}), "HeadNode Size not equal .mtb"},
      {"long colour names", mtb::Join({mtb::Colors({{longName, longName, 2}}, 200)}),
       "ColorNode Size not equal .mtb"},
      {"SET count past the set", mtb::Bytes{}.U16(258).U32(0x10000000).U32(44).Zero(44).b, "runs past its set"},
      {"entries of no bytes", mtb::Bytes{}.U16(289).U32(0x10000000).U32(0).b, "runs past its set"},
      {"name size past the set", mtb::Bytes{}.U16(273).U32(0xFFFFFFF0u).Zero(8).b, "runs past its set"},
      {"animation code past the set", mtb::Bytes{}.U16(264).U32(1).Text("a", 32).U8(0).I32(0).I32(1000).b,
       "runs past its set"},
      {"negative face name length", mtb::Bytes{}.U16(265).U32(1).I32(0).I32(-5).Zero(8).b, "runs past its set"},
      {"broken script", mtb::Join({mtb::Animations({{"punch", 1, {0x01, 0x02, 0x03}}})}),
       "motion [punch] has a broken script"},
      {"unknown record", mtb::Bytes{}.U16(999).U16(290).F32(1).F32(2).F32(3).b, "GetObjectSetIDBin hen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MtbWorld w;
    CMotionScr* reader = w.Reader(w.Mtb("x", mtb::File({{"s", c.records}})));
    int32_t row = -1;
    const std::string log = CaptureStdout([&] { row = CMotionScrBuildObjectSet(reader, "s", kBuildFull); });
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    ASSERT_GE(row, 0);
    const ObjectSetRow& r = w.Row(row);
    EXPECT_EQ(r.ready, 1);
    if (r.motionSetCount == 2) {
      EXPECT_STREQ(r.motionSets[1].name, "run");
      // A shorter stored entry leaves the rest of the expected one zero.
      const int32_t expectEnd = std::string(c.what) == "smaller SET entries" ? 0 : 4;
      EXPECT_EQ(r.motionSets[1].end, expectEnd);
    }
    if (r.lodCount == 1) {
      EXPECT_EQ(std::strlen(r.lod[0].node), 63u);
    }
    if (r.headNode[0]) {
      EXPECT_EQ(std::strlen(r.headNode), 63u);
    }
    if (r.colorNodeCount == 1) {
      EXPECT_EQ(std::strlen(r.colorNodes[0].node2), 63u);
    }
    if (r.animationCount == 1) {
      ASSERT_EQ(r.animations[0].streamLength, 2);
      EXPECT_EQ(r.animations[0].stream[0], 0xF9);
      EXPECT_EQ(r.animations[0].stream[1], 0xFF);
    }
  }
  // Directory entries outside the file, and a directory longer than the file.
  for (const auto& [offset, length] : {std::pair{-1, 4}, {16 + 24, 1000}, {0x7FFFFFF0, 0x20}}) {
    MtbWorld w;
    std::vector<uint8_t> bytes = mtb::File({{"s", mtb::Join({mtb::Clip(1, 1, 1)})}});
    mtb::Bytes entry;
    entry.I32(offset).I32(length);
    std::copy(entry.b.begin(), entry.b.end(), bytes.begin() + 16 + 16);
    CMotionScr* reader = w.Reader(w.Mtb("x", bytes));
    const std::string log = CaptureStdout([&] { EXPECT_EQ(CMotionScrBuildObjectSet(reader, "s", kBuildFull), -1); });
    EXPECT_NE(log.find("lies outside the file"), std::string::npos) << log;
  }
  MtbWorld w;
  std::vector<uint8_t> bytes = mtb::File({{"s", {}}});
  bytes[12] = 50;  // 50 entries in a file of one
  CMotionScr* reader = w.Reader(w.Mtb("x", bytes));
  const std::string log = CaptureStdout([&] { EXPECT_EQ(CMotionScrBuildObjectSet(reader, "z", kBuildFull), -1); });
  EXPECT_NE(log.find("directory runs past the file"), std::string::npos) << log;
}

// The compiled file is read as far as its directory reaches: bytes behind the last record list
// are not, and one whose directory reaches past what a 32-bit size can hold is refused with one
// line naming it.
TEST(MotionSetReader, CompiledFilesAreReadAsFarAsTheirDirectoryReaches) {
  MtbWorld w;
  const std::vector<uint8_t> valid = mtb::File({{"s", mtb::Join({mtb::Clip(1, 2, 3)})}});
  const std::string path = w.Mtb("tail", valid);
  std::filesystem::resize_file(w.dir.Join("chr/tail.mtb"), 3000000000ull);
  CMotionScr* reader = w.Reader(path);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->textKey, kMotionStatusCompiled);
  EXPECT_EQ(reader->compiledSize, static_cast<int32_t>(valid.size()));
  EXPECT_GE(CMotionScrBuildObjectSet(reader, "s", kBuildFull), 0);

  std::vector<uint8_t> far = valid;
  mtb::Bytes entry;
  entry.I32(0x7FFFFFF0).I32(0x20);
  std::copy(entry.b.begin(), entry.b.end(), far.begin() + 16 + 16);
  const std::string farPath = w.Mtb("far", far);
  std::filesystem::resize_file(w.dir.Join("chr/far.mtb"), 0x80000100ull);
  CMotionScr* refused = nullptr;
  const std::string log = CaptureStdout([&] { refused = w.Reader(farPath); });
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->textKey, -1);
  EXPECT_NE(log.find("cannot load " + w.dir.Join("chr/far.mtb") + ": file too large"), std::string::npos) << log;
}

// The pool: the 257th reader is refused and freed (AddressSanitizer sees no leak), a reader with
// nothing loaded only gives its mode back, and sweeps keep the classes above their level.
TEST(MotionReaderPool, RefusesPastCapacityReleasesAndSweepsByClass) {
  MtbWorld w;
  std::vector<CMotionScr*> readers;
  for (int i = 0; i < 256; ++i) {
    CMotionScr* r = MotionPoolAdd(&w.pool, MotionReaderNew());
    ASSERT_NE(r, nullptr);
    r->lifetime = i % 3;
    readers.push_back(r);
  }
  const std::string log = CaptureStdout([&] { EXPECT_EQ(MotionPoolAdd(&w.pool, MotionReaderNew()), nullptr); });
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 257.\n"), std::string::npos) << log;
  EXPECT_EQ(w.pool.count, 256);

  ReleaseMotionSetsUpTo(&w.pool, 1);
  EXPECT_EQ(w.pool.count, 85);  // the class-2 readers
  for (int32_t i = 0; i < w.pool.count; ++i) EXPECT_EQ(static_cast<CMotionScr*>(w.pool.items[i])->lifetime, 2);
  ReleaseMotionSetsUpTo(&w.pool, 2);
  EXPECT_EQ(w.pool.count, 0);

  // Initialised but nothing loaded: the release closes the mode and frees the block.
  CMotionScr* bare = MotionPoolAdd(&w.pool, MotionReaderNew());
  ASSERT_NE(bare, nullptr);
  CMotionScrInit(bare, w.table.get());
  ASSERT_GE(bare->mode, 0);
  const ScrTokenMode* mode = w.manager->Mode(bare->mode);
  ASSERT_NE(mode, nullptr);
  const int32_t refs = mode->refCount;
  CMotionScr* loaded = w.Reader(w.Mtb("Hero", mtb::File({{"a", {}}})));
  EXPECT_EQ(mode->refCount, refs + 1);
  CMotionScrRelease(&w.pool, bare);
  EXPECT_EQ(mode->refCount, refs);
  EXPECT_EQ(w.pool.count, 1);
  EXPECT_EQ(w.pool.items[0], loaded);
  // A reader not in the pool is left alone.
  CMotionScr outside{};
  outside.mode = -1;
  TCMemMgr::Remove(&w.pool, &outside);
  EXPECT_EQ(w.pool.count, 1);
}

// Four threads build the same set through their own readers of one file and meet at one row.
TEST(MotionSetThreads, FourBuildsOfOneSetMeetAtOneRow) {
  MtbWorld w;
  const std::string path = w.Mtb("Hero", mtb::File({{"pc01", EverySet("")}}));
  std::vector<CMotionScr*> readers;
  for (int i = 0; i < 4; ++i) {
    CMotionScr* r = MotionPoolAdd(&w.pool, MotionReaderNew());
    ASSERT_NE(r, nullptr);
    CMotionScrInit(r, w.table.get());
    readers.push_back(r);
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<int32_t> rows(4, -2);
    std::vector<std::thread> threads;
    CaptureStdout([&] {
      for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
          CMotionScrReadScript(readers[i], path.c_str());
          rows[i] = CMotionScrBuildObjectSet(readers[i], "pc01", kBuildFull);
        });
      for (std::thread& t : threads) t.join();
    });
    ASSERT_GE(rows[0], 0);
    for (int32_t row : rows) EXPECT_EQ(row, rows[0]);
    EXPECT_EQ(w.Row(rows[0]).refCount, 4);
    EXPECT_EQ(w.Row(rows[0]).motionSetCount, 2);
    for (int i = 0; i < 4; ++i) ObjectSetRowRelease(w.table.get(), rows[0]);
    EXPECT_EQ(w.Row(rows[0]).refCount, 0);
  }
}

}  // namespace

namespace {

// The text form: a [MOTIONSET] block of a definition text loaded in the manager, read with the
// hand-made token mode file.
TEST(MotionSetText, BuildsARowFromADefinitionBlock) {
  MtbWorld w;
  w.dir.Write("motsym.scp", Crlf({"#define SEVEN 7"}));
  CMotionScr* reader = MotionPoolAdd(&w.pool, MotionReaderNew());
  ASSERT_NE(reader, nullptr);
  CMotionScrInit(reader, w.table.get());
  ASSERT_GE(reader->mode, 0);
  const std::string text = Crlf({
      "#include \"motsym.scp\"",
      "[MOTIONSET]",
      "NAME \"pc02\"",
      "SET (x, 1, 2)",
      "SUBATARI 40000 { }",
      "SUBATARI 2147483647 { }",
      "SUBATARI 0 { }",
      "[MOTIONSET_END]",
      "[MOTIONSET]",
      "NAME \"pc01\"",
      "OBJECT \"" + w.dir.Join("missing.it3") + "\"",
      "SET (walk, 0, SEVEN)",
      "SET (run, 8, 20)",
      "ANIMATION idle 3 { Wait(1); }",
      "ANIMATION jump 4 { }",
      "SUBATARI 1 { }",
      "SPECNODE (Body, Body2, 2)",
      "COLORNODE (A, B, 1)",
      "SLOPELIMIT 90",
      "LoD (1, LodNode, 40.5)",
      "HOOKSHOTTARGETNODE (HookA, 1, 2, 3)",
      "PIYONODE (Piyo, 1, 2, 3)",
      "EVANIME (100, jump, idle, none, run)",
      "SKIPNODE Skip1",
      "FOOTNODE FootL",
      "FOOTNODE FootR",
      "SETINFO info",
      "CLIP (0.5, 2, 3)",
      "[MOTIONSET_END]",
  });
  reader->textKey = w.manager->LoadText(w.dir.Write("chr/hero.mtd", text).c_str(), reader->mode);
  ASSERT_GT(reader->textKey, 0);
  std::strcpy(reader->fileKey, "hero");
  int32_t row = -1;
  const std::string log = CaptureStdout([&] { row = CMotionScrBuildObjectSet(reader, "pc01", kBuildFull); });
  ASSERT_GE(row, 0) << log;
  const ObjectSetRow& r = w.Row(row);
  EXPECT_EQ(r.ready, 1);
  EXPECT_EQ(r.hasModel, 1);
  EXPECT_NE(r.model, nullptr);
  ASSERT_EQ(r.motionSetCount, 2) << log;
  EXPECT_STREQ(r.motionSets[0].name, "walk");
  EXPECT_EQ(r.motionSets[0].end, 7);
  EXPECT_EQ(r.motionSets[1].start, 8);
  ASSERT_EQ(r.animationCount, 2);
  EXPECT_STREQ(r.animations[1].name, "jump");
  EXPECT_EQ(r.animations[1].priority, 4);
  EXPECT_EQ(r.subAtariCount, 2);
  ASSERT_EQ(r.colorNodeCount, 2);
  EXPECT_STREQ(r.colorNodes[0].node2, "Body2");
  EXPECT_EQ(r.colorNodes[0].kind, 5);  // SPECNODE kind 2
  EXPECT_EQ(r.colorNodes[1].kind, 1);
  EXPECT_NEAR(r.slopeLimit, 1.570797f, 1e-6f);
  ASSERT_EQ(r.lodCount, 1);
  EXPECT_STREQ(r.lod[0].node, "LodNode");
  EXPECT_FLOAT_EQ(r.lod[0].distance, 40.5f);
  ASSERT_EQ(r.hookShotNodeCount, 1);
  EXPECT_FLOAT_EQ(r.hookShotNodes[0].offset[2], 3.0f);
  EXPECT_STREQ(r.piyoNode, "Piyo");
  ASSERT_EQ(r.evAniCount, 1);
  EXPECT_EQ(r.evAni[0].id, 100);
  EXPECT_EQ(r.evAni[0].motions[0], 1);
  EXPECT_EQ(r.evAni[0].motions[1], 0);
  EXPECT_EQ(r.evAni[0].motions[2], -1);
  ASSERT_EQ(r.footNodeCount, 2);
  EXPECT_STREQ(r.footNodes[1].node, "FootR");
  EXPECT_STREQ(r.skipNodes[0].node, "Skip1");
  EXPECT_STREQ(r.setInfo, "info");
  EXPECT_FLOAT_EQ(r.clip[0], 0.5f);

  // The other block, and type 1 without files; the same name again gives the same row.
  EXPECT_EQ(CMotionScrBuildObjectSet(reader, "pc01", kBuildFull), row);
  int32_t other = -1;
  const std::string otherLog = CaptureStdout([&] { other = CMotionScrBuildObjectSet(reader, "pc02", kBuildNoFiles); });
  ASSERT_GE(other, 0);
  EXPECT_EQ(w.Row(other).hasModel, 0);
  EXPECT_EQ(w.Row(other).motionSetCount, 1);
  EXPECT_EQ(w.Row(other).motionSets[0].end, 2);
  // Sub-hitbox indices past what a character holds size no list (a huge one asked for gigabytes).
  EXPECT_EQ(w.Row(other).subAtariCount, 1);
  EXPECT_NE(otherLog.find("SUBATARI 40000 is past the last sub-hitbox (32766)"), std::string::npos) << otherLog;
  EXPECT_NE(otherLog.find("SUBATARI 2147483647 is past"), std::string::npos) << otherLog;
}

}  // namespace
