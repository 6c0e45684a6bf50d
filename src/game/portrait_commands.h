// The event-script commands that load, show, animate, shake and close portraits and comic
// panels. Every one finishes at once.
#pragma once
#include "script/script_commands.h"

// Puts the handlers into the table, and the portraits' release into the scene's teardown.
void InstallPortraitCommands(ScriptHandler* table);
