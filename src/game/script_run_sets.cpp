#include "game/script_run_sets.h"
#include "game/scene_services.h"

#include <cstring>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kMainScriptHoldFlag = 544;
constexpr uint32_t kStateCallsHeld = 0x08u;
constexpr uint32_t kStateFrozen = 0x200u;
constexpr float kSyncStep = 10000.0f;
constexpr float kSyncWaitLimit = 15000.0f;

// Takes a set's optional lock for one block.
class SetLock {
 public:
  explicit SetLock(SysLock* lock) : lock_(lock) {
    if (lock_) SysLockEnter(lock_);
  }
  ~SetLock() {
    if (lock_) SysLockLeave(lock_);
  }
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

 private:
  SysLock* lock_;
};

bool ThreadIdRunning(const ScriptThreadMgr* threads, uint32_t id) {
  for (int32_t i = 0; i < threads->count; ++i)
    if (threads->threads[i].state >= 0 && threads->threads[i].id == id) return true;
  return false;
}

void FreeContext(ScriptRunContext* c) {
  DestroyChrScriptTasks(&c->tasks);
  std::memset(c->scratch, 0, sizeof c->scratch);
  c->threadId = kScriptThreadFree;
}

bool CallRunning(const ScriptCall& call) { return call.scriptId >= 0 && call.funcContext && call.statement; }

}  // namespace

// ---- Run sets --------------------------------------------------------------------------------

void ScriptRunSetInit(ScriptRunSet* set, int32_t n, SysLock* lock) {
  set->lock = lock;
  InitScriptThreads(&set->threads, n);
  set->contexts = n > 0 ? static_cast<ScriptRunContext*>(MemCalloc(static_cast<size_t>(n), sizeof(ScriptRunContext)))
                        : nullptr;
  set->count = set->contexts ? n : 0;
  for (int32_t i = 0; i < set->count; ++i) set->contexts[i].threadId = kScriptThreadFree;
}

void ScriptRunSetDestroy(ScriptRunSet* set) {
  for (int32_t i = 0; i < set->count; ++i) DestroyChrScriptTasks(&set->contexts[i].tasks);
  MemFree(set->contexts);
  set->contexts = nullptr;
  set->count = 0;
  FreeScriptThreads(&set->threads);
  set->lock = nullptr;
}

int32_t ScriptRunSetStart(ScriptRunSet* set, uint32_t id, const char* text, SceneObject* target,
                          const void* arguments) {
  SetLock hold(set->lock);
  for (int32_t i = 0; i < set->count; ++i) {
    ScriptRunContext* c = &set->contexts[i];
    if (c->threadId != kScriptThreadFree) continue;
    std::memset(c, 0, sizeof *c);
    c->owner = c->owner2 = set;
    c->taskList = &c->tasks;
    c->threadId = id;
    // The thread's moves and turns are the context's tasks, its background calls the set's.
    c->run.taskSet = c->taskList;
    c->run.runSet = set;
    StartScriptThread(&set->threads, text, id, 0, arguments, target, &c->run);
    return i;
  }
  return -1;
}

void ScriptRunSetStep(ScriptRunSet* set, int32_t noStart, float step) {
  SetLock hold(set->lock);
  for (int32_t i = 0; i < set->threads.count; ++i) set->threads.threads[i].ran = 0;
  for (int32_t i = 0; i < set->threads.count; ++i) RunScriptThread(&set->threads, i, noStart, step);
  for (int32_t i = 0; i < set->count; ++i) {
    ScriptRunContext* c = &set->contexts[i];
    if (c->threadId == kScriptThreadFree) continue;
    if (!ThreadIdRunning(&set->threads, c->threadId))
      FreeContext(c);
    else
      UpdateChrScriptTasks(c->taskList, step);
  }
}

bool ScriptRunSetIsRunning(ScriptRunSet* set, uint32_t id) {
  SetLock hold(set->lock);
  return ThreadIdRunning(&set->threads, id);
}

bool ScriptRunSetAnyRunning(ScriptRunSet* set) {
  SetLock hold(set->lock);
  return AnyScriptThreadRunning(&set->threads);
}

void ScriptRunSetStopAll(ScriptRunSet* set) {
  SetLock hold(set->lock);
  for (int32_t i = 0; i < set->threads.count; ++i)
    if (set->threads.threads[i].state >= 0) StopScriptThread(&set->threads, set->threads.threads[i].id);
}

// ---- Calls -----------------------------------------------------------------------------------

bool ScriptCallLoad(ScriptCall* call, const char* file, const char* label) {
  int32_t id = -1;
  int32_t k = -1;
  ScriptFuncContext* fc = OpenScriptFunction(file, label, &id, &k);
  call->scriptId = -1;
  call->funcContext = nullptr;
  call->statement = nullptr;
  if (!fc) return false;
  call->scriptId = id;
  call->function = k;
  call->funcContext = fc;
  call->statement = fc->code;
  return true;
}

void ScriptCallStop(ScriptCall* call) {
  FreeScriptFunction(call->funcContext);
  call->funcContext = nullptr;
  ReleaseScript(call->scriptId);
  call->scriptId = -1;
  call->statement = nullptr;
}

// ---- Call queue ------------------------------------------------------------------------------

void ScriptCallQueueInit(ScriptCallQueue* queue, ScriptRunSet* contextSet) {
  std::memset(static_cast<void*>(queue), 0, sizeof *queue);
  SysLockInit(&queue->lock);
  queue->call.scriptId = -1;
  queue->context.owner = queue->context.owner2 = contextSet;
  queue->context.taskList = &queue->context.tasks;
  queue->context.run.taskSet = queue->context.taskList;
  InitScriptThreads(&queue->threads, 4);
}

int32_t ScriptCallQueuePush(ScriptCallQueue* queue, const char* text, SceneObject* target) {
  SysLockGuard hold(&queue->lock);
  if (queue->count >= kScriptCallQueueSize) {
    // Full: the oldest call gives way rather than the whole ring looking empty.
    ErrorLog("ScriptCallQueue oosugi: %s\n", queue->texts[queue->read]);
    queue->read = (queue->read + 1) % kScriptCallQueueSize;
    queue->count -= 1;
  }
  SafeCopyString(queue->texts[queue->write], text, kScriptCallText);
  queue->targets[queue->write] = target;
  queue->write = (queue->write + 1) % kScriptCallQueueSize;
  queue->count += 1;
  return 1;
}

namespace {
void StopQueueCall(ScriptCallQueue* queue) {
  if (queue->call.scriptId >= 0 || queue->call.funcContext) ScriptCallStop(&queue->call);
  queue->call.statement = nullptr;
  StopAllScriptThreads(&queue->threads);
}
}  // namespace

bool ScriptCallQueueStart(ScriptCallQueue* queue, const char* text, SceneObject* target) {
  char file[32], label[32];
  if (!SplitScriptCall(text, file, label)) return false;
  StopQueueCall(queue);
  if (!ScriptCallLoad(&queue->call, file, label)) return false;
  std::memset(queue->context.scratch, 0, sizeof queue->context.scratch);
  queue->call.target = target;
  return true;
}

void ScriptCallQueueProcess(ScriptCallQueue* queue, float baseStep, bool heldBack) {
  SysLockGuard hold(&queue->lock);
  ScriptCall& call = queue->call;
  ScriptRunState& run = queue->context.run;
  for (;;) {
    if (!(call.scriptId >= 0 && call.statement) && queue->count > 0 && !heldBack) {
      // A failed start simply consumes the entry.
      ScriptCallQueueStart(queue, queue->texts[queue->read], queue->targets[queue->read]);
      queue->read = (queue->read + 1) % kScriptCallQueueSize;
      queue->count -= 1;
      run.cont = 1;
      run.wait = 0;
    }
    bool finished = false;
    while (call.scriptId >= 0 && call.statement && run.cont) {
      run.step = baseStep;
      run.noStart = 0;
      call.statement = ExecScriptStatement(call.scriptId, call.statement, call.funcContext, &run, baseStep,
                                           call.target, 0);
      if (!call.statement) {
        ScriptCallStop(&call);
        std::memset(queue->context.scratch, 0, sizeof queue->context.scratch);
        StopAllScriptThreads(&queue->threads);
        finished = true;
        break;
      }
    }
    if (!finished) break;
  }
  run.cont = 1;
  for (int32_t i = 0; i < queue->threads.count; ++i) RunScriptThread(&queue->threads, i, 0, baseStep);
  UpdateChrScriptTasks(queue->context.taskList, baseStep);
}

bool ScriptCallQueueRunNow(ScriptCallQueue* queue, const char* text, SceneObject* target) {
  SysLockGuard hold(&queue->lock);
  if (!ScriptCallQueueStart(queue, text, target)) return false;
  queue->context.run.cont = 1;
  queue->context.run.wait = 0;
  return true;
}

bool ScriptCallQueueIdle(ScriptCallQueue* queue) {
  SysLockGuard hold(&queue->lock);
  return queue->count == 0 && !(queue->call.scriptId >= 0 && queue->call.statement);
}

void ScriptCallQueueReset(ScriptCallQueue* queue) {
  SysLockGuard hold(&queue->lock);
  queue->read = queue->write;
  queue->count = 0;
  StopQueueCall(queue);
}

void ScriptCallQueueDestroy(ScriptCallQueue* queue) {
  queue->read = queue->write;
  queue->count = 0;
  StopQueueCall(queue);
  DestroyChrScriptTasks(&queue->context.tasks);
  FreeScriptThreads(&queue->threads);
  SysLockDelete(&queue->lock);
}

void ScriptCallOnce(ScriptCallRecord* record, float baseStep) {
  SysLockGuard hold(&record->lock);
  ScriptCall& call = record->call;
  record->run.taskSet = &record->tasks;
  while (call.scriptId >= 0 && call.statement && record->run.cont) {
    record->run.step = baseStep;
    call.statement =
        ExecScriptStatement(call.scriptId, call.statement, call.funcContext, &record->run, baseStep, call.target, 0);
    if (!call.statement) ScriptCallStop(&call);
  }
  record->run.cont = 1;
  UpdateChrScriptTasks(&record->tasks, baseStep);
}

// ---- The event-script runner ---------------------------------------------------------------

namespace {

bool SceneLetsMainRun(GameContext* context) {
  const GameScene* scene = context->scene;
  return !scene || (scene->byteFlags < 2 && (scene->screenMode == 0 || scene->menuType == 1));
}

bool MainMayRun(GameContext* context) {
  return SceneLetsMainRun(context) && !(context->sceneState & kStateFrozen) &&
         GetFlag(context, kMainScriptHoldFlag) != 1;
}

}  // namespace

int32_t RunEventScripts(GameContext* context, int32_t runAreaCheck, int32_t noStart, float step) {
  (void)runAreaCheck;  // the event-area check arrives with the interaction search
  if (context->scene && (context->scene->byteFlags & 0x68)) return 0;
  // The skip question, while an event with a label to skip to runs (outside the event lock).
  if (context->scene) EventSkipPrompt(context->scene);
  ObjectChannel& ch = *context->objects;
  SysLockEnter(&ch.contextLock);
  int32_t finished[kDeferredReleases];
  int32_t finishedCount = 0;
  for (;;) {
    const bool mainRuns = ch.main.scriptId >= 0 && ch.main.funcContext;
    if (!noStart && !mainRuns && ch.ring.count > 0 && !(context->sceneState & kStateCallsHeld) &&
        GetFlag(context, kMainScriptHoldFlag) != 1) {
      CloseBusyTalkWindows(context->scene);
      const int32_t r = ch.ring.read;
      PrepareEventCall(context, ch.ring.texts[r], ch.ring.objects[r]);
      ch.ring.read = (r + 1) % kObjectEventRingSize;
      ch.ring.count -= 1;
      ch.mainRun.cont = 1;
      ch.mainRun.wait = 0;
    }
    bool ended = false;
    while (CallRunning(ch.main) && ch.mainRun.cont && MainMayRun(context)) {
      ch.mainRun.step = step;
      ch.mainRun.noStart = noStart;
      ch.mainRun.taskSet = &ch.mainTasks;
      ch.main.statement = ExecScriptStatement(ch.main.scriptId, ch.main.statement, ch.main.funcContext, &ch.mainRun,
                                              step, ch.mainOwner, noStart);
      if (ch.main.statement) continue;
      FreeScriptFunction(ch.main.funcContext);
      ch.main.funcContext = nullptr;
      if (finishedCount == kDeferredReleases) {
        // The list keeps 32: the oldest is released now.
        ReleaseScript(finished[0]);
        std::memmove(finished, finished + 1, sizeof(int32_t) * (kDeferredReleases - 1));
        finishedCount -= 1;
      }
      finished[finishedCount++] = ch.main.scriptId;
      ch.main.scriptId = -1;
      CloseBusyTalkWindows(context->scene);
      ended = true;
      break;
    }
    if (!ended) break;
  }
  ch.mainRun.cont = 1;
  if (MainMayRun(context)) {
    for (int32_t i = 0; i < ch.threads.count; ++i) RunScriptThread(&ch.threads, i, noStart, step);
    for (int32_t i = 0; i < ch.threads.count; ++i) ch.threads.threads[i].ran = 0;
    UpdateChrScriptTasks(&ch.mainTasks, step);
  }
  if (!(ch.main.scriptId >= 0 && ch.main.funcContext) && ch.ring.count == 0) {
    context->sceneState &= ~(0x80u | 0x40u);
    DestroyChrScriptTasks(&ch.mainTasks);
  }
  for (int32_t i = 0; i < finishedCount; ++i) ReleaseScript(finished[i]);
  SysLockLeave(&ch.contextLock);
  ScriptRunSetStep(&ch.runSet, noStart, step);
  return 1;
}

bool EventInProgress(GameContext* context) {
  SysLockGuard hold(&context->objects->contextLock);
  return CallRunning(context->objects->main);
}

// ---- Synchronous runner ----------------------------------------------------------------------

void InitSyncRunSet(ScriptRunSet* set) { ScriptRunSetInit(set, kSyncRunSetThreads, nullptr); }

bool RunScriptCallSync(GameContext* context, ScriptRunSet* set, const char* text, SceneObject* target,
                       const void* arguments) {
  const int32_t first = ScriptRunSetStart(set, 0xFFFFFFFFu, text, target, arguments);
  if (first >= 0) set->contexts[first].owner2 = &context->objects->runSet;
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 0; i < set->threads.count; ++i) set->threads.threads[i].ran = 0;
    for (int32_t i = 0; i < set->threads.count; ++i) RunScriptThread(&set->threads, i, 0, kSyncStep);
    for (int32_t i = 0; i < set->count; ++i) {
      ScriptRunContext* c = &set->contexts[i];
      if (c->threadId == kScriptThreadFree) continue;
      if (!ThreadIdRunning(&set->threads, c->threadId)) {
        FreeContext(c);
        continue;
      }
      UpdateChrScriptTasks(c->taskList, kSyncStep);
      // The pass counts as waiting time, so a call that never ends stops asking for passes.
      c->run.timer += kSyncStep;
      if (c->run.timer <= kSyncWaitLimit) again = true;
    }
  }
  if (!AnyScriptThreadRunning(&set->threads)) return true;
  StopAllScriptThreads(&set->threads);
  for (int32_t i = 0; i < set->count; ++i)
    if (set->contexts[i].threadId != kScriptThreadFree) FreeContext(&set->contexts[i]);
  return false;
}
