#include "game/game_over.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/game_time.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "game/scene_start.h"
#include "game/script_run_sets.h"
#include "game/select_menu.h"
#include "game/side_modes.h"
#include "game/talk_window.h"
#include "libmisc/paths.h"
#include "render/texture/tex_mgr.h"
#include "script/script_machine.h"

namespace {

const GameOverHooks& GameOverH() { return GetGameOverHooks(); }
void GameOverTrace(const char* name) {
  if (GameOverH().trace) GameOverH().trace(name);
}

int32_t& Flag(GameContext& c, int32_t n) { return c.gameFlags[n]; }

const char* Text(int32_t which) {
  static const char* const kTexts[] = {
      "Retry",        "Load",         "Return to Title", "Retry Time Attack", "Retry with Help",
      "Skip Dungeon", "Skip this dungeon?", "Return to the title screen?", "Retry the time attack?",
  };
  return kTexts[which];
}

bool TimeAttack(GameContext& c) { return Flag(c, 556) != 0; }

// A boss, or a wave-defence battle in phase 1 with a defence text whose wave is not done.
bool HelpSituation(GameContext& c) {
  if (c.registeredBoss) return true;
  return c.scene && SideDefence().GameOverWantsHelp(c.scene);
}

void Post(GameContext& c, const char* text) {
  GameOverTrace(text);
  PostObjectEvent(&c, text, nullptr);
}


}  // namespace

int32_t StartGameOver(GameContext& c) {
  GameScene* scene = c.scene;
  // 1.
  {
    SysLockGuard guard(&c.objects->contextLock);
    ObjectEventRing& ring = c.objects->ring;
    ring.read = ring.write;
    ring.count = 0;
    if (EventInProgress(&c)) ScriptCallStop(&c.objects->main);
    c.objects->mainOwner = nullptr;
  }
  if (!scene) return 1;
  // 2, 3.
  CloseBusyTalkWindows(scene);
  ScriptCallQueueReset(&c.objects->callQueue);
  if (GameOverH().actVoiceCueClearAll) GameOverH().actVoiceCueClearAll(scene);
  StopAllScriptThreads(&c.objects->threads);
  // 4.
  scene->sceneState &= ~0x08u;
  CloseSceneMenu(scene);
  // 5.
  if (Flag(c, 544) == 1 && GameOverH().closeMapOverlay) GameOverH().closeMapOverlay(scene);
  // 6. A running fade turns into its opposite, from the matching point.
  ScreenFade& fade = c.fade;
  const float p = fade.level;
  const int32_t n = fade.frames;
  const bool running = p != static_cast<float>(n) && !(p == 0.0f && (fade.kind == 6 || fade.kind == 10));
  if (running && (fade.kind == 2 || fade.kind == 3)) {
    fade.kind -= 2;
    fade.level = n != 0 ? (1.0f - p / static_cast<float>(n)) * 5.0f : 0.0f;
    fade.frames = 6;
  }
  // 7.
  SideDefence().GameOverLost(&c);
  // 8.
  if (SideDefence().GameOverGoesOn(scene)) {
    scene->gameOverStage = 2;
  } else {
    Post(c, "system:gameover");
    scene->gameOverStage = 1;
  }
  // 9.
  scene->services.battleWords[2] = scene->services.battleWords[3] = 0;
  ClearGameInput(&c);
  return 1;
}

void OpenGameOverMenu(GameContext& c, int32_t cursor) {
  SelectMenu* menu = c.selectMenu.get();
  SelectMenuClear(menu);
  const bool ta = TimeAttack(c);
  bool done = false;
  if (Flag(c, 548)) {
    SelectMenuAddItem(menu, Text(kGameOverTextRetry), kGameOverRetry, 0, 0);
    if (cursor == -1) Flag(c, 11) = kGameOverRetry;
    if (HelpSituation(c)) {
      if (ta) {
        SelectMenuAddItem(menu, Text(kGameOverTextTimeAttack), kGameOverTitle, 0, 0);
        done = true;
      } else {
        const int32_t bits = Flag(c, 504);
        if (Flag(c, 588) == 0 || !c.scene || (bits & 0x04) || !(bits & 0x02))
          SelectMenuAddItem(menu, Text(kGameOverTextHelpRetry), kGameOverHelpRetry, 0, 0);
      }
    }
  } else if (cursor == -1) {
    Flag(c, 11) = kGameOverLoad;
  }
  if (!done) {
    if (ta) {
      SelectMenuAddItem(menu, Text(kGameOverTextTimeAttack), kGameOverTitle, 0, 0);
    } else {
      SelectMenuAddItem(menu, Text(kGameOverTextLoad), kGameOverLoad, 0, 0);
      if (Flag(c, 767)) SelectMenuAddItem(menu, Text(kGameOverTextSkipDungeon), kGameOverSkipDungeon, 0, 0);
      SelectMenuAddItem(menu, Text(kGameOverTextTitle), kGameOverTitle, 0, 0);
    }
  }
  menu->menuType = 7;
  SelectMenuOpen(menu, 11, -1.0f, -1.0f, 688.0f, -1.0f, 1, -1);
  // The flag keeps the cursor: the open reads it, the menu writes it back when decided.
  GameOverTrace("SelectMenuOpen");
}

void GameOverStep(GameContext& c) {
  GameScene* scene = c.scene;
  if (!scene) return;
  switch (scene->gameOverStage) {
    case 3: {
      scene->gameOverTimer = scene->gameOverCursorTimer = 0;
      OpenGameOverMenu(c, -1);
      scene->gameOverChoice = scene->gameOverChoiceCopy = Flag(c, 548) == 0 ? 1 : 0;
      scene->gameOverStage = 4;
      scene->gameOverPicture = c.textures ? c.textures->LoadTexFile("system/gameover.itp", 0, 0) : -1;
      break;
    }
    case 4:
    case 7:
      if (scene->gameOverTimer < 15) ++scene->gameOverTimer;
      if (scene->gameOverTimer >= 15) scene->gameOverStage = 5;
      break;
    case 5: {
      if (scene->gameOverCursorTimer < 30) ++scene->gameOverCursorTimer;
      if (SelectMenuIsBusy(c.selectMenu.get())) break;
      const uint8_t choice = static_cast<uint8_t>(Flag(c, 11) & 0xFF);
      scene->gameOverChoice = choice;
      const char* ask = nullptr;
      if (choice == kGameOverSkipDungeon) ask = Text(kGameOverTextAskSkip);
      else if (choice == kGameOverTitle) ask = Text(TimeAttack(c) ? kGameOverTextAskTimeAttack : kGameOverTextAskTitle);
      if (ask && !(GameOverH().confirm && GameOverH().confirm(scene, ask))) {
        OpenGameOverMenu(c, Flag(c, 11));
        break;
      }
      if (choice == kGameOverLoad) {
        c.sceneState = 0;
        RequestSaveLoad(&c, 0);
      }
      scene->gameOverStage = 6;
      break;
    }
    case 6: {
      if (Flag(c, 503)) {
        if (scene->gameOverTimer > 7) --scene->gameOverTimer;
        break;
      }
      const uint8_t choice = scene->gameOverChoice;
      if (choice == kGameOverLoad && !c.savePending) {
        scene->gameOverStage = 7;
        OpenGameOverMenu(c, Flag(c, 11));
        break;
      }
      if (scene->gameOverTimer >= 1) --scene->gameOverTimer;
      if (scene->gameOverTimer >= 1) break;
      c.sceneState = 0;
      ReleaseHeldTexture(&c, &scene->gameOverPicture);
      scene->gameOverPicture = -1;
      if (choice == kGameOverSkipDungeon || choice == kGameOverLoad) {
        scene->gameOverStage = 8;
        // Queued once, on entry: the called script ends the stage by changing the area.
        if (choice == kGameOverSkipDungeon) {
          scene->gameOverTimer = scene->gameOverCursorTimer = 0;
          Post(c, "system:SkipDungeon");
        }
      } else if (choice == kGameOverTitle) {
        if (TimeAttack(c)) {
          Flag(c, 505) = 300;
          Flag(c, 654) = 0;
          scene->gameOverStage = 8;
          c.sceneState = 0;
        } else {
          scene->returnToTitle = 1;
        }
      } else if (choice == kGameOverRetry || choice == kGameOverHelpRetry) {
        if (choice == kGameOverHelpRetry) {
          Flag(c, 580) += 1;
          Flag(c, 581) = 1;
        }
        if (!SideDefence().GameOverRetry(&c)) Flag(c, 505) = 200;
        scene->gameOverStage = 8;
        c.sceneState = 0;
        if (GameOverH().actVoiceCueClearAll) GameOverH().actVoiceCueClearAll(scene);
        if (GameOverH().voiceChatterStop) GameOverH().voiceChatterStop(scene, 4);
      }
      break;
    }
    default:
      // 1 and 2 wait for the event script or the wave-defence code; 8 waits for the reload.
      break;
  }
}
