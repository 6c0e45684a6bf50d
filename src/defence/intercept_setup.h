// The battle built on its map once the map has loaded: the party at its start slots, the map's
// decoy and gong markers taken over, the defended objects, generators, crystals and powerful
// enemies created, the waves' enemies preloaded, the textures and effect file loaded; and what
// the same area-load step does in the battle's other states.
#pragma once
#include <cstdint>

struct InterceptBattle;

// True only when it ended a running battle (state 8); the area change then releases it.
bool InterceptOnAreaLoad(InterceptBattle* battle);
void BuildInterceptBattle(InterceptBattle* battle, bool fresh);
void PlaceInterceptParty(InterceptBattle* battle);
// The effect file released at once and forgotten.
void ReleaseInterceptEffectFile(InterceptBattle* battle);
