#include "menus/menus_wiring.h"

#include "game/game_over.h"
#include "game/menu_commands.h"
#include "game/scene_services.h"
#include "menus/backlog_screen.h"
#include "menus/defence_screen.h"
#include "menus/map_menu_install.h"
#include "menus/modal_dialog.h"
#include "menus/rematch_screen.h"
#include "menus/shop/shop_screens.h"
#include "menus/time_attack_menu.h"

void InstallMenusWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kMenus: {
      // The message backlog: the scene's menu of type 2, opened by game action 40.
      InstallBacklogScreen();
      // The map menu: the scene's menu type 1, opened by the WarpMenu command (the field's warp key
      // runs "system:sys_warpmenu").
      InstallMapMenu();
      // The time-attack menu: the scene's menu type 13, opened by the TimeAtkMenuOpen command.
      InstallTimeAttackMenu();
      GetMenuCommandHooks().runModalDialog = RunModalDialog;
      GetGameOverHooks().confirm = ConfirmModal;
      // The event skip asks first; the cursor starts on no, so a stray press keeps the event.
      GetSceneServiceHooks().askSkip = [](GameScene* scene, bool alternate) {
        return ConfirmModal(scene, alternate ? "Skip this scene?" : "Skip this event?");
      };
      // The shop entry screen and the shop main screen (screen types 3 and 4).
      ShopRegisterScreens();
      GetMenuCommandHooks().openShop = ShopOpenMain;
      GetMenuCommandHooks().openShopEnter = ShopOpenEnter;
      // The wave defence's stage rematch and defence-item screens (screen types 7 and 8).
      RematchRegisterScreen();
      DefenceRegisterScreen();
      GetMenuCommandHooks().openRematch = RematchOpen;
      GetMenuCommandHooks().openDefenceMenu = DefenceOpen;
      break;
    }
    default:
      break;
  }
}

// The slots of the menus's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kMenusSlotsNotWiredYet[] = {
    // The map menu: the item point panel's lines wait for the item names and icons; the fog
    // release is a test seam (null: the deferred release of kind 27).
    "MapMenuHooks.itemLine",
    "MapMenuHooks.releaseFog",
};
const int32_t kMenusSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kMenusSlotsNotWiredYet / sizeof kMenusSlotsNotWiredYet[0]);
