// The event commands that walk a character along a searched route (to a point or to another
// character) or along a key path of the map model, and the two key-path measures.
#pragma once
#include "script/script_commands.h"

class CCharMgr;
struct GameScene;

// Puts the handlers into the command table.
void InstallRouteCommands(ScriptHandler* table);

// Whether the scene clock passed a multiple of 90 since its previous frame (both values
// truncated to whole units).
bool RouteClockTick(int32_t previous, int32_t now);
// The same for the scene's clock: the walks along routes and key paths read their route points
// again then.
bool RouteClockTick(const GameScene* scene);
