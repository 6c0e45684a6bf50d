#include "effect/effect_game.h"

#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"

bool EffectDataHolds(const CPyrelManager* manager, EffectDataHandle handle, int32_t effectId) {
  if (!manager || !PyrelDataHandleLive(manager, handle)) return false;
  return EffectDataSet::FindElement(&manager->dataSets[handle & 0xFFFFFFu], effectId) != nullptr;
}
