#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chara/char_time_step.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "game/time_scale.h"
#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"

// An object's step: the world step while it follows the time scale, the unscaled step while it
// ignores it, times its own factor; a scene without steps yet counts as 1.
TEST(SlowMotion, ObjectFrameFactor) {
  const struct {
    float base, world, stepTime;
    int32_t ignore;
    float expected;
  } cases[] = {
      {1.0f, 0.5f, 1.0f, 0, 0.5f},  {1.0f, 0.5f, 1.0f, 30, 1.0f}, {2.0f, 1.0f, 0.5f, 0, 0.5f},
      {1.0f, 0.0f, 1.0f, 0, 0.0f},  {0.0f, -1.0f, 1.0f, 0, 1.0f}, {1.0f, 0.25f, 2.0f, 1, 2.0f},
  };
  auto scene = std::make_unique<GameScene>();
  for (const auto& c : cases) {
    scene->baseStep = c.base;
    scene->worldStep = c.world;
    CCharMgr chr;
    chr.m_stepTime = c.stepTime;
    chr.m_ignoreTimeScale = c.ignore;
    EXPECT_FLOAT_EQ(ObjectFrameFactor(scene.get(), &chr), c.expected) << c.base << " " << c.world << " " << c.ignore;
  }
  CCharMgr chr;
  EXPECT_FLOAT_EQ(ObjectFrameFactor(nullptr, &chr), 1.0f);
}

// Under a 0.5 slow-motion request the scene's time-scale step halves every character's step, so
// a motion advances half as far per tick; a character that ignores the time scale keeps pace.
TEST(SlowMotion, MotionAdvancesHalfAsFarPerTick) {
  TempDir dir{"slow"};
  MotionPlayer p{VELMARCH_DEMO_SOURCE};
  const std::string text =
      "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 0, 100)\r\n"
      "ANIMATION a 1 { Animation(walk, x, 1, 0); Wait(1000); }\r\n[MOTIONSET_END]\r\n";
  int32_t row = -1;
  CaptureStdout([&] { row = p.Load(dir.Write("hero.mtd", text), "hero"); });
  ASSERT_GE(row, 0);
  CCharMgr* slow = p.Character();
  CCharMgr* exempt = p.AddCharacter();
  exempt->m_ignoreTimeScale = 30;
  ASSERT_TRUE(slow->SetMainMotionByName("a", 0, 1));
  ASSERT_TRUE(exempt->SetMainMotionByName("a", 0, 1));

  auto scene = std::make_unique<GameScene>();
  p.Game()->scene = scene.get();
  AddTimeScaleRequest(&scene->slowRequests, 0.5f, 100);
  for (int tick = 0; tick < 8; ++tick) {
    scene->baseStep = scene->gameStep = 1.0f;
    scene->worldStep = TimeScaleTableStep(&scene->slowRequests, 1.0f);
    SceneTickCall(kTickStatusTickStep, scene.get(), 1.0f);
    for (CCharMgr* c : {slow, exempt}) c->AdvanceSlotMotion(c->m_frameFactor, c->m_frameFactor, -1);
  }
  EXPECT_FLOAT_EQ(slow->m_frameFactor, 0.5f);
  EXPECT_FLOAT_EQ(exempt->m_frameFactor, 1.0f);
  EXPECT_FLOAT_EQ(slow->m_anim[0].runFrame * 2.0f, exempt->m_anim[0].runFrame);
  EXPECT_GT(slow->m_anim[0].runFrame, 0.0f);
  p.Game()->scene = nullptr;
}
