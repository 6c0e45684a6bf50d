// Script values from texts: the party names, numbers and symbols of a script file's text, and
// whole expressions; the name resolver the expression evaluator calls for unknown names.
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"

struct CScript;
struct ScriptFuncContext;
struct ScriptRunState;
struct ScriptThread;
class ScriptTarget;

// The scene's party as scripts name it; filled by the game. Without a running scene
// partyMember is not asked and the names fall through to the numbers and symbols.
struct ScriptPartyView {
  bool (*sceneRunning)() = nullptr;
  // Entry place (1 to 4) of the party order: the member index, -1 for an empty place.
  int32_t (*partyMember)(int32_t place) = nullptr;
  // The leader's character type id minus 1, or -1 without a leader.
  int32_t (*leaderValue)() = nullptr;
  // Every party character of the running scene back to its full HP.
  void (*recoverHpMax)() = nullptr;
};

int32_t EvalScriptInt(const CScript* file, const char* text, ScriptTarget* owner);
float EvalScriptFloat(const CScript* file, const char* text, ScriptTarget* owner);
// Compiles and runs an expression text; *result (also returned) is zero when it does not compile.
ScriptValue* EvalScriptExpr(const CScript* file, ScriptValue* result, const char* text, ScriptRunState* run,
                            ScriptThread* thread, ScriptTarget* owner);
// A condition text compiled and run as an integer (a float rounded half away from zero); 0
// when it does not compile.
int32_t EvalScriptCondition(const CScript* file, const char* text, ScriptRunState* run, ScriptThread* thread,
                            ScriptTarget* owner);
// The expression evaluator's name callback; context is the running file (CScript). Every name
// resolves: a float when its float and integer readings differ, else the integer. Always 1.
int32_t ResolveScriptName(const char* name, ScriptValue* result, void* context, int32_t size);

// A brace list of a text statement: the tokens of the first "{...}" block of the mode at or
// after position (within the function's text), each item at most 255 bytes. *block (the
// caller's, MemFree) holds count int32 offsets, then the item texts with their zero bytes in
// list order; offset i counts from the first item. *total: the bytes of the texts. Returns the
// position after the block, or null when the text ends before a "{" (all outputs empty). An
// empty list gives no block and the position after it.
const char* ReadBraceList(int32_t mode, const char* position, const ScriptFuncContext* function, int32_t* total,
                          int32_t* count, const char** first, int32_t** block);
