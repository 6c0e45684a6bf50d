// The game's effect hooks and effect events: neutral answers without a scene, the layer rule,
// the references a departing object leaves, voice-line sound ids, the distance rules of sounds
// and vibration, the shading uploads, and the pulls, one-shot sounds and lights of events.
#include "fieldobj/effect_game_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "field/map_lights.h"
#include "game/context_services.h"
#include "game/env_efx.h"
#include "game/game_area.h"
#include "libmisc/heap.h"
#include "monster/fire_bullet.h"
#include "sound/sound_area.h"
#include "sound/sound_files.h"
#include "support/fake_light_field.h"
#include "support/player_world.h"
#include "support/sound_trace.h"

namespace {

EffectInstance MakeInstance(Vec4 at, uint8_t side = 0, uint32_t flags = 0) {
  EffectInstance i{};
  i.drawMatrix = IdentityMatrix;
  i.drawMatrix.m[12] = at.x;
  i.drawMatrix.m[13] = at.y;
  i.drawMatrix.m[14] = at.z;
  i.params[152] = side;
  std::memcpy(i.params + 44, &flags, sizeof flags);
  return i;
}

void SetReference(EffectInstance* i, int32_t slot, void* object) {
  std::memcpy(i->params + kReferenceOffsets[slot], &object, sizeof object);
}

class EffectGameHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEffectArea();
    InstallEffectGameHooks();
    CreateGamePool(kPoolArgBs);
    CreateGamePool(kPoolFireBullet);
    world_ = std::make_unique<playerworld::World>();
    world_->scene()->timeScale = 1.0f;
    leader_ = world_->AddLeader(Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  }
  void TearDown() override {
    ReleaseAllArrangeObjects();
    world_.reset();
    GetEnvEfxHooks() = EnvEfxHooks{};
    GetEffectGameServices() = EffectGameServices{};
    GetSoundArea().filePlaying = nullptr;
    ResetEffectArea();
    ResetGameArea();
  }
  // A character of a kind in the object list, alive, at a position.
  CCharMgr* AddCharacter(int32_t kind, Vec4 at, int16_t weight = 0) {
    auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    c->m_kind = kind;
    c->m_baseHp = 100.0f;
    c->m_blastWeight = weight;
    *c->GetPos() = at;
    return c;
  }

  std::unique_ptr<playerworld::World> world_;
  CCharMgr* leader_ = nullptr;
};

TEST_F(EffectGameHooksTest, WithoutARunningSceneEveryHookAnswersItsNeutralValue) {
  const EffectHooks& h = GetEffectHooks();
  GameContext* saved = GetCharaArea().game;
  GetCharaArea().game = nullptr;
  EffectInstance a = MakeInstance({}, 0, kLayerNoLeaderShade), b = MakeInstance({});
  uint8_t block[kEffectParamBytes] = {};
  SetReference(&a, 0, &b);
  ElementSoundSlot slot{};
  std::strcpy(slot.name, "se_x");
  float va = 0.5f, vb = 0.5f;
  Vec4 n{};
  SoundTraceEngine sound;
  EXPECT_EQ(h.sameLayer(&a, &b), 1);
  EXPECT_EQ(h.waterState(&a, 1, 7), 7);
  EXPECT_EQ(h.detachRef(&a, &b, a.params), 0u);
  void* held = nullptr;
  std::memcpy(&held, a.params + kReferenceOffsets[0], sizeof held);
  EXPECT_EQ(held, &b);  // untouched
  EXPECT_EQ(h.groundNormal(&a, &n), 0);
  EXPECT_EQ(h.resolveName(0, block, 5, 0), 0u);
  EXPECT_EQ(h.vibrationFalloff(&a, 0, 10.0f, 0, 1.0f, &va, &vb), 0);
  EXPECT_EQ(va, 0.5f);
  h.playSE3D(&a, &slot, 100.0f, 1.0f, -1.0f, 1.0f, 0, nullptr);
  h.playSE(&a, 1, 12, 0, 0);
  h.loadSE(&slot, 0);
  EXPECT_EQ(SoundCallCount(), 0);
  GetCharaArea().game = saved;
}

TEST_F(EffectGameHooksTest, TwoObjectsShareALayerOnlyWhenBothLayerBitsAgree) {
  struct Case {
    uint32_t a, b;
    int32_t same;
  };
  const Case cases[] = {
      {0, 0, 1},
      {kLayerNoLeaderShade, 0, 0},
      {kLayerLeaderLight, 0, 0},
      {kLayerLeaderLight | kLayerNoLeaderShade, kLayerLeaderLight | kLayerNoLeaderShade, 1},
      {0x8u | 0x100u, 0x10000000u, 1},  // other bits do not matter
  };
  for (const Case& c : cases) {
    EffectInstance a = MakeInstance({}, 0, c.a), b = MakeInstance({}, 0, c.b);
    EXPECT_EQ(GetEffectHooks().sameLayer(&a, &b), c.same) << std::hex << c.a << " " << c.b;
  }
  // The element's flag word counts as the instance's own.
  EffectElement e{};
  e.flagWord = kLayerNoLeaderShade;
  EffectInstance a = MakeInstance({}), b = MakeInstance({}, 0, kLayerNoLeaderShade);
  a.element = &e;
  EXPECT_EQ(GetEffectHooks().sameLayer(&a, &b), 1);
}

TEST_F(EffectGameHooksTest, ADepartingObjectIsClearedFromEveryReferenceAndNamesTheMatrices) {
  int32_t object = 0, other = 0;
  // references holding the object -> bits
  struct Case {
    std::vector<int32_t> slots;
    uint32_t bits;
  };
  const Case cases[] = {
      {{0}, 3u}, {{2}, 1u}, {{3}, 2u}, {{1}, 0u}, {{0, 3}, 3u}, {{2, 3}, 3u}, {{}, 0u},
  };
  for (const Case& c : cases) {
    EffectInstance i = MakeInstance({});
    for (int32_t s = 0; s < 4; ++s) SetReference(&i, s, &other);
    for (int32_t s : c.slots) SetReference(&i, s, &object);
    EXPECT_EQ(GetEffectHooks().detachRef(&i, &object, i.params), c.bits);
    for (int32_t s = 0; s < 4; ++s) {
      void* p = nullptr;
      std::memcpy(&p, i.params + kReferenceOffsets[s], sizeof p);
      const bool held = std::find(c.slots.begin(), c.slots.end(), s) != c.slots.end();
      EXPECT_EQ(p, held ? nullptr : static_cast<void*>(&other)) << "reference " << s;
    }
  }
  EffectInstance i = MakeInstance({});
  EXPECT_EQ(GetEffectHooks().detachRef(&i, &object, nullptr), 0u);
}

TEST(EffectVoiceSoundId, FollowsTheOwnersVoiceGroup) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {5, 0x10000004u}, {1, 0x10000000u},   {19, 0x10000012u},        {20, 0x10000014u},
      {299, 0x1000012Bu}, {300, 0x10000258u}, {0, 0x1000012Cu}, {-3, 0x1000012Cu},
  };
  for (const auto& [group, id] : cases) EXPECT_EQ(EffectVoiceSoundId(group), id) << group;
}

TEST_F(EffectGameHooksTest, EffectSoundsPlayByFileWithinTheirRadiusAndVoicesDoNotRepeat) {
  SoundTraceEngine sound;
  GetEnvEfxHooks().camera = [](GameScene*, Vec4* at, float*) {
    *at = Vec4{10.0f, 0.0f, 0.0f, 1.0f};
    return true;
  };
  GetEffectGameServices().voiceGroup = [](CCharMgr*) { return 5; };
  EffectInstance i = MakeInstance(Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  SetReference(&i, 0, leader_);
  ElementSoundSlot slot{};
  std::strcpy(slot.name, "se_water.wav");
  const EffectHooks& h = GetEffectHooks();
  h.playSE3D(&i, &slot, 80.0f, 1.5f, 9.0f, 2.0f, 0, nullptr);  // the listener is 10 away
  EXPECT_TRUE(SoundTraceEngine::Calls(kSoundCallPlayFile).empty());
  h.playSE3D(&i, &slot, 80.0f, 1.5f, 10.0f, 2.0f, 1, nullptr);  // at the radius: plays, unpositioned
  h.playSE3D(&i, &slot, 80.0f, 1.5f, -1.0f, 2.0f, 8, nullptr);  // negative: no limit
  auto calls = SoundTraceEngine::Calls(kSoundCallPlayFile);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::string(calls[0].name).substr(std::string(calls[0].name).size() - 11), "se/se_water");
  EXPECT_EQ(calls[0].args[0], 0);  // no voice: no id
  EXPECT_EQ(calls[0].args[1], 0);  // flag bit 0: not positioned
  EXPECT_EQ(calls[0].request.volume, 80);
  EXPECT_FLOAT_EQ(calls[0].request.f, 1.5f);
  EXPECT_FLOAT_EQ(calls[0].step, 2.0f);
  EXPECT_EQ(calls[1].args[1], 1);
  EXPECT_EQ(calls[1].request.a, -1);  // flag bit 3
  // A voice line (bit 2) takes the owner's voice id and waits while the same one plays.
  h.playSE3D(&i, &slot, 80.0f, 1.0f, -1.0f, 1.0f, 4, nullptr);
  GetSoundArea().filePlaying = [](int32_t id, const char* path) {
    return id == 0x10000004 && std::strstr(path, "se_water") ? 1 : 0;
  };
  h.playSE3D(&i, &slot, 80.0f, 1.0f, -1.0f, 1.0f, 4, nullptr);
  calls = SoundTraceEngine::Calls(kSoundCallPlayFile);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(static_cast<uint32_t>(calls[2].args[0]), 0x10000004u);
  EXPECT_EQ(calls[2].args[3], 1);  // the voice volume applies
  // Loads go by the same path.
  h.loadSE(&slot, 0);
  ASSERT_EQ(SoundTraceEngine::Calls(kSoundCallLoadFile).size(), 1u);
}

TEST_F(EffectGameHooksTest, VibrationFallsOffWithTheLeadersDistance) {
  EffectInstance i = MakeInstance(Vec4{6.0f, 8.0f, 0.0f, 1.0f});  // 10 from the leader
  // minimum level, radius, scale -> factor (-1: unchanged)
  struct Case {
    int32_t level;
    float radius, scale, factor;
  };
  const Case cases[] = {
      {0, 10.0f, 1.0f, 0.0f},    // exactly at the effective radius
      {0, 10.0f, 2.0f, 0.5f},    // the scale widens it
      {0, 40.0f, 0.5f, 0.5f},
      {0, -1.0f, 1.0f, 1.0f},    // a negative radius leaves the strengths
      {0, 10.0f, -3.0f, 0.0f},   // no effective radius: nothing
      {1, 100.0f, 1.0f, 0.0f},   // the player's level (0: no manager) is below the minimum
  };
  for (const Case& c : cases) {
    float a = 0.8f, b = 0.4f;
    GetEffectHooks().vibrationFalloff(&i, c.level, c.radius, 0, c.scale, &a, &b);
    EXPECT_NEAR(a, 0.8f * c.factor, 1e-6f) << c.radius << " " << c.scale;
    EXPECT_NEAR(b, 0.4f * c.factor, 1e-6f);
  }
}

TEST(EffectDrawUploads, EachShaderSetGetsItsBlocksInOrder) {
  EffectDrawValues v{};
  EffectLeaderLightBlock(nullptr, true, v.leaderBlock);
  EXPECT_EQ(std::vector<float>(v.leaderBlock + 4, v.leaderBlock + 8), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(v.leaderBlock[14], 0.2f);
  struct Row {
    int32_t stage, reg, words;
    bool constants;
  };
  auto rows = [&](int32_t kind) {
    EffectDrawUpload u[kEffectDrawUploads];
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> out;
    for (int32_t k = 0, n = EffectDrawUploadList(kind, v, u); k < n; ++k)
      out.emplace_back(u[k].stage, u[k].reg, u[k].words, u[k].shaderConstants);
    return out;
  };
  using R = std::tuple<int32_t, int32_t, int32_t, bool>;
  EXPECT_EQ(rows(2), (std::vector<R>{{5, 1, 8, false}, {5, 2, 8, false}, {5, 3, 8, false}, {5, 4, 1, false},
                                     {5, 5, 3072, true}, {6, 1, 16, false}}));
  EXPECT_EQ(rows(3), (std::vector<R>{{5, 2, 8, false}, {5, 3, 8, false}, {5, 4, 8, false}, {5, 5, 1, false},
                                     {5, 6, 3072, true}, {6, 1, 2, false}, {6, 2, 16, false}}));
  EXPECT_TRUE(rows(1).empty());
}

TEST_F(EffectGameHooksTest, PullsMoveTheKindsOfTheSideByteTowardsTheEffect) {
  const Vec4 at{0.0f, 0.0f, 0.0f, 0.0f};
  CCharMgr* party = AddCharacter(1, Vec4{4.0f, 0.0f, 0.0f, 0.0f});
  CCharMgr* monster = AddCharacter(4, Vec4{0.0f, -4.0f, 0.0f, 0.0f});
  CCharMgr* heavy = AddCharacter(4, Vec4{0.0f, 4.0f, 0.0f, 0.0f}, 500);
  CCharMgr* far = AddCharacter(4, Vec4{9.0f, 9.0f, 0.0f, 0.0f});
  CCharMgr* dead = AddCharacter(4, Vec4{1.0f, 1.0f, 0.0f, 0.0f});
  dead->m_baseHp = 0.0f;
  // side byte -> pulled (party, monster)
  const std::pair<uint8_t, std::pair<bool, bool>> cases[] = {
      {5, {true, true}}, {1, {true, false}}, {4, {false, true}}, {0, {false, false}}, {2, {false, false}}};
  for (const auto& [side, pulled] : cases) {
    for (CCharMgr* c : {party, monster, heavy, far, dead}) c->m_impulse = Vec4{};
    EffectInstance i = MakeInstance(at, side);
    GetEffectHooks().onEvent(&i, 0, 1, 10, 1000, 0, 0);  // radius 10, amount 1000 x 0.0005 = 0.5
    SCOPED_TRACE(testing::Message() << "side " << int(side));
    EXPECT_FLOAT_EQ(party->m_impulse.x, pulled.first ? -0.5f : 0.0f);
    EXPECT_FLOAT_EQ(monster->m_impulse.y, pulled.second ? 0.5f : 0.0f);
    EXPECT_EQ(heavy->m_impulse.y, 0.0f);  // weight 500 or more is immune
    EXPECT_EQ(far->m_impulse.x, 0.0f);    // outside the radius (inside the box)
    EXPECT_EQ(dead->m_impulse.x, 0.0f);
  }
  // Type 22 pushes along the owner's facing instead.
  monster->m_impulse = Vec4{};
  CCharMgr* owner = AddCharacter(4, Vec4{50.0f, 50.0f, 0.0f, 0.0f});
  EffectInstance i = MakeInstance(at, 4);
  SetReference(&i, 0, owner);
  GetEffectHooks().onEvent(&i, 0, 22, 10, 1000, 0, 0);
  EXPECT_NEAR(monster->m_impulse.x, -std::sin(owner->GetYaw()) * 0.5f, 1e-6f);
  EXPECT_NEAR(monster->m_impulse.y, -std::cos(owner->GetYaw()) * 0.5f, 1e-6f);
}

TEST_F(EffectGameHooksTest, BulletsArePulledButNeverPastTheEffect) {
  CCharMgr* shooter = AddCharacter(4, Vec4{50.0f, 0.0f, 0.0f, 0.0f});
  auto add = [&](Vec4 at) {
    auto* b = static_cast<CFireBullet*>(MemCalloc(1, sizeof(CFireBullet)));
    b->position = at;
    b->owner = shooter;
    TCMemMgr::Add(&GamePool(kPoolFireBullet), b);
    return b;
  };
  CFireBullet* near = add(Vec4{0.2f, 0.0f, 0.0f, 0.0f});
  CFireBullet* mid = add(Vec4{0.0f, 3.0f, 0.0f, 0.0f});
  CFireBullet* out = add(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  world_->scene()->frameStep = 1.0f;
  EffectInstance i = MakeInstance(Vec4{}, 4);
  GetEffectHooks().onEvent(&i, 0, 17, 10, 1000, 0, 0);  // a pull of 0.5
  EXPECT_FLOAT_EQ(near->position.x, 0.0f);  // 0.2 away: lands on the effect
  EXPECT_FLOAT_EQ(mid->position.y, 2.5f);
  EXPECT_FLOAT_EQ(out->position.y, 30.0f);
  // Bullets of a kind the side byte does not name stay.
  EffectInstance party = MakeInstance(Vec4{}, 1);
  GetEffectHooks().onEvent(&party, 0, 17, 10, 1000, 0, 0);
  EXPECT_FLOAT_EQ(mid->position.y, 2.5f);
}

TEST_F(EffectGameHooksTest, TheNearSoundPlaysOncePerInstance) {
  SoundTraceEngine sound;
  EffectInstance far = MakeInstance(Vec4{30.0f, 0.0f, 0.0f, 1.0f});
  GetEffectHooks().onEvent(&far, 0, 8, 10, 1859, 0, 0);
  EffectInstance i = MakeInstance(Vec4{3.0f, 0.0f, 0.0f, 1.0f});
  for (int32_t k = 0; k < 3; ++k) GetEffectHooks().onEvent(&i, 0, 8, 10, 1859, 0, 0);
  const auto plays = SoundTraceEngine::Calls(kSoundCallPlayRequest);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[0], 1859);
  EXPECT_EQ(plays[0].request.volume, 100);
  // The far instance is done too: it does not play when the leader walks up later.
  *leader_->GetPos() = Vec4{30.0f, 0.0f, 0.0f, 1.0f};
  GetEffectHooks().onEvent(&far, 0, 8, 10, 1859, 0, 0);
  EXPECT_EQ(SoundTraceEngine::Calls(kSoundCallPlayRequest).size(), 1u);
}

TEST_F(EffectGameHooksTest, EffectLightsAreKeyedByTheEffectAndLimitedTo64) {
  FakeLightField field(world_->scene(), world_->context());
  MapLightManager* lights = field.MapLights();
  std::vector<EffectInstance> instances;
  for (int32_t k = 0; k < 65; ++k) {
    instances.push_back(MakeInstance(Vec4{static_cast<float>(k), 0.0f, 0.0f, 1.0f}));
    instances.back().handle = 1000 + k;
    instances.back().colour[0] = 0.5f;
  }
  for (EffectInstance& i : instances) GetEffectHooks().onEvent(&i, 0, 18, 6, 50, 0, 0);
  EXPECT_EQ(lights->effectCount, 64);  // the 65th is dropped
  // The same effect again: its light moves, no new entry.
  instances[3].drawMatrix.m[12] = 99.0f;
  GetEffectHooks().onEvent(&instances[3], 0, 18, 7, 50, 0, 0);
  EXPECT_EQ(lights->effectCount, 64);
  const EffectLight& e = lights->effectLights[3];
  EXPECT_EQ(e.position.x, 99.0f);
  EXPECT_EQ(e.position.w, 7.0f);  // the radius
  EXPECT_FLOAT_EQ(e.colour.w, 0.5f);  // amount 50 x 0.01
  EXPECT_EQ(e.colour.x, 0.5f);
  // A light-bound effect (0x800000) adds no light while the leader's light is out.
  EffectInstance bound = MakeInstance(Vec4{}, 0, kLayerLeaderLight);
  bound.handle = 5;
  lights->effectCount = 0;
  GetEffectHooks().onEvent(&bound, 0, 18, 6, 50, 0, 0);
  EXPECT_EQ(lights->effectCount, 0);
}

}  // namespace

namespace {

// The effect workers raise events for many instances at once: pulls on the same characters
// lose no push, and effect lights of several workers land in the one table, which the first
// of them makes.
TEST_F(EffectGameHooksTest, EventsFromSeveralWorkersAtOnceLoseNothing) {
  FakeLightField field(world_->scene(), world_->context());
  CCharMgr* a = AddCharacter(4, Vec4{4.0f, 0.0f, 0.0f, 0.0f});
  CCharMgr* b = AddCharacter(4, Vec4{0.0f, 4.0f, 0.0f, 0.0f});
  constexpr int32_t kWorkers = 4, kEvents = 500;
  std::vector<std::thread> workers;
  for (int32_t w = 0; w < kWorkers; ++w)
    workers.emplace_back([w] {
      EffectInstance pull = MakeInstance(Vec4{}, 4);
      EffectInstance light = MakeInstance(Vec4{static_cast<float>(w), 0.0f, 0.0f, 1.0f});
      light.handle = 100 + static_cast<uint64_t>(w);
      for (int32_t k = 0; k < kEvents; ++k) {
        GetEffectHooks().onEvent(&pull, 0, 1, 10, 2, 0, 0);  // 2 x 0.0005 = 0.001 a pull
        GetEffectHooks().onEvent(&light, 0, 18, 5, 100, 0, 0);
      }
    });
  for (std::thread& t : workers) t.join();
  EXPECT_NEAR(a->m_impulse.x, -0.001f * kWorkers * kEvents, 1e-4f);
  EXPECT_NEAR(b->m_impulse.y, -0.001f * kWorkers * kEvents, 1e-4f);
  EXPECT_EQ(field.MapLights()->effectCount, kWorkers);
}

}  // namespace

namespace {

TEST_F(EffectGameHooksTest, TheLeadersLightShadesEffectsUnlessExempt) {
  FakeLightField field(world_->scene(), world_->context());
  FieldScene* f = SceneField(world_->scene());
  f->leader.present = 1;
  f->leaderLightSwitch = 1;
  f->leaderLightLevel = 5.0f;
  GameScene* scene = world_->scene();
  float block[16];
  EffectLeaderLightBlock(scene, false, block);
  EXPECT_EQ(std::vector<float>(block + 4, block + 8), (std::vector<float>{1.0f, 1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(block[14], 0.2f);
  EffectLeaderLightBlock(scene, true, block);
  EXPECT_EQ(std::vector<float>(block + 4, block + 8), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
  // Game flag 620 puts the light out: shading gives way, and a light-bound effect hides.
  SetFlag(world_->context(), 620, 1);
  EffectLeaderLightBlock(scene, false, block);
  EXPECT_EQ(block[4], 0.0f);
  EffectElement e{};
  e.attributeFlag = 1;
  EffectInstance bound = MakeInstance(Vec4{}, 0, kLayerLeaderLight);
  bound.element = &e;
  EXPECT_EQ(GetEffectHooks().waterState(&bound, 1, 0), 2);
  // Who is exempt: the layer bit, an open and active menu layer.
  EffectInstance plain = MakeInstance(Vec4{}), shy = MakeInstance(Vec4{}, 0, kLayerNoLeaderShade);
  EXPECT_FALSE(EffectShadingExempt(scene, &plain));
  EXPECT_TRUE(EffectShadingExempt(scene, &shy));
  EXPECT_TRUE(EffectShadingExempt(nullptr, &plain));
  MenuLayerBase menu;
  world_->context()->menuLayer = &menu;
  EXPECT_FALSE(EffectShadingExempt(scene, &plain));  // open but not active
  menu.active = 1;
  EXPECT_TRUE(EffectShadingExempt(scene, &plain));
  world_->context()->menuLayer = nullptr;
}

}  // namespace
