// The logic tick of a running scene (procedure C): a fixed order of steps under fixed gates.
// The steps of later areas are reached through the scene tick hooks.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "effect/effect_api.h"
#include "game/blur_overlay.h"
#include "game/context_services.h"
#include "game/game_checks.h"
#include "game/env_efx.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/portraits.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "game/scene_overlay.h"
#include "game/scene_passes.h"
#include "game/scene_requests.h"
#include "game/scene_start.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"
#include "game/time_scale.h"
#include "game/screen_fade.h"
#include "game/script_run_sets.h"
#include "libmisc/errorlog.h"
#include "platform/action_bindings.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"

namespace {

constexpr uint32_t kActiveMask = 0x68u;

void UpdateCall(SceneTickStep step, GameScene* scene, float value = 0.0f) { SceneTickCall(step, scene, value); }
const SceneTickHooks& UpdateH() { return GetSceneTickHooks(); }

int32_t& SceneUpdateFlag(GameContext* context, int32_t n) { return context->gameFlags[n]; }

bool MainScriptRunning(GameContext* context) { return EventInProgress(context); }
bool RingEmpty(GameContext* context) { return context->objects->ring.count == 0; }
bool Allows(GameContext* context) { return SceneStateAllows(context, kAllowAll); }

float Toward(float value, float target, float up, float down) {
  if (value < target) return std::min(value + up, target);
  if (value > target) return std::max(value - down, target);
  return value;
}

// Step 1. Returns true when the tick must end at once.
bool PlatformPause(GameScene* scene) {
  int32_t pause = UpdateH().pauseState ? UpdateH().pauseState() : 0;
  if (pause < 0) {
    ErrorLog("SystemServiceCore is unavailable!!\n");
    pause = 0;
  }
  if (pause > 0) {
    if (scene->sceneState & 0x20u) return true;
    scene->sceneState |= 0x20u;
    return false;
  }
  scene->sceneState &= ~0x20u;
  UpdateCall(kTickVoiceChatterReleaseStep, scene);
  return false;
}

constexpr double kGameClockWrap = 9999999.0;

// Step 2: the status step of the character area works out the steps (its value: 1 while a
// menu, dialog or event takes over the field); the scene clock follows the tick step.
void TimeScales(GameContext* context, GameScene* scene) {
  const bool stepped = UpdateH().steps[kTickStatusTickStep] != nullptr;
  UpdateCall(kTickStatusTickStep, scene, scene->screenMode != 0 ? 1.0f : 0.0f);
  if (!stepped) {
    // Without the characters' step (a scene of the game area alone) the kernel's step serves.
    const float frameStep = context->kernel ? context->kernel->frame.frameStep : 1.0f;
    const float step = frameStep > 0.0f ? frameStep : 1.0f;
    scene->baseStep = scene->gameStep = scene->worldStep = scene->frameStep = step;
    scene->worldTimeScale = TimeScaleTableStep(&scene->slowRequests, step);
    scene->worldStep = step * scene->worldTimeScale;
  }
  scene->prevFrameCount = static_cast<int32_t>(scene->gameClock);
  scene->gameClock += scene->gameStep;
  if (scene->gameClock > kGameClockWrap) scene->gameClock -= kGameClockWrap;
  scene->frameCount = static_cast<int32_t>(scene->gameClock);
}

void LeaderTimers(GameContext* context, GameScene* scene, bool active) {
  if (active) {
    UpdateCall(kTickSmoothSceneLight, scene, scene->worldTimeScale);
    UpdateCall(kTickRecentItemsStep, scene, scene->gameStep);
    UpdateCall(kTickScreenTweenAStep, scene, scene->gameStep);
    UpdateCall(kTickScreenTweenBStep, scene, scene->gameStep);
    if (scene->countdownByteA > 0) --scene->countdownByteA;
    if (scene->countdownByteB > 0) --scene->countdownByteB;
    UpdateCall(kTickFootstepCooldown, scene);
    for (float& c : scene->countdownTable) c = std::max(c - scene->gameStep, 0.0f);
    if (scene->countdownFloatA > 0.0f) {
      if (Allows(context) && SceneUpdateFlag(context, 506) < 1) scene->countdownFloatA -= scene->baseStep;
      else scene->countdownFloatA = 0.0f;
    }
    if (scene->countdownFloatB > 0.0f) scene->countdownFloatB -= scene->baseStep;
    // The battle timer a hit of the leader sets keeps the party in its fight mode; it runs down
    // like the countdown above, so an event or a map jump ends the fight mode at once.
    std::atomic<float>& battle = scene->hit.leaderAttackTimer;
    if (const float t = battle.load(std::memory_order_relaxed); t > 0.0f)
      battle.store(Allows(context) && SceneUpdateFlag(context, 506) < 1 ? t - scene->baseStep : 0.0f,
                   std::memory_order_relaxed);
  }
  UpdateCall(kTickCopyViewRotation, scene);
  scene->perTickScale = 1.0f;
  const int32_t mode = UpdateH().controlMode ? UpdateH().controlMode() : 0;
  scene->controlModeMark = mode >= 0 && mode <= 2 ? 1 : 0;
}

void Pinch(GameContext* context, GameScene* scene) {
  float hp = 0.0f, maxHp = 0.0f;
  if (!UpdateH().leaderHp || !UpdateH().leaderHp(scene, &hp, &maxHp)) return;
  const float r = maxHp > 0.0f ? hp / maxHp : 0.0f;
  float target;
  if (((context->sceneState & 0x401u) != 0 && !(context->sceneState & 0x80u)) || r >= 0.3f) {
    target = 0.0f;
  } else if (hp < 1.0f) {
    target = 1.0f;
  } else {
    double whole;
    const double frac = std::modf(scene->gameClock / 60.0, &whole);
    target = 0.075f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * frac)) + (0.3f - r) * 1.25f + 0.25f;
  }
  const float delta = scene->gameStep * 0.1f;
  scene->pinchLevel = Toward(scene->pinchLevel, target, delta, delta);
}

// Step 8, a scene menu open: one step of it by type. Returns false when the frame ends.
bool MenuBranch(GameContext* context, GameScene* scene, bool active, int32_t lastTick) {
  if (!active) {
    scene->fastForward = 0;
    return true;
  }
  UpdateCall(kTickFallFadeStep, scene);
  scene->playerRequestByte = 0;
  scene->itemObtainedMark = 0;
  scene->fastForward = 0;
  bool goOn = true;
  const int32_t type = scene->menuType;
  auto step = [&](float value) {
    auto menuStep = type >= 0 && type < kSceneMenuTypeCount ? UpdateH().menuSteps[type] : nullptr;
    return menuStep && menuStep(scene, type, lastTick, value);
  };
  if (type < 1 || type > 17) {
    CloseSceneMenu(scene);
  } else if (type == 1) {
    if (UpdateH().trace) UpdateH().trace("MapMenuProcess");
    if (step(0.0f)) {
      goOn = false;
      scene->ticksDropped++;
      SceneUpdateFlag(context, 626) = 0;
      if (!MainScriptRunning(context) && RingEmpty(context)) {
        const int32_t mode = SceneUpdateFlag(context, 506);
        SceneUpdateFlag(context, 506) = 0;
        PostObjectEvent(context, "system:sys_warpmenucl", nullptr);
        SceneUpdateFlag(context, 506) = mode;
      }
      const int32_t action = UpdateH().mapMenuAction ? UpdateH().mapMenuAction(scene) : 0;
      CloseSceneMenu(scene);
      if (action == 1) {
        SceneHooks& sh = GetSceneHooks();
        scene->menuHandle = sh.openCampMenu ? sh.openCampMenu(scene, 0, 6) : nullptr;
        if (UpdateH().trace) UpdateH().trace("Menu9OpenCampMenu");
        scene->menuType = 15;
        ScreenCrossFade(10);
        scene->screenMode = 2;
        scene->menuRequests[0] = 0;
        ClearGameInput(context);
      }
    }
  } else if (type == 2 || type == 13) {
    if (UpdateH().trace) UpdateH().trace(type == 2 ? "ActPictureMenuUpdate" : "TimeAttackMenuUpdate");
    if (step(scene->gameStep)) CloseSceneMenu(scene);
  } else if (type >= 15) {
    if (UpdateH().trace) UpdateH().trace("Menu9UpdateLayer");
    step(scene->baseStep);
    const int32_t code = UpdateH().campCloseCode ? UpdateH().campCloseCode(scene) : -1;
    if (code >= 0) {
      CloseSceneMenu(scene);
      if (code == 5) {
        SceneUpdateFlag(context, 626) = 1;
        PostObjectEvent(context, "system:sys_warpmenu", nullptr);
        ClearGameInput(context);
      }
    }
  } else {
    if (UpdateH().trace) UpdateH().trace("RsfMenuUpdate");
    if (step(0.0f)) CloseSceneMenu(scene);
  }
  UpdateCall(kTickScreenFadeUpdate, scene, scene->baseStep);
  return goOn;
}

void CameraZoom(GameContext* context, GameScene* scene) {
  UpdateCall(kTickCameraZoom, scene, SceneUpdateFlag(context, 15) ? SceneUpdateFlag(context, 16) * 0.01f : 1.0f);
  SceneUpdateFlag(context, 17) = 0;
}

void StanceStep(GameScene* scene) {
  const int32_t stance = UpdateH().leaderStance ? UpdateH().leaderStance(scene) : -1;
  if (stance < 0) return;
  const float target = stance == 1 ? 50.0f : (stance >= 2 && stance <= 4) ? 100.0f : 0.0f;
  const float g = scene->gameStep;
  const float up = target >= 100.0f ? g * 4.0f : g * 2.0f;
  const float down = target <= 0.0f ? g * 8.0f : g * 4.0f;
  scene->stanceLevel = Toward(scene->stanceLevel, target, up, down);
}

void CallRing(GameContext* context, GameScene* scene) {
  {
    SysLockGuard guard(&context->objects->contextLock);
    if (!MainScriptRunning(context) && !RingEmpty(context) && !(context->sceneState & 0x08u)) {
      UpdateCall(kTickTalkWindowCloseAll, scene);
      UpdateCall(kTickPrepareEventCall, scene);
      ObjectEventRing& ring = context->objects->ring;
      const int32_t r = ring.read;
      PrepareEventCall(context, ring.texts[r], ring.objects[r]);
      ring.read = (r + 1) % kObjectEventRingSize;
      ring.count -= 1;
    }
  }
  UpdateCall(kTickPadVibrationSceneStep, scene);
  if (!MainScriptRunning(context)) UpdateCall(kTickSceneIdleHook, scene);
  StanceStep(scene);
}

void GameplayTail(GameContext* context, GameScene* scene, int32_t lastTick) {
  UpdateCall(kTickSceneEntryListStep, scene);
  UpdateCall(kTickGlobalTransitionStep, scene, scene->worldTimeScale);
  UpdateCall(kTickUpdateAmbientParticles, scene, scene->worldStep);
  UpdateCall(kTickUpdateFieldMapFrame, scene, scene->worldStep);
  UpdateCall(kTickUpdatePlacedObjectCells, scene);
  if (UpdateH().trace) UpdateH().trace("EnterPasses");
  EnterScenePasses(scene, lastTick, false);
  UpdateCall(kTickSceneQueueStep, scene);
  UpdateCall(kTickItemIconStep, scene);
  UpdateCall(kTickContextCounterStep, scene);
  // The leader's event checks read its place and life, which the passes write: they look at the
  // leader after this tick's move, whether or not the passes overlap the main thread's steps.
  WaitScenePasses(scene);
  if (scene->gameOverStage == 0 && context->objects->leader && Allows(context)) {
    UpdateCall(kTickCheckEventAreas, scene);
    UpdateCall(kTickEVAtariStep, scene);
  }
  if (scene->playerRequestByte) {
    const intptr_t argument = scene->playerRequestByte == 1 ? 1 : 0;
    if (UpdateH().trace) UpdateH().trace("SetAtode 33");
    if (GetAtodeRecord()) SetAtode(kSceneRequestSwitchChr, reinterpret_cast<void*>(argument), 0);
    scene->playerRequestByte = 0;
  }
  UpdateCall(kTickPendingObjectEventStep, scene);
  UpdateCall(kTickUpdateRipples, scene, scene->worldStep);
  UpdateCall(kTickContextActorStep, scene, scene->baseStep);
  UpdateCall(kTickNearObjectsStep, scene);
  UpdateCall(kTickNoticeUpdate, scene, scene->gameStep);
  UpdateCall(kTickUpdateOmbrixGauge, scene, scene->baseStep);
  UpdateCall(kTickSceneLightStep, scene, scene->gameStep);
  UpdateCall(kTickInterceptMapStep, scene);
  UpdateCall(kTickSystemEffectsStep, scene, scene->baseStep);
  UpdateSceneEnvEffects(scene);
  UpdateCall(kTickUpdateEffectContinues, scene);
  UpdateCall(kTickUpdateSEContinues, scene);
  UpdateCall(kTickUpdateFireBullets, scene, scene->worldStep);
  UpdateCall(kTickUpdateDesperadoBattleZone, scene, scene->worldStep);
  UpdateCall(kTickStepEventAttackGauge, scene, scene->gameStep);
  UpdateCall(kTickScriptCallQueueRunNow, scene);
  UpdateCall(kTickGroupObjJobs, scene, scene->worldTimeScale);
  UpdateCall(kTickScreenFadeUpdate, scene, scene->baseStep);
  UpdateCall(kTickContextLevelEase, scene);
  UpdateOverlay(&scene->overlay, scene->gameStep);
}

void ShortTail(GameContext* context, GameScene* scene, int32_t lastTick) {
  (void)context;
  scene->itemObtainedMark = 0;
  UpdateCall(kTickSceneEnvStep, scene, 0.0f);
  StepCharsDuringMenu(scene);
  UpdateCall(kTickPendingObjectEventStep, scene);
  UpdateCall(kTickUpdateRipples, scene, scene->worldStep);
  UpdateCall(kTickContextActorStep, scene, scene->baseStep);
  UpdateCall(kTickEnemyGaugeListHide, scene);
  if (UpdateH().trace) UpdateH().trace("EnterStepPass");
  EnterScenePasses(scene, lastTick, true);
  UpdateCall(kTickSceneQueueStep, scene);
  UpdateCall(kTickItemIconStep, scene);
  UpdateCall(kTickScreenFadeUpdate, scene, scene->baseStep);
  UpdateCall(kTickVoiceSceneStep, scene, scene->baseStep);
  if ((scene->sceneState & 0x08u) && CheckAction(GetActionBindings(), 6, kCheckPressed)) scene->sceneState &= ~0x08u;
}

// Steps 9 to 16. Returns false when the frame ends after this tick.
bool Gameplay(GameContext* context, GameScene* scene, int32_t lastTick, bool* tailRan) {
  bool goOn = true;
  UpdateCall(kTickCharIconUpdate, scene, scene->gameStep);
  ArrangeTickStart(scene);
  if (scene->gameOverStage == 0 && SceneUpdateFlag(context, 506) == 0 && (context->sceneState & 0x202609u) == 0)
    UpdateCall(kTickFindInteractTarget, scene);
  Pinch(context, scene);
  if (scene->gameOverStage != 0) scene->playerRequestByte = 0;
  bool shortTail = false;
  if (scene->sceneState != 0 || scene->screenMode != 0 || (context->sceneState & 0x208u) != 0) {
    UpdateCall(kTickFallFadeStep, scene);
    UpdateCall(kTickSetInsightViewOff, scene);
    scene->fastForward = 0;
    shortTail = true;
  } else {
    if (scene->gameOverStage == 0) {
      bool save = false;
      {
        SysLockGuard guard(&context->objects->contextLock);
        if (SceneUpdateFlag(context, 547) && SceneUpdateFlag(context, 506) == 0 && !MainScriptRunning(context) && RingEmpty(context)) {
          scene->autosaveTimer = 80;
          SceneUpdateFlag(context, 547) = 0;
          SceneUpdateFlag(context, 548) = 1;
          save = true;
        }
      }
      if (save) UpdateCall(kTickSaveImageWrite, scene, 1.0f);
      if (scene->pendingItemEvent >= 0) {
        UpdateCall(kTickItemObtainEvent, scene, static_cast<float>(scene->pendingItemEvent));
        scene->pendingItemEvent = -1;
      }
      UpdateCall(kTickScriptWaitCheck, scene);
    }
    const bool namedWarp = SceneUpdateFlag(context, 506) == 101;
    if (!namedWarp) {
      UpdateCall(kTickCameraShakeStep, scene, scene->worldStep);
      UpdateCall(kTickEventAreasStep, scene, scene->worldStep);
      UpdateCall(kTickUpdateItemPalette, scene, scene->worldStep);
      CameraZoom(context, scene);
      UpdateCall(kTickCameraUpdate, scene, static_cast<float>(context->sceneState & 0x400004u));
      if (UpdateH().blendsChanged && UpdateH().blendsChanged(scene, 3)) {
        UpdateCall(kTickCameraApplyBlend, scene);
        UpdateCall(kTickSceneEnvApplyBlend, scene);
      }
    }
    // 12.
    UpdateCall(kTickAreaLightSetSelect, scene);
    UpdateCall(kTickCameraStickTurn, scene, scene->gameOverStage != 0 ? 0.0f : 1.0f);
    UpdateCall(kTickSceneEnvStep, scene, 1.0f);
    SettleCharMotions(scene);
    UpdateCall(kTickPlayerLightsStep, scene);
    UpdateCall(kTickFishingUpdate, scene);
    UpdateCall(kTickMenu9UpdateLayers, scene, scene->baseStep);
    UpdateCall(kTickVoiceSceneStep, scene, scene->baseStep);
    UpdateCall(kTickTickSceneVoices, scene, scene->baseStep);
    if (!(context->sceneState & 0x400u)) UpdateCall(kTickAmbientSystemEffect, scene);
    // 13.
    if (scene->interceptBattle) UpdateCall(kTickInterceptBattleChain, scene, scene->worldStep);
    if (Allows(context) && !(context->sceneState & 0x08u)) {
      UpdateCall(kTickActVoiceCueUpdate, scene);
      UpdateCall(kTickVoiceChatterUpdate, scene, scene->gameStep);
    }
    // 14.
    if (scene->gameOverStage != 0) {
      UpdateCall(kTickFallFadeStep, scene);
      UpdateCall(kTickSetInsightViewOff, scene);
      scene->fastForward = 0;
      UpdateCall(kTickGameOverStep, scene);
    } else {
      if (UpdateH().trace) UpdateH().trace("PlayerFieldTick");
      const int32_t field = PlayerFieldTick(context, scene);
      if (field & 2) goOn = false;
      if ((field & 1) || scene->sceneState != 0) shortTail = true;
      UpdateCall(kTickPlayerActionStep, scene, scene->gameStep);
      UpdateCall(kTickInsightStep, scene, scene->gameStep);
    }
    if (!shortTail) {
      // 15.
      UpdateCall(kTickPartyActionMarks, scene);
      if (UpdateH().trace) UpdateH().trace("MapJumpStep");
      if (!scene->returnToTitle && MapJumpStep(context, scene)) goOn = false;
    }
  }
  if (shortTail) ShortTail(context, scene, lastTick);
  else GameplayTail(context, scene, lastTick);
  CallRing(context, scene);
  *tailRan = true;
  return goOn;
}

void ActiveTail(GameContext* context, GameScene* scene, int32_t lastTick) {
  (void)context;
  UpdateCall(kTickUiTextureHolder, scene);
  if (lastTick && !scene->menuHandle) {
    UpdateCall(kTickAreaFactor, scene);
    UpdateCall(kTickEnemyGaugeListReset, scene);
    UpdateCall(kTickMapMarkerSlotsRefresh, scene);
  }
  UpdateCall(kTickUpdateFreeCursor, scene);
  UpdateCall(kTickSelectMenuUpdate, scene);
  UpdateCall(kTickDialogQueueStep, scene, scene->baseStep);
  UpdateCall(kTickPopupLayerStep, scene, scene->baseStep);
  UpdateCall(kTickTalkWindowUpdate, scene, scene->baseStep);
  UpdateCall(kTickButtonGuideStep, scene);
}

// The effect frame of the tick: it starts with the scene camera's matrices (a normal frame
// that resets the statistics and builds the draw list) or as a flush frame with all three off.
void EffectFrameBegin(GameContext* context, GameScene* scene, float frameTime, bool normal) {
  UpdateCall(kTickEffectUpdate, scene, frameTime);
  const uint8_t on = normal ? 1 : 0;
  EffectBridge::Update(context->effects, 0, frameTime, &scene->sceneCamera.view, &scene->sceneCamera.projection, on,
                       on, on);
}

void EffectFrameEnd(GameContext* context, GameScene* scene) {
  UpdateCall(kTickEffectSync, scene);
  EffectBridge::Sync(context->effects);
}

void AfterJobs(GameContext* context, GameScene* scene, bool active, bool tailRan) {
  if (tailRan) {
    UpdateCall(kTickVolumeObjectsStep, scene, scene->baseStep);
    UpdateCall(kTickDameDeShowStep, scene, scene->baseStep);
    UpdateCall(kTickSoundTick, scene);
    UpdateCall(kTickEnemyGaugeListShow, scene);
    UpdateCall(kTickPopupMessagesStep, scene, scene->baseStep);
    if (active) UpdateCall(kTickSceneBlendStep, scene, scene->gameStep);
    // The characters the blends move (kind 1), now that the jobs have run.
    UpdateCall(kTickUpdateSceneBlends, scene, 1.0f);
    UpdateCall(kTickBossSideStep, scene, active ? 1.0f : 0.0f);
    UpdateCall(kTickCameraSystemEffect, scene, scene->worldTimeScale);
    UpdateCall(kTickUpdateTargetSights, scene, scene->gameStep);
    UpdateCall(kTickMapGridStep, scene, scene->worldStep);
    UpdateCall(kTickBgmStateFlagsUpdate, scene);
    UpdateCall(kTickCameraFixReset, scene);
    UpdateCall(kTickUpdatePartyChrs, scene);
    UpdateCall(kTickStateDrivenUpdate, scene);
    UpdateBlurOverlay(context);
    UpdateCall(kTickUpdateMonsterRespawn, scene);
    UpdateCall(kTickBoostEffectTick, scene);
    TickFlagCountdowns(scene);
    UpdateCall(kTickCharLightsStep, scene);
    UpdateCall(kTickDofParamsStep, scene, scene->gameStep);
    UpdateCall(kTickGlareParamsStep, scene, scene->gameStep);
    UpdateCall(kTickAutosaveIndicatorStep, scene, scene->baseStep);
    EffectFrameBegin(context, scene, active ? 1.0f : 0.0f, true);
  }
  // The party stays wiped while the sequence runs: it starts once, not again on every tick.
  if (SceneUpdateFlag(context, 505) == 0 && scene->gameOverStage == 0 && UpdateH().partyWiped &&
      UpdateH().partyWiped(scene))
    UpdateCall(kTickStartGameOver, scene);
  UpdateCall(kTickMarkerProject, scene, active ? scene->gameStep : 0.0f);
  UpdateCall(kTickMarkerPurge, scene);
  UpdateCall(kTickMapLightsStep, scene, scene->worldStep);
  UpdateCall(kTickMapLightsAnimate, scene, scene->worldStep);
  UpdateCall(kTickAsyncLoadService, scene);
  UpdateCall(kTickJobGroupPoll, scene);
  if (tailRan) {
    EffectFrameEnd(context, scene);
    // Cues of group 0 queued during the frame (by its hooks, or its first cues' own) run now,
    // in at most five flush frames of no time.
    for (int32_t i = 0; i < 5 && EffectBridge::HasGroup0Cue(context->effects); ++i) {
      EffectFrameBegin(context, scene, 0.0f, false);
      EffectFrameEnd(context, scene);
    }
  }
  UpdateCall(kTickUpdateMoodFactors, scene);
}

}  // namespace

int32_t SceneUpdate(GameContext* context, int32_t lastTick, int32_t firstTick) {
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return 0;
  // 1.
  if (PlatformPause(scene)) return 1;
  // 2.
  scene->requestByte = 0;
  if ((scene->sceneState & ~0x10u) == 0) TimeScales(context, scene);
  UpdateCall(kTickPulseCycleStep, scene, scene->frameStep);
  UpdateCall(kTickRefreshMapObjectStates, scene);
  const bool active = (scene->sceneState & kActiveMask) == 0;
  // 3.
  if (active) {
    if (context->sceneState & 0x800u) {
      UpdateCall(kTickSetDisplayRequired, scene);
      if (!(context->sceneState & 0x1u)) context->sceneState &= ~0x800u;
    }
    if (!firstTick) {
      if (UpdateH().trace) UpdateH().trace("RunEventScripts");
      RunEventScripts(context, 0, 1, scene->baseStep);
    }
  }
  // The portraits and panels the scripts just set up move on, and a screenshot portrait takes
  // the picture of the frame drawn last.
  if (PortraitSet* portraits = context->portraits.get()) {
    PortraitUpdate(context, portraits, scene->baseStep);
    PortraitCaptureScreens(context->kernel, portraits);
  }
  KomaUpdate(&scene->komas, scene->baseStep);
  // 4. Input entries 6500-6511 are the input area's; nothing of them is kept here.
  // 5.
  if (active) {
    if (scene->save.money > static_cast<uint32_t>(kMoneyMax)) scene->save.money = kMoneyMax;
    UpdateCall(kTickUpdateMoneyRecord, scene);
    if (scene->autosaveTimer > 0) --scene->autosaveTimer;
    UpdateCall(kTickSceneBannerStep, scene, scene->gameStep);
    UpdateCall(kTickEnvBlendStep, scene, scene->worldStep);
  }
  // A scene without a game (the title's settings) has no leader: only its menu runs.
  if (!context->objects->leader) {
    if (scene->menuHandle && !SceneUpdateFlag(context, 508)) MenuBranch(context, scene, active, lastTick);
    return 0;
  }
  // 6.
  LeaderTimers(context, scene, active);
  // 7.
  const bool talk = UpdateH().talkShown && UpdateH().talkShown(scene);
  if (talk) {
    scene->sceneState |= 0x1u;
    scene->itemObtainedMark = 0;
  } else {
    scene->sceneState &= ~0x1u;
  }
  UpdateCall(kTickUpdateTalkingFlags, scene);
  if (active && !(context->sceneState & 0x08u) && (scene->sceneState & 0x10u)) {
    scene->fastForward = 0;
    if (scene->interceptBattle) UpdateCall(kTickInterceptBattleTick, scene, scene->gameStep);
    else scene->sceneState &= ~0x10u;
  }
  // 8.
  bool goOn = true;
  bool tailRan = false;
  bool activeTail = active;
  if (SceneUpdateFlag(context, 508)) {
    scene->playerRequestByte = 0;
  } else if (scene->menuHandle) {
    goOn = MenuBranch(context, scene, active, lastTick);
  } else if (SceneUpdateFlag(context, 544) == 1) {
    scene->fastForward = 0;
    UpdateCall(kTickFallFadeStep, scene);
    // The view's step learns whether the stop bits were set as this update began (1) or not (0).
    const bool stopped = !active;
    UpdateCall(kTickMapOverlayUpdate, scene, stopped ? 1.0f : 0.0f);
  } else {
    goOn = Gameplay(context, scene, lastTick, &tailRan);
  }
  // 17.
  if (activeTail) ActiveTail(context, scene, lastTick);
  // The lock-on target, the goals and the mission caption, before the sound follows the camera.
  UpdateCall(kTickUpdateLockTarget, scene);
  UpdateCall(kTickDropStaleGoals, scene);
  UpdateCall(kTickUpdateMissionCaption, scene);
  // 18.
  if (SceneUpdateFlag(context, 544) != 1) {
    UpdateCall(kTickSetSoundListener, scene);
    UpdateCall(kTickUpdateEnvSE, scene);
  }
  if (active) UpdateCall(kTickDynamicLightsStep, scene, scene->baseStep);
  if (UpdateH().trace) UpdateH().trace("WaitPasses");
  WaitScenePasses(scene);
  // 19.
  AfterJobs(context, scene, active, tailRan);
  return goOn ? 1 : 0;
}
