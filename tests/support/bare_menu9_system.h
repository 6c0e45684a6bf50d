// A bare menu system made the current one, for tests of the drawing: it holds only what the
// drawing reads of a system (the window sheet and the menu effect), no trees. The previous current
// system comes back when it goes.
#pragma once
#include <cstdint>
#include <memory>

#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"

class BareMenu9System {
 public:
  BareMenu9System() : system_(std::make_unique<Menu9System>()), saved_(GetMenu9Area().system) {
    for (int32_t& slot : system_->systemTextures) slot = -1;
    for (Menu9PanelTexture& p : system_->panels) p.slot = -1;
    MakeCurrent();
  }
  ~BareMenu9System() {
    if (GetMenu9Area().system == system_.get()) GetMenu9Area().system = saved_;
  }
  BareMenu9System(const BareMenu9System&) = delete;
  BareMenu9System& operator=(const BareMenu9System&) = delete;

  // Again the current one (after a reset of the area).
  void MakeCurrent() { GetMenu9Area().system = system_.get(); }
  // The window sheet ("system/ui_win.itp"); -1: not loaded.
  void SetSheet(int32_t slot) { system_->systemTextures[kMenu9SheetWindow] = slot; }
  void SetMenuEffect(Menu9EffectFile effect) { system_->menuEffect = effect; }

 private:
  std::unique_ptr<Menu9System> system_;
  Menu9System* saved_;
};
