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
// The player steps' questions to the earlier areas, on the current scene.
// The status level of a condition kind (0 outside the table).
int32_t ConditionLevel(CCharMgr* c, int32_t kind);
// Marks the current map explored around a point.
void RevealAround(const Vec4* point, float radius);
// Queues a deferred request of a kind with one argument (nothing without a request record).
void QueueRequest(int32_t kind, intptr_t argument);
// Every talent start queues leaving the disguise (deferred request 52) for the character; with
// count set the talent-use count (game flag 587) goes up by one.
void QueueTalentUse(CCharMgr* c, bool count);
// Any boss battle (mask 255).
bool BossBattle();
// Enough SP for the skill of the scene's skill table; false without an entry.
bool SkillAffordable(CPlayer* p, int32_t skill);
}  // namespace player

namespace player {
// The stuck test of the action and behaviour steps on one timer.
void StuckTest(CPlayer* p, float* timer, bool countDownWhenMoved);
// Requests the queued motion while the motion hold asks for it.
void QueuedMotionRequest(CPlayer* p);
}  // namespace player

namespace player {
// Charge strike: the EX gauge cost of an attack started while the boost runs (the input step's).
void BoostAttackCost(CPlayer* p);
}  // namespace player
