#include "game/game_wiring.h"

#include <cstring>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/attack_marker.h"
#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/fade_tex_commands.h"
#include "game/field_control.h"
#include "game/game_checks.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/loading_screen.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/menu_commands.h"
#include "game/name_plate.h"
#include "game/ombrix_gauge.h"
#include "game/portrait_commands.h"
#include "game/progress_commands.h"
#include "game/save_image.h"
#include "game/save_list.h"
#include "game/scene_hooks.h"
#include "game/scene_object.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/screen_fade.h"
#include "game/script_command_context.h"
#include "game/script_run_sets.h"
#include "game/stop_flags.h"
#include "game/talk_commands.h"
#include "game/talk_window.h"
#include "game/time_attack_commands.h"
#include "libmisc/run_trace.h"
#include "platform/input_hooks.h"
#include "platform/system_service.h"
#include "script/script_area.h"
#include "script/script_machine.h"
#include "table/object_set.h"

void InstallGameWiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kPlatform: {
      GetInputHooks().saveMenuOpen = [] { return SaveMenuOpen(); };
      break;
    }
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // The game pauses while it is in the background or a system overlay covers it.
      tick.pauseState = []() -> int32_t {
        if (!GetSystemServiceCore()) return -1;
        return IsAppInBackground() || IsSystemOverlayShown() ? 1 : 0;
      };
      // The loading screen draws on the renderer's loading thread.
      InstallRendererLoadingScreen(&GetLoadingScreenHooks());
      GameOverHooks& gameOver = GetGameOverHooks();
      gameOver.trace = [](const char* name) { RUN_TRACE_EVENT("gameover %s", name); };
      // The name plate slides and fades each active tick, and goes with the scene.
      tick.steps[kTickUiTextureHolder] = [](GameScene* scene, float) {
        if (scene && scene->context && scene->context->visualName.get())
          CVisualNameUpdate(scene->context->visualName.get(), scene->baseStep);
      };
      GetSceneHooks().services[kSvcUiTextureHolderRelease] = [](GameScene* scene) {
        if (scene && scene->context && scene->context->visualName.get())
          CVisualNameRelease(scene->context->visualName.get());
      };
      // The teardown drops every off-screen attack marker.
      GetSceneHooks().services[kSvcMarkerClearAll] = [](GameScene*) { MarkerClearAll(); };
      // The percent gauge's script commands and the boss phase the field control asks about.
      ProgressCommandHooks& progress = GetProgressCommandHooks();
      progress.gaugeReset = [](GameScene* scene, float points, float moon, int32_t stockMax) {
        GaugeReset(&scene->ui.gauge, points, moon, stockMax);
      };
      progress.gaugeAddPoints = [](GameScene* scene, float amount, float delay) {
        GaugeAddPoints(scene, &scene->ui.gauge, amount, delay);
      };
      progress.gaugeAddStock = [](GameScene* scene, int32_t count) { GaugeAddStock(scene, &scene->ui.gauge, count); };
      GetFieldControlHooks().isBossPhase = [](GameScene* scene) { return IsBossPhase(scene); };
      // The scene holds the talk bit while the script's message window (the second) is up.
      tick.talkShown = [](GameScene* scene) { return scene && scene->talkWindows[1].active != 0; };
      // A skipped event goes with its window texture, its call, its owner, its script windows and
      // its threads (the skip holds the context lock).
      GetSceneServiceHooks().tearDownEvent = [](GameScene* scene) {
        GameContext* c = scene ? scene->context : nullptr;
        if (!c) return;
        if (auto release = GetSceneHooks().services[kSvcUiTextureHolderRelease]) release(scene);
        if (EventInProgress(c)) ScriptCallStop(&c->objects->main);
        c->objects->mainOwner = nullptr;
        CloseBusyTalkWindows(scene);
        StopAllScriptThreads(&c->objects->threads);
      };
      // The fade stands still while the event-skip question is up.
      SetScreenFadeHold([] {
        const GameScene* scene = ScriptGameScene();
        return scene && (scene->sceneState & 0x40u) != 0;
      });
      // A background or system-overlay pause counts as a battle for the menus that refuse one.
      GetSceneServiceHooks().globalPause = [] {
        return GetSystemServiceCore() && (IsAppInBackground() || IsSystemOverlayShown());
      };
      break;
    }
    case WireStep::kScriptMachine: {
      InstallTalkCommands(GetScriptArea().handlers);
      InstallPortraitCommands(GetScriptArea().handlers);
      InstallMenuCommands(GetScriptArea().handlers);
      InstallFadeTexCommands(GetScriptArea().handlers);
      InstallTimeAttackCommands(GetScriptArea().handlers);
      InstallProgressCommands(GetScriptArea().handlers);
      StopFlagHooks& stop = GetStopFlagHooks();
      stop.stopLeaderEffect = [](SceneObject* leader, int32_t effect) {
        EffectBridge::StopEffectId(GetEffectArea().manager, 2, ResolveEffectSet("SYSTEM", effect, leader),
                                   static_cast<uint32_t>(effect), false, leader);
      };
      break;
    }
    case WireStep::kCharacters: {
      // A motion-set reader is known by the file it read (lower-cased base name).
      GetContextHooks().motionScriptName = [](void* entry) -> const char* {
        const auto* reader = static_cast<const CMotionScr*>(entry);
        if (!reader || !std::memchr(reader->fileKey, 0, sizeof reader->fileKey)) return nullptr;
        return reader->fileKey[0] ? reader->fileKey : nullptr;
      };
      GetContextHooks().effectFileHolds = [](uint64_t handle, int32_t id) {
        return EffectDataHolds(GetEffectArea().manager, handle, id);
      };
      break;
    }
    case WireStep::kFrontEnd: {
      // The dialogs (selection lists, message boxes, talk windows) draw and measure their words
      // with the root's text renderer and their rectangles with its textures; unbound they draw
      // nothing at all. The shutdown unbinds them with the root's textures.
      DialogServices& dialogs = GetDialogServices();
      dialogs.textures = objects.textures;
      dialogs.text = objects.text;
      dialogs.advanceInput = DialogAdvanceInput;
      dialogs.followScene = 1;
      break;
    }
    case WireStep::kFieldParty: {
      // The scene's script calls: queued by the scene start ("system:gamestart") and the items,
      // run to their end at the start and a little each frame.
      SceneHooks& scripts = GetSceneHooks();
      scripts.queueScript = [](GameScene* scene, const char* call) {
        if (scene && scene->context) ScriptCallQueuePush(&scene->context->objects->callQueue, call, nullptr);
      };
      scripts.scriptCallCurrent = [](GameScene* scene) {
        const ScriptCallQueue* q = scene && scene->context ? &scene->context->objects->callQueue : nullptr;
        return q && (q->count > 0 || (q->call.scriptId >= 0 && q->call.statement));
      };
      scripts.services[kSvcRunEventScripts] = [](GameScene* scene) {
        if (scene && scene->context)
          ScriptCallQueueProcess(&scene->context->objects->callQueue, scene->baseStep, false);
      };
      GetSceneTickHooks().steps[kFrameScriptCallQueueProcess] = [](GameScene* scene, float step) {
        if (scene && scene->context)
          ScriptCallQueueProcess(&scene->context->objects->callQueue, step,
                                 (scene->context->sceneState.load() & 0x8u) != 0);
      };
      // A new game started from a cleared save keeps what the title's carry-over list chose.
      GetSceneHooks().newGamePlusCarry = [](GameScene* scene, int32_t mode) {
        return NewGamePlusCarry(scene, mode) != 0;
      };
      // Nothing in the demo's progress unlocks the dash: the leader dashes from the start.
      if (GameContext* game = objects.game) game->dashUnlocked = 1;
      break;
    }
    default:
      break;
  }
}

// The slots of the game's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kGameSlotsNotWiredYet[] = {
    // Waits for the placed objects' answers to the passes outside the job lists: their flag words, the
    // treasure boxes, the settle flag and slot settling, the menu-time update and the per-tick request.
    "ArrangeObjectView.advanceSlotMotion",
    "ArrangeObjectView.flags",
    "ArrangeObjectView.leader",
    "ArrangeObjectView.settleFlag",
    "ArrangeObjectView.settleMotionSlots",
    "ArrangeObjectView.tickRequest",
    "ArrangeObjectView.treasureBox",
    "ArrangeObjectView.typeId",
    "ArrangeObjectView.update",
    // The life-cycle trace and the warm-up reader are test seams (null: no trace, the file API); the
    // respawn views wait for the placed monsters' flag slots and defeat timers.
    "ContextHooks.respawnView",
    "ContextHooks.step",
    "ContextHooks.warmUpChunk",
    // Test seams: null draws and measures with the bound textures and text.
    "DialogServices.drawQuads",
    "DialogServices.drawText",
    "DialogServices.measure",
    // The trace is a test seam. The map jump's entry, camera step and scene characters wait for a
    // sender of the jump by entry (nothing starts its first state yet); the companions' target
    // sights wait for the sight pool's party use.
    "FieldControlHooks.cameraStep",
    "FieldControlHooks.entryAt",
    "FieldControlHooks.sceneChr",
    "FieldControlHooks.sceneChrCount",
    "FieldControlHooks.targetSight",
    "FieldControlHooks.trace",
    // Waits for the open map menu's view as the map commands read it.
    "MenuCommandHooks.mapScreenView",
    // Waits for the owners' per-node draw alpha and the scene's custom model passes (material set-up,
    // finish and custom draw).
    "ModelDrawHookState.sceneCustomDraw",
    "ModelDrawHookState.sceneFinish",
    "ModelDrawHookState.sceneMaterialSetup",
    // Waits for the gallery and the quest menu.
    "ProgressCommandHooks.characterTable",
    "ProgressCommandHooks.movieIdle",
    // Waits for the save load's rebuild steps (party placement, wave defence).
    "SaveImageHooks.flagStep",
    "SaveImageHooks.refreshItemInstance",
    "SaveImageHooks.teardownField",
    // The textures fall back to the context's texture manager and the trace is a test seam; the
    // effect time step waits for an effect system that keeps the scene's step (each spawn takes its own).
    "SceneHooks.loadTexture",
    "SceneHooks.releaseTexture",
    "SceneHooks.setEffectTimeStep",
    "SceneHooks.trace",
    // Waits for the leader's ride record and the party model refresh (marked nodes, model set-up);
    // the trace is a test seam.
    "SceneRequestHooks.leaderRideActive",
    "SceneRequestHooks.refreshPartyModel",
    "SceneRequestHooks.trace",
    // No option byte of the system data names the damage-number display yet (null: shown); the
    // leader's state id and word wait for a sender of pending object events (nothing arms one);
    // the trace is a test seam.
    "SceneServiceHooks.damageNumbersShown",
    "SceneServiceHooks.leaderStateId",
    "SceneServiceHooks.leaderStateWord",
    "SceneServiceHooks.trace",
    // The trace is a test seam; the camera-jump test compares with the values the frame's camera
    // read keeps, and that step (ReadCamera) is not built yet.
    "SceneTickHooks.cameraJumped",
    "SceneTickHooks.trace",
    // Waits for the event values the stop flags clear.
    "StopFlagHooks.clearLeaderEventValues",
    "StopFlagHooks.clearMapObjectIndexes",
    "StopFlagHooks.clearObjectEventBytes",
    "StopFlagHooks.clearPresetValues",
    "StopFlagHooks.rebaseCameraDistance",
    // Waits for the owners of the words behind the system-value codes the game does not hold itself.
    "SystemValueHooks.ownerValue",
};
const int32_t kGameSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kGameSlotsNotWiredYet / sizeof kGameSlotsNotWiredYet[0]);

// The scene tick's steps left unset, by name, grouped by what they wait for.
const char* const kTickStepsNotWiredYet[] = {
    // The update, the main loop or the title run these themselves; the entries only name them in
    // the trace: the effect frame, the call ring's start, the screen fade, the sound steps and the
    // pad vibration once a frame, the title's assets at its creation, and an empty idle hook.
    "EffectSync",
    "EffectUpdate",
    "LoadTitleAssets",
    "PadVibrationSceneStep",
    "PrepareEventCall",
    "SceneIdleHook",
    "ScreenFadeUpdate",
    "SoundTick",
    // Waits for the scene's pulse cycle, its view-rotation record and its two screen tweens.
    "CopyViewRotation",
    "PulseCycleStep",
    "ScreenTweenAStep",
    "ScreenTweenBStep",
    // Waits for the scene's "SYSTEM" effects: the ambient one, the camera's and the per-tick list.
    "AmbientSystemEffect",
    "CameraSystemEffect",
    "SystemEffectsStep",
    // Waits for the scene environment: nothing fills the area light table the frame's light apply
    // hands on (and nothing reads its fog record), the area light sets and the environment step's
    // nearest-entry list have no data, the scene blends carry no environment, and the scene light
    // record's step has no record of its own yet. (The fog fades run in the map frame.)
    "ApplyLights",
    "AreaLightSetSelect",
    "SceneEnvApplyBlend",
    "SceneEnvStep",
    "SceneLightStep",
    // Waits for the scene services of the party and map: the entry list, the effect queue, the
    // item-icon fades, the context counters, actors and level easing, the tracked map-marker slots,
    // the area table's camera factor and the fixed-camera reset. The HUD has no button guide to step.
    "AreaFactor",
    "ButtonGuideStep",
    "CameraFixReset",
    "ContextActorStep",
    "ContextCounterStep",
    "ContextLevelEase",
    "ItemIconStep",
    "MapMarkerSlotsRefresh",
    "SceneEntryListStep",
    "SceneQueueStep",
    // Nothing in the game holds a dialog queue or a pop-up layer of its own (the pop-ups step in
    // PopupMessagesStep).
    "DialogQueueStep",
    "PopupLayerStep",
    // Waits for the field's pooled objects: the event-area and placed-object cell steps, the volume
    // objects, the near objects, the dynamic lights, the global transition clock and the map's
    // shadow and light grid.
    "DynamicLightsStep",
    "EventAreasStep",
    "GlobalTransitionStep",
    "MapGridStep",
    "NearObjectsStep",
    "UpdatePlacedObjectCells",
    "VolumeObjectsStep",
    // The wave-defence battle's end step: the tally's tick ends the battle itself.
    "EndInterceptBattle",
    // Waits for the voice-scene player and the camera's insight view.
    "SetInsightViewOff",
    "VoiceSceneStep",
    // Waits for the event attack gauge's record in the scene, the scene's job group and the script
    // queue's run-now step.
    "JobGroupPoll",
    "ScriptCallQueueRunNow",
    "StepEventAttackGauge",
    // Waits for the frame step's object marks, texture frame, camera read, main-script and
    // script-thread release and scene-resource release.
    "ObjectMarksReset",
    "ReadCamera",
    "ReleaseMainScript",
    "ReleaseSceneResources",
    "StopScriptThreads",
    "TextureFrameBegin",
};
const int32_t kTickStepsNotWiredYetCount =
    static_cast<int32_t>(sizeof kTickStepsNotWiredYet / sizeof kTickStepsNotWiredYet[0]);

// The scene start's and teardown's services left unset, by name.
const char* const kSceneServicesNotWiredYet[] = {
    // Waits for the system data's scene flags, the content packs' unmount and the shared pools.
    "ApplySystemDataFlags",
    "ShutdownSharedPools",
    "UnmountPacks",
    // Waits for the script machine's scene script and queue life cycle (the queue lives in the
    // context's object channel) and its threads.
    "ReleaseEventScript",
    "ReleaseScripts",
    "ScriptQueueCreate",
    "ScriptQueueDestroy",
    "StopScriptThreads",
    // Waits for the scene's effect owners and effect files, the members' effects, the key
    // animations' release and the event collision areas' release.
    "ReleaseEffectOwners",
    "ReleaseEvAtari",
    "ReleaseKeyAnimes",
    "ReleaseMemberEffects",
    "ReleaseSceneEffectFiles",
    // Waits for the placed objects' scene release (non-party objects, placed objects).
    "ReleaseNonPartyObjects",
    "RemovePlacedObjects",
    // Waits for the sound teardown.
    "StopAllSounds",
};
const int32_t kSceneServicesNotWiredYetCount =
    static_cast<int32_t>(sizeof kSceneServicesNotWiredYet / sizeof kSceneServicesNotWiredYet[0]);

// The scene request kinds the handler hands to a hook, left unset, by number.
const char* const kRequestKindsNotWiredYet[] = {
    // The game's own release answers while the entry is empty: message and request records, model
    // trees, memory blocks, draw resources, capture textures.
    "11",
    "14",
    "27",
    "36",
    "37",
    "40",
    // Waits for their senders and answers: shared definitions (18), the player slot request (21),
    // text pop-ups (28), the effect stop-all (32), status restores (34), position sets (35),
    // experience (41), debris motion preloads (45), captures (46), the menu background capture
    // (49) and tracked resources (50).
    "18",
    "21",
    "28",
    "32",
    "34",
    "35",
    "41",
    "45",
    "46",
    "49",
    "50",
};
const int32_t kRequestKindsNotWiredYetCount =
    static_cast<int32_t>(sizeof kRequestKindsNotWiredYet / sizeof kRequestKindsNotWiredYet[0]);

// The scene menu types (1-17) whose step and release are left unset, by number.
const char* const kSceneMenuTypesNotWiredYet[] = {
    // Names no menu: the scene's menu branch would hand it to the rsb player, which has no scene
    // for it.
    "9",
};
const int32_t kSceneMenuTypesNotWiredYetCount =
    static_cast<int32_t>(sizeof kSceneMenuTypesNotWiredYet / sizeof kSceneMenuTypesNotWiredYet[0]);
