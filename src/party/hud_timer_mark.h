// The small timer mark beside an item row of a timed item (kind 154): the time value at (x, y).
#pragma once
#include <cstdint>

// Draws nothing yet: the HUD's sheets have no timer cells.
void HudDrawTimerMark(float x, float y, int32_t value, float alpha, uint32_t colour);
