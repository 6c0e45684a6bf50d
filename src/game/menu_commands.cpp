#include "game/menu_commands.h"

#include <cstdint>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "game/screen_fade.h"
#include "game/script_command_context.h"
#include "game/select_menu.h"
#include "libmisc/errorlog.h"
#include "render/kernel/atode.h"
#include "sound/sound.h"

MenuCommandHooks& GetMenuCommandHooks() { return GetGameArea().menuCommands; }
ShopEnterRequest& GetShopEnterRequest() { return GetGameArea().shopEnterRequest; }
hal::ThreadId& MenuFrameThread() { return GetGameArea().menuFrameThread; }

void SetWaitingOnMenu(GameContext* c, bool on) {
  constexpr uint32_t kWaitingOnMenu = 0x2000u;
  if (!c) return;
  if (on)
    c->sceneState.fetch_or(kWaitingOnMenu);
  else
    c->sceneState.fetch_and(~kWaitingOnMenu);
}

namespace menucmd {
namespace {

MenuCommandHooks& H() { return GetMenuCommandHooks(); }
SelectMenu* Menu(GameContext* c) { return c ? c->selectMenu.get() : nullptr; }

// The menu of a screen opened into the scene slot: a cross-fade covers the change.
void EnterScreen(GameScene* scene) {
  ScreenCrossFade(10);
  scene->screenMode = 2;
}

const uint8_t* MenuReset(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg*, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext())) SelectMenuClear(m);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* MenuAdd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext())) SelectMenuAddItem(m, args[1].text, ScriptArgInt(args[0]), 0, 0);
  return ScriptFinish(done, run, nextPc);
}

// The time-attack list is read from the select menu; its text comes first.
const uint8_t* TimeAtkMenuAdd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext())) SelectMenuAddItem(m, args[0].text, ScriptArgInt(args[1]), 0, 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* MenuOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext()))
    SelectMenuOpen(m, ScriptArgInt(args[0]), ScriptArgFloat(args[1]), ScriptArgFloat(args[2]),
                   ScriptArgFloat(args[3]), ScriptArgFloat(args[4]), ScriptArgInt(args[5]), ScriptArgInt(args[6]));
  return ScriptFinish(done, run, nextPc);
}

// The event style: the menu waits `delay` frames before it takes input.
const uint8_t* MenuOpenTeskEvent(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext())) {
    m->menuType = 5;
    SelectMenuOpen(m, ScriptArgInt(args[0]), -1.0f, ScriptArgFloat(args[1]), -2.0f, -2.0f, ScriptArgInt(args[3]), 0);
    m->secondLength = ScriptArgInt(args[2]);
    m->secondCounter = 0;
    m->state = 2;
    m->closeTween = ScriptArgInt(args[4]);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* MenuClose(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (SelectMenu* m = Menu(c)) SelectMenuClose(m, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  if (GameScene* scene = c ? c->scene : nullptr) {
    const int32_t type = scene->menuType;
    if (type == 4 || type == 10 || type == 11) {
      if (H().endRsbMenu) H().endRsbMenu(scene);
    } else {
      CloseSceneMenu(scene);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  SetWaitingOnMenu(c, true);
  uint8_t& firstRun = run->scratch[0];
  if (run->timer == 0.0f) firstRun = 1;
  const SelectMenu* m = Menu(c);
  const GameScene* scene = c ? c->scene : nullptr;
  const bool busy = (m && SelectMenuIsBusy(m)) || (scene && scene->menuType == 1 && scene->menuHandle);
  const int32_t limit = ScriptArgInt(args[0]);
  if (busy && (limit <= 0 || static_cast<float>(limit) > run->timer)) return ScriptWait(done, run, nextPc);
  if (firstRun) {
    firstRun = 0;
    return ScriptWait(done, run, nextPc);
  }
  SetWaitingOnMenu(c, false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* MenuType(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  const int32_t style = ScriptArgInt(args[0]);
  if (!ScriptInRange(style, 0, 5)) ErrorLog("MENUTYPE hen.");
  if (SelectMenu* m = Menu(ScriptGameContext())) m->menuType = style;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* MenuEnable(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (SelectMenu* m = Menu(ScriptGameContext())) SelectMenuEnable(m, ScriptArgInt(args[0]), ScriptArgInt(args[1]) != 0);
  return ScriptFinish(done, run, nextPc);
}

// The question runs frames of its own, so it can only be asked on the frame thread: a script
// running in a character's job on a worker would wait on the frame that waits on it. There the
// initial answer stands, as when the program is ending.
void AskYesNo(ScriptArg* args, bool allowCancel) {
  GameContext* c = ScriptGameContext();
  const int32_t initial = ScriptArgInt(args[2]) == 0 ? 1 : 0;
  int32_t answer = initial;
  if (hal::CurrentThreadId() != MenuFrameThread()) {
    ErrorLog("YesNoMenu: not on the frame thread, answer %d", initial);
  } else if (H().runModalDialog && c) {
    answer = H().runModalDialog(c->scene, args[1].text, initial, allowCancel ? 1 : 0, 5, 0);
  }
  if (c) SetFlag(c, ScriptArgInt(args[0]), answer);
}

const uint8_t* YesNoMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  AskYesNo(args, false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* YesNoMenuEx(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  AskYesNo(args, ScriptArgInt(args[3]) != 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* TimeAtkMenuOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = c ? c->scene : nullptr) {
    CloseSceneMenu(scene);
    scene->menuType = 13;
    scene->menuHandle = H().newTimeAttackMenu ? H().newTimeAttackMenu(scene) : nullptr;
    scene->screenMode = 1;
    const bool started = scene->menuHandle && H().startTimeAttackMenu &&
                         H().startTimeAttackMenu(scene->menuHandle, c, ScriptArgInt(args[0]), ScriptArgInt(args[1]),
                                                 ScriptArgInt(args[2]), ScriptArgInt(args[3]));
    if (!started) {
      CloseSceneMenu(scene);
      // Nothing stays in the slot for the scene to run.
      scene->menuType = 0;
      scene->screenMode = 0;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

void PlayMenuSe(int32_t se) { PlaySE3D(se, 100); }

// Both open their screen on the first run and finish on the second.
const uint8_t* CampMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  if (run->scratch[0]) return ScriptFinish(done, run, nextPc);
  const int32_t page = ScriptArgInt(args[0]);
  const CampMenuRequest request{{6, 0, -1, -1}, 0};
  scene->menuType = 15;
  if (!H().openCampMenu)
    scene->menuHandle = nullptr;
  else if (page == 2)
    scene->menuHandle = H().openCampMenu(scene, 8, nullptr);
  else
    scene->menuHandle = H().openCampMenu(scene, 0, page == 4 ? &request : nullptr);
  ScreenCrossFade(10);
  if (GetFlag(c, 592) == 0 && page != 4) PlayMenuSe(1006);
  scene->screenMode = 2;
  run->scratch[0] = 1;
  return ScriptWait(done, run, nextPc);
}

const uint8_t* InterceptKickOffMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                    ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene || run->scratch[0]) return ScriptFinish(done, run, nextPc);
  scene->menuType = 16;
  scene->menuHandle = H().openRematch ? H().openRematch(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1])) : nullptr;
  EnterScreen(scene);
  run->scratch[0] = 1;
  return ScriptWait(done, run, nextPc);
}

const uint8_t* GalleryMenuOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = c ? c->scene : nullptr) {
    CloseSceneMenu(scene);
    scene->menuType = 14;
    if (GetFlag(c, 9714) <= 0) PlayMenuSe(1006);
    // A menu that did not open leaves no menu state behind: with the state set and no menu to
    // close it, the field would stay held for good.
    const int32_t opened = H().rsfOpenMenu ? H().rsfOpenMenu(scene, 2, ScriptArgInt(args[0])) : 1;
    if (opened == 0) {
      scene->screenMode = 2;
      scene->menuActive = 0;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WarpMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t mode = ScriptArgInt(args[0]);
  int32_t area = ScriptArgInt(args[1]);
  if (area == -1 && mode == 1) area = H().currentArea ? H().currentArea(scene) : -1;
  if (scene->menuType == 1 && scene->menuHandle) {
    void* map = scene->menuHandle;
    const int32_t view = H().mapMenuMode ? H().mapMenuMode(map) : -1;
    if (H().mapMenuResetView) H().mapMenuResetView(map);
    if (area >= 0 && view == 1) {
      if (H().mapMenuSelectArea) H().mapMenuSelectArea(map, area);
      PlayMenuSe(1026);
    } else if (area < 0 && view == 0) {
      if (H().mapMenuEnterCurrentPlace) H().mapMenuEnterCurrentPlace(map);
      PlayMenuSe(1025);
    }
  } else if (H().openMapMenu) {
    H().openMapMenu(scene, GetFlag(c, 626) != 0, area, ScriptArgInt(args[2]));
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* QuestBoard(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                          ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) c->questBoard = ScriptArgInt(args[0]);
  return ScriptFinishForFrame(done, run, nextPc);
}

const uint8_t* ReturnMemoryMenu(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (c && GetFlag(c, 631) != 0) SetFlag(c, 505, 300);
  return ScriptFinishForFrame(done, run, nextPc);
}

// The request goes to the end of the frame; the scene has nothing to do for it.
const uint8_t* MiniGame(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  if (GetAtodeRecord())
    SetAtode(19, reinterpret_cast<void*>(static_cast<intptr_t>(ScriptArgInt(args[0]))), 2);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace menucmd

void InstallMenuCommands(ScriptHandler* table) {
  using namespace menucmd;
  // Questions are asked on the thread that runs the frames, the one that wires the game.
  MenuFrameThread() = hal::CurrentThreadId();
  table[0x8035 - kScriptOpBase] = MenuReset;
  table[0x8036 - kScriptOpBase] = MenuAdd;
  table[0x8037 - kScriptOpBase] = MenuOpen;
  table[0x8225 - kScriptOpBase] = MenuOpenTeskEvent;
  table[0x8038 - kScriptOpBase] = MenuClose;
  table[0x800A - kScriptOpBase] = WaitMenu;
  table[0x8127 - kScriptOpBase] = MenuType;
  table[0x817D - kScriptOpBase] = MenuEnable;
  table[0x8039 - kScriptOpBase] = YesNoMenu;
  table[0x80D2 - kScriptOpBase] = YesNoMenuEx;
  table[0x80B8 - kScriptOpBase] = MenuReset;
  table[0x80B9 - kScriptOpBase] = TimeAtkMenuAdd;
  table[0x80BA - kScriptOpBase] = TimeAtkMenuOpen;
  table[0x80CC - kScriptOpBase] = CampMenu;
  table[0x815E - kScriptOpBase] = InterceptKickOffMenu;
  table[0x8184 - kScriptOpBase] = GalleryMenuOpen;
  table[0x8099 - kScriptOpBase] = WarpMenu;
  table[0x80F2 - kScriptOpBase] = QuestBoard;
  table[0x80F3 - kScriptOpBase] = ReturnMemoryMenu;
  table[0x803A - kScriptOpBase] = MiniGame;
  // TopicMenu, PartyMenu, MPMenu, PuzzleOpen and MemoryMenu have no effect in this game.
  for (int32_t opcode : {0x809A, 0x80A9, 0x80D4, 0x80D9, 0x811D}) table[opcode - kScriptOpBase] = ScriptNoEffect;
  InstallShopCommands(table);
}
