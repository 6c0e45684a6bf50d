// The script commands of the map markers, the ground marks, the map screen's view, the
// minimap's exploration and the world map's seals.
#pragma once
#include "script/script_commands.h"

void InstallMapMarkerCommands(ScriptHandler* table);
