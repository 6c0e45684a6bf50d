// The appearance commands run directly on placed characters, a field scene and the character
// lights' pool: what each stores, and the indices and references they ignore.
#include "field/appearance_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "chara/char_bind_types.h"
#include "chara/char_mgr.h"
#include "chara/color_tint.h"
#include "field/chara_lights.h"
#include "field/chr_load_commands.h"
#include "field/party_commands.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "render/kernel/vpack_set.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"

namespace appearance_commands_test {
namespace {

constexpr uint16_t kChrSpecular = 0x8063, kHagitori = 0x8064, kHagitori2 = 0x8065, kChrAlpha = 0x80AD,
                   kChrColor = 0x80AE, kPartyChrHide = 0x80BF, kSetParent = 0x80FA, kChrNodeHide = 0x80FB,
                   kChrLightState = 0x8105, kChrLightRadius = 0x8106, kChrLightColor = 0x8107,
                   kSetShadowBound = 0x811A, kResetShadowBound = 0x811B, kSetChrLightRatio = 0x8131,
                   kSetShadowOffset = 0x8151, kSetShadowOffsetChr = 0x8152, kSetTempHideState = 0x81AF,
                   kChrMonochrome = 0x8213;

using script_args::Arg;

class AppearanceCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(Game()));
    scene_ = commandScene_.scene;
    InstallAppearanceCommands(table_);
  }
  void TearDown() override {
    ReleaseAllArrangeObjects();
    commandScene_.Close();
  }

  GameContext* Game() { return world_.game; }
  FieldScene* Field() { return SceneField(scene_); }

  CCharMgr* Place(const char* name, int32_t kind = 2) {
    auto* c = new CCharMgr();
    AddArrangeObject(c);
    std::snprintf(c->m_name, sizeof c->m_name, "%s", name);
    c->m_kind = kind;
    c->m_registered = 1;
    return c;
  }

  void RunFinished(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptFuncContext context{};
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, nullptr), next);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
};

// ---- Alpha, colour, specular, monochrome ---------------------------------------------------------

TEST_F(AppearanceCommandsTest, ChrAlphaSetsAtOnceOrStepsOverTheFrames) {
  struct Case {
    const char* what;
    float from, alpha;
    int32_t frames;
    float current, step;
  } const cases[] = {
      {"no frames: at once", 1.0f, 0.5f, 0, 0.5f, 0.0f},
      {"30 frames: 1/60 a frame", 1.0f, 0.5f, 30, 1.0f, -0.5f / 30.0f},
      {"upward", 0.0f, 1.0f, 4, 0.0f, 0.25f},
      {"a difference below 0.001 is taken at once", 0.5f, 0.5005f, 30, 0.5005f, 0.0f},
      {"negative frames: at once", 1.0f, 0.25f, -5, 0.25f, 0.0f},
  };
  CCharMgr* c = Place("K");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->m_scriptAlpha = CCharMgr::ScriptAlpha{k.from, k.from, 0.0f};
    RunFinished(kChrAlpha, {"K", static_cast<double>(k.alpha), k.frames});
    EXPECT_FLOAT_EQ(c->m_scriptAlpha.target, k.alpha);
    EXPECT_FLOAT_EQ(c->m_scriptAlpha.current, k.current);
    EXPECT_FLOAT_EQ(c->m_scriptAlpha.step, k.step);
  }
}

// The character's step then carries the alpha to the target and stops there.
TEST_F(AppearanceCommandsTest, TheCharactersStepMovesTheAlphaByItsStepAndStopsAtTheTarget) {
  CCharMgr* c = Place("K");
  RunFinished(kChrAlpha, {"K", 0.5, 30});
  StepScriptAppearance(c, 1.0f);
  EXPECT_FLOAT_EQ(c->m_scriptAlpha.current, 1.0f - 1.0f / 60.0f);
  for (int32_t frame = 1; frame < 15; ++frame) StepScriptAppearance(c, 1.0f);
  EXPECT_NEAR(c->m_scriptAlpha.current, 0.75f, 1e-5f);
  for (int32_t frame = 15; frame < 31; ++frame) StepScriptAppearance(c, 1.0f);
  EXPECT_EQ(c->m_scriptAlpha.current, 0.5f);
  EXPECT_EQ(c->m_scriptAlpha.step, 0.0f);
  // It is part of the opacity the character is drawn with: a fully shown character at half the
  // script's alpha is drawn at half, and its own fade halves that again.
  c->m_opacity.appearFade = 1.0f;
  c->m_opacity.upTime = 10.0f;
  c->m_fadeAlpha = 1.0f;
  EXPECT_FLOAT_EQ(c->GetFadeAlpha(), 0.5f);
  c->m_fadeAlpha = 0.5f;
  EXPECT_FLOAT_EQ(c->GetFadeAlpha(), 0.25f);
}

// Colour 1 and colour 2 get alpha 1.0 and are stored at 0.75 unless the record is full-range;
// the three parameters are whole numbers stored as floats.
TEST_F(AppearanceCommandsTest, ColourAndSpecularTakeThreeQuartersUnlessFullRange) {
  CCharMgr* c = Place("K");
  for (uint16_t op : {kChrColor, kChrSpecular}) {
    for (int32_t full : {0, 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << op << " full " << full);
      CCharMgr::SpecularRecord& r = op == kChrColor ? c->m_colourRecord : c->m_specular;
      r = CCharMgr::SpecularRecord{};
      r.full = full;
      r.word = 9;
      RunFinished(op, {"K", 1.0, 0.5, 0.0, 0.2, 0.4, 0.8, 3, 4, 5});
      const float k = full ? 1.0f : 0.75f;
      EXPECT_FLOAT_EQ(r.colorA.x, 1.0f * k);
      EXPECT_FLOAT_EQ(r.colorA.y, 0.5f * k);
      EXPECT_FLOAT_EQ(r.colorA.z, 0.0f);
      EXPECT_FLOAT_EQ(r.colorA.w, 1.0f);
      EXPECT_FLOAT_EQ(r.colorB.x, 0.2f * k);
      EXPECT_FLOAT_EQ(r.colorB.y, 0.4f * k);
      EXPECT_FLOAT_EQ(r.colorB.z, 0.8f * k);
      EXPECT_FLOAT_EQ(r.colorB.w, 1.0f);
      EXPECT_EQ(r.word, 0);
      EXPECT_EQ(r.params[0], 3.0f);
      EXPECT_EQ(r.params[1], 4.0f);
      EXPECT_EQ(r.params[2], 5.0f);
    }
  }
  // The other record is left alone.
  c->m_specular = c->m_colourRecord = CCharMgr::SpecularRecord{};
  RunFinished(kChrColor, {"K", 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0, 0, 0});
  EXPECT_EQ(c->m_specular.colorA.x, 0.0f);
  EXPECT_FLOAT_EQ(c->m_colourRecord.colorA.x, 0.75f);
}

// A fade given while another runs starts from where the running one stands.
TEST_F(AppearanceCommandsTest, ChrMonochromeRestartsFromTheEasedValue) {
  CCharMgr* c = Place("K");
  RunFinished(kChrMonochrome, {"K", 1.0, 10.0});
  const CCharMgr::Monochrome& m = c->m_monochrome;
  EXPECT_EQ(m.current, 0.0f) << "no fade ran: the old target";
  EXPECT_EQ(m.target, 1.0f);
  EXPECT_EQ(m.time, 10.0f);
  EXPECT_EQ(m.ease, 1);
  EXPECT_EQ(m.elapsed, 0.0f);
  c->m_monochrome.elapsed = 5.0f;
  RunFinished(kChrMonochrome, {"K", 0.0, 20.0});
  EXPECT_FLOAT_EQ(m.current, 0.5f);
  EXPECT_EQ(m.target, 0.0f);
  EXPECT_EQ(m.time, 20.0f);
  EXPECT_EQ(m.elapsed, 0.0f);
  // Driven by the character's step: half-way through, a new fade starts from the middle.
  c->m_monochrome = CCharMgr::Monochrome{};
  RunFinished(kChrMonochrome, {"K", 1.0, 10.0});
  for (int32_t frame = 0; frame < 5; ++frame) StepScriptAppearance(c, 1.0f);
  RunFinished(kChrMonochrome, {"K", 1.0, 10.0});
  EXPECT_FLOAT_EQ(m.current, 0.5f);
  for (int32_t frame = 0; frame < 10; ++frame) StepScriptAppearance(c, 1.0f);
  EXPECT_EQ(m.current, 1.0f);
  EXPECT_EQ(m.ease, 0) << "the fade has ended";
  // The cosine easing of a fade the step set up is followed too.
  c->m_monochrome = CCharMgr::Monochrome{0.0f, 1.0f, 10.0f, 5.0f, 2};
  RunFinished(kChrMonochrome, {"K", 0.0, 1.0});
  EXPECT_NEAR(m.current, 0.5f, 1e-5f);
  EXPECT_EQ(m.ease, 1);
  // A fade of no length: the old target.
  c->m_monochrome = CCharMgr::Monochrome{0.2f, 0.7f, 0.0f, 0.0f, 1};
  RunFinished(kChrMonochrome, {"K", 0.0, 5.0});
  EXPECT_FLOAT_EQ(m.current, 0.7f);
}

// ---- Nodes and parents ---------------------------------------------------------------------------

TEST_F(AppearanceCommandsTest, ChrNodeHideSetsTheHiddenBitOnTheNodeAndOptionallyItsDrawParts) {
  CCharMgr* c = Place("K");
  CNode* model = new CNode();
  CNode* arm = model->AddChild("Arm_L");
  VPackDrawPack packs[2];
  packs[1].skip = 1;
  VPackSet set;
  set.m_drawpacks = packs;
  set.m_drawpackcount = 2;
  arm->m_vpackset = &set;
  c->m_model = model;
  struct Case {
    const char* node;
    int32_t hide, parts;
    bool nodeHidden;
    int32_t skip0, skip1;
  } const cases[] = {
      {"Arm_L", 1, 0, true, 0, 1},   {"Arm_L", 1, 1, true, 0x20, 0x21}, {"@Arm", 0, 0, false, 0x20, 0x21},
      {"@arm", 1, 0, true, 0x20, 0x21}, {"Arm_L", 0, 1, false, 0, 1},      {"Leg", 1, 1, false, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.node << " hide " << k.hide << " parts " << k.parts);
    RunFinished(kChrNodeHide, {"K", k.node, k.hide, k.parts});
    EXPECT_EQ((arm->m_flags & 0x20u) != 0, k.nodeHidden);
    EXPECT_EQ(packs[0].skip, k.skip0);
    EXPECT_EQ(packs[1].skip, k.skip1);
  }
  EXPECT_EQ(model->m_flags & 0x20u, 0u) << "the parent node is left alone";
  c->m_model = nullptr;
  arm->m_vpackset = nullptr;
  model->Release(0);
  delete model;
}

TEST_F(AppearanceCommandsTest, SetParentFollowsANodeOfTheParentOrLetsGo) {
  CCharMgr* c = Place("K");
  CCharMgr* horse = Place("HORSE");
  CNode* model = new CNode();
  CNode* saddle = model->AddChild("Null_saddle");
  horse->m_model = model;
  RunFinished(kSetParent, {"K", "HORSE", "@Null_sad"});
  EXPECT_EQ(c->m_owner, horse);
  EXPECT_EQ(c->m_ownerNode, saddle);
  for (const std::vector<Arg>& given : std::vector<std::vector<Arg>>{{"K", "HORSE", "Null_seat"}, {"K", "NOBODY", "Null_saddle"}}) {
    c->m_owner = horse;
    c->m_ownerNode = saddle;
    RunFinished(kSetParent, given);
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(c->m_ownerNode, nullptr);
  }
  // A character is never made its own ancestor: the parked test asks up the chain.
  RunFinished(kSetParent, {"K", "HORSE", "Null_saddle"});
  ASSERT_EQ(c->m_owner, horse);
  c->m_model = model;
  RunFinished(kSetParent, {"HORSE", "K", "Null_saddle"});
  EXPECT_EQ(horse->m_owner, nullptr) << "K already rides HORSE";
  EXPECT_EQ(horse->m_ownerNode, nullptr);
  EXPECT_FALSE(horse->IsParked());
  RunFinished(kSetParent, {"K", "K", "Null_saddle"});
  EXPECT_EQ(c->m_owner, nullptr);
  EXPECT_FALSE(c->IsParked());
  c->m_model = nullptr;
  horse->m_model = nullptr;
  model->Release(0);
  delete model;
}

// ---- Lights --------------------------------------------------------------------------------------

class AppearanceLightsTest : public AppearanceCommandsTest {
 protected:
  void SetUp() override {
    AppearanceCommandsTest::SetUp();
    chr_ = Place("K");
    chr_->m_nodeLists.lights = lights_;
    chr_->m_nodeLists.lightCount = 2;
  }
  void TearDown() override {
    chr_->m_nodeLists.lights = nullptr;
    chr_->m_nodeLists.lightCount = 0;
    AppearanceCommandsTest::TearDown();
  }
  CCharMgr* chr_ = nullptr;
  CharLightRecord lights_[2] = {};
};

TEST_F(AppearanceLightsTest, ChrLightColorSplitsTheColourIntoBytesAndHalfRangeFloats) {
  RunFinished(kChrLightColor, {"K", 1, 0xFF8000, 0.9, 0.1, 2.0});
  const CharLightRecord& l = lights_[1];
  EXPECT_EQ(l.colour[0], 255);
  EXPECT_EQ(l.colour[1], 128);
  EXPECT_EQ(l.colour[2], 0);
  EXPECT_FLOAT_EQ(l.colourF[0], 0.5f);
  EXPECT_FLOAT_EQ(l.colourF[1], 0.2509804f);
  EXPECT_EQ(l.colourF[2], 0.0f);
  EXPECT_EQ(l.one, 1.0f);
  EXPECT_FLOAT_EQ(l.base[2], 0.9f);
  EXPECT_FLOAT_EQ(l.amplitude[2], 0.1f);
  EXPECT_FLOAT_EQ(l.frequency3, 2.0f);
  EXPECT_EQ(lights_[0].colour[0], 0) << "only the light named";
}

TEST_F(AppearanceLightsTest, StateAndRadiusGoToTheNamedLight) {
  RunFinished(kChrLightState, {"K", 0, 0, 7});
  EXPECT_EQ(lights_[0].enabled, 0);
  EXPECT_EQ(lights_[0].value, 7);
  RunFinished(kChrLightRadius, {"K", 0, 4.0, 0.5, 3.0, 1.0, 0.25, 6.0});
  EXPECT_FLOAT_EQ(lights_[0].base[0], 4.0f);
  EXPECT_FLOAT_EQ(lights_[0].amplitude[0], 0.5f);
  EXPECT_FLOAT_EQ(lights_[0].frequency[0], 3.0f);
  EXPECT_FLOAT_EQ(lights_[0].base[1], 1.0f);
  EXPECT_FLOAT_EQ(lights_[0].amplitude[1], 0.25f);
  EXPECT_FLOAT_EQ(lights_[0].frequency[1], 6.0f);
}

// Indices outside the character's list, below 0 too, leave every light as it was.
TEST_F(AppearanceLightsTest, LightIndicesOutsideTheListAreIgnored) {
  for (int32_t index : {-1, 2, -100000}) {
    SCOPED_TRACE(index);
    RunFinished(kChrLightState, {"K", index, 0, 7});
    RunFinished(kChrLightRadius, {"K", index, 4.0, 0.5, 3.0, 1.0, 0.25, 6.0});
    RunFinished(kChrLightColor, {"K", index, 0xFFFFFF, 1.0, 1.0, 1.0});
  }
  for (const CharLightRecord& l : lights_) {
    EXPECT_EQ(l.enabled, 0);
    EXPECT_EQ(l.value, 0);
    EXPECT_EQ(l.base[0], 0.0f);
    EXPECT_EQ(l.colour[0], 0);
  }
  chr_->m_nodeLists.lights = nullptr;
  RunFinished(kChrLightColor, {"K", 0, 0xFFFFFF, 1.0, 1.0, 1.0});
}

TEST_F(AppearanceCommandsTest, SetChrLightRatioSetsOrFadesTheNamedLight) {
  const Matrix44 owner = IdentityMatrix;
  CCharaLight* lamp = AddCharaLight("lamp", &owner, Vec4{}, Vec4{1, 1, 1, 1}, 1.0f, 1.0f, 5.0f);
  ASSERT_NE(lamp, nullptr);
  RunFinished(kSetChrLightRatio, {"lamp", 0.25, 0.0});
  EXPECT_EQ(lamp->intensity, 0.25f);
  RunFinished(kSetChrLightRatio, {"lamp", 1.0, 30.0});
  EXPECT_EQ(lamp->intensity, 0.25f);
  EXPECT_EQ(lamp->fadeTarget, 1.0f);
  EXPECT_EQ(lamp->fadeTime, 30.0f);
  RunFinished(kSetChrLightRatio, {"nothing", 1.0, 30.0});
}

// ---- Shadows -------------------------------------------------------------------------------------

TEST_F(AppearanceCommandsTest, ShadowBoundsDeriveTheirRadiusAndResetFromTheMap) {
  RunFinished(kSetShadowBound, {10.0, 16.0});
  EXPECT_EQ(Field()->shadowWork[0], 10.0f);
  EXPECT_EQ(Field()->shadowWork[1], 16.0f);
  EXPECT_FLOAT_EQ(Field()->shadowWork[2], 2.0f);
  // A negative second bound gives a radius of 0, not a NaN the shadow pass would spread.
  RunFinished(kSetShadowBound, {10.0, -4.0});
  EXPECT_EQ(Field()->shadowWork[2], 0.0f);
  Field()->map.shadowBounds[0] = 30.0f;
  Field()->map.shadowBounds[1] = 36.0f;
  RunFinished(kResetShadowBound, {});
  EXPECT_EQ(Field()->shadowWork[0], 30.0f);
  EXPECT_EQ(Field()->shadowWork[1], 36.0f);
  EXPECT_FLOAT_EQ(Field()->shadowWork[2], 3.0f);
}

TEST_F(AppearanceCommandsTest, ShadowOffsetsOfTheSceneAndOfCharacters) {
  RunFinished(kSetShadowOffset, {0.3});
  EXPECT_FLOAT_EQ(Field()->shadowOffset, 0.3f);
  CCharMgr* a = Place("A");
  CCharMgr* b = Place("B");
  RunFinished(kSetShadowOffsetChr, {"B", 0.5});
  EXPECT_EQ(a->m_scriptShadowOffset, 0.0f);
  EXPECT_EQ(b->m_scriptShadowOffset, 0.5f);
}

// ---- Hiding --------------------------------------------------------------------------------------

TEST_F(AppearanceCommandsTest, SetTempHideStateTakesANameOrAKindMask) {
  CCharMgr* party = Place("PC", 1);
  CCharMgr* npc = Place("NPC", 2);
  CCharMgr* monster = Place("MON", 4);
  CCharMgr* plain = Place("BOX", 0x100);  // a kind without a low byte
  RunFinished(kSetTempHideState, {"6", 1});
  EXPECT_EQ(party->m_tempHide, 0);
  EXPECT_EQ(npc->m_tempHide, 1);
  EXPECT_EQ(monster->m_tempHide, 1);
  EXPECT_EQ(plain->m_tempHide, 0);
  RunFinished(kSetTempHideState, {"MON", 0});
  EXPECT_EQ(monster->m_tempHide, 0);
  EXPECT_EQ(npc->m_tempHide, 1);
  RunFinished(kSetTempHideState, {"1", 5});
  EXPECT_EQ(party->m_tempHide, 1) << "any non-zero hide is stored as 1";
}

TEST_F(AppearanceCommandsTest, PartyChrHideMarksTheMemberAndPassesControlOnFromTheLeader) {
  AtodeRecord record;
  AtodeInit(&record, nullptr, nullptr);
  SetAtodeRecord(&record);
  CCharMgr* leader = Place("LEAD", 1);
  CCharMgr* second = Place("SECOND", 1);
  ObjectChannel& ch = *Game()->objects;
  ch.partySlots[3].character = leader;
  ch.partySlots[5].character = second;
  scene_->save.partyOrder = PartyOrder{{3, 5, -1, -1}};
  ch.leader = leader;
  auto switchRequests = [&record] {
    int32_t n = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t e = 0; e < kAtodeEntries; ++e)
        if (record.types[g][e] == static_cast<uint32_t>(kSceneRequestSwitchChr) && record.objects[g][e] == reinterpret_cast<void*>(2))
          ++n;
    return n;
  };
  RunFinished(kPartyChrHide, {"PLAYER2"});
  EXPECT_EQ(Field()->memberHidden[5], 1);
  EXPECT_EQ(switchRequests(), 0);
  RunFinished(kPartyChrHide, {"LEADER"});
  EXPECT_EQ(Field()->memberHidden[3], 1);
  EXPECT_EQ(switchRequests(), 1);
  RunFinished(kPartyChrHide, {"PLAYER4"});  // an empty place
  for (int32_t s = 0; s < kPartySlotCount; ++s) EXPECT_EQ(Field()->memberHidden[s], s == 3 || s == 5 ? 1 : 0) << s;
  SetAtodeRecord(nullptr);
}

TEST_F(AppearanceCommandsTest, TheTwoSpareCommandsAndMissingCharactersFinishWithoutEffect) {
  RunFinished(kHagitori, {});
  RunFinished(kHagitori2, {});
  for (uint16_t op : {kChrAlpha, kChrColor, kChrSpecular, kChrMonochrome, kChrNodeHide, kSetParent, kChrLightState,
                      kChrLightRadius, kChrLightColor, kSetShadowOffsetChr}) {
    SCOPED_TRACE(op);
    RunFinished(op, {"NOBODY", 1, 1, 1});
  }
}

// ---- Disguises and the automatic characters' hiding -------------------------------------------

TEST_F(AppearanceCommandsTest, NpcArgTempHideStateHidesLoadedCharactersAndMarksTheRest) {
  CCharMgr* loaded = Place("TOWN_A");
  loaded->m_hasModel = 1;
  CCharMgr* waiting = Place("TOWN_B");
  ChrLoadArea& area = GetChrLoadArea();
  area.autoChrs[0] = AutoChrRecord{loaded, 7, 0, 0};
  area.autoChrs[1] = AutoChrRecord{waiting, 7, 0, 0};
  area.autoChrs[2] = AutoChrRecord{nullptr, 9, 0, 0};
  area.autoChrCount = 3;
  RunFinished(0x821F, {9, 1});  // one id: only its record
  EXPECT_EQ(area.autoChrs[2].hide, 1);
  EXPECT_EQ(area.autoChrs[0].hide, 0);
  RunFinished(0x821F, {-1, 1});
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(area.autoChrs[i].hide, 1) << i;
  EXPECT_EQ(loaded->m_tempHide, 1);
  EXPECT_EQ(waiting->m_tempHide, 0);  // not loaded: it takes the state when it appears
  RunFinished(0x821F, {7, 0});
  EXPECT_EQ(loaded->m_tempHide, 0);
  EXPECT_EQ(area.autoChrs[2].hide, 1);
}

struct DisguiseCalls {
  static DisguiseCalls*& Current() {
    static DisguiseCalls* calls = nullptr;
    return calls;
  }
  int32_t updates = 0;
  std::vector<int32_t> modes;
};

class PlayerLike : public CCharMgr {
 public:
  int32_t IsPlayerClass() override { return 1; }
};

TEST_F(AppearanceCommandsTest, DisguisesReadTheGlobalValueOnlyForSelectorZeroAndRecheckTheParty) {
  DisguiseCalls calls;
  DisguiseCalls::Current() = &calls;
  GetPartyCommandHooks().updatePartyChrs = [](GameScene*, int32_t, int32_t) { ++DisguiseCalls::Current()->updates; };
  GetDisguiseHooks().globalValue = [](float* out) {
    *out = 2.5f;
    return true;
  };
  GetDisguiseHooks().setDisguiseMode = [](GameScene*, CCharMgr*, bool on, int32_t) {
    DisguiseCalls::Current()->modes.push_back(on ? 1 : 0);
  };
  RunFinished(0x81BB, {0, 0});
  EXPECT_EQ(scene_->disguiseValue, 2.5f);
  RunFinished(0x81BB, {3, 0});
  EXPECT_EQ(scene_->disguiseValue, 0.0f);
  GetDisguiseHooks().globalValue = [](float*) { return false; };  // an empty table
  scene_->disguiseValue = 9.0f;
  RunFinished(0x81BB, {0, 0});
  EXPECT_EQ(scene_->disguiseValue, 0.0f);
  EXPECT_EQ(calls.updates, 3);
  // Only a player character changes its disguise.
  auto* hero = new PlayerLike();
  AddArrangeObject(hero);
  std::snprintf(hero->m_name, sizeof hero->m_name, "%s", "HERO");
  hero->m_kind = 1;
  hero->m_registered = 1;
  CCharMgr* townsman = Place("TOWNSMAN");
  RunFinished(0x81D2, {"HERO", 1, 0});
  RunFinished(0x81D2, {"TOWNSMAN", 1, 0});
  EXPECT_EQ(hero->m_disguiseChange, 1);
  EXPECT_EQ(townsman->m_disguiseChange, 0);
  EXPECT_EQ(calls.modes, std::vector<int32_t>{1});
  EXPECT_EQ(calls.updates, 4);
  DisguiseCalls::Current() = nullptr;
}

}  // namespace
}  // namespace appearance_commands_test
