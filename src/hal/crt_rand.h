// The C runtime's 15-bit generator, reproduced exactly so random sequences are the ones the
// game was tuned with: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
// Each thread has its own state, 1 until seeded. The engine never calls glibc's rand.
#pragma once
#include <cstdint>

namespace hal {

constexpr int kCrtRandMax = 0x7FFF;

void CrtSrand(uint32_t seed);
int CrtRand();

}  // namespace hal
