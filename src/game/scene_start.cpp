#include "game/scene_start.h"

#include "game/dialog_services.h"
#include "game/env_efx.h"
#include "game/key_animes.h"
#include "game/map_services.h"
#include "game/map_markers.h"
#include "game/map_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/env_se.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/ombrix_gauge.h"
#include "game/save_files.h"
#include "game/scene_hooks.h"
#include "game/scene_jobs.h"
#include "game/scene_services.h"
#include "game/screen_fade.h"
#include "game/time_attack.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/skill_equip.h"
#include "table/status_table.h"

namespace {

constexpr float kHdrDefaults[9] = {0.2f, 0.3f, 1.9f, 0.7f, 0.35f, 1.0f, 0.5f, 0.1f, 15.0f};
constexpr int32_t kMusicStateWord = static_cast<int32_t>(0xFA0A1F01u);

int32_t Flag(GameContext* context, int32_t n) { return context ? GetFlag(context, n) : 0; }
void Set(GameContext* context, int32_t n, int32_t value) {
  if (context) SetFlag(context, n, value);
}

int32_t LoadSceneTexture(GameContext* context, const char* name) {
  SceneHooks& hooks = GetSceneHooks();
  if (hooks.loadTexture) return hooks.loadTexture(name);
  return context && context->textures ? context->textures->LoadTexFile(name, 0, 0) : -1;
}

void ReleaseSceneTexture(GameContext* context, int32_t* slot) {
  if (*slot < 0) return;
  SceneHooks& hooks = GetSceneHooks();
  if (hooks.releaseTexture)
    hooks.releaseTexture(*slot);
  else if (context && context->textures)
    ReleaseHeldTex(context->textures, *slot);  // protected by the start along with the rest
  *slot = -1;
}

// The music state as the scene start leaves it: held with no row, the current piece faded out
// and remembered as the previous one.
void ResetMusicState(GameContext* context, int32_t fadeMs) {
  BgmHoldAndStop(context->bgmStates.get(), context->bgmPlayer.get(), fadeMs);
}

// A fade in progress keeps the share already done when its length changes.
void SetFadeLength(ScreenFade* fade, int32_t frames) {
  if (fade->frames > 0) fade->level = fade->level * static_cast<float>(frames + 1) / static_cast<float>(fade->frames);
  fade->frames = frames + 1;
}

void GenerateGuideMesh(GameScene* scene) {
  constexpr int32_t kRings = 6, kSegments = 8;
  constexpr int32_t kCount = kRings * kSegments;
  auto* mesh = static_cast<GuideVertex*>(MemCalloc(kCount, sizeof(GuideVertex)));
  if (!mesh) return;
  for (int32_t r = 0; r < kRings; ++r) {
    const float phi = 3.14159265f * (static_cast<float>(r) + 0.5f) / kRings;
    for (int32_t s = 0; s < kSegments; ++s) {
      const float theta = 6.2831853f * static_cast<float>(s) / kSegments;
      GuideVertex& v = mesh[r * kSegments + s];
      v.x = 0.05f * std::sin(phi) * std::cos(theta);
      v.y = 0.05f * std::sin(phi) * std::sin(theta);
      v.z = 0.05f * 1.5f * std::cos(phi);
      v.colour = v.z > 0.0f ? 0xFFFFFFFFu : (v.z < 0.0f ? 0xFF404040u : 0xFF808080u);
    }
  }
  scene->guideMesh = mesh;
  scene->guideMeshCount = kCount;
}

void FreeGuideMesh(GameScene* scene) {
  MemFree(scene->guideMesh);
  scene->guideMesh = nullptr;
  scene->guideMeshCount = 0;
}

void LoadArrowModel(GameScene* scene) {
  if (!scene->arrow.nodeBuilt) return;
  CNode* node = SceneArrowNode(scene);
  const char* path = DataPath(GetPathState(), "system/sys_arrow.it3");
  if (!node->LoadIt3(path, 0, 0, 0, nullptr)) {
    ErrorLog("scene: %s not loaded", path);
    return;
  }
  node->BindBones(node, nullptr, nullptr);
  node->SetupMatrix(0);
  node->ResolveAttach(node);
  node->BuildNodeList();
  scene->arrow.loaded = 1;
}

void ReleaseArrowModel(GameScene* scene) {
  if (!scene->arrow.nodeBuilt) return;
  CNode* node = SceneArrowNode(scene);
  node->Release(1);
  node->Init();
  scene->arrow.loaded = 0;
}

// The textures loaded so far survive the scene's group releases. Screen captures and targets
// are not group-released: their owners (the kernel's loading screen and cross-fade) replace
// them freely, so they stay unprotected.
void ProtectNamedTextures(GameContext* context) {
  CTexMgr* textures = context->textures;
  if (!textures || GetSceneHooks().loadTexture) return;
  ProtectGroupReleasedTextures(textures);
}

void StartDefaultShortcuts(GameScene* scene) {
  struct Row {
    int32_t members[4];
    int16_t values[3];
  };
  static constexpr Row kRows[] = {
      {{0, 10, 6, 9}, {61, 62, 61}},       {{1, 11, -1, -1}, {123, 124, 123}},
      {{2, 12, -1, -1}, {185, 186, 185}},  {{3, 13, -1, -1}, {247, 248, 247}},
      {{4, 14, -1, -1}, {309, 310, 309}},  {{5, 15, 7, 8}, {371, 372, 371}},
  };
  for (const Row& row : kRows)
    for (int32_t member : row.members) {
      if (member < 0) continue;
      for (int32_t k = 0; k < 3; ++k) {
        if (member >= 10)
          SetMemberSkillShortcut(scene, member + 20, 4 + k, row.values[k]);
        else
          scene->save.members[member].shortcuts[4 + k] = row.values[k];
      }
    }
}

// Each named member's growth values from the status row of its class. The curves are not saved:
// a game loaded into the scene needs them as much as a new one, or every experience step of a
// member without a character reads a curve of zeros and raises the member to the top level.
void CopyMemberExpCurves(GameScene* scene, GameContext* context) {
  std::memset(scene->expCurves, 0, sizeof scene->expCurves);
  if (!context->objects.get() || !context->statusTable.get()) return;
  for (int32_t m = 0; m < kPartyMembers && m < kPartySlotCount; ++m) {
    const PartySlotRef& slot = context->objects->partySlots[m];
    if (!slot.name[0]) continue;
    if (const StatusEntry* row = FindStatusEntry(context->statusTable.get(), slot.className))
      std::memcpy(scene->expCurves[m].values, row->stats, sizeof scene->expCurves[m].values);
  }
}

// The skill table sorted by id, the scene's id list and the first ten members' skill lists.
void BuildSkillLists(GameScene* scene, GameContext* context) {
  SkillEntry* rows = context->skills->entries;
  auto byId = [](const SkillEntry& a, const SkillEntry& b) {
    return static_cast<uint32_t>(a.id) < static_cast<uint32_t>(b.id);
  };
  std::sort(rows, rows + kSkillCount, byId);
  MemFree(scene->skillIdList);
  scene->skillIdCount = 0;
  scene->skillIdList = static_cast<int16_t*>(MemCalloc(kSkillCount, 2 * sizeof(int16_t)));
  if (scene->skillIdList)
    for (int32_t i = 0; i < kSkillCount; ++i) {
      if (rows[i].id == 0) continue;
      scene->skillIdList[2 * scene->skillIdCount] = static_cast<int16_t>(rows[i].id);
      scene->skillIdList[2 * scene->skillIdCount + 1] = static_cast<int16_t>(rows[i].sortId);
      ++scene->skillIdCount;
    }
  auto known = [&](int32_t id) {
    if (id < 0 || id > kSkillCount - 1) return false;
    SkillEntry key{};
    key.id = id;
    return std::binary_search(rows, rows + kSkillCount, key, byId);
  };
  for (int32_t m = 0; m < 10; ++m) {
    int32_t end = 21;
    if (m >= 1 && m <= 4) end = 83 + 62 * (m - 1);
    if (m == 5 || m == 7 || m == 8) end = 331;
    for (int32_t i = 0; i < kMemberSkillSlots; ++i) {
      const int32_t id = end - kMemberSkillSlots + i;
      scene->save.members[m].skillSlots[i].skillId = static_cast<int16_t>(known(id) ? id : -1);
    }
  }
}

}  // namespace

// ---- Construction and destruction -------------------------------------------------------------

GameScene* SceneConstruct(GameScene* scene) {
  if (!scene) return nullptr;
  new (scene->arrow.node) CNode();
  SceneArrowNode(scene)->Init();
  scene->arrow.nodeBuilt = 1;
  std::memset(&scene->envEfx, 0, sizeof scene->envEfx);
  scene->envEfx.constructed = 1;
  for (MessageLogEntry& entry : scene->messageLog.entries) InitBacklogEntry(&entry);
  for (MessageLogLayout& layout : scene->messageLog.layouts) InitBacklogLayout(&layout);
  SceneServicesInit(scene);
  return scene;
}

void PartyHudInit(GameScene* scene) {
  PartyHudRecord& hud = scene->partyHud;
  if (hud.created) SysLockDelete(&hud.lock);
  std::memset(hud.table, 0, sizeof hud.table);
  std::memset(hud.counters, 0, sizeof hud.counters);
  SysLockInit(&hud.lock);
  hud.created = 1;
}

void PartyHudDestroy(GameScene* scene) {
  PartyHudRecord& hud = scene->partyHud;
  if (!hud.created) return;
  SysLockDelete(&hud.lock);
  hud.created = 0;
}

void DestroySceneMembers(GameScene* scene) {
  if (!scene) return;
  SysLockDelete(&scene->markers.lock);
  SysLockDelete(&scene->pointLights.lock);
  FreeGuideMesh(scene);
  MemFree(scene->skillIdList);
  scene->skillIdList = nullptr;
  scene->skillIdCount = 0;
  SysLockDelete(&scene->talkLock);
  PartyHudDestroy(scene);
  for (SysLock& lock : scene->locks) SysLockDelete(&lock);
  UserLevelThread::Shutdown(&scene->charJobPool);
  UserLevelThread::Shutdown(&scene->jobPool);
  UserLevelThread::Shutdown(&scene->groupJobPool);
  UserLevelThread::Shutdown(&scene->mapModelPool);
  SysLockDelete(&scene->blendLock);
  SysLockDelete(&scene->eventPartyLock);
  scene->envEfx.constructed = 0;
  SysLockDelete(&scene->charIcons.lock);
  SysLockDelete(&scene->markerLock.inner);
  for (void*& buffer : scene->effectBuffers) {
    MemFree(buffer);
    buffer = nullptr;
  }
  MemFree(scene->holderTable);
  scene->holderTable = nullptr;
  MemFree(scene->keptImage);
  scene->keptImage = nullptr;
  MemFree(scene->snapshot);
  scene->snapshot = nullptr;
  SceneJobListsFree(scene);
  if (scene->arrow.nodeBuilt) {
    CNode* node = SceneArrowNode(scene);
    node->Release(1);
    node->~CNode();
    scene->arrow.nodeBuilt = 0;
    scene->arrow.loaded = 0;
  }
}

// ---- Start ---------------------------------------------------------------------------------------

void ApplyDifficultyChoice(GameContext* context, int32_t choice) {
  int32_t bits = 0;
  switch (choice) {
    case 0: bits = 4; break;
    case 2: bits = 1; break;
    case 3: case 4: case 5: bits = 2; break;
    default: break;
  }
  Set(context, 504, bits);
  if (choice == 4 || choice == 5) Set(context, 588, 1);
  if (choice == 5) Set(context, 768, 1);
}

void SceneStart(GameScene* scene, GameContext* context, int32_t mode, int32_t choice) {
  GameArea& area = GetGameArea();
  SceneHooks& hooks = GetSceneHooks();
  // 1. Link and first flags.
  scene->context = context;
  context->scene = scene;
  area.sceneContext = context;
  area.partyScene = scene;
  Set(context, 551, 100);
  Set(context, 549, -1);
  Set(context, 597, 3);
  Set(context, 754, 0);
  context->timedAutosaveRequest = 0;
  if (hooks.setEffectTimeStep) hooks.setEffectTimeStep(&scene->timeStep);
  context->musicState = static_cast<uint32_t>(kMusicStateWord);
  // 2. Process-wide locks and workers.
  SysLockInit(&area.sceneResourceLock);
  CRWLock::Init(&scene->markerLock);
  InitMarkerTrackers(scene);
  ResetSafePositions(&scene->safe);
  for (SysLock& lock : area.sharedLocks) SysLockInit(&lock);
  if (!area.sharedPool.sync) UserLevelThread::Init(&area.sharedPool, 32, 8, 0);
  // 3. Display parameters and the defaults of the record's table.
  static constexpr float kDisplay[6] = {0.0f, 1.0f, 0.6666667f, 0.3f, 1.3f, 0.5f};
  std::memcpy(scene->display.values, kDisplay, sizeof kDisplay);
  scene->display.count = 3;
  scene->display.tail[0] = context->platformMode == 2 ? 0.0f : 0.4f;
  scene->display.tail[1] = 1.2f;
  scene->display.tail[2] = 0.1f;
  scene->display.tail[3] = 1.0f;
  // Level pair: its limits from the balance rows (a fresh scene starts at level 1).
  RecalcLevelPair(&scene->levelPair);
  for (auto& point : scene->map.returnPoints) {
    point[0] = kReturnPointNone;
    point[1] = point[2] = point[3] = 0.0f;
  }
  scene->map.bounds[0] = -300.0f;
  scene->map.bounds[1] = -275.0f;
  scene->map.bounds[2] = 250.0f;
  scene->map.bounds[3] = 350.0f;
  scene->mapIndex = 0;
  for (SceneScaleEntry& entry : scene->scales) entry.scale = 1.0f;
  for (SceneNearestSlot& slot : scene->nearest) {
    slot.index = -1;
    slot.value = 0.0f;
  }
  GenerateGuideMesh(scene);
  std::memset(scene->markers.entries, 0, sizeof scene->markers.entries);
  SysLockInit(&scene->markers.lock);
  std::memset(scene->addArg, 0, sizeof scene->addArg);
  scene->addArg[0] = -1;
  std::memset(scene->objectTableA, 0, sizeof scene->objectTableA);
  std::memset(scene->objectTableB, 0, sizeof scene->objectTableB);
  SysLockInit(&scene->pointLights.lock);
  scene->pointLights.count = 0;
  scene->pointLights.capacity = kScenePointLightCapacity;
  scene->scriptWait = {};
  scene->scriptWait.armed = 1;
  scene->autosave.texture = 0;
  scene->autosave.indicator = 0;
  SysLockInit(&scene->blendLock);
  std::memset(&scene->freeCursor, 0, sizeof scene->freeCursor);
  scene->desperado.values[0] = 1.0f;
  scene->desperado.values[1] = 0.1f;
  scene->desperado.values[2] = 0.1f;
  scene->desperado.values[3] = 1.0f;
  for (float& scale : scene->noticeScales) scale = 1.0f;
  scene->ui.placeNameTimer = 120.0f;
  scene->ui.widgetScale = 1.0f;
  scene->ui.table.capacity = kSceneHolderEntries;
  scene->ui.table.jobManager = context->jobsA.get();
  scene->ui.table.flags = 0x10000;
  SysLockInit(&scene->talkLock);
  scene->voiceChatter.context = context;
  scene->voiceChatter.mode = 3;
  scene->portraits.state = 0;
  std::memset(scene->eventAttack, 0, sizeof scene->eventAttack);
  scene->participants.attack = EventAttackRecord{};
  scene->participants.fixedControlIndex = -1;
  InitGameChecks(&scene->checks);
  static constexpr float kLight[4] = {0.541674f, -0.454519f, -0.707106f, 0.0f};
  std::memcpy(scene->mapLight.lightVector, kLight, sizeof kLight);
  scene->mapLight.lightColour[0] = scene->mapLight.lightColour[1] = scene->mapLight.lightColour[2] = 0.5f;
  scene->mapLight.lightColour[3] = 1.0f;
  for (float& scale : scene->mapLight.scales) scale = 1.0f;
  scene->save.versionWord = kSaveVersionWord;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    PartyMemberRecord& member = scene->save.members[m];
    for (MemberSkillSlot& slot : member.skillSlots) {
      slot.skillId = -1;
      slot.shortcutWord = -1;
    }
    for (int16_t& shortcut : member.shortcuts) shortcut = -1;
    for (int16_t& item : member.equipment) item = -1;
    SetMemberLevel(scene, &scene->save.levelStatus[m], m, 1);
  }
  for (int32_t& slot : scene->save.partyOrder.member) slot = -1;
  scene->roster.pinnedMember = scene->roster.refreshMember = -1;
  scene->eventParty.ids[0] = scene->eventParty.ids[1] = -1;
  scene->arrow.target = -1;
  for (float& scale : scene->timeScales) scale = 1.0f;
  scene->timeStep = 1.0f;
  scene->timeScale = 1.0f;
  scene->slowFactor = 1.0f;
  scene->status.gameSpeed = scene->status.hitStopScale = scene->status.flashMoveScale = 1.0f;
  scene->status.blendValue = 1.0f;
  scene->minimapVisibility = 1.0f;
  scene->minimap2DTint = 0xFFFFFFFFu;
  scene->postFadeValue = 1.0f;
  CharIconClearAll(&scene->charIcons);
  scene->overlay = OverlayRecord{};
  scene->overlay.speeds[0] = 1.0f / 240.0f;
  scene->overlay.speeds[1] = 1.0f / 136.0f;
  scene->overlay.self = &scene->overlay;
  DofParamsReset(&scene->dof);
  GlareParamsReset(&scene->glare);
  std::memset(scene->fog, 0, sizeof scene->fog);
  std::memcpy(scene->hdr.values, kHdrDefaults, sizeof kHdrDefaults);
  for (int32_t& id : scene->scriptIds) id = -1;
  std::memset(scene->eventPartyChars, 0, sizeof scene->eventPartyChars);
  SysLockInit(&scene->eventPartyLock);
  std::memset(scene->effects, 0, sizeof scene->effects);
  for (int32_t& entry : scene->mapMenu) entry = -1;
  std::memset(scene->fieldControl.warpDisable, -1, sizeof scene->fieldControl.warpDisable);
  scene->partyLeaderLock = -1;
  for (int32_t& file : scene->effectFiles) file = -1;
  std::memset(scene->eventEffects, 0, sizeof scene->eventEffects);
  for (int32_t& texture : scene->namedTextures) texture = -1;
  scene->startMode = mode;
  scene->difficultyChoice = choice;
  // 4. The 32-entry table.
  MemFree(scene->holderTable);
  scene->holderTable = static_cast<uint8_t*>(MemCalloc(32, 40));
  // 5. Objects left from a previous game.
  SceneServiceCall(kSvcDropPreviousObjects, scene);
  DestroyAllEnvEffects();
  // 6. The scene's own records.
  SceneServiceCall(kSvcCameraSetup, scene);
  for (int32_t i = 0; i < kTalkWindowCount; ++i) TalkWindowInit(&scene->talkWindows[i], i < 2 ? i : 2);
  SceneServiceCall(kSvcScriptQueueCreate, scene);
  BacklogClear(&scene->messageLog);
  // The talk windows and the select menu log what the player reads into this scene's log.
  if (GetDialogServices().followScene) {
    GetDialogServices().log = &scene->messageLog;
    GetDialogServices().sceneExists = 1;
  }
  NoticeInit(&scene->notice);
  SceneServiceCall(kSvcEnemyGaugeReset, scene);
  PartyHudInit(scene);
  for (SysLock& lock : scene->locks) SysLockInit(&lock);
  UserLevelThread::Init(&scene->jobPool, 64, 1, 0);
  UserLevelThread::Init(&scene->charJobPool, 2048, 8, 0);
  UserLevelThread::Init(&scene->mapModelPool, 64, 1, 0);
  UserLevelThread::Init(&scene->groupJobPool, 1152, 8, 0);
  // 7. Textures and the arrow model.
  scene->ui.placeNameTexture = LoadSceneTexture(context, "system/ui_btl.itp");
  scene->ui.widgetTexture = LoadSceneTexture(context, "system/ui_btl.itp");
  scene->ui.gauge.sheetTex = LoadSceneTexture(context, "system/ui_btl.itp");
  scene->ui.windowTexture = LoadSceneTexture(context, "system/ui_win.itp");
  scene->ui.gauge.windowTex = LoadSceneTexture(context, "system/ui_win.itp");
  GaugeReset(&scene->ui.gauge, 0.0f, 0.0f, 0);
  scene->ui.gauge.enabled = 1;
  scene->ui.gauge.alpha = 1.0f;
  scene->autosaveIndicator.texture = context ? context->uiSystemTexture : -1;
  LoadArrowModel(scene);
  ProtectNamedTextures(context);
  // 8. Fade and music.
  SetFadeLength(&context->fade, 11);
  ResetMusicState(context, 1000);
  context->musicState = static_cast<uint32_t>(kMusicStateWord);
  // 9. A loaded save is read in by procedure D.
  if (Flag(context, 505) != 0) {
    CopyMemberExpCurves(scene, context);
    return;
  }
  // 10. Loading screen and difficulty.
  BeginLoadingScreen(context, 1);
  ApplyDifficultyChoice(context, choice);
  Set(context, 769, 0);
  // 11. Default shortcuts.
  StartDefaultShortcuts(scene);
  // 12. Skills and growth curves.
  BuildSkillLists(scene, context);
  CopyMemberExpCurves(scene, context);
  // 13. Party slot states.
  scene->save.memberState[0] = 2;
  for (int32_t m = 1; m < kPartyMembers; ++m) scene->save.memberState[m] = 5;
  // 14. Time-attack set-up, and every queued call run to its end.
  if (mode == kStartTimeAttack) {
    Set(context, 592, 1);
    if (hooks.queueScript) hooks.queueScript(scene, "system:TimeAttackInit");
    SceneServiceCall(kSvcRunEventScripts, scene);
  }
  for (int32_t guard = 0; hooks.scriptCallCurrent && hooks.scriptCallCurrent(scene) && guard < 100000; ++guard)
    SceneServiceCall(kSvcRunEventScripts, scene);
  // 15. System save data, and the time attack's shortcuts again.
  SceneServiceCall(kSvcApplySystemDataFlags, scene);
  if (mode == kStartTimeAttack) StartDefaultShortcuts(scene);
  // 16. The carry-over, or the party's effect files.
  if (context->carryOver) {
    Set(context, 505, 0);
    if (!hooks.newGamePlusCarry || !hooks.newGamePlusCarry(scene, mode)) {
      SceneServiceCall(kSvcLoadPartyEffectFiles, scene);
      mode = kStartNewGame;
    }
  } else {
    SceneServiceCall(kSvcLoadPartyEffectFiles, scene);
  }
  scene->startMode = mode;
  // 17. No remembered slot.
  GetSaveService().rememberedSlot.store(-1);
  // 18. The fade.
  ScreenFadeIn(2, 2);
  ScreenFadeUpdate(1.0f);
  // 19. The start script.
  if (hooks.queueScript) {
    if (mode == kStartTimeAttack)
      hooks.queueScript(scene, "system:TimeAttack");
    else if (mode != kStartSettings)
      hooks.queueScript(scene, "system:gamestart");
  }
  if (mode == kStartTimeAttack) ScreenFadeIn(2, 2);
  if (mode != kStartSettings) context->sceneState |= 0x38EC137u;
  // 20, 21. The queued calls once; the remembered slot from the system data.
  SceneServiceCall(kSvcRunEventScripts, scene);
  const int32_t last = context->lastSlot;
  int32_t remembered = last;
  if (last < 1)
    remembered = -1;
  else if (last > 200)
    remembered = context->lastManualSlot >= 1 && context->lastManualSlot <= 210 ? context->lastManualSlot : -1;
  GetSaveService().rememberedSlot.store(remembered);
}

void FreeCursorForgetAll(FreeCursorState* state) {
  for (FreeCursorPosition* record = state->cursors; record;) {
    FreeCursorPosition* next = record->next;
    delete record;
    record = next;
  }
  state->cursors = nullptr;
  state->cursor = nullptr;
}

// ---- Teardown ------------------------------------------------------------------------------------

void SceneTeardown(GameScene* scene) {
  if (!scene) return;
  if (GetDialogServices().followScene && GetDialogServices().log == &scene->messageLog) {
    GetDialogServices().log = nullptr;
    GetDialogServices().sceneExists = 0;
  }
  GameArea& area = GetGameArea();
  GameContext* context = scene->context;
  SceneHooks& hooks = GetSceneHooks();
  RenderContext* kernel = context ? context->kernel : nullptr;
  // 1.
  if (area.charUpdateLock.state.load() > 1 && area.charUpdateLock.owner.load() == hal::CurrentThreadId())
    SysLockLeave(&area.charUpdateLock);
  SceneServiceCall(kSvcFieldObjectsReset, scene);
  SceneServiceCall(kSvcSyncLeaderChr, scene);
  if (context) StopAllEnvSE(context->envSe.get());
  ReleaseArrowModel(scene);
  SceneServiceCall(kSvcResetIntercept, scene);
  scene->interceptBattle = nullptr;
  SceneServiceCall(kSvcFishingEnd, scene);
  for (SceneNearestSlot& slot : scene->nearest) {
    slot.index = -1;
    slot.value = 0.0f;
  }
  FreeGuideMesh(scene);
  if (kernel) FlushDrawCommands(kernel);
  // 2.
  SceneServiceCall(kSvcReleaseDamageShows, scene);
  SysLockDelete(&scene->markers.lock);
  UserLevelThread::Wait(&scene->jobPool, -1);
  // 3.
  std::memcpy(scene->hdr.values, kHdrDefaults, sizeof kHdrDefaults);
  if (hooks.setEffectTimeStep) hooks.setEffectTimeStep(nullptr);
  scene->camera.distance[0] = 10.0f;
  scene->camera.distance[1] = 10.0f;
  scene->camera.distance[2] = 1.0f;
  scene->camera.scale = 1.0f;
  // 4.
  SceneServiceCall(kSvcEmptyFieldObjectPools, scene);
  CharIconClearAll(&scene->charIcons);
  SceneServiceCall(kSvcMarkerClearAll, scene);
  // 5.
  UserLevelThread::Shutdown(&area.sharedPool);
  for (SysLock& lock : area.sharedLocks) SysLockDelete(&lock);
  SceneServiceCall(kSvcShutdownSharedPools, scene);
  DestroyAllEnvEffects();
  // 6.
  FreeCursorForgetAll(&scene->freeCursor);
  std::memset(&scene->freeCursor, 0, sizeof scene->freeCursor);
  MemFree(scene->itemPalette);
  scene->itemPalette = nullptr;
  SceneServiceCall(kSvcUiTextureHolderRelease, scene);
  SceneServiceCall(kSvcEnemyGaugeReset, scene);
  SceneServiceCall(kSvcStopScriptThreads, scene);
  SceneServiceCall(kSvcPortraitRelease, scene);
  SceneServiceCall(kSvcStopAllSounds, scene);
  SceneServiceCall(kSvcVoiceChatterRelease, scene);
  // 7.
  DrainAsyncTextureRequests(scene);
  SceneServiceCall(kSvcReleaseSceneEffectFiles, scene);
  for (int32_t& file : scene->effectFiles) file = -1;
  ReleaseSceneTexture(context, &scene->ui.placeNameTexture);
  ReleaseSceneTexture(context, &scene->ui.widgetTexture);
  ReleaseSceneTexture(context, &scene->ui.gauge.sheetTex);
  ReleaseSceneTexture(context, &scene->ui.windowTexture);
  ReleaseSceneTexture(context, &scene->ui.gauge.windowTex);
  for (int32_t& texture : scene->namedTextures) ReleaseSceneTexture(context, &texture);
  SceneServiceCall(kSvcReleaseNonPartyObjects, scene);
  SceneServiceCall(kSvcReleaseEvAtari, scene);
  SysLockEnter(&area.charUpdateLock);
  SysLockLeave(&area.charUpdateLock);
  // 8. Flags 0-497, the camera, the per-object tables, the point lights and the party HUD.
  if (context) std::memset(context->gameFlags, 0, 498 * sizeof(int32_t));
  SceneServiceCall(kSvcCameraReset, scene);
  std::memset(scene->objectTableA, 0, sizeof scene->objectTableA);
  std::memset(scene->objectTableB, 0, sizeof scene->objectTableB);
  scene->pointLights.count = 0;
  scene->pointLights.capacity = kScenePointLightCapacity;
  SysLockDelete(&scene->pointLights.lock);
  PartyHudInit(scene);
  // 9.
  SceneServiceCall(kSvcUnmountPacks, scene);
  SceneServiceCall(kSvcReleaseScripts, scene);
  ReleaseAreaScripts(scene);
  SceneServiceCall(kSvcSweepStatusRecords, scene);
  SceneServiceCall(kSvcReleaseEventScript, scene);
  // 10.
  for (TalkWindow& window : scene->talkWindows) TalkWindowClose(&window, 0);
  SceneServiceCall(kSvcScriptQueueDestroy, scene);
  SceneServiceCall(kSvcActVoiceCueClearAll, scene);
  SceneServiceCall(kSvcStopAllSounds, scene);
  SceneServiceCall(kSvcVoiceChatterRelease, scene);
  // 11.
  CloseSceneMenu(scene);
  SceneServiceCall(kSvcCloseUiLayers, scene);
  SceneServiceCall(kSvcReleaseAllArrangeObjects, scene);
  SceneServiceCall(kSvcReleaseEffectOwners, scene);
  // 12.
  SysLockDelete(&scene->talkLock);
  ClearAllKeyAnimes();
  SceneServiceCall(kSvcEnemyGaugeReset, scene);
  SceneServiceCall(kSvcPortraitRelease, scene);
  DrainAsyncTextureRequests(scene);
  // 13.
  for (void*& buffer : scene->effectBuffers) {
    MemFree(buffer);
    buffer = nullptr;
  }
  MemFree(scene->skillIdList);
  scene->skillIdList = nullptr;
  scene->skillIdCount = 0;
  std::memset(scene->objectTableA, 0, sizeof scene->objectTableA);
  std::memset(scene->objectTableB, 0, sizeof scene->objectTableB);
  scene->pointLights.count = 0;
  scene->pointLights.capacity = kScenePointLightCapacity;
  scene->sceneValueA = 0;
  scene->sceneValueB = 255;
  MemFree(scene->holderTable);
  scene->holderTable = nullptr;
  SceneServiceCall(kSvcRemovePlacedObjects, scene);
  SceneServiceCall(kSvcReleaseMemberEffects, scene);
  SysLockDelete(&scene->eventPartyLock);
  // 14.
  for (SysLock& lock : scene->locks) SysLockDelete(&lock);
  UserLevelThread::Shutdown(&scene->charJobPool);
  UserLevelThread::Shutdown(&scene->jobPool);
  UserLevelThread::Shutdown(&scene->groupJobPool);
  UserLevelThread::Shutdown(&scene->mapModelPool);
  // 15. Holders of the marker lock are reported before it goes.
  CRWLock::Release(&scene->markerLock);
  // 16.
  GetSaveService().rememberedSlot.store(context && context->lastSlot >= 1 ? context->lastSlot : -1);
  SysLockDelete(&area.sceneResourceLock);
  SysLockDelete(&scene->blendLock);
  // The field's record of the scene (its map, tables and lights) goes with it.
  if (hooks.releaseField) hooks.releaseField(scene);
  if (area.sceneContext == context) area.sceneContext = nullptr;
  if (area.partyScene == scene) area.partyScene = nullptr;
}

// ---- Menus and requests ------------------------------------------------------------------------

void CloseSceneMenu(GameScene* scene) {
  if (!scene || !scene->menuHandle) return;
  const int32_t type = scene->menuType;
  SceneHooks& hooks = GetSceneHooks();
  GameContext* context = scene->context;
  if (type < 1 || type > 17) {
    ErrorLog("NOT FOUND MENU TYPE!\n");
  } else {
    // The menu's own area releases its record.
    if (auto release = hooks.releaseMenus[type]) release(scene, type, scene->menuHandle);
    if (type == 1) std::memset(scene->mapMenu, 0xFF, sizeof scene->mapMenu);
    scene->menuActive = 0;
    if ((type == 1 || type == 2) && context && context->kernel) StartCrossFade(context->kernel, 10);
    // The generic menu records keep the system save data current, except in time attack.
    if (((type >= 3 && type <= 12) || type == 14) && Flag(context, 592) == 0 && hooks.saveSystemData) hooks.saveSystemData(scene);
  }
  scene->menuHandle = nullptr;
  scene->menuType = 0;
  scene->screenMode = 0;
}

void DrainAsyncTextureRequests(GameScene* scene) {
  if (!scene || !scene->context) return;
  // Requests whose file is still being read are waited for; a reader that never finishes ends
  // the wait after a few seconds instead of hanging the load.
  for (int32_t polls = 0; ProcessAsyncTextureRequests(scene->context) > 0; ++polls) {
    if (polls >= 5000) {
      ErrorLog("DrainAsyncTextureRequests: requests still waiting\n");
      return;
    }
    hal::SleepMs(1);
  }
}

// ---- Difficulty and small accessors -------------------------------------------------------------

int32_t DifficultyLevel() {
  GameContext* context = SceneContext();
  if (!context || !context->scene) return 2;
  const int32_t bits = GetFlag(context, 504);
  if (bits & 4) return 1;
  if (bits & 2) return 4;
  if (bits & 1) return 3;
  return 2;
}

float DifficultyDamageScale(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  const int32_t bits = Flag(context, 504);
  if (bits & 4) return 0.5f;
  if (bits & 2) return Flag(context, 588) != 0 ? 5.25f : 3.5f;
  if (bits & 1) return 1.75f;
  return 1.0f;
}

float DifficultyDealtScale(GameScene* scene) {
  const int32_t bits = Flag(scene ? scene->context : nullptr, 504);
  if (bits & 4) return 1.5625f;
  if (bits & 2) return 0.8181820f;
  if (bits & 1) return 0.9523810f;
  return 1.0f;
}

bool CheckFlag588Mode(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  const int32_t bits = Flag(context, 504);
  return Flag(context, 588) != 0 && (bits & 2) && !(bits & 4);
}

bool CheckFlag768Mode(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  return Flag(context, 768) != 0 && CheckFlag588Mode(scene);
}

int32_t GetFlag551Rate(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  int32_t rate = Flag(context, 551);
  if (rate < 100) {
    rate = 100;
    Set(context, 551, rate);
  } else if (rate > 200) {
    rate = 200;
    Set(context, 551, rate);
  }
  return rate * 100;
}

int32_t SceneTimerAMs(const GameScene* scene) {
  return static_cast<int32_t>(scene->save.timeAttackTimerA * 33.333 + 0.5);
}
int32_t SceneTimerBMs(const GameScene* scene) {
  return static_cast<int32_t>(scene->save.timeAttackTimerB * 33.333 + 0.5);
}

int32_t FindTimeAttackEntry(GameScene* scene, int32_t index, int32_t rank, int32_t column) {
  GameContext* context = scene ? scene->context : nullptr;
  const TimeAttackTable* table = context ? context->timeAttack.get() : nullptr;
  if (!table || !table->records || table->count <= 0) return -1;
  constexpr int32_t kRowInts = static_cast<int32_t>(sizeof(TimeAttackRecord) / sizeof(int32_t));
  // Rank and column come from the caller; a place outside the row reads nothing.
  const int64_t place = static_cast<int64_t>(rank) * 3 + column + 13;
  if (place < 13 || place >= kRowInts || column < 0 || column > 2) return -1;
  int32_t start = 0;
  if (index >= 1) {
    if (index > 25) return -1;
    const int32_t row = table->idMap[index];
    if (row < 0) return -1;
    start = row + 1;
  }
  for (int32_t row = start; row < table->count; ++row) {
    int32_t words[kRowInts];
    std::memcpy(words, &table->records[row], sizeof words);
    if (words[place] >= 1) return words[0] != 0 ? words[0] : -1;
  }
  return -1;
}

void SetMemberSkillShortcut(GameScene* scene, int32_t member, int32_t shortcut, int32_t value) {
  // A negative member would index before the records.
  if (!scene || member < 0 || member >= 40 || shortcut < 0 || shortcut > 7) return;
  auto setOne = [&](int32_t m) {
    PartyMemberRecord& record = scene->save.members[m];
    if (value < 0) {
      record.shortcuts[shortcut] = -1;
      return;
    }
    record.shortcuts[shortcut] = static_cast<int16_t>(value);
    if (shortcut <= 3 && value < kMemberSkillSlots && record.skillSlots[value].shortcutWord < 0)
      record.skillSlots[value].shortcutWord = 0;
  };
  if (member >= 20) {
    setOne(member - 20);
    return;
  }
  setOne(member);
  if (member <= 5) setOne(member + 10);
  else if (member >= 10 && member <= 15) setOne(member - 10);
}

// ---- The game scene's procedures ----------------------------------------------------------------

// SceneUpdate: scene_update.cpp; SceneMenuUpdate: scene_frame_step.cpp.

int32_t SceneDraw3D(GameContext* context, int32_t a, int32_t b) {
  SceneProc draw = GetSceneHooks().draw3D;
  return draw ? draw(context, a, b) : 0;
}

int32_t SceneDraw2D(GameContext* context, int32_t a, int32_t b) {
  SceneProc draw = GetSceneHooks().draw2D;
  return draw ? draw(context, a, b) : 0;
}

GameScene* SceneAllocate(GameContext* context) {
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  if (!scene) {
    ErrorLog("scene: no memory for the game scene");
    return nullptr;
  }
  context->scene = scene;
  // The map rules count explored cells of this scene's bits, while walking as in the menus.
  MapServices& services = GetMapServices();
  services.flags = context->gameFlags;
  services.exploreBits = scene->save.exploration;
  services.exploreBytes = static_cast<int64_t>(sizeof scene->save.exploration);
  return SceneConstruct(scene);
}

void SceneFree(GameContext* context) {
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return;
  MapServices& services = GetMapServices();
  if (services.exploreBits == scene->save.exploration) {
    services.flags = nullptr;
    services.exploreBits = nullptr;
    services.exploreBytes = 0;
  }
  DestroySceneMembers(scene);
  MemFree(scene);
  context->scene = nullptr;
}

void ReturnToTitle(GameContext* context) {
  if (!context || !context->scene) return;
  SceneTeardown(context->scene);
  SceneFree(context);
  TitleInstall(context);
}
