// The compiled form's flow-control commands that need no thread manager: the end of a
// function, Wait, if / else if / else, switch with its jump table, break, the block close,
// case and default.
#pragma once
#include "script/script_commands.h"

void InstallFlowCommands(ScriptHandler* table);

// The commands that start, wait for, pause, resume and stop threads of the run state's
// manager; each does nothing (and waits for nothing) without a manager.
void InstallThreadCommands(ScriptHandler* table);
