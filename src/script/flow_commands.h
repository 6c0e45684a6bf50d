// The compiled form's flow-control commands that need no thread manager: the end of a
// function, Wait, if / else if / else, switch with its jump table, break, the block close,
// case and default; ExecuteCmd steps over its inline code.
#pragma once
#include "script/script_commands.h"

void InstallFlowCommands(ScriptHandler* table);
