#include "camp/camp_install.h"

#include "camp/camp_notes.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"
#include "fieldobj/fieldobj_area.h"
#include "game/field_control.h"
#include "game/menu_commands.h"
#include "game/progress_commands.h"
#include "game/save_image.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"

void InstallCampHooks() {
  CampRegisterScreen();
  CampInstallSystemPage();
  GetFieldControlHooks().openCampMenu = [](GameScene* scene, int32_t page) {
    return CampOpenMenu(scene, page, nullptr);
  };
  GetMenuCommandHooks().openCampMenu = CampOpenMenu;
  // The scene's own openers pass the main row to start on (the map menu's return: the warp
  // row); 0 is none.
  GetSceneHooks().openCampMenu = [](GameScene* scene, int32_t page, int32_t row) {
    const CampMenuRequest request{{row, 0, -1, -1}, 0};
    return CampOpenMenu(scene, page, row > 0 ? &request : nullptr);
  };
  GetSceneTickHooks().campCloseCode = CampCloseCode;
  GetFieldObjArea().warpHooks.closeCampBackgrounds = [](GameContext*) { CampCloseParkedBackgrounds(); };
  GetSaveImageHooks().thumbnailTexture = [](GameContext*) { return CampSavePictureSlot(); };
  GetProgressCommandHooks().questRowsShown = [](GameContext*) { return CampQuestRowsShown(); };
}
