#include "fieldobj/ripples.h"

void DrawRipples2D() {}
void UpdateRipples(int32_t, float) {}
int32_t RippleCount() { return 0; }
