// The event commands that walk, lift, push and tilt characters, and the asynchronous walks and
// turns that run in a runner's task set while the script goes on.
#pragma once
#include "script/script_commands.h"

struct ScriptMachine;

// Puts the handlers into the command table and the task steps into the machine.
void InstallMoveCommands(ScriptHandler* table, ScriptMachine* machine);
// The walking, height, impulse and tilt commands alone.
void InstallWalkCommands(ScriptHandler* table);

// The task steps the machine's advance calls.
void StepTurnTask(ScriptTurnTask* task);
void StepMoveTask(ScriptMoveTask* task, float dt);
void StepPointMoveTask(ScriptMoveTask* task, float dt);
