#include "player/leader_play.h"

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/group_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "platform/action_bindings.h"
#include "player/player_area.h"

namespace leader_play {
namespace {

// Once a tick, after the character steps: the leader's input, movement and actions.
void LeaderActionStep(GameScene* scene, float) {
  CCharMgr* leader = SceneLeader(scene);
  if (!leader) return;
  leader->ClassFrameStep();
  // The leader tramples or is hurt by the group objects it walks into.
  TouchGroupObjs(leader);
}

// The left stick as the game reads it (pad, else the movement keys), y up.
void LeftStick(int32_t* x, int32_t* y) {
  GameContext* context = GetCharaArea().game;
  const PadBindings* pad = context ? context->padBindings.get() : nullptr;
  *x = pad ? GetLeftStickX(*pad) : 0;
  *y = pad ? -GetLeftStickY(*pad) : 0;
}

}  // namespace
}  // namespace leader_play

void LeaderPlayInstall() {
  GetSceneTickHooks().steps[kTickPlayerActionStep] = leader_play::LeaderActionStep;
  GetPlayerArea().services.leftStick = leader_play::LeftStick;
}
