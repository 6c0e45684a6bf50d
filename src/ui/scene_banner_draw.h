// The scene banner drawn through the 2D renderer: the banner's draw hooks backed by the
// front-end area's text renderer and texture manager, and the HUD's once-a-frame draw.
#pragma once

struct BannerDrawHooks;
struct GameScene;
struct SceneBanner;

// Hooks whose entries draw to GetFrontEndArea().render; the viewport moves through the
// running game's UI layout.
const BannerDrawHooks& RenderBannerDrawHooks();
void SceneBannerDraw(const SceneBanner* banner, const BannerDrawHooks& hooks);
// The scene's banner, once per frame from the HUD pass.
void DrawSceneBanner(GameScene* scene);
