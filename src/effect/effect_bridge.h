// The effect area's side of the game bridge: the settings the game starts the system with,
// and the installation of the entry points into the game area's table.
#pragma once
#include "effect/pyrel_manager.h"

// Fills the game area's effect table; the boot calls it before the game context starts.
void EffectInstall();

// The game's start-up values (paths made absolute through the data folder of kernel, or of
// the process when kernel is null). The path texts live in the area record.
void FillGameSettings(PyrelSettings* settings, RenderContext* kernel, CTexMgr* textures);
