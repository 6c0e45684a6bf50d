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
