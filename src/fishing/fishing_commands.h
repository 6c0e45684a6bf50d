// The fishing commands of the event scripts: a character's fishing rank record restarted, the
// count of found spots into a flag, and the value table the fishing areas take their state from.
#pragma once
#include "script/script_commands.h"

void InstallFishingCommands(ScriptHandler* table);
