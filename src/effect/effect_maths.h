// The small maths the effect run time shares with the game: its random source and the
// rotation matrix of three angles. The arc tangent is libmisc's SafeAtan2.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

// r = the C runtime's rand() of the calling thread, rotated left by (counter mod 16) within
// 16 bits with the bits pushed past bit 15 kept above it; the counter is shared by every
// thread and seeded once from rand().
uint32_t EffectRand();

// M = Ry(y) x Rx(x) x Rz(z) for row vectors; zero (or NaN) angles are left out. False with the
// identity when all three are zero.
bool EulerToMatrix(Matrix44* out, float z, float x, float y);
