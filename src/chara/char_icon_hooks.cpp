// The emotion markers' reach into the effect system and the characters: their effects come from
// the common set and follow the marker's placement; a marker sits at its character's emotion point.
#include <atomic>

#include "chara/char_mgr.h"
#include "chara/chara_install.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/char_icon.h"
#include "libmisc/errorlog.h"

namespace {

// Markers replay their effects every few frames: a missing one is told once per run.
std::atomic<bool> g_missingToldOnce{false};

EffectHandle PlayMarkerEffect(int32_t number, const Matrix44* placement, float step, float scale) {
  const EffectDataHandle set = ResolveEffectSet("SYSTEM", number, nullptr);
  if (!set) {
    if (!g_missingToldOnce.exchange(true, std::memory_order_relaxed))
      ErrorLog("emotion marker: no effect %d in the common effect set\n", number);
    return 0;
  }
  // The time scale is this frame's marker step; the scene record holds the placement, which the
  // marker lets go of when its slot is freed.
  return SpawnEffectAt(0, set, number, nullptr, nullptr, nullptr, placement, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, scale, step);
}

}  // namespace

void CharIconHooksInstall() {
  CharIconHooks& h = GetCharIconHooks();
  h.playEffect = PlayMarkerEffect;
  h.stopEffect = [](EffectHandle handle, bool now) { EffectBridge::StopEffect(GetEffectArea().manager, handle, now); };
  h.effectState = [](EffectHandle handle) {
    EffectState state;
    return EffectBridge::GetEffectState(GetEffectArea().manager, handle, &state);
  };
  // Every marker's owner is a character.
  h.ownerAnchor = [](const void* owner, float* xyz) {
    Vec4 at;
    static_cast<CCharMgr*>(const_cast<void*>(owner))->GetEmotionPoint(&at);
    xyz[0] = at.x, xyz[1] = at.y, xyz[2] = at.z;
    return true;
  };
}
