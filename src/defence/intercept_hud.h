// The wave-defence HUD and the task panel as the battle HUD calls them. Their pictures come
// with the wave-defence HUD's own work; until then both draw nothing, and neither draws
// anything while no battle exists.
#pragma once
#include <cstdint>

struct GameScene;
struct InterceptBattle;

void DrawInterceptHud(GameScene* scene, InterceptBattle* battle);
// The wave-defence or field task panel at its layout place.
void DrawAreaTitlePanel(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY, float alpha);
