// Single-precision sines of many angles at once. The reduction and the series run in double, so
// each result is the float nearest the true sine (std::sin(float) may be one step off; -0 gives
// +0); the loop has no branches, so the compiler runs it several lanes wide.
#pragma once
#include <cstdint>

// Angles outside the fast range (|x| > 64, or not a number) go to std::sin one by one.
void SineBatch(const float* in, float* out, int32_t n);
