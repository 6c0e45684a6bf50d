#include "game/object_detach.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/talk_window.h"
#include "libmisc/maths.h"

void SceneForgetLockOn(GameScene* scene, const SceneObject* object) {
  if (scene && object && scene->lockOnTarget == object) scene->lockOnTarget = nullptr;
}

void ContextForgetBoss(GameContext* context, const SceneObject* object) {
  if (context && object && context->registeredBoss == object) context->registeredBoss = nullptr;
}

void TalkWindowsForgetSpeaker(GameScene* scene, const void* speaker) {
  if (!scene || !speaker) return;
  SysLockGuard guard(&scene->talkLock);
  for (TalkWindow& w : scene->talkWindows) {
    if (w.speaker != speaker) continue;
    w.speaker = nullptr;
    TalkWindowClose(&w, 1);
  }
}
