// The event commands that play and wait for characters' motions, drive their sub-motion
// layers and motion speed, swap a face texture and nod or shake the head. They only ask the
// character's motion records; the motion step plays and blends in its own frame pass.
#pragma once

#include "script/script_commands.h"

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallAnimCommands(ScriptHandler* table);
