// Map lights, fog lights, character lights and the leader light, on lights built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/map_lights.h"
#include "game/game_context.h"
#include "hal/crt_rand.h"
#include "support/capture.h"

namespace {

// The camera at the origin looking down +z (view space = world space).
struct Camera {
  Matrix44 view = IdentityMatrix;
  Vec4 eye{0, 0, 0, 1};
};

class MapLights : public testing::Test {
 protected:
  void SetUp() override {
    hal::CrtSrand(7);
    m_ = std::make_unique<MapLightManager>();
    ResetMapLights(m_.get());
  }
  // A steady light (no animation) straight ahead at distance z.
  int32_t Add(float z, const char* name = "L", float x = 0.0f) {
    return AddMapLight(m_.get(), name, Vec4{x, 0, z, 1}, Vec4{1, 1, 1, 1}, 1.0f, 1.0f, 0.5f);
  }
  void Update(float dt = 1.0f, bool smooth = true) {
    UpdateMapLights(m_.get(), dt, smooth, cam_.view, cam_.eye, 1.0f, 1.0f, 0.1f, 1000.0f);
  }
  std::unique_ptr<MapLightManager> m_;
  Camera cam_;
};

TEST_F(MapLights, FullManagerLogsAndReusesTheHighestFreeRecord) {
  for (int32_t i = 0; i < kMapLightMax; ++i) ASSERT_GE(Add(10.0f), 0);
  int32_t id = 0;
  const std::string log = CaptureStdout([&] { id = Add(10.0f); });
  EXPECT_EQ(id, -1);
  EXPECT_NE(log.find("MAPLIGHT set num over 1024."), std::string::npos);
  ReleaseMapLight(m_.get(), m_->lights[5].id);
  ReleaseMapLight(m_.get(), m_->lights[700].id);
  const int32_t again = Add(10.0f, "new");
  ASSERT_GE(again, 0);
  EXPECT_EQ(GetMapLightById(m_.get(), again), &m_->lights[700]);
  EXPECT_EQ(m_->lightCount, kMapLightMax);
  EXPECT_EQ(FindMapLightId(m_.get(), "new", 0), again);
  EXPECT_EQ(FindMapLightId(m_.get(), "new", 1), -1);
  EXPECT_EQ(FindMapLightId(m_.get(), nullptr, 0), -1);
}

TEST_F(MapLights, SwitchedOffAtOnceWithAutoReleaseIsFreedInTheSameUpdate) {
  const int32_t id = Add(10.0f);
  Update();
  ASSERT_EQ(m_->drawCount, 1);
  MapLightFadeById(m_.get(), id, false, 0.0f, true);
  Update();
  EXPECT_EQ(m_->drawCount, 0);
  EXPECT_EQ(GetMapLightById(m_.get(), id), nullptr);
  EXPECT_EQ(m_->lights[0].free, 1);
}

TEST_F(MapLights, RetainedLightPastTheBudgetFadesOutOverTenTicks) {
  SetMapLightBudget(m_.get(), 1);
  Add(20.0f, "far");
  for (int i = 0; i < 12; ++i) Update();
  ASSERT_EQ(m_->drawCount, 1);
  ASSERT_FLOAT_EQ(m_->drawLights[0].colour[0], 1.0f);  // fully in
  Add(5.0f, "near");
  float last = 2.0f;
  int frames = 0;
  for (; frames < 20; ++frames) {
    Update();
    ASSERT_EQ(m_->drawCount, 1);
    if (m_->drawLights[0].position[2] != 20.0f) break;
    EXPECT_LE(m_->drawLights[0].colour[0], last);
    last = m_->drawLights[0].colour[0];
  }
  // Ten ticks of fading (and the frame at 0) before the slot goes to the nearer light.
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 12);
  EXPECT_EQ(m_->drawLights[0].position[2], 5.0f);
}

TEST_F(MapLights, SmoothZeroEntersAtFullStrength) {
  Add(10.0f);
  // As the menu-time update does: twice, the first taking the slot, the second lighting it.
  Update(1.0f, false);
  Update(1.0f, false);
  ASSERT_EQ(m_->drawCount, 1);
  EXPECT_FLOAT_EQ(m_->drawLights[0].colour[0], 1.0f);
  EXPECT_FLOAT_EQ(m_->drawLights[0].colour[3], 0.5f);  // falloff passed through
  EXPECT_FLOAT_EQ(m_->drawLights[0].position[3], 1.0f);
}

TEST_F(MapLights, EffectLightsTakeAtMostSixteenSlotsBeyondTheBudget) {
  struct Case {
    int32_t budget, mapLights, effectLights, drawn;
  };
  const Case cases[] = {{48, 0, 30, 30}, {48, 48, 30, 64}, {1, 30, 30, 17}, {20, 30, 10, 30}};
  for (const Case& c : cases) {
    ResetMapLights(m_.get());
    SetMapLightBudget(m_.get(), c.budget);
    for (int32_t i = 0; i < c.mapLights; ++i) Add(10.0f + static_cast<float>(i));
    static int owners[64];
    for (int32_t i = 0; i < c.effectLights; ++i)
      AddEffectLight(m_.get(), &owners[i], Vec4{0, 0, 5.0f + static_cast<float>(i), 1.0f}, Vec4{1, 0, 0, 1}, 30.0f);
    Update(1.0f, false);
    EXPECT_EQ(m_->drawCount, c.drawn) << "budget " << c.budget;
  }
}

TEST_F(MapLights, EffectLightOfTheSameOwnerIsReplacedAndExpires) {
  int owner = 0;
  AddEffectLight(m_.get(), &owner, Vec4{0, 0, 5, 1}, Vec4{1, 1, 1, 1}, 2.0f);
  AddEffectLight(m_.get(), &owner, Vec4{0, 0, 6, 1}, Vec4{1, 1, 1, 1}, 2.0f);
  ASSERT_EQ(m_->effectCount, 1);
  Update();
  ASSERT_EQ(m_->drawCount, 1);
  EXPECT_FLOAT_EQ(m_->drawLights[0].position[2], 6.0f);
  Update();  // life 0: removed
  EXPECT_EQ(m_->effectCount, 0);
}

TEST_F(MapLights, LevelAtAPointIgnoresTheExcludedIds) {
  const int32_t a = AddMapLight(m_.get(), "a", Vec4{2.25f, 0, 0, 1}, Vec4{1, 1, 1, 1}, 4.0f, 1.0f, 0.0f);
  const int32_t b = AddMapLight(m_.get(), "b", Vec4{0, 2.25f, 0, 1}, Vec4{1, 1, 1, 1}, 4.0f, 1.0f, 0.0f);
  m_->lights[0].radius = m_->lights[1].radius = 4.0f;
  m_->lights[0].intensity = m_->lights[1].intensity = 1.0f;
  const Vec4 origin{0, 0, 0, 1};
  const int32_t none[2] = {-1, -1};
  const int32_t onlyA[2] = {b, -1};
  const int32_t both[2] = {a, b};
  // One light: w = (1 - 2/4)^1 = 0.5; L = 0.5 x (0.22425 + 0.44025 + 0.0855) / 1.2.
  EXPECT_NEAR(MapLightLevelAt(m_.get(), origin, onlyA), 0.3125f, 1e-5f);
  // Two: the running sums count the first light twice, n = 2.
  EXPECT_NEAR(MapLightLevelAt(m_.get(), origin, none), (0.375f + 0.75f) / 2.15f, 1e-5f);
  EXPECT_EQ(MapLightLevelAt(m_.get(), origin, both), 0.0f);
  EXPECT_EQ(MapLightLevelAt(m_.get(), Vec4{50, 0, 0, 1}, none), 0.0f);
}

TEST_F(MapLights, FadeKeepsTheFractionAndReleaseByOwnerFreesOnlyTheOwners) {
  const int32_t id = Add(10.0f);
  MapLight* l = GetMapLightById(m_.get(), id);
  MapLightFadeById(m_.get(), id, true, 20.0f, false);  // old fade 0.1: level 0 / 0.1 x 20
  for (int i = 0; i < 10; ++i) Update();
  EXPECT_FLOAT_EQ(l->level, 10.0f);
  MapLightFadeById(m_.get(), id, false, 40.0f, false);
  EXPECT_FLOAT_EQ(l->level, 20.0f);
  int owner = 0;
  l->owner = &owner;
  const int32_t other = Add(12.0f);
  MapLightReleaseByOwner(m_.get(), &owner);
  EXPECT_EQ(GetMapLightById(m_.get(), id), nullptr);
  EXPECT_NE(GetMapLightById(m_.get(), other), nullptr);
}

// Fog lights.

FogLightParams Fog(int32_t kind, int32_t group, uint32_t extra, bool on = true, float fadeIn = 0.0f) {
  FogLightParams p{};
  p.kind = kind;
  p.group = group;
  p.intensityBase = 0.5f;
  p.radiusBase = 2.0f;
  p.onAtStart = on ? 1 : 0;
  p.fadeInTime = fadeIn;
  p.extra = extra;
  p.colour[0] = p.colour[1] = p.colour[2] = p.colour[3] = 1.0f;
  return p;
}

TEST(FogLights, OutputFollowsTheGroupWhateverTheSlot) {
  auto set = std::make_unique<FogLightSet>();
  ClearFogLights(set.get());
  AddFogLight(set.get(), Vec4{}, "a", Fog(2, 2, 102));
  AddFogLight(set.get(), Vec4{}, "b", Fog(2, 0, 100));
  AddFogLight(set.get(), Vec4{}, "c", Fog(2, 3, 103));
  AddFogLight(set.get(), Vec4{}, "d", Fog(2, 1, 101));
  AddFogLight(set.get(), Vec4{}, "e", Fog(1, 0, 104, false));  // kind 1 at level 0
  UpdateFogLights(set.get(), 1.0f);
  ASSERT_EQ(set->outCount, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(set->outA[i].extra, 100u + static_cast<uint32_t>(i));
  EXPECT_EQ(std::memcmp(set->outA, set->outB, sizeof set->outA), 0);
  EXPECT_FLOAT_EQ(set->outA[0].value, 0.5f);
  EXPECT_FLOAT_EQ(set->outA[0].kindCode, 1.0f);
  EXPECT_FLOAT_EQ(set->outA[0].radius, 2.0f);
}

TEST(FogLights, FadeOffFromHalfStrengthReachesZeroAfterFifteenTicks) {
  auto set = std::make_unique<FogLightSet>();
  ClearFogLights(set.get());
  const int32_t i = AddFogLight(set.get(), Vec4{}, "lamp", Fog(2, 0, 0, true, 20.0f));
  AddFogLight(set.get(), Vec4{}, "lamp", Fog(2, 0, 0, true, 20.0f));
  for (int t = 0; t < 10; ++t) UpdateFogLights(set.get(), 1.0f);
  ASSERT_TRUE(FadeFogLightsByName(set.get(), "lamp", false, 30.0f));
  EXPECT_FLOAT_EQ(set->slots[i].level, 15.0f);
  EXPECT_FLOAT_EQ(set->slots[i + 1].level, 15.0f);  // both slots of the name
  set->slots[i].autoRelease = 1;                    // as the player's light logic sets it
  for (int t = 0; t < 14; ++t) UpdateFogLights(set.get(), 1.0f);
  EXPECT_EQ(set->outCount, 2);
  UpdateFogLights(set.get(), 1.0f);
  EXPECT_EQ(set->outCount, 0);
  EXPECT_EQ(set->slots[i].kind, 0);      // freed
  EXPECT_EQ(set->slots[i + 1].kind, 2);  // kept without autoRelease
  EXPECT_EQ(FindNextFogLight(set.get(), "lamp", -1), i + 1);
  EXPECT_FALSE(FadeFogLightsByName(set.get(), "none", true, 1.0f));
}

TEST(FogLights, AFullSetRefusesAndLongNamesAreCut) {
  auto set = std::make_unique<FogLightSet>();
  ClearFogLights(set.get());
  const std::string longName(100, 'n');
  for (int32_t i = 0; i < kFogLightMax; ++i) ASSERT_EQ(AddFogLight(set.get(), Vec4{}, longName.c_str(), Fog(2, 0, 0)), i);
  EXPECT_EQ(AddFogLight(set.get(), Vec4{}, "x", Fog(2, 0, 0)), -1);
  EXPECT_EQ(std::strlen(set->slots[0].name), 63u);
}

// Character lights.

class CharaLights : public testing::Test {
 protected:
  void SetUp() override { ResetFieldArea(); }
  void TearDown() override { ResetFieldArea(); }
  Matrix44 owner_ = IdentityMatrix;
  const Vec4 baseDir_{1, 0, 0, 0};
  const Vec4 baseColour_{0.1f, 0.2f, 0.3f, 0.5f};
};

TEST_F(CharaLights, OneLightInReachTintsTowardItsColour) {
  AddCharaLight("lamp", &owner_, Vec4{0, 0, 1, 0}, Vec4{1, 0.5f, 0.25f, 1}, 0.8f, 1.0f, 5.0f);
  Vec4 dir, colour;
  CharaLightAt(Vec4{0, 0, 4, 1}, baseDir_, baseColour_, &dir, &colour);
  // d = 3: a = 1 - (3 - 1) / 4 = 0.5, F = 0.4.
  EXPECT_NEAR(colour.x, 0.1f + 0.4f, 1e-6f);
  EXPECT_NEAR(colour.y, 0.2f + 0.2f, 1e-6f);
  EXPECT_NEAR(colour.z, 0.3f + 0.1f, 1e-6f);
  EXPECT_NEAR(colour.w, 0.5f + 0.5f * 0.4f, 1e-6f);
  const float len = std::sqrt(0.6f * 0.6f + 0.4f * 0.4f);
  EXPECT_NEAR(dir.x, 0.6f / len, 1e-6f);
  EXPECT_NEAR(dir.z, 0.4f / len, 1e-6f);
  EXPECT_EQ(dir.w, 0.0f);
  // Beyond the far distance the base light stays.
  CharaLightAt(Vec4{0, 0, 7, 1}, baseDir_, baseColour_, &dir, &colour);
  EXPECT_EQ(colour.x, baseColour_.x);
}

TEST_F(CharaLights, NearNotBelowFarNeverLights) {
  AddCharaLight("a", &owner_, Vec4{}, Vec4{1, 1, 1, 1}, 1.0f, 3.0f, 3.0f);
  AddCharaLight("b", &owner_, Vec4{}, Vec4{1, 1, 1, 1}, 1.0f, 4.0f, 2.0f);
  Vec4 dir, colour;
  CharaLightAt(Vec4{0, 0, 1, 1}, baseDir_, baseColour_, &dir, &colour);
  EXPECT_EQ(std::memcmp(&colour, &baseColour_, sizeof colour), 0);
  EXPECT_EQ(std::memcmp(&dir, &baseDir_, sizeof dir), 0);
}

TEST_F(CharaLights, FadeTimesAtTheLimit) {
  CCharaLight* l = AddCharaLight("lamp", &owner_, Vec4{}, Vec4{1, 1, 1, 1}, 1.0f, 0.0f, 5.0f);
  ASSERT_TRUE(CharaLightFadeByName("lamp", 0.0f, 0.001f));
  EXPECT_EQ(l->intensity, 0.0f);
  ASSERT_TRUE(CharaLightRestoreByName("lamp", 0.002f));
  EXPECT_EQ(l->intensity, 0.0f);
  StepCharaLights(0.001f);
  EXPECT_GT(l->intensity, 0.0f);
  EXPECT_LT(l->intensity, 1.0f);
  StepCharaLights(0.001f);
  EXPECT_EQ(l->intensity, 1.0f);
  EXPECT_EQ(l->fadeTime, 0.0f);
  EXPECT_FALSE(CharaLightFadeByName("other", 1.0f, 0.0f));
}

TEST_F(CharaLights, OwnerlessLightIsSkippedAfterItsLine) {
  AddCharaLight("gone", nullptr, Vec4{}, Vec4{5, 5, 5, 1}, 1.0f, 0.0f, 5.0f);
  AddCharaLight("lamp", &owner_, Vec4{0, 0, 1, 0}, Vec4{1, 0.5f, 0.25f, 1}, 0.8f, 1.0f, 5.0f);
  Vec4 dir, colour;
  const std::string log = CaptureStdout([&] { CharaLightAt(Vec4{0, 0, 4, 1}, baseDir_, baseColour_, &dir, &colour); });
  EXPECT_NE(log.find("arien"), std::string::npos);
  EXPECT_NEAR(colour.x, 0.5f, 1e-6f);  // only the owned light counts
}

TEST_F(CharaLights, PoolRefusesTheHundredAndTwentyNinth) {
  for (int32_t i = 0; i < kCharaLightPool; ++i)
    ASSERT_NE(AddCharaLight("x", &owner_, Vec4{}, Vec4{}, 1.0f, 0.0f, 1.0f), nullptr);
  CCharaLight* over = nullptr;
  const std::string log = CaptureStdout([&] { over = AddCharaLight("x", &owner_, Vec4{}, Vec4{}, 1.0f, 0.0f, 1.0f); });
  EXPECT_EQ(over, nullptr);
  EXPECT_NE(log.find("OverNum 129"), std::string::npos);
  RemoveAllCharaLights();
  EXPECT_EQ(CharaLightCount(), 0);
}

TEST_F(CharaLights, LeaderLightIsOffUnderFlag620WhileItsColourPulses) {
  auto context = std::make_unique<GameContext>();
  auto scene = std::make_unique<FieldScene>();
  FieldSceneInit(scene.get(), context.get());
  scene->leader.present = 1;
  scene->leaderLightSwitch = 1;
  scene->leaderLightLevel = 5.0f;
  LeaderLight a{}, b{};
  GetLeaderLight(scene.get(), &a);
  EXPECT_EQ(a.on, 1.0f);
  EXPECT_FLOAT_EQ(a.strength, 0.5f);
  EXPECT_FLOAT_EQ(a.glow, 0.075f);
  FieldSetFlag(scene.get(), 620, 1);
  scene->tickCurrent = 0.0f;
  GetLeaderLight(scene.get(), &a);
  scene->tickCurrent = 25.0f;  // a quarter turn
  GetLeaderLight(scene.get(), &b);
  EXPECT_EQ(a.on, 0.0f);
  EXPECT_EQ(a.strength, 0.0f);
  EXPECT_FLOAT_EQ(a.colour[1], 1.0f);
  EXPECT_NEAR(b.colour[0], 0.7f, 1e-5f);
  EXPECT_NEAR(b.colour[1], 0.85f, 1e-5f);
  EXPECT_FLOAT_EQ(a.secondColour[0], 1.0f);
  EXPECT_FLOAT_EQ(a.secondColour[1], 0.1f);
  EXPECT_FLOAT_EQ(a.fifth, 0.2f);
  scene->leader.present = 0;
  GetLeaderLight(scene.get(), &b);
  EXPECT_EQ(b.on, 0.0f);
  EXPECT_EQ(b.colour[0], 0.0f);
  EXPECT_EQ(b.one, 1.0f);
  FieldSceneFree(scene.get());
}

}  // namespace
