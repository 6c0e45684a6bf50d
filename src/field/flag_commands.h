// The event commands that write game flags, characters' switch words and work values, and the
// scene values scripts set by index.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct GameContext;

// Stores a game flag as the script command does (one atomic exchange, so character scripts on
// the job workers and the main thread's scripts may write in the same frame), then checks the
// achievements that the flag's range completes. A number outside the flags is logged.
void ScriptSetFlag(GameContext* context, int32_t n, int32_t value);

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallFlagCommands(ScriptHandler* table);
