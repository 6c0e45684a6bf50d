// A character's chant, hover and water-settling values: the queued skill with its chant time,
// the hover bob and braked height, and the positions kept when it last stood submerged, afloat
// or on the ground. The player area's chant, hover and settling steps keep them.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CharChantHover {
  // Chant (behaviour state 8).
  int32_t queuedSkill = 0;     // below 1: none
  int32_t chantTime = 0;       // frames
  float chantElapsed = 0.0f;
  // Hover: the bob, the braked height and its limits. The height offset and speed factor of
  // the two parameter sets are the work values (CharWork::hover: factorA, factorB).
  float bobPhase = 0.0f, bobSpeed = 0.0f, bobAmplitude = 0.0f, bobOffset = 0.0f;
  float currentHeight = 0.0f;
  float vSpeed = 0.0f;
  float accelRate = 0.0f, brakeRate = 0.0f, speedLimit = 0.0f;
  float fallbackGround = 0.0f;
  float baseHeight = 0.0f;
  float scriptMoveTime = 0.0f;  // a vertical script move runs while non-zero
  // Water settling.
  Vec4 submergedPos{}, floatingPos{}, groundPos{};
};
