// Shops, the special screens opened through the shop command, and the shop entry menu.
#include <cstdint>
#include <cstring>

#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/scene_start.h"
#include "game/screen_fade.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "table/model_tables.h"

namespace shopcmd {
namespace {

constexpr int32_t kShopCamp = 51, kShopRematch = 52, kShopDefence = 53;

MenuCommandHooks& H() { return GetMenuCommandHooks(); }

MenuScreenFields* Find(GameScene* scene, int32_t classId) {
  return scene && H().findScreen ? H().findScreen(scene, classId) : nullptr;
}

bool IsOpen(const MenuScreenFields* screen) { return screen && screen->state != 0 && screen->state != 3; }

// The special screens go into the scene's menu slot and finish one frame later; a shop waits for
// its screen to close.
const uint8_t* ShopOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t id = ScriptArgInt(args[0]);
  const int32_t value = ScriptArgInt(args[1]);
  uint8_t& opened = run->scratch[0];
  if (opened) {
    if (id == kShopCamp || id == kShopRematch || id == kShopDefence) return ScriptFinish(done, run, nextPc);
    if (IsOpen(Find(scene, kShopClassId))) return ScriptWait(done, run, nextPc);
    SetWaitingOnMenu(c, false);
    return ScriptFinish(done, run, nextPc);
  }
  // Only the first run closes the scene's menu: later runs would close the screen it opened.
  CloseSceneMenu(scene);
  if (!ScriptInRange(id, 50, 199)) return ScriptFinish(done, run, nextPc);
  if (id == kShopCamp || id == kShopRematch || id == kShopDefence) {
    if (id == kShopCamp) {
      const CampMenuRequest request{{-1, 0, 2, -1}, 1};
      scene->menuType = 15;
      scene->menuHandle = H().openCampMenu ? H().openCampMenu(scene, 6, &request) : nullptr;
    } else if (id == kShopRematch) {
      scene->menuType = 16;
      scene->menuHandle = H().openRematch ? H().openRematch(scene, value, -1) : nullptr;
    } else {
      scene->menuType = 17;
      scene->menuHandle = H().openDefenceMenu ? H().openDefenceMenu(scene) : nullptr;
    }
    ScreenCrossFade(10);
    scene->screenMode = 2;
    opened = 1;
    return ScriptWait(done, run, nextPc);
  }
  const void* shop = H().findShop ? H().findShop(scene, id) : nullptr;
  if (!shop) {
    ErrorLog("ShopID(%d) is not found", id);
    return ScriptFinish(done, run, nextPc);
  }
  if (!H().openShop || !H().openShop(scene, shop, value)) return ScriptFinish(done, run, nextPc);
  SetWaitingOnMenu(c, true);
  opened = 1;
  return ScriptWait(done, run, nextPc);
}

const uint8_t* ShopEnterMenuReset(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg*, ScriptTarget*) {
  GetShopEnterRequest().count = 0;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ShopEnterMenuAdd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  ShopEnterRequest& request = GetShopEnterRequest();
  if (ScriptInRange(request.count, 0, kShopEnterItems - 1)) {
    ShopEnterRequest::Item& item = request.items[request.count];
    CopyUtf8Cut(item.text, kShopEnterTextKept + 1, args[1].text);
    item.value = ScriptArgInt(args[0]);
    ++request.count;
  } else {
    ErrorLog("ShopEnterMenu max item num is %d", kShopEnterItems);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ShopEnterMenuOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (scene && H().openShopEnter) {
    const float x = ScriptArgFloat(args[2]);
    const float y = ScriptArgFloat(args[3]);
    H().openShopEnter(scene, &GetShopEnterRequest(), ScriptArgInt(args[0]), ScriptArgInt(args[1]),
                      x < 0.0f ? 96.0f : x, y < 0.0f ? 128.0f : y, ScriptArgFloat(args[4]), ScriptArgFloat(args[5]),
                      ScriptArgInt(args[6]) != 0);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ShopEnterMenuClose(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  MenuScreenFields* screen = Find(scene, kShopEnterClassId);
  if (IsOpen(screen)) {
    screen->keepCaption = ScriptArgInt(args[0]) != 0 ? 1 : 0;
    if (H().closeScreen) H().closeScreen(scene, screen);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitShopEnterMenuSelect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                       ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  SetWaitingOnMenu(c, true);
  MenuScreenFields* screen = Find(c ? c->scene : nullptr, kShopEnterClassId);
  if (!IsOpen(screen) || screen->selectedCount == 0) return ScriptWait(done, run, nextPc);
  screen->selectedCount = 0;
  SetWaitingOnMenu(c, false);
  return ScriptFinish(done, run, nextPc);
}

// Waits until the screen of that class is closed as asked, then one frame more when that held
// from the first run.
const uint8_t* WaitScreenClosed(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, int32_t classId,
                                bool closingIsEnough) {
  GameContext* c = ScriptGameContext();
  SetWaitingOnMenu(c, true);
  uint8_t& firstRun = run->scratch[0];
  if (run->timer == 0.0f) firstRun = 1;
  const MenuScreenFields* screen = Find(c ? c->scene : nullptr, classId);
  const bool closed = !screen || screen->state == 0 || (closingIsEnough && screen->state == 3);
  if (!closed) return ScriptWait(done, run, nextPc);
  if (firstRun) {
    firstRun = 0;
    return ScriptWait(done, run, nextPc);
  }
  SetWaitingOnMenu(c, false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitShopEnterMenuClose(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                      ScriptThread*, ScriptArg* args, ScriptTarget*) {
  return WaitScreenClosed(nextPc, done, run, kShopEnterClassId, ScriptArgInt(args[0]) == 0);
}

const uint8_t* WaitShopClose(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg*, ScriptTarget*) {
  return WaitScreenClosed(nextPc, done, run, kShopClassId, false);
}

}  // namespace
}  // namespace shopcmd

void InstallShopCommands(ScriptHandler* table) {
  using namespace shopcmd;
  table[0x8073 - kScriptOpBase] = ShopOpen;
  table[0x81BC - kScriptOpBase] = ShopEnterMenuReset;
  table[0x81BD - kScriptOpBase] = ShopEnterMenuAdd;
  table[0x81BE - kScriptOpBase] = ShopEnterMenuOpen;
  table[0x81BF - kScriptOpBase] = ShopEnterMenuClose;
  table[0x81C0 - kScriptOpBase] = WaitShopEnterMenuSelect;
  table[0x81C1 - kScriptOpBase] = WaitShopEnterMenuClose;
  table[0x81C4 - kScriptOpBase] = WaitShopClose;
}
