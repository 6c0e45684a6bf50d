#include "model/model_area.h"

namespace {
ModelArea g_modelArea;
}  // namespace

ModelArea& GetModelArea() { return g_modelArea; }
void ResetModelArea() { g_modelArea = ModelArea{}; }
