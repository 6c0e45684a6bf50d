#include "party/hud_timer_mark.h"

void HudDrawTimerMark(float, float, int32_t, float, uint32_t) {}
