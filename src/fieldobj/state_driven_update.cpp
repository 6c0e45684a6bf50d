// The state-driven system of the running game: its start-up and shutdown, the per-frame update
// and the hooks through which the map loader, the scene tick and the script command reach it.
#include <cstring>
#include <memory>

#include "field/env_blend.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/participant_commands.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/mini_area.h"
#include "fieldobj/state_driven.h"
#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "sound/sound.h"

namespace state_driven_update {
namespace {

constexpr uint32_t kStateDrivenWaits = 0x2609u;  // state-word bits that hold the unforced update
constexpr int32_t kFlagProbeHits = 586;
constexpr int32_t kPresetBlendFrames = 30;
constexpr int32_t kMusicRequestAuto = -99999999;  // the AutoBGM command's request

const char* CurrentAreaName(GameScene* scene) {
  if (const FieldScene* field = SceneField(scene)) return field->areaName;
  return scene->map.areaName;
}

const CMiniArea* AreaNamed(const char* key) {
  for (int32_t i = 0; i < MiniAreaCount(); ++i)
    if (const CMiniArea* area = MiniAreaAt(i); area && area->name == key) return area;
  return nullptr;
}

// The map loader's record: the height range is the record's height and its second value.
void AddMapMiniArea(FieldScene*, const MiniAreaDesc& desc) {
  CMiniArea* area = AddMiniArea(desc.name, desc.height, static_cast<float>(desc.kind), desc.flag);
  if (!area) return;
  SetMiniAreaVertexCapacity(area, desc.count);
  for (int32_t i = 0; i < desc.count && desc.points; ++i) AddMiniAreaVertex(area, desc.points[2 * i], desc.points[2 * i + 1]);
  BuildMiniAreaMesh(area);
}

void ReleaseMapMiniAreas(FieldScene*) { DeleteAllMiniAreas(); }

int32_t ObjectEvent(GameContext* context, const char* text, SceneObject* leader) {
  return PostObjectEvent(context, text, leader);
}

void PlayMusic(GameContext* context, int32_t number, int32_t fadeFrames) {
  if (!context) return;
  if (number >= 0) {
    BgmScriptPlay(context->bgmStates.get(), context->bgmPlayer.get(), number, fadeFrames);
  } else {
    context->musicRequest = kMusicRequestAuto;
    BgmAutoSelect(context->bgmStates.get());
  }
}

void SoundEnvironment(GameScene* scene, int32_t number) {
  if (FieldScene* field = SceneField(scene)) field->map.soundKind = number;
}

void ApplyScenePreset(GameScene* scene, const char* name, int32_t frames) {
  if (FieldScene* field = SceneField(scene)) ApplyEnvPreset(&field->envBlend, name, frames);
}

}  // namespace
}  // namespace state_driven_update

void StateDrivenInit(StateDrivenSystem* system, const StateDrivenArena& arena, GameContext* context) {
  LoadStateList(&system->states);
  system->miniAreas.Setup(arena, context);
  system->gameStates.Setup(arena, context);
  system->gameStates.states = &system->states;
  system->rules.states = &system->states;
  LoadStateDrivenRules(&system->rules, "text/statedriven.csv", context);
}

StateDrivenSystem::~StateDrivenSystem() { StateDrivenRelease(this); }

void StateDrivenRelease(StateDrivenSystem* system) {
  system->miniAreas.Release();
  system->gameStates.Release();
  FreeStateDrivenRules(&system->rules);
  FreeStateList(&system->states);
}

void StateDrivenUpdate(GameScene* scene, bool force, bool allowEventCalls, bool immediate) {
  using namespace state_driven_update;
  GameContext* context = scene ? scene->context : nullptr;
  StateDrivenSystem* system = GetStateDriven();
  if (!context || !system) return;
  if (!force && (context->sceneState.load(std::memory_order_relaxed) & kStateDrivenWaits)) return;
  SetFlag(context, kFlagProbeHits, 0);
  // An action cannot start a second evaluation, but a hook might.
  if (system->busy) return;
  system->busy = 1;
  system->miniAreas.Update(scene, allowEventCalls, immediate);
  system->gameStates.Update(scene, allowEventCalls, immediate);
  StateDrivenEvent* lists[2] = {system->miniAreas.eventHead, system->gameStates.eventHead};
  const StateDrivenHooks& hooks = GetFieldObjArea().stateDrivenHooks;
  for (const StateDrivenEvent* e = lists[0]; e; e = e->next) {
    if (e->kind != kStateEventMiniArea || e->value != kStateEntered || !hooks.envPreset) continue;
    if (const CMiniArea* area = AreaNamed(e->key); area && area->applyPreset)
      hooks.envPreset(scene, area->name, immediate ? 0 : kPresetBlendFrames);
  }
  char map[sizeof scene->map.areaName];
  std::strncpy(map, CurrentAreaName(scene), sizeof map - 1);
  map[sizeof map - 1] = 0;
  for (const StateDrivenEvent* head : lists)
    for (const StateDrivenEvent* e = head; e; e = e->next) {
      RunStateDrivenMatches(&system->rules, e, map, allowEventCalls);
      if (map[0]) RunStateDrivenMatches(&system->rules, e, "", allowEventCalls);
    }
  system->miniAreas.ClearEvents();
  system->gameStates.ClearEvents();
  system->busy = 0;
}

StateDrivenSystem* GetStateDriven() { return GetFieldObjArea().stateDriven.get(); }

void StateDrivenInstall(GameContext* context, const StateDrivenArena& arena) {
  using namespace state_driven_update;
  FieldObjArea& area = GetFieldObjArea();
  StateDrivenHooks& hooks = area.stateDrivenHooks;
  hooks.objectEvent = ObjectEvent;
  hooks.playMusic = PlayMusic;
  hooks.soundEnvironment = SoundEnvironment;
  hooks.envPreset = ApplyScenePreset;
  GetFieldArea().hooks.addMiniArea = AddMapMiniArea;
  GetFieldArea().hooks.releaseMiniAreas = ReleaseMapMiniAreas;
  GetSceneTickHooks().steps[kTickStateDrivenUpdate] = [](GameScene* scene, float) {
    StateDrivenUpdate(scene, false, true, false);
  };
  // The script command evaluates at once, whatever the state word holds.
  GetParticipantHooks().evaluateStateDriven = [](GameScene* scene, bool mode) {
    StateDrivenUpdate(scene, true, mode, false);
  };
  area.stateDriven = std::make_unique<StateDrivenSystem>();
  StateDrivenInit(area.stateDriven.get(), arena, context);
}

void StateDrivenShutdown() {
  FieldObjArea& area = GetFieldObjArea();
  DeleteAllMiniAreas();
  area.stateDriven.reset();
}
