// The time-attack commands of the event scripts: the start of a stage (rank, mode and the
// record flags from the time-attack table), the stop of its clock, and the stage's end, which
// records the best time and party and goes on to the next stage of an all-stages run.
#pragma once
#include "script/script_commands.h"

void InstallTimeAttackCommands(ScriptHandler* table);
