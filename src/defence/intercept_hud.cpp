#include "defence/intercept_hud.h"

void DrawInterceptHud(GameScene*, InterceptBattle*) {}

void DrawAreaTitlePanel(GameScene*, float, float, int32_t, int32_t, float) {}
