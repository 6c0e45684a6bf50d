// Links between the window, input and pad modules of the platform layer.
#pragma once

#include "hal/window.h"

namespace hal::internal {

// input.cpp: forget registrations and packets.
void RawInputReset();
// pad.cpp: open or close SDL's game controllers when the backend changes.
void PadBackendChanged(Backend backend);

}  // namespace hal::internal
