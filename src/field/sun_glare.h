// The sun in a field frame: where it stands on the screen, the two occlusion samples around it
// that tell the map update how much of it is seen, the sky gradation that follows it and the
// lens-flare sprites on the line from the sun through the screen centre.
#pragma once

#include "libmisc/maths.h"

struct GameScene;

// The sun's normalised device position (w always 1); true when the camera faces the sun and the
// sun lies in front of it.
bool SunScreenPosition(const GameScene* scene, Vec4* pos);
// Eight points around a visible sun drawn under occlusion query `channel` (0 or 1): red for
// channel 0, green for channel 1, at the far depth so that anything drawn before hides them.
void SampleFlareOcclusion(GameScene* scene, int32_t channel);
// The sky gradation strip of "_refract" (opaque black with the Gradation setting off).
void DrawSkyGradation(GameScene* scene);
// The lens-flare table's sprites, faded by how far the view is turned from the sun.
void DrawLensFlare(GameScene* scene);
