// The motion commands' zoom pulses reach the real scene camera once the camera is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "chara/chara_area.h"
#include "motion/motion_install.h"
#include "player/camera.h"
#include "support/camera_world.h"

namespace {

struct Arg {
  ScriptValue v;
};
Arg F(float f) { return Arg{ScriptValue{f, 0, 1}}; }
Arg I(int32_t i) { return Arg{ScriptValue{0.0f, i, 0}}; }

void RunCommand(CCharMgr* c, uint32_t op, const std::vector<Arg>& args) {
  ScriptArg a[kScriptArgSlots]{};
  for (size_t i = 0; i < args.size(); ++i) a[i].value = args[i].v;
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, 0, -1, 0, 0, 1.0f, 1.0f, 0, &next};
  GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

class MotionZoom : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetCharaArea().motion.present;
    savedGame_ = GetCharaArea().game;
    MotionInstall();
    GetCharaArea().motion.present = MotionPresentHooks{};
    CameraInstallMotionHooks();
    GetCharaArea().game = w_.context();
    w_.Start();
  }
  void TearDown() override {
    GetCharaArea().motion.present = saved_;
    GetCharaArea().game = savedGame_;
  }
  camworld::World w_;
  MotionPresentHooks saved_{};
  GameContext* savedGame_ = nullptr;
};

}  // namespace

// ZoomFOV: frames 2, amount 1, float 3 into the pulse owned by the character, fades raised to 10.
TEST_F(MotionZoom, ZoomFOVStartsTheCamerasPulse) {
  const SceneCamera* cam = w_.cam();
  RunCommand(w_.leader(), 0xC033, {I(-1), F(0.6f), I(90), F(1.5f)});
  EXPECT_EQ(cam->focusObject, w_.leader());
  EXPECT_FLOAT_EQ(cam->focusMulWanted, 0.6f);
  EXPECT_FLOAT_EQ(cam->focusHeightWanted, 1.5f);
  EXPECT_FLOAT_EQ(cam->focusTotal, 90.0f);
  EXPECT_FLOAT_EQ(cam->focusFadeIn, 10.0f);
  EXPECT_FLOAT_EQ(cam->focusFadeOut, 10.0f);
  EXPECT_EQ(cam->focusLock, 0);
  EXPECT_FLOAT_EQ(cam->focusMinDistance, 0.0f);
  // The pulse narrows the finished view while it runs.
  const float before = CameraEffectiveFOV(cam);
  w_.Tick(20);
  EXPECT_LT(CameraEffectiveFOV(cam), before);
}

// ZoomFOVEx: arguments 4 to 6 are the fade-in, fade-out and end height; the total covers both fades.
TEST_F(MotionZoom, ZoomFOVExPassesItsFades) {
  const SceneCamera* cam = w_.cam();
  RunCommand(w_.leader(), 0xC09D, {I(-1), F(0.8f), I(20), F(-1.0f), F(30.0f), F(40.0f), F(8.0f)});
  EXPECT_EQ(cam->focusObject, w_.leader());
  EXPECT_FLOAT_EQ(cam->focusMulWanted, 0.8f);
  EXPECT_FLOAT_EQ(cam->focusHeightWanted, -1.0f);
  EXPECT_FLOAT_EQ(cam->focusFadeIn, 30.0f);
  EXPECT_FLOAT_EQ(cam->focusFadeOut, 40.0f);
  EXPECT_FLOAT_EQ(cam->focusEndHeight, 8.0f);
  EXPECT_FLOAT_EQ(cam->focusTotal, 70.0f);
}
