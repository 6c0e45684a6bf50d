#include "game/scene_tick_hooks.h"

namespace {
const char* const kTickStepNames[] = {
    "VoiceChatterReleaseStep", "StatusTickStep", "PulseCycleStep", "RefreshMapObjectStates",
    "SetDisplayRequired", "UpdateMoneyRecord", "SceneBannerStep", "EnvBlendStep",
    "SmoothSceneLight", "RecentItemsStep", "ScreenTweenAStep", "ScreenTweenBStep",
    "CopyViewRotation", "UpdateTalkingFlags", "InterceptBattleTick", "EndInterceptBattle",
    "FallFadeStep", "ScreenFadeUpdate", "MapOverlayUpdate", "CharIconUpdate", "FindInteractTarget",
    "SetInsightViewOff", "SaveImageWrite", "ItemObtainEvent", "ScriptWaitCheck", "CameraShakeStep",
    "EventAreasStep", "UpdateItemPalette", "CameraZoom", "CameraUpdate", "CameraApplyBlend",
    "SceneEnvApplyBlend", "AreaLightSetSelect", "CameraStickTurn", "SceneEnvStep",
    "PlayerLightsStep", "FishingUpdate", "Menu9UpdateLayers", "VoiceSceneStep", "TickSceneVoices",
    "AmbientSystemEffect", "InterceptBattleChain", "ActVoiceCueUpdate", "VoiceChatterUpdate",
    "GameOverStep", "PlayerActionStep", "InsightStep", "PartyActionMarks", "SceneEntryListStep",
    "GlobalTransitionStep", "UpdateAmbientParticles", "UpdateFieldMapFrame",
    "UpdatePlacedObjectCells", "SceneQueueStep", "ItemIconStep", "ContextCounterStep",
    "CheckEventAreas", "EVAtariStep", "PendingObjectEventStep", "UpdateRipples", "ContextActorStep",
    "NearObjectsStep", "NoticeUpdate", "UpdateOmbrixGauge", "SceneLightStep", "InterceptMapStep", "SystemEffectsStep",
    "UpdateEffectContinues", "UpdateSEContinues", "UpdateFireBullets", "UpdateDesperadoBattleZone",
    "StepEventAttackGauge", "ScriptCallQueueRunNow", "GroupObjJobs", "ContextLevelEase",
    "EnemyGaugeListHide", "TalkWindowCloseAll", "PrepareEventCall",
    "PadVibrationSceneStep", "SceneIdleHook", "UiTextureHolder", "AreaFactor",
    "EnemyGaugeListReset", "MapMarkerSlotsRefresh", "UpdateFreeCursor", "SelectMenuUpdate",
    "DialogQueueStep", "PopupLayerStep", "TalkWindowUpdate", "ButtonGuideStep", "SetSoundListener",
    "UpdateEnvSE", "DynamicLightsStep", "VolumeObjectsStep", "DameDeShowStep", "SoundTick",
    "EnemyGaugeListShow", "PopupMessagesStep", "SceneBlendStep", "UpdateSceneBlends",
    "BossSideStep", "CameraSystemEffect", "UpdateTargetSights", "MapGridStep",
    "BgmStateFlagsUpdate", "CameraFixReset", "UpdatePartyChrs", "CharLightsStep", "DofParamsStep",
    "GlareParamsStep", "AutosaveIndicatorStep", "EffectUpdate", "StartGameOver", "MarkerProject",
    "MarkerPurge", "MapLightsStep", "MapLightsAnimate", "AsyncLoadService", "JobGroupPoll",
    "EffectSync", "UpdateMoodFactors", "ObjectMarksReset", "TextureFrameBegin", "ReleaseMainScript",
    "StopScriptThreads", "ScriptCallQueueReset", "ReleaseSceneResources", "LoadTitleAssets",
    "ApplyLights", "ReadCamera", "EventSkipRun", "ApplyControlChr", "MapModelsUpdate",
    "UpdateSIObjects", "ScriptCallQueueProcess", "FootstepCooldown",
    "StateDrivenUpdate", "UpdateLockTarget", "DropStaleGoals", "UpdateMissionCaption", "UpdateMonsterRespawn",
    "BoostEffectTick",
};
static_assert(sizeof kTickStepNames / sizeof kTickStepNames[0] == kSceneTickStepCount, "one name per step");
}  // namespace

const char* SceneTickStepName(SceneTickStep step) { return kTickStepNames[step]; }

void SceneTickCall(SceneTickStep step, GameScene* scene, float value) {
  const SceneTickHooks& hooks = GetSceneTickHooks();
  if (hooks.trace) hooks.trace(kTickStepNames[step]);
  if (hooks.steps[step]) hooks.steps[step](scene, value);
}
