// The field-object area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

struct FieldObjArea {
  int32_t rippleTextures[2] = {-1, -1};  // the two ripple pictures the boot loads
};

FieldObjArea& GetFieldObjArea();
// Every member back to its start value (tests).
void ResetFieldObjArea();
