// The ripples the main loop steps and draws. No ripple is spawned until the field objects
// exist, so both steps find an empty set.
#pragma once
#include <cstdint>

void DrawRipples2D();
void UpdateRipples(int32_t key, float frameStep);
// Ripples alive (always 0 for now).
int32_t RippleCount();
// The two ripple pictures the boot loads (texture slots, -1 for none).
void SetRippleTextures(const int32_t textures[2]);
const int32_t* RippleTextures();

