// Which script runs when: sets of script threads with their contexts (the context's sound
// scripts, every character's motion and NPC scripts), the queue of calls that run one after
// another beside the main script, the event-script runner of the game context and the
// synchronous runner.
#pragma once
#include <cstdint>

#include "game/scene_object.h"
#include "script/script_machine.h"
#include "libmisc/syslock.h"

struct GameContext;
struct ScriptRunSet;

constexpr int32_t kScriptCallText = 64;      // 63 characters and the terminator
constexpr int32_t kScriptCallQueueSize = 128;
constexpr int32_t kContextRunSetThreads = 128;
constexpr int32_t kCharRunSetThreads = 32;
constexpr int32_t kSyncRunSetThreads = 8;
constexpr int32_t kDeferredReleases = 32;    // finished main scripts released at the end of a run

struct ScriptRunContext {
  ScriptRunState run;
  uint8_t scratch[64];
  ScriptRunSet* owner;
  ScriptRunSet* owner2;
  ScriptTaskSet* taskList;  // its own list below
  ScriptTaskSet tasks;
  uint32_t threadId;            // kScriptThreadFree when free
};

struct ScriptRunSet {
  ScriptThreadMgr threads;
  SysLock* lock;                // null: no locking
  ScriptRunContext* contexts;
  int32_t count;
};

void ScriptRunSetInit(ScriptRunSet* set, int32_t n, SysLock* lock);
void ScriptRunSetDestroy(ScriptRunSet* set);
// The context index, or -1 when every context is used.
int32_t ScriptRunSetStart(ScriptRunSet* set, uint32_t id, const char* text, SceneObject* target,
                          const void* arguments);
void ScriptRunSetStep(ScriptRunSet* set, int32_t noStart, float step);
bool ScriptRunSetIsRunning(ScriptRunSet* set, uint32_t id);
bool ScriptRunSetAnyRunning(ScriptRunSet* set);
void ScriptRunSetStopAll(ScriptRunSet* set);

// A call that runs statement by statement: the main script of the context, the running call
// of a queue, a menu screen's single call.
struct ScriptCall {
  int32_t scriptId;             // -1 none
  int32_t function;
  ScriptFuncContext* funcContext;
  const void* statement;        // null once the call has finished
  SceneObject* target;
};

struct ScriptCallQueue {
  ScriptCall call;
  ScriptRunContext context;
  ScriptThreadMgr threads;      // 4 threads for threads the call starts
  char texts[kScriptCallQueueSize][kScriptCallText];
  SceneObject* targets[kScriptCallQueueSize];
  int32_t read;
  int32_t write;
  int32_t count;                // queued calls; a full ring has read == write too
  SysLock lock;
};

void ScriptCallQueueInit(ScriptCallQueue* queue, ScriptRunSet* contextSet);
// Always 1; a full ring drops its oldest call.
int32_t ScriptCallQueuePush(ScriptCallQueue* queue, const char* text, SceneObject* target);
bool ScriptCallQueueStart(ScriptCallQueue* queue, const char* text, SceneObject* target);
// baseStep: the scene's step; heldBack: the context's state bit 0x08 (no new call starts).
void ScriptCallQueueProcess(ScriptCallQueue* queue, float baseStep, bool heldBack);
// Starts a call at once in place of the running one (the queued calls wait); false when the
// text has no ':' or its file or label cannot be loaded.
bool ScriptCallQueueRunNow(ScriptCallQueue* queue, const char* text, SceneObject* target);
// No call queued and the running one has ended.
bool ScriptCallQueueIdle(ScriptCallQueue* queue);
void ScriptCallQueueReset(ScriptCallQueue* queue);
void ScriptCallQueueDestroy(ScriptCallQueue* queue);

// A menu screen's single call: call, its run state and tasks, under its own lock.
struct ScriptCallRecord {
  ScriptCall call;
  ScriptRunState run;
  ScriptTaskSet tasks;
  SysLock lock;
};
void ScriptCallOnce(ScriptCallRecord* record, float baseStep);

// Loads and finds the call's function; on failure nothing stays loaded (scriptId -1).
bool ScriptCallLoad(ScriptCall* call, const char* file, const char* label);
// Stops the call: function context back, script released, statement cleared.
void ScriptCallStop(ScriptCall* call);

// The event-script runner: 0 when the scene is busy (sceneState & 0x68), else 1.
int32_t RunEventScripts(GameContext* context, int32_t runAreaCheck, int32_t noStart, float step);
// True while a main script runs.
bool EventInProgress(GameContext* context);

void InitSyncRunSet(ScriptRunSet* set);
// Runs one call to its end; false (and every thread stopped) when it did not end.
bool RunScriptCallSync(GameContext* context, ScriptRunSet* set, const char* text, SceneObject* target,
                       const void* arguments);
