// The field-object area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

struct FieldObjArea {
  int32_t rippleTextures[2] = {-1, -1};  // the two ripple pictures the boot loads
  // The ambient-particle pictures the boot loads: rain, snow, spores, rain ripples (kinds 1-4).
  int32_t weatherTextures[4] = {-1, -1, -1, -1};
};

FieldObjArea& GetFieldObjArea();
// Every member back to its start value (tests).
void ResetFieldObjArea();
