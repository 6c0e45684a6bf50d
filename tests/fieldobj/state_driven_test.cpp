// The state list with derived states and a cycle, the two machines' events across updates, the
// rule table's groups with '@' keys and map-specific rules, the seven actions, and the update
// that drives them in the running game.
#include "fieldobj/state_driven.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/participant_commands.h"
#include "game/scene_tick_hooks.h"
#include "support/capture.h"
#include "support/csv_text.h"
#include "support/state_driven_world.h"

namespace state_driven_test {
namespace {

using statedriven::Area;
using statedriven::Events;
using Lines = std::vector<std::string>;

const ccsv::Rows kStates = {
    {"// name", "depends on"},
    {"A"},
    {"B"},
    {"AB", "A\nB"},
    {"ABC", "AB\r\nC\n\n"},  // derived from a derived state; the empty line is skipped
    {"C"},
    {"GHOST", "A\nNOPE"},  // NOPE is no state
    {"LOOP1", "LOOP2"},
    {"LOOP2", "LOOP1"},    // closes the cycle: dropped
    {"SELF", "SELF"},
    {""},
    {"/comment", "A"},
};

struct StateDriven : testing::Test {
  statedriven::World world;
  StateList states;
  ~StateDriven() override { FreeStateList(&states); }

  bool On(const char* name) const { return states.records[FindStateIndex(&states, name)].on != 0; }
  void Set(const char* name, bool on) { SetState(&states, FindStateIndex(&states, name), on); }
};

TEST_F(StateDriven, DerivedStatesFollowTheirDependencies) {
  world.Table("state", kStates);
  std::string log = CaptureStdout([&] { ASSERT_TRUE(LoadStateList(&states)); });
  ASSERT_EQ(states.count, 9);
  EXPECT_EQ(FindStateIndex(&states, "NOPE"), -1);
  EXPECT_EQ(FindStateIndex(&states, "/comment"), -1);
  // Both edges of the cycle and the self edge: the later one of the pair goes, with a log.
  EXPECT_NE(log.find("LOOP2 depends on LOOP1 in a cycle"), std::string::npos) << log;
  EXPECT_NE(log.find("SELF depends on SELF in a cycle"), std::string::npos) << log;
  EXPECT_EQ(states.records[FindStateIndex(&states, "LOOP2")].dependencyCount, 0);

  Set("A", true);
  EXPECT_FALSE(On("AB"));
  Set("B", true);
  EXPECT_TRUE(On("AB")) << "on once the second turns on while the first is on";
  EXPECT_FALSE(On("ABC"));
  Set("C", true);
  EXPECT_TRUE(On("ABC"));
  Set("A", false);
  EXPECT_FALSE(On("AB"));
  EXPECT_FALSE(On("ABC")) << "through the derived state";
  Set("A", true);
  EXPECT_TRUE(On("ABC"));
  Set("B", false);
  EXPECT_FALSE(On("AB"));
  EXPECT_FALSE(On("GHOST")) << "a missing dependency keeps it off";
  // What is left of the cycle propagates one way and ends.
  Set("LOOP2", true);
  EXPECT_TRUE(On("LOOP1"));
  Set("LOOP1", false);
  EXPECT_TRUE(On("LOOP2"));
  Set("SELF", true);
  EXPECT_TRUE(On("SELF"));

}

TEST_F(StateDriven, MissingStateTableLeavesNoStates) {
  EXPECT_FALSE(LoadStateList(&states));
  EXPECT_EQ(states.count, 0);
  EXPECT_EQ(FindStateIndex(&states, "A"), -1);
  EXPECT_TRUE(SetState(&states, -1, true));
}

// A state on in two updates: entered and inside, then inside; off: left. The mini-area machine
// does the same with the areas holding the point, in pool order.
TEST_F(StateDriven, MachinesTurnChangesIntoEvents) {
  world.Table("state", kStates);
  CaptureStdout([&] { LoadStateList(&states); });
  CStateDriven_GameState game;
  game.Setup(world.Arena(), world.context());
  game.states = &states;
  Set("A", true);
  game.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(game), (Lines{"1 1 A", "1 3 A"}));
  game.ClearEvents();
  world.NextFrame();
  Set("B", true);  // and AB with it
  game.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(game), (Lines{"1 3 A", "1 1 B", "1 3 B", "1 1 AB", "1 3 AB"}));
  game.ClearEvents();
  Set("A", false);
  game.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(game), (Lines{"1 2 A", "1 2 AB", "1 3 B"}));
  game.ClearEvents();
  game.Release();

  CStateDriven_MiniArea areas;
  areas.Setup(world.Arena(), world.context());
  Area("north", {0, 0, 0, 4, 4, 4, 4, 0});
  Area("inner", {1, 1, 1, 3, 3, 3, 3, 1});
  world.LookAt(2, 2, 1);  // no leader: the camera's look-at point
  areas.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(areas), (Lines{"3 1 north", "3 3 north", "3 1 inner", "3 3 inner"}));
  areas.ClearEvents();
  world.LookAt(0.5f, 0.5f, 1);
  areas.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(areas), (Lines{"3 2 inner", "3 3 north"}));
  areas.ClearEvents();
  world.LookAt(2, 2, 1);
  areas.Update(world.scene(), 1, 0);
  areas.ClearEvents();
  // An area that goes away is forgotten: no event names it afterwards.
  areas.Forget(MiniAreaAt(1));
  RemoveMiniArea(MiniAreaAt(1));
  areas.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(areas), (Lines{"3 3 north"}));
  areas.ClearEvents();
  areas.Reset();
  areas.Update(world.scene(), 1, 0);
  EXPECT_EQ(Events(areas), (Lines{"3 1 north", "3 3 north"})) << "a reset forgets the last update";
  areas.Release();
}

// The events live in the frame arena; when it runs out the event is dropped with a log.
TEST(StateDrivenArena, ExhaustedArenaDropsTheEventWithALog) {
  statedriven::World world(256);  // room for two events
  CStateDriven_Data machine;
  machine.Setup(world.Arena(), world.context());
  std::string log = CaptureStdout([&] {
    machine.PushEvent(1, 1, "first");
    machine.PushEventText(1, 3, "a text longer than the event's sixty-three characters of room for texts");
    machine.PushEventInt(1, 2, 7);
  });
  EXPECT_EQ(Events(machine), (Lines{"1 1 first", "1 3 a text longer than the event's sixty-three characters of room f"}));
  EXPECT_NE(log.find("event 1 2 dropped"), std::string::npos) << log;
  StateDrivenEvent* tail = nullptr;
  machine.GetEvents(nullptr, &tail);
  EXPECT_EQ(tail->payloadType, kStateEventText);
  machine.ClearEvents();
  EXPECT_TRUE(Events(machine).empty());
}

// The growth and shrink rules of the machines' lists.
TEST(StateDrivenLists, GrowBySixteenThenATenthAndShrinkAfterAGather) {
  StatePointerList list;
  const char item = 0;
  for (int32_t i = 0; i < 17; ++i) PointerListAppend(&list, &item);
  EXPECT_EQ(list.capacity, 32);
  while (list.length < 161) PointerListAppend(&list, &item);
  EXPECT_EQ(list.capacity, 176);  // 160 + 16, then a tenth of 176
  PointerListAppend(&list, &item);
  while (list.length < 177) PointerListAppend(&list, &item);
  EXPECT_EQ(list.capacity, 193);
  list.length = 10;
  PointerListShrink(&list);
  EXPECT_EQ(list.capacity, 48 + 96);  // a quarter and a half of 193
  list.length = 140;
  PointerListShrink(&list);
  EXPECT_EQ(list.capacity, 144) << "the length is not below 108";
  PointerListFree(&list);
}

// Rules: a symbol or number per cell, comments where the first cell is no capital letter,
// flags per line; a flag number out of range refuses the rule at load.
const ccsv::Rows kRules = {
    {"// kind", "key", "value", "action", "argument", "value", "map", "required", "forbidden"},
    {"SD_AREA", "@town", "1", "2", "town any"},
    {"SD_AREA", "@town", "1", "2", "town here", "", "field01"},
    {"SD_AREA", "town_gate", "1", "2", "gate exact"},  // the '@town' group comes first
    {"SD_AREA", "@vill", "1", "2", "village"},
    {"SD_AREA", "@town", "2", "2", "town left"},
    {"SD_STATE", "DOOR", "1", "3", "FL_DOOR"},
    {"SD_STATE", "DOOR", "1", "2", "door gated", "", "", "FL_DOOR\n701", "702"},
    {"SD_STATE", "DOOR", "1", "2", "door refused", "", "", "20000"},
    {"SD_STATE", "DOOR", "3", "4", "703", "FL_DOOR * 2 + 0.5"},
    {"lower", "DOOR", "1", "2", "a comment"},
    {"1", "DOOR", "1", "2", "a comment too"},
};

struct Rules : testing::Test {
  statedriven::World world;
  StateDrivenSystem* system = nullptr;
  std::string loadLog;

  Rules() {
    world.Table("state", {{"DOOR"}, {"LIT"}});
    world.Table("statedriven", kRules);
    loadLog = CaptureStdout([&] { system = world.Install(); });
  }
  void Update(bool force = false, bool allow = true) {
    world.NextFrame();
    StateDrivenUpdate(world.scene(), force, allow, false);
  }
  int32_t& Flag(int32_t n) { return world.context()->gameFlags[n]; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(world.actions);
    return out;
  }
};

TEST_F(Rules, GroupsMatchPrefixesAndMapsInOrder) {
  ASSERT_EQ(system->rules.count, 9);
  EXPECT_NE(loadLog.find("flag 20000 (20000) out of range"), std::string::npos) << loadLog;
  Area("town_gate", {0, 0, 0, 4, 4, 4, 4, 0});
  Area("village_well", {10, 0, 10, 4, 14, 4, 14, 0});
  std::snprintf(world.scene()->map.areaName, sizeof world.scene()->map.areaName, "field01");
  world.LookAt(2, 2, 1);
  Update();
  EXPECT_EQ(Take(), (Lines{"event town here", "event town any"})) << "the map's rules, then every map's";
  Update();
  EXPECT_TRUE(Take().empty()) << "no rule for staying inside";
  std::snprintf(world.scene()->map.areaName, sizeof world.scene()->map.areaName, "field02");
  world.LookAt(12, 2, 1);
  Update();
  EXPECT_EQ(Take(), (Lines{"event town left", "event village"}));
  const StateDrivenEvent unknown{statedriven::kKindArea, 1, "nowhere", {}, 0, kStateEventKey, nullptr};
  EXPECT_EQ(FindStateDrivenRule(&system->rules, &unknown, ""), -1);
}

TEST_F(Rules, TheActionsAndTheirFlags) {
  const int32_t door = FindStateIndex(&system->states, "DOOR");
  SetState(&system->states, door, true);
  Update();
  // The count runs; the gated rule needs flags 700 and 701 and not 702.
  EXPECT_EQ(Flag(statedriven::kFlagDoor), 1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Flag(703), 1401) << "700 * 2 + 0.5, rounded half away from zero";
  SetState(&system->states, door, false);
  Update();
  Flag(701) = 1;
  SetState(&system->states, door, true);
  Update();
  EXPECT_EQ(Flag(statedriven::kFlagDoor), 2);
  EXPECT_EQ(Take(), (Lines{"event door gated"}));
  SetState(&system->states, door, false);
  Update();
  Flag(702) = 1;
  SetState(&system->states, door, true);
  Update();
  EXPECT_TRUE(Take().empty()) << "a forbidden flag holds it";
}

// Each action once, from rules run directly: 1 sets a state (none when unknown), 2 posts the
// text only when event calls are allowed, 3 counts (a flag out of range logs and writes
// nothing), 4 sets, 5 plays or hands the music back, 6 clamps the sound environment, 7 applies
// a preset.
TEST_F(Rules, SevenActions) {
  world.Table("statedriven", {
      {"SD_STATE", "X", "1", "1", "LIT", "1"},
      {"SD_STATE", "X", "1", "1", "NOSUCH", "1"},
      {"SD_STATE", "X", "1", "2", "talk"},
      {"SD_STATE", "X", "1", "3", "20000"},
      {"SD_STATE", "X", "1", "4", "FL_DOOR", "SD_AREA + 4"},
      {"SD_STATE", "X", "1", "5", "12", "45"},
      {"SD_STATE", "X", "1", "5", "-1"},
      {"SD_STATE", "X", "1", "6", "31"},
      {"SD_STATE", "X", "1", "6", "SD_AREA"},
      {"SD_STATE", "X", "1", "7", "dusk", "SD_STATE"},
      {"SD_STATE", "X", "1", "9", "nothing"},
  });
  LoadStateDrivenRules(&system->rules, "text/statedriven.csv", world.context());
  ASSERT_EQ(system->rules.count, 11);
  std::string log = CaptureStdout([&] { RunStateDrivenRules(&system->rules, 0, system->rules.count, true); });
  EXPECT_TRUE(system->states.records[FindStateIndex(&system->states, "LIT")].on);
  EXPECT_EQ(Flag(statedriven::kFlagDoor), 7);
  EXPECT_LT(log.find("GetFlag flag_no over"), log.find("SetFlag flag_no okashii")) << log;
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos) << log;
  EXPECT_EQ(Take(), (Lines{"event talk", "music 12 45", "music -1 0", "sound 0", "sound 3", "preset dusk 1"}));
  RunStateDrivenRules(&system->rules, 2, 3, false);
  EXPECT_TRUE(Take().empty()) << "no event call while the run does not allow them";
}

TEST_F(Rules, MissingRuleTableLeavesNoRules) {
  LoadStateDrivenRules(&system->rules, "text/none.csv", world.context());
  EXPECT_EQ(system->rules.count, 0);
  const StateDrivenEvent event{statedriven::kKindState, 1, "DOOR", {}, 0, kStateEventKey, nullptr};
  EXPECT_EQ(FindStateDrivenRule(&system->rules, &event, ""), -1);
  RunStateDrivenMatches(&system->rules, &event, "", true);
  EXPECT_TRUE(Take().empty());
}

// The update waits while the state word holds any of 0x2609 unless forced; it always clears
// flag 586 when it runs; entering an area with the preset flag applies the preset of its name.
TEST_F(Rules, UpdateWaitsForTheStateWordAndAppliesAreaPresets) {
  Area("town_gate", {0, 0, 0, 4, 4, 4, 4, 0}, 0, 10, true);
  world.LookAt(2, 2, 1);
  world.context()->sceneState = 0x0008;
  Flag(586) = 5;
  world.context()->sceneState = 0x0200;
  Update();
  EXPECT_EQ(Flag(586), 5);
  EXPECT_TRUE(Take().empty());
  Update(true);
  EXPECT_EQ(Flag(586), 0);
  EXPECT_EQ(Take(), (Lines{"preset town_gate 30", "event town any"}));
  world.context()->sceneState = 0;
  Update();
  EXPECT_TRUE(Take().empty()) << "entered once";
}

// The running game's wiring: the map loader's areas land in the pool with their mesh and go
// with the map; the scene tick and the script command reach the update.
TEST_F(Rules, InstallWiresTheMapTheTickAndTheCommand) {
  const float square[] = {0, 0, 0, 4, 4, 4, 4, 0};
  GetFieldArea().hooks.addMiniArea(nullptr, MiniAreaDesc{"hall", 1.0f, 6, 1, square, 4});
  ASSERT_EQ(MiniAreaCount(), 1);
  EXPECT_EQ(MiniAreaAt(0)->triangleCount, 2);
  EXPECT_EQ(MiniAreaAt(0)->maxHeight, 6.0f);
  EXPECT_EQ(MiniAreaAt(0)->applyPreset, 1);
  world.LookAt(2, 2, 3);
  GetParticipantHooks().evaluateStateDriven(world.scene(), true);
  EXPECT_EQ(Take(), (Lines{"preset hall 30"}));
  GetFieldArea().hooks.releaseMiniAreas(nullptr);
  EXPECT_EQ(MiniAreaCount(), 0);
  world.NextFrame();
  ASSERT_NE(GetSceneTickHooks().steps[kTickStateDrivenUpdate], nullptr);
  GetSceneTickHooks().steps[kTickStateDrivenUpdate](world.scene(), 0.0f);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace state_driven_test
