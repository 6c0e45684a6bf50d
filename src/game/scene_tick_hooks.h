// What the scene tick (SceneUpdate), the scene frame step (SceneMenuUpdate) and the scene
// requests (SceneRequestProcess) call in areas that come after the game area: camera, effects,
// sound, HUD, menus, fishing, wave defence, field objects, map passes, the player. Each later
// area fills its entries when it starts. A step entry that is empty does nothing; a query that
// is empty answers the empty value. Every step reports its name to `trace` before it runs,
// filled or not, so a test sees each branch of the tick as a call trace.
#pragma once
#include <cstdint>

// Scene menu types run 1-17; 0 is no menu.
inline constexpr int32_t kSceneMenuTypeCount = 18;

struct GameContext;
struct GameScene;

// The plain steps: each called with the scene and one step length (or 0 where none applies).
enum SceneTickStep : int32_t {
  // Pause, tick start, scripts.
  kTickVoiceChatterReleaseStep,
  kTickStatusTickStep,            // the time scales: baseStep, gameStep, worldStep, worldTimeScale
  kTickPulseCycleStep,
  kTickRefreshMapObjectStates,
  kTickSetDisplayRequired,
  // Money and timers.
  kTickUpdateMoneyRecord,
  kTickSceneBannerStep,
  kTickEnvBlendStep,
  // Leader timers.
  kTickSmoothSceneLight,
  kTickRecentItemsStep,
  kTickScreenTweenAStep,
  kTickScreenTweenBStep,
  kTickCopyViewRotation,
  // Talk bit and wave defence.
  kTickUpdateTalkingFlags,
  kTickInterceptBattleTick,
  kTickEndInterceptBattle,
  // Branch.
  kTickFallFadeStep,
  kTickScreenFadeUpdate,
  kTickMapOverlayUpdate,
  // Gameplay branch.
  kTickCharIconUpdate,
  kTickFindInteractTarget,
  kTickSetInsightViewOff,
  kTickSaveImageWrite,            // the autosave
  kTickItemObtainEvent,
  kTickScriptWaitCheck,
  kTickCameraShakeStep,
  kTickEventAreasStep,
  kTickUpdateItemPalette,
  kTickCameraZoom,
  kTickCameraUpdate,
  kTickCameraApplyBlend,
  kTickSceneEnvApplyBlend,
  kTickAreaLightSetSelect,
  kTickCameraStickTurn,
  kTickSceneEnvStep,
  kTickPlayerLightsStep,
  kTickFishingUpdate,
  kTickMenu9UpdateLayers,
  kTickVoiceSceneStep,
  kTickTickSceneVoices,
  kTickAmbientSystemEffect,
  kTickInterceptBattleChain,
  kTickActVoiceCueUpdate,
  kTickVoiceChatterUpdate,
  kTickGameOverStep,
  kTickPlayerActionStep,
  kTickInsightStep,
  kTickPartyActionMarks,
  // Gameplay tail.
  kTickSceneEntryListStep,
  kTickGlobalTransitionStep,
  kTickUpdateAmbientParticles,
  kTickUpdateFieldMapFrame,
  kTickUpdatePlacedObjectCells,
  kTickSceneQueueStep,
  kTickItemIconStep,
  kTickContextCounterStep,
  kTickCheckEventAreas,
  kTickEVAtariStep,
  kTickPendingObjectEventStep,
  kTickUpdateRipples,
  kTickContextActorStep,
  kTickNearObjectsStep,
  kTickNoticeUpdate,
  kTickUpdateOmbrixGauge,       // the percent gauge: fade, moon-phase effects, animation (unscaled step)
  kTickSceneLightStep,
  kTickInterceptMapStep,
  kTickSystemEffectsStep,
  kTickUpdateEffectContinues,
  kTickUpdateSEContinues,
  kTickUpdateFireBullets,
  kTickUpdateDesperadoBattleZone,
  kTickStepEventAttackGauge,
  kTickScriptCallQueueRunNow,
  kTickGroupObjJobs,
  kTickContextLevelEase,
  // Short tail.
  kTickEnemyGaugeListHide,
  // Call ring.
  kTickTalkWindowCloseAll,
  kTickPrepareEventCall,
  kTickPadVibrationSceneStep,
  kTickSceneIdleHook,
  // Active tail.
  kTickUiTextureHolder,
  kTickAreaFactor,
  kTickEnemyGaugeListReset,
  kTickMapMarkerSlotsRefresh,
  kTickUpdateFreeCursor,
  kTickSelectMenuUpdate,
  kTickDialogQueueStep,
  kTickPopupLayerStep,
  kTickTalkWindowUpdate,
  kTickButtonGuideStep,
  // Sound listener, jobs.
  kTickSetSoundListener,
  kTickUpdateEnvSE,
  kTickDynamicLightsStep,
  // After the jobs.
  kTickVolumeObjectsStep,
  kTickDameDeShowStep,
  kTickSoundTick,
  kTickEnemyGaugeListShow,
  kTickPopupMessagesStep,
  kTickSceneBlendStep,
  kTickUpdateSceneBlends,
  kTickBossSideStep,
  kTickCameraSystemEffect,
  kTickUpdateTargetSights,
  kTickMapGridStep,
  kTickBgmStateFlagsUpdate,
  kTickCameraFixReset,
  kTickUpdatePartyChrs,
  kTickCharLightsStep,
  kTickDofParamsStep,
  kTickGlareParamsStep,
  kTickAutosaveIndicatorStep,
  kTickEffectUpdate,              // traced before the scene calls EffectBridge::Update
  kTickStartGameOver,
  kTickMarkerProject,
  kTickMarkerPurge,
  kTickMapLightsStep,
  kTickMapLightsAnimate,
  kTickAsyncLoadService,
  kTickJobGroupPoll,
  kTickEffectSync,                // traced before the scene calls EffectBridge::Sync
  kTickUpdateMoodFactors,
  // The frame step.
  kFrameObjectMarksReset,
  kFrameTextureFrameBegin,
  kFrameReleaseMainScript,
  kFrameStopScriptThreads,
  kFrameScriptCallQueueReset,
  kFrameReleaseSceneResources,
  kFrameLoadTitleAssets,
  kFrameApplyLights,
  kFrameReadCamera,
  kFrameEventSkipRun,
  kFrameApplyControlChr,
  kFrameMapModelsUpdate,
  kFrameUpdateSIObjects,
  kFrameScriptCallQueueProcess,
  // Leader timers: the motion footstep record's cooldown, one per tick.
  kTickFootstepCooldown,
  // After the party check: the state-driven machines and their rules.
  kTickStateDrivenUpdate,
  // Before the sound listener: the lock-on target, the goal slots, the mission caption.
  kTickUpdateLockTarget,
  kTickDropStaleGoals,
  kTickUpdateMissionCaption,
  // After the state-driven update: the monster respawn counters and the boost effects.
  kTickUpdateMonsterRespawn,
  kTickBoostEffectTick,
  kSceneTickStepCount
};

const char* SceneTickStepName(SceneTickStep step);

struct SceneTickHooks {
  void (*steps[kSceneTickStepCount])(GameScene* scene, float step) = {};
  void (*trace)(const char* name) = nullptr;

  // Pause: -1 the platform service is missing, 0 none, 1 a pause is reported.
  int32_t (*pauseState)() = nullptr;
  // The leader's HP and maximum HP; false without a leader.
  bool (*leaderHp)(GameScene* scene, float* hp, float* maxHp) = nullptr;
  // The leader's stance word (-1 when the leader is not a playable character).
  int32_t (*leaderStance)(GameScene* scene) = nullptr;
  // 0, 1 or 2.
  int32_t (*controlMode)() = nullptr;
  // The shown byte of the second talk window.
  bool (*talkShown)(GameScene* scene) = nullptr;
  // Whether the scene blends changed with this mode.
  bool (*blendsChanged)(GameScene* scene, int32_t mode) = nullptr;
  // One step of the open scene menu, by its type (1-17): true when it reports finished. Each
  // menu's area fills the entries of its own types.
  bool (*menuSteps[kSceneMenuTypeCount])(GameScene* scene, int32_t type, int32_t lastTick, float step) = {};
  // The finished map menu's chosen action.
  int32_t (*mapMenuAction)(GameScene* scene) = nullptr;
  // The close code of the camp screen's ring entry, -1 while it is still valid.
  int32_t (*campCloseCode)(GameScene* scene) = nullptr;
  bool (*partyWiped)(GameScene* scene) = nullptr;
  // The frame step: the camera jumped since the last frame.
  bool (*cameraJumped)(GameScene* scene) = nullptr;
};

SceneTickHooks& GetSceneTickHooks();
// Reports and runs one step.
void SceneTickCall(SceneTickStep step, GameScene* scene, float value = 0.0f);
