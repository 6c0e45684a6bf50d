// The record of the menu layer open over the field, which the game context points to while it
// is open. The menu framework fills in the rest of it; what others read is in its base.
#pragma once
#include "game/area_records.h"
#include "game/game_context.h"
#include "libmisc/run_trace.h"

struct MenuLayerRecord : MenuLayerBase {};

inline void OpenMenuLayer(GameContext* context, MenuLayerRecord* layer) {
  if (!context || !layer) return;
  if (!layer->active) RUN_TRACE_EVENT("menu open layer");
  layer->active = 1;
  context->menuLayer = layer;
}
inline void CloseMenuLayer(GameContext* context) {
  if (!context) return;
  if (context->menuLayer && context->menuLayer->active) RUN_TRACE_EVENT("menu close layer");
  if (context->menuLayer) context->menuLayer->active = 0;
  context->menuLayer = nullptr;
}
