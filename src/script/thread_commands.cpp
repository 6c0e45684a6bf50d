#include <cstring>

#include "script/flow_commands.h"
#include "script/script_machine.h"
#include "script/script_threads.h"

namespace {

const uint8_t* Waiting(ScriptRunState* run, const uint8_t* nextPc) {
  run->cont = 0;
  return nextPc;
}

bool IdRunning(const ScriptThreadMgr* threads, uint32_t id) {
  for (int32_t i = 0; i < threads->count; ++i)
    if (threads->threads[i].state >= 0 && threads->threads[i].id == id) return true;
  return false;
}

uint32_t RequestedId(const ScriptArg& arg) {
  const int32_t id = ScriptArgInt(arg);
  return id < 1 ? kScriptThreadAutoId : static_cast<uint32_t>(id);
}

// The count at slot `count` and the values after it, read only from slots that exist: a
// null-terminated list of at most eight work values.
void WorkList(ScriptArg* args, int32_t count, const ScriptValue* list[9]) {
  const int32_t c = ScriptArgInt(args[count]);
  int32_t n = 0;
  for (int32_t k = count + 1; k < kScriptArgCount && k <= count + c && n < 8; ++k) list[n++] = &args[k].value;
  list[n] = nullptr;
}

// Sets the pause flag of every running thread that `pick` chooses.
template <typename Pick>
void SetPaused(ScriptThreadMgr* threads, uint8_t paused, Pick pick) {
  for (int32_t i = 0; i < threads->count; ++i) {
    ScriptThreadData* d = ScriptThreadDataOf(threads, i);
    if (d && pick(threads->threads[i], *d)) d->paused = paused;
  }
}

// The inline code that follows runs as a thread of its own; execution goes on behind it.
const uint8_t* ExecuteCmd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const int32_t length = ScriptArgInt(args[1]);
  const uint8_t* end = context->code + context->codeLength;
  if (length <= 0 || !nextPc || length > end - nextPc) return ScriptFinish(done, run, nullptr);
  if (run->threadMgr)
    StartScriptThreadRecord(run->threadMgr, reinterpret_cast<const char*>(nextPc), RequestedId(args[0]),
                            kScriptThreadCode, context->owner, length, owner, run);
  return ScriptFinish(done, run, nextPc + length == end ? nullptr : nextPc + length);
}

const uint8_t* ExecuteFunc(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (run->threadMgr) {
    const ScriptValue* list[9];
    WorkList(args, 2, list);
    StartScriptThreadRecord(run->threadMgr, args[1].text, RequestedId(args[0]), kScriptThreadFunction, list, 0,
                            owner, run);
  }
  return ScriptFinish(done, run, nextPc);
}

// Starts the function under a call id and runs it inside this turn until it has ended.
const uint8_t* CallFunc(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  ScriptThreadMgr* threads = run->threadMgr;
  if (!threads) return ScriptFinish(done, run, nextPc);
  if (run->scratch[0] == 0) {
    run->scratch[0] = 1;
    const ScriptValue* list[9];
    WorkList(args, 1, list);
    const int32_t index =
        StartScriptThreadRecord(threads, args[0].text, kScriptThreadCallId, kScriptThreadFunction, list, 0, owner,
                                run);
    const uint32_t id = index >= 0 ? threads->threads[index].id : 0;
    if (id < 0x60000000u || id > 0x7FFFFFFEu) return ScriptFinish(done, run, nextPc);
    run->keptValue = static_cast<int32_t>(id);
  }
  const uint32_t id = static_cast<uint32_t>(run->keptValue);
  for (int32_t i = 0; i < threads->count; ++i)
    if (threads->threads[i].state >= 0 && threads->threads[i].id == id)
      RunScriptThread(threads, i, run->noStart, run->step);
  return IdRunning(threads, id) ? Waiting(run, nextPc) : ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitThread(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->threadMgr && IdRunning(run->threadMgr, static_cast<uint32_t>(ScriptArgInt(args[0]))))
    return Waiting(run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitThread2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->threadMgr && HasThreadNotNamed(run->threadMgr, args[0].text)) return Waiting(run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* StopThread(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->threadMgr) StopScriptThread(run->threadMgr, static_cast<uint32_t>(ScriptArgInt(args[0])));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* StopThread2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  ScriptThreadMgr* threads = run->threadMgr;
  for (int32_t i = 0; threads && i < threads->count; ++i) {
    const ScriptThreadData* d = ScriptThreadDataOf(threads, i);
    if (d && std::strcmp(d->name, args[0].text) == 0) StopScriptThreadOfOwner(threads, i);
  }
  return ScriptFinish(done, run, nextPc);
}

// The event threads: ids 1 to 15, then 1000 to 1007.
const uint8_t* StopEvThread(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (run->threadMgr) {
    for (uint32_t id = 1; id <= 15; ++id) StopScriptThread(run->threadMgr, id);
    for (uint32_t id = 1000; id <= 1007; ++id) StopScriptThread(run->threadMgr, id);
  }
  return ScriptFinish(done, run, nextPc);
}

template <uint8_t kPaused>
const uint8_t* PauseById(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const uint32_t id = static_cast<uint32_t>(ScriptArgInt(args[0]));
  if (run->threadMgr)
    SetPaused(run->threadMgr, kPaused, [id](const ScriptThread& t, const ScriptThreadData&) { return t.id == id; });
  return ScriptFinish(done, run, nextPc);
}

template <uint8_t kPaused>
const uint8_t* PauseByName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const char* name = args[0].text;
  if (run->threadMgr && HasThreadNotNamed(run->threadMgr, name))
    SetPaused(run->threadMgr, kPaused,
              [name](const ScriptThread&, const ScriptThreadData& d) { return std::strcmp(d.name, name) != 0; });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetThreadWork(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t n = ScriptArgInt(args[0]);
  if (n >= 1 && n <= 8) run->work[n - 1] = args[1].value;
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

void InstallThreadCommands(ScriptHandler* table) {
  auto set = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  set(0x804E, ExecuteCmd);
  set(0x804F, ExecuteFunc);
  set(0x8050, WaitThread);
  set(0x8051, WaitThread2);
  set(0x8052, StopThread);
  set(0x8053, StopThread2);
  set(0x814F, CallFunc);
  set(0x8200, StopEvThread);
  set(0x8206, PauseById<1>);
  set(0x8207, PauseByName<1>);
  set(0x8208, PauseById<0>);
  set(0x8209, PauseByName<0>);
  set(0x820C, SetThreadWork);
}
