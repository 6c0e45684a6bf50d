// The event commands that change the scene's fog and fade its fog lights and map lights; the
// map's frame step then follows the targets they set.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct FieldScene;

// Sets fog layer `layer` (0 to 5: kinds 0 to 2, then their second layers) toward a colour
// (0xRRGGBB) and seven fog values over `frames`. A colour of -9999, or a value of -9998 or
// less, takes the map's default for the layer; values 3 and 4 are given as 1 - stored.
void SetFogLayer(FieldScene* scene, int32_t layer, int32_t colour, const float values[7], int32_t frames);

void InstallFogLightCommands(ScriptHandler* table);
