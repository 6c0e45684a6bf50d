// The event commands that change how characters look: alpha, colour and specular tints, the
// grey-scale fade, hidden model nodes, attachment to another character's node, the lights a
// character carries, shadows and temporary hiding. They write the values; the characters'
// step and draw code reads them.
#pragma once

#include "script/script_commands.h"

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallAppearanceCommands(ScriptHandler* table);
