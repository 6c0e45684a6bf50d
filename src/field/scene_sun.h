// The light a frame is drawn with: the sun direction, the map light and shadow colours, the
// eight script-driven fades, the camera-space forms and the camera light for characters.
#pragma once

struct FieldScene;

void UpdateSceneSun(FieldScene* scene);
