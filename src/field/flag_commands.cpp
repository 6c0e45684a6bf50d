#include "field/flag_commands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "field/field_map.h"
#include "field/map_apply.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "game/object_refs.h"
#include "game/scene_achievements.h"
#include "game/scene_records.h"
#include "game/scene_requests.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/run_trace.h"
#include "model/node.h"

namespace {

constexpr int32_t kFlagDifficulty = 504;
constexpr int32_t kFlagWavePackA = 9850;
constexpr int32_t kFlagWavePackB = 9851;
constexpr int32_t kTempWorkFirst = 46;
constexpr int32_t kTempWorkLast = 61;
constexpr int32_t kWorkMemberOrder = 9;
constexpr int32_t kAchievementShrines = 16;


// The flag read that a racing exchange on another worker may meet.
int32_t LoadFlag(GameContext* c, int32_t n) {
  return std::atomic_ref<int32_t>(c->gameFlags[n]).load(std::memory_order_acquire);
}

bool AllSet(GameContext* c, int32_t first, int32_t last) {
  for (int32_t f = first; f <= last; ++f)
    if (LoadFlag(c, f) == 0) return false;
  return true;
}

void CheckFlagAchievements(GameContext* c, int32_t n) {
  GameScene* scene = c->scene;
  // Each rate reads the flags through the scene; without one there is nothing to rate.
  struct NoteRange {
    int32_t first, last, achievement;
    int32_t (*rate)(GameScene*, int32_t*, int32_t*);
  };
  static constexpr NoteRange kNotes[] = {{4301, 4340, 3, GetNoteRate08},
                                         {9101, 9220, 10, GetNoteRate16},
                                         {5101, 5144, 11, GetNoteRate17},
                                         {5051, 5083, 13, GetNoteRate18}};
  for (const NoteRange& r : kNotes)
    if (ScriptInRange(n, r.first, r.last) && scene && !c->unlocked[r.achievement] && !c->unlockBlocked &&
        r.rate(scene, nullptr, nullptr) >= 1000)
      QueueAchievementOnce(c, r.achievement);
  // Character scripts write flags on the job workers, where the platform may not be called:
  // the id goes through the queue, whose walk on the main thread unlocks it and marks it.
  if (ScriptInRange(n, 4991, 5002) && AllSet(c, 4991, 5002)) QueueAchievementOnce(c, kAchievementShrines);
  if (ScriptInRange(n, 5301, 5321)) CheckNoteSetAchievement(scene);
  if (ScriptInRange(n, 9800, 9818)) CheckQuestStepAchievement(scene);
}

// ---- Game flags and characters' words ----------------------------------------------------

const uint8_t* SetFlagCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) ScriptSetFlag(c, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrInfoFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* function, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  if (CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner)) {
    const uint32_t bits = static_cast<uint32_t>(ScriptArgInt(args[1]));
    chr->m_flags |= bits;
    // Inside a "Present_" function, hiding the first player hides the leader as well.
    if (bits == kCharFlagHidden && std::strcmp(args[0].text, "PLAYER1") == 0 && function &&
        std::strncmp(function->name, "Present_", 8) == 0)
      if (CCharMgr* leader = c->objects->leader ? AsCharMgr(ArrangeOf(c->objects->leader)) : nullptr)
        leader->m_flags |= kCharFlagHidden;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetChrInfoFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner))
    chr->m_flags &= ~static_cast<uint32_t>(ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrInfoFlagStr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner)) ParseCharOptions(chr, args[1].text);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrWork(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  const int32_t index = ScriptArgInt(args[1]);
  if (CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner)) {
    chr->SetChrWork(&args[2].value, index);
  } else if (c && c->scene && index == kWorkMemberOrder) {
    // A member without a character keeps the value in its record, one lower than scripts see.
    const int64_t stored = static_cast<int64_t>(ScriptArgInt(args[2])) - 1;
    for (int32_t s = 0; s < kPartySlotCount; ++s)
      if (std::strcmp(c->objects->partySlots[s].name, args[0].text) == 0)
        c->scene->save.members[s].orderWord = static_cast<int32_t>(std::max<int64_t>(stored, INT32_MIN));
  }
  return ScriptFinish(done, run, nextPc);
}

// The group is a kind mask over party characters, NPCs and monsters.
const uint8_t* SetChrWorkGroup(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const uint32_t group = static_cast<uint32_t>(ScriptArgInt(args[0])) & 0x7u;
  const int32_t index = ScriptArgInt(args[1]);
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t j = 0; ScriptGameContext() && pool.items && j < pool.count; ++j) {
    CCharMgr* chr = AsCharMgr(static_cast<CArrangeBase*>(pool.items[j]));
    if (chr && (static_cast<uint32_t>(chr->m_kind) & group) && !chr->IsSubPart()) chr->SetChrWork(&args[2].value, index);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CheckChrIt3Name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const int32_t index = ScriptArgInt(args[0]);
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[1].text, owner)) {
    if (ScriptInRange(index, kTempWorkFirst, kTempWorkLast)) {
      ScriptValue v{};
      v.i = chr->m_model && std::strcmp(chr->m_model->m_name, args[2].text) == 0 ? 1 : 0;
      chr->SetChrWork(&v, index);
    } else {
      ErrorLog("CheckChrIt3Name is CWK_TEMP_ only.\n");
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrAtariFlag(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner)) {
    CharAtariClearOwnFlags(chr, ~0u);
    CharAtariSetOwnFlags(chr, static_cast<uint32_t>(ScriptArgInt(args[1])));
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrID(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner)) SafeCopyString(chr->m_name, args[1].text, sizeof chr->m_name);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetChrName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                          ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner)) SafeCopyString(chr->m_text, args[1].text, sizeof chr->m_text);
  return ScriptFinish(done, run, nextPc);
}

// ---- Scene values by index -----------------------------------------------------------------

uint32_t Field(uint32_t word, int32_t shift) { return (word >> shift) & 0xFu; }
uint32_t WithField(uint32_t word, int32_t shift, uint32_t value) {
  return (word & ~(0xFu << shift)) | ((value & 0xFu) << shift);
}
// value - 1 clamped to 0..high, without overflow at the bottom of the range.
uint32_t Level(int32_t value, int32_t high) {
  return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) - 1, 0, high));
}

// The packed fields of the two wave-defence words.
void SetPackedField(GameContext* c, int32_t index, int32_t value) {
  const int32_t flag = index < 53 ? kFlagWavePackA : kFlagWavePackB;
  uint32_t w = static_cast<uint32_t>(c->gameFlags[flag]);
  // The pairs of a capped level field and its switch field: (level shift, switch shift).
  auto capLevel = [&](int32_t level, int32_t on) {
    w = WithField(w, level, std::min<uint32_t>(Field(w, level), 4));
    w = WithField(w, on, value > 0 ? 1 : 0);
  };
  auto setLevel = [&](int32_t level, int32_t on) {
    w = WithField(w, level, Level(value, 4));
    w = WithField(w, on, Field(w, on) != 0 ? 1 : 0);
  };
  switch (index) {
    case 47:
      w = WithField(w, 4, Level(value, 8));
      w = (w & ~0xEu) | 1u;
      break;
    case 48: case 50: {
      const uint32_t n = std::min<uint32_t>(Field(w, 16), 8);
      w = WithField(WithField(w, 12, n), 16, n);
      break;
    }
    case 49: w = WithField(WithField(w, 12, Level(value, 8)), 16, Level(value, 8)); break;
    case 51: capLevel(28, 24); break;
    case 52: setLevel(28, 24); break;
    case 54: capLevel(20, 16); break;
    case 55: setLevel(20, 16); break;
    case 57: capLevel(8, 4); break;
    case 58: setLevel(8, 4); break;
    default: return;
  }
  c->gameFlags[flag] = static_cast<int32_t>(w);
}

int32_t Difficulty(const ScriptArg& arg) {
  if (arg.value.isFloat) {
    const float f = arg.value.f;
    return f == 1.0f ? 4 : f == 2.0f ? 0 : f == 3.0f ? 1 : 2;
  }
  const int32_t v = arg.value.i;
  return v == 1 ? 4 : v == 2 ? 0 : v == 3 ? 1 : 2;
}

void SetSceneWork(GameContext* c, int32_t index, const ScriptArg& arg) {
  GameScene* scene = c->scene;
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  const int32_t value = ScriptArgInt(arg);
  const float f = ScriptArgFloat(arg);
  switch (index) {
    case 0:
      if (scene) {
        const int64_t difference = static_cast<int64_t>(value) - static_cast<int64_t>(scene->save.money);
        AddMoney(scene, static_cast<int32_t>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX)));
      }
      return;
    case 10: c->gameFlags[kFlagDifficulty] = Difficulty(arg); return;
    case 11:
      if (scene) scene->musicDuck = static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
      return;
    case 13: GetGameArea().roaming.suspend = value != 0; return;
    case 69: GetGameArea().roaming.skipWait = value != 0; return;
    case 45:
      if (scene) scene->scriptWork.factorA = std::clamp(static_cast<float>(value) * 0.01f, 0.0f, 2.0f);
      return;
    case 46:
      if (field) field->frame.workValue = std::clamp(static_cast<float>(value) * 0.01f, 0.0f, 1.0f);
      return;
    case 47: case 48: case 49: case 50: case 51: case 52: case 54: case 55: case 57: case 58:
      SetPackedField(c, index, value);
      return;
    case 60:
      if (field) ApplyAreaId(field, value);
      return;
    case 65: case 66: case 67:
      // The reader supplies the vector's fourth component, 1.0.
      if (field) field->secondLightColour[index - 65] = f;
      return;
    case 68:
      if (scene) scene->scriptWork.switchC = value != 0;
      return;
    case 72:
      if (scene) scene->stopMode = value == 1 ? 2 : 1;
      return;
    case 80:
      if (scene) {
        std::lock_guard<std::mutex> hold(GetGameTimeState().playTimeLock);
        scene->save.totalPlayTime = f;
      }
      return;
    case 81: case 82: case 83: case 84: case 85:
      if (scene) scene->scriptWork.counters[index - 81] = f;
      return;
    default: return;
  }
}

const uint8_t* SetWork(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) SetSceneWork(c, ScriptArgInt(args[0]), args[1]);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

void ScriptSetFlag(GameContext* context, int32_t n, int32_t value) {
  if (!context) return;
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kGameFlagCount)) {
    ErrorLog("CSOC_GetFlag flagno over\n");
    return;
  }
  std::atomic_ref<int32_t>(context->gameFlags[n]).exchange(value, std::memory_order_acq_rel);
  RUN_TRACE_EVENT("flag %d %d", n, value);
  CheckFlagAchievements(context, n);
}

void InstallFlagCommands(ScriptHandler* table) {
  table[0x802A - kScriptOpBase] = SetChrInfoFlag;
  table[0x802B - kScriptOpBase] = ResetChrInfoFlag;
  table[0x802C - kScriptOpBase] = SetFlagCommand;
  table[0x802D - kScriptOpBase] = SetChrWork;
  table[0x802E - kScriptOpBase] = SetWork;
  table[0x8175 - kScriptOpBase] = SetChrInfoFlagStr;
  table[0x817C - kScriptOpBase] = SetChrAtariFlag;
  table[0x817E - kScriptOpBase] = SetChrID;
  table[0x8190 - kScriptOpBase] = SetChrWorkGroup;
  table[0x8191 - kScriptOpBase] = SetChrName;
  table[0x8220 - kScriptOpBase] = CheckChrIt3Name;
}
