#include "script/flow_commands.h"

#include <cstring>

#include "libmisc/le_bytes.h"
#include "script/script_exec.h"
#include "script/script_machine.h"
#include "script/script_names.h"
#include "script/script_target.h"
#include "table/calc_text.h"

namespace {


// The position offset bytes from `from`, or null when it lies outside the function's code
// (the runner then ends the function or leaves its innermost block).
const uint8_t* JumpTarget(const ScriptFuncContext* context, const uint8_t* from, int64_t offset) {
  if (!from) return nullptr;
  const int64_t at = (from - context->code) + offset;
  if (at < 0 || static_cast<uint64_t>(at) >= context->codeLength) return nullptr;
  return context->code + at;
}

const uint8_t* EndOfFunction(const uint8_t*, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                             ScriptArg*, ScriptTarget*) {
  return ScriptFinish(done, run, nullptr);
}

const uint8_t* NoEffect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg*, ScriptTarget*) {
  return ScriptFinish(done, run, nextPc);
}

// Never ends on its first run, so Wait 0 lasts one frame.
const uint8_t* Wait(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget*) {
  const bool first = run->scratch[0] == 0;
  run->scratch[0] = 1;
  if (first || run->timer < static_cast<float>(ScriptArgInt(args[0]))) {
    run->cont = 0;
    return nextPc;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* If(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (ScriptArgInt(args[0]) != 0) return ScriptFinish(done, run, nextPc);
  context->elseChain = 1;
  return ScriptFinish(done, run, JumpTarget(context, nextPc, ScriptArgInt(args[1])));
}

const uint8_t* ElseIf(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                      ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (context->elseChain != 0) {
    if (ScriptArgInt(args[0]) != 0) return ScriptFinish(done, run, nextPc);
    context->elseChain = 1;
  }
  return ScriptFinish(done, run, JumpTarget(context, nextPc, ScriptArgInt(args[1])));
}

const uint8_t* Else(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                    ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (context->elseChain != 0) return ScriptFinish(done, run, nextPc);
  return ScriptFinish(done, run, JumpTarget(context, nextPc, ScriptArgInt(args[0])));
}

// The value of the case statement at target, when target holds a whole case statement with
// a compiled expression.
bool CaseValue(const ScriptFuncContext* context, const uint8_t* target, ScriptRunState* run, ScriptThread* thread,
               ScriptTarget* owner, int32_t* value) {
  const uint8_t* end = context->code + context->codeLength;
  if (!target || end - target < 8 || ReadLeU16(target) != kScriptOpCase || ReadLeU16(target + 2) != kScriptTagExpr)
    return false;
  const int32_t n = ReadLeS32(target + 4);
  if (n < 0 || n > end - (target + 8)) return false;
  CalcThreadRecord record{};
  record.value = thread ? static_cast<int32_t>(thread->id) : 0;
  std::memcpy(record.work, run->work, sizeof record.work);
  ScriptValue v{0.0f, 0, 0};
  if (n > 0) CalcText::Exec(&v, target + 8, &record, nullptr, owner, ResolveScriptName, context->owner, n);
  *value = ScriptValueToInt(&v);
  return true;
}

// The jump table follows as a statement of its own; each of its int arguments counts from its
// own tag. The first is the default, the others point at case statements.
const uint8_t* Switch(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                      ScriptThread* thread, ScriptArg* args, ScriptTarget* owner) {
  const uint8_t* end = context->code + context->codeLength;
  if (!nextPc || end - nextPc < 8 || ReadLeU16(nextPc) != kScriptOpJumpTable) return ScriptFinish(done, run, nextPc);
  auto entry = [&](int32_t k) -> const uint8_t* {  // table argument k (1-based), or null
    const uint8_t* tag = nextPc + 2 + int64_t{6} * (k - 1);
    if (end - tag < 6 || ReadLeU16(tag) != kScriptTagInt) return nullptr;
    return JumpTarget(context, tag, ReadLeS32(tag + 2));
  };
  const int32_t v = ScriptArgInt(args[0]);
  const int32_t n = ScriptArgInt(args[1]);
  for (int32_t k = 2; k <= n; ++k) {
    const uint8_t* tag = nextPc + 2 + int64_t{6} * (k - 1);
    if (end - tag < 6) break;
    int32_t value = 0;
    const uint8_t* target = entry(k);
    if (CaseValue(context, target, run, thread, owner, &value) && value == v) return ScriptFinish(done, run, target);
  }
  return ScriptFinish(done, run, entry(1));
}

void ClearLoopBack(ScriptFuncContext* context) {
  context->loopBackPending = 0;
  context->loopBack = nullptr;
}

const uint8_t* JumpTable(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget*) {
  ClearLoopBack(context);
  return ScriptFinish(done, run, JumpTarget(context, nextPc, ScriptArgInt(args[0])));
}

const uint8_t* Break(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                     ScriptThread*, ScriptArg* args, ScriptTarget*) {
  ClearLoopBack(context);
  return ScriptFinish(done, run, JumpTarget(context, nextPc, ScriptArgInt(args[0])));
}

const uint8_t* CloseBlock(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (!context->loopBackPending || !context->loopBack) return ScriptFinish(done, run, nextPc);
  const uint8_t* back = context->loopBack;
  ClearLoopBack(context);
  return ScriptFinish(done, run, back);
}

}  // namespace

void InstallFlowCommands(ScriptHandler* table) {
  auto set = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  set(0x8000, EndOfFunction);
  set(0x8008, Wait);
  set(0x807F, NoEffect);
  set(0x8080, If);
  set(0x8081, ElseIf);
  set(0x8082, Else);
  set(0x8083, Switch);
  set(kScriptOpJumpTable, JumpTable);
  set(0x8086, Break);
  set(0x8087, CloseBlock);
  set(kScriptOpCase, NoEffect);
  set(0x8089, NoEffect);
  set(0x81FE, NoEffect);
  set(0x8221, NoEffect);
}
