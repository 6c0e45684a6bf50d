// The place-name banner: the name of an entered place slides down from above the screen, holds
// and slides back up while fading; a name that arrives meanwhile waits and hurries the shown
// one out. The record is the scene's PlaceNameBanner; the event command ShowPlaceName fills
// its pending name.
#pragma once
#include <cstdint>

struct PlaceNameBanner;

// Back to idle: no text, alpha 1, hold 120.
void ResetPlaceNameBanner(PlaceNameBanner* banner);
// dt is the scene's step (the hold counts it); frameStep the slide's speed base.
void UpdatePlaceNameBanner(PlaceNameBanner* banner, float dt, float frameStep);
// The HUD's pass: it stores the layout (x, shownY; hiddenY is -80), then the box and the name.
void DrawPlaceNameBanner(PlaceNameBanner* banner, float x, float shownY, float masterAlpha);
