// The event commands that let a character wander to a random point near a centre, and that
// hand the player the free cursor and take it back.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

// FreeMove's statement scratch: the chosen point's offset from the centre and the walking
// flag (0 while the character still turns on the spot). The moving character is kept at
// kScratchMover like the walking commands'.
constexpr int32_t kFreeMoveScratchOffset = 0;  // float x, y, z (z is 0)
constexpr int32_t kFreeMoveScratchWalking = 12;  // float

void InstallFreeMoveCommands(ScriptHandler* table);
