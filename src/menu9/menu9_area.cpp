#include "menu9/menu9_area.h"

#include <new>

#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/heap.h"

namespace {
Menu9Area g_area;
}  // namespace

Menu9Area& GetMenu9Area() { return g_area; }

void Menu9BindDrawing(GameContext* context, TextRenderer* text) {
  g_area.draw.context = context;
  g_area.draw.text = text;
}

void InstallMenu9Drawing(GameContext* context, TextRenderer* text) {
  Menu9BindDrawing(context, text);
  Menu9InitAsyncTextures(&g_area.asyncTextures, context);
  auto& update = GetSceneTickHooks().steps[kTickMenu9UpdateLayers];
  auto pump = [](GameScene* scene, float step) {
    Menu9PumpTextures();
    if (g_area.nextLayerUpdate) g_area.nextLayerUpdate(scene, step);
  };
  if (update != +pump) {
    g_area.nextLayerUpdate = update ? update : [](GameScene*, float) {};
    update = pump;
  }
  auto& close = GetSceneHooks().services[kSvcCloseUiLayers];
  auto flush = [](GameScene* scene) {
    if (g_area.nextCloseUiLayers) g_area.nextCloseUiLayers(scene);
    Menu9FlushAsyncTextures(&g_area.asyncTextures, true);
  };
  if (close != +flush) {
    g_area.nextCloseUiLayers = close ? close : [](GameScene*) {};
    close = flush;
  }
}

void ResetMenu9Area() {
  g_area.draw = Menu9DrawState{};
  for (Menu9AsyncTexture& entry : g_area.asyncTextures.entries) {
    MemFree(entry.data);
    MemFree(entry.jobData == entry.data ? nullptr : entry.jobData);
    entry.~Menu9AsyncTexture();
    new (&entry) Menu9AsyncTexture{};
  }
  g_area.asyncTextures.context = nullptr;
  g_area.asyncTextures.lastPumpFrame = 0;
  g_area.asyncTextures.counter = 0;
  g_area.asyncTextures.running = 0;
  g_area.asyncReader = DefaultMenu9AsyncReader();
  g_area.nextLayerUpdate = nullptr;
  g_area.nextCloseUiLayers = nullptr;
}
