#include "game/game_context.h"
#include "game/game_area.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "effect/effect_api.h"
#include "game/attack_marker.h"
#include "game/env_se.h"
#include "game/side_modes.h"
#include "game/sound_tables.h"
#include "game/chatter_faces.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/game_time.h"
#include "table/item_table.h"
#include "table/text_tables.h"
#include "game/loading_screen.h"
#include "game/map_regions.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/model_draw_hooks.h"
#include "game/name_plate.h"
#include "game/object_refs.h"
#include "game/opening_movie.h"
#include "game/event_commands.h"
#include "game/pad_vibration.h"
#include "game/posted_events.h"
#include "game/member_records.h"
#include "game/save_image.h"
#include "game/save_files.h"
#include "game/save_memory.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_start.h"
#include "game/select_menu.h"
#include "game/time_attack.h"
#include "game/tips.h"
#include "game/title_screen.h"
#include "hal/file.h"
#include "hal/pad.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/owned_define.h"
#include "game/bgm_player.h"
#include "libmisc/paths.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "platform/platform_interface.h"
#include "platform/system_service.h"
#include "sound/sound_front_end.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "script/script_area.h"
#include "script/script_install.h"
#include "script/script_machine.h"
#include "table/calc_text.h"
#include "table/content_packs.h"
#include "table/item_tables.h"
#include "table/minimap_table.h"
#include "table/free_cursor.h"
#include "table/model_tables.h"
#include "table/motion_pool.h"
#include "table/object_set.h"
#include "table/scene_voice.h"
#include "table/script_text.h"
#include "table/skill_equip.h"
#include "table/status_table.h"
#include "table/npc_param_table.h"
#include "table/lod_radius.h"
#include "table/system_data.h"
#include "table/voice_names.h"
#include "game/portraits.h"

// The context's owned records: made with it, freed with it.
template class Owned<VibrationRecord>;
template class Owned<SoundFrontEnd>;
template class Owned<EnvSEManager>;
template class Owned<PostedEventQueue>;
template class Owned<ItemTable>;
template class Owned<PadBindings>;
template class Owned<EquipTable>;
template class Owned<SkillTable>;
template class Owned<DlcRegistry>;
template class Owned<SystemDataState>;
template class Owned<SceneVoiceTable>;
template class Owned<SeInfoTable>;
template class Owned<TipsTable>;
template class Owned<TextTables>;
template class Owned<TimeAttackTable>;
template class Owned<ObjectSetTable>;
template class Owned<SelectMenu>;
template class Owned<CVisualName>;
template class Owned<PortraitSet>;
template class Owned<PcTable>;
template class Owned<Shop2Table>;
template class Owned<MixItemTable>;
template class Owned<MapNameTable>;
template class Owned<ItemPointTable>;
template class Owned<Map3dConTable>;
template class Owned<InvTable>;
template class Owned<LensFlareTable>;
template class Owned<CLib2JobMgr>;
template class Owned<PartyTables>;
template class Owned<ObjectChannel>;
template class Owned<LoadingScreenState>;
template class Owned<ContextSaveState>;
template class Owned<ChatterFaceTable>;
template class Owned<StatusTable>;
template class Owned<NpcParamTable>;
template class Owned<LodRadiusTable>;
template class Owned<MinimapTable>;
template class Owned<FreeCursorTable>;
template class Owned<VoiceNameTable>;
template class Owned<BgmPlayer>;
template class Owned<BgmStateMachine>;

const char* const kBannerLines[3] = {
    "//----------------------------------------------//",
    "//                                              //",
    "// VelmarchCoreSystem Init                      //",
};


void GameContextCreate(GameContext* context) {
  ContextStep("create", 1);
  context->frameRateMode = 2;
  for (int32_t& v : context->volumes) v = 9;
  context->autosaveSlot = 250;
  // Deferred scene requests reach this context through the release pass.
  SetSceneRequestContext(context);
  if (AtodeRecord* record = GetAtodeRecord()) record->handler = SceneRequestHandler;
  ContextStep("create", 2);
  ResetPadBindings(*context->padBindings, context->padState);
  SetGamePadBindings(context->padBindings.get());
  ContextStep("create", 3);
  ContextStep("create", 4);
  ContextStep("create", 5);
  context->scene = nullptr;
  context->fade.kernel = context->kernel;
  context->fade.texture = -1;
  BindScreenFade(&context->fade);
  // The opening-movie mode: it hands over to the title once the start-up movie has ended.
  MovieModeInstall(context);
  ContextStep("create", 6);
  ContextStep("create", 7);
  ContextStep("create", 8);
  for (uint8_t& u : context->unlocked) u = 0;
  for (uint8_t& u : context->galleryUnlocked) u = 0;
  for (int32_t& list : context->itemFoundList) list = -1;
  for (int32_t& a : context->achievements) a = -1;
  ContextStep("create", 9);
  ContextStep("create", 10);
  ContextStep("create", 11);
  if (auto create = GetSceneHooks().createFrameTargets) create(context);
  CreateBlurBuffer(&context->blurOverlay, context->kernel);
  InstallGameModelDrawHooks(context);
  ContextStep("create", 12);
  CreateGamePool(kPoolSocDef);
  CreateGamePool(kPoolSocDefSub);
  ContextStep("create", 13);
  for (int32_t& flag : context->gameFlags) flag = 0;
  context->seal = WorldSeal{};
  ContextStep("create", 14);
  ContextStep("create", 15);
  ContextStep("create", 16);
  ObjectChannelInit(context->objects.get());
  ChatterFacesClear(context->chatterFaces.get());
}

void StartScriptText(GameContext* context) {
  auto* manager = new (std::nothrow) ScrOperatorBase();
  auto* calc = new (std::nothrow) CalcText();
  if (!manager || !calc) {
    ErrorLog("script text : mem tarin");
    delete manager;
    delete calc;
    return;
  }
  manager->Init();
  // The symbol files a text includes are named from the data folder, not the working folder.
  SafeFormat(manager->dataRoot, sizeof manager->dataRoot, "%s/", GetPathState()->rootFolder);
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, "inc/opepunc.txt");
  calc->manager = manager;
  calc->mode = manager->LoadModeFile(path, "OPEPUNC");
  context->scriptText = manager;
  context->motionCalc = calc;
}

void StopScriptText(GameContext* context) {
  delete context->motionCalc;
  context->motionCalc = nullptr;
  if (context->scriptText) context->scriptText->Shutdown();
  delete context->scriptText;
  context->scriptText = nullptr;
}

void GameContextInit(GameContext* context) {
  ContextStep("init", 1);
  // The title tells which store clients run.
  SetPlatformWindowTitle(GetPlatformInterface());
  ContextStep("init", 2);
  LoadSystemTables(context);
  ContextStep("init", 3);
  CreateInitPools();
  // The motion-definition readers' pool frees a refused reader with what it holds.
  MotionPoolBind(&GamePool(kPoolMotScr));
  ContextStep("init", 4);
  ObjectSetServices objectSets{};
  objectSets.owner = context;
  objectSets.textures = context->textures;
  objectSets.dataRoot = GetPathState()->rootFolder;
  objectSets.motScrPool = &GamePool(kPoolMotScr);
  StartScriptText(context);
  objectSets.scriptText = context->scriptText;
  objectSets.calc = context->motionCalc;
  ObjectSetTableInit(context->objectSets.get(), objectSets);
  // The fade quad samples the plain white texture, which exists once the kernel has started.
  InitScreenFade(&context->fade, context->kernel, context->kernel ? context->kernel->whiteTexture : -1);
  BindScreenFade(&context->fade);
  SelectMenuInit(context->selectMenu.get());
  // A table that fails to load leaves its sounds silent; the game goes on.
  InitSoundFrontEnd(context->soundFrontEnd.get(), context->scriptText);
  // The sound-effect and voice volume options (the music's is applied with its tables below).
  context->soundFrontEnd->seMasterVolume = SoundOptionVolume(context->volumes[1]);
  context->soundFrontEnd->voiceMasterVolume = SoundOptionVolume(context->volumes[2]);
  InstallSoundFrontEnd(context->soundFrontEnd.get());
  InitEnvSEManager(context->envSe.get(), context->soundFrontEnd.get(), 4, 30, 100, 1.0f);
  context->envSe->frameCounter = &context->frameCounter;
  ContextStep("init", 5);
  ContextStep("init", 6);
  ContextStep("init", 7);
  ClampLevelOption(context);
  ApplyMouseOption(context);
  ContextStep("init", 8);
  // The battle UI picture the markers are cut from is not loaded here yet: they draw nothing.
  MarkerInit(-1);
  ContextStep("init", 9);
  ContextStep("init", 10);
  ContextStep("init", 11);
  ContextStep("init", 12);
  ContextStep("init", 13);
  context->motScrItems = GamePool(kPoolMotScr).items;
  context->argBsItems = GamePool(kPoolArgBs).items;
  context->charAtariItems = GamePool(kPoolCharAtari).items;
  ContextStep("init", 14);
  LoadGameTables(context);
  ContextStep("init", 15);
  LoadBgmTable(context->bgmPlayer.get());
  LoadBgmStateTable(context->bgmStates.get());
  SetBgmVolumeOption(context->bgmPlayer.get(), context->volumes[0]);
  ContextStep("init", 16);
  LoadCustomShaders(context);
  ContextStep("init", 17);
  ContextStep("init", 18);
  // The effect workers run from here until GameContextDestroy joins them.
  context->effects = EffectBridge::Create();
  EffectBridge::Init(context->effects, context->kernel, context->textures);
  LoadBootEffectList(context);
  ContextStep("init", 19);
  if (!context->jobsStarted) {
    CLib2JobMgr::Init(context->jobsA.get(), 4, 240);
    CLib2JobMgr::Init(context->jobsB.get(), 2, 255);
    context->jobsStarted = 1;
  }
  ContextStep("init", 20);
  ContextStep("init", 21);
  CVisualNameInit(context->visualName.get());
  ContextStep("init", 22);
  // The script machine reads the context's script texts and expression mode; the game's own
  // flow commands go into its table.
  char punc[kPathSize];
  SafeFormat(punc, sizeof punc, "%s/inc/scrpunc.txt", GetPathState()->rootFolder);
  const int32_t statementMode = context->scriptText ? context->scriptText->LoadModeFile(punc, "SCR_PUNC") : -1;
  ScriptMachineInstall(GetPathState()->rootFolder, context->scriptText,
                       context->motionCalc ? context->motionCalc->mode : -1, statementMode);
  InstallEventCommands(GetScriptArea().handlers);
  ContextStep("init", 23);
  ContextStep("init", 24);
  // The resident script sets stay loaded for the whole run; a missing one is simply not there
  // (and not named: the load names every script it is asked for and cannot find).
  for (const char* name : {"item", "system", "npc", "pc", "talk", "talk_sub", "talk_town", "talk_prison", "sound",
                           "sound_u"}) {
    if (ScriptFileExists(name)) LoadScript(name);
  }
  ContextStep("init", 25);
  // A table that does not load leaves its lookups on their defaults.
  SideFishing().ContextInit(context);
  ContextStep("init", 26);
  const char* root = GetPathState()->rootFolder;
  LoadSceneVoiceTable(context->sceneVoices.get(), root);
  LoadSeInfoTable(context->seInfo.get(), root);
  LoadVoiceNames(context->voiceNames.get(), context->scriptText);
  ContextStep("init", 27);
  ContextStep("init", 28);
  LoadSetupTables(context);
  // The tables that bring models and motion sets, once the pools and object sets exist.
  LoadModelTables(context);
  ContextStep("init", 29);
  ContextStep("init", 30);
  DlcRegistryFree(context->dlc.get());
  DlcRegistryInit(context->dlc.get(), root, nullptr, nullptr, nullptr);
  SetContentFolder(context->dlc->packRoot);
  ContextStep("init", 31);
  ContextStep("init", 32);
  InitPadVibration(context, context->vibration.get());
  // Option byte 0 is the vibration switch, 0 on.
  if (context->gameOptions[kOptionVibration] != 0) SetVibrationScale(0.0f);
  ResetPadBindings(*context->padBindings, context->padState);
  ContextStep("init", 33);
  ContextStep("init", 34);
}

void LoadSystemTables(GameContext* context) {
  SystemDataStateInit(context->systemData.get());
  RemoveStaleSaveTemporaries();
  SetUpSystemSaveSlot();
  LoadSystemData(context->systemData.get(), SaveDataMemoryStore(), GetSystemServiceCore() ? 0 : kNoSystemService,
                 [](void* user) { RebuildPadBindings(static_cast<GameContext*>(user)); }, context);
  TakeOptionBytes(context);
}

void TakeOptionBytes(GameContext* context) {
  if (!context->systemData.get()) return;
  SystemDataGetOptions(context->systemData.get(), context->gameOptions);
  const auto level = [&](int32_t n) {
    const int32_t v = static_cast<int8_t>(context->gameOptions[n]);
    return v < 0 ? 0 : v > 9 ? 9 : v;
  };
  context->volumes[0] = level(kOptionMusicVolume);
  context->volumes[1] = level(kOptionEffectVolume);
  context->volumes[2] = level(kOptionVoiceVolume);
  context->signedLevel = static_cast<int8_t>(context->gameOptions[kOptionLevel]);
  context->brightness = context->signedLevel;
}

void GiveOptionBytes(GameContext* context) {
  if (context && context->systemData.get()) SystemDataSetOptions(context->systemData.get(), context->gameOptions);
}

// The game's mouse option (1 on): menus take the pointer and clicks; the pointer is left to the
// menus that activate their regions.
void ApplyMouseOption(const GameContext* context) {
  const bool on = context->gameOptions[kOptionMouse] == 1;
  GetClickRegionRegistry().enabled = on ? 1 : 0;
  MouseSetCapture(on);
  ClickRegionDeactivateAll(true);
}

void ClampLevelOption(GameContext* context) {
  int32_t& level = context->signedLevel;
  level = level < -50 ? -50 : level > 100 ? 100 : level;
}

// The party table's records are the members' spawn records: name, display text, class and
// motion text, each a fixed field that need not end in a terminator.
void BindPartySlots(GameContext* context) {
  static_assert(sizeof(PartySlotRef::name) + sizeof(PartySlotRef::display) + sizeof(PartySlotRef::className) +
                    sizeof(PartySlotRef::motionText) == kPcEntryBytes);
  for (int32_t m = 0; m < kPartySlotCount && m < kPcEntryCount; ++m) {
    const uint8_t* at = context->pcTable->entries[m].data;
    PartySlotRef& slot = context->objects->partySlots[m];
    const auto take = [&at](char* field, size_t size) {
      std::memcpy(field, at, size);
      field[size - 1] = '\0';
      at += size;
    };
    take(slot.name, sizeof slot.name);
    take(slot.display, sizeof slot.display);
    take(slot.className, sizeof slot.className);
    take(slot.motionText, sizeof slot.motionText);
  }
}

void LoadModelTables(GameContext* context) {
  const char* root = GetPathState()->rootFolder;
  ScrOperatorBase* scripts = context->objectSets->scriptText;
  context->iconModels = static_cast<IconModelTable*>(MemCalloc(1, sizeof(IconModelTable)));
  if (context->iconModels) LoadIconModels(context->iconModels, root, "text/3dicon.tbl");
  LoadPcTable(context->pcTable.get(), root, &GamePool(kPoolMotScr), context->objectSets.get());
  BindPartySlots(context);
  LoadMixItemTable(context->mixItems.get(), scripts);
  LoadShop2Table(context->shops.get(), root);
  LoadStatusTable(context->statusTable.get(), TableLoadContext{scripts, nullptr});
  BuildGrowthRows(context->statusTable.get(), &context->party->growthRows, &context->party->growth);
  LoadNotesTables(context->notes.get(), TableLoadContext{scripts, nullptr}, context->statusTable.get());
  LoadNpcParamTable(context->npcParams.get(), TableLoadContext{scripts, nullptr}, "text/npcparam.csv");
  LoadMapNameTable(context->mapNames.get(), scripts);
  LoadItemPointTable(context->itemPoints.get(), scripts);
  LoadMap3dConTable(context->map3dObjects.get(), scripts, root);
  LoadInvTable(context->inventory.get(), scripts);
  LoadLensFlareTable(context->lensFlares.get(), context->textures, root);
  char minimap[kPathSize];
  SafeFormat(minimap, sizeof minimap, "%s/%s", root, "text/minimap.csv");
  LoadMinimapTable(context->minimap.get(), TableLoadContext{scripts, nullptr}, minimap);
  // The completion rates walk the minimap table's maps.
  std::vector<int32_t>& ids = GetGameArea().minimapMapIds;
  ids.clear();
  for (int32_t i = 0; context->minimap.get() && i < context->minimap->count; ++i) ids.push_back(context->minimap->entries[i].mapId);
  GetRecordSources().minimapMaps = ids.empty() ? nullptr : ids.data();
  GetRecordSources().minimapCount = static_cast<int32_t>(ids.size());
  LoadFreeCursorBoxes(context->freeCursorBoxes.get(), TableLoadContext{scripts, nullptr});
}

void FreeModelTables(GameContext* context) {
  if (context->iconModels) FreeIconModels(context->iconModels);
  MemFree(context->iconModels);
  context->iconModels = nullptr;
  FreeShop2Table(context->shops.get());
  FreeMixItemTable(context->mixItems.get());
  FreeMapNameTable(context->mapNames.get());
  FreeItemPointTable(context->itemPoints.get());
  FreeMap3dConTable(context->map3dObjects.get());
  FreeInvTable(context->inventory.get());
  FreeLensFlareTable(context->lensFlares.get(), context->textures);
  ReleaseTextTables(context->notes.get());
  StatusTableFree(context->statusTable.get());
  BuildGrowthRows(nullptr, &context->party->growthRows, &context->party->growth);
  NpcParamTableFree(context->npcParams.get());
  GetRecordSources().minimapMaps = nullptr;
  GetRecordSources().minimapCount = 0;
  GetGameArea().minimapMapIds.clear();
  MinimapTableFree(context->minimap.get());
  FreeCursorTableFree(context->freeCursorBoxes.get());
}

void LoadGameTables(GameContext* context) {
  const char* root = GetPathState()->rootFolder;
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", root, "text/equip.tbl");
  ReadEquipTable(nullptr, root, path, context->equip.get(), false);
  LoadSkillTable(context->skills.get(), context->scriptText, root);
  // The context has no script-text manager yet: the item table's symbols read as numbers.
  LoadItemTable(context->items.get(), nullptr);
  LodRadiusTableFree(context->lodRadius.get());
  LoadLodRadiusTable(context->lodRadius.get(), TableLoadContext{context->scriptText, nullptr});
}

void FreeGameTables(GameContext* context) {
  DlcRegistryFree(context->dlc.get());
  EquipTableFree(context->equip.get());
  SkillTableFree(context->skills.get());
  SceneVoiceTableFree(context->sceneVoices.get());
  SeInfoTableFree(context->seInfo.get());
  VoiceNamesFree(context->voiceNames.get());
  FreeSetupTables(context);
  FreeItemTable(context->items.get());
  LodRadiusTableFree(context->lodRadius.get());
}

void GameContextDestroy(GameContext* context) {
  ContextStep("destroy", 1);
  FreeBgmTable(context->bgmPlayer.get());
  FreeBgmStateTable(context->bgmStates.get());
  if (InstalledSoundFrontEnd() == context->soundFrontEnd.get()) InstallSoundFrontEnd(nullptr);
  ContextStep("destroy", 2);
  if (context->scene) {
    SceneTeardown(context->scene);
    SceneFree(context);
  }
  // What the teardown queued for deferred release (a scene menu's blurred background targets)
  // goes while this context still names the kernel that releases it.
  if (AtodeRecord* record = GetAtodeRecord(); record && record->state == 0) CalcAtode(record, 0, 1);
  if (GetSceneRequestState().context == context) SetSceneRequestContext(nullptr);
  TitleDestroy(context);
  MemFree(context->carryOver);
  context->carryOver = nullptr;
  if (context->savePending != reinterpret_cast<uint8_t*>(1)) MemFree(context->savePending);
  context->savePending = nullptr;
  ReleaseSaveRequestBuffers(context);
  ContextStep("destroy", 3);
  ContextStep("destroy", 4);
  SideFishing().ContextRelease(context);
  SelectMenuClear(context->selectMenu.get());
  ContextStep("destroy", 5);
  ReleaseBootEffectList(context);
  if (context->effects) {
    EffectBridge::Shutdown(context->effects);
    EffectBridge::Destroy(context->effects);
    context->effects = nullptr;
  }
  ContextStep("destroy", 6);
  if (context->jobsStarted) {
    CLib2JobMgr::Shutdown(context->jobsB.get());
    CLib2JobMgr::Shutdown(context->jobsA.get());
    context->jobsStarted = 0;
  }
  ContextStep("destroy", 7);
  if (BoundVibration() == context->vibration.get()) {
    StopAllVibration(0.0f);
    DestroyPadVibration();
  }
  ContextStep("destroy", 8);
  FreeGameTables(context);
  if (auto release = GetSceneHooks().releaseFrameTargets) release(context);
  ReleaseBlurBuffer(&context->blurOverlay, context->kernel);
  ContextStep("destroy", 9);
  ContextStep("destroy", 10);
  ContextStep("destroy", 11);
  FreeModelTables(context);
  ObjectSetTableDestroy(context->objectSets.get());
  // The readers hold blocks of their own; the pool release below frees only the readers.
  if (GamePool(kPoolMotScr).items) ReleaseMotionSetsUpTo(&GamePool(kPoolMotScr), INT32_MAX);
  StopScriptText(context);
  ContextStep("destroy", 12);
  ContextStep("destroy", 13);
  ContextStep("destroy", 14);
  // A context that never ran its initialisation holds no picture (its slot reads 0).
  if (context->visualName->active) CVisualNameRelease(context->visualName.get());
  ContextStep("destroy", 15);
  ContextStep("destroy", 16);
  ContextStep("destroy", 17);
  MarkerShutdown();
  if (BoundScreenFade() == &context->fade) BindScreenFade(nullptr);
  if (GetGamePadBindings() == context->padBindings.get()) SetGamePadBindings(nullptr);
  if (context->sceneSlots)
    for (int32_t i = 0; i < kSceneSlotCount; ++i) context->sceneSlots[i] = ScenePhaseSlot{nullptr, 0};
  ContextStep("destroy", 18);
  ReleasePool();
  context->motScrItems = context->argBsItems = context->charAtariItems = nullptr;
  ObjectChannelDestroy(context->objects.get());
  // The threads are stopped: the loaded script files go with the machine.
  ScriptMachineUninstall();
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
  context->timeAttack->context = context;
  LoadTimeAttackTable(context->timeAttack.get());
  TipsTableInit(context->tips.get(), context);
  if (!LoadTipsTable(context->tips.get())) FreeTipsTable(context->tips.get());
}

void FreeSetupTables(GameContext* context) {
  for (MapTableKind kind : {MapTableKind::kMenu, MapTableKind::kOpen, MapTableKind::kWarp, MapTableKind::kCoop,
                            MapTableKind::kEventMarker, MapTableKind::kMission, MapTableKind::kAreaInfo,
                            MapTableKind::kDataSet})
    ReleaseMapTable(kind);
  ReleaseMapRangeTable();
  ReleaseSubAreaInfoTable();
  FreeSealRegionData();
  FreeTimeAttackTable(context->timeAttack.get());
  FreeTipsTable(context->tips.get());
  MapServices& services = GetMapServices();
  if (context->scene && services.flags == context->scene->flags) services.flags = nullptr;
  if (services.textures == context->textures) services.textures = nullptr;
}


namespace {
struct PadSlotAction {
  int32_t slot;
  int32_t action;
};
constexpr PadSlotAction kPadSlotMapA[] = {
    {12, 100}, {13, 101}, {22, 134}, {23, 143}, {24, 131}, {25, 108}, {33, 145}, {34, 144}, {35, 137}, {36, 157},
    {37, 120}, {38, 119}, {39, 146}, {40, 159}, {41, 117}, {42, 138}, {43, 160}, {44, 126}, {45, 118}, {46, 114},
};
constexpr PadSlotAction kPadSlotMapB[] = {
    {0, 132}, {1, 105}, {2, 107}, {3, 104}, {4, 133}, {5, 136}, {6, 103}, {11, 141}, {14, 155}, {15, 156}, {17, 116},
};

void ApplyPadSlotMap(PadBindings& bindings, const PadSlotAction* map, size_t count, ActionKeys (*keys)(int32_t)) {
  for (size_t i = 0; i < count; ++i) {
    const PadSlotAction& entry = map[i];
    if (entry.slot < 0 || entry.slot >= kPadSlotCount) continue;
    const ActionKeys k = entry.action >= 0 && entry.action < kActionCount ? keys(entry.action) : ActionKeys{-1, -1, -1};
    // The sets take the action's two codes crosswise.
    bindings.rows[0][entry.slot] = k.key2;
    bindings.rows[1][entry.slot] = k.key1;
  }
}
}  // namespace

void RebuildPadBindingsWith(GameContext* context, ActionKeys (*keys)(int32_t)) {
  ResetPadBindings(*context->padBindings, context->padState);
  ApplyPadSlotMap(*context->padBindings, kPadSlotMapA, std::size(kPadSlotMapA), keys);
  ApplyPadSlotMap(*context->padBindings, kPadSlotMapB, std::size(kPadSlotMapB), keys);
}

void RebuildPadBindings(GameContext* context) {
  RebuildPadBindingsWith(context, [](int32_t action) { return ActionBindingsAt(action); });
}

void ClearGameInput(GameContext* context) {
  if (!context || !context->padState) return;
  int32_t unused = 0;
  ClearInputState(*context->padState, context->inputMask ? *context->inputMask : unused);
}

bool QueueAchievement(GameContext* context, int32_t n) {
  if (n < 0 || n >= kAchievementsKnown) return false;
  // The hit resolution queues from several job workers: each free entry is claimed with a
  // compare-and-swap, so two ids never land in one entry and an id is never queued twice.
  for (int32_t& entry : context->achievements) {
    std::atomic_ref<int32_t> word(entry);
    int32_t seen = word.load(std::memory_order_acquire);
    if (seen == -1 && word.compare_exchange_strong(seen, n, std::memory_order_acq_rel)) return true;
    if (seen == n) return true;
  }
  return false;
}


void RunFrameJobList(FrameJobList* list) {
  list->runs++;
  list->counter = list->counter >= 0x3FFFFFFE ? 0 : list->counter + 1;
}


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
