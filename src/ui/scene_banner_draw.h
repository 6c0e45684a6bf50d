// The scene banner drawn through the 2D renderer: the front-end area's text renderer and
// texture manager, and the HUD's once-a-frame draw.
#pragma once

struct GameScene;
struct SceneBanner;

// The viewport moves through the running game's UI layout when the window's width is not the
// layout's.
void SceneBannerDraw(const SceneBanner* banner);
// The scene's banner, once per frame from the HUD pass.
void DrawSceneBanner(GameScene* scene);
