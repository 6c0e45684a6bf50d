#include "chara/char_time_step.h"

#include "chara/arrange_base.h"
#include "game/game_scene.h"

float ObjectFrameFactor(const GameScene* scene, const CArrangeBase* object) {
  if (!object) return 1.0f;
  float base = 1.0f, world = 1.0f;
  if (scene) {
    base = scene->baseStep > 0.0f ? scene->baseStep : 1.0f;
    // A full stop (scale 0) is a valid world step.
    world = scene->worldStep >= 0.0f ? scene->worldStep : base;
  }
  return (object->m_ignoreTimeScale ? base : world) * object->m_stepTime;
}

void SceneObjectTimeStep(GameScene* scene) {
  for (int32_t i = 0; i < ArrangeCount(); ++i)
    if (CArrangeBase* o = ArrangeAt(i)) o->m_frameFactor = ObjectFrameFactor(scene, o);
}
