// The commands that turn characters in place and put them where a script wants them, run
// directly on a game context, its scene and placed characters that record their motions.
#include "field/turn_place_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/party_placement.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "game/scene_requests.h"
#include "libmisc/entrytable.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "writers/arb_writer.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/temp_dir.h"

namespace turn_place_commands_test {
namespace {

constexpr uint16_t kSetChrPos = 0x800B, kTurn = 0x8013, kTurn2 = 0x8014, kTurnTo = 0x8015, kTurnToVec = 0x8016,
                   kTurnToChr = 0x8017, kResetChrPos = 0x801D, kResetFollowPoint = 0x808B,
                   kResetPartyPos = 0x808C, kResetMoveVec = 0x80CD, kSetPartyPosEntryOut = 0x80D3,
                   kChangeChrPos = 0x816F, kSetChrPosByStopper = 0x822B;
constexpr float kRad = 0.0174533f;
constexpr float kPi = 3.141593f;

using script_args::Arg;

// A character that records the main motions it is asked for.
class MotionChr : public CCharMgr {
 public:
  std::vector<std::string> motions;
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override {
    motions.emplace_back(name);
    return 1;
  }
};

struct Outcome {
  int32_t done, cont;
};

// One run of a statement, with the run state kept across runs as the runner keeps it.
Outcome RunOnce(uint16_t opcode, const std::vector<Arg>& given, ScriptRunState* run) {
  ScriptHandler table[kScriptCommandCount] = {};
  InstallTurnPlaceCommands(table);
  ScriptArg args[kScriptArgCount] = {};
  script_args::Fill(given, args);
  ScriptFuncContext context{};
  int32_t done = 0;
  run->cont = 0;
  const uint8_t next[2] = {};
  EXPECT_EQ(table[opcode - kScriptOpBase](next, &done, &context, run, nullptr, args, nullptr), next);
  return {done, run->cont};
}

// Commands that finish at once and let the thread go on.
void RunFinished(uint16_t opcode, const std::vector<Arg>& given) {
  ScriptRunState run{};
  const Outcome o = RunOnce(opcode, given, &run);
  EXPECT_EQ(o.done, 1);
  EXPECT_EQ(o.cont, 1);
}

// Runs a turn until it finishes (at most `limit` runs): the number of the finishing run, 0
// when it never did.
int32_t RunsUntilDone(uint16_t opcode, const std::vector<Arg>& given, int32_t limit) {
  ScriptRunState run{};
  for (int32_t n = 1; n <= limit; ++n) {
    const Outcome o = RunOnce(opcode, given, &run);
    if (o.done) {
      EXPECT_EQ(o.cont, 1) << "a finished turn goes on in the same frame";
      return n;
    }
    EXPECT_EQ(o.cont, 0);
  }
  return 0;
}

void ExpectFacings(const CCharMgr* c, float facing) {
  EXPECT_FLOAT_EQ(c->m_yaw, facing);
  EXPECT_FLOAT_EQ(c->m_yawTarget, facing);
  EXPECT_FLOAT_EQ(c->m_yawGoal, facing);
}

void ExpectAt(const Vec4& p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
  EXPECT_NEAR(p.z, z, 1e-4f);
}

class TurnPlaceTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    CaptureStdout([] { FileSystemStart(); });
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(FieldSceneAttach(scene_, Game()));
    scene_->context = Game();
    Game()->scene = scene_;
    SetSceneRequestContext(Game());
    for (int32_t& m : scene_->save.partyOrder.member) m = -1;
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    Game()->scene = nullptr;
    Field()->map.layerModel = nullptr;
    FieldSceneDetach(scene_);
    MemFree(scene_);
    CaptureStdout([] { FileSystemEnd(); });
    ResetFieldArea();
  }

  GameContext* Game() { return world_.game; }
  FieldScene* Field() { return SceneField(scene_); }

  MotionChr* Place(const char* name, int32_t kind, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    auto* chr = new MotionChr();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    chr->SetPos(x, y, z);
    return chr;
  }
  // A party member in party slot `slot` at order place `place`; place 0 leads.
  MotionChr* Member(int32_t place, int32_t slot, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    char name[16];
    std::snprintf(name, sizeof name, "PC%d", slot);
    MotionChr* c = Place(name, 1, x, y, z);
    Game()->objects->partySlots[slot].character = c;
    scene_->save.partyOrder.member[place] = slot;
    if (place == 0) Game()->objects->leader = c;
    return c;
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
};

// ---- Turning ----------------------------------------------------------------------------------

TEST_F(TurnPlaceTest, TurnStepsAtAConstantRateAndSnapsOnTheLastRun) {
  struct Case {
    const char* what;
    float from, to, step;  // degrees
    int32_t finishingRun;   // 0: never within the runs tried
    float afterFirst;       // facing after the first run, degrees
  } cases[] = {
      {"90 at 10 turns on eight runs and ends on the ninth", 0, 90, 10, 9, 10},
      {"170 to -170 turns 20 degrees through 180", 170, -170, 5, 4, 175},
      {"a target within one frame's turn ends at once", 0, 5, 10, 1, 5},
      {"a step of 0 never ends while the facing differs", 0, 30, 0, 0, 0},
      {"a step of 0 ends at once on the target", 30, 30, 0, 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionChr* k = Place("K", 2);
    k->m_yaw = k->m_yawTarget = k->m_yawGoal = c.from * kRad;
    ScriptRunState run{};
    RunOnce(kTurn, {"K", static_cast<double>(c.to), static_cast<double>(c.step)}, &run);
    EXPECT_NEAR(k->m_yaw, c.afterFirst * kRad, 1e-5f);
    k->m_yaw = k->m_yawTarget = k->m_yawGoal = c.from * kRad;
    k->motions.clear();
    EXPECT_EQ(RunsUntilDone(kTurn, {"K", static_cast<double>(c.to), static_cast<double>(c.step)}, 40),
              c.finishingRun);
    if (c.finishingRun > 0) {
      ExpectFacings(k, c.to * kRad);
      ASSERT_EQ(k->motions.size(), static_cast<size_t>(c.finishingRun));
      for (int32_t n = 0; n + 1 < c.finishingRun; ++n) EXPECT_EQ(k->motions[n], "ANI_WALK");
      EXPECT_EQ(k->motions.back(), "ANI_WAIT");
    } else {
      ExpectFacings(k, c.from * kRad);
      ASSERT_EQ(k->motions.size(), 40u);
      EXPECT_EQ(k->motions.back(), "ANI_WALK");
    }
    ReleaseAllArrangeObjects();
  }
}

// A script's far-out target angle is wrapped at once: the turn ends within half a turn of
// steps instead of wrapping the difference down one full turn at a time.
TEST_F(TurnPlaceTest, AFarOutTargetAngleStillEndsTheTurn) {
  MotionChr* k = Place("K", 2);
  k->m_yaw = k->m_yawTarget = k->m_yawGoal = 0.0f;
  const int32_t runs = RunsUntilDone(kTurn, {"K", 1e30, 10.0}, 40);
  EXPECT_GT(runs, 0);
  EXPECT_LE(runs, 19);
  ReleaseAllArrangeObjects();
}

TEST_F(TurnPlaceTest, TurnStepsFromTheSavedFacingAndOverwritesIt) {
  MotionChr* k = Place("K", 2);
  k->m_yaw = k->m_yawGoal = 0.0f;
  k->m_yawTarget = 20.0f * kRad;  // an instant-facing walk holds the old facing
  k->m_useAltYaw = 1;
  ScriptRunState run{};
  EXPECT_EQ(RunOnce(kTurn, {"K", 90.0, 10.0}, &run).done, 0);
  ExpectFacings(k, 30.0f * kRad);
}

TEST_F(TurnPlaceTest, Turn2PlaysMotionsOnlyWithItsFlag) {
  MotionChr* k = Place("K", 2);
  EXPECT_EQ(RunsUntilDone(kTurn2, {"K", 30.0, 10.0, 0}, 10), 3);
  EXPECT_TRUE(k->motions.empty());
  ExpectFacings(k, 30.0f * kRad);
  EXPECT_EQ(RunsUntilDone(kTurn2, {"K", 0.0, 10.0, 1}, 10), 3);
  EXPECT_EQ(k->motions, (std::vector<std::string>{"ANI_WALK", "ANI_WALK", "ANI_WAIT"}));
}

TEST_F(TurnPlaceTest, TurnsTowardPointsDirectionsAndCharacters) {
  // Facing f looks along (-sin f, -cos f).
  struct Case {
    const char* what;
    uint16_t opcode;
    std::vector<Arg> args;
    float facing;
  } cases[] = {
      {"toward the point (13, 0) from (3, 0)", kTurnTo, {"K", 13.0, 0.0, 0.0, 360.0}, 1.5f * kPi},
      {"along the direction (0, -1)", kTurnToVec, {"K", 0.0, -1.0, 0.0, 360.0}, 2.0f * kPi},
      {"toward a character north of it", kTurnToChr, {"K", "T", 360.0}, kPi},
      {"toward (0, 0) while the target is missing", kTurnToChr, {"K", "NOBODY", 360.0}, 0.5f * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionChr* k = Place("K", 2, 3.0f, 0.0f, 0.0f);
    Place("T", 2, 3.0f, 8.0f, 0.0f);
    EXPECT_EQ(RunsUntilDone(c.opcode, c.args, 2), 1);
    EXPECT_NEAR(k->m_yaw, c.facing, 1e-5f);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(TurnPlaceTest, AMissingCharacterFinishesEveryTurnAtOnce) {
  for (uint16_t opcode : {kTurn, kTurn2, kTurnTo, kTurnToVec, kTurnToChr})
    EXPECT_EQ(RunsUntilDone(opcode, {"NOBODY", 90.0, 1.0, 1.0, 1.0}, 1), 1) << std::hex << opcode;
}

// ---- Setting positions ----------------------------------------------------------------------

TEST_F(TurnPlaceTest, SetChrPosPlacesEveryMatchKeepsMarkedCoordinatesAndStopsIt) {
  MotionChr* a = Place("GUARD", 2, 1.0f, 2.0f, 3.0f);
  MotionChr* b = Place("GUARD", 2, 7.0f, 8.0f, 9.0f);
  MotionChr* other = Place("OTHER", 2, 5.0f, 5.0f, 5.0f);
  for (MotionChr* c : {a, b, other}) {
    for (Vec4* v : {&c->m_moveInput, &c->m_prevMoveInput, &c->m_velocity, &c->m_motionPush, &c->m_pushVecs[0],
                    &c->m_pushVecs[5]})
      *v = Vec4{1.0f, 2.0f, 3.0f, 4.0f};
    c->m_onGround = 0;
  }
  RunFinished(kSetChrPos, {"GUARD", 9999999.0, 40.0, 9999999.0});
  ExpectAt(a->m_pos, 1.0f, 40.0f, 3.0f);
  ExpectAt(b->m_pos, 7.0f, 40.0f, 9.0f);
  ExpectAt(other->m_pos, 5.0f, 5.0f, 5.0f);
  for (MotionChr* c : {a, b}) {
    ExpectAt(c->m_prevPos, c->m_pos.x, c->m_pos.y, c->m_pos.z);
    ExpectAt(c->m_home, c->m_pos.x, c->m_pos.y, c->m_pos.z);
    for (const Vec4* v : {&c->m_moveInput, &c->m_prevMoveInput, &c->m_velocity, &c->m_motionPush,
                          &c->m_pushVecs[0], &c->m_pushVecs[5]}) {
      ExpectAt(*v, 0.0f, 0.0f, 0.0f);
      EXPECT_EQ(v->w, 4.0f);
    }
    EXPECT_EQ(c->m_onGround, 1);
    EXPECT_EQ(c->m_homeSet, 1);
  }
  EXPECT_EQ(other->m_velocity.x, 1.0f);
  EXPECT_EQ(other->m_onGround, 0);
}

TEST_F(TurnPlaceTest, SetChrPosOnTheLeaderMovesTheFollowPointsAndReportsANanVector) {
  MotionChr* leader = Member(0, 0, 1.0f, 1.0f, 1.0f);
  leader->m_velocity.w = std::nanf("");
  const std::string log = CaptureStdout([] { RunFinished(kSetChrPos, {"PC0", 10.0, 20.0, 30.0}); });
  EXPECT_NE(log.find("nan"), std::string::npos);
  ExpectAt(leader->m_pos, 10.0f, 20.0f, 30.0f);
  for (const float* p : scene_->followPoints) {
    EXPECT_EQ(p[0], 10.0f);
    EXPECT_EQ(p[1], 20.0f);
    EXPECT_EQ(p[2], 30.0f);
  }
  // Another character leaves them alone.
  Place("NPC", 2);
  RunFinished(kSetChrPos, {"NPC", 0.0, 0.0, 0.0});
  EXPECT_EQ(scene_->followPoints[1][0], 10.0f);
}

TEST_F(TurnPlaceTest, SetChrPosPutsTheModelAndItsCollisionAtTheNewPlace) {
  MotionChr* c = Place("BOX", 8, 1.0f, 1.0f, 1.0f);
  CNode* model = new (MemAlloc(sizeof(CNode))) CNode();
  model->Init();
  c->m_model = model;
  RunFinished(kSetChrPos, {"BOX", 4.0, 5.0, 6.0});
  EXPECT_EQ(c->m_world.m[12], 4.0f);
  EXPECT_EQ(c->m_world.m[14], 6.0f);
  ExpectAt(model->m_collcurpos, 4.0f, 5.0f, 6.0f);
  ExpectAt(model->m_collprevpos, 4.0f, 5.0f, 6.0f);
  c->m_model = nullptr;
  model->Release(0);
  model->~CNode();
  MemFree(model);
}

// The stand-in segment test hits every node whose bit 4 is set.
int32_t HitFlagged(CNode* node, int32_t*, float*, uint32_t, const Vec4*, const Vec4*, MeshHit*, int32_t, int32_t,
                   int32_t) {
  return (node->m_flags & 0x10u) ? 1 : 0;
}

TEST_F(TurnPlaceTest, ChangeChrPosSwapsUnlessTheFirstStandsOverTheNode) {
  CNode* layer = new (MemAlloc(sizeof(CNode))) CNode();
  layer->Init();
  std::snprintf(layer->m_name, sizeof layer->m_name, "zone9");
  CNode* bridge = layer->AddChild("bridge_01");
  bridge->m_flags |= 0x10;
  CNode* list[1] = {bridge};
  layer->m_collnodes = list;
  layer->m_collnodecount = 1;
  std::strcpy(Field()->areaName, "zone9");
  GetFieldArea().hooks.hitCheckMesh = HitFlagged;
  struct Case {
    const char* what;
    bool withMap;
    const char* node;
    const char* b;
    bool swapped;
  } cases[] = {
      {"over the named node", true, "bridge_01", "B", false},
      {"over a node of the prefix", true, "@bridge", "B", false},
      {"over the current map", true, "currentmap", "B", false},
      {"the node does not exist", true, "tower", "B", true},
      {"no map", false, "bridge_01", "B", true},
      {"the second is missing", false, "bridge_01", "NOBODY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field()->map.layerModel = c.withMap ? layer : nullptr;
    MotionChr* a = Place("A", 2, 1.0f, 2.0f, 3.0f);
    MotionChr* b = Place("B", 2, 4.0f, 5.0f, 6.0f);
    RunFinished(kChangeChrPos, {"A", c.node, c.b});
    ExpectAt(a->m_pos, c.swapped ? 4.0f : 1.0f, c.swapped ? 5.0f : 2.0f, c.swapped ? 6.0f : 3.0f);
    ExpectAt(b->m_pos, c.swapped ? 1.0f : 4.0f, c.swapped ? 2.0f : 5.0f, c.swapped ? 3.0f : 6.0f);
    ReleaseAllArrangeObjects();
  }
  Field()->map.layerModel = nullptr;
  layer->m_collnodes = nullptr;
  layer->m_collnodecount = 0;
  layer->Release(0);
  layer->~CNode();
  MemFree(layer);
}

TEST_F(TurnPlaceTest, SetChrPosByStopperTakesTheNearestMatchingObject) {
  struct Case {
    const char* what;
    const char* name;
    float x, y, facing;  // where K ends and its facing
  } cases[] = {
      {"the nearest of the prefix", "@STOP_", 0.0f, 3.0f, 0.25f},
      {"an exact name", "STOP_1", 5.0f, 0.0f, 0.5f},
      {"equally near: the first in the list", "@TIE", 0.0f, -2.0f, 0.75f},
      {"no candidate: nothing", "NONE", 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionChr* k = Place("K", 2);
    k->m_yaw = k->m_yawTarget = k->m_yawGoal = 1.0f;
    Place("STOP_1", 8, 5.0f, 0.0f, 0.0f)->m_yaw = 0.5f;
    Place("STOP_2", 8, 0.0f, 3.0f, 0.0f)->m_yaw = 0.25f;
    Place("STOPX", 8, 1.0f, 0.0f, 0.0f);
    Place("TIE_A", 8, 0.0f, -2.0f, 0.0f)->m_yaw = 0.75f;
    Place("TIE_B", 8, 2.0f, 0.0f, 0.0f)->m_yaw = 0.125f;
    RunFinished(kSetChrPosByStopper, {"K", c.name});
    ExpectAt(k->m_pos, c.x, c.y, 0.0f);
    ExpectFacings(k, c.facing);
    ReleaseAllArrangeObjects();
  }
}

// ---- The party ----------------------------------------------------------------------------------

TEST_F(TurnPlaceTest, ResetMoveVecStopsEveryCharacterOfTheGroup) {
  MotionChr* p0 = Member(0, 0);
  MotionChr* p1 = Member(1, 4);
  MotionChr* npc = Place("NPC", 2);
  for (MotionChr* c : {p0, p1, npc}) c->m_velocity = c->m_moveInput = Vec4{1.0f, 1.0f, 0.0f, 0.0f};
  RunFinished(kResetMoveVec, {"PARTYALL"});
  for (MotionChr* c : {p0, p1}) {
    ExpectAt(c->m_velocity, 0.0f, 0.0f, 0.0f);
    ExpectAt(c->m_moveInput, 0.0f, 0.0f, 0.0f);
  }
  EXPECT_EQ(npc->m_velocity.x, 1.0f);
  RunFinished(kResetMoveVec, {"NPC"});
  ExpectAt(npc->m_velocity, 0.0f, 0.0f, 0.0f);
  RunFinished(kResetMoveVec, {"NOBODY"});
}

TEST_F(TurnPlaceTest, NextCharByRefCountsMatchesAndEnds) {
  Member(0, 0);
  Member(1, 3);
  CCharMgr* out = nullptr;
  EXPECT_EQ(NextCharByRef(scene_, &out, "PARTYALL", -1, nullptr), 0);
  EXPECT_EQ(out, PartySlotChr(Game(), 0));
  EXPECT_EQ(NextCharByRef(scene_, &out, "PARTYALL", 0, nullptr), 1);
  EXPECT_EQ(out, PartySlotChr(Game(), 3));
  EXPECT_EQ(NextCharByRef(scene_, &out, "PARTYALL", 1, nullptr), -2);
  EXPECT_EQ(out, nullptr);
  CCharMgr* untouched = Place("SENTINEL", 2);
  out = untouched;
  EXPECT_EQ(NextCharByRef(scene_, &out, "PARTYALL", -3, nullptr), -2);
  EXPECT_EQ(out, untouched);
}

// A character with its own level status, so its current HP reads as set.
class LivingChr : public MotionChr {
 public:
  explicit LivingChr(float hp) { status_.hp = hp; }
  LevelStatus* LevelRecord() override { return &status_; }

 private:
  LevelStatus status_{};
};

TEST_F(TurnPlaceTest, NextCharByRefKindSetsSkipTheDownAndTheQueued) {
  AtodeRecord record;
  AtodeInit(&record, nullptr, nullptr);
  SetAtodeRecord(&record);
  auto place = [](const char* name, int32_t kind, float hp) {
    auto* c = new LivingChr(hp);
    AddArrangeObject(c);
    std::snprintf(c->m_name, sizeof c->m_name, "%s", name);
    c->m_kind = kind;
    c->m_registered = 1;
    return c;
  };
  LivingChr* npcA = place("NPCA", 2, 10.0f);
  place("MON", 4, 10.0f);
  place("DOWN", 2, 0.5f);  // below 1 HP: not counted
  LivingChr* queued = place("GOING", 2, 10.0f);
  LivingChr* npcB = place("NPCB", 2, 10.0f);
  SetAtode(10u, queued, 0);
  // "NPCALL" walks the live kind-2 characters in creation order, numbered from 0, then ends.
  CCharMgr* out = nullptr;
  EXPECT_EQ(NextCharByRef(scene_, &out, "NPCALL", -1, nullptr), 0);
  EXPECT_EQ(out, npcA);
  EXPECT_EQ(NextCharByRef(scene_, &out, "NPCALL", 0, nullptr), 1);
  EXPECT_EQ(out, npcB) << "the queued one is skipped";
  EXPECT_EQ(NextCharByRef(scene_, &out, "NPCALL", 1, nullptr), -2);
  EXPECT_EQ(out, nullptr);
  // The test leaves the release pending: a second walk skips it again.
  EXPECT_TRUE(ObjectIsGone(queued));
  EXPECT_EQ(NextCharByRef(scene_, &out, "NPCALL", 0, nullptr), 1);
  EXPECT_EQ(out, npcB);
  // A text that only begins with "ALL" is a single reference; a queued single reference is null.
  LivingChr* allx = place("ALLX", 1, 10.0f);
  EXPECT_EQ(NextCharByRef(scene_, &out, "ALLX", -1, nullptr), -2);
  EXPECT_EQ(out, allx);
  EXPECT_EQ(NextCharByRef(scene_, &out, "GOING", -1, nullptr), -2);
  EXPECT_EQ(out, nullptr);
  // "PARTYALL" yields members that are down.
  LivingChr* down = place("PC0", 1, 0.0f);
  Game()->objects->partySlots[0].character = down;
  EXPECT_EQ(NextCharByRef(scene_, &out, "PARTYALL", -1, nullptr), 0);
  EXPECT_EQ(out, down);
  SetAtodeRecord(nullptr);
  AtodeDestroy(&record);
}

TEST_F(TurnPlaceTest, ResetFollowPointRestartsTheMembersTrailsAtTheLeader) {
  Member(0, 0, 7.0f, 8.0f, 9.0f);
  MotionChr* m = Member(1, 1, 1.0f, 1.0f, 1.0f);
  m->m_trailHead.point = Vec4{-5.0f, -5.0f, -5.0f, 0.0f};
  RunFinished(kResetFollowPoint, {});
  ExpectAt(m->m_trailHead.point, 7.0f, 8.0f, 9.0f);
}

TEST_F(TurnPlaceTest, ResetPartyPosPlacesMembersBehindTheLeaderTurnedToEitherSide) {
  MotionChr* leader = Member(0, 0, 10.0f, 20.0f, 0.0f);
  leader->m_yaw = 0.3f;
  MotionChr* left = Member(1, 1, 50.0f, 50.0f, 0.0f);
  MotionChr* right = Member(2, 2, -50.0f, 50.0f, 0.0f);
  left->m_owner = left->m_ownerWord = leader;
  RunFinished(kResetPartyPos, {});
  ExpectAt(leader->m_pos, 10.0f, 20.0f, 0.0f);
  // Behind the leader is (sin yaw, cos yaw); the two stand 75 degrees to either side of it.
  const float behind = std::atan2(std::sin(0.3f), std::cos(0.3f));
  const float dl = std::atan2(left->m_pos.x - 10.0f, left->m_pos.y - 20.0f);
  const float dr = std::atan2(right->m_pos.x - 10.0f, right->m_pos.y - 20.0f);
  EXPECT_NEAR(std::fabs(dl - behind), 75.0f * kRad, 1e-3f);
  EXPECT_NEAR(std::fabs(dr - behind), 75.0f * kRad, 1e-3f);
  EXPECT_NEAR(dl + dr, 2.0f * behind, 1e-3f);
  EXPECT_NEAR(std::hypot(left->m_pos.x - 10.0f, left->m_pos.y - 20.0f),
              std::hypot(right->m_pos.x - 10.0f, right->m_pos.y - 20.0f), 1e-4f);
  EXPECT_FLOAT_EQ(left->m_yaw, 0.3f);
  EXPECT_EQ(left->m_owner, nullptr);
  EXPECT_EQ(left->m_ownerWord, nullptr);
}

TEST_F(TurnPlaceTest, ResetChrPosResetsTheChosenKinds) {
  MotionChr* pc = Member(0, 0, 1.0f, 1.0f, 1.0f);
  MotionChr* npc = Place("NPC", 2, 2.0f, 2.0f, 2.0f);
  MotionChr* mon = Place("MON", 4, 3.0f, 3.0f, 3.0f);
  npc->m_velocity = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  RunFinished(kResetChrPos, {0x803});  // party and NPCs, off the map
  ExpectAt(pc->m_pos, 1.0f, 1.0f, 1.0f);  // party characters are never parked
  ExpectAt(npc->m_pos, -100000.0f, 0.0f, 0.0f);
  ExpectAt(npc->m_velocity, 0.0f, 0.0f, 0.0f);
  ExpectAt(mon->m_pos, 3.0f, 3.0f, 3.0f);
  npc->m_placedPos = Vec4{6.0f, 6.0f, 6.0f, 0.0f};
  RunFinished(kResetChrPos, {0x102});
  ExpectAt(npc->m_pos, 6.0f, 6.0f, 6.0f);
}

class EntryOutTest : public TurnPlaceTest {
 protected:
  // Two entries; the second (turned by `angle`, half depth 2) is the one the leader stands in.
  void LoadEntries(float angle, int32_t secondEnabled = 1) {
    arb::EntryRecord far{"west", 1, {-100.0f, 0.0f, 0.0f, 2.0f, 2.0f, 3.0f, 0.0f}, "", -1};
    arb::EntryRecord here{"gate", secondEnabled, {10.0f, 20.0f, 5.0f, 1.0f, 2.0f, 3.0f, angle}, "", -1};
    const std::string path = dir_.Write("map/entry/m01.ent", arb::EntryFile({far, here}));
    ASSERT_TRUE(EntryTableLoad(&Field()->entries, path.c_str()));
  }
  TempDir dir_{"turnplace"};
};

TEST_F(EntryOutTest, ThePartyLeavesBeyondTheExitFacingItsAngle) {
  const float a = 0.5f;
  LoadEntries(a);
  MotionChr* leader = Member(0, 0, 10.5f, 20.5f, 5.0f);
  MotionChr* second = Member(1, 1, 40.0f, 40.0f, 0.0f);
  MotionChr* third = Member(2, 2, 41.0f, 40.0f, 0.0f);
  second->m_owner = second->m_ownerWord = leader;
  second->m_look.yaw = 0.4f;
  RunFinished(kSetPartyPosEntryOut, {});
  // The exit lies half a depth from the entry's centre; n points out of it.
  const float sx = -std::sin(kPi - a) * 2.0f, sy = std::cos(kPi - a) * 2.0f;
  const float nx = sx / 2.0f, ny = sy / 2.0f;
  const float beyond[3] = {2.0f, 1.5f, 1.0f};
  MotionChr* members[3] = {leader, second, third};
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    MotionChr* m = members[k];
    ExpectAt(m->m_pos, 10.0f + sx + nx * beyond[k], 20.0f + sy + ny * beyond[k], 11.0f);
    ExpectFacings(m, a);
    ExpectAt(m->m_cameraHeight, m->m_pos.x, m->m_pos.y, m->m_pos.z);
    EXPECT_EQ(m->m_cameraHeight.w, 0.0f);
    EXPECT_EQ(m->m_followPrevZ, m->m_pos.z);
    ExpectAt(m->m_trailHead.point, leader->m_pos.x, leader->m_pos.y, leader->m_pos.z);
  }
  EXPECT_EQ(second->m_owner, nullptr);
  EXPECT_EQ(second->m_ownerWord, nullptr);
  EXPECT_EQ(second->m_look.yaw, 0.0f);
  const SceneCamera& cam = scene_->sceneCamera;
  for (const Vec4* p : {&cam.target, &cam.play.smLook, &cam.storedTarget, &cam.lookBase}) {
    ExpectAt(*p, leader->m_pos.x, leader->m_pos.y, leader->m_pos.z);
    EXPECT_EQ(p->w, 0.0f);
  }
}

TEST_F(EntryOutTest, TwoMembersAndAParkedOneLeaveOnlyThoseOnTheField) {
  LoadEntries(0.0f);
  MotionChr* leader = Member(0, 0, 10.0f, 20.0f, 5.0f);
  MotionChr* parked = Member(1, 1, -100000.0f, 0.0f, 0.0f);
  MotionChr* third = Member(2, 2, 40.0f, 40.0f, 0.0f);
  RunFinished(kSetPartyPosEntryOut, {});
  // Angle 0: the exit is at y - 2 and the members stand further along -y.
  ExpectAt(leader->m_pos, 10.0f, 20.0f - 2.0f - 2.0f, 11.0f);
  ExpectAt(parked->m_pos, -100000.0f, 0.0f, 0.0f);
  ExpectAt(third->m_pos, 10.0f, 20.0f - 2.0f - 1.0f, 11.0f);
}

TEST_F(EntryOutTest, OutsideEveryEnabledBoxNothingMoves) {
  struct Case {
    const char* what;
    float x;
    int32_t enabled;
  } cases[] = {
      {"outside every box", 30.0f, 1},
      {"inside a disabled box", 10.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadEntries(0.0f, c.enabled);
    MotionChr* leader = Member(0, 0, c.x, 20.0f, 5.0f);
    MotionChr* second = Member(1, 1, 40.0f, 40.0f, 0.0f);
    const std::string log = CaptureStdout([] { RunFinished(kSetPartyPosEntryOut, {}); });
    EXPECT_NE(log.find("not found Entry\n"), std::string::npos);
    ExpectAt(leader->m_pos, c.x, 20.0f, 5.0f);
    ExpectAt(second->m_pos, 40.0f, 40.0f, 0.0f);
    EXPECT_EQ(scene_->sceneCamera.target.x, 0.0f);
    Game()->objects->leader = nullptr;
    for (PartySlotRef& s : Game()->objects->partySlots) s.character = nullptr;
    ReleaseAllArrangeObjects();
  }
}

}  // namespace
}  // namespace turn_place_commands_test
