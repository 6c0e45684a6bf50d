// The chase commands: a runner character runs along a list of move and jump steps while the
// party leader follows it, faster as the leader comes closer; the steps can start and stop
// script threads on the way, and game flags tell the script when the leader caught up with the
// runner or lost it. The steps live in the runner's task set and advance with it.
#pragma once
#include "script/script_commands.h"

struct ScriptMachine;

// Puts the handlers into the command table and the chase step into the machine.
void InstallChaseCommands(ScriptHandler* table, ScriptMachine* machine);

// One frame of the set's chase (the machine's stepTaskChase).
void StepScriptChase(ScriptTaskSet* set, float dt);
// The runner's speed for a leader d away: the reference speed scaled by reference distance / d,
// held between the step's lowest and highest speeds; a speed that cannot be computed (reference
// distance 0, runner on the leader) is the lowest.
float ChaseSpeed(const ScriptChaseBlock& chase, const ScriptChaseStep& step, float d);
