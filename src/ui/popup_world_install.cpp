// The release pass frees the battle pop-ups queued under their deferred-release type.
#include "ui/popup_world_install.h"

#include "game/scene_requests.h"
#include "ui/popups/battle_popup.h"

void InstallPopupWorld() {
  GetSceneRequestHooks().kinds[kBattlePopupRelease] = [](GameScene*, void* record) {
    BattlePopupRemove(static_cast<CBattlePopup*>(record));
  };
}
