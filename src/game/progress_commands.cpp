#include "game/progress_commands.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/save_memory.h"
#include "game/scene_achievements.h"
#include "game/script_command_context.h"
#include "hal/file.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "platform/platform_interface.h"
#include "libmisc/le_bytes.h"
#include "table/system_data.h"
#include "table/text_tables.h"

namespace progress_commands {
namespace {

constexpr int32_t kDiaryCharaFirst = 9580;
constexpr int32_t kDiaryCharaLast = 9595;
constexpr int32_t kDiaryCharaBits = (kDiaryCharaLast - kDiaryCharaFirst + 1) * 32;
constexpr int32_t kSuccessorSteps = 64;
constexpr double kDiaryStampMax = 107999970.0;
constexpr int32_t kFlagKilledEnemies = 638;
constexpr int32_t kFlagTimer = 557;
constexpr int32_t kFlagGalleryReplay = 584;
constexpr int32_t kFlagGalleryEvent = 583;
constexpr int32_t kFlagSceneReload = 505;
constexpr int32_t kGalleryLastFixedEntry = 94;

ProgressCommandHooks& H() { return GetProgressCommandHooks(); }

const PersonEntry* FindCharacter(int32_t key, int32_t bit) {
  int32_t count = 0;
  const PersonEntry* table = H().characterTable ? H().characterTable(&count) : nullptr;
  const PersonEntry* at = nullptr;
  for (int32_t i = 0; table && i < count && !at; ++i)
    if (table[i].id == key) at = &table[i];
  // Bits 1 to 5 belong to the character's current form.
  if (at && bit >= 1 && bit <= 5)
    for (int32_t steps = 0; at->linked && steps < kSuccessorSteps; ++steps) at = at->linked;
  return at;
}

// 8k + b of the entry, or -1 outside the packed bits (kept wide: b comes from a script).
int32_t DiaryCharaBit(const PersonEntry* entry, int32_t bit) {
  const int64_t n = 8 * static_cast<int64_t>(entry->number) + bit;
  return n >= 0 && n < kDiaryCharaBits ? static_cast<int32_t>(n) : -1;
}

const uint8_t* GameOver(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  // The stage is a signed byte: a later stage is never set back.
  if (static_cast<int8_t>(scene->gameOverStage) < 3) scene->gameOverStage = 3;
  if (scene->gameOverStage == 8) return ScriptFinish(done, run, nextPc);
  return ScriptWait(done, run, nextPc);
}

const uint8_t* ReturnTitle(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) scene->returnToTitle = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SystemSave(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  SaveContextSystemData(ScriptGameContext());
  return ScriptFinish(done, run, nextPc);
}

bool IsFolder(const char* path) { return hal::PathAttributes(path) == hal::PathKind::kFolder; }

// Whether the save data of an earlier title (1 or 2) is there: its folder under the user's saved
// games, or, for title 2, the store's save folder beside the game's own folder.
bool EarlierSaveFound(int32_t title) {
  if (title != 1 && title != 2) return false;
  char path[1024];
  char root[1024];
  if (hal::KnownFolderPath(hal::KnownFolder::kSavedGames, root, sizeof root)) {
    const int n = std::snprintf(path, sizeof path, "%s/Tavrek/%s", root, title == 1 ? "Zu Quorin" : "Zu8");
    if (n > 0 && static_cast<size_t>(n) < sizeof path && IsFolder(path)) return true;
  }
  if (title != 2 || hal::CurrentFolderPath(root, sizeof root) == 0) return false;
  if (char* slash = std::strrchr(root, '/')) *slash = '\0';
  const int n = std::snprintf(path, sizeof path, "%s/Zu Ferelith Orsa/savedata/steamsave", root);
  return n > 0 && static_cast<size_t>(n) < sizeof path && IsFolder(path);
}

// A find is reported on the next frame; the statement's scratch keeps it meanwhile.
const uint8_t* CheckSaveData(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  uint8_t& found = run->scratch[0];
  if (run->timer == 0.0f) {
    found = EarlierSaveFound(ScriptArgInt(args[0])) ? 2 : 0;
    if (found) return ScriptWait(done, run, nextPc);
    if (c) SetFlag(c, ScriptArgInt(args[1]), 0);
    return ScriptFinish(done, run, nextPc);
  }
  if (found == 0) return ScriptWait(done, run, nextPc);
  if (c) SetFlag(c, ScriptArgInt(args[1]), found == 2 ? 1 : 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetTrophy(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t n = ScriptArgInt(args[0]);
  // The queue itself refuses an id it holds already, and drops one when full.
  if (c && ScriptInRange(n, 0, kAchievementsKnown - 1) && !c->unlocked[n]) QueueAchievement(c, n);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetTrophyDirect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t n = ScriptArgInt(args[0]);
  // The number indexes the unlocked bytes: anything outside them is refused.
  if (c && ScriptInRange(n, 0, kAchievementsKnown - 1) && !c->unlocked[n]) {
    unlockAchievementID(GetPlatformInterface(), n);
    c->unlocked[n] = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

// Character scripts read the flags on the job workers: the stamp is one atomic store.
const uint8_t* SetDiaryFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t n = ScriptArgInt(args[0]);
  if (!c) return ScriptFinish(done, run, nextPc);
  if (!ScriptInRange(n, 0, kGameFlagCount - 1)) {
    ErrorLog("CSOC_GetFlag flagno over\n");
    return ScriptFinish(done, run, nextPc);
  }
  const double clock = c->scene ? c->scene->gameClock : 0.0;
  const int32_t value = ScriptArgInt(args[1]) != 0 ? DiaryTimeStamp(clock) : 0;
  std::atomic_ref<int32_t>(c->gameFlags[n]).exchange(value, std::memory_order_acq_rel);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetDiaryCharaFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (!c) return ScriptFinish(done, run, nextPc);
  const int32_t bit = ScriptArgInt(args[1]);
  if (const PersonEntry* entry = FindCharacter(ScriptArgInt(args[0]), bit)) {
    const int32_t n = DiaryCharaBit(entry, bit);
    if (n >= 0) Menu9SetFlagBit(c, kDiaryCharaFirst, kDiaryCharaLast, n, ScriptArgInt(args[2]) != 0);
  }
  if (c->scene) {
    CheckQuestObjectiveAchievement(c->scene);
    CheckQuestStepAchievement(c->scene);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetDiaryCharaFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (!c) return ScriptFinish(done, run, nextPc);
  const int32_t bit = ScriptArgInt(args[1]);
  int32_t value = 0;
  if (const PersonEntry* entry = FindCharacter(ScriptArgInt(args[0]), bit)) {
    const int32_t n = DiaryCharaBit(entry, bit);
    if (n >= 0) value = (static_cast<uint32_t>(c->gameFlags[kDiaryCharaFirst + n / 32]) >> (n % 32)) & 1u;
  }
  SetFlag(c, ScriptArgInt(args[2]), value);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetProgressQuest(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext())
    SetFlag(c, ScriptArgInt(args[0]), H().questRowsShown ? H().questRowsShown(c) : 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetNumKilledEnemy(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) SetFlag(c, ScriptArgInt(args[0]), c->gameFlags[kFlagKilledEnemies]);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AddKillCountMonster(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget*) {
  RecordMonsterEntry(ScriptGameScene(), ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

// The countdown: the scene counts flag 557 down once a frame and runs the caption as an event
// when it reaches 0.
const uint8_t* Timer(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  GameContext* c = ScriptGameContext();
  if (!scene || !c) return ScriptFinish(done, run, nextPc);
  const int32_t seconds = ScriptArgInt(args[0]);
  if (seconds > 0) {
    scene->battleMode = 2;
    SafeFormat(scene->timedEventLabel, sizeof scene->timedEventLabel, "%s", args[1].text);
    c->gameFlags[kFlagTimer] = static_cast<int32_t>(std::min<int64_t>(int64_t{seconds} * 30, INT32_MAX));
  } else {
    scene->battleMode = 0;
    c->gameFlags[kFlagTimer] = 0;
    scene->bossTimer = 0.0;
    scene->timedEventLabel[0] = '\0';
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* UseInsight(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  SceneObject* leader = c && c->objects.get() ? c->objects->leader : nullptr;
  if (leader && H().setInsightMode) H().setInsightMode(leader, ScriptArgInt(args[0]) != 0);
  return ScriptFinish(done, run, nextPc);
}

// A replay keeps the game's state once (the kept image's gallery mode) to return to it later.
const uint8_t* GalleryEvStart(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (!c || ScriptArgInt(args[0]) != 0) return ScriptFinish(done, run, nextPc);
  int32_t* flags = c->gameFlags;
  if (flags[kFlagGalleryReplay] < 2 && c->scene) SaveImageWrite(c->scene, 1);
  if (flags[kFlagGalleryReplay] == 1) flags[kFlagGalleryReplay] = 2;
  flags[kFlagGalleryEvent] = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GalleryEvEnd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (!c) return ScriptFinish(done, run, nextPc);
  // The screen stays covered while the next event or the kept game is set up.
  c->fade.kind = 2;
  c->fade.frames = 2;
  c->fade.level = 2.0f;
  int32_t* flags = c->gameFlags;
  int32_t& entry = GetProgressCommandState().galleryEntry;
  int32_t next = 0;
  const auto findNext = [&] { return H().galleryNextEntry && H().galleryNextEntry(entry, &next); };
  if (ScriptArgInt(args[0]) == 0) {
    if (flags[kFlagGalleryReplay] != 0 && findNext()) {
      entry = next;
      PostObjectEvent(c, "system:gallerystart", nullptr);
    } else {
      flags[kFlagSceneReload] = 300;
    }
    return ScriptFinishForFrame(done, run, nextPc);
  }
  const bool movieIdle = H().movieIdle && H().movieIdle();
  if (flags[kFlagGalleryReplay] != 0 && movieIdle && entry >= kGalleryLastFixedEntry && findNext())
    entry = next;
  else
    flags[kFlagGalleryReplay] = 0;
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace progress_commands

bool SaveContextSystemData(GameContext* context) {
  // A record never read (version word 0) is not written over the one in the store.
  if (!context || !context->systemData.get() || ReadLeU32(context->systemData->data) == 0) return false;
  GiveOptionBytes(context);
  SystemDataScene view{};
  view.flags = context->gameFlags;
  return SaveSystemData(context->systemData.get(), SaveDataMemoryStore(), &view);
}

ProgressCommandState& GetProgressCommandState() { return GetGameArea().progressCommands; }
ProgressCommandHooks& GetProgressCommandHooks() { return GetGameArea().progressCommands.hooks; }
DesperadoState& GetDesperadoState() { return GetGameArea().progressCommands.desperado; }

void Menu9SetFlagBit(GameContext* context, int32_t first, int32_t last, int32_t bit, bool value) {
  if (!context) return;
  const int64_t bits = (int64_t{last} - first + 1) * 32;
  if (bit < 0 || bit >= bits) return;
  const int32_t f = first + bit / 32;
  const uint32_t mask = 1u << (bit % 32);
  const uint32_t word = static_cast<uint32_t>(GetFlag(context, f));
  SetFlag(context, f, static_cast<int32_t>(value ? word | mask : word & ~mask));
}

int32_t DiaryTimeStamp(double clock) {
  // A clock below 0 (or not a number) stamps as 0, which is then made 1.
  const double capped = clock > 0.0 ? std::min(clock, progress_commands::kDiaryStampMax) : 0.0;
  const uint32_t stamp = static_cast<uint32_t>(static_cast<int64_t>(capped + 0.5)) & 0x7FFFFFFFu;
  if (stamp == 0) return 1;
  return stamp >= 107999970u ? 107999970 : static_cast<int32_t>(stamp);
}

void InstallProgressCommands(ScriptHandler* table) {
  using namespace progress_commands;
  const auto put = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  put(0x80B3, GameOver);
  put(0x80BC, ReturnTitle);
  put(0x818F, SystemSave);
  put(0x8224, CheckSaveData);
  put(0x811C, GetTrophy);
  put(0x817F, GetTrophyDirect);
  put(0x80F1, SetDiaryFlag);
  put(0x8164, SetDiaryCharaFlag);
  put(0x817B, GetDiaryCharaFlag);
  put(0x8163, GetProgressQuest);
  put(0x8167, GetNumKilledEnemy);
  put(0x8233, AddKillCountMonster);
  put(0x8114, Timer);
  put(0x8223, UseInsight);
  put(0x8182, GalleryEvStart);
  put(0x8183, GalleryEvEnd);
  // AutoSave, SetDiaryShopFlag and EvTimeShift have no effect in this game.
  put(0x80BB, ScriptNoEffect);
  put(0x816E, ScriptNoEffect);
  put(0x80F0, ScriptNoEffect);
}
