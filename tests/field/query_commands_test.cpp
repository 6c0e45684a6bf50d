// The character query commands on placed walkers in a running scene: bearing arcs, distance
// bands and line of sight worked out from the characters, and the searches and the map test
// replaced by recorders that keep what they were asked and answer what the test says.
#include "field/query_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"
#include "command_scene.h"

namespace query_commands_test {
namespace {

using script_args::Arg;

constexpr int32_t kGetNearChr = 0x81A8, kGetNearWatchChr = 0x81A9, kIsCanWatchChr = 0x81B7, kCheckChrAngle = 0x80FE,
                  kCheckChrDistance = 0x80FF, kSetArrowTarget = 0x81B8;
constexpr int32_t kFlag = 300;
constexpr int32_t kUnset = 12345;

struct TargetSearch {
  CCharMgr* searcher;
  float range;
  uint32_t kindMask;
  int32_t firstIndex, indexStep, includeSpecial;
  uint8_t sightBase;
};
struct WatcherSearch {
  Vec4 point;
  float range, upperCos, lowerCos;
  uint32_t kindMask;
};
struct Segment {
  CArrangeBase* excluded;
  uint32_t mask;
  Vec4 from, to;
};

// What the commands asked of the searches and the map, and what those answer.
struct Recorder {
  static Recorder*& Current() {
    static Recorder* current = nullptr;  // test-only: where the recording calls write
    return current;
  }
  std::vector<TargetSearch> targetSearches;
  std::vector<WatcherSearch> watcherSearches;
  std::vector<Segment> segments;
  CCharMgr* found = nullptr;
  uint32_t wallHit = 0;
};

void Record(QueryCommandCalls* calls) {
  calls->searchTarget = [](GameScene*, CCharMgr* searcher, float range, uint32_t kindMask, int32_t firstIndex,
                           int32_t indexStep, int32_t includeSpecial, uint8_t sightBase) {
    Recorder* r = Recorder::Current();
    r->targetSearches.push_back({searcher, range, kindMask, firstIndex, indexStep, includeSpecial, sightBase});
    return r->found;
  };
  calls->searchWatcher = [](GameScene*, const Vec4* point, float range, float upperCos, float lowerCos,
                            uint32_t kindMask) {
    Recorder* r = Recorder::Current();
    r->watcherSearches.push_back({*point, range, upperCos, lowerCos, kindMask});
    return r->found;
  };
  calls->segmentTest = [](GameScene*, CArrangeBase* excluded, uint32_t mask, const Vec4* start, const Vec4* end,
                          MapHitRecord*, int32_t, int32_t) {
    Recorder* r = Recorder::Current();
    r->segments.push_back({excluded, mask, *start, *end});
    return r->wallHit;
  };
}

class QueryCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.Open(world_.game));
    InstallQueryCommands(table_);
    Recorder::Current() = &recorder_;
    Record(&GetQueryCommandCalls());
  }
  void TearDown() override {
    Recorder::Current() = nullptr;
    scene_.Close();
  }

  // Runs the command once; it must finish and let the thread go on.
  void Run(int32_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    run.opcode = opcode;
    int32_t done = 0;
    ScriptFuncContext context{};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next_, &done, &context, &run, nullptr, args, nullptr), next_);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }
  // The command's answer in the flag (kUnset when it stored nothing).
  int32_t Answer(int32_t opcode, const std::vector<Arg>& given) {
    SetFlag(world_.game, kFlag, kUnset);
    Run(opcode, given);
    return GetFlag(world_.game, kFlag);
  }

  // A walker facing the given way (degrees; 0 looks along -y) with an object id.
  ScriptWalker* Place(const char* name, float x, float y, float z, float facingDegrees = 0.0f, int32_t id = 0) {
    ScriptWalker* w = ScriptWalker::Place(name, x, y, z);
    w->m_yaw = w->m_yawGoal = facingDegrees * 0.0174533f;
    w->m_radius = 0.5f;
    w->m_height = 2.0f;
    w->m_objectId = id;
    return w;
  }

  CharaWorld world_;
  CommandScene scene_;
  Recorder recorder_;
  ScriptHandler table_[kScriptCommandCount] = {};
  const uint8_t next_[2] = {};
};

TEST_F(QueryCommandTest, CheckChrAngleTakesTheArcFromStartTowardGrowingAngles) {
  Place("L", 0.0f, 0.0f, 0.0f);
  Place("AHEAD", 0.0f, -5.0f, 0.0f);
  Place("BEHIND", 0.0f, 5.0f, 0.0f);
  Place("SIDE", -5.0f, 0.0f, 0.0f);  // a quarter turn toward growing facings
  Place("BACKSIDE", 1.0f, 5.0f, 0.0f);  // behind, a little past the back
  const struct {
    const char* target;
    double start, end;
    int32_t answer;
  } cases[] = {
      {"AHEAD", -45.0, 45.0, 1},     {"BEHIND", -45.0, 45.0, 0},     {"SIDE", -45.0, 45.0, 0},
      {"BEHIND", 135.0, -135.0, 1},  {"BACKSIDE", 135.0, -135.0, 1}, {"AHEAD", 135.0, -135.0, 0},
      {"SIDE", 45.0, 135.0, 1},      {"SIDE", -135.0, -45.0, 0},     {"SIDE", 405.0, 495.0, 1},
      {"NOBODY", -180.0, 180.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(Answer(kCheckChrAngle, {kFlag, "L", c.target, c.start, c.end}), c.answer);
  }
}

TEST_F(QueryCommandTest, CheckChrAngleReadsTheFacingScriptsSee) {
  ScriptWalker* l = Place("L", 0.0f, 0.0f, 0.0f);
  Place("BEHIND", 0.0f, 5.0f, 0.0f);
  // The body still looks along -y, but its saved facing looks along +y.
  l->m_useAltYaw = 1;
  l->m_yawTarget = 3.141593f;
  EXPECT_EQ(Answer(kCheckChrAngle, {kFlag, "L", "BEHIND", -45.0, 45.0}), 1);
}

TEST_F(QueryCommandTest, CheckChrDistanceComparesTheSquaredBand) {
  Place("A", 0.0f, 0.0f, 0.0f);
  Place("SAME", 0.0f, 0.0f, 0.0f);
  Place("NEAR", 1.2f, 0.0f, 0.9f);  // 1.5 away in 3D
  const struct {
    const char* a;
    const char* b;
    double least, greatest;
    int32_t answer;
  } cases[] = {
      {"A", "SAME", 0.0, 0.0, 1}, {"A", "A", 0.0, 0.0, 1},      {"A", "NEAR", 0.0, 0.0, 0},
      {"A", "NEAR", 1.0, 2.0, 1}, {"NEAR", "A", 1.6, 3.0, 0},   {"A", "NEAR", 0.0, 1.4, 0},
      {"A", "NOBODY", 0.0, 99.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "-" + c.b + " " + std::to_string(c.least) + ".." + std::to_string(c.greatest));
    EXPECT_EQ(Answer(kCheckChrDistance, {kFlag, c.a, c.b, c.least, c.greatest}), c.answer);
  }
}

TEST_F(QueryCommandTest, IsCanWatchChrNeedsRangeConeAndAFreeSegmentBetweenTheEyes) {
  ScriptWalker* w = Place("W", 0.0f, 0.0f, 0.0f);
  ScriptWalker* ahead = Place("AHEAD", 0.0f, -5.0f, 1.0f);
  Place("BEHIND", 0.0f, 5.0f, 0.0f);

  // In range and in the cone: the segment runs eye to eye, the watcher left out of the test.
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "AHEAD", 10.0, 30.0}), 1);
  ASSERT_EQ(recorder_.segments.size(), 1u);
  const Segment& s = recorder_.segments[0];
  EXPECT_EQ(s.excluded, static_cast<CArrangeBase*>(w));
  EXPECT_EQ(s.mask, 1u);
  EXPECT_FLOAT_EQ(s.from.z, 2.25f);  // half the radius plus the collision height
  EXPECT_FLOAT_EQ(s.to.y, -5.0f);
  EXPECT_FLOAT_EQ(s.to.z, 3.25f);

  // A wall between the eyes.
  recorder_.wallHit = 1;
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "AHEAD", 10.0, 30.0}), 0);
  recorder_.wallHit = 0;

  // Out of range or out of the cone: no map test is made.
  recorder_.segments.clear();
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "AHEAD", 5.0, 30.0}), 0);  // 5.1 away
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "BEHIND", 10.0, 179.0}), 0);
  EXPECT_TRUE(recorder_.segments.empty());
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "NOBODY", 10.0, 180.0}), 0);
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "NOBODY", "W", 10.0, 180.0}), 0);
  EXPECT_TRUE(recorder_.segments.empty());

  // Half an angle of 180 ignores the facing.
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "BEHIND", 10.0, 180.0}), 1);

  // An eye node gives the eye point.
  CNode eyes;
  eyes.Init();
  eyes.m_worldmatrix = IdentityMatrix;
  eyes.m_worldmatrix.m[12] = 0.5f;
  eyes.m_worldmatrix.m[13] = -4.0f;
  eyes.m_worldmatrix.m[14] = 1.7f;
  ahead->m_eyeNode = &eyes;
  recorder_.segments.clear();
  EXPECT_EQ(Answer(kIsCanWatchChr, {kFlag, "W", "AHEAD", 10.0, 30.0}), 1);
  ASSERT_EQ(recorder_.segments.size(), 1u);
  EXPECT_FLOAT_EQ(recorder_.segments[0].to.x, 0.5f);
  EXPECT_FLOAT_EQ(recorder_.segments[0].to.y, -4.0f);
  EXPECT_FLOAT_EQ(recorder_.segments[0].to.z, 1.7f);
  ahead->m_eyeNode = nullptr;
}

TEST_F(QueryCommandTest, GetNearChrStoresTheUniqueIdOfWhatTheSearchFinds) {
  ScriptWalker* s = Place("S", 0.0f, 0.0f, 0.0f);
  ScriptWalker* t = Place("T", 3.0f, 0.0f, 0.0f, 0.0f, 42);
  recorder_.found = t;
  EXPECT_EQ(Answer(kGetNearChr, {"S", kFlag, 8.5, 6}), 42);
  ASSERT_EQ(recorder_.targetSearches.size(), 1u);
  const TargetSearch& q = recorder_.targetSearches[0];
  EXPECT_EQ(q.searcher, s);
  EXPECT_FLOAT_EQ(q.range, 8.5f);
  EXPECT_EQ(q.kindMask, 6u);
  EXPECT_EQ(q.firstIndex, 0);
  EXPECT_EQ(q.indexStep, 1);
  EXPECT_EQ(q.includeSpecial, 0);
  EXPECT_EQ(q.sightBase, 1) << "the line of sight is checked";

  recorder_.found = nullptr;
  EXPECT_EQ(Answer(kGetNearChr, {"S", kFlag, 8.5, 6}), -1);
  // No searcher: no search.
  recorder_.found = t;
  EXPECT_EQ(Answer(kGetNearChr, {"NOBODY", kFlag, 8.5, 6}), -1);
  EXPECT_EQ(recorder_.targetSearches.size(), 2u);
}

TEST_F(QueryCommandTest, GetNearWatchChrSearchesFromTheWatchedEyesWithTheConesCosine) {
  Place("A", 2.0f, 1.0f, 0.0f);
  ScriptWalker* watcher = Place("B", 5.0f, 1.0f, 0.0f, 90.0f, 7);
  recorder_.found = watcher;
  const struct {
    double halfAngle;
    float cosine;
  } cases[] = {{60.0, 0.5f}, {180.0, -1.0f}, {181.0, -1.0f}, {0.0, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.halfAngle);
    recorder_.watcherSearches.clear();
    EXPECT_EQ(Answer(kGetNearWatchChr, {"A", kFlag, 12.0, 2, c.halfAngle}), 7);
    ASSERT_EQ(recorder_.watcherSearches.size(), 1u);
    const WatcherSearch& q = recorder_.watcherSearches[0];
    EXPECT_FLOAT_EQ(q.point.x, 2.0f);
    EXPECT_FLOAT_EQ(q.point.y, 1.0f);
    EXPECT_FLOAT_EQ(q.point.z, 2.25f);
    EXPECT_FLOAT_EQ(q.range, 12.0f);
    EXPECT_NEAR(q.upperCos, c.cosine, 1e-5f);
    EXPECT_EQ(q.lowerCos, q.upperCos);
    EXPECT_EQ(q.kindMask, 2u);
  }
  recorder_.found = nullptr;
  EXPECT_EQ(Answer(kGetNearWatchChr, {"A", kFlag, 12.0, 2, 60.0}), -1);
  recorder_.watcherSearches.clear();
  recorder_.found = watcher;
  EXPECT_EQ(Answer(kGetNearWatchChr, {"NOBODY", kFlag, 12.0, 2, 60.0}), -1);
  EXPECT_TRUE(recorder_.watcherSearches.empty());
}

TEST_F(QueryCommandTest, AFlagIndexOutOfRangeStoresNothingButTheCommandFinishes) {
  Place("A", 0.0f, 0.0f, 0.0f);
  const std::string out = CaptureStdout([&] { Run(kCheckChrDistance, {20000, "A", "A", 0.0, 0.0}); });
  EXPECT_NE(out.find("SetFlag flag_no okashii"), std::string::npos);
  EXPECT_EQ(CaptureStdout([&] { Run(kCheckChrDistance, {19999, "A", "A", 0.0, 0.0}); }), "");
  EXPECT_EQ(GetFlag(world_.game, 19999), 1);
}

TEST_F(QueryCommandTest, SetArrowTargetKeepsTheCharactersIdOrNone) {
  Place("GUIDE", 1.0f, 1.0f, 0.0f, 0.0f, 31);
  scene_.scene->arrow.target = -1;
  Run(kSetArrowTarget, {"GUIDE"});
  EXPECT_EQ(scene_.scene->arrow.target, 31);
  Run(kSetArrowTarget, {"NOBODY"});
  EXPECT_EQ(scene_.scene->arrow.target, -1) << "a name that finds nobody hides the arrow";
}

}  // namespace
}  // namespace query_commands_test
