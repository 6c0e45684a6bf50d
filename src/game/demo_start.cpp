#include "game/demo_start.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/screen_fade.h"
#include "script/script_machine.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "game/object_refs.h"

bool GameStartScriptExists() {
  // Data without the set is no fault: the demo's own start runs then.
  if (!IsScriptLoaded("system") && !ScriptFileExists("system")) return false;
  const int32_t id = LoadScript("system");
  if (id < 0) return false;
  const bool found = FindScriptFunction(id, "gamestart") >= 0;
  ReleaseScript(id);
  return found;
}

bool DemoStart(GameScene* scene) {
  const DemoStartHooks& h = GetDemoStartHooks();
  GameContext* context = scene ? scene->context : nullptr;
  if (!context || !h.areaChange) return false;
  // A later start builds the party from the roster; the demo has one member.
  PartySlotRef& entry = context->objects->partySlots[0];
  SafeCopyString(entry.name, kDemoLeaderName, sizeof entry.name);
  SafeCopyString(entry.display, kDemoLeaderName, sizeof entry.display);
  SafeCopyString(entry.className, kDemoLeaderClass, sizeof entry.className);
  SafeCopyString(entry.motionText, kDemoLeaderMotion, sizeof entry.motionText);

  h.areaChange(scene, kDemoMap);
  SceneObject* leader = h.spawnAtStart ? h.spawnAtStart(scene, &entry, 0.0f) : nullptr;
  if (!leader) {
    ErrorLog("demo start : no character of class %s", kDemoLeaderClass);
    return false;
  }
  context->objects->leader = leader;
  // The demo has no progress that unlocks the dash: its leader dashes from the start.
  context->dashUnlocked = 1;
  context->objects->partyOrder[0] = 0;
  context->objects->partyState[0] = 1;
  scene->save.partyOrder.member[0] = 0;
  if (!leader->StartMotion(kDemoWaitMotion)) ErrorLog("demo start : %s has no %s", kDemoLeaderName, kDemoWaitMotion);
  SceneObject* placed = h.findObject ? h.findObject(scene, kDemoPlacedName) : nullptr;
  if (placed && !placed->StartMotion(kDemoWaitMotion))
    ErrorLog("demo start : %s has no %s", kDemoPlacedName, kDemoWaitMotion);
  if (h.cameraReset) h.cameraReset(scene);
  ScreenFadeIn(0, 30);
  return true;
}
