// The button icon of a pad button code, as the decide and cancel prompts show it.
#pragma once
#include <cstdint>

// The icon index in the UI sheet; 0 when the code has no icon.
int32_t PadButtonIconIndex(int32_t buttonCode);
