// The wave-defence commands of the event scripts: a battle prepared or started for a stage, its
// stop, resume, party placement, return map and defended objects, a stage's result rank; and
// the number of people of a co-operative map event.
#pragma once
#include "script/script_commands.h"

void InstallInterceptCommands(ScriptHandler* table);
