// The slots of the effect system's hook records that the running game leaves unset.
#pragma once
#include <cstdint>

extern const char* const kEffectSlotsNotWiredYet[];
extern const int32_t kEffectSlotsNotWiredYetCount;
