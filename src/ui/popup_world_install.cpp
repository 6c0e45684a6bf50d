// The release pass frees the battle pop-ups queued under their deferred-release type; an
// event's preset stop flags end the speech and talk bubbles.
#include "ui/popup_world_install.h"

#include "game/scene_requests.h"
#include "game/stop_flags.h"
#include "ui/popups/battle_popup.h"

void InstallPopupWorld() {
  GetSceneRequestHooks().kinds[kBattlePopupRelease] = [](GameScene*, void* record) {
    BattlePopupRemove(static_cast<CBattlePopup*>(record));
  };
  GetStopFlagHooks().resetBattlePopups = [](GameScene*) {
    BattlePopupFinish(0, nullptr);
    BattlePopupFinish(5, nullptr);
  };
}
