// What the movement steps need of areas not built yet (scene values, player, group objects,
// sound, effects, shadow draw). The owning areas fill them when they start; with nothing
// installed each call answers its empty value and each value is the neutral one.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

// One vertex of the drop-shadow strip: texture coordinates, colour bytes r g b a, position.
struct ShadowVertex {
  float u, v;
  uint8_t rgba[4];
  float x, y, z;
};
static_assert(sizeof(ShadowVertex) == 24);
constexpr int32_t kShadowStripVertices = 38;

struct CharMoveHooks {
  // Scene and context values read by the steps (read only while the character passes run).
  float partyScale = 1.0f;      // the scene's shrink factor of party characters
  uint8_t partyActive = 0;      // any of the four active party slots holds a character
  uint8_t warpTarget = 0;       // a named-target warp is running
  uint8_t partyFreeze = 0;      // the scene's party-freeze pointer is set
  uint8_t followRelease = 0;    // party characters let go of followed effects
  float tickFactor = 1.0f;      // the scene's tick factor (air time)
  uint32_t contextFlags = 0;    // the game context's flag word
  uint32_t contextState = 0;    // the game context's state bits (0x01: an event holds the player)
  float shadowStrength = 1.0f;  // 0..2
  float shadowColourA[3] = {0.5f, 0.5f, 0.5f};
  float shadowColourB[3] = {1.0f, 1.0f, 1.0f};
  float cameraYaw = 0.0f;
  Vec4 cameraEye{0.0f, 0.0f, -100000.0f, 0.0f};
  float dashMul = 1.0f;
  float dashTimer = 0.0f;
  uint8_t stickActive = 0;      // the left stick is off centre
  CCharMgr* leader = nullptr;   // the party leader when set; else the scene's
  // Player operations (null: not floating; no lean).
  bool (*isFloatingAtSurface)(CCharMgr* c) = nullptr;
  void (*updateTurnLean)(CCharMgr* c, float turn, float limit) = nullptr;
  // Group objects: non-zero when the position touches one (null: none).
  int32_t (*hitGroupObjs)(CCharMgr* c, const Vec4* pos) = nullptr;
  // Draws the 38-vertex shadow strip with the system shadow texture (null: nothing drawn).
  void (*drawShadow)(CCharMgr* c, const Matrix44* m, const void* camA, const void* camB, const ShadowVertex* v,
                     int32_t count) = nullptr;
  // Wall run: starts the run after the wall-grab question answered true (null: nothing).
  void (*startWallRun)(CCharMgr* c, const Vec4* move) = nullptr;
};
