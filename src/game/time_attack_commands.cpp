#include "game/time_attack_commands.h"

#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_start.h"
#include "game/script_command_context.h"
#include "game/time_attack.h"
#include "libmisc/errorlog.h"

namespace time_attack_commands {
namespace {

constexpr int32_t kFlagClockOff = 19;
constexpr int32_t kFlagRankClass = 504;
constexpr int32_t kFlagRunOver = 505;
constexpr int32_t kFlagRunning = 556;
constexpr int32_t kFlagClock = 557;
constexpr int32_t kFlagOptionA = 588;
constexpr int32_t kFlagModeCode = 597;
constexpr int32_t kFlagAllStages = 654;
constexpr int32_t kFlagAllStagesTime = 655;
constexpr int32_t kFlagOptionB = 768;
constexpr int32_t kAllStages = 25;
constexpr int32_t kRunOver = 300;
constexpr uint32_t kNewBest = 0x80000000u;

// A rank or mode the menu left out of range is logged and played as rank 1 / mode 0.
int32_t CheckedRank(int32_t rank) {
  if (ScriptInRange(rank, 0, 5)) return rank;
  ErrorLog("Invalid game rank\n");
  return 1;
}
int32_t CheckedMode(int32_t mode) {
  if (ScriptInRange(mode, 0, 2)) return mode;
  ErrorLog("Invalid game mode\n");
  return 0;
}

const TimeAttackRecord* StageRecord(const TimeAttackTable* table, int32_t stage) {
  if (!table || !table->records || !ScriptInRange(stage, 0, kTimeAttackIds - 1)) return nullptr;
  const int32_t row = table->idMap[stage];
  return row >= 0 && row < table->count ? &table->records[row] : nullptr;
}

// The flag of the stage's best time at the rank and mode; 0 without a record.
int32_t RecordFlagOf(const TimeAttackTable* table, int32_t stage, int32_t rank, int32_t mode) {
  const TimeAttackRecord* record = StageRecord(table, stage);
  return record ? record->timeFlag[rank][mode] : 0;
}

// A smaller time (or an empty record) becomes the best, marked new, with the party that ran it.
// The flag number comes from the table: one outside the flags stores nothing, so a stage
// without a record does not write game flag 0.
void RecordBest(GameContext* c, GameScene* scene, int32_t flag, int32_t time, const TimeAttackRecord* record,
                int32_t rank, int32_t mode) {
  if (!ScriptInRange(flag, 1, kGameFlagCount - 1)) return;
  int32_t& best = c->gameFlags[flag];
  // Signed: a best time marked new (bit 31) is never replaced.
  if (best != 0 && best <= time) return;
  best = static_cast<int32_t>(static_cast<uint32_t>(time) | kNewBest);
  const int32_t partyFlag = record ? record->partyFlag[rank] : 0;
  if (!ScriptInRange(partyFlag, 1, kGameFlagCount - 1)) return;
  const int32_t members[3] = {scene->save.partyOrder.member[0], scene->save.partyOrder.member[1],
                              scene->save.partyOrder.member[2]};
  c->gameFlags[partyFlag] = EncodeTimeAttackParty(c->gameFlags[partyFlag], mode, members);
}

const uint8_t* TimeAtkStart(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  TimeAttackTable* table = c ? c->timeAttack.get() : nullptr;
  if (!scene || !table) return ScriptFinish(done, run, nextPc);
  TimeAttackRun& r = table->run;
  const int32_t rank = CheckedRank(r.rank);
  const int32_t mode = CheckedMode(r.mode);
  static constexpr int32_t kRankClass[6] = {1, 2, 3, 4, 4, 4};
  static constexpr int32_t kClassFlag[5] = {0, 4, 0, 1, 2};
  int32_t* flags = c->gameFlags;
  flags[kFlagModeCode] = 3 - mode;
  if (flags[kFlagAllStages] == 0) {
    r.valueA = 0;
    r.valueB = 0;
    // The state to return to when the run is over: the snapshot, which the run's end reads
    // back. The kept checkpoint stays the game's own.
    SaveImageWrite(scene, 2);
    std::memset(scene->services.battleWords, 0, sizeof scene->services.battleWords);
  }
  flags[kFlagRankClass] = kClassFlag[kRankClass[rank]];
  flags[kFlagOptionA] = rank >= 4 ? 1 : 0;
  flags[kFlagOptionB] = rank == 5 ? 1 : 0;
  if (r.stage == kAllStages) {
    flags[kFlagAllStages] = 1;
    flags[kFlagAllStagesTime] = 0;
    r.stage = FindTimeAttackEntry(scene, 0, rank, mode);
    scene->secondTimer = 0.0;
  }
  flags[kFlagRunning] = 1;
  r.recordFlag = RecordFlagOf(table, r.stage, rank, mode);
  flags[kFlagClock] = 0;
  scene->saveBlocks.timeAttackState = 1;
  scene->bossTimer = 0.0;
  scene->battleMode = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* TimeAtkEnd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (c) c->gameFlags[kFlagClockOff] = 0;
  if (GameScene* scene = c ? c->scene : nullptr) scene->battleMode = 0;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* EndTimeAtk(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* function, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  TimeAttackTable* table = c ? c->timeAttack.get() : nullptr;
  if (!scene || !table) return ScriptFinish(done, run, nextPc);
  TimeAttackRun& r = table->run;
  const int32_t rank = CheckedRank(r.rank);
  const int32_t mode = CheckedMode(r.mode);
  int32_t* flags = c->gameFlags;
  RecordBest(c, scene, r.recordFlag, flags[kFlagClock], StageRecord(table, r.stage), rank, mode);
  scene->saveBlocks.timeAttackState = 1;
  bool nextQueued = false;
  if (flags[kFlagAllStages] != 0) {
    r.stage = FindTimeAttackEntry(scene, r.stage, rank, mode);
    if (r.stage == kAllStages) {
      r.recordFlag = RecordFlagOf(table, kAllStages, rank, mode);
      RecordBest(c, scene, r.recordFlag, flags[kFlagAllStagesTime], StageRecord(table, kAllStages), rank, mode);
      r.valueB = 1;
    } else {
      PostObjectEvent(c, "system:timeatkstart", nullptr);
      nextQueued = true;
    }
  }
  // The screen stays covered until the next stage or the return.
  c->fade.kind = 2;
  c->fade.frames = 2;
  c->fade.level = 2.0f;
  if (!nextQueued) flags[kFlagRunOver] = kRunOver;
  // The calling function ends here and does not return to a caller.
  if (function) function->depth = 0;
  return ScriptFinishForFrame(done, run, nullptr);
}

}  // namespace
}  // namespace time_attack_commands

void InstallTimeAttackCommands(ScriptHandler* table) {
  using namespace time_attack_commands;
  table[0x80B6 - kScriptOpBase] = TimeAtkStart;
  table[0x80B7 - kScriptOpBase] = TimeAtkEnd;
  table[0x811F - kScriptOpBase] = EndTimeAtk;
}
