// The motion-set reader's text form, shared between its two files.
#pragma once
#include <cstdint>

#include "table/object_set.h"

// Selects the named [MOTIONSET] block of the reader's definition text; 1 when found.
int32_t MotionSetSelectText(CMotionScr* reader, const char* name);
// Applies the selected block to the row (counting, sizing, filling).
void MotionSetBuildText(CMotionScr* reader, int32_t row, int32_t type, const char* name);
