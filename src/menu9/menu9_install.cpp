#include "menu9/menu9_install.h"

#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "menu9/dialogs.h"
#include "menu9/menu9_area.h"
#include "menu9/tips_panel.h"

namespace {

constexpr int32_t kFirstFullScreenMenu = 15, kLastFullScreenMenu = 17;

// The layer passes; every other pass goes on to the entry installed before.
void Menu9FramePass(GameScene* scene, FramePass pass, int32_t arg) {
  Menu9System* system = Menu9Current();
  switch (pass) {
    case FramePass::kMenuLayer0: {
      // The tips layer fades with the HUD.
      const FieldScene* field = scene ? SceneField(scene) : nullptr;
      Menu9DrawLayer(system, 0, field ? field->frame.hudAlpha : 1.0f);
      return;
    }
    case FramePass::kMenuLayer1:
      Menu9DrawLayer(system, 1, 1.0f);
      return;
    case FramePass::kMenuLayer2:
      Menu9DrawLayer(system, 2, 1.0f);
      // The modal dialog's layer goes over every menu.
      Menu9DrawLayer(system, 3, 1.0f);
      return;
    default:
      break;
  }
  if (auto next = GetMenu9Area().nextFramePass) next(scene, pass, arg);
}

// The full-screen menus (types 15-17): the screen's ring entry tells the scene when it has closed.
bool Menu9MenuStep(GameScene*, int32_t, int32_t, float step) {
  Menu9UpdateLayer(Menu9Current(), 2, step);
  return false;
}

// Every area change opens the tips panel anew on layer 0 and starts the menu clock again.
void Menu9AreaStep(GameScene* scene, AreaStep step) {
  if (step == AreaStep::kDone) {
    GetMenu9Area().menuClock = 0.0;
    Menu9OpenTipsPanel();
  }
  if (auto next = GetMenu9Area().nextAreaStep) next(scene, step);
}

// A screen the scene lets go of while it is still up goes with it: layer 2 is no longer updated
// once the scene leaves its menu state.
void Menu9ReleaseMenu(GameScene*, int32_t, void* handle) { Menu9CloseScreen(Menu9Current(), Menu9SlotToHandle(handle)); }

}  // namespace

void* Menu9HandleToSlot(Menu9ScreenHandle handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

Menu9ScreenHandle Menu9SlotToHandle(const void* slot) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot)); }

MenuScreenFields* Menu9ScreenFields(Menu9System* system, int32_t classId) {
  Menu9ScreenEntry* entry = Menu9FindScreen(system, classId);
  CMenu9BaseNode* root = entry ? entry->node : nullptr;
  if (!root || root->screenType < 0 || root->screenType >= kMenu9ScreenTypes) return nullptr;
  const Menu9ScreenClass& screen = GetMenu9Area().screens[root->screenType];
  MenuScreenFields* fields = screen.fields ? screen.fields(root) : nullptr;
  if (!fields) return nullptr;
  fields->classId = root->classId;
  fields->state = root->state;
  return fields;
}

void Menu9CloseScreenFields(Menu9System* system, const MenuScreenFields* fields) {
  if (!system || !fields) return;
  for (Menu9ScreenEntry& e : system->ring) {
    CMenu9BaseNode* root = e.node;
    if (!root || root->screenType < 0 || root->screenType >= kMenu9ScreenTypes) continue;
    const Menu9ScreenClass& screen = GetMenu9Area().screens[root->screenType];
    if (screen.fields && screen.fields(root) == fields) {
      root->CloseTree(kMenu9CloseDelete, true, false, 0);
      return;
    }
  }
}

void InstallMenu9Hooks() {
  Menu9Area& area = GetMenu9Area();
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickMenu9UpdateLayers] = [](GameScene*, float step) {
    Menu9UpdateLayer(Menu9Current(), 0, step);
    Menu9UpdateLayer(Menu9Current(), 1, step);
  };
  SceneHooks& scene = GetSceneHooks();
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  // The links go in once per process: the hook records outlive a run, and an area that chained
  // in front of ours in an earlier run still leads to it (linking again would close a loop).
  if (!area.hooksChained) {
    area.hooksChained = true;
    area.nextFramePass = frame.pass;
    frame.pass = Menu9FramePass;
  }
  for (int32_t type = kFirstFullScreenMenu; type <= kLastFullScreenMenu; ++type) {
    tick.menuSteps[type] = Menu9MenuStep;
    scene.releaseMenus[type] = Menu9ReleaseMenu;
  }
  // Never in front of itself: a reset area record forgets that it chained.
  if (AreaChangeHooks& change = GetAreaChangeHooks(); change.step != Menu9AreaStep) {
    area.nextAreaStep = change.step ? change.step : [](GameScene*, AreaStep) {};
    change.step = Menu9AreaStep;
  }
  Menu9RegisterYesNoScreen();
  Menu9RegisterTipsScreen();
  scene.services[kSvcCloseUiLayers] = [](GameScene*) { Menu9CloseAllLayers(Menu9Current()); };
  MenuCommandHooks& commands = GetMenuCommandHooks();
  commands.findScreen = [](GameScene*, int32_t classId) { return Menu9ScreenFields(Menu9Current(), classId); };
  commands.closeScreen = [](GameScene*, MenuScreenFields* fields) { Menu9CloseScreenFields(Menu9Current(), fields); };
}
