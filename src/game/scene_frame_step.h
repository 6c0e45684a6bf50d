// The scene's once-per-frame step (procedure D, SceneMenuUpdate): the return to the title, the
// area's lights and fog, the frame's run of the event scripts, the event camera jump and the
// reload of the scene from the kept save image.
#pragma once
#include <cstdint>

struct GameScene;
struct SceneAreaLight;

// The fog's scale for a light: -1 / (far - near), 0 when far <= near.
float FogScale(float nearZ, float farZ);
// Hands the area's light-table entry (0, or 2 with the alternative light) and the override
// light to the fog record; the second light, when the map has one, decides the fog.
void SceneAreaLightsStep(GameScene* scene);
// The reload from the kept save image by flag 505: 200 retry, 300 back to a menu, else a load.
// Returns true when it ran.
bool SceneReload(GameScene* scene);
