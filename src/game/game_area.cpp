#include "game/game_area.h"

#include <new>

#include "game/dof_glare.h"
#include "game/game_context.h"
#include "game/save_memory.h"
#include "game/scene_start.h"
#include "game/title_screen.h"
#include "libmisc/run_trace.h"

namespace {
GameArea g_area;
}  // namespace

GameArea& GetGameArea() { return g_area; }

void ResetGameArea() {
  // Pools left by a test go with the record; the exit registration stays (it is per process).
  g_area.contextHooks = ContextHooks{};
  ReleasePool();
  ReleaseExitPools();
  const uint8_t registered = g_area.exitPoolsRegistered;
  g_area.~GameArea();
  new (&g_area) GameArea();
  g_area.exitPoolsRegistered = registered;
}

// The accessors the members' own headers declare, so that their users need not include the record.
SaveImageHooks& GetSaveImageHooks() { return g_area.saveImageHooks; }
GameTimeState& GetGameTimeState() { return g_area.gameTime; }
SceneRequestHooks& GetSceneRequestHooks() { return g_area.requestHooks; }
SceneRequestState& GetSceneRequestState() { return g_area.requestState; }
VibrationHooks& GetVibrationHooks() { return g_area.vibrationHooks; }
VibrationRecord*& BoundVibration() { return g_area.vibration; }
ObjectHooks& GetObjectHooks() { return g_area.objectHooks; }
LoadingScreenHooks& GetLoadingScreenHooks() { return g_area.loadingHooks; }
NoticeHooks& GetNoticeHooks() { return g_area.noticeHooks; }
CharIconHooks& GetCharIconHooks() { return g_area.charIconHooks; }
ModelDrawHookState& GetModelDrawHookState() { return g_area.modelDrawHooks; }
StopFlagHooks& GetStopFlagHooks() { return g_area.stopFlags; }
BalanceRowLookup& BalanceRowHook() { return g_area.balanceRow; }
bool (*&FishingActiveHook())() { return g_area.fishingActive; }
SceneRenderSize& GetSceneRenderSize() { return g_area.sceneRenderSize; }
float (*&CameraDistanceHook())() { return g_area.cameraDistance; }
uint8_t& AutoNewGame() { return g_area.autoNewGame; }
GameContext*& SceneContext() { return g_area.sceneContext; }
uint8_t* SaveMemorySetUp() { return g_area.saveMemorySetUp; }
uint8_t* SaveMemoryHeld() { return g_area.saveMemoryHeld; }
CurrentMapHooks& GetCurrentMapHooks() { return g_area.currentMapHooks; }
DialogServices& GetDialogServices() { return g_area.dialogs; }
MapServices& GetMapServices() { return g_area.mapServices; }
SceneHooks& GetSceneHooks() { return g_area.sceneHooks; }
RecordSources& GetRecordSources() { return g_area.recordSources; }
SceneTickHooks& GetSceneTickHooks() { return g_area.tickHooks; }
PortraitHooks& GetPortraitHooks() { return g_area.portraitHooks; }
FieldControlHooks& GetFieldControlHooks() { return g_area.fieldHooks; }
GameOverHooks& GetGameOverHooks() { return g_area.gameOverHooks; }
MapRangeTable& GetMapRangeTable() { return g_area.mapRange; }
SubAreaTable& GetSubAreaTable() { return g_area.subAreas; }
SealRegionData& GetSealRegionData() { return g_area.sealRegions; }
MapTable& GetMapTable(MapTableKind kind) { return g_area.mapTables.tables[static_cast<int32_t>(kind)]; }
SaveService& GetSaveService() { return g_area.saveService; }
SaveList& GetSaveList() { return g_area.saveList; }
bool SaveMenuOpen() { return g_area.saveMenuOpen != 0; }
void SetSaveMenuOpen(bool open) {
  if (g_area.saveMenuOpen != (open ? 1 : 0)) RUN_TRACE_EVENT("menu %s save", open ? "open" : "close");
  g_area.saveMenuOpen = open ? 1 : 0;
}
SceneServiceHooks& GetSceneServiceHooks() { return g_area.serviceHooks; }
int32_t& NextAutosaveSlot() { return g_area.nextAutosave; }
