// The game's fourteen callbacks of the effect system. The effect system never calls game code
// directly: its workers call the sixteen entries of its own hook table, which the bridge fills
// with forwarders onto this table (entries 5 and 14 stay empty). The game writes the table once
// at start-up; an empty game entry makes its forwarder answer the neutral value.
// All of them run on the effect workers, several at once.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"

struct EffectInstance;
struct ElementSoundSlot;
struct DrawPacket;
struct RenderContext;

// The per-hit report the effect system hands to the hit hooks: its context, the contact matrix,
// the time-scale cell and its value, and the result kind.
using EffectHitCollect = int32_t (*)(void* context, const Matrix44* contact, const float* timeCell, float timeValue,
                                     int32_t kind);

struct EffectHooks {
  // 0 Event of an element's event table: kind byte, type, four values.
  int32_t (*onEvent)(EffectInstance* instance, uint8_t kind, int32_t type, int32_t b, int32_t c, int32_t v3,
                     int32_t v4) = nullptr;
  // 1 A numbered sound (mode 1 at the instance, 2 without position).
  int32_t (*playSE)(EffectInstance* instance, int32_t mode, int32_t number, int32_t a, int32_t b) = nullptr;
  // 2, 3 The instance's hit volume against the characters, and against the map.
  int32_t (*hitCharacters)(EffectInstance* instance, const int32_t* shapeMarker, uint64_t ignored, float p0, float p1,
                           float p2, float p3, float sizeFactor, EffectHitCollect collect, void* context) = nullptr;
  int32_t (*hitMap)(EffectInstance* instance, const int32_t* shapeMarker, uint64_t ignored, float p0, float p1,
                    float p2, float p3, float sizeFactor, EffectHitCollect collect, void* context) = nullptr;
  // 4 1 and the ground's normal under the instance, or 0.
  int32_t (*groundNormal)(EffectInstance* instance, Vec4* normal) = nullptr;
  // 5 0 in the open, 1 under no water surface, 2 hidden by the leader's light; or the previous.
  int32_t (*waterState)(EffectInstance* instance, uint8_t first, int32_t previous) = nullptr;
  // 6 1 when the two share both layer bits.
  int32_t (*sameLayer)(const EffectInstance* a, const EffectInstance* b) = nullptr;
  // 7 Clears the references to a departing object; bit 1 lets go of matrix A, bit 2 of B.
  uint32_t (*detachRef)(EffectInstance* instance, void* object, uint8_t* referenceBlock) = nullptr;
  // 8 A sound entry of the element with its volume, pitch, audible radius, range factor, play
  // flags and second name (null: none).
  int32_t (*playSE3D)(EffectInstance* instance, const ElementSoundSlot* entry, float volume, float pitch,
                      float radius, float rangeFactor, uint32_t flags, const char* secondName) = nullptr;
  // 9 Makes a sound entry resident.
  int32_t (*loadSE)(const ElementSoundSlot* entry, int32_t ignored) = nullptr;
  // 10 Weakens the two vibration strengths by the leader's distance.
  int32_t (*vibrationFalloff)(EffectInstance* instance, int32_t minimumLevel, float radius, uint32_t ignored,
                              float scale, float* a, float* b) = nullptr;
  // 11 The frame's summed vibration.
  int32_t (*playVibration)(float a, float b) = nullptr;
  // 12 The per-packet shading constants (blocks: the manager's four draw-constant blocks).
  int32_t (*setDrawParams)(const DrawPacket* packet, const float* const blocks[4], RenderContext* draw,
                           int32_t stage4Texture) = nullptr;
  // 13 The data set to search for an id the working set lacks (owner block: the state block).
  EffectDataHandle (*resolveName)(EffectDataHandle current, const uint8_t* ownerBlock, int32_t effectId,
                                  int32_t mode) = nullptr;
};

// The game's table, in the bridge's record (the forwarders read it from there).
EffectHooks& GetEffectHooks();
// The effect system's sixteen entries: forwarders onto the game table; 5 and 14 empty.
void FillEffectHookForwarders(void* entries[16]);

// The layer bits of effects and the objects they meet.
constexpr uint32_t kLayerLeaderLight = 0x800000u;   // exists only while the leader's light is lit
constexpr uint32_t kLayerNoLeaderShade = 0x400000u;  // exempt from the leader-light shading
// An instance's layer word: the attack flags of its state block OR its element's flag word.
uint32_t EffectLayerWord(const EffectInstance* instance);
// The four object references of an instance's state block (owner, template, two targets).
constexpr int32_t kReferenceOffsets[4] = {112, 120, 128, 136};
