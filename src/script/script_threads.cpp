#include "script/script_threads.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "script/script_target.h"
#include "script/script_exec.h"
#include "script/script_files.h"
#include "script/text_exec.h"

namespace {

uint32_t TakeId(int32_t* next, int32_t first, int32_t last) {
  const int32_t id = *next;
  *next = id >= last || id < first ? first : id + 1;
  return static_cast<uint32_t>(id);
}

uint32_t AssignId(ScriptThreadMgr* threads, uint32_t requested) {
  if (requested == kScriptThreadAutoId) return TakeId(&threads->nextAutoId, 0x40000000, 0x5FFFFFFE);
  if (requested == kScriptThreadCallId) return TakeId(&threads->nextCallId, 0x60000000, 0x7FFFFFFE);
  return requested;
}

bool StartFunction(ScriptThreadData* d, const char* source, const void* list) {
  char file[32];
  char label[32];
  if (!SplitScriptCall(source, file, label)) return false;
  int32_t id = -1;
  int32_t index = -1;
  ScriptFuncContext* context = OpenScriptFunction(file, label, &id, &index);
  if (!context) return false;
  d->function = context;
  d->fileId = id;
  d->pc = context->code;
  SafeFormat(d->name, sizeof d->name, "%s", source);
  const auto* values = static_cast<const ScriptValue* const*>(list);
  for (int32_t k = 0; values && k < 8 && values[k]; ++k) d->run.work[k] = *values[k];
  return true;
}

bool StartInline(ScriptThreadData* d, const char* source, int32_t kind, const void* list, int32_t length) {
  auto* script = static_cast<CScript*>(const_cast<void*>(list));
  if (!source || !script) return false;
  const size_t size = kind == kScriptThreadText ? std::strlen(source) + 1 : static_cast<size_t>(length);
  if (kind == kScriptThreadCode && length <= 0) return false;
  d->copy = static_cast<uint8_t*>(MemAlloc(size));
  if (!d->copy) return false;
  std::memcpy(d->copy, source, size);
  if (kind == kScriptThreadText) {
    const char* paren = std::strchr(source, '(');
    const size_t n = paren ? static_cast<size_t>(paren - source) : std::strlen(source);
    const size_t kept = n < sizeof d->name - 1 ? n : sizeof d->name - 1;
    std::memcpy(d->name, source, kept);
    d->name[kept] = '\0';
  }
  ScriptFuncContext& f = d->inlineFunction;
  f = ScriptFuncContext{};
  f.owner = script;
  f.code = d->copy;
  f.codeLength = size;
  SafeFormat(f.name, sizeof f.name, "%s", "thread_tmp");
  script->refs.fetch_add(1);
  d->function = &f;
  d->fileId = -1;
  d->pc = d->copy;
  return true;
}

// One statement of the thread; the position it goes on at, or null when it has ended.
const uint8_t* Step(ScriptThreadMgr* threads, int32_t index, ScriptThreadData* d, int32_t hold, float step) {
  d->run.step = step;
  d->run.noStart = hold;
  const CScript* file = d->function->owner;
  if (file && file->format == kScriptCompiledFormat)
    return ExecBinaryStatement(d->pc, d->function, &d->run, &threads->threads[index], step, d->owner, hold);
  return reinterpret_cast<const uint8_t*>(ExecTextStatement(reinterpret_cast<const char*>(d->pc), d->function,
                                                            &d->run, &threads->threads[index], step, d->owner, hold));
}

// The walks whose scratch holds the character they drive, and the ones a stop (by id) or a
// stop by name brings back to the standard move speed.
bool DrivesCharacter(int32_t op) {
  return (op >= 0x800C && op <= 0x8012) || op == 0x801C || op == 0x808A || op == 0x80EF || op == 0x81AA ||
         op == 0x81D8 || op == 0x821D;
}
bool StopRestoresMover(int32_t op) { return DrivesCharacter(op) && op != 0x821D; }
bool StopByNameRestoresOwner(int32_t op) { return DrivesCharacter(op) && op != 0x81AA; }
int32_t MoverSlot(int32_t op) { return op == 0x801C ? kScratchRotateMover : kScratchMover; }

void ReleaseData(ScriptThreadData* d) {
  if (d->kind == kScriptThreadFunction) {
    FreeScriptFunction(d->function);  // under the script-list write lock
    ReleaseScript(d->fileId);
  } else {
    MemFree(d->copy);
    if (d->inlineFunction.owner) ScriptFilesDropRef(&GetScriptArea().files, d->inlineFunction.owner);
  }
  MemFree(d);
}

}  // namespace

ScriptThreadData* ScriptThreadDataOf(const ScriptThreadMgr* threads, int32_t index) {
  if (!threads || index < 0 || index >= threads->count || threads->threads[index].state < 0) return nullptr;
  return static_cast<ScriptThreadData*>(threads->threads[index].machine);
}

int32_t StartScriptThreadRecord(ScriptThreadMgr* threads, const char* source, uint32_t id, int32_t kind,
                                const void* list, int32_t length, ScriptTarget* owner,
                                const ScriptRunState* parent) {
  int32_t index = 0;
  while (index < threads->count && threads->threads[index].state >= 0) ++index;
  if (index >= threads->count) return -1;
  const uint32_t assigned = AssignId(threads, id);
  auto* d = static_cast<ScriptThreadData*>(MemCalloc(1, sizeof(ScriptThreadData)));
  if (!d) return -1;
  d->kind = kind;
  d->owner = owner;
  d->run.threadMgr = threads;
  if (parent) {
    d->run.taskSet = parent->taskSet;
    d->run.runSet = parent->runSet;
  }
  bool started = false;
  if (kind == kScriptThreadFunction) started = StartFunction(d, source, list);
  else if (kind == kScriptThreadText || kind == kScriptThreadCode) started = StartInline(d, source, kind, list, length);
  if (!started) {
    MemFree(d->copy);
    MemFree(d);
    return -1;
  }
  ScriptThread& t = threads->threads[index];
  t.id = assigned;
  t.state = 0;
  t.ran = 0;
  t.machine = d;
  return index;
}

void RunScriptThreadRecord(ScriptThreadMgr* threads, int32_t index, int32_t hold, float step) {
  ScriptThreadData* d = ScriptThreadDataOf(threads, index);
  if (!d || d->paused || d->running) return;
  const uint8_t* start = d->pc;
  int32_t returns = 0;
  int32_t statements = 0;
  d->running = 1;
  for (;;) {
    const uint8_t* next = Step(threads, index, d, hold, step);
    d->pc = next;
    // Inline code goes on by one statement per frame.
    if (!next || d->stopped || d->kind != kScriptThreadFunction || d->run.cont != 1) break;
    if (next == start && ++returns > kScriptThreadLoopLimit) {
      ErrorLog("!Err! script thread %s keeps returning to the same statement; its turn ends for this frame.\n",
               d->name);
      break;
    }
    if (++statements >= kScriptThreadTurnLimit) {
      ErrorLog("!Err! script thread %s ran %d statements without waiting; its turn ends for this frame.\n", d->name,
               statements);
      break;
    }
  }
  d->running = 0;
  ScriptThread& t = threads->threads[index];
  if (d->stopped) {
    // The record is free already and may hold a thread started since.
    if (t.machine == d) t.machine = nullptr;
    ReleaseData(d);
    return;
  }
  t.state += 1;
  t.ran = 1;
  if (!d->pc) {
    t.id = kScriptThreadEndedId;
    StopScriptThreadAt(threads, index);
  }
}

namespace {

void ReleaseRecord(ScriptThreadMgr* threads, int32_t index) {
  ScriptThread& t = threads->threads[index];
  auto* d = static_cast<ScriptThreadData*>(t.machine);
  t.ran = 0;
  if (!d) return;
  // A thread stopped by one of its own statements (or by a thread that it runs) is still in
  // use; its turn releases it.
  if (d->running) {
    d->stopped = 1;
    return;
  }
  t.machine = nullptr;
  ReleaseData(d);
}

}  // namespace

void StopScriptThreadRecord(ScriptThreadMgr* threads, int32_t index) {
  if (index < 0 || index >= threads->count) return;
  const auto* d = static_cast<const ScriptThreadData*>(threads->threads[index].machine);
  if (d && !d->stopped && StopRestoresMover(d->run.opcode))
    if (ScriptTarget* mover = ScratchTarget(d->run, MoverSlot(d->run.opcode))) mover->RestoreMoveSpeed();
  ReleaseRecord(threads, index);
}

void StopScriptThreadOfOwner(ScriptThreadMgr* threads, int32_t index) {
  if (index < 0 || index >= threads->count || threads->threads[index].state < 0) return;
  const auto* d = static_cast<const ScriptThreadData*>(threads->threads[index].machine);
  if (d && !d->stopped && d->owner && StopByNameRestoresOwner(d->run.opcode)) d->owner->RestoreMoveSpeed();
  ReleaseRecord(threads, index);
  threads->threads[index].state = -1;
}

void StopScriptThreadAt(ScriptThreadMgr* threads, int32_t index) {
  if (index < 0 || index >= threads->count || threads->threads[index].state < 0) return;
  const auto stop = GetScriptArea().machine.stopThread;
  if (stop) stop(threads, index);
  threads->threads[index].state = -1;
}

void ForgetScriptThreadObject(ScriptThreadMgr* threads, ScriptTarget* object) {
  for (int32_t i = 0; i < threads->count; ++i) {
    auto* d = static_cast<ScriptThreadData*>(threads->threads[i].machine);
    if (!d) continue;
    if (d->owner == object) d->owner = nullptr;
    const int32_t op = d->run.opcode;
    if (DrivesCharacter(op) && ScratchTarget(d->run, MoverSlot(op)) == object)
      SetScratchTarget(&d->run, MoverSlot(op), nullptr);
    if (op == kScriptOpAvoidWalk && ScratchTarget(d->run, kScratchAvoidedChr) == object)
      SetScratchTarget(&d->run, kScratchAvoidedChr, nullptr);
  }
}

bool HasThreadNotNamed(const ScriptThreadMgr* threads, const char* text) {
  for (int32_t i = 0; i < threads->count; ++i) {
    const ScriptThreadData* d = ScriptThreadDataOf(threads, i);
    if (d && std::strcmp(d->name, text ? text : "") != 0) return true;
  }
  return false;
}
