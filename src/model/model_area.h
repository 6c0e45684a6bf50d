// The model area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include "model/node_release_hooks.h"

struct ModelArea {
  NodeTextureNameSource textureNameSource = nullptr;  // see SetNodeTextureNameSource
};

ModelArea& GetModelArea();
// Every member back to its start value (tests, and a second run in one process).
void ResetModelArea();
