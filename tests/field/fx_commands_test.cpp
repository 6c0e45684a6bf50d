// The effect commands against the recording effect API: the play requests they build, the
// group they choose, their stops, and the event's effect-file slots.
#include "field/fx_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/paths.h"
#include "script/script_area.h"
#include "support/capture.h"
#include "game/env_efx.h"
#include "support/fake_objects.h"
#include "support/fake_particles3d.h"
#include "support/script_command_args.h"

namespace fx_commands_test {
namespace {

using script_args::Arg;

constexpr int32_t kEffect = 0x805F, kEffect2 = 0x8060, kLoadEffect = 0x80B4, kReleaseEffect = 0x80B5,
                  kStopEffect = 0x80BD, kEffect2D = 0x8222, kSet3DParticle = 0x80F4, kChange3DParticleParam = 0x80F5,
                  kChange3DParticleVec = 0x80F6, kStop3DParticle = 0x80F7, kSetEnvEfxPlayState = 0x8187,
                  kSetOverlay = 0x80F8, kStopOverlay = 0x80F9;

class FxCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    InstallFxCommands(GetScriptArea().handlers);
    scene_ = std::make_unique<GameScene>();
    scene_->context = world_.game;
    world_.game->scene = scene_.get();
    SetSceneRequestContext(world_.game);
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.on = true;
    // Data sets answer 500 + effect id; loaded files 900 + the number of loads so far.
    r.answer = [](const EffectRequest& q) -> uint64_t {
      if (q.kind == kEffectRequestResolveSet) return 500u + static_cast<uint64_t>(q.effectId);
      if (q.kind == kEffectRequestLoadFile) return 900u + GetEffectArea().requests.calls.size();
      return 0;
    };
  }
  void TearDown() override {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = false;
    r.answer = nullptr;
    r.calls.clear();
    SetSceneRequestContext(nullptr);
    world_.game->scene = nullptr;
    ResetScriptArea();
  }
  // Every one of these commands finishes on its first run and lets the thread go on.
  std::string Run(int32_t opcode, const std::vector<Arg>& given, SceneObject* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    const std::string out = CaptureStdout([&] {
      GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run, nullptr, args, owner);
    });
    EXPECT_EQ(done, 1) << std::hex << opcode;
    EXPECT_EQ(run.cont, 1) << std::hex << opcode;
    text_ = args[0].text;
    return out;
  }
  std::vector<EffectRequest> Calls(int32_t kind) const {
    std::vector<EffectRequest> out;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kind) out.push_back(q);
    return out;
  }
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> out;
    for (const EffectRequest& q : GetEffectArea().requests.calls) out.push_back(q.kind);
    return out;
  }
  static EffectPublicState State(const EffectRequest& q) {
    EffectPublicState s;
    std::memcpy(&s, q.play.params, sizeof s);
    return s;
  }

  FakeObjectWorld world_;
  std::unique_ptr<GameScene> scene_;
  std::string text_;
  const uint8_t next_[4] = {};
};

TEST_F(FxCommandTest, EffectFillsTheRequestAndClampsTheScales) {
  // data set, id, x, y, z, state byte, first float, flag bits, option value, state word, scale, second scale
  Run(kEffect, {"ev_fx", 7, 1.0, 2.0, 3.0, 0x1FF, 0.5, 0, 0x3000, 44, 0.0, 0.0});
  const std::vector<EffectRequest> sets = Calls(kEffectRequestResolveSet);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_STREQ(sets[0].name, "ev_fx");
  EXPECT_EQ(sets[0].effectId, 7);
  const std::vector<EffectRequest> plays = Calls(kEffectRequestPlay);
  ASSERT_EQ(plays.size(), 1u);
  const EffectRequest& p = plays[0];
  EXPECT_EQ(p.mode, 0);
  EXPECT_EQ(p.dataHandle, 507u);
  EXPECT_EQ(p.effectId, 7);
  EXPECT_EQ(p.play.userValue, 0u);
  EXPECT_EQ(p.play.owner, nullptr);
  EXPECT_EQ(p.play.matrixA, nullptr);
  EXPECT_EQ(p.play.matrixB, nullptr);
  EXPECT_FLOAT_EQ(p.play.timeScale, 0.01f);
  const Matrix44& w = p.play.world;
  EXPECT_FLOAT_EQ(w.m[0], 0.01f);
  EXPECT_FLOAT_EQ(w.m[5], 0.01f);
  EXPECT_FLOAT_EQ(w.m[10], 0.01f);
  EXPECT_EQ(w.m[1], 0.0f);
  EXPECT_EQ(w.m[12], 1.0f);
  EXPECT_EQ(w.m[13], 2.0f);
  EXPECT_EQ(w.m[14], 3.0f);
  EXPECT_EQ(w.m[15], 1.0f);
  const EffectPublicState s = State(p);
  EXPECT_EQ(s.first, 0.5f);
  EXPECT_EQ(s.direction[2], -1.0f);
  EXPECT_EQ(s.direction[3], 1.0f);
  EXPECT_EQ(s.scale[1], 1.0f);
  EXPECT_EQ(s.words[0], 44);
  EXPECT_EQ(s.words[1], 44);
  EXPECT_EQ(s.stateByte, 0xFF);  // the low 8 bits
  EXPECT_EQ(s.layer, 0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.blend, 0);
  EXPECT_EQ(s.option, 3u);  // 0x3000 >> 12
}

TEST_F(FxCommandTest, FlagBitsGiveTheStateBytes) {
  struct Case {
    int32_t bits, option;
    uint8_t layer, mode, blend;
    uint32_t word;
  };
  const Case cases[] = {
      {0x01, 0, 1, 0, 0, 0},          {0x21, 0, 2, 0, 0, 0},      {0x61, 0, 3, 0, 0, 0},
      {0xE1, 0, 4, 0, 0, 0},          {0x80, 0, 4, 0, 0, 0},      {0x02, 0, 0, 8, 3, 0},
      {0x0A, 0, 0, 8, 3, 0},          {0x08, 0, 0, 7, 10, 0},     {0x100, 0, 0, 5, 254, 0},
      {0x102, 0, 0, 8, 254, 0},       {0x108, 0, 0, 7, 254, 0},   {0x04, 0, 0, 0, 255, 0},
      {0x10E, 0, 0, 8, 255, 0},       {0x10, 0, 0, 0, 0, 1},      {0x10, 0x2000, 0, 0, 0, 3},
      {0x00, -4096, 0, 0, 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    GetEffectArea().requests.calls.clear();
    Run(kEffect, {"ev_fx", 1, 0.0, 0.0, 0.0, 0, 0.0, c.bits, c.option, 0, 1.0, 1.0});
    const std::vector<EffectRequest> plays = Calls(kEffectRequestPlay);
    ASSERT_EQ(plays.size(), 1u);
    const EffectPublicState s = State(plays[0]);
    EXPECT_EQ(s.layer, c.layer) << std::hex << c.bits;
    EXPECT_EQ(s.mode, c.mode) << std::hex << c.bits;
    EXPECT_EQ(s.blend, c.blend) << std::hex << c.bits;
    EXPECT_EQ(s.option, c.word) << std::hex << c.bits << " " << c.option;
  }
}

TEST_F(FxCommandTest, Effect2RotatesAboutZAndShiftsItsArguments) {
  // data set, id, x, y, z, angle, state byte, first float, flags, option, word, scale, second scale
  Run(kEffect2, {"ev_fx", 3, 4.0, 5.0, 6.0, 90.0, 9, 0.25, 0x08, 0, 12, 2.0, 1.5});
  const std::vector<EffectRequest> plays = Calls(kEffectRequestPlay);
  ASSERT_EQ(plays.size(), 1u);
  const Matrix44& w = plays[0].play.world;
  EXPECT_NEAR(w.m[0], 0.0f, 1e-5f);
  EXPECT_NEAR(w.m[1], -2.0f, 1e-5f);
  EXPECT_NEAR(w.m[4], 2.0f, 1e-5f);
  EXPECT_NEAR(w.m[5], 0.0f, 1e-5f);
  EXPECT_EQ(w.m[10], 2.0f);
  EXPECT_EQ(w.m[12], 4.0f);
  EXPECT_EQ(w.m[14], 6.0f);
  EXPECT_EQ(plays[0].play.timeScale, 1.5f);
  const EffectPublicState s = State(plays[0]);
  EXPECT_EQ(s.stateByte, 9);
  EXPECT_EQ(s.first, 0.25f);
  EXPECT_EQ(s.mode, 7);
  EXPECT_EQ(s.words[1], 12);
}

TEST_F(FxCommandTest, OverFieldMenusPutEffectsInGroupOne) {
  for (int32_t type = 0; type <= 18; ++type) {
    scene_->menuType = type;
    GetEffectArea().requests.calls.clear();
    Run(kEffect, {"ev_fx", 1, 0.0, 0.0, 0.0, 0, 0.0, 0, 0, 0, 1.0, 1.0});
    Run(kEffect2D, {"ev_fx", 1, 0.0, 0.0, 0.0, 1.0, 1.0});
    Run(kStopEffect, {"ev_fx", 1, "nobody", 0});
    const bool over = type == 1 || type == 13 || (type >= 15 && type <= 17);
    for (int32_t kind : {kEffectRequestPlay, kEffectRequestPlay2D, kEffectRequestStopId}) {
      const std::vector<EffectRequest> calls = Calls(kind);
      ASSERT_EQ(calls.size(), 1u) << kind;
      EXPECT_EQ(calls[0].mode, over ? 1 : 0) << "menu " << type << " request " << kind;
    }
  }
}

TEST_F(FxCommandTest, ARefusedPartyOwnerPlaysNothing) {
  FakeObject* leader = world_.Add("PC_LEAD", 1);
  FakeObject* other = world_.Add("PC_OTHER", 2);
  other->player = 1;
  other->alpha = 0.0f;
  world_.game->objects->leader = leader;
  world_.game->gameFlags[615] = 1;
  GetGameArea().partyScene = scene_.get();
  Run(kEffect, {"ev_fx", 1, 0.0, 0.0, 0.0, 0, 0.0, 0, 0, 0, 1.0, 1.0}, other);
  EXPECT_TRUE(Calls(kEffectRequestPlay).empty());
  // Screen effects have no owner check.
  Run(kEffect2D, {"ev_fx", 1, 0.0, 0.0, 0.0, 1.0, 1.0}, other);
  EXPECT_EQ(Calls(kEffectRequestPlay2D).size(), 1u);
  world_.game->gameFlags[615] = 0;
  Run(kEffect, {"ev_fx", 1, 0.0, 0.0, 0.0, 0, 0.0, 0, 0, 0, 1.0, 1.0}, other);
  EXPECT_EQ(Calls(kEffectRequestPlay).size(), 1u);
  // "THIS" and the like resolve against the statement's character.
  EXPECT_EQ(Calls(kEffectRequestResolveSet).back().owner, Handle(other));
  GetGameArea().partyScene = nullptr;
}

TEST_F(FxCommandTest, Effect2DPassesTheScreenPointFromTheFoot) {
  Run(kEffect2D, {"ev_fx", 4, 100.0, 200.0, 180.0, 0.0, 0.5});
  const std::vector<EffectRequest> plays = Calls(kEffectRequestPlay2D);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].dataHandle, 504u);
  EXPECT_EQ(plays[0].effectId, 4);
  EXPECT_EQ(plays[0].screen[0], 100.0f);
  EXPECT_EQ(plays[0].screen[1], -880.0f);
  EXPECT_NEAR(plays[0].screen[2], 3.141594f, 1e-4f);
  EXPECT_EQ(plays[0].screen[3], 0.0f);
  EXPECT_EQ(plays[0].screen[4], 1.0f);
  EXPECT_EQ(plays[0].screen[5], 0.5f);
}

TEST_F(FxCommandTest, StopAllQueuesEveryGroupAndWaitsForIt) {
  scene_->menuType = 13;
  Run(kStopEffect, {"ev_fx", -1, "", 0});
  const std::vector<int32_t> want = {kEffectRequestStopGroup, kEffectRequestUpdate, kEffectRequestSync};
  EXPECT_EQ(Kinds(), want);
  const EffectRequest& stop = GetEffectArea().requests.calls[0];
  EXPECT_EQ(stop.mode, -1);
  EXPECT_TRUE(stop.immediate);
  const EffectRequest& update = GetEffectArea().requests.calls[1];
  EXPECT_EQ(update.mode, -1);
  EXPECT_EQ(update.timeScale, 0.0f);
}

TEST_F(FxCommandTest, StopByOwnerAndById) {
  FakeObject* a = world_.Add("NPC_A", 1);
  FakeObject* b = world_.Add("NPC_B", 2);
  Run(kStopEffect, {"ev_fx", -2, "NPC_B", 1});
  std::vector<EffectRequest> stops = Calls(kEffectRequestStopOwner);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].owner, Handle(b));
  EXPECT_TRUE(stops[0].immediate);
  EXPECT_EQ(stops[0].mode, 0);
  // Nobody of that name: nothing to stop.
  Run(kStopEffect, {"ev_fx", -2, "NPC_C", 1});
  EXPECT_EQ(Calls(kEffectRequestStopOwner).size(), 1u);

  GetEffectArea().requests.calls.clear();
  Run(kStopEffect, {"ev_fx", 33, "NPC_A", 0});
  const std::vector<EffectRequest> sets = Calls(kEffectRequestResolveSet);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].owner, Handle(a));
  EXPECT_EQ(sets[0].effectId, 33);
  stops = Calls(kEffectRequestStopId);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].dataHandle, 533u);
  EXPECT_EQ(stops[0].effectId, 33);
  EXPECT_FALSE(stops[0].immediate);
  EXPECT_EQ(stops[0].owner, nullptr);
  // Only an exact name finds the object; the stop is queued with no object all the same.
  Run(kStopEffect, {"ev_fx", 33, "this", 0});
  EXPECT_EQ(Calls(kEffectRequestResolveSet)[1].owner, nullptr);
  EXPECT_EQ(Calls(kEffectRequestStopId).size(), 2u);
}

TEST_F(FxCommandTest, LoadEffectFillsEightSlotsAndReportsTheNinth) {
  Run(kLoadEffect, {"ev_smoke.efh"});
  EXPECT_EQ(text_, "ev_smoke");  // the script's text is cut too
  std::vector<EffectRequest> loads = Calls(kEffectRequestLoadFile);
  ASSERT_EQ(loads.size(), 1u);
  const std::string want = std::string(GetPathState()->dataFolder) + "/efx_ze9/ev_smoke.efh";
  EXPECT_EQ(std::string(loads[0].path), want);
  EXPECT_STREQ(scene_->eventEffects[0].name, "ev_smoke");
  EXPECT_EQ(scene_->eventEffects[0].handle, 901u);
  for (int32_t k = 1; k < kSceneEffectFiles; ++k)
    EXPECT_EQ(Run(kLoadEffect, {k % 2 ? "ev_smoke" : "ev_rain"}), "");
  const std::string log = Run(kLoadEffect, {"ev_last"});
  EXPECT_NE(log.find("イベントエフェクト読み込み数オーバー\n"), std::string::npos) << log;
  EXPECT_EQ(Calls(kEffectRequestLoadFile).size(), 8u);

  // Both slots of a name loaded twice (and more) go; the others stay.
  GetEffectArea().requests.calls.clear();
  Run(kReleaseEffect, {"ev_smoke.efh"});
  const std::vector<EffectRequest> releases = Calls(kEffectRequestReleaseFile);
  ASSERT_EQ(releases.size(), 5u);  // slots 0, 1, 3, 5, 7
  EXPECT_EQ(releases[0].dataHandle, 901u);
  EXPECT_TRUE(releases[0].immediate);
  int32_t left = 0;
  for (const EventEffectSlot& slot : scene_->eventEffects) {
    if (slot.name[0] == '\0') {
      EXPECT_EQ(slot.handle, 0u);
      continue;
    }
    EXPECT_STREQ(slot.name, "ev_rain");
    left += 1;
  }
  EXPECT_EQ(left, 3);
  // A freed slot takes the next load.
  Run(kLoadEffect, {"ev_last"});
  EXPECT_STREQ(scene_->eventEffects[0].name, "ev_last");
}

TEST_F(FxCommandTest, WithoutASceneNothingIsLoadedOrPlayedOutOfBounds) {
  world_.game->scene = nullptr;
  Run(kLoadEffect, {"ev_smoke"});
  Run(kReleaseEffect, {"ev_smoke"});
  EXPECT_TRUE(Calls(kEffectRequestLoadFile).empty());
  EXPECT_TRUE(Calls(kEffectRequestReleaseFile).empty());
  Run(kEffect, {"ev_fx", 1, 0.0, 0.0, 0.0, 0, 0.0, 0, 0, 0, 1.0, 1.0});
  ASSERT_EQ(Calls(kEffectRequestPlay).size(), 1u);
  EXPECT_EQ(Calls(kEffectRequestPlay)[0].mode, 0);
}

TEST_F(FxCommandTest, Set3DParticleTakesTheKindsDefaultsAndKindZeroOnlyStops) {
  FakeParticles3D particles;
  Run(kSet3DParticle, {2, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 30.0, 45.0});
  ASSERT_EQ(particles.calls.size(), 1u);
  const FakeParticles3D::Call& c = particles.calls[0];
  EXPECT_EQ(c.what, "start");
  EXPECT_EQ(c.number, 2);
  EXPECT_EQ(c.params.interval, 2.0f);
  EXPECT_FLOAT_EQ(c.params.values[0], 0.1f);
  EXPECT_EQ(c.params.values[1], 1.0f);
  EXPECT_EQ(c.params.vectors[0][0], 1.0f);
  EXPECT_EQ(c.params.vectors[1][2], 6.0f);
  EXPECT_EQ(c.params.vectors[3][2], 12.0f);
  EXPECT_EQ(c.params.vectors[3][3], 0.0f);
  EXPECT_EQ(c.params.angles[0], 30.0f);  // degrees: the system converts them
  EXPECT_EQ(c.params.angles[1], 45.0f);
  EXPECT_EQ(c.params.stop, 0.0f);

  Run(kSet3DParticle, {0, 1.0, 2.0, 3.0});
  ASSERT_EQ(particles.calls.size(), 2u);
  EXPECT_EQ(particles.calls[1].what, "start");
  EXPECT_EQ(particles.calls[1].number, 0);
  // Kinds the weather does not have change nothing.
  Run(kSet3DParticle, {5, 1.0});
  Run(kSet3DParticle, {-1, 1.0});
  EXPECT_EQ(particles.calls.size(), 2u);
}

TEST_F(FxCommandTest, ParticleChangesKeepWhatTheyDoNotName) {
  FakeParticles3D particles;
  Run(kSet3DParticle, {1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 30.0, 45.0});
  Run(kChange3DParticleVec, {20, -1.0, -2.0, -3.0, -4.0, -5.0, -6.0, -7.0, -8.0, -9.0, -10.0, -11.0, -12.0});
  ASSERT_EQ(particles.calls.size(), 2u);
  const FakeParticles3D::Call& vec = particles.calls[1];
  EXPECT_EQ(vec.what, "fade");
  EXPECT_EQ(vec.number, 20);
  EXPECT_EQ(vec.params.vectors[2][1], -8.0f);
  EXPECT_FLOAT_EQ(vec.params.interval, 0.3f);
  // Handed back in degrees, so the kept angles stay where they were.
  EXPECT_NEAR(vec.params.angles[0], 30.0f, 1e-4f);
  EXPECT_NEAR(vec.params.angles[1], 45.0f, 1e-4f);
  EXPECT_NEAR(particles.kept.angles[0], 30.0f * 0.0174533f, 1e-6f);

  Run(kChange3DParticleParam, {0, 0.5, 0.25, 9.0, 10.0, 20.0});
  ASSERT_EQ(particles.calls.size(), 3u);
  const FakeParticles3D::Call& param = particles.calls[2];
  EXPECT_EQ(param.number, 0);
  EXPECT_EQ(param.params.interval, 0.5f);
  EXPECT_EQ(param.params.values[0], 0.25f);
  EXPECT_EQ(param.params.values[1], 9.0f);
  EXPECT_EQ(param.params.angles[0], 10.0f);
  EXPECT_EQ(param.params.angles[1], 20.0f);
  EXPECT_EQ(param.params.vectors[2][1], -8.0f);  // the vectors of the change before

  Run(kStop3DParticle, {40});
  ASSERT_EQ(particles.calls.size(), 4u);
  EXPECT_EQ(particles.calls[3].what, "stop");
  EXPECT_EQ(particles.calls[3].number, 40);
}

TEST_F(FxCommandTest, EnvEffectPlaySwitchFollowsItsGroup) {
  // Pooled records: the world's reset frees them.
  if (!GamePool(kPoolEnvEfx).items) CreateGamePool(kPoolEnvEfx);
  auto add = [](int32_t group, bool playing) {
    const float offset[4] = {};
    return CEnvEfx::Create(1, kEnvEfxFixed, group, playing, 60.0f, offset, 10.0f, 1.0f, 1.0f, nullptr);
  };
  CEnvEfx* a = add(4, false);
  CEnvEfx* b = add(7, true);
  CEnvEfx* c = add(4, false);
  ASSERT_TRUE(a && b && c);
  Run(kSetEnvEfxPlayState, {4, 2});
  EXPECT_EQ(a->playing, 1);
  EXPECT_EQ(b->playing, 1);
  EXPECT_EQ(c->playing, 1);
  Run(kSetEnvEfxPlayState, {7, 0});
  EXPECT_EQ(b->playing, 0);
  EXPECT_EQ(a->playing, 1);
}

TEST_F(FxCommandTest, OverlayCommandsSetTheScenesOverlay) {
  Run(kSetOverlay, {2, 30, 1, 0.5, 0.25, -6, 1, 0});
  const OverlayRecord& o = scene_->overlay;
  EXPECT_EQ(o.kind, 2);
  EXPECT_EQ(o.length, 30.0f);
  EXPECT_EQ(o.placement, 1);
  EXPECT_EQ(o.speeds[0], 0.5f);
  EXPECT_EQ(o.speeds[1], 0.25f);
  EXPECT_EQ(o.period, -6);
  EXPECT_EQ(o.noParallax, 1);
  EXPECT_EQ(o.noVerticalScroll, 0);
  EXPECT_EQ(o.state, 0);
  Run(kStopOverlay, {10});
  EXPECT_EQ(o.state, 1);
  EXPECT_EQ(o.length, 10.0f);
  world_.game->scene = nullptr;
  Run(kSetOverlay, {1, 30, 1, 0.5, 0.25, 6, 0, 0});  // no scene: nothing to set
}

}  // namespace
}  // namespace fx_commands_test
