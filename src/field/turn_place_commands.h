// The event commands that turn characters in place and put characters where a script wants
// them: turns to an angle, a point, a direction or a character; set or swap positions, stand
// on the nearest named object, leave a map entry, reset the party's trails, formation and
// movement.
#pragma once

#include "script/script_commands.h"

class CCharMgr;

// One frame of a constant-rate turn to `target` (radians) at `step` radians per frame. False
// while the character still turns; true when it has arrived, its facings set to the target.
// With motions it walks while turning and waits at the end.
bool TurnStep(CCharMgr* chr, float target, float step, bool motions);

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallTurnPlaceCommands(ScriptHandler* table);
