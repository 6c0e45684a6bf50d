// The text statement runner: one call decodes the statement at a position of a function's
// text, fills the argument slots by the command's form, calls its handler or carries out the
// block statements itself, and says where the function goes on.
#pragma once
#include <cstdint>

struct ScriptFuncContext;
struct ScriptRunState;
struct ScriptThread;
class ScriptTarget;

constexpr int32_t kTextBlockDepth = 8;      // open blocks of one call
constexpr int32_t kTextCommandBytes = 1024; // the statement an ExecuteCmd builds

// The position at which the function goes on, or null when it has ended. hold: only the
// commands that run under the hold flag may run.
const char* ExecTextStatement(const char* pc, ScriptFuncContext* context, ScriptRunState* run, ScriptThread* thread,
                              float step, ScriptTarget* owner, int32_t hold);
