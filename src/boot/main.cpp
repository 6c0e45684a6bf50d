#include <cstdio>

#include "boot/entry.h"
#include "hal/gpu.h"

int main(int argc, char** argv) {
  // Only tests read the device's call log; the program keeps none.
  hal::gpu::DefaultDeviceOptions().logLimit = 0;
  return VelmarchMain(argc, argv);
}
