// What the game and the characters use of the script machine before the script area exists:
// the thread manager's records, the run state handed to a statement, and the machine's entry
// points as a hook record (ScriptArea::machine) that an interpreter fills at start. With
// nothing installed, loads fail, statements end at once and threads never run.
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"
#include "script/script_tasks.h"

class ScriptTarget;

constexpr uint32_t kScriptThreadFree = 0xFA0A1F01u;  // the thread id of a free context
constexpr int32_t kScriptCompiledFormat = -99999;    // format marker of a compiled script file

struct CScript;
struct ScriptThreadMgr;

// The state of the running statement. The runner writes the frame step and the hold flag
// before each statement; a handler sets the continue flag to let the next statement follow in
// the same frame. The scratch and the timer belong to the statement in progress and are
// cleared whenever another opcode starts.
struct ScriptRunState {
  uint8_t scratch[184];
  int32_t keptValue;      // kept across statements
  int32_t reserved;
  void* keptPointer;      // kept across statements
  float timer;            // time the current statement has waited
  float step;             // frame step of this run
  int32_t opcode;         // the statement in progress; -1 once one has finished
  int32_t cont;           // continue flag
  int32_t noStart;        // hold flag of this run
  int32_t wait;
  ScriptThreadMgr* threadMgr;  // null outside a thread manager
  // The runner's asynchronous tasks and the game's run set for keyed background functions
  // (null: the game context's); a thread takes both from the run state that started it.
  ScriptTaskSet* taskSet;
  void* runSet;
  ScriptValue work[8];    // the thread's work values 1 to 8
};

// One function of a loaded script file; a context is a private copy of it that also carries
// the control-flow state of one running call. code + codeLength ends the function.
struct ScriptFuncContext {
  CScript* owner;
  const uint8_t* code;
  char name[32];
  uint64_t codeLength;
  uint8_t loopBackPending;
  int32_t elseChain;
  int32_t depth;  // open blocks; exits[depth - 1] is where the innermost one leaves to
  const uint8_t* loopBack;
  const uint8_t* exits[8];
  const uint8_t* loops[8];
};
using ScriptFunc = ScriptFuncContext;

struct ScriptThread {
  uint32_t id;     // the id it was started with
  int32_t state;   // >= 0 while running, -1 stopped
  uint8_t ran;     // set by a run in this frame
  void* machine;   // the machine's own thread data
};

struct ScriptThreadMgr {
  ScriptThread* threads;
  int32_t count;
  int32_t nextAutoId;  // handed to a start that asks for kScriptThreadAutoId
  int32_t nextCallId;  // handed to a start that asks for kScriptThreadCallId
};

// Requested ids that take the manager's next automatic or call id, and the id of a thread
// whose function has just ended.
constexpr uint32_t kScriptThreadAutoId = 0xFFFFFFFFu;   // -1
constexpr uint32_t kScriptThreadCallId = 0xFFFFFF9Cu;   // -100
constexpr uint32_t kScriptThreadEndedId = 0xFFFFFFFEu;  // -2

// The entry points; any may be null. target is the object the script acts for.
struct ScriptMachine {
  int32_t (*loadScript)(const char* name);  // id, or < 0
  int32_t (*findFunction)(int32_t id, const char* label);  // index, or < 0
  ScriptFuncContext* (*getFunction)(int32_t id, int32_t index);
  void (*freeFunction)(ScriptFuncContext* context);  // called under the script-list write lock
  void (*releaseScript)(int32_t id);
  int32_t (*formatOf)(int32_t id);  // kScriptCompiledFormat for a compiled file
  // One statement; the next one, or null when the function has ended.
  const void* (*execBinary)(const void* statement, ScriptFuncContext* function, ScriptRunState* run, float step,
                            ScriptTarget* target, int32_t noStart);
  const void* (*execText)(const void* statement, ScriptFuncContext* function, ScriptRunState* run, float step,
                          ScriptTarget* target, int32_t noStart);
  // The index of the thread started, or -1. flags: the kind (0: "file:function" text with
  // a null-terminated list of ScriptValue pointers in arguments; 1: inline text whose
  // CScript is arguments). parent: the run state that starts it (its task and run sets are
  // inherited), or null.
  int32_t (*startThread)(ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags, const void* arguments,
                         ScriptTarget* target, const ScriptRunState* parent);
  void (*runThread)(ScriptThreadMgr* threads, int32_t index, int32_t noStart, float step);
  void (*stopThread)(ScriptThreadMgr* threads, int32_t index);
  void (*forgetObject)(ScriptThreadMgr* threads, ScriptTarget* object);
  // The steps of a runner's task set (script/script_tasks.h): one turn task, one move task
  // with the frame step, the camera channels and the chase block.
  void (*stepTurnTask)(ScriptTurnTask* task);
  void (*stepMoveTask)(ScriptMoveTask* task, float step);
  void (*stepTaskCamera)(ScriptTaskSet* set, float step);
  void (*stepTaskChase)(ScriptTaskSet* set, float step);
};

// Machine services on top of the hooks; each answers the empty value without a machine.
int32_t LoadScript(const char* name);
// Whether a script file of exactly that name is loaded.
bool IsScriptLoaded(const char* name);
// Whether the file of a script set is there to be loaded, for callers that may do without one
// (a load names every file it is asked for and cannot find).
bool ScriptFileExists(const char* name);
int32_t FindScriptFunction(int32_t id, const char* label);
ScriptFuncContext* GetScriptFunction(int32_t id, int32_t index);
void FreeScriptFunction(ScriptFuncContext* context);
void ReleaseScript(int32_t id);
bool IsCompiledScript(int32_t id);
// The compiled or the text interpreter by the script's format.
const void* ExecScriptStatement(int32_t id, const void* statement, ScriptFuncContext* function, ScriptRunState* run,
                                float step, ScriptTarget* target, int32_t noStart);
// Splits "file:function" into its two parts of at most 31 characters each (the buffers hold
// 32); false without ':'.
bool SplitScriptCall(const char* text, char* file, char* label);
// Loads the file and takes a context of the function: the context, its file id and index; null
// (with nothing left loaded) when the file or the function is missing.
ScriptFuncContext* OpenScriptFunction(const char* file, const char* label, int32_t* id, int32_t* index);

// n thread records, all stopped; FreeScriptThreads stops the running ones first.
void InitScriptThreads(ScriptThreadMgr* threads, int32_t n);
void FreeScriptThreads(ScriptThreadMgr* threads);
int32_t StartScriptThread(ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags,
                          const void* arguments, ScriptTarget* target, const ScriptRunState* parent);
void RunScriptThread(ScriptThreadMgr* threads, int32_t index, int32_t noStart, float step);
// Stops every running thread with that id.
void StopScriptThread(ScriptThreadMgr* threads, uint32_t id);
void StopAllScriptThreads(ScriptThreadMgr* threads);
void ForgetThreadObject(ScriptThreadMgr* threads, ScriptTarget* object);
bool AnyScriptThreadRunning(const ScriptThreadMgr* threads);
