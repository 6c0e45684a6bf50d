// The small maths the effect run time shares with the game: its random source and the
// rotation matrix of three angles. The arc tangent is libmisc's SafeAtan2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"

// r = the C runtime's rand() of the calling thread, rotated left by (counter mod 16) within
// 16 bits with the bits pushed past bit 15 kept above it. Inside an EffectRandScope both the
// generator and the counter are the stream's; elsewhere the counter is shared by every thread
// and seeded once from rand().
uint32_t EffectRand();

// An instance's own random stream: its steps run on any worker, and what they draw must not
// depend on which worker ran what before.
struct EffectRandStream {
  uint32_t state;
  uint32_t draws;
  uint32_t children;  // children seeded from it so far
};

// While it lives, EffectRand on this thread draws from *stream.
class EffectRandScope {
 public:
  explicit EffectRandScope(EffectRandStream* stream);
  ~EffectRandScope();
  EffectRandScope(const EffectRandScope&) = delete;
  EffectRandScope& operator=(const EffectRandScope&) = delete;

 private:
  EffectRandStream* stream_;
  EffectRandStream* outer_;
  uint32_t savedState_;
};

// The seed of a new stream from what places its effect (mixed with the run's seed).
uint32_t EffectStreamSeed(const void* bytes, size_t size, uint32_t salt);
// The seed of a child's stream from its parent's: the parent's current draw state, the child's
// id and how many children it seeded before (the parent's stream is not moved on).
uint32_t EffectChildStreamSeed(EffectRandStream* parent, int32_t childId);

// M = Ry(y) x Rx(x) x Rz(z) for row vectors; zero (or NaN) angles are left out. False with the
// identity when all three are zero.
bool EulerToMatrix(Matrix44* out, float z, float x, float y);
