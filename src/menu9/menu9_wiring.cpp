#include "menu9/menu9_wiring.h"

#include "field/area_change.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/object_refs.h"
#include "game/scene_records.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_install.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "menu9/party_panel.h"
#include "menu9/rsf_menu.h"
#include "menu9/shop_tables.h"

void InstallMenu9Wiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kMenus: {
      InstallMenu9Hooks();
      InstallRsfMenuHooks();
      GetMenu9Area().resolveScriptLabel = ResolveScriptLabel;
      GetRecordSources().keyedFlag = Menu9GetKeyedFlagOf;
      // The shop command finds its shop in the menus' shop table; an area change resets the menus.
      GetMenuCommandHooks().findShop = [](GameScene*, int32_t id) -> const void* { return Menu9FindShop(id); };
      GetAreaChangeHooks().resetMenus = [](GameScene*, bool keep) { Menu9ResetForAreaChange(Menu9Current(), keep); };
      break;
    }
    case WireStep::kFrontEnd: {
      // The menus draw their words with the same text renderer; their picture cache runs with the
      // scene.
      InstallMenu9Drawing(objects.game, objects.text);
      break;
    }
    case WireStep::kFieldParty: {
      // The menus' party panel.
      Menu9PartyPanelInstall();
      break;
    }
    default:
      break;
  }
}
