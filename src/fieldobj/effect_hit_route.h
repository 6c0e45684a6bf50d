// Where the effect hooks send an instance's hit volume: against characters the character hit
// first, then the map's group objects with the same shape, then, when no character was hit,
// the rocks of the rock fields; against the map the map hit alone.
#pragma once
#include <cstdint>

#include "chara/effect_hit.h"

// Both build the contact shape with the instance's owner character and return the hook's
// answer (nonzero when something was hit).
uint32_t EffectHitCharactersRouted(GameScene* scene, EffectInstance* instance, const EffectHitVolume* volume,
                                   EffectHitReport report, void* reportContext);
uint32_t EffectHitMapRouted(GameScene* scene, EffectInstance* instance, const EffectHitVolume* volume,
                            EffectHitReport report, void* reportContext);

// The two hit hooks of the effect system as the game answers them: the running scene, the
// instance's hit volume at its draw position, then the routes above. No scene: 0.
int32_t EffectHookHitCharacters(EffectInstance* instance, const int32_t* shapeMarker, uint64_t ignored, float p0,
                                float p1, float p2, float p3, float sizeFactor, EffectHitReport report,
                                void* reportContext);
int32_t EffectHookHitMap(EffectInstance* instance, const int32_t* shapeMarker, uint64_t ignored, float p0, float p1,
                         float p2, float p3, float sizeFactor, EffectHitReport report, void* reportContext);

// Puts the two hit hooks into the game's effect hooks, and the element reader into the hit
// resolution.
void InstallEffectHitHooks();
