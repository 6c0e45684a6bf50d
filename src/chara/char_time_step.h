// Each placed object's step for the tick: the scene's world step (slow motion included), or its
// unscaled step while the object ignores the time scale, times the object's own time factor.
#pragma once

class CArrangeBase;
struct GameScene;

float ObjectFrameFactor(const GameScene* scene, const CArrangeBase* object);
// Sets m_frameFactor of every placed object; the scene's time-scale step calls it.
void SceneObjectTimeStep(GameScene* scene);
