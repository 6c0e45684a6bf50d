#include "hal/crt_rand.h"

#include <atomic>

namespace hal {
namespace {
// The generator state of this thread and a test source that replaces it.
struct ThreadRand {
  uint32_t state = 1;
  CrtRandSource source = nullptr;
  void* sourceContext = nullptr;
};
thread_local ThreadRand t_rand;
std::atomic<uint32_t> runSeed{1};
}  // namespace

void CrtSrand(uint32_t seed) { t_rand.state = seed; }

void CrtRandOverride(CrtRandSource source, void* context) {
  t_rand.source = source;
  t_rand.sourceContext = context;
}

uint32_t CrtRandState() { return t_rand.state; }

void SetCrtRunSeed(uint32_t seed) { runSeed.store(seed, std::memory_order_relaxed); }
uint32_t CrtRunSeed() { return runSeed.load(std::memory_order_relaxed); }

uint32_t CrtStreamSeed(uint32_t stream) {
  // A few rounds of a 32-bit mixer, so that neighbouring streams start far apart.
  uint32_t x = CrtRunSeed() ^ (stream * 0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

CrtRandScope::CrtRandScope(uint32_t* state) : state_(state), saved_(t_rand.state) { t_rand.state = *state; }
CrtRandScope::~CrtRandScope() {
  *state_ = t_rand.state;
  t_rand.state = saved_;
}

int CrtRand() {
  if (t_rand.source) return t_rand.source(t_rand.sourceContext) & 0x7FFF;
  t_rand.state = t_rand.state * 214013u + 2531011u;
  return static_cast<int>((t_rand.state >> 16) & 0x7FFFu);
}

}  // namespace hal
