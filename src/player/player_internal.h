// Helpers the player's source files share.
#pragma once
#include <cstdint>

#include "player/player.h"
#include "player/player_area.h"
#include "game/player_scene.h"

struct GameScene;

namespace player {

GameScene* Scene();
// The scene's player words, or null without a scene.
PlayerSceneState* SceneWords();
CCharMgr* Leader();
float FrameStep();
// Alive as the action step counts it: HP of at least 1.
bool Alive(CCharMgr* c);
float Hp(CCharMgr* c);
// Tells the probe a step is reached.
inline void Reached(CPlayer* p, PlayerStep step) {
  if (auto probe = GetPlayerArea().steps.probe) probe(p, step);
}
// A NaN component of v logs "nan".
void CheckNan(const Vec4& v);

}  // namespace player

namespace player {
// The stuck test of the action and behaviour steps on one timer.
void StuckTest(CPlayer* p, float* timer, bool countDownWhenMoved);
// Requests the queued motion while the motion hold asks for it.
void QueuedMotionRequest(CPlayer* p);
}  // namespace player
