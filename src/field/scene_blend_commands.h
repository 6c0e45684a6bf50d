// The scene-blend commands of the event scripts: blends created and released, played, paused
// and positioned, characters, poses and the camera attached and detached, and the waits for
// the animation. Every command but the creation works under the scene's blend lock.
#pragma once
#include "script/script_commands.h"

struct SceneBlendHooks;

SceneBlendHooks& GetSceneBlendHooks();
void InstallSceneBlendCommands(ScriptHandler* table);
