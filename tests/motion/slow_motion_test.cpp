#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "game/time_scale.h"
#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"

// Under a 0.5 slow-motion request the scene's time step halves every character's step, so a
// motion advances half as far per tick as one of a character whose own speed factor is 2.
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
  exempt->m_stepTime = 2.0f;
  ASSERT_TRUE(slow->SetMainMotionByName("a", 0, 1));
  ASSERT_TRUE(exempt->SetMainMotionByName("a", 0, 1));

  auto scene = std::make_unique<GameScene>();
  p.Game()->scene = scene.get();
  scene->context = p.Game();
  p.Game()->frameRateMode = 0;
  scene->status.gameSpeed = scene->status.hitStopScale = scene->status.flashMoveScale = 1.0f;
  scene->baseStep = scene->gameStep = 1.0f;
  scene->worldStep = 0.5f;
  AddTimeScaleRequest(&scene->slowRequests, 0.5f, 100);
  for (int tick = 0; tick < 8; ++tick) {
    SceneTickCall(kTickStatusTickStep, scene.get(), 0.0f);
    for (CCharMgr* c : {slow, exempt}) c->AdvanceSlotMotion(c->m_frameFactor, c->m_frameFactor, -1);
  }
  EXPECT_FLOAT_EQ(slow->m_frameFactor, 0.5f);
  EXPECT_FLOAT_EQ(exempt->m_frameFactor, 1.0f);  // its own factor 2 under the 0.5 scale
  EXPECT_FLOAT_EQ(slow->m_anim[0].runFrame * 2.0f, exempt->m_anim[0].runFrame);
  EXPECT_GT(slow->m_anim[0].runFrame, 0.0f);
  p.Game()->scene = nullptr;
}
