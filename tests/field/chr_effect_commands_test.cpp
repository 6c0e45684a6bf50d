// The character-bound attack effects and the warp point's effect switch, run directly on real
// characters against the effect API's request recorder.
#include <gtest/gtest.h>

#include "command_scene.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/char_mgr.h"
#include "effect/effect_area.h"
#include "field/fx_commands.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"

namespace chr_effect_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kChrEffect = 0x8061, kChrEffect2 = 0x8062, kEnableCheckPointEfx = 0x8219;
constexpr float kQuarterTurn = 1.5707963f;

// A party character of the player class: the effect owner check may refuse it.
class PlayerChr : public CCharMgr {
 public:
  int32_t IsPlayerClass() override { return 1; }
};

class ChrEffectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(world_.game));
    scene_ = commandScene_.scene;
    InstallFxCommands(table_);
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.on = true;
    // Data sets answer 500 + the effect id.
    r.answer = [](const EffectRequest& q) -> uint64_t {
      return q.kind == kEffectRequestResolveSet ? 500u + static_cast<uint64_t>(q.effectId) : 0u;
    };
  }
  void TearDown() override {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = false;
    r.answer = nullptr;
    r.calls.clear();
    for (PartySlotRef& slot : world_.game->objects->partySlots) slot.character = nullptr;
    ReleaseAllArrangeObjects();
    commandScene_.Close();
  }

  // A living character with a model of a root and two nodes, "Bone_head" and "Null_weapon01".
  template <typename T = CCharMgr>
  CCharMgr* Place(const char* name, int32_t kind, float hp = 10.0f) {
    auto* c = new T();
    AddArrangeObject(c);
    std::snprintf(c->m_name, sizeof c->m_name, "%s", name);
    c->m_kind = kind;
    c->m_registered = 1;
    c->m_baseHp = hp;
    // The character owns its model and releases it with itself.
    c->m_model = new CNode();
    c->m_model->AddChild("Bone_head");
    c->m_model->AddChild("Null_weapon01");
    return c;
  }
  const Matrix44* Node(CCharMgr* c, const char* name) {
    int32_t counter = 0;
    CNode* n = c->m_model->FindNode(name, &counter);
    return n ? &n->m_worldmatrix : nullptr;
  }

  void Run(uint16_t opcode, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }
  std::vector<EffectRequest> Attacks() const {
    std::vector<EffectRequest> out;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kEffectRequestAttack) out.push_back(q);
    return out;
  }
  // ChrEffect on "K": effect 7 at offset (1, 2, 3), 90 degrees, then the hit values, the scale
  // and the time value.
  void ChrEffectOnK(float scale = 2.0f, float time = 3.0f) {
    Run(kChrEffect, {"K", "THIS", 7, 1.0, 2.0, 3.0, 90.0, 99, 0x11, 5, 1.5, 2.5, 0x40, scale, time});
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
};

TEST_F(ChrEffectTest, ChrEffectSpawnsTheAttackOfTheNamedCharacterAtTheOffset) {
  CCharMgr* k = Place("K", 4);
  k->m_anim[0].set.hitStopTime = 4;
  k->m_anim[1].set.hitStopTime = 9;
  k->m_anim[0].set.hitSlowTime = 6;
  k->m_anim[1].set.hitSlowTime = 2;
  ChrEffectOnK();

  const std::vector<EffectRequest>& calls = GetEffectArea().requests.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, kEffectRequestResolveSet);
  EXPECT_STREQ(calls[0].name, "THIS");
  EXPECT_EQ(calls[0].effectId, 7);
  EXPECT_EQ(calls[0].owner, k) << "the data set is looked up with the character";

  const std::vector<EffectRequest> a = Attacks();
  ASSERT_EQ(a.size(), 1u);
  const AttackEffectDesc& d = a[0].attack;
  EXPECT_EQ(d.owner, k);
  EXPECT_EQ(d.dataHandle, 507u);
  EXPECT_EQ(d.effectId, 7);
  EXPECT_EQ(d.side, 3) << "a monster's low role bits are clear";
  EXPECT_EQ(d.subIds[0], 9) << "the larger hit stop time of the two slots";
  EXPECT_EQ(d.subIds[1], 6) << "the larger hit slow time of the two slots";
  EXPECT_EQ(d.copied4, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(d.copied5, 1.0f);
  EXPECT_EQ(d.sizeOverride, -1.0f);
  EXPECT_NEAR(d.yaw, kQuarterTurn, 1e-5f);
  EXPECT_EQ(d.pitch, 0.0f);
  EXPECT_EQ(d.reactionBits, 0x11u);
  EXPECT_EQ(d.reactionExtra, 5u);
  EXPECT_EQ(d.copied[2], 1.5f) << "attack power";
  EXPECT_EQ(d.copied[1], 2.5f) << "attack value";
  EXPECT_EQ(d.copied[0], 0.0f);
  EXPECT_EQ(d.attackFlags, 0x40u);
  EXPECT_EQ(d.orientationMode, 0) << "the unused argument goes nowhere";
  ASSERT_TRUE(a[0].hasOffset);
  EXPECT_EQ(a[0].offset[0], 1.0f);
  EXPECT_EQ(a[0].offset[1], 2.0f);
  EXPECT_EQ(a[0].offset[2], 3.0f);
  EXPECT_EQ(a[0].offset[3], 0.0f);
  EXPECT_EQ(d.followMatrix, nullptr);
  EXPECT_EQ(d.secondMatrix, nullptr);
  EXPECT_EQ(d.targets[0], nullptr);
  EXPECT_EQ(a[0].mode, 0) << "the character's own list";
  EXPECT_EQ(a[0].scale, 2.0f);
  EXPECT_EQ(a[0].timeScale, 3.0f);
}

TEST_F(ChrEffectTest, SideFlagsFollowTheLowRoleBitsAndSmallScalesRiseToAHundredth) {
  struct Case {
    int32_t kind;
    uint8_t side;
  } const cases[] = {{1, 14}, {2, 14}, {3, 14}, {4, 3}, {8, 3}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    GetEffectArea().requests.calls.clear();
    Place("K", c.kind);
    ChrEffectOnK(0.0f, -4.0f);
    const std::vector<EffectRequest> a = Attacks();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].attack.side, c.side);
    EXPECT_FLOAT_EQ(a[0].scale, 0.01f);
    EXPECT_FLOAT_EQ(a[0].timeScale, 0.01f);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(ChrEffectTest, ChrEffect2BindsTwoNodesAndTheCharacterTwice) {
  CCharMgr* k = Place("K", 1);
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    const Matrix44* firstMatrix;
    const Matrix44* secondMatrix;
  } const cases[] = {
      {"exact names, letters in either case", "bone_head", "Null_weapon01", Node(k, "Bone_head"),
       Node(k, "Null_weapon01")},
      {"an at sign matches a name's beginning", "@Null_weap", "@Bone", Node(k, "Null_weapon01"),
       Node(k, "Bone_head")},
      {"a missing node falls back to the root", "Bone_tail", "@Nothing", &k->m_model->m_worldmatrix,
       &k->m_model->m_worldmatrix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.firstMatrix, nullptr);
    GetEffectArea().requests.calls.clear();
    // reference, data set, id, two nodes, angle, the hit values, scale, time value
    Run(kChrEffect2, {"K", "THIS", 8, c.first, c.second, -90.0, 0x3, 6, 4.0, 0.5, 0x2, 1.5, 0.005});
    const std::vector<EffectRequest> a = Attacks();
    ASSERT_EQ(a.size(), 1u);
    const AttackEffectDesc& d = a[0].attack;
    EXPECT_EQ(d.followMatrix, c.firstMatrix);
    EXPECT_EQ(d.secondMatrix, c.secondMatrix);
    EXPECT_EQ(d.targets[0], k);
    EXPECT_EQ(d.targets[1], k);
    EXPECT_FALSE(a[0].hasOffset);
    EXPECT_EQ(d.owner, k);
    EXPECT_EQ(d.dataHandle, 508u);
    EXPECT_EQ(d.side, 14);
    EXPECT_NEAR(d.yaw, -kQuarterTurn, 1e-5f);
    EXPECT_EQ(d.reactionBits, 0x3u);
    EXPECT_EQ(d.reactionExtra, 6u);
    EXPECT_EQ(d.copied[2], 4.0f);
    EXPECT_EQ(d.copied[1], 0.5f);
    EXPECT_EQ(d.attackFlags, 0x2u);
    EXPECT_EQ(d.sizeOverride, -1.0f);
    EXPECT_EQ(a[0].scale, 1.5f);
    EXPECT_FLOAT_EQ(a[0].timeScale, 0.01f);
  }
}

TEST_F(ChrEffectTest, AMissingOrDeadCharacterPlaysNothing) {
  ChrEffectOnK();
  Run(kChrEffect2, {"K", "THIS", 8, "Bone_head", "Bone_head", 0.0, 0, 0, 1.0, 1.0, 0, 1.0, 1.0});
  EXPECT_TRUE(GetEffectArea().requests.calls.empty()) << "nobody named K";

  CCharMgr* k = Place("K", 4, 0.0f);
  ChrEffectOnK();
  Run(kChrEffect2, {"K", "THIS", 8, "Bone_head", "Bone_head", 0.0, 0, 0, 1.0, 1.0, 0, 1.0, 1.0});
  EXPECT_TRUE(Attacks().empty()) << "HP 0";

  k->m_baseHp = 0.5f;
  k->m_bonusHp = 0.25f;
  ChrEffectOnK();
  EXPECT_TRUE(Attacks().empty()) << "HP and extra HP together below 1";

  k->m_bonusHp = 0.5f;
  ChrEffectOnK();
  EXPECT_EQ(Attacks().size(), 1u) << "HP and extra HP together reach 1";
}

// A plain party character whose party record keeps it hidden shows no effect unless the scene
// state lets hidden members show theirs; the skip is for members the owner check accepts (a
// follower it refuses while the followers are hidden is not skipped).
TEST_F(ChrEffectTest, AHiddenPartyMemberIsSkippedUnlessTheSceneStateAllowsIt) {
  constexpr int32_t kSlot = 3;
  constexpr uint32_t kAllowHidden = 0x1000000u;
  struct Case {
    const char* what;
    int32_t kind;
    bool inParty;
    int32_t hidden;
    uint32_t state;
    bool refused;
    bool plays;
  } const cases[] = {
      {"hidden member", 1, true, 1, 0, false, false},
      {"hidden member, state bit set", 1, true, 1, kAllowHidden, false, true},
      {"member not hidden", 1, true, 0, 0, false, true},
      {"not in the party", 1, false, 1, 0, false, true},
      {"party member of another role", 3, true, 1, 0, false, true},
      {"hidden member the owner check refuses", 1, true, 1, 0, true, true},
  };
  GetGameArea().partyScene = scene_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetEffectArea().requests.calls.clear();
    CCharMgr* k = c.refused ? Place<PlayerChr>("K", c.kind) : Place("K", c.kind);
    if (c.refused) k->m_drawAlpha = 0.0f;  // a faded-out follower
    world_.game->gameFlags[615] = c.refused ? 1 : 0;
    world_.game->objects->partySlots[kSlot].character = c.inParty ? k : nullptr;
    scene_->save.members[kSlot].fixedHidden = c.hidden;
    world_.game->sceneState = c.state;
    ChrEffectOnK();
    Run(kChrEffect2, {"K", "THIS", 8, "Bone_head", "Bone_head", 0.0, 0, 0, 1.0, 1.0, 0, 1.0, 1.0});
    EXPECT_EQ(Attacks().size(), c.plays ? 2u : 0u);
    world_.game->objects->partySlots[kSlot].character = nullptr;
    scene_->save.members[kSlot].fixedHidden = 0;
    world_.game->sceneState = 0;
    world_.game->gameFlags[615] = 0;
    ReleaseAllArrangeObjects();
  }
  GetGameArea().partyScene = nullptr;
}

TEST_F(ChrEffectTest, EnableCheckPointEfxSwitchesTheFlagOfAWarpPointOnly) {
  uint8_t flag = 7;
  CCharMgr* warp = Place("WARP", 72);
  warp->m_warpEfxFlag = &flag;
  Run(kEnableCheckPointEfx, {"WARP", 1});
  EXPECT_EQ(flag, 1);
  Run(kEnableCheckPointEfx, {"WARP", 0});
  EXPECT_EQ(flag, 0);
  Run(kEnableCheckPointEfx, {"WARP", -3});
  EXPECT_EQ(flag, 1) << "any value but 0 switches it on";

  uint8_t other = 0;
  CCharMgr* box = Place("BOX", 8);
  box->m_warpEfxFlag = &other;
  Run(kEnableCheckPointEfx, {"BOX", 1});
  EXPECT_EQ(other, 0) << "not a warp point";
  Run(kEnableCheckPointEfx, {"NOBODY", 1});

  warp->m_warpEfxFlag = nullptr;
  Run(kEnableCheckPointEfx, {"WARP", 0});  // a warp point without an effect flag: nothing to set
  EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace chr_effect_commands_test
