// Light switches: the toggle and its light fades, the revert after the revert time (frozen
// while the game is paused), a second hit that fades back from where the lights are, hits
// ignored during game over, the going-out effect, and the view count of a resting far switch.
#include "fieldobj/flash_obj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "support/fake_light_field.h"
#include "support/gimmick_world.h"

namespace flash_obj_test {
namespace {

template <class Base>
struct Shown : Base {
  std::string shown = "ANI_WAIT";
  std::vector<std::string> played;
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    shown = name;
    played.emplace_back(name);
    return 1;
  }
  const char* ShownMotion() override { return shown.c_str(); }
};

struct Rig {
  gimmickworld::World g;
  FakeLightField field{g.scene(), g.context()};
  Shown<CFlashObj> o;
  FogLight* point = nullptr;
  int32_t lightId = -1;
  explicit Rig(int32_t mode = 0, float revert = 90.0f) {
    point = field.AddPointLight("torch");
    lightId = field.AddMapLight("lamp");
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.answer = [](const EffectRequest& q) -> uint64_t { return q.kind == kEffectRequestAttack ? 1 : 0; };
    r.on = true;
    o.m_flags |= 0x2u;  // placed on its ground already
    FlashObjSetup(&o, mode, revert, 0.0f, 0, "one", "two", "torch", "", "lamp");
    o.Update(0, 0, 0);
    o.played.clear();
    g.Sounds();
  }
  ~Rig() {
    GetEffectArea().requests.on = false;
    GetEffectArea().requests.calls.clear();
  }
  int32_t Attacks() {
    int32_t n = 0;
    for (const EffectRequest& q : GetEffectArea().requests.calls) n += q.kind == kEffectRequestAttack;
    return n;
  }
  void Steps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) o.Update(0, 0, 0);
  }
};

TEST(FlashObj, SetupLinksTheLightsByMode) {
  Rig lit(0);
  EXPECT_EQ(lit.o.m_state, 1);
  EXPECT_EQ(FlashPointLightLevel(&lit.o), 1.0f);
  EXPECT_EQ(FlashMapLightLevel(&lit.o), 1.0f);
  EXPECT_EQ(lit.o.m_effectOnOut, 0);
  Rig out(2);
  EXPECT_EQ(out.o.m_state, 0);
  EXPECT_EQ(FlashPointLightLevel(&out.o), 0.0f);
  EXPECT_EQ(FlashMapLightLevel(&out.o), 0.0f);
  EXPECT_EQ(out.o.m_effectOnOut, 1);
  Rig quiet(1);
  EXPECT_EQ(quiet.o.m_effectOnOut, 0);
}

TEST(FlashObj, HitTogglesAndFadesOverThirtyFrames) {
  Rig r(0);
  r.o.AddHP(-50.0f, 0);
  EXPECT_EQ(r.o.played, std::vector<std::string>{"ANI_DEAD"});
  EXPECT_EQ(r.g.Sounds(), std::vector<int32_t>{kFlashHitSE});
  EXPECT_EQ(r.o.m_state, 0);
  EXPECT_NE(r.o.m_flags & 0x8u, 0u);
  EXPECT_EQ(r.o.m_revertTimer, 90.0f);
  EXPECT_EQ(r.point->level, 30.0f) << "the fade starts from full brightness";
  EXPECT_EQ(r.point->levelMax, 30.0f);
  EXPECT_EQ(r.point->target, 0.0f);
  const MapLight* l = r.field.MapLightById(r.lightId);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->level, 30.0f);
  EXPECT_EQ(l->fadeTime, 30.0f);
  EXPECT_EQ(l->fadeOn, 0);
  EXPECT_EQ(r.Attacks(), 0) << "mode 0 spawns no going-out effect";
}

TEST(FlashObj, RevertsAfterItsTimeUnlessPaused) {
  Rig r(0, 90.0f);
  r.o.AddHP(-1.0f, 0);
  r.o.played.clear();
  r.g.context()->sceneState.fetch_or(0x1u);
  r.Steps(200);
  EXPECT_EQ(r.o.m_state, 0) << "the timer stands while the game is paused";
  r.g.context()->sceneState.fetch_and(~0x1u);
  r.Steps(89);
  EXPECT_EQ(r.o.m_state, 0);
  r.Steps(2);
  EXPECT_EQ(r.o.m_state, 1);
  EXPECT_EQ(r.o.played, std::vector<std::string>{"ANI_RESURRECT"});
  EXPECT_EQ(r.o.m_flags & 0x8u, 0u);
  EXPECT_EQ(r.point->target, 30.0f);
}

TEST(FlashObj, SecondHitFadesBackFromTheCurrentBrightness) {
  Rig r(0);
  r.o.AddHP(-1.0f, 0);
  r.point->level = 12.0f;  // the light has faded to 0.4
  {
    MapLight* l = r.field.MapLightById(r.lightId);
    l->level = 6.0f;  // 0.2
  }
  r.o.AddHP(-1.0f, 0);
  EXPECT_EQ(r.o.m_state, 1);
  EXPECT_EQ(r.o.played, (std::vector<std::string>{"ANI_DEAD", "ANI_RESURRECT"}));
  EXPECT_FLOAT_EQ(r.point->level, 12.0f);
  EXPECT_EQ(r.point->target, 30.0f);
  const MapLight* l = r.field.MapLightById(r.lightId);
  EXPECT_FLOAT_EQ(l->level, 6.0f);
  EXPECT_EQ(l->fadeOn, 1);
}

TEST(FlashObj, GoingOutEffectOnceAndNothingDuringGameOver) {
  Rig r(2);
  r.o.AddHP(-1.0f, 0);
  EXPECT_EQ(r.Attacks(), 1);
  const EffectRequest* attack = nullptr;
  for (const EffectRequest& q : GetEffectArea().requests.calls)
    if (q.kind == kEffectRequestAttack) attack = &q;
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->attack.side, 4);
  EXPECT_EQ(attack->attack.attackFlags, 0x40000300u);
  EXPECT_EQ(attack->attack.reactionBits, 0x100u);
  EXPECT_FLOAT_EQ(attack->offset[2], 1.5f);
  r.o.AddHP(-1.0f, 0);
  EXPECT_EQ(r.Attacks(), 1) << "returning home spawns nothing";

  Rig over(0);
  over.g.scene()->gameOverStage = 1;
  over.o.AddHP(-1.0f, 0);
  EXPECT_EQ(over.o.m_state, 1);
  EXPECT_TRUE(over.o.played.empty());
  EXPECT_TRUE(over.g.Sounds().empty());
}

TEST(FlashObj, RestingFarSwitchCountsItsViewDown) {
  Rig r(0);
  r.o.shown = "ANI_WAIT2";
  r.o.m_pos = Vec4{60.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 9; i >= 0; --i) {
    r.o.Update(0, 0, 0);
    EXPECT_EQ(r.o.m_viewCount, i);
  }
  EXPECT_EQ(r.o.m_lightingPending, 1);
  r.o.m_matrixReady = 0;
  EXPECT_EQ(r.o.StepMatrix(0), 1);
  EXPECT_EQ(r.o.m_matrixReady, 1) << "only marked done";
  r.o.m_pos = Vec4{5.0f, 0.0f, 0.0f, 0.0f};
  r.o.Update(0, 0, 0);
  EXPECT_EQ(r.o.m_viewCount, 1) << "near the camera again";
  EXPECT_EQ(r.o.m_lightingPending, 0);
}

}  // namespace
}  // namespace flash_obj_test
