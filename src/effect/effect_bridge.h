// The effect area's side of the game bridge: the settings the game starts the system with,
// and the switch that lets the game's context start the system.
#pragma once
#include "effect/pyrel_manager.h"

// From now on EffectBridge::Create makes a manager (before, it answers null and every entry
// does nothing, as in tests that run the game without effects); the boot calls it before the
// game context starts.
void EffectInstall();

// The game's start-up values (paths made absolute through the data folder of kernel, or of
// the process when kernel is null). The path texts live in the area record.
void FillGameSettings(PyrelSettings* settings, RenderContext* kernel, CTexMgr* textures);
