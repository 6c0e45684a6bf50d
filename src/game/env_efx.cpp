#include "game/env_efx.h"

#include "game/context_services.h"

void SetEnvEfxPlaying(int32_t id, bool play) {
  const TCMemMgr& pool = GamePool(kPoolEnvEfx);
  for (int32_t j = 0; pool.items && j < pool.count; ++j) {
    auto* efx = static_cast<CEnvEfx*>(pool.items[j]);
    if (efx && efx->id == id) efx->playing = play ? 1 : 0;
  }
}
