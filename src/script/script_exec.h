// The bytecode statement runner: one call reads the statement at a position, fills the
// argument slots, calls the command's handler and says where the function goes on.
#pragma once
#include <cstdint>

struct ScriptFuncContext;
struct ScriptRunState;
struct ScriptThread;
class ScriptTarget;

// Argument tags of the compiled form.
constexpr uint16_t kScriptTagInt = 0x82DD;
constexpr uint16_t kScriptTagFloat = 0x82DE;
constexpr uint16_t kScriptTagText = 0x82DF;
constexpr uint16_t kScriptTagExpr = 0x82E0;

// The text list a TalkPopup statement finds at the start of its scratch: count texts, each
// starting at texts + offsets[k] and ending with a zero byte. Empty: 0 and two nulls.
struct ScriptTextList {
  int32_t count;
  const int32_t* offsets;
  const char* texts;
};

// The position at which the function goes on, or null when it has ended. hold: only the
// commands that run under the hold flag may run.
const uint8_t* ExecBinaryStatement(const uint8_t* pc, ScriptFuncContext* context, ScriptRunState* run,
                                   ScriptThread* thread, float step, ScriptTarget* owner, int32_t hold);
// True when the opcode must wait while the hold flag is set.
bool IsHeldCommand(int32_t opcode);
// The run trace's line for a command's first run (its timer still 0); nothing without a trace.
void TraceCommandStart(int32_t opcode, const ScriptRunState* run);
