#include "game/game_context.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/effect_api.h"
#include "game/game_area.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/save_memory.h"
#include "hal/file.h"
#include "hal/pad.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/platform_interface.h"
#include "platform/system_service.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "table/motion_pool.h"

const char* const kBannerLines[3] = {
    "//----------------------------------------------//",
    "//                                              //",
    "// VelmarchCoreSystem Init                      //",
};


void GameContextCreate(GameContext* context) {
  context->frameRateMode = 2;
  for (int32_t& a : context->achievements) a = -1;
  context->musicTimer = 99999999;
  context->currentMusic = context->previousMusic = -1;
  for (int32_t& v : context->volumes) v = 9;
  context->autosaveSlot = 250;
  ResetPadBindings(context->padBindings, context->padState);
  SetGamePadBindings(&context->padBindings);
  context->fade.kernel = context->kernel;
  context->fade.texture = -1;
  BindScreenFade(&context->fade);
  // The placeholder scene until a title scene installs its own.
  if (context->sceneSlots) {
    for (int32_t i = 0; i < kSceneSlotCount; ++i) context->sceneSlots[i] = ScenePhaseSlot{nullptr, 0};
    context->sceneSlots[1] = ScenePhaseSlot{PlaceholderSceneDraw, 0};
  }
}

void GameContextInit(GameContext* context) {
  InitPadVibration(context, &context->vibration);
  // The battle UI picture the markers are cut from is not loaded here yet: they draw nothing.
  MarkerInit(-1);
  ResetPadBindings(context->padBindings, context->padState);
  // The fade quad samples the plain white texture, which exists once the kernel has started.
  InitScreenFade(&context->fade, context->kernel, context->kernel ? context->kernel->whiteTexture : -1);
  BindScreenFade(&context->fade);
  // The title tells which store clients run.
  SetPlatformWindowTitle(GetPlatformInterface());
  LoadGameTables(context);
  ObjectSetServices objectSets{};
  objectSets.owner = context;
  objectSets.textures = context->textures;
  objectSets.dataRoot = GetPathState()->rootFolder;
  MotionPoolCreate(&context->motionScripts);
  objectSets.motScrPool = &context->motionScripts;
  ObjectSetTableInit(&context->objectSets, objectSets);
  SelectMenuInit(&context->selectMenu);
  CVisualNameInit(&context->visualName);
  // The effect workers run from here until GameContextDestroy joins them.
  context->effects = EffectBridge::Create();
  EffectBridge::Init(context->effects, context->kernel, context->textures);
  LoadModelTables(context);
}

void LoadModelTables(GameContext* context) {
  const char* root = GetPathState()->rootFolder;
  ScrOperatorBase* scripts = context->objectSets.scriptText;
  context->iconModels = static_cast<IconModelTable*>(MemCalloc(1, sizeof(IconModelTable)));
  if (context->iconModels) LoadIconModels(context->iconModels, root, "text/3dicon.tbl");
  LoadPcTable(&context->pcTable, root, &context->motionScripts, &context->objectSets);
  LoadMixItemTable(&context->mixItems, scripts);
  LoadShopTable(&context->shops, root);
  LoadMapNameTable(&context->mapNames, scripts);
  LoadItemPointTable(&context->itemPoints, scripts);
  LoadMap3dConTable(&context->map3dObjects, scripts, root);
  LoadInvTable(&context->inventory, scripts);
  LoadLensFlareTable(&context->lensFlares, context->textures, root);
}

void FreeModelTables(GameContext* context) {
  if (context->iconModels) FreeIconModels(context->iconModels);
  MemFree(context->iconModels);
  context->iconModels = nullptr;
  FreeShopTable(&context->shops);
  FreeMixItemTable(&context->mixItems);
  FreeMapNameTable(&context->mapNames);
  FreeItemPointTable(&context->itemPoints);
  FreeMap3dConTable(&context->map3dObjects);
  FreeInvTable(&context->inventory);
  FreeLensFlareTable(&context->lensFlares, context->textures);
}

void LoadGameTables(GameContext* context) {
  const char* root = GetPathState()->rootFolder;
  DlcRegistryInit(&context->dlc, root, nullptr, nullptr, nullptr);
  SetContentFolder(context->dlc.packRoot);
  SystemDataStateInit(&context->systemData);
  SaveDataMemoryRequest systemSlot;
  systemSlot.size = kSystemDataSize;
  SaveDataMemoryInit(systemSlot);
  LoadSystemData(&context->systemData, SaveDataMemoryStore(), GetSystemServiceCore() ? 0 : kNoSystemService,
                 [](void* user) { RebuildPadBindings(static_cast<GameContext*>(user)); }, context);
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", root, "text/equip.tbl");
  ReadEquipTable(nullptr, root, path, &context->equip, false);
  LoadSceneVoiceTable(&context->sceneVoices, root);
  LoadSeInfoTable(&context->seInfo, root);
  LoadSetupTables(context);
  // The context has no script-text manager yet: the item table's symbols read as numbers.
  LoadItemTable(&context->items, nullptr);
}

void FreeGameTables(GameContext* context) {
  DlcRegistryFree(&context->dlc);
  EquipTableFree(&context->equip);
  SkillTableFree(&context->skills);
  SceneVoiceTableFree(&context->sceneVoices);
  SeInfoTableFree(&context->seInfo);
  FreeSetupTables(context);
  FreeItemTable(&context->items);
}

void GameContextDestroy(GameContext* context) {
  FreeModelTables(context);
  ObjectSetTableDestroy(&context->objectSets);
  if (context->effects) {
    EffectBridge::Shutdown(context->effects);
    EffectBridge::Destroy(context->effects);
    context->effects = nullptr;
  }
  MotionPoolDestroy(&context->motionScripts);
  FreeGameTables(context);
  SelectMenuClear(&context->selectMenu);
  // A context that never ran its initialisation holds no picture (its slot reads 0).
  if (context->visualName.active) CVisualNameRelease(&context->visualName);
  MarkerShutdown();
  if (GetGameArea().vibration == &context->vibration) {
    StopAllVibration(0.0f);
    DestroyPadVibration();
  }
  if (BoundScreenFade() == &context->fade) BindScreenFade(nullptr);
  if (GetGamePadBindings() == &context->padBindings) SetGamePadBindings(nullptr);
  if (context->sceneSlots)
    for (int32_t i = 0; i < kSceneSlotCount; ++i) context->sceneSlots[i] = ScenePhaseSlot{nullptr, 0};
}

void LoadSetupTables(GameContext* context) {
  MapServices& services = GetMapServices();
  if (context->scene) services.flags = context->scene->flags;
  services.textures = context->textures;
  StaticLoadMapMenuTable();
  StaticLoadMapOpenTable();
  StaticLoadWarpTable();
  LoadMapRangeTable();
  StaticLoadCoopEventTable();
  StaticLoadEventMarkerTable();
  StaticLoadMissionTextTable();
  StaticLoadAreaInfoTable();
  LoadSubAreaInfoTable();
  LoadSealRegionData();
  StaticLoadMapDataSetTable();
  context->timeAttack.context = context;
  LoadTimeAttackTable(&context->timeAttack);
  TipsTableInit(&context->tips, context);
  if (!LoadTipsTable(&context->tips)) FreeTipsTable(&context->tips);
}

void FreeSetupTables(GameContext* context) {
  for (MapTableKind kind : {MapTableKind::kMenu, MapTableKind::kOpen, MapTableKind::kWarp, MapTableKind::kCoop,
                            MapTableKind::kEventMarker, MapTableKind::kMission, MapTableKind::kAreaInfo,
                            MapTableKind::kDataSet})
    ReleaseMapTable(kind);
  ReleaseMapRangeTable();
  ReleaseSubAreaInfoTable();
  FreeSealRegionData();
  FreeTimeAttackTable(&context->timeAttack);
  FreeTipsTable(&context->tips);
  MapServices& services = GetMapServices();
  if (context->scene && services.flags == context->scene->flags) services.flags = nullptr;
  if (services.textures == context->textures) services.textures = nullptr;
}

void RunAfterLoadList(GameContext*) {}

void BeginLoadingScreen(GameContext* context, int32_t) { context->loadingUp = 1; }
void EndLoadingScreen(GameContext* context) { context->loadingUp = 0; }

void BuildButtonGlyphTable(GameContext* context, int32_t* out) {
  for (int32_t i = 0; i < kButtonGlyphCount; ++i) {
    int32_t code = i < 32 ? i : -1;
    if (context && i < 32) {
      const int32_t target = context->padBindings.rows[0][i];
      if (target >= 0 && target < 32) code = target;
    }
    out[i] = code;
  }
}

void RebuildPadBindings(GameContext* context) { ResetPadBindings(context->padBindings, context->padState); }

bool QueueAchievement(GameContext* context, int32_t n) {
  if (n < 0 || n >= kAchievementsKnown) return false;
  for (int32_t& entry : context->achievements) {
    if (entry == n) return true;
    if (entry == -1) {
      entry = n;
      return true;
    }
  }
  return false;
}

void GameTimeTick(GameContext*, int32_t, int32_t) {}

void ProcessAsyncTextureRequests(GameContext*) {}

void RunFrameJobList(FrameJobList* list) {
  list->runs++;
  list->counter = list->counter >= 0x3FFFFFFE ? 0 : list->counter + 1;
}

int32_t& NextAutosaveSlot() { return GetGameArea().nextAutosave; }

int32_t PlaceholderSceneDraw(GameContext* self, int32_t, int32_t) {
  if (!self->font || !self->kernel) return 0;
  // A black screen, alpha-blended point-sampled glyphs.
  SetState(self->kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  SetState(self->kernel, kStateBlend, 0, 0);
  SetState(self->kernel, kStateFilter, 0, 0);
  SetState(self->kernel, kStateAddressing, 2, 0);
  float y = kBannerY;
  for (const char* line : kBannerLines) {
    DrawFontText(self->font, kBannerX, y, line, 0xFFFFFF, 0, 1.0f, kBannerSize, 1.0f, 0.0f, nullptr);
    y += kBannerLineStep;
  }
  char frame[32];
  std::snprintf(frame, sizeof frame, "frame %d", self->kernel->frame.endFrameCount);
  DrawFontText(self->font, kBannerX, y + kBannerLineStep, frame, 0xFFFFFF, 0, 1.0f, kBannerSize, 1.0f, 0.0f, nullptr);
  return 0;
}
