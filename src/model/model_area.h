// The model area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include "libmisc/syslock.h"
#include "model/node_release_hooks.h"
#include "model/lod_model.h"
#include "model/node_draw.h"

struct ModelLoadGuardEntry;

struct ModelArea {
  NodeTextureNameSource textureNameSource = nullptr;  // see SetNodeTextureNameSource
  // Names of the models being loaded now (ModelLoadGuardEnter), under their own lock.
  SysLock loadGuardLock{};
  ModelLoadGuardEntry* loadGuardHead = nullptr;
  LodLoaders lodLoaders;  // see SetLodLoaders
  NodeDrawState draw;     // node drawing's frame state, hooks and cue list
};

ModelArea& GetModelArea();
// Every member back to its start value (tests, and a second run in one process).
void ResetModelArea();
