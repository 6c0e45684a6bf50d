// The field-object area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fieldobj/ambient_particles.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/continuous.h"
#include "fieldobj/debris.h"
#include "fieldobj/event_layer.h"
#include "fieldobj/game_checks.h"
// Hook-shot targets.
#include "fieldobj/harvest.h"
#include "fieldobj/hook_targets.h"
// The HUD sub-objects: damage numbers, sights, markers, popups, orbs, ripples, the banner.
#include "fieldobj/hud_objects.h"
#include "fieldobj/effect_game_hooks.h"
#include "fieldobj/inst_objects.h"
#include "fieldobj/map_obj_set.h"
#include "fieldobj/map_object_commands.h"
#include "fieldobj/state_driven.h"
#include "fieldobj/warp_commands.h"

struct StatusTable;
struct MonsterActEntry;

constexpr int32_t kFactoryClasses = 160;
constexpr int32_t kFactoryLoggedIds = 256;

struct CharClassReg {
  const char* name;  // a name of the class table (static storage)
  CharClassCtor ctor;
  CharVariantSetter variant;
};

// The factory's registered constructors and the ids whose fall-back was already logged.
struct CharFactory {
  CharClassReg classes[kFactoryClasses] = {};
  int32_t count = 0;
  int32_t logged[kFactoryLoggedIds] = {};
  int32_t loggedCount = 0;
};

struct FieldObjArea {
  // The ambient-particle pictures the boot loads: rain, snow, spores, rain ripples (kinds 1-4).
  int32_t weatherTextures[4] = {-1, -1, -1, -1};
  CharFactory factory{};
  // What the effect hooks ask of areas that answer later.
  EffectGameServices effectServices;
  // The status table the parameter spawn reads; null until one is loaded.
  const StatusTable* statusTable = nullptr;
  // The continuous effects and sounds.
  ContinuousPools continuous{};
  // Debris and item drops: the live count and the draw and model hooks.
  DebrisState debris{};
  // The ambient particle field (its particles are the "CPSystem" pool's).
  AmbientField ambient{};
  // What the warp, instanced-object and map-object commands reach in other areas.
  WarpCommandHooks warpHooks{};
  InstObjHooks instHooks{};
  int32_t envEfxSerial = 0x70000000;  // unique numbers of the instances' environment effects
  MapObjectCommandHooks mapCommandHooks{};
  // Hook-shot targets: made at the install (or first use), then kept for the run.
  std::unique_ptr<HookTargetList> hookTargets;
  // The state list, the state-driven machines and their rules (made by StateDrivenInstall) and
  // what the rules' actions reach.
  std::unique_ptr<StateDrivenSystem> stateDriven;
  StateDrivenHooks stateDrivenHooks{};
  // What harvest points read of later areas.
  HarvestHooks harvestHooks{};
  // AI tables of parameter spawns whose status record the full pool refused, by type id: freed
  // when the type id is pruned (guarded by the "StatusMgr" pool's lock).
  std::vector<std::pair<int32_t, MonsterActEntry*>> orphanAiTables;
  // The map object set of the running game (one per game context) and its reach into the loader
  // and the camera.
  MapObjSet mapObjSet{};
  MapObjSetHooks mapObjSetHooks{};
  // The HUD sub-objects' canvas, effect hooks and module state.
  HudObjects hud{};
  EventLayerState eventLayer{};
  GameCheckHooks checkHooks{};
};

FieldObjArea& GetFieldObjArea();
// Every member back to its start value (tests).
void ResetFieldObjArea();
