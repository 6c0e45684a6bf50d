#include "fishing/fishing_wiring.h"

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_commands.h"
#include "fishing/fishing_companion.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_system.h"
#include "game/game_context.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/maths.h"
#include "platform/action_bindings.h"
#include "player/camera.h"
#include "player/companion.h"
#include "player/player.h"
#include "player/player_area.h"
#include "script/script_area.h"

void InstallFishingWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // The fishing mode as the game and the gameplay areas reach it: its part of the context and the
      // save image.
      GetGameArea().fishingMode = &GetFishingArea().side;
      // Fishing mode runs before the field tick's mode check; the scene teardown ends it, and the
      // leader's steps stand still while it runs.
      tick.steps[kTickFishingUpdate] = [](GameScene* scene, float) {
        if (FishingSystem* system = FishingSystemOf(scene->context)) FishingUpdate(system, SceneLeader(scene));
      };
      GetSceneHooks().services[kSvcFishingEnd] = [](GameScene* scene) {
        FishingSystem* system = FishingSystemOf(scene->context);
        if (!system) return;
        FishingModeEnd(system, SceneLeader(scene));
        FishingRecordsClear(&system->saved);
        FishingSetSpotState(system, -1, 0, 30.0f);
      };
      GetPlayerArea().steps.fishingStart = [](CPlayer* p) {
        GameScene* scene = CurrentScene();
        FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr;
        const FishingDriverServices& s = GetFishingDriverServices();
        if (!system || system->mode != kFishingModeReady || static_cast<CCharMgr*>(p) != SceneLeader(scene))
          return false;
        // Confirm is also the swing: it starts fishing only near a fishing spot, not anywhere on a
        // map that has fishing areas, and not while an event holds the player (the mode kept from
        // before the event would let a menu's decide start it).
        if (!FishingSpotInReach(system, p) || (scene->context->sceneState.load() & 0x200401u)) return false;
        return s.triggered && s.triggered(12) && FishingRequestStart(system, static_cast<CCharMgr*>(p));
      };
      GetGameArea().fishingActive = [] {
        GameScene* scene = CurrentScene();
        return scene && IsFishingActive(scene->context);
      };
      break;
    }
    case WireStep::kScriptMachine: {
      InstallFishingCommands(GetScriptArea().handlers);
      break;
    }
    case WireStep::kCharacters: {
      // Fishing in the field: the spots of each new map and the mode check of every field tick (in
      // front of the player's field steps), and what it asks of the characters, the map and the
      // effects.
      FishingFieldInstall();
      // Fishing's 3D pass goes in front of the HUD's frame passes.
      FishingFramePassInstall();
      CameraHooks& camera = GetCameraHooks();
      // While fishing the camera frames the line by the lure's state (1 to 5), adds the fishing
      // offset to what it follows and keeps its pitch offset in the driver's first float.
      camera.fishing = [](GameScene* scene, CameraFishingState* out) {
        FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr;
        if (!system || system->fishingState.load(std::memory_order_relaxed) == 0) return false;
        CCharMgr* leader = SceneLeader(scene);
        const int32_t state = system->fishingState.load(std::memory_order_relaxed);
        out->active = true;
        out->phase = system->lureState;
        out->catchOnLine = system->lureState == kLureFloating && !system->bout.noFish && state >= 13 && state <= 16;
        out->lockPoint = system->lureState != kLureNone ? system->lurePoint : system->aimPoint;
        out->lockPoint.w = 0.0f;
        out->storedPitchOffset = &system->driverValues[0];
        out->cameraOffset = Vec4{};
        if (leader) FishingCameraOffset(system, &out->cameraOffset, *leader->GetPos(), scene->sceneCamera.eye, leader);
        return true;
      };
      // The control records behind fishing's button icons: the pad slots of decide (action 100) and
      // cancel (action 101), the same in all three records.
      GetFishingPresentServices().controlRecord = [](FishingSystem*, int32_t index, int32_t values[2]) {
        if (index < 0 || index > 2) return false;
        values[0] = ActionBindingsPadSlot(100);
        values[1] = ActionBindingsPadSlot(101);
        return true;
      };
      // The fishing character's pose for the fishing camera; the held catch's node is its attachment.
      GetFishingPresentServices().leaderPose = [](FishingSystem* system, float* facing, Vec4* position,
                                                  float* attachZ) {
        GameScene* scene = FishingScene(system);
        CCharMgr* leader = SceneLeader(scene);
        if (!leader) return false;
        *facing = leader->GetYaw();
        *position = *leader->GetPos();
        Vec4 at{};
        const FishingLineServices& line = GetFishingLineServices();
        if (!system->catchAttach || !line.nodePosition || !line.nodePosition(system->catchAttach, &at)) return false;
        *attachZ = at.z;
        return true;
      };
      CompanionServices& companion = GetPlayerArea().companion;
      // While the leader fishes, members stand behind the fisher or fade out.
      companion.fishingCompanionSpot = FishingFollowerSpot;
      break;
    }
    default:
      break;
  }
}

// The slots of fishing's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kFishingSlotsNotWiredYet[] = {
    // Waits for the scene's follow-leash timer.
    "FishingCompanionServices.resetFollowLeash",
};
const int32_t kFishingSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kFishingSlotsNotWiredYet / sizeof kFishingSlotsNotWiredYet[0]);
