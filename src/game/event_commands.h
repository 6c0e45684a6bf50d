// The flow commands that reach the game: the event cue, the skip script, posted event numbers,
// the change to another arrangement file, and the stop flags.
#pragma once
#include "script/script_commands.h"

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallEventCommands(ScriptHandler* table);
