// What the scene's and the context's records let go of when a placed object goes away. Each
// step clears the pointers that name the object and tolerates a null record or object.
#pragma once

class SceneObject;
struct GameContext;
struct GameScene;
struct Vec4;

// The scene's lock-on target, when it is the object.
void SceneForgetLockOn(GameScene* scene, const SceneObject* object);
// The context's registered boss, when it is the object.
void ContextForgetBoss(GameContext* context, const SceneObject* object);
// Talk windows spoken by the object lose their speaker and close (their text kept).
void TalkWindowsForgetSpeaker(GameScene* scene, const void* speaker);
