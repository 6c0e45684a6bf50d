// What the model area answers in the renderer's hook records, and the slots of its own records
// that the running game leaves unset.
#pragma once
#include <cstdint>

void InstallModelWiring();
extern const char* const kModelSlotsNotWiredYet[];
extern const int32_t kModelSlotsNotWiredYetCount;
