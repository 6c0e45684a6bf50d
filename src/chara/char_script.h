// A character's own event-script slots: each holds one loaded script, the function it runs
// and a thread manager; the character steps both once per frame.
#pragma once
#include <cstdint>

#include "game/script_run_sets.h"
#include "libmisc/scriptvalue.h"

constexpr int32_t kCharScriptThreads = 8;
constexpr int32_t kCharScriptLoopLimit = 10;  // returns to the frame's first statement before the guard ends the frame

struct CharScriptSlot {
  // run.step is the frame step of this pass; run.cont is the run-on word the executors set
  // when the next statement may run in the same frame.
  ScriptRunState run;
  int32_t passWord;                   // cleared before every statement
  uint8_t funcState[32];              // the running function's state
  ScriptFuncContext* funcContext;     // null none
  int32_t scriptId;                   // -1 none
  int32_t contextIndex;               // -1 when no context is held
  const void* statement;              // null: the function has returned
  ScriptThreadMgr threads;
  ScriptTaskSet tasks;
  ScriptRunSet* runSet;
  void* table[8];
  uint8_t* buffers[2];                // point at the inline storage after ScriptSlotInit
  uint8_t storage[2][64];
  ScriptValue args[8];                // the values a call on the slot starts with
};
constexpr int32_t kCharScriptArgs = 8;

// Clears the slot, points its buffers at its own storage and binds it to the run set.
void ScriptSlotInit(CharScriptSlot* slot, ScriptRunSet* runSet);
