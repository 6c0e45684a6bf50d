// The command table: the names and numbers of the script commands and the handler each slot
// calls. Statement opcodes are kScriptOpBase plus a slot.
#pragma once
#include <cstdint>
#include <cstring>

#include "libmisc/scriptvalue.h"
#include "script/script_machine.h"

constexpr int32_t kScriptCommandCount = 570;
constexpr int32_t kScriptOpBase = 0x8000;
constexpr int32_t kScriptOpEnd = 0x8000;         // ends the function
constexpr int32_t kScriptOpTalkPopup = 0x8126;   // carries a text list after its arguments
constexpr int32_t kScriptSlotWhile = 132;        // carried out by the text interpreter alone
// The statements of blocks and labels.
enum ScriptControlOp : int32_t {
  kScriptOpIf = 0x8080,
  kScriptOpElseIf = 0x8081,
  kScriptOpElse = 0x8082,
  kScriptOpSwitch = 0x8083,
  kScriptOpWhile = 0x8084,
  kScriptOpJumpTable = 0x8085,
  kScriptOpBreak = 0x8086,
  kScriptOpClose = 0x8087,
  kScriptOpCase = 0x8088,
  kScriptOpDefault = 0x8089,
};
constexpr int32_t kScriptArgsCondition = -1;     // the rest of the statement is one argument text
constexpr int32_t kScriptArgCount = 16;
constexpr int32_t kScriptArgText = 256;

struct ScriptCommandName {
  const char* name;   // null: the number has no text name
  int32_t argTexts;   // argument texts the text decoder reads, or kScriptArgsCondition
};

// slot 0 to kScriptCommandCount - 1.
const ScriptCommandName& ScriptCommandNameOf(int32_t slot);
// The slot of the command with exactly that name (case-sensitive), or -1.
int32_t ScriptCommandSlotOf(const char* name);

// One argument of a statement: a number (value) or a text. Unfilled slots are zero and empty.
struct ScriptArg {
  ScriptValue value;
  char text[kScriptArgText];
};

// A command. nextPc: the position after the statement (null for the end of the function).
// A finished command sets *done to 1 and returns where execution goes on; an unfinished one
// leaves *done at 0 and runs again next time. run->cont = 1 lets the next statement follow in
// the same frame.
using ScriptHandler = const uint8_t* (*)(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context,
                                          ScriptRunState* run, ScriptThread* thread, ScriptArg* args,
                                          ScriptTarget* owner);

// A handler's end: the statement has finished and the next one (next) follows in this turn.
inline const uint8_t* ScriptFinish(int32_t* done, ScriptRunState* run, const uint8_t* next) {
  *done = 1;
  run->cont = 1;
  return next;
}
// The statement has finished, but the next one waits for the next frame.
inline const uint8_t* ScriptFinishForFrame(int32_t* done, ScriptRunState* run, const uint8_t* next) {
  *done = 1;
  run->cont = 0;
  return next;
}

// Not finished: the statement runs again next frame.
inline const uint8_t* ScriptWait(int32_t* done, ScriptRunState* run, const uint8_t* next) {
  *done = 0;
  run->cont = 0;
  return next;
}

// Where a walking command keeps the character it drives in the statement scratch, so that a
// thread stopped in the middle of the walk can give it back its standard move speed, and a
// removed character can be taken out of it. MoveRotate keeps it in a slot of its own.
constexpr int32_t kScratchMover = 176;
constexpr int32_t kScratchRotateMover = 168;
// MoveToKeyCharaAvoid keeps the character it is avoiding here; a removed object is taken out.
constexpr int32_t kScriptOpAvoidWalk = 0x81E9;
constexpr int32_t kScratchAvoidedChr = 168;
static_assert(kScratchMover + sizeof(void*) <= sizeof(ScriptRunState::scratch));

// A value of the statement scratch at a byte offset (the scratch has no alignment to rely on).
template <class T>
T ScratchGet(const ScriptRunState* run, int32_t offset) {
  T v;
  std::memcpy(&v, run->scratch + offset, sizeof v);
  return v;
}
template <class T>
void ScratchSet(ScriptRunState* run, int32_t offset, const T& v) {
  std::memcpy(run->scratch + offset, &v, sizeof v);
}

inline ScriptTarget* ScratchTarget(const ScriptRunState& run, int32_t offset) {
  ScriptTarget* target;
  std::memcpy(&target, run.scratch + offset, sizeof target);
  return target;
}
inline void SetScratchTarget(ScriptRunState* run, int32_t offset, ScriptTarget* target) {
  std::memcpy(run->scratch + offset, &target, sizeof target);
}

// Finishes at once and lets the next statement follow: the command of every slot until its own
// handler is installed. Logs the command it swallows, once per command.
const uint8_t* ScriptFinishAtOnce(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context,
                                  ScriptRunState* run, ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
// A command that has no effect in this game: logs once that it does nothing, then finishes at once.
const uint8_t* ScriptNoEffect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                              ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
// Logs "script command NAME WHAT" the first time a command is noted; later notes of it are quiet.
void NoteScriptCommandOnce(int32_t opcode, const char* what);
// Every slot ScriptFinishAtOnce except kScriptSlotWhile, which stays null.
void FillScriptHandlers(ScriptHandler* table);

// The arguments as a handler reads them: an integer rounds a float half away from zero.
inline int32_t ScriptArgInt(const ScriptArg& arg) { return ScriptValueToInt(&arg.value); }
inline float ScriptArgFloat(const ScriptArg& arg) { return ScriptValueToFloat(&arg.value); }
