// The roaming strong enemies in the running game: the loader, effects and events they use, the
// field tick, the area change, the scene teardown and the event-script commands that reach them.
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/area_change.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/progress_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "monster/desperado.h"
#include "monster/desperado_internal.h"
#include "monster/monster_area.h"
#include "player/camera.h"
#include "render/kernel/atode.h"
#include "table/object_set.h"

namespace desperado_install {
namespace {

using namespace desperado;

constexpr const char* kUpdateStep = "DesperadoUpdate";

bool ObjectSetLoaded(const char* folder, const char* variant) {
  GameContext* c = Context();
  ObjectSetTable* sets = c ? c->objectSets.get() : nullptr;
  return sets && ObjectSetFindRow(sets, folder, variant, 1) >= 0;
}

// Queued preloads of the model deliver nothing; their characters are let go when they finish.
void ForgetKey(const char* key) {
  SysLockGuard queue(&GetFieldArea().async.queueLock);
  for (int32_t i = 0; i < AsyncLoadCount(); ++i) {
    AsyncLoadRecord* r = AsyncLoadAt(i);
    if (!r->ownerSlot && !std::strcmp(r->Text(kAtMotionSet), key)) r->discard = 1;
  }
}

void FieldStep(GameScene* scene, const char* name, float value) {
  if (name && !std::strcmp(name, kUpdateStep)) DesperadoUpdate(value, 1);
  Area().nextFieldStep(scene, name, value);
}

void AreaStepHook(GameScene* scene, AreaStep step) {
  if (step == AreaStep::kStopPlacedWork) FlushDesperados();
  if (step == AreaStep::kDone) {
    const AreaChangeState* st = SceneAreaState(scene);
    SelectDesperadoArea(&Area().table, st ? st->mapName : "");
  }
  Area().nextAreaStep(scene, step);
}

void Teardown(GameScene* scene) {
  FlushDesperados();
  Area().nextTeardown(scene);
}

}  // namespace
}  // namespace desperado_install

void InstallDesperados() {
  using namespace desperado_install;
  DesperadoArea& a = desperado::Area();
  DesperadoHooks& h = a.hooks;
  h.requestLoad = AsyncLoadRequestAdd;
  h.keyPending = IsAsyncLoadKeyPending;
  h.slotPending = IsAsyncLoadPending;
  h.forgetSlot = AsyncLoadForgetOwner;
  h.forgetKey = ForgetKey;
  h.setLoaded = ObjectSetLoaded;
  h.spawnMarker = [](int32_t effectId, const Vec4* at) {
    SpawnEffectAtSystem(0, effectId, at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 1.0f, 1.0f);
  };
  h.postEvent = [](const char* text, CCharMgr* leader) {
    if (GameContext* c = Context()) PostObjectEvent(c, text, leader);
  };
  h.release = [](CCharMgr* monster) {
    if (GetAtodeRecord()) SetAtode(10u, monster, 0);
  };
  h.stopEffects = [](CCharMgr* monster) { EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, monster, false); };
  h.cameraYaw = [] {
    GameScene* scene = CurrentScene();
    SceneCamera* cam = scene ? SceneCameraOf(scene) : nullptr;
    return cam ? CameraYaw(cam) : 0.0f;
  };

  // The field tick's named step, the area change and the teardown, each in front of what was
  // there (once: a second boot in the same process finds them chained already).
  FieldControlHooks& field = GetFieldControlHooks();
  if (field.step != FieldStep) {
    a.nextFieldStep = field.step ? field.step : [](GameScene*, const char*, float) {};
    field.step = FieldStep;
  }
  AreaChangeHooks& change = GetFieldArea().areaChange;
  if (change.step != AreaStepHook) {
    a.nextAreaStep = change.step ? change.step : [](GameScene*, AreaStep) {};
    change.step = AreaStepHook;
  }
  auto& teardown = GetSceneHooks().services[kSvcFieldObjectsReset];
  if (teardown != Teardown) {
    a.nextTeardown = teardown ? teardown : [](GameScene*) {};
    teardown = Teardown;
  }

  GetSceneTickHooks().steps[kTickUpdateDesperadoBattleZone] = [](GameScene* scene, float step) {
    if (scene) UpdateDesperadoBattleZone(&scene->desperado, step);
  };

  ProgressCommandHooks& commands = GetProgressCommandHooks();
  commands.createDesperado = [](int32_t id) { return CreateDesperadoById(id) > 0; };
  commands.desperadoCreate = CreateDesperadoById;
  commands.desperadoDelete = DeleteDesperadoById;
  commands.desperadoRebuild = RebuildDesperados;

  LoadDesperadoTable(&a.table);
}

void ReleaseDesperados() {
  DesperadoArea& a = desperado::Area();
  delete[] a.battle.monsters;
  a.battle = DesperadoBattle{};
  FreeDesperadoEntries();
  FreeDesperadoTable(&a.table);
}
