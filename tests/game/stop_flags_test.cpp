#include "game/stop_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/context_services.h"
#include "game/event_commands.h"
#include "game/game_area.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "support/capture.h"

namespace {

// A character with a name, a kind and HP; AddHp adds.
struct Chr : SceneObject {
  std::string name;
  int32_t kind = 1;
  float hp = 100.0f;
  Chr(std::string n, int32_t k) : name(std::move(n)), kind(k) {}
  int32_t Kind() const override { return kind; }
  float GetHP() const override { return hp; }
  void AddHp(float amount, int32_t, int32_t, int32_t) override { hp += amount; }
};

std::string Name(SceneObject* o) { return o ? static_cast<Chr*>(o)->name : "-"; }

class StopFlagTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    Current() = this;
    ObjectChannelInit(context->objects.get());
    scene->context = context.get();
    context->scene = scene.get();
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
    // Two party members (slot 0 leads, slot 3 follows) and an NPC the leader talks to.
    context->objects->partySlots[0].character = &leader;
    context->objects->partySlots[3].character = &member;
    context->objects->leader = &leader;
    scene->save.partyOrder.member[0] = 0;
    scene->save.partyOrder.member[1] = 3;
    StopFlagHooks& h = GetStopFlagHooks();
    h.leaderLightLit = [](GameScene*) { return Log("light"), true; };
    h.endSpecialAction = [](SceneObject* c) { Log("special " + Name(c)); };
    h.stopLeaderEffect = [](SceneObject* c, int32_t e) { Log("effect " + Name(c) + " " + std::to_string(e)); };
    h.releaseChrScripts = [](GameScene*) { Log("called scripts"); };
    h.eventCameraReset = [](GameScene*) { Log("camera reset"); };
    h.rebaseCameraDistance = [](GameScene*) { Log("distance"); };
    h.clearLeaderEventValues = [](SceneObject* c) { Log("leader values " + Name(c)); };
    h.clearCharIcons = [](GameScene*) { Log("icons"); };
    h.clearObjectEventBytes = [](GameScene*, int32_t b) { Log("object bytes " + std::to_string(b)); };
    h.resetBattlePopups = [](GameScene*) { Log("popups"); };
    h.clearPresetValues = [](SceneObject* c) { Log("preset values " + Name(c)); };
    h.clearActionState = [](SceneObject* c) { Log("action state " + Name(c)); };
    h.resetPose = [](SceneObject* c) { Log("pose " + Name(c)); };
    h.talkPartner = [](SceneObject*) -> SceneObject* { return Current()->partner; };
    h.turnPartnerToLeader = [](SceneObject* p, SceneObject* l) { Log("turn " + Name(p) + " to " + Name(l)); };
    h.facePartner = [](SceneObject* c, SceneObject* p) { Log("face " + Name(c) + " to " + Name(p)); };
    h.endConversation = [](SceneObject* p, bool heading) { Log("end " + Name(p) + (heading ? " heading" : "")); };
    h.keepInfoFlags = [](SceneObject* c, uint32_t keep, bool look) {
      char text[64];
      std::snprintf(text, sizeof text, "keep %s %#x%s", Name(c).c_str(), keep, look ? " look" : "");
      Log(text);
    };
    h.clampMemberTable = [](GameContext*) { Log("clamp"); };
    h.clearMapObjectIndexes = [](GameScene*) { Log("map objects"); };
  }
  void TearDown() override {
    ObjectChannelDestroy(context->objects.get());
    ResetGameArea();
    Current() = nullptr;
  }
  static StopFlagTest*& Current() {
    static StopFlagTest* current = nullptr;  // test-only: the running fixture
    return current;
  }
  static void Log(const std::string& line) { Current()->log.push_back(line); }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  int32_t Count(const std::string& line) const {
    return static_cast<int32_t>(std::count(log.begin(), log.end(), line));
  }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  Chr leader{"leader", 1}, member{"member", 1}, npc{"npc", 2};
  SceneObject* partner = &npc;
  std::vector<std::string> log;
};

// The event pair resets the camera once when asked; the final OR puts back only the bits set.
TEST_F(StopFlagTest, TheEventPairEndsSpecialActionsAndResetsTheCameraOnce) {
  context->sceneState = kStopCameraReset;
  SetStopFlag(context.get(), 0x401, nullptr);
  EXPECT_EQ(context->sceneState.load(), 0x401u);
  EXPECT_EQ(Count("camera reset"), 1);
  for (const char* line : {"light", "special leader", "special member", "effect leader 900100", "effect leader 900400",
                           "called scripts", "distance", "leader values leader"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(scene->stopValues.leaderLightAtEvent, 1);
  // Set again: no event start, no camera reset.
  log.clear();
  SetStopFlag(context.get(), 0x401, nullptr);
  EXPECT_FALSE(Logged("light"));
  EXPECT_FALSE(Logged("camera reset"));
}

// A preset is a whole value: 0x38EC137 cleans up and poses the party; the same bits without
// 0x1 are no preset and have no 0x40 either.
TEST_F(StopFlagTest, PresetsAreWholeValues) {
  const struct {
    uint32_t v;
    bool preset;
    bool pose;
    int32_t mode;
  } cases[] = {{0x38EC137, true, true, 1}, {0x38FC137, true, true, 2}, {0x38EC136, false, false, 0},
               {0xC137, true, false, 0}, {0x40, false, true, 1}};
  for (const auto& c : cases) {
    log.clear();
    context->sceneState = 0;
    scene->stopValues = StopFlagSceneValues{};
    scene->stopMode = 0;
    scene->stopValues.memberEvent[3][59] = 7;
    SetStopFlag(context.get(), c.v, nullptr);
    EXPECT_EQ(Logged("icons"), c.preset) << std::hex << c.v;
    EXPECT_EQ(Logged("object bytes 2"), c.preset) << std::hex << c.v;
    EXPECT_EQ(Logged("preset values member"), c.preset) << std::hex << c.v;
    const bool large = c.v == 0x38EC137 || c.v == 0x38FC137;
    // The revive bit (part of the large values) clears action states too.
    EXPECT_EQ(Logged("action state member"), large || (c.v & kStopRevive)) << std::hex << c.v;
    EXPECT_EQ(scene->stopValues.memberEvent[3][59], large ? 0 : 7) << std::hex << c.v;
    EXPECT_EQ(Logged("pose leader"), c.pose) << std::hex << c.v;
    EXPECT_EQ(Logged("pose member"), c.pose) << std::hex << c.v;
    EXPECT_EQ(scene->stopMode, c.mode) << std::hex << c.v;
    // Facing needs the bit itself.
    EXPECT_EQ(Logged("turn npc to leader"), (c.v & 0x40) != 0) << std::hex << c.v;
    EXPECT_EQ(context->sceneState.load(), c.v);
  }
}

TEST_F(StopFlagTest, TheConversationFacesThePartnerAndItsEndGivesTheHeadingBack) {
  SetStopFlag(context.get(), 0x40, nullptr);
  for (const char* line : {"turn npc to leader", "face leader to npc", "face member to npc"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(scene->stopValues.poseValues[0], -1.0f);
  EXPECT_EQ(scene->stopValues.blend, 1.0f);
  // 0x80 keeps the party's movement: no pose reset.
  log.clear();
  SetStopFlag(context.get(), 0xC0, nullptr);
  EXPECT_FALSE(Logged("pose leader"));
  // Clearing 0x1 while 0x40 stays runs no release block.
  SetStopFlag(context.get(), 0x1, nullptr);
  log.clear();
  ResetStopFlag(context.get(), 0x1, nullptr);
  EXPECT_FALSE(Logged("end npc heading"));
  EXPECT_FALSE(Logged("clamp"));
  // Clearing 0x40 ends the conversation.
  context->gameFlags[15] = context->gameFlags[16] = 1;
  log.clear();
  ResetStopFlag(context.get(), 0x40, nullptr);
  for (const char* line : {"end npc heading", "keep leader 0xe080000 look", "keep member 0xe080000 look", "clamp"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(context->gameFlags[15], 0);
  EXPECT_EQ(context->gameFlags[16], 0);
  // Without a partner of the leader the script's object is the partner.
  partner = nullptr;
  Chr guard{"guard", 2};
  log.clear();
  SetStopFlag(context.get(), 0x40, &guard);
  EXPECT_TRUE(Logged("turn guard to leader"));
}

TEST_F(StopFlagTest, ResetBitsCleanUpTheirObjects) {
  context->sceneState = 0x38EC137 | 0x10000;
  scene->musicDuck = 3;
  context->gameFlags[2001] = 5;
  scene->slowFactor = 0.25f;  // an event's slow motion
  ResetStopFlag(context.get(), 0x38EC137, nullptr);
  EXPECT_EQ(context->sceneState.load(), 0u);
  EXPECT_EQ(context->gameFlags[2001], 0);
  EXPECT_EQ(scene->stopMode, 1);
  EXPECT_EQ(scene->musicDuck, 0);
  EXPECT_EQ(scene->stopValues.partyScale, 1.0f);
  EXPECT_EQ(scene->slowFactor, 1.0f);
  for (const char* line : {"end npc", "object bytes 1", "map objects", "keep leader 0x500", "object bytes 3"})
    EXPECT_TRUE(Logged(line)) << line;
  // The scene mode stays while the event pair holds.
  context->sceneState = 0x400;
  scene->musicDuck = 3;
  ResetStopFlag(context.get(), 0x2, nullptr);
  EXPECT_EQ(scene->musicDuck, 3);
}

TEST_F(StopFlagTest, ReviveRaisesTheDownAndTheStoredHp) {
  member.hp = 0.0f;
  scene->save.levelStatus[5].hp = 0.5f;
  scene->save.levelStatus[6].hp = 2.0f;
  SetStopFlag(context.get(), kStopRevive | kStopAutosave, nullptr);
  EXPECT_FLOAT_EQ(member.hp, 0.001f);
  EXPECT_FLOAT_EQ(leader.hp, 100.0f);
  EXPECT_TRUE(Logged("action state leader"));
  EXPECT_TRUE(Logged("action state member"));
  EXPECT_EQ(scene->save.levelStatus[5].hp, 1.0f);
  EXPECT_EQ(scene->save.levelStatus[6].hp, 2.0f);
  EXPECT_EQ(context->gameFlags[547], 1);
}

// Save and restore round trip without any side effect; flag numbers are checked at both ends.
TEST_F(StopFlagTest, SaveAndRestoreRoundTripWithoutSideEffects) {
  ScriptHandler table[kScriptCommandCount] = {};
  InstallEventCommands(table);
  SetSceneRequestContext(context.get());
  auto run = [&](int32_t opcode, int32_t value) {
    ScriptArg args[kScriptArgCount] = {};
    args[0].value.i = value;
    ScriptRunState state{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    table[opcode - kScriptOpBase](next, &done, nullptr, &state, nullptr, args, nullptr);
    EXPECT_EQ(done, 1);
  };
  run(0x8028, 0x38EC137);
  run(0x81A0, 9000);
  EXPECT_EQ(context->gameFlags[9000], 0x38EC137);
  run(0x8029, 0x38EC137);
  log.clear();
  run(0x81A1, 9000);
  EXPECT_EQ(context->sceneState.load(), 0x38EC137u);
  EXPECT_TRUE(log.empty());
  for (int32_t n : {-1, 20000}) {
    const std::string out = CaptureStdout([&] { run(0x81A0, n); });
    EXPECT_NE(out.find("SetFlag flag_no okashii"), std::string::npos) << n;
    run(0x81A1, n);
    EXPECT_EQ(context->sceneState.load(), 0x38EC137u) << n;
  }
  SetSceneRequestContext(nullptr);
}

}  // namespace
