// The effect area's side of the game bridge: the settings the game starts the system with,
// and the switch that lets the game's context start the system.
#pragma once
#include "effect/effect_draw.h"
#include "effect/pyrel_manager.h"

// From now on EffectBridge::Create makes a manager (before, it answers null and every entry
// does nothing, as in tests that run the game without effects); the boot calls it before the
// game context starts.
void EffectInstall();

// The game's start-up values (paths made absolute through the data folder of kernel, or of
// the process when kernel is null). The path texts live in the area record.
void FillGameSettings(PyrelSettings* settings, RenderContext* kernel, CTexMgr* textures);
// What EffectBridge::Init does with those settings: the manager becomes the bridge's one and
// the system starts on what it could set up.
void EffectBridgeStart(CPyrelManager* manager, PyrelSettings* settings);

// A texture binding of a layer draw: the used part (width x height texels) of the texture, or
// no texture (-1) and the whole rectangle. A texture whose size is not known yet binds whole.
struct EffectLayerBinding {
  int32_t texture;
  float rect[4];
};
EffectLayerBinding BindLayerTexture(CTexMgr* textures, int32_t texture, int32_t width, int32_t height);

namespace EffectBridge {
// The group a mode names: -1 every group and 1 stay, anything else is group 0.
constexpr int32_t MapMode(int32_t mode) { return mode == -1 || mode == 1 ? mode : 0; }
}  // namespace EffectBridge
