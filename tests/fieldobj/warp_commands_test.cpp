// The checkpoint and warp commands run directly on a game context, its scene and placed objects.
#include "fieldobj/warp_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/char_mgr.h"
#include "fieldobj/fieldobj_area.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"

namespace warp_commands_test {
namespace {

constexpr uint16_t kSetCheckPoint = 0x8097, kGetCheckPoint = 0x8098, kDelCheckPoint = 0x8155,
                   kCheckCheckPoint = 0x821A, kAddWarpDisableList = 0x8162, kDelWarpDisableList = 0x8174,
                   kWarpCancel = 0x8172, kWarpPause = 0x8226, kWarpResume = 0x8227;

using script_args::Arg;
using DisableList = std::array<int8_t, kWarpDisableEntries>;

struct Touched {
  std::vector<SceneObject*> points;
  int32_t campCloses = 0;
};
Touched& Record() {
  static Touched touched;  // test-only: what the hooks were asked
  return touched;
}

class WarpCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    std::memset(scene_->fieldControl.warpDisable, -1, sizeof scene_->fieldControl.warpDisable);
    scene_->context = Game();
    Game()->scene = scene_;
    SetSceneRequestContext(Game());
    ResetFieldObjArea();
    Record() = Touched{};
    WarpCommandHooks& h = GetFieldObjArea().warpHooks;
    h.touchWarpPoint = [](SceneObject* point) { Record().points.push_back(point); };
    h.closeCampBackgrounds = [](GameContext*) { ++Record().campCloses; };
    InstallWarpCommands(table_);
  }
  void TearDown() override {
    delete scene_->fieldControl.warpTarget;
    SetSceneRequestContext(nullptr);
    Game()->scene = nullptr;
    MemFree(scene_);
    ResetFieldObjArea();
  }

  GameContext* Game() { return world_.game; }
  int32_t Flag(int32_t n) { return Game()->gameFlags[n]; }

  int32_t Run(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    EXPECT_EQ(run.cont, 1);
    return done;
  }

  DisableList List() {
    DisableList list{};
    std::memcpy(list.data(), scene_->fieldControl.warpDisable, list.size());
    return list;
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
};

// The list as adding each number from first to last one by one leaves it.
DisableList ReferenceAdd(DisableList list, int64_t first, int64_t last) {
  for (int64_t n = first; n <= last; ++n) {
    bool held = false;
    for (int8_t e : list) held = held || e == n;
    if (held) continue;
    for (int8_t& e : list)
      if (e == -1) {
        e = static_cast<int8_t>(n & 0xFF);
        break;
      }
  }
  return list;
}

TEST_F(WarpCommandTest, CheckpointsMapToFourFlagsOf31Bits) {
  const struct {
    int32_t n, flag, bit;
  } cases[] = {{0, 501, 0}, {30, 501, 30}, {31, 502, 0}, {61, 502, 30}, {62, 559, 0}, {93, 560, 0}, {123, 560, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run(kSetCheckPoint, {c.n}), 1);
    EXPECT_EQ(Flag(c.flag), 1 << c.bit) << c.n;
    Run(kGetCheckPoint, {700, c.n});
    EXPECT_EQ(Flag(700), 1) << c.n;
    Run(kDelCheckPoint, {c.n});
    EXPECT_EQ(Flag(c.flag), 0) << c.n;
    Run(kGetCheckPoint, {700, c.n});
    EXPECT_EQ(Flag(700), 0) << c.n;
  }
}

TEST_F(WarpCommandTest, CheckpointsOutsideTheRangeTouchNothing) {
  for (int32_t f : {501, 502, 559, 560}) Game()->gameFlags[f] = 0x7FFFFFFF;
  for (int32_t n : {124, -1, INT_MIN, 155}) {
    Run(kDelCheckPoint, {n});
    Game()->gameFlags[700] = 9;
    Run(kGetCheckPoint, {700, n});
    EXPECT_EQ(Flag(700), 0) << n;
  }
  for (int32_t f : {501, 502, 559, 560}) EXPECT_EQ(Flag(f), 0x7FFFFFFF) << f;
  for (int32_t f : {501, 502, 559, 560}) Game()->gameFlags[f] = 0;
  Run(kSetCheckPoint, {124});
  Run(kSetCheckPoint, {-1});
  for (int32_t f : {501, 502, 559, 560}) EXPECT_EQ(Flag(f), 0) << f;
}

TEST_F(WarpCommandTest, CheckCheckPointTouchesOnlyWarpPoints) {
  CCharMgr* point = new CCharMgr();
  CCharMgr* other = new CCharMgr();
  for (auto [chr, name, kind] : {std::tuple{point, "WP01", kObjectKindWarpPoint}, std::tuple{other, "WP02", 73}}) {
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
  }
  for (const char* name : {"WP02", "NOBODY", "WP01"}) EXPECT_EQ(Run(kCheckCheckPoint, {name}), 1);
  ASSERT_EQ(Record().points.size(), 1u);
  EXPECT_EQ(Record().points[0], static_cast<SceneObject*>(point));
}

TEST_F(WarpCommandTest, DisableListAddsOnceAndDeletesClosingTheGap) {
  Run(kAddWarpDisableList, {3, 5});
  Run(kAddWarpDisableList, {4, 6});  // 4 and 5 are held already
  Run(kDelWarpDisableList, {4, 4});
  DisableList want{};
  want.fill(-1);
  want[0] = 3, want[1] = 5, want[2] = 6;
  EXPECT_EQ(List(), want);
  // A reversed range changes nothing either way; a number not held changes nothing.
  Run(kAddWarpDisableList, {5, 3});
  Run(kDelWarpDisableList, {6, 3});
  Run(kDelWarpDisableList, {100, 100});
  EXPECT_EQ(List(), want);
}

// A range over every integer stops once the list is full and deletes only what a byte can
// hold, with the same outcome as the step-by-step walk over a range that fills the list.
TEST_F(WarpCommandTest, ExtremeRangesEndAtOnceWithTheStepwiseOutcome) {
  Run(kAddWarpDisableList, {7, 7});
  Run(kAddWarpDisableList, {INT_MIN, INT_MAX});
  DisableList start{};
  start.fill(-1);
  start[0] = 7;
  EXPECT_EQ(List(), ReferenceAdd(start, INT_MIN, static_cast<int64_t>(INT_MIN) + 400));
  for (int8_t e : List()) EXPECT_NE(e, -1);
  // A full list drops further numbers.
  const DisableList full = List();
  Run(kAddWarpDisableList, {120, 127});
  EXPECT_EQ(List(), full);
  // Each number removes one entry: of the two 7s (the first added as 7, the second as the low
  // byte of INT_MIN + 7) one stays.
  Run(kDelWarpDisableList, {INT_MIN, INT_MAX});
  DisableList left{};
  left.fill(-1);
  left[0] = 7;
  EXPECT_EQ(List(), left);
}

TEST_F(WarpCommandTest, PauseAndResumeActOnlyWhileAWarpIsUnderWay) {
  Game()->gameFlags[kFlagGameMode] = 7;
  Run(kWarpPause, {});
  Run(kWarpResume, {});
  EXPECT_EQ(Flag(kFlagGameMode), 7);
  scene_->fieldControl.warpTarget = new WarpTarget{};
  Run(kWarpPause, {});
  EXPECT_EQ(Flag(kFlagGameMode), 0);
  Run(kWarpResume, {});
  EXPECT_EQ(Flag(kFlagGameMode), kGameModeWarping);
}

TEST_F(WarpCommandTest, CancelDropsTheWarpAndClosesTheCampBackgrounds) {
  scene_->fieldControl.warpTarget = new WarpTarget{};
  Game()->gameFlags[kFlagGameMode] = kGameModeWarping;
  EXPECT_EQ(Run(kWarpCancel, {}), 1);
  EXPECT_EQ(scene_->fieldControl.warpTarget, nullptr);
  EXPECT_EQ(Flag(kFlagGameMode), 0);
  EXPECT_EQ(Record().campCloses, 1);
}

}  // namespace
}  // namespace warp_commands_test
