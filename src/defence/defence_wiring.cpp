#include "defence/defence_wiring.h"

#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_commands.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_setup.h"
#include "defence/intercept_tally.h"
#include "defence/intercept_title_panel.h"
#include "defence/intercept_update.h"
#include "field/area_change.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "script/script_area.h"

void InstallDefenceWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // The wave-defence mode as the game and the gameplay areas reach it.
      GetGameArea().defenceMode = &GetDefenceArea().side;
      // The wave-defence mode's step of the gameplay tail lays out the HUD's mission title panel
      // once a tick: the mission the story sets, or the battle's goal while a battle runs.
      tick.steps[kTickInterceptMapStep] = [](GameScene* scene, float) {
        UpdateAreaTitlePanel(scene, &GetDefenceArea().titlePanel);
      };
      // The battle record's life: made by the stage load, freed after its reset; the party placed
      // at the script's start slots; the leave to the stored point.
      DefenceArea& defence = GetDefenceArea();
      // While the scene's tally bit is set the tally runs in place of the battle's steps; the
      // battle's own steps run in the scene's chain step (nothing in a result state).
      tick.steps[kTickInterceptBattleTick] = RunInterceptTallyTick;
      tick.steps[kTickInterceptBattleChain] = [](GameScene* scene, float step) {
        const bool show = scene->menuActive == 0 && (scene->pauseBits & 0x68u) == 0 && scene->eventHold[0] == 0;
        RunInterceptBattleSteps(scene, step, scene->gameStep, false, show);
      };
      defence.makeBattle = MakeInterceptBattle;
      defence.freeBattle = FreeInterceptBattle;
      defence.battleWantsStage = [](const InterceptBattle* b) { return b->firstClearRun != 0; };
      defence.placeParty = PlaceInterceptParty;
      defence.battleMapPath = InterceptBattleMapPath;
      defence.interceptLeave = [](GameScene* scene) {
        if (InterceptBattle* b = SceneInterceptBattle(scene)) InterceptLeave(b);
      };
      // The game over's questions: no defence text, so the battle's countdown handles a fallen
      // party; a retry during the fight leaves for the return point.
      defence.defenceText = InterceptDefenceText;
      defence.retryWord = InterceptRetryWord;
      // The area change builds, ends or keeps the battle; a prepared battle without its value is
      // dropped after it.
      GetAreaChangeHooks().interceptAreaLoaded = [](GameScene* scene) {
        InterceptBattle* b = SceneInterceptBattle(scene);
        if (!b) return;
        if (InterceptOnAreaLoad(b)) {
          EndInterceptBattle(scene, true);
          return;
        }
        if (b->state == kInterceptPrepared && b->prepareValue <= 0) SetInterceptState(b, kInterceptDropped);
      };
      // The scene teardown drops the battle.
      GetSceneHooks().services[kSvcResetIntercept] = [](GameScene* scene) {
        FreeInterceptBattle(SceneInterceptBattle(scene));
        scene->interceptBattle = nullptr;
      };
      break;
    }
    case WireStep::kScriptMachine: {
      InstallInterceptCommands(GetScriptArea().handlers);
      break;
    }
    case WireStep::kCharacters: {
      // "SYSTEM" effects come from a running wave-defence battle's file before the boot list.
      GetContextHooks().battleEffectFile = [](GameContext* context) -> uint64_t {
        const InterceptBattle* battle = context ? SceneInterceptBattle(context->scene) : nullptr;
        return battle ? battle->effectFile : 0;
      };
      break;
    }
    case WireStep::kAreaChange: {
      GameArea& game = GetGameArea();
      // A prepared battle is kept across a save by its stage and value; a restarted one by its
      // stage and the stored return point.
      game.saveImageHooks.interceptStage = InterceptSaveStage;
      game.saveImageHooks.startIntercept = StartInterceptBattle;
      game.saveImageHooks.startInterceptAt = StartInterceptFromSave;
      break;
    }
    default:
      break;
  }
}

// The slots of the wave defence's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kDefenceSlotsNotWiredYet[] = {
    // Waits for the battle's restart operation after a lost wave of state 8, which nothing defines
    // yet (and no wave takes that state yet).
    "DefenceArea.restartBattle",
};
const int32_t kDefenceSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kDefenceSlotsNotWiredYet / sizeof kDefenceSlotsNotWiredYet[0]);
