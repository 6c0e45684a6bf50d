#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_bind_types.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/char_icon.h"
#include "game/game_area.h"
#include "game/pad_vibration.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "motion/effect_commands.h"
#include "motion/motion_install.h"
#include "support/capture.h"
#include "support/contact_world.h"
#include "support/recording_present.h"
#include "support/vib_table_writer.h"

namespace {

struct PresentCommandsArg {
  ScriptValue v;
  const char* text;
};
PresentCommandsArg PresentCommandsF(float f) { return PresentCommandsArg{ScriptValue{f, 0, 1}, ""}; }
PresentCommandsArg PresentCommandsI(int32_t i) { return PresentCommandsArg{ScriptValue{0.0f, i, 0}, ""}; }
PresentCommandsArg PresentCommandsS(const char* t) { return PresentCommandsArg{ScriptValue{}, t}; }

int32_t PresentCommandsRunCommand(CCharMgr* c, uint32_t op, const std::vector<PresentCommandsArg>& args, int32_t slotIndex = 0,
                   int32_t paired = -1) {
  ScriptArg a[kScriptArgSlots]{};
  int32_t i = 0;
  for (const PresentCommandsArg& x : args) {
    a[i].value = x.v;
    std::snprintf(a[i].text, sizeof a[i].text, "%s", x.text);
    ++i;
  }
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, slotIndex, paired, 0, 0, 1.0f, 1.0f, 0, &next};
  return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

struct PresentCommandsFixture {
  contact::World w;
  RecordingPresent rec;
  PresentCommandsFixture() {
    MotionInstall();
    MotionFootstepReset();
  }
};

constexpr float kPresentCommandsQuarterTurn = 1.5707963f;

// What the scene services need to sound a footstep: a ground row for the default ground kind
// (0: effect 40, sound 500), with a walking character below.
struct FootstepGround {
  FootstepGround() {
    saved = GetSceneServiceHooks();
    savedRows = BalanceRowHook();
    BalanceRowHook() = [](const char* name, float* values, int32_t capacity) {
      if (std::strcmp(name, "FOOTATARI_TYPE_00") != 0) return -1;
      const float row[3] = {0.0f, 40.0f, 500.0f};
      for (int32_t i = 0; i < 3 && i < capacity; ++i) values[i] = row[i];
      return 3;
    };
    Spawned() = 0;
  }
  ~FootstepGround() {
    GetSceneServiceHooks() = saved;
    BalanceRowHook() = savedRows;
  }
  FootstepGround(const FootstepGround&) = delete;
  FootstepGround& operator=(const FootstepGround&) = delete;
  static int32_t& Spawned() {
    static int32_t spawned = 0;  // test-only: the running fixture's count
    return spawned;
  }
  // The footstep sounds that reached the sound engine (any variant of sound 500).
  static int32_t Sounded() {
    int32_t n = 0;
    for (int32_t id : SoundTraceEngine::Numbers(kSoundCallPlaySE)) n += id >= 500 && id <= 503;
    return n;
  }
  SceneServiceHooks saved;
  BalanceRowLookup savedRows;
};

// A walking character whose footstep effects are counted.
struct WalkingBody : contact::Body {
  float ChrSpeed() const override { return 1.0f; }
  void SpawnEffect(int32_t effect, const float*) override {
    if (effect == 40) ++FootstepGround::Spawned();
  }
};

// The voices that reached the sound engine.
std::vector<SoundCall> PresentCommandsVoices() { return SoundTraceEngine::Calls(kSoundCallPlayRanged); }

}  // namespace

// ---- Sounds ------------------------------------------------------------------------------------

// PlaySE turns its offset by the facing (facing 90 degrees: offset (1, 0) lands at -y) and
// hands the options block only when a value differs from its default.
TEST(SoundCommands, PlaySEAndPlaySE2) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(1, 10, 20, 0.5f, false, false, 1.0f);
  c->m_yaw = kPresentCommandsQuarterTurn;
  PresentCommandsRunCommand(c, 0xC029, {PresentCommandsI(-1), PresentCommandsI(120), PresentCommandsF(1), PresentCommandsF(0), PresentCommandsF(2), PresentCommandsF(0.8f), PresentCommandsI(90), PresentCommandsI(3), PresentCommandsI(4), PresentCommandsI(0), PresentCommandsI(0), PresentCommandsF(1), PresentCommandsI(0)});
  ASSERT_EQ(f.rec.sounds.size(), 1u);
  const MotionSoundRequest& r = f.rec.sounds[0].request;
  EXPECT_EQ(r.id, 120);
  EXPECT_EQ(r.positioned, 1);
  EXPECT_NEAR(r.x, 10.0f, 1e-5f);
  EXPECT_NEAR(r.y, 19.0f, 1e-5f);
  EXPECT_NEAR(r.z, 3.0f, 1e-5f);
  EXPECT_EQ(r.volume, 90);
  EXPECT_EQ(r.a, 3);
  EXPECT_EQ(r.b, 4);
  EXPECT_FLOAT_EQ(r.f, 0.8f);
  EXPECT_EQ(r.voice, 0);
  EXPECT_EQ(r.d, -1);
  EXPECT_FALSE(f.rec.sounds[0].hasOptions);

  PresentCommandsRunCommand(c, 0xC02A, {PresentCommandsI(-1), PresentCommandsI(7), PresentCommandsI(80), PresentCommandsI(1), PresentCommandsI(2), PresentCommandsI(0), PresentCommandsI(0), PresentCommandsF(1), PresentCommandsI(0)});
  PresentCommandsRunCommand(c, 0xC02A, {PresentCommandsI(-1), PresentCommandsI(7), PresentCommandsI(80), PresentCommandsI(1), PresentCommandsI(2), PresentCommandsI(5), PresentCommandsI(6), PresentCommandsF(0.5f), PresentCommandsI(8)});
  ASSERT_EQ(f.rec.sounds.size(), 3u);
  EXPECT_EQ(f.rec.sounds[1].request.positioned, 0);
  EXPECT_EQ(f.rec.sounds[1].request.f, 1.0f);
  EXPECT_FALSE(f.rec.sounds[1].hasOptions);
  ASSERT_TRUE(f.rec.sounds[2].hasOptions);
  const uint32_t* o = f.rec.sounds[2].options;
  EXPECT_EQ(o[0], 5u);
  EXPECT_EQ(std::bit_cast<float>(o[1]), 1.0f);
  EXPECT_EQ(o[2], 6u);
  EXPECT_EQ(std::bit_cast<float>(o[3]), 0.5f);
  EXPECT_EQ(o[4], 0xFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<float>(o[5]), 0.5f);
  EXPECT_EQ(o[6], 8u);
  EXPECT_EQ(o[7], 0u);

  // Silent: game flag 404, a member whose record forbids effects, a filtered layered command.
  f.w.chara.game->gameFlags[404] = 1;
  PresentCommandsRunCommand(c, 0xC029, {PresentCommandsI(-1), PresentCommandsI(120)});
  f.w.chara.game->gameFlags[404] = 0;
  f.rec.noEffects.insert(c);
  PresentCommandsRunCommand(c, 0xC02A, {PresentCommandsI(-1), PresentCommandsI(7)});
  f.rec.noEffects.clear();
  static CNode layer;
  c->m_anim[1].subMotionNode = &layer;
  PresentCommandsRunCommand(c, 0xC02A, {PresentCommandsI(1), PresentCommandsI(7)});
  c->m_anim[1].subMotionNode = nullptr;
  EXPECT_EQ(f.rec.sounds.size(), 3u);
}

// Footstep sounds of another type are held back for 30 frames; effects always appear; the
// variant moves off the previous one when the type changes.
TEST(SoundCommands, FootSECooldownAndVariant) {
  PresentCommandsFixture f;
  FootstepGround ground;
  CCharMgr* a = f.w.Add<WalkingBody>(1, 0, 0);
  CCharMgr* b = f.w.Add<WalkingBody>(4, 3, 0);
  a->m_typeId = 1;
  b->m_typeId = 2;
  a->m_onGround = b->m_onGround = 1;
  hal::CrtSrand(7);
  auto sounds = [&] { return FootstepGround::Sounded(); };
  auto effects = [&] { return FootstepGround::Spawned(); };

  PresentCommandsRunCommand(a, 0xC04C, {PresentCommandsI(-1)});
  EXPECT_EQ(sounds(), 1);
  int32_t previous = GetCharaArea().motion.presentState.foot.variant;
  PresentCommandsRunCommand(b, 0xC04C, {PresentCommandsI(-1)});  // another type within the cooldown: effect only
  EXPECT_EQ(sounds(), 1);
  EXPECT_EQ(effects(), 2);
  PresentCommandsRunCommand(a, 0xC04C, {PresentCommandsI(-1)});  // same type as the last: sounds again, variant kept
  EXPECT_EQ(sounds(), 2);
  EXPECT_EQ(GetCharaArea().motion.presentState.foot.variant, previous);
  for (int32_t i = 0; i < 30; ++i) MotionFootstepTick();
  for (int32_t round = 0; round < 6; ++round) {
    CCharMgr* who = round % 2 ? a : b;
    previous = GetCharaArea().motion.presentState.foot.variant;
    PresentCommandsRunCommand(who, 0xC04C, {PresentCommandsI(-1)});
    EXPECT_NE(GetCharaArea().motion.presentState.foot.variant, previous);
    for (int32_t i = 0; i < 30; ++i) MotionFootstepTick();
  }
  EXPECT_EQ(sounds(), 8);
  // The controlled character is never held back; one in mid-air makes no step at all.
  f.rec.controlled = b;
  PresentCommandsRunCommand(a, 0xC04C, {PresentCommandsI(-1)});
  PresentCommandsRunCommand(b, 0xC04C, {PresentCommandsI(-1)});
  EXPECT_EQ(sounds(), 10);
  b->m_onGround = 0;
  PresentCommandsRunCommand(b, 0xC04C, {PresentCommandsI(-1)});
  EXPECT_EQ(sounds(), 10);
  EXPECT_EQ(effects(), 11);
}

TEST(SoundCommands, BtlVoice) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  c->m_baseHp = 50.0f;
  c->m_unseenTime = 10.0f;
  hal::CrtSrand(3);
  // One of the given voices (11 and 13; -1 is none) plays at the character, at the command's
  // volume; over a few plays each of them is picked.
  bool picked11 = false, picked13 = false;
  for (int32_t i = 0; i < 16; ++i) {
    PresentCommandsRunCommand(c, 0xC04D, {PresentCommandsI(-1), PresentCommandsI(11), PresentCommandsI(-1), PresentCommandsI(13), PresentCommandsI(70), PresentCommandsF(1.5f)});
    ASSERT_EQ(PresentCommandsVoices().size(), static_cast<size_t>(i + 1));
    const SoundCall v = PresentCommandsVoices().back();
    EXPECT_TRUE(v.args[0] == 11 || v.args[0] == 13) << v.args[0];
    EXPECT_EQ(v.step, 70.0f);
    EXPECT_EQ(v.args[3], 1) << "placed";
    EXPECT_EQ(v.request.x, c->GetPos()->x);
    EXPECT_EQ(v.request.y, c->GetPos()->y);
    picked11 |= v.args[0] == 11;
    picked13 |= v.args[0] == 13;
  }
  EXPECT_TRUE(picked11);
  EXPECT_TRUE(picked13);
  c->m_conditions.condTime[12] = 3.0f;  // condition 12 keeps it silent
  PresentCommandsRunCommand(c, 0xC04D, {PresentCommandsI(-1), PresentCommandsI(11)});
  c->m_conditions.condTime[12] = 0.0f;
  c->m_baseHp = 0.0f;  // down and gone
  c->m_unseenTime = 0.0f;
  PresentCommandsRunCommand(c, 0xC04D, {PresentCommandsI(-1), PresentCommandsI(11)});
  EXPECT_EQ(PresentCommandsVoices().size(), 16u);
  c->m_unseenTime = 1.0f;  // down but still present: speaks
  PresentCommandsRunCommand(c, 0xC04D, {PresentCommandsI(-1), PresentCommandsI(11)});
  EXPECT_EQ(PresentCommandsVoices().size(), 17u);
}

// The stops finish and pause the script; ids out of range log and stop nothing.
TEST(SoundCommands, Stops) {
  const struct {
    uint32_t op;
    int32_t id;
    const char* call;
    int32_t maximum;
    bool logs;
  } cases[] = {
      {0xC0A3, -1, "stopAllSE", 0, false}, {0xC0A3, 2999, "stopSE", 32, false},
      {0xC0A3, 3000, nullptr, 0, true},    {0xC0A3, -2, nullptr, 0, true},
      {0xC0A5, 10000, "stopVoice", 1, false}, {0xC0A5, 10001, nullptr, 0, true},
      {0xC0A5, -1, nullptr, 0, true},      {0xC0A4, 5, "stopSELabel", 0, false},
  };
  for (const auto& k : cases) {
    PresentCommandsFixture f;
    CCharMgr* c = f.w.Add(4, 0, 0);
    int32_t result = -1;
    const std::string out = CaptureStdout([&] { result = PresentCommandsRunCommand(c, k.op, {PresentCommandsI(k.id), PresentCommandsI(20)}); });
    EXPECT_EQ(result, kMotionStop);
    EXPECT_EQ(out.find("StopSE no over\n") != std::string::npos, k.logs) << k.id;
    const std::vector<RecordingPresent::Call> stops = f.rec.Stops();
    EXPECT_TRUE(f.rec.calls.empty());
    if (!k.call) {
      EXPECT_TRUE(stops.empty());
      continue;
    }
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].what, k.call);
    if (k.maximum) {
      EXPECT_EQ(stops[0].b, k.maximum);
    }
  }
}

TEST(SoundCommands, ContinuousSounds) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(1, 0, 0);
  PresentCommandsRunCommand(c, 0xC05C, {PresentCommandsI(1), PresentCommandsI(44), PresentCommandsF(1), PresentCommandsF(2), PresentCommandsF(3), PresentCommandsF(0.5f), PresentCommandsI(1), PresentCommandsI(2), PresentCommandsI(3), PresentCommandsI(4), PresentCommandsI(5), PresentCommandsI(6)});
  PresentCommandsRunCommand(c, 0xC05D, {PresentCommandsI(-1), PresentCommandsI(44), PresentCommandsF(1), PresentCommandsF(2), PresentCommandsF(3), PresentCommandsF(0.5f), PresentCommandsI(1), PresentCommandsI(2), PresentCommandsI(3), PresentCommandsI(4), PresentCommandsI(5), PresentCommandsI(6), PresentCommandsI(7), PresentCommandsI(8)});
  f.rec.soundHeld = true;
  PresentCommandsRunCommand(c, 0xC05C, {PresentCommandsI(-1), PresentCommandsI(45)});
  ASSERT_EQ(f.rec.seContinues.size(), 2u);
  EXPECT_EQ(f.rec.seContinues[0].slotSelector, -1);  // no layered motion
  EXPECT_EQ(f.rec.seContinues[0].extraA, -1.0f);
  EXPECT_EQ(f.rec.seContinues[0].ints[5], 6);
  EXPECT_EQ(f.rec.seContinues[1].extraA, 7.0f);
  EXPECT_EQ(f.rec.seContinues[1].extraB, 8.0f);
}

// ---- Presentation ------------------------------------------------------------------------------

TEST(PresentCommands, ScreenEffects) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  GameScene* scene = f.w.scene;
  PresentCommandsRunCommand(c, 0xC02E, {PresentCommandsF(4.0f), PresentCommandsF(2.0f), PresentCommandsI(30)});
  EXPECT_EQ(scene->camera.shake[0], 30.0f);
  EXPECT_EQ(scene->camera.shake[1], 2.0f);
  EXPECT_EQ(scene->camera.shake[2], 1.0f);
  PresentCommandsRunCommand(c, 0xC031, {PresentCommandsI(-1), PresentCommandsF(0.25f), PresentCommandsI(12)});
  EXPECT_FLOAT_EQ(scene->slowRequests.remaining[0], 12.0f);
  EXPECT_FLOAT_EQ(scene->slowRequests.scale[0], 0.25f);
  PresentCommandsRunCommand(c, 0xC032, {PresentCommandsI(-1), PresentCommandsI(9)});
  EXPECT_EQ(c->m_anim[0].set.hitStopTime, 9);
  PresentCommandsRunCommand(c, 0xC033, {PresentCommandsI(-1), PresentCommandsF(0.3f), PresentCommandsI(20), PresentCommandsF(2.0f)});
  PresentCommandsRunCommand(c, 0xC09D, {PresentCommandsI(-1), PresentCommandsF(0.4f), PresentCommandsI(15), PresentCommandsF(1.0f), PresentCommandsF(5), PresentCommandsF(6), PresentCommandsF(7)});
  ASSERT_EQ(f.rec.zooms.size(), 2u);
  EXPECT_EQ(f.rec.zooms[0].owner, c);
  EXPECT_EQ(f.rec.zooms[0].frames, 20);
  EXPECT_EQ(f.rec.zooms[0].amount, 0.3f);
  EXPECT_EQ(f.rec.zooms[0].value3, 2.0f);
  EXPECT_EQ(f.rec.zooms[0].tail[2], 0.0f);
  EXPECT_EQ(f.rec.zooms[1].tail[0], 5.0f);
  EXPECT_EQ(f.rec.zooms[1].tail[2], 7.0f);

  // Blur: frames 0 run for 1, negative for 0; the first target set is left while a blur runs.
  const struct {
    int32_t frames;
    int32_t expect;
  } blurs[] = {{0, 1}, {-5, 0}, {7, 7}};
  for (const auto& k : blurs) {
    PresentCommandsRunCommand(c, 0xC034, {PresentCommandsI(-1), PresentCommandsI(2), PresentCommandsF(0.5f), PresentCommandsI(k.frames)});
    EXPECT_EQ(scene->context->blurOverlay.framesTotal, k.expect);
    EXPECT_EQ(scene->context->blurOverlay.framesLeft, static_cast<float>(k.expect));
    EXPECT_EQ(scene->context->blurOverlay.type, 2);
    EXPECT_EQ(scene->context->blurOverlay.targetStrength, 0.5f);
  }
  BlurOverlay& blur = scene->context->blurOverlay;
  EXPECT_EQ(blur.tint[0], 0.999998f);
  // A running overlay keeps its tint; only the target moves.
  blur.tint[0] = 0.5f;
  blur.strength = 0.3f;
  PresentCommandsRunCommand(c, 0xC034, {PresentCommandsI(-1), PresentCommandsI(1), PresentCommandsF(1.0f), PresentCommandsI(4)});
  EXPECT_EQ(blur.tint[0], 0.5f);
  EXPECT_EQ(blur.targetTint[2], 0.999998f);
}

TEST(PresentCommands, EmotionShadowSpecular) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  const struct {
    int32_t count, expect;
  } counts[] = {{0, 1}, {1, 1}, {3, 3}};
  // Emotion 6 over the character in the scene's icon pool; a repeat refreshes its play count.
  CharIconPool& pool = f.w.scene->charIcons;
  auto iconOf = [&]() -> const CharIcon* {
    for (const CharIcon& i : pool.slots)
      if (i.state != 0 && i.owner == c && i.kind == 6) return &i;
    return nullptr;
  };
  for (const auto& k : counts) {
    PresentCommandsRunCommand(c, 0xC02F, {PresentCommandsF(0.1f), PresentCommandsF(0.2f), PresentCommandsI(6), PresentCommandsI(99), PresentCommandsF(0.4f), PresentCommandsI(k.count), PresentCommandsF(0.6f)});
    const CharIcon* icon = iconOf();
    ASSERT_NE(icon, nullptr) << k.count;
    EXPECT_EQ(icon->playLimit, k.expect) << k.count;
  }
  int32_t shown = 0;
  for (const CharIcon& i : pool.slots) shown += i.state != 0;
  EXPECT_EQ(shown, 1);
  const CharIcon* icon = iconOf();
  EXPECT_EQ(icon->offset[0], 0.1f);
  EXPECT_EQ(icon->offset[2], 0.2f);
  EXPECT_EQ(icon->effectScale, 0.6f);
  EXPECT_EQ(icon->overlay, 0);
  EXPECT_EQ(icon->facingMode, 0);

  c->m_shadowSize = 0.65f;
  PresentCommandsRunCommand(c, 0xC01F, {});  // pop without push: unchanged
  EXPECT_EQ(c->m_shadowSize, 0.65f);
  PresentCommandsRunCommand(c, 0xC01E, {});
  EXPECT_EQ(c->m_shadowSize, 0.0f);
  PresentCommandsRunCommand(c, 0xC01F, {});
  EXPECT_EQ(c->m_shadowSize, 0.65f);
  CCharMgr* p = f.w.Add(1, 3, 0);
  p->m_shadowSize = 0.5f;
  PresentCommandsRunCommand(p, 0xC01E, {});
  EXPECT_EQ(p->m_shadowSize, 0.5f);

  PresentCommandsRunCommand(c, 0xC022, {PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1)});
  EXPECT_EQ(c->m_specular.colorA.x, 0.75f);
  EXPECT_EQ(c->m_specular.colorA.w, 1.0f);
  EXPECT_EQ(c->m_specular.colorB.z, 0.75f);
  EXPECT_EQ(c->m_specular.params[2], 1.0f);
}

// The hide record remembers a node's former state until it is restored; it holds eight nodes.
TEST(PresentCommands, NodeHideRecord) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  CNode* root = c->m_model;
  std::vector<CNode*> nodes;
  for (int32_t i = 0; i < 9; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "part%d", i);
    nodes.push_back(root->AddChild(name));
  }
  CNode* child = nodes[0]->AddChild("tip");
  PresentCommandsRunCommand(c, 0xC053, {PresentCommandsS("part0"), PresentCommandsI(1)});
  EXPECT_TRUE(nodes[0]->m_flags & 0x20u);
  EXPECT_TRUE(child->m_flags & 0x20u);
  EXPECT_EQ(c->m_nodeHides[7].node == nodes[0] || c->m_nodeHides[0].node == nodes[0], true);
  PresentCommandsRunCommand(c, 0xC053, {PresentCommandsS("part0"), PresentCommandsI(0)});
  EXPECT_FALSE(nodes[0]->m_flags & 0x20u);
  EXPECT_FALSE(child->m_flags & 0x20u);
  for (const auto& e : c->m_nodeHides) EXPECT_EQ(e.node, nullptr);

  for (int32_t i = 0; i < 9; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "@part%d", i);
    PresentCommandsRunCommand(c, 0xC053, {PresentCommandsS(name), PresentCommandsI(1)});
  }
  EXPECT_TRUE(nodes[8]->m_flags & 0x20u);
  int32_t recorded = 0;
  for (const auto& e : c->m_nodeHides) {
    EXPECT_NE(e.node, nodes[8]);
    recorded += e.node != nullptr;
  }
  EXPECT_EQ(recorded, 8);
  // Slot 1 and sub slots do nothing.
  PresentCommandsRunCommand(c, 0xC053, {PresentCommandsS("part1"), PresentCommandsI(0)}, 1);
  EXPECT_TRUE(nodes[1]->m_flags & 0x20u);
}

TEST(PresentCommands, LightsAndColour) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  CharLightRecord lights[2]{};
  lights[0].key = 3;
  lights[1].key = 8;
  c->m_nodeLists.lights = lights;
  c->m_nodeLists.lightCount = 2;
  PresentCommandsRunCommand(c, 0xC070, {PresentCommandsI(8), PresentCommandsI(255), PresentCommandsI(0), PresentCommandsI(0)});
  EXPECT_EQ(lights[1].colour[0], 255);
  EXPECT_FLOAT_EQ(lights[1].colourF[0], 0.5f);
  EXPECT_EQ(lights[1].colourF[1], 0.0f);
  EXPECT_EQ(lights[1].one, 1.0f);
  PresentCommandsRunCommand(c, 0xC06E, {PresentCommandsI(3), PresentCommandsI(1), PresentCommandsI(42)});
  PresentCommandsRunCommand(c, 0xC06F, {PresentCommandsI(3), PresentCommandsF(2), PresentCommandsF(0.5f), PresentCommandsF(4)});
  PresentCommandsRunCommand(c, 0xC072, {PresentCommandsI(3), PresentCommandsF(6), PresentCommandsF(1), PresentCommandsF(8)});
  PresentCommandsRunCommand(c, 0xC071, {PresentCommandsI(99), PresentCommandsF(9), PresentCommandsF(9), PresentCommandsF(9)});  // no such key
  EXPECT_EQ(lights[0].enabled, 1);
  EXPECT_EQ(lights[0].value, 42);
  EXPECT_EQ(lights[0].base[0], 2.0f);
  EXPECT_EQ(lights[0].frequency[0], 4.0f);
  EXPECT_EQ(lights[0].base[2], 6.0f);
  EXPECT_EQ(lights[0].frequency3, 8.0f);
  EXPECT_EQ(lights[0].base[1], 0.0f);
  c->m_nodeLists.lights = nullptr;
  c->m_nodeLists.lightCount = 0;

  // Colour envelope 10 / 20 / 10: the peak at 10, held until 30, back by 40, then the end colour.
  for (int32_t full = 0; full < 2; ++full) {
    c->m_colorTint.fullRange = full;
    PresentCommandsRunCommand(c, 0xC06C, {PresentCommandsF(0), PresentCommandsF(0), PresentCommandsF(0), PresentCommandsF(0), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(1), PresentCommandsF(10), PresentCommandsF(20), PresentCommandsF(10)});
    const float k = full ? 1.0f : 0.75f;
    Vec4 seen[45];
    for (int32_t t = 0; t < 45; ++t) seen[t] = ColorTintStep(&c->m_colorTint, 1.0f);
    // seen[t] is the colour after the step to time t + 1.
    EXPECT_NEAR(seen[4].x, 0.5f * k, 1e-5f);
    EXPECT_FLOAT_EQ(seen[9].x, k);
    EXPECT_FLOAT_EQ(seen[29].x, k);
    EXPECT_NEAR(seen[34].x, 0.5f * k, 1e-5f);
    EXPECT_EQ(seen[9].w, full ? 1.0f : 0.0f);
    EXPECT_EQ(seen[40].x, full ? 1.0f : 0.0f);
    EXPECT_EQ(seen[40].w, full ? 1.0f : 0.0f);
    EXPECT_FALSE(c->m_colorTint.running);
  }
}

TEST(PresentCommands, ScreenFadeFilters) {
  const struct {
    bool layered;
    int32_t filter, slot;
    uint8_t slot0, slot1;
  } cases[] = {
      {false, 1, 0, 1, 1}, {true, -1, 0, 1, 1}, {true, 0, 0, 1, 0}, {true, 1, 0, 0, 0}, {true, 1, 1, 0, 1},
  };
  for (const auto& k : cases) {
    PresentCommandsFixture f;
    CCharMgr* c = f.w.Add(4, 0, 0);
    static CNode layer;
    c->m_anim[1].subMotionNode = k.layered ? &layer : nullptr;
    PresentCommandsRunCommand(c, 0xC07A, {PresentCommandsI(k.filter), PresentCommandsI(1)}, k.slot, 1 - k.slot);
    EXPECT_EQ(c->m_anim[0].set.fadeByte, k.slot0) << k.layered << k.filter << k.slot;
    EXPECT_EQ(c->m_anim[1].set.fadeByte, k.slot1) << k.layered << k.filter << k.slot;
    c->m_anim[1].subMotionNode = nullptr;
  }
}

namespace {

// The game's pad vibration manager, bound and holding one pattern (key 2).
struct BoundPadVibration {
  VibrationRecord record{};
  BoundPadVibration() {
    SysLockInit(&record.lock);
    const std::vector<uint8_t> table = vib_table::Table({{2, 1.0f, 1.0f, 0.0f, 100.0f, 0.0f}});
    EXPECT_TRUE(ParseVibrationTable(&record, table.data(), static_cast<int64_t>(table.size())));
    record.scale = 1.0f;
    record.enabled = 1;
    record.activeTag = kVibrationActiveTag;
    GetGameArea().vibration = &record;
  }
  ~BoundPadVibration() {
    ReleaseVibrationTable();
    GetGameArea().vibration = nullptr;
    SysLockDelete(&record.lock);
  }
  BoundPadVibration(const BoundPadVibration&) = delete;
  BoundPadVibration& operator=(const BoundPadVibration&) = delete;
  std::vector<const VibrationSource*> Active() const {
    std::vector<const VibrationSource*> out;
    for (const VibrationSource& s : record.sources)
      if (s.active) out.push_back(&s);
    return out;
  }
};

}  // namespace

TEST(PresentCommands, EffectStopsVibrationAndNoOps) {
  PresentCommandsFixture f;
  BoundPadVibration pad;
  CCharMgr* c = f.w.Add(1, 0, 0);
  PresentCommandsRunCommand(c, 0xC05B, {PresentCommandsI(4), PresentCommandsI(60), PresentCommandsI(5), PresentCommandsI(0), PresentCommandsI(1), PresentCommandsF(0.5f), PresentCommandsF(0.0f), PresentCommandsF(2.0f)});
  PresentCommandsRunCommand(c, 0xC075, {PresentCommandsI(-1), PresentCommandsI(4)});
  PresentCommandsRunCommand(c, 0xC096, {PresentCommandsI(-1), PresentCommandsI(4)});
  PresentCommandsRunCommand(c, 0xC0AC, {PresentCommandsI(-1), PresentCommandsI(2), PresentCommandsF(3.0f), PresentCommandsF(0.5f)});
  PresentCommandsRunCommand(c, 0xC0AD, {PresentCommandsI(-1), PresentCommandsF(10.0f)});
  EXPECT_EQ(f.rec.Count("effectContinue"), 1);
  EXPECT_EQ(f.rec.calls[0].f, 1.0f);  // scale 0 counts as 1
  EXPECT_EQ(f.rec.Count("stopCue"), 1);
  EXPECT_EQ(f.rec.Count("stopOwn"), 1);
  ASSERT_EQ(f.rec.Stops().size(), 2u);
  EXPECT_EQ(f.rec.Stops()[0].owner, nullptr);
  EXPECT_EQ(f.rec.Stops()[1].owner, c);
  // Pattern 2 plays for the character with its cross-fade and radius, then fades out over 10.
  ASSERT_EQ(pad.Active().size(), 1u);
  const VibrationSource& shake = *pad.Active()[0];
  EXPECT_EQ(shake.owner, c);
  ASSERT_NE(shake.current.pattern, nullptr);
  EXPECT_EQ(shake.current.pattern->key, 2);
  EXPECT_FLOAT_EQ(shake.current.radius, 3.0f);
  EXPECT_FLOAT_EQ(shake.crossLength, 0.5f);
  EXPECT_FLOAT_EQ(shake.fadeLength, 10.0f);
  for (VibrationSource& s : pad.record.sources) s.active = 0;
  // A member whose effects are suppressed starts nothing; ErkEX, DarkAura and DBGPopup do nothing.
  f.rec.noEffects.insert(c);
  PresentCommandsRunCommand(c, 0xC05B, {PresentCommandsI(4), PresentCommandsI(60)});
  PresentCommandsRunCommand(c, 0xC0AC, {PresentCommandsI(-1), PresentCommandsI(2)});
  EXPECT_EQ(PresentCommandsRunCommand(c, 0xC051, {}), kMotionGoOn);
  EXPECT_EQ(PresentCommandsRunCommand(c, 0xC074, {PresentCommandsI(1)}), kMotionGoOn);
  EXPECT_EQ(PresentCommandsRunCommand(c, 0xC093, {PresentCommandsS("text")}), kMotionGoOn);
  EXPECT_EQ(f.rec.calls.size(), 1u);
  EXPECT_TRUE(pad.Active().empty());
  EXPECT_EQ(f.rec.Stops().size(), 2u);
  EXPECT_TRUE(f.rec.effects.empty());
}

// Slow asks the scene's slow-motion table; the installed scene tick step
// counts the footstep cooldown down.
TEST(PresentWiring, SlowReachesTheScenesTableAndTheTickCountsFootsteps) {
  PresentCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  PresentCommandsRunCommand(c, 0xC031, {PresentCommandsI(-1), PresentCommandsF(0.25f), PresentCommandsI(12)});
  const TimeScaleTable& t = f.w.scene->slowRequests;
  EXPECT_FLOAT_EQ(t.remaining[0], 12.0f);
  EXPECT_FLOAT_EQ(t.scale[0], 0.25f);

  MotionFootstepRecord& foot = GetCharaArea().motion.presentState.foot;
  foot.cooldown = 2;
  SceneTickCall(kTickFootstepCooldown, f.w.scene);
  EXPECT_EQ(foot.cooldown, 1);
  SceneTickCall(kTickFootstepCooldown, f.w.scene);
  SceneTickCall(kTickFootstepCooldown, f.w.scene);
  EXPECT_EQ(foot.cooldown, 0);
}
