#include "defence/intercept_lifecycle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_run_words.h"
#include "defence/intercept_hooks.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_params.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_score.h"
#include "defence/intercept_spawn.h"
#include "defence/intercept_tally.h"
#include "game/context_services.h"
#include "game/context_sizes.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "player/party_roster.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/npc_param_table.h"

namespace {

constexpr int32_t kJoinedWord = 674;
constexpr int32_t kDeckMax = 63;
constexpr int32_t kBattleSoundGroup = 0x20000000;
constexpr int32_t kRequestGoToMap = 12;
constexpr int32_t kRequestReturn = 54;

InterceptWorldHooks g_world;

uint32_t JoinedMask(const GameContext* game) { return game ? static_cast<uint32_t>(game->gameFlags[kJoinedWord]) : 0; }

// The supporter's own flag (named by its parameter row) is set.
bool SupporterFlag(const GameContext* game, int32_t id) {
  const NpcParamRow* row = game ? FindNpcParam(game->npcParams.get(), id) : nullptr;
  if (!row || row->levelFlag < 0) return false;
  if (row->levelFlag >= kGameFlagCount) {
    ErrorLog("GetFlag flag_no over\n");
    return false;
  }
  return game->gameFlags[row->levelFlag] > 0;
}

void SupporterLevels(InterceptBattle* battle, int32_t levels[kSupporters]) {
  GameContext* game = battle->game;
  const StageEntry* entry = InterceptStageEntry(battle);
  uint32_t mask = JoinedMask(game);
  for (int32_t i = 0; i < kSupporters; ++i) {
    levels[i] = 0;
    if (!(mask & (1u << i))) continue;
    const int32_t g = entry ? std::min(entry->supportLevels[i], 5) : 3;
    if (g < 1) {
      // The stage does not take this supporter: it leaves the party for good.
      mask &= ~(1u << i);
      continue;
    }
    levels[i] = (g > 3 ? 1 : 0) + (SupporterFlag(game, i) ? 1 : 0);
  }
  if (game) game->gameFlags[kJoinedWord] = static_cast<int32_t>(mask);
  if (!(mask & (1u << kSupporterOne))) return;
  int32_t sum = 0;
  for (int32_t i = 0; i < kSupporters; ++i)
    if (mask & (1u << i)) sum += levels[i] + 1;
  if (sum <= 0) return;
  while (static_cast<float>(levels[kSupporterOne] + 1) / static_cast<float>(sum) <= 0.1f &&
         levels[kSupporterOne] + 1 <= 6)
    ++levels[kSupporterOne];
}

void MarkInUse(GameContext* game, int32_t slot, uint8_t value) {
  CTexMgr* textures = game ? game->textures : nullptr;
  if (!textures || slot < 0 || slot >= TexSlotCount) return;
  SysLockEnter(&textures->lock);
  textures->keep[slot] = value;
  SysLockLeave(&textures->lock);
}

void ReleaseSlot(GameContext* game, int32_t* slot, bool marked) {
  if (*slot == -1) return;
  if (marked) MarkInUse(game, *slot, 0);
  if (g_world.releaseTexture) g_world.releaseTexture(game, slot);
  *slot = -1;
}

}  // namespace

InterceptWorldHooks& GetInterceptWorldHooks() { return g_world; }

void intercept_world::ReleaseTexture(GameContext* game, int32_t* slot) {
  if (game) ReleaseHeldTexture(game, slot);
}

// ---- Stage load ---------------------------------------------------------------------------------

void LoadInterceptStage(InterceptBattle* battle, GameContext* game, GameScene* scene, int32_t stageId,
                        int32_t prepareValue, int32_t eventsEnabled) {
  InterceptBattle& b = *battle;
  b.game = game;
  b.scene = scene;
  b.effectFile = 0;
  b.stageTable = CInterceptStage{};
  std::memset(&b.waveScript, 0, sizeof b.waveScript);
  CInterceptWave::ResetPlacement(&b.waveScript);
  InterceptPopupSlotsClear(battle);
  b.returnPoint = InterceptReturnPoint{};
  b.runInt = -1;
  b.runFloat = 0.0f;
  CInterceptStage::Init(&b.stageTable, game, scene, "text/intstage.csv");
  InterceptObjectsClear(battle);
  b.stageId = stageId;  // the supporter levels read the stage entry
  int32_t levels[kSupporters];
  SupporterLevels(battle, levels);
  BuildSupportDeck(battle, levels);
  b.prepareValue = prepareValue;
  b.texBoard = b.texBoard2 = b.texBoard3 = b.texPicture = -1;
  b.texBoardScaleU = b.texBoardScaleV = 1.0f;
  b.prepareFade = 0.0f;
  InterceptTallyReset(battle);
  b.eventsEnabled = static_cast<uint8_t>(eventsEnabled != 0);
  b.state = kInterceptConstructed;
  b.firstClearRun = 0;
  b.fenceBroken = 0;
  b.partyStrength = static_cast<float>(ComputePartyStrength(game));
  if (scene) AddStageRecordSlot(scene, stageId);
  InterceptEventsInit(&b.events);
  const StageEntry* entry = InterceptStageEntry(battle);
  CInterceptWave::Init(&b.waveScript, game, scene, entry ? StageText(&b.stageTable, entry->waveScript) : "",
                       entry ? entry->waveTotal : 0);
  b.runExtension = 0.0f;
  ClearSpawnEffects(battle);
  const int32_t kind = entry ? entry->kind : 0;
  switch (kind) {
    case 4: case 6: case 7: case 8: case 9:
      b.firstClearRun = 1;
      break;
    case 1: case 3: {
      bool cleared = false;
      if (scene)
        for (const InterceptStageRecord& r : scene->services.stageRecords)
          if (r.stage == stageId && (r.bits & 0xF) > 1) cleared = true;
      b.firstClearRun = !(eventsEnabled == 0 && cleared);
      break;
    }
    default:
      break;
  }
}

void BuildSupportDeck(InterceptBattle* battle, const int32_t levels[kSupporters]) {
  int32_t* deck = battle->supportDeck;
  int32_t count = 0;
  battle->supportDeckPos = 0;
  battle->supportTimerA = 300.0f;
  battle->supportTimerB = 450.0f;
  for (int32_t i = 0; i < kSupporters && count < kDeckMax; ++i) {
    if (i == kSupporterOne) continue;
    for (int32_t k = 0; k <= levels[i] && count < kDeckMax; ++k) deck[count++] = i;
  }
  for (int32_t pass = 0; pass < 4 && count > 0; ++pass)
    for (int32_t k = 0; k < count; ++k) std::swap(deck[k], deck[hal::CrtRand() % count]);
  const uint32_t mask = JoinedMask(battle->game);
  int32_t n = 0;
  for (int32_t k = 0; k < count; ++k)
    if (mask & (1u << deck[k])) deck[n++] = deck[k];
  for (int32_t pass = 0; pass < 10; ++pass) {
    bool swapped = false;
    for (int32_t m = 1; m < n; ++m) {
      if (deck[m] != deck[m - 1]) continue;
      std::swap(deck[m], m + 1 < n ? deck[m + 1] : deck[0]);
      swapped = true;
    }
    if (!swapped) break;
  }
  count = n;
  if (mask & (1u << kSupporterOne)) {
    const int32_t step = count / (levels[kSupporterOne] + 2);
    int32_t at = step / 3;
    for (int32_t k = 0; k <= levels[kSupporterOne] && count < kDeckMax; ++k, at += step) {
      const int32_t pos = std::min(at, count);
      std::memmove(&deck[pos + 1], &deck[pos], static_cast<size_t>(count - pos) * sizeof(int32_t));
      deck[pos] = kSupporterOne;
      ++count;
    }
  }
  battle->supportDeckCount = count;
}

// ---- Reset --------------------------------------------------------------------------------------

void ReleaseInterceptTextures(InterceptBattle* battle) {
  ReleaseSlot(battle->game, &battle->texBoard, true);
  ReleaseSlot(battle->game, &battle->texBoard2, false);
  ReleaseSlot(battle->game, &battle->texBoard3, true);
  ReleaseSlot(battle->game, &battle->texPicture, true);
  battle->texBoardScaleU = battle->texBoardScaleV = 1.0f;
}

void ResetIntercept(InterceptBattle* battle) {
  InterceptEventsFree(&battle->events);
  CInterceptWave::Free(&battle->waveScript);
  CInterceptStage::Clear(&battle->stageTable);
  InterceptPopupSlotsClear(battle);
  ReleaseInterceptTextures(battle);
}

// ---- Return point and leaving -------------------------------------------------------------------

const char* InterceptBattleMapPath(const InterceptBattle* battle) {
  if (!battle) return nullptr;
  const char* path = WaveText(&battle->waveScript, battle->waveScript.mapPathText);
  return path[0] ? path : nullptr;
}

void SetInterceptReturnPoint(InterceptBattle* battle, const InterceptReturnPoint* record, bool goNow) {
  InterceptReturnPoint& point = battle->returnPoint;
  // The record may be the battle's own point.
  const InterceptReturnPoint given = record ? *record : InterceptReturnPoint{};
  point = InterceptReturnPoint{};
  GameScene* scene = battle->scene;
  if (record) {
    point = given;
  } else if (scene) {
    SafeFormat(point.mapPath, sizeof point.mapPath, "%s", scene->save.areaFileName);
    if (CCharMgr* leader = BattleLeader(battle)) {
      const Vec4* p = leader->GetPos();
      point.position[0] = p->x;
      point.position[1] = p->y;
      point.position[2] = p->z;
      point.yaw = leader->m_yaw;
    }
    point.valid = 1;
  }
  static_assert(sizeof point == sizeof scene->saveBlocks.interceptReturn);
  if (scene) std::memcpy(scene->saveBlocks.interceptReturn, &point, sizeof point);
  const char* map = InterceptBattleMapPath(battle);
  if (!map) return;
  if (goNow) {
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", GetPathState()->dataFolder, map);
    if (GetSceneRequestHooks().areaChange) GetSceneRequestHooks().areaChange(scene, path, false);
  } else {
    QueueSceneRequestText(kRequestGoToMap, map);
  }
}

void InterceptLeave(InterceptBattle* battle) {
  GameScene* scene = battle->scene;
  if (!battle->returnPoint.mapPath[0] || !scene) return;
  scene->battleMode = 0;
  RevivePartyMembers(scene, 0, 1);
  SceneServiceCall(kSvcActVoiceCueClearAll, scene);
  StopSE(kBattleSoundGroup, 150);
  SceneServiceCall(kSvcVoiceChatterRelease, scene);
  QueueSceneRequestText(kRequestReturn, battle->returnPoint.mapPath);
}

void ClearInterceptRunFlags(GameContext* game) {
  if (!game) return;
  for (int32_t word : {intercept_run::kRunningWord, intercept_run::kStartCallLock, intercept_run::kRewardLock, intercept_run::kFourthRunWord}) game->gameFlags[word] = 0;
}

// ---- The game's slots ---------------------------------------------------------------------------

InterceptBattle* MakeInterceptBattle(GameScene* scene, int32_t stage, int32_t prepareValue, int32_t eventsEnabled) {
  auto* battle = new (std::nothrow) InterceptBattle();
  if (!battle) return nullptr;
  LoadInterceptStage(battle, scene ? scene->context : nullptr, scene, stage, prepareValue, eventsEnabled);
  return battle;
}

void FreeInterceptBattle(InterceptBattle* battle) {
  if (!battle) return;
  ResetIntercept(battle);
  delete battle;
}

bool InterceptSaveStage(GameScene* scene, int32_t* phase, int32_t* stage, int32_t* prepare) {
  const InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!battle) return false;
  *phase = battle->state;
  *stage = battle->stageId;
  *prepare = battle->prepareValue;
  return true;
}

void StartInterceptFromSave(GameScene* scene, int32_t stage, const uint8_t* returnPoint) {
  if (!scene) return;
  InterceptReturnPoint point{};
  if (returnPoint) std::memcpy(&point, returnPoint, sizeof point);
  point.mapPath[sizeof point.mapPath - 1] = '\0';
  StartInterceptBattleAt(scene, stage, 1, nullptr, 0);
  if (InterceptBattle* battle = SceneInterceptBattle(scene)) SetInterceptReturnPoint(battle, &point, true);
}
