// The C runtime's 15-bit generator, reproduced exactly so random sequences are the ones the
// game was tuned with: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
// Each thread has its own state, 1 until seeded. The engine never calls glibc's rand.
#pragma once
#include <cstdint>

namespace hal {

constexpr int kCrtRandMax = 0x7FFF;

void CrtSrand(uint32_t seed);
int CrtRand();

// Tests: a source whose answers replace the generator's on this thread until it is cleared
// (null); each answer is masked to 15 bits like the generator's.
using CrtRandSource = int (*)(void* context);
void CrtRandOverride(CrtRandSource source, void* context);

}  // namespace hal
