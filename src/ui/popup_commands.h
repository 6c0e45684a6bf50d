// The script commands that reach the popups drawn over the world: battle speech over a
// character and the mini-map's labelled markers.
#pragma once
#include "script/script_commands.h"

void InstallPopupCommands(ScriptHandler* table);
