#include "game/scene_hooks.h"

namespace {
const char* const kNames[] = {
    "DropPreviousObjects", "CameraSetup", "ScriptQueueCreate", "EnemyGaugeReset", "RunEventScripts",
    "ApplySystemDataFlags", "LoadPartyEffectFiles", "FieldObjectsReset", "SyncLeaderChr", "ResetIntercept",
    "FishingEnd", "ReleaseDamageShows", "EmptyFieldObjectPools", "ShutdownSharedPools",
    "UiTextureHolderRelease", "StopScriptThreads", "PortraitRelease", "StopAllSounds", "VoiceChatterRelease",
    "ReleaseSceneEffectFiles", "ReleaseNonPartyObjects", "ReleaseEvAtari", "CameraReset", "SweepStatusRecords",
    "ReleaseEventScript", "UnmountPacks", "ReleaseScripts", "ScriptQueueDestroy", "ActVoiceCueClearAll",
    "CloseUiLayers", "ReleaseAllArrangeObjects", "ReleaseEffectOwners", "ReleaseKeyAnimes",
    "RemovePlacedObjects", "ReleaseMemberEffects", "MarkerClearAll",
};
static_assert(sizeof kNames / sizeof kNames[0] == kSceneServiceCount, "one name per service");
}  // namespace

const char* SceneServiceName(SceneService service) { return kNames[service]; }

void SceneServiceCall(SceneService service, GameScene* scene) {
  const SceneHooks& hooks = GetSceneHooks();
  if (hooks.trace) hooks.trace(kNames[service]);
  if (hooks.services[service]) hooks.services[service](scene);
}
