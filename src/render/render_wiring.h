// What the renderer answers in the platform's hook records, and the slots of its own records
// that the running game leaves unset.
#pragma once
#include <cstdint>

void InstallRenderWiring();
extern const char* const kRenderSlotsNotWiredYet[];
extern const int32_t kRenderSlotsNotWiredYetCount;
