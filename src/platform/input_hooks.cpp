#include "platform/input_hooks.h"

#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/platform_area.h"
#include "platform/settings.h"

InputHooks& GetInputHooks() { return GetPlatformArea().inputHooks; }

int32_t InputTicksThisFrame() {
  const InputHooks& h = GetInputHooks();
  const int32_t ticks = h.ticksThisFrame ? h.ticksThisFrame() : 1;
  return ticks < 1 ? 1 : ticks;
}

bool InputSaveMenuOpen() {
  const InputHooks& h = GetInputHooks();
  return h.saveMenuOpen && h.saveMenuOpen();
}

void InstallInputSettingsHooks() {
  SettingsServices& s = GetSettingsServices();
  s.collectKeyMapping = ActionBindingsCollectRebindable;
}
