// The C runtime's 15-bit generator, reproduced exactly so random sequences are the ones the
// game was tuned with: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
// Each thread has its own state, 1 until seeded. The engine never calls glibc's rand.
#pragma once
#include <cstdint>

namespace hal {

constexpr int kCrtRandMax = 0x7FFF;

void CrtSrand(uint32_t seed);
int CrtRand();
// This thread's generator state (what CrtSrand set and CrtRand moved on).
uint32_t CrtRandState();

// The run's seed (what the boot seeds the main thread with), and the start of stream n of the
// run: work that may run on any worker (an object's update) draws from a stream of its own, so
// that what it draws does not depend on which thread ran what before.
void SetCrtRunSeed(uint32_t seed);
uint32_t CrtRunSeed();
uint32_t CrtStreamSeed(uint32_t stream);

// While it lives, this thread's generator is the one *state holds; it is written back after.
class CrtRandScope {
 public:
  explicit CrtRandScope(uint32_t* state);
  ~CrtRandScope();
  CrtRandScope(const CrtRandScope&) = delete;
  CrtRandScope& operator=(const CrtRandScope&) = delete;

 private:
  uint32_t* state_;
  uint32_t saved_;
};

// Tests: a source whose answers replace the generator's on this thread until it is cleared
// (null); each answer is masked to 15 bits like the generator's.
using CrtRandSource = int (*)(void* context);
void CrtRandOverride(CrtRandSource source, void* context);

}  // namespace hal
