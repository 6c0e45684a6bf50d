// The scene overlay: a full-screen layer that fades in and out and scrolls, started and stopped
// by event scripts and stepped once a frame.
#pragma once
#include <cstdint>

struct OverlayRecord;

// Starts the overlay of `kind` fading in over `frames`; a fade under way is carried over in
// proportion to the new length.
void StartOverlay(OverlayRecord* overlay, int32_t kind, int32_t frames, int32_t placement, float speed1,
                  float speed2, int32_t period, bool noParallax, bool noVerticalScroll);
// Fades the overlay out over `frames`.
void StopOverlay(OverlayRecord* overlay, int32_t frames);
// One frame: the level, the fade and the scroll positions.
void UpdateOverlay(OverlayRecord* overlay, float step);
