// The game's fourteen callbacks into which the effect system's callback slots forward. The
// table lives in the manager, all null after EffectBridge::Init; the game fills it right after
// the bridge set-up. Every hook runs on the effect workers, several at once.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"

struct EffectInstance;
struct ElementSoundSlot;
struct DrawPacket;
struct RenderContext;

// What a hit test hands each object it met.
using EffectHitCollectFn = int32_t (*)(void* context, const Matrix44* matrix, const float* object, float timeScale,
                                       int32_t hitValue);

// In the game table's order (the callback slot of each in brackets).
struct EffectHooks {
  // [0] instance, kind byte, event type, four event values -> 0.
  int32_t (*OnEvent)(EffectInstance* instance, uint8_t kind, int32_t type, int32_t v1, int32_t v2, int32_t v3,
                     int32_t v4);
  // [1] instance, mode (1 positioned, 2 not), sound number, two values not read -> 0.
  int32_t (*PlaySE)(EffectInstance* instance, int32_t mode, int32_t number, int32_t a, int32_t b);
  // [2], [3] instance, shape marker, a value not read, four shape values, size factor, the
  // per-hit callback and its context -> non-zero when something was hit.
  int32_t (*HitCharacters)(EffectInstance* instance, const int32_t* shape, uint64_t unused, float x, float y,
                           float z, float w, float sizeFactor, EffectHitCollectFn collect, void* context);
  int32_t (*HitMap)(EffectInstance* instance, const int32_t* shape, uint64_t unused, float x, float y, float z,
                    float w, float sizeFactor, EffectHitCollectFn collect, void* context);
  // [4] 1 and the ground normal under the instance, or 0.
  int32_t (*GroundNormal)(EffectInstance* instance, Vec4* normal);
  // [6] 0, 1, 2 or the previous result.
  int32_t (*WaterState)(EffectInstance* instance, uint8_t first, int32_t previous);
  // [7] 1 when the two may be drawn as one batch (an empty hook answers 1).
  int32_t (*SameLayer)(const EffectInstance* a, const EffectInstance* b);
  // [13] the references to let go of: bit 0 matrix A, 1 matrix B, 2 time source, 3 owner.
  uint32_t (*DetachRef)(EffectInstance* instance, void* object, uint8_t* params);
  // [9] instance, sound slot (name first), volume, pitch, audible radius, range factor, play
  // flags, the second name or null -> 0.
  int32_t (*PlaySE3D)(EffectInstance* instance, const ElementSoundSlot* slot, float volume, float pitch,
                      float radius, float rangeFactor, uint32_t flags, const char* secondName);
  // [10] sound slot, a value not read -> 0.
  int32_t (*LoadSE)(const ElementSoundSlot* slot, int32_t later);
  // [11] instance, minimum level, radius, a word not read, scale, the two strengths rewritten.
  int32_t (*VibrationFalloff)(EffectInstance* instance, int32_t level, float radius, uint32_t extra, float scale,
                              float* a, float* b);
  // [12] the frame's two strengths, 0..1.
  int32_t (*PlayVibration)(float a, float b);
  // [8] packet, the four constant blocks (light, general, matrix stack, draw parameters), the
  // render context and the stage-4 texture id -> 0.
  int32_t (*SetDrawParams)(DrawPacket* packet, void** blocks, RenderContext* context, int32_t stage4Texture);
  // [15] current data handle (not read), the owner block, effect id, mode -> a data handle or 0.
  EffectDataHandle (*ResolveName)(EffectDataHandle current, const uint8_t* params, int32_t effectId, int32_t mode);
};
