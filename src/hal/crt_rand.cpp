#include "hal/crt_rand.h"

namespace hal {
namespace {
// The generator state of this thread and a test source that replaces it.
struct CrtRandState {
  uint32_t state = 1;
  CrtRandSource source = nullptr;
  void* sourceContext = nullptr;
};
thread_local CrtRandState t_rand;
}  // namespace

void CrtSrand(uint32_t seed) { t_rand.state = seed; }

void CrtRandOverride(CrtRandSource source, void* context) {
  t_rand.source = source;
  t_rand.sourceContext = context;
}

int CrtRand() {
  if (t_rand.source) return t_rand.source(t_rand.sourceContext) & 0x7FFF;
  t_rand.state = t_rand.state * 214013u + 2531011u;
  return static_cast<int>((t_rand.state >> 16) & 0x7FFFu);
}

}  // namespace hal
