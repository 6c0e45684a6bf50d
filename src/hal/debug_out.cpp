#include "hal/debug_out.h"

#include <cstdio>

namespace hal {

void DebugOutput(const char* text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace hal
