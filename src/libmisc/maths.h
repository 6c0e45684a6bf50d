// Scalar maths helpers shared by every subsystem.
#pragma once
#include <cstdint>

// Rounds half away from zero (x + 0.5 or x - 0.5, then truncated). Out-of-range values
// saturate at the 32-bit limits; NaN gives 0.
int32_t RoundToInt(float x);

// Angle of (x, y) in -pi..pi like atan2(y, x), through atan(y / x) when |x| >= 0.0001 with the
// quadrant corrected by 3.141593, so results match the original program to the last bit.
float SafeAtan2(float y, float x);
