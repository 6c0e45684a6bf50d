#include "hal/crt_rand.h"

namespace hal {
namespace {
thread_local uint32_t t_state = 1;
}

void CrtSrand(uint32_t seed) { t_state = seed; }

int CrtRand() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

}  // namespace hal
