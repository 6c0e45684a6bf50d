// The event commands of music and sound effects: music plays, stops and fades, sound effects
// with and without a position or a label, label fades, the audio effect preset, environment
// sounds, continuous sounds bound to a character, and the background sound scripts that run
// under a numeric key in the runner's script run set.
#pragma once

#include "script/script_commands.h"

void InstallMusicCommands(ScriptHandler* table);
