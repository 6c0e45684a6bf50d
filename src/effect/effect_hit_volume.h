// An instance's hit volume as the hit hooks hand it to the game.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct EffectHitVolume {
  Vec4 position;            // the instance's world position
  float params[4];          // p0..p3 of the element's hit shape
  const Matrix44* nodeA;    // the world matrix (kind 6: bound matrix A)
  const Matrix44* nodeB;    // the previous world matrix (kind 6: bound matrix B)
  float scale[3];
  float sizeFactor;
  uint64_t attackKey;       // the recent-hit tables' key
  int32_t kind;             // 1..6, anything else 0 (sphere)
  int32_t interval;         // frames between two hits on one target
  uint8_t contactWanted;
  uint8_t mapMeshes;
  uint8_t movingObjects;
};
