#include "model/model_area.h"

namespace {
ModelArea g_modelArea;
}  // namespace

ModelArea& GetModelArea() { return g_modelArea; }
void ResetModelArea() {
  // The guard lock is free whenever no load runs, so it stays; the rest goes back to start.
  g_modelArea.textureNameSource = nullptr;
  g_modelArea.loadGuardHead = nullptr;
  g_modelArea.lodLoaders = LodLoaders{};
  FreeModelCues(&g_modelArea.draw);
  g_modelArea.draw = NodeDrawState{};
}
