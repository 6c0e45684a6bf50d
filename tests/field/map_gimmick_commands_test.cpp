// The map node and gimmick commands, run directly on a field scene with node trees made in code
// and placed gimmicks that record what is done to them.
#include "field/map_gimmick_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/entrytable.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "support/fake_gimmicks.h"
#include "support/script_command_args.h"

namespace map_gimmick_commands_test {
namespace {

using fake_gimmicks::FakeDoor;
using fake_gimmicks::FakeFloorSwitch;
using fake_gimmicks::FakeLever;
using fake_gimmicks::FakeTrap;
using fake_gimmicks::Log;
using script_args::Arg;
using Lines = std::vector<std::string>;

constexpr uint32_t kHidden = 0x20, kKessmoor = 0x10000000u;

struct Command {
  const char* name;
  uint16_t opcode;
};
constexpr Command kCommands[] = {
    {"MapHide", 0x806F},       {"MapAnime", 0x8070},          {"MapAnimeIndex", 0x8071},
    {"MapAnimeLast", 0x8072},  {"EventBox", 0x8076},          {"EventBox2", 0x8077},
    {"EventAreaEnable", 0x8078}, {"SetLeverState", 0x809E},   {"SetLeverNotChange", 0x809F},
    {"DoorOpen", 0x80AB},      {"DoorClose", 0x80AC},         {"MapDelProp", 0x80B0},
    {"MapSetProp", 0x80B1},    {"SetFumiSwitch", 0x80C5},     {"SetPortal", 0x80DA},
    {"MapNodeEvent", 0x80EB},  {"ResetTracks", 0x8101},       {"DiscoverMemory", 0x8102},
    {"StartZapping", 0x8103},  {"StopZapping", 0x8104},       {"TrapAction", 0x81A4},
    {"DoorRestore", 0x81FF},   {"HookShotTargetState", 0x820A}, {"MapEnableInKessmoor", 0x8232},
};

uint16_t Op(const char* name) {
  for (const Command& c : kCommands)
    if (std::strcmp(c.name, name) == 0) return c.opcode;
  ADD_FAILURE() << name;
  return 0;
}

// Every one of these commands finishes at once and lets the next statement follow.
void RunCommand(const char* name, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
  ScriptHandler table[kScriptCommandCount] = {};
  InstallMapGimmickCommands(table);
  const uint16_t opcode = Op(name);
  ScriptArg args[kScriptArgCount] = {};
  script_args::Fill(given, args);
  ScriptFuncContext context{};
  ScriptRunState run{};
  int32_t done = 0;
  const uint8_t next[2] = {};
  ASSERT_NE(table[opcode - kScriptOpBase], nullptr) << name;
  EXPECT_EQ(table[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next) << name;
  EXPECT_EQ(done, 1) << name;
  EXPECT_EQ(run.cont, 1) << name;
}

CNode* NewTree(const char* name) {
  CNode* n = new (MemAlloc(sizeof(CNode))) CNode();
  std::snprintf(n->m_name, sizeof n->m_name, "%s", name);
  return n;
}

int32_t BoxEnabled(const EventBoxTable& t, int32_t i) {
  int32_t v;
  std::memcpy(&v, t.records + static_cast<size_t>(i) * kEventBoxRecordSize + 132, sizeof v);
  return v;
}

class MapGimmickCommands : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(Game()));
    scene_ = commandScene_.scene;
    fake_gimmicks::Install();
  }
  void TearDown() override {
    FieldMap& map = Field()->map;
    for (CNode** t : {&map.mainModel, &map.secondModel, &map.layerModel, &eventTree_}) DeleteMapRootNode(*t);
    commandScene_.Close();
  }

  GameContext* Game() { return world_.game; }
  FieldScene* Field() { return SceneField(scene_); }

  template <class T>
  T* Place(const char* name, int32_t kind, T* chr) {
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    return chr;
  }

  // The map's three trees and an event object's tree beside them:
  //   main:   Door_A (door_a_knob), WALL      second: door_a
  //   layer:  DOOR_A2, Door_B                 event object: Door_A
  void BuildTrees() {
    FieldMap& map = Field()->map;
    map.mainModel = NewTree("main");
    doorA_ = map.mainModel->AddChild("Door_A");
    knob_ = doorA_->AddChild("door_a_knob");
    wall_ = map.mainModel->AddChild("WALL");
    map.secondModel = NewTree("second");
    secondDoor_ = map.secondModel->AddChild("door_a");
    map.layerModel = NewTree("layer");
    layerDoor2_ = map.layerModel->AddChild("DOOR_A2");
    layerDoorB_ = map.layerModel->AddChild("Door_B");
    eventTree_ = NewTree("event");
    eventDoor_ = eventTree_->AddChild("Door_A");
    for (CNode* n : AllNodes()) n->m_flags = 0;  // without the mark of an added node
  }
  std::vector<CNode*> AllNodes() const {
    return {doorA_, knob_, wall_, secondDoor_, layerDoor2_, layerDoorB_, eventDoor_};
  }
  // The nodes that have every bit of flags, in AllNodes order.
  std::vector<CNode*> With(uint32_t flags) const {
    std::vector<CNode*> out;
    for (CNode* n : AllNodes())
      if ((n->m_flags & flags) == flags) out.push_back(n);
    return out;
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
  CNode* eventTree_ = nullptr;
  CNode *doorA_ = nullptr, *knob_ = nullptr, *wall_ = nullptr, *secondDoor_ = nullptr, *layerDoor2_ = nullptr,
        *layerDoorB_ = nullptr, *eventDoor_ = nullptr;
};

TEST(MapGimmickCommandTable, OpcodesCarryTheCommandsNames) {
  for (const Command& c : kCommands) EXPECT_EQ(ScriptCommandSlotOf(c.name), c.opcode - kScriptOpBase) << c.name;
}

// ---- Map nodes ----------------------------------------------------------------------------------

TEST_F(MapGimmickCommands, MapHideZeroHidesEveryTreesMatchesWithTheirChildrenAndOneShowsThem) {
  BuildTrees();
  RunCommand("MapHide", {"door_a", 0});
  // Any letter case, in the main and second trees; the exact name leaves DOOR_A2 alone, and the
  // event object's tree is not the map's.
  EXPECT_EQ(With(kHidden), (std::vector<CNode*>{doorA_, knob_, secondDoor_}));
  RunCommand("MapHide", {"DOOR_A", 1});
  EXPECT_TRUE(With(kHidden).empty());

  RunCommand("MapHide", {"@DOOR", 0});
  EXPECT_EQ(With(kHidden), (std::vector<CNode*>{doorA_, knob_, secondDoor_, layerDoor2_, layerDoorB_}));
  RunCommand("MapHide", {"@door", 1.0});  // a float reads as its integer
  EXPECT_TRUE(With(kHidden).empty());
}

TEST_F(MapGimmickCommands, NodeCommandsSkipAbsentTreesAndActWithoutAMatchOrAScene) {
  BuildTrees();
  FieldMap& map = Field()->map;
  DeleteMapRootNode(map.secondModel);
  DeleteMapRootNode(map.layerModel);
  secondDoor_ = layerDoor2_ = layerDoorB_ = nullptr;
  RunCommand("MapHide", {"@Door", 0});
  RunCommand("MapSetProp", {"nothing", 0x40});
  EXPECT_EQ(doorA_->m_flags, kHidden);
  EXPECT_EQ(knob_->m_flags, kHidden);
  EXPECT_EQ(wall_->m_flags, 0u);

  Game()->scene = nullptr;
  for (const Command& c : kCommands) RunCommand(c.name, {"@", 0, 0, 0});
  EXPECT_EQ(doorA_->m_flags, kHidden);
  EXPECT_EQ(wall_->m_flags, 0u);
}

TEST_F(MapGimmickCommands, SetPropAndDelPropChangeOnlyTheMaskOverWholeSubtrees) {
  BuildTrees();
  knob_->m_flags = 0x1;
  RunCommand("MapSetProp", {"@door_a", 0x300});
  EXPECT_EQ(knob_->m_flags, 0x301u);
  EXPECT_EQ(With(0x300), (std::vector<CNode*>{doorA_, knob_, secondDoor_, layerDoor2_}));
  RunCommand("MapDelProp", {"Door_A", 0x101});
  EXPECT_EQ(doorA_->m_flags, 0x200u);
  EXPECT_EQ(knob_->m_flags, 0x200u);
  EXPECT_EQ(secondDoor_->m_flags, 0x200u);
  EXPECT_EQ(layerDoor2_->m_flags, 0x300u);
}

TEST_F(MapGimmickCommands, MapNodeEventMarksTheMatchesButNotTheirChildren) {
  BuildTrees();
  RunCommand("MapNodeEvent", {"@door", 7});
  for (CNode* n : {doorA_, secondDoor_, layerDoor2_, layerDoorB_}) EXPECT_EQ(n->m_cuevalue, 7) << n->m_name;
  EXPECT_EQ(knob_->m_cuevalue, 7);  // its own name begins so
  RunCommand("MapNodeEvent", {"Door_A", -3});
  EXPECT_EQ(doorA_->m_cuevalue, -3);
  EXPECT_EQ(knob_->m_cuevalue, 7);
  EXPECT_EQ(eventDoor_->m_cuevalue, 0);
}

TEST_F(MapGimmickCommands, MapEnableInKessmoorReachesOnlyTheFirstTwoTrees) {
  BuildTrees();
  RunCommand("MapEnableInKessmoor", {"@door", 1});
  EXPECT_EQ(With(kKessmoor), (std::vector<CNode*>{doorA_, knob_, secondDoor_}));
  const void* params = &Field()->kessmoor;
  EXPECT_EQ(doorA_->m_realmparams, params);
  EXPECT_EQ(knob_->m_realmparams, params);  // matched by the prefix itself
  EXPECT_EQ(secondDoor_->m_realmparams, params);
  EXPECT_EQ(layerDoor2_->m_realmparams, nullptr);

  RunCommand("MapEnableInKessmoor", {"door_a", 0});
  EXPECT_TRUE(With(kKessmoor).empty());
  EXPECT_EQ(doorA_->m_realmparams, nullptr);
  EXPECT_EQ(secondDoor_->m_realmparams, nullptr);
  EXPECT_EQ(knob_->m_realmparams, params) << "only the matching node's pointer is cleared";
}

// ---- Event boxes and event areas ------------------------------------------------------------------

TEST_F(MapGimmickCommands, EventBoxesByIndexInBoundsAndByNameFirstMatchOnly) {
  EventBoxTable& boxes = Field()->boxes;
  boxes.count = 3;
  boxes.records = static_cast<uint8_t*>(MemCalloc(3, kEventBoxRecordSize));
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t* rec = boxes.records + static_cast<size_t>(i) * kEventBoxRecordSize;
    std::strcpy(reinterpret_cast<char*>(rec), i == 0 ? "EV_GATE" : "EV_TWIN");
    const int32_t on = 1;
    std::memcpy(rec + 132, &on, sizeof on);
  }
  for (int32_t bad : {-1, 3}) RunCommand("EventBox", {bad, 0});
  EXPECT_EQ(BoxEnabled(boxes, 0) + BoxEnabled(boxes, 1) + BoxEnabled(boxes, 2), 3);
  RunCommand("EventBox", {2, 0});
  EXPECT_EQ(BoxEnabled(boxes, 2), 0);

  RunCommand("EventBox2", {"EV_TWIN", 0});
  EXPECT_EQ(BoxEnabled(boxes, 1), 0);
  RunCommand("EventBox2", {"EV_TWIN", 1});
  EXPECT_EQ(BoxEnabled(boxes, 1), 1);
  EXPECT_EQ(BoxEnabled(boxes, 2), 0) << "the second box of the name is left alone";
  RunCommand("EventBox2", {"ev_gate", 0});  // names are exact
  EXPECT_EQ(BoxEnabled(boxes, 0), 1);
}

TEST_F(MapGimmickCommands, EventAreaEnableSwitchesEveryAreaOfTheName) {
  auto* a = Place("AREA_1", 0x100, new CEventChrMgr(0));
  auto* b = Place("AREA_1", 0x4000, new CEventChrMgr(0));
  auto* noKind = Place("AREA_1", 0x8, new CEventChrMgr(0));
  auto* other = Place("AREA_2", 0x100, new CEventChrMgr(0));
  RunCommand("EventAreaEnable", {"AREA_1", 0});
  EXPECT_EQ(a->m_disabled, 1);
  EXPECT_EQ(b->m_disabled, 1);
  EXPECT_EQ(noKind->m_disabled, 0);
  EXPECT_EQ(other->m_disabled, 0);
  RunCommand("EventAreaEnable", {"AREA_1", 5});
  EXPECT_EQ(a->m_disabled, 0);
  EXPECT_EQ(b->m_disabled, 0);
}

// ---- Levers and floor switches ----------------------------------------------------------------------

TEST_F(MapGimmickCommands, LeverCommandsTouchEveryPlacedLeverOfTheNameAndNothingElse) {
  FakeLever* a = Place("LEVER", 0x8, new FakeLever());
  FakeLever* b = Place("LEVER", 0x8, new FakeLever());
  FakeLever* notPlaced = Place("LEVER", 0x2, new FakeLever());
  FakeLever* otherType = Place("LEVER", 0x8, new FakeLever());
  otherType->m_typeId = 300;
  a->m_action = b->m_action = 5;
  RunCommand("SetLeverState", {"LEVER", 1});
  EXPECT_EQ(Log(), (Lines{"LEVER motion ANI_STOP2", "LEVER motion ANI_STOP2"}));
  EXPECT_EQ(a->words.state, 1);
  EXPECT_EQ(b->words.state, 1);
  EXPECT_EQ(a->m_action, 0);
  EXPECT_EQ(notPlaced->words.state, 0);
  EXPECT_EQ(otherType->words.state, 0);
  Log().clear();
  RunCommand("SetLeverState", {"LEVER", 0});
  EXPECT_EQ(Log(), (Lines{"LEVER motion ANI_STOP1", "LEVER motion ANI_STOP1"}));
  EXPECT_EQ(a->words.state, 0);

  RunCommand("SetLeverNotChange", {"LEVER", 0x12345});
  EXPECT_EQ(a->words.noChange, 0x2345);
  EXPECT_EQ(b->words.noChange, 0x2345);
  EXPECT_EQ(otherType->words.noChange, 0);
  RunCommand("SetLeverNotChange", {"LEVER", 0xFFFF});
  EXPECT_EQ(a->words.noChange, -1);
}

TEST_F(MapGimmickCommands, SetFumiSwitchLeavesTheSwitchDoneAndPressed) {
  FakeFloorSwitch* sw = Place("FSW", 0x8, new FakeFloorSwitch());
  FakeLever* notSwitch = Place("LEV", 0x8, new FakeLever());
  RunCommand("SetFumiSwitch", {"FSW"});
  EXPECT_EQ(sw->state, 3);
  RunCommand("SetFumiSwitch", {"LEV"});
  RunCommand("SetFumiSwitch", {"NOBODY"});
  EXPECT_EQ(Log(), (Lines{"FSW motion ANI_STOP2"}));
  EXPECT_EQ(notSwitch->words.state, 0);
}

// ---- Doors ----------------------------------------------------------------------------------------------

TEST_F(MapGimmickCommands, DoorOpenUnlocksOperatesThenLocksAsAsked) {
  struct Case {
    const char* what;
    int32_t lockedBefore, atOnce, lockAfter, side;
    Lines log;
    int16_t state;
  } cases[] = {
      {"at once, locked afterwards", 0, 1, 1, 0, {"DOOR open side=0"}, 3},
      {"a locked door opens and stays locked", 1, 1, 1, 1, {"DOOR open side=1"}, 3},
      {"the opening motion, back side, unlocked", 1, 0, 0, -1, {"DOOR use script=1 side=-1"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDoor* door = Place("DOOR", 0x8, new FakeDoor());
    door->words.locked = c.lockedBefore;
    Log().clear();
    RunCommand("DoorOpen", {"DOOR", c.atOnce, c.lockAfter, c.side});
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(door->words.state, c.state);
    EXPECT_EQ(door->words.locked, c.lockAfter);
    // Now locked, the door refuses the player's own close request.
    if (c.lockAfter) {
      door->CloseDoor(0);
      EXPECT_EQ(door->words.state, c.state);
    }
    ReleaseAllArrangeObjects();
  }
  CCharMgr* plain = Place("NOT_A_DOOR", 0x8, new CCharMgr());
  (void)plain;
  Log().clear();
  RunCommand("DoorOpen", {"NOT_A_DOOR", 1, 1, 0});
  RunCommand("DoorOpen", {"NOBODY", 1, 1, 0});
  EXPECT_TRUE(Log().empty());
}

TEST_F(MapGimmickCommands, DoorCloseAtOncePutsTheClosedPoseAndClearsTheStoryFlagsOpenBit) {
  FakeDoor* door = Place("DOOR", 0x8, new FakeDoor());
  door->words = DoorWords{3, 0, 1, 600, 0, -1};
  SetFlag(Game(), 600, 3);
  RunCommand("DoorClose", {"DOOR", 1, 0});
  EXPECT_EQ(Log(), (Lines{"DOOR init", "DOOR pose 70"}));
  EXPECT_EQ(door->words.state, 1);
  EXPECT_EQ(door->words.locked, 0);
  EXPECT_EQ(GetFlag(Game(), 600), 2);

  Log().clear();
  door->words.state = 3;
  door->words.locked = 1;
  RunCommand("DoorClose", {"DOOR", 0, 1});
  EXPECT_EQ(Log(), (Lines{"DOOR close script=1"}));
  EXPECT_EQ(door->words.state, 6);
  EXPECT_EQ(door->words.locked, 1);
}

TEST_F(MapGimmickCommands, DoorRestoreSkipsDoorsTheStoryOrThePlacementKeeps) {
  struct Spec {
    const char* name;
    int32_t kind;
    DoorWords words;
    int16_t wantState;
    int32_t wantLocked;
  } specs[] = {
      {"OPENS", 0x8, {3, 0, 1, -1, 1, -1}, 2, 0},
      {"CLOSES", 0x8, {3, 0, 1, -1, 0, -1}, 0, 0},
      {"STORY", 0x8, {3, 0, 1, 44, 0, -1}, 3, 1},
      {"STAYS", 0x8, {3, 1, 1, -1, 0, -1}, 3, 1},
      {"NO_KIND", 0x100, {3, 0, 1, -1, 0, -1}, 3, 1},
  };
  std::vector<FakeDoor*> doors;
  for (const Spec& s : specs) {
    doors.push_back(Place(s.name, s.kind, new FakeDoor()));
    doors.back()->words = s.words;
  }
  RunCommand("DoorRestore", {});
  for (size_t i = 0; i < doors.size(); ++i) {
    EXPECT_EQ(doors[i]->words.state, specs[i].wantState) << specs[i].name;
    EXPECT_EQ(doors[i]->words.locked, specs[i].wantLocked) << specs[i].name;
  }
  EXPECT_TRUE(Log().empty()) << "the doors take their pose on their own next update";
}

// ---- Traps, hook-shot targets and track points -------------------------------------------------------

TEST_F(MapGimmickCommands, TrapActionStartsWithItsDelayOrStopsOnlyTraps) {
  Place("TRAP", 0x8, new FakeTrap());
  Place("ROCK", 0x8, new CCharMgr());
  RunCommand("TrapAction", {"TRAP", 2});
  RunCommand("TrapAction", {"TRAP", 0});
  RunCommand("TrapAction", {"ROCK", 1});
  EXPECT_EQ(Log(), (Lines{"TRAP trap start atOnce=0", "TRAP trap stop"}));
}

TEST_F(MapGimmickCommands, HookShotTargetStatePassesThePatternAndAnEnabledByte) {
  RunCommand("HookShotTargetState", {"@HSTG_", 5});
  RunCommand("HookShotTargetState", {"HSTG_A", 0});
  EXPECT_EQ(Log(), (Lines{"hook-shot @HSTG_ 1", "hook-shot HSTG_A 0"}));
}

TEST_F(MapGimmickCommands, ResetTracksClearsTheScenesTrackPoints) {
  FieldScene* f = Field();
  f->track[5][0] = 12.0f;
  f->trackMapIds[5] = 9;
  f->trackIndex = 6;
  RunCommand("ResetTracks", {});
  EXPECT_EQ(f->track[5][0], -32768.0f);
  EXPECT_EQ(f->trackMapIds[5], 0);
  EXPECT_EQ(f->trackIndex, 0);
}

}  // namespace
}  // namespace map_gimmick_commands_test
