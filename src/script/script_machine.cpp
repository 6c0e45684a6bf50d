#include "script/script_machine.h"

#include "script/script_area.h"
#include <cstring>

#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"

namespace {
const ScriptMachine& Machine() { return GetScriptArea().machine; }
}  // namespace

int32_t LoadScript(const char* name) { return Machine().loadScript ? Machine().loadScript(name) : -1; }

bool IsScriptLoaded(const char* name) { return ScriptFilesIsLoaded(&GetScriptArea().files, name); }

bool ScriptFileExists(const char* name) {
  const ScriptFiles& files = GetScriptArea().files;
  if (!files.ready || !ScriptNameStaysInside(name)) return false;
  char path[260];
  SafeFormat(path, sizeof path, "%s/script/%s.bin", files.dataRoot, name);
  return FileExists(path);
}

int32_t FindScriptFunction(int32_t id, const char* label) {
  return Machine().findFunction && id >= 0 ? Machine().findFunction(id, label) : -1;
}

ScriptFuncContext* GetScriptFunction(int32_t id, int32_t index) {
  return Machine().getFunction && id >= 0 && index >= 0 ? Machine().getFunction(id, index) : nullptr;
}

void FreeScriptFunction(ScriptFuncContext* context) {
  if (context && Machine().freeFunction) Machine().freeFunction(context);
}

void ReleaseScript(int32_t id) {
  if (id >= 0 && Machine().releaseScript) Machine().releaseScript(id);
}

bool IsCompiledScript(int32_t id) { return Machine().formatOf && Machine().formatOf(id) == kScriptCompiledFormat; }

const void* ExecScriptStatement(int32_t id, const void* statement, ScriptFuncContext* function, ScriptRunState* run,
                                float step, ScriptTarget* target, int32_t noStart) {
  const auto exec = IsCompiledScript(id) ? Machine().execBinary : Machine().execText;
  // Without an interpreter a statement ends its function.
  return exec ? exec(statement, function, run, step, target, noStart) : nullptr;
}

void InitScriptThreads(ScriptThreadMgr* threads, int32_t n) {
  threads->threads = n > 0 ? static_cast<ScriptThread*>(MemCalloc(static_cast<size_t>(n), sizeof(ScriptThread))) : nullptr;
  threads->count = threads->threads ? n : 0;
  for (int32_t i = 0; i < threads->count; ++i) threads->threads[i].state = -1;
  threads->nextAutoId = 0x40000000;
  threads->nextCallId = 0x60000000;
}

void FreeScriptThreads(ScriptThreadMgr* threads) {
  StopAllScriptThreads(threads);
  MemFree(threads->threads);
  threads->threads = nullptr;
  threads->count = 0;
}

int32_t StartScriptThread(ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags,
                          const void* arguments, ScriptTarget* target, const ScriptRunState* parent) {
  if (!Machine().startThread || !threads->threads) return -1;
  return Machine().startThread(threads, text, id, flags, arguments, target, parent);
}

void RunScriptThread(ScriptThreadMgr* threads, int32_t index, int32_t noStart, float step) {
  if (index < 0 || index >= threads->count) return;
  // Each thread runs at most once between two clearings of the marks.
  if (threads->threads[index].state < 0 || threads->threads[index].ran) return;
  threads->threads[index].ran = 1;
  if (Machine().runThread) Machine().runThread(threads, index, noStart, step);
}

void StopScriptThread(ScriptThreadMgr* threads, uint32_t id) {
  for (int32_t i = 0; i < threads->count; ++i) {
    ScriptThread& t = threads->threads[i];
    if (t.state < 0 || t.id != id) continue;
    if (Machine().stopThread) Machine().stopThread(threads, i);
    t.state = -1;
  }
}

void StopAllScriptThreads(ScriptThreadMgr* threads) {
  for (int32_t i = 0; i < threads->count; ++i) {
    ScriptThread& t = threads->threads[i];
    if (t.state < 0) continue;
    if (Machine().stopThread) Machine().stopThread(threads, i);
    t.state = -1;
  }
}

void ForgetThreadObject(ScriptThreadMgr* threads, ScriptTarget* object) {
  if (Machine().forgetObject && threads->threads) Machine().forgetObject(threads, object);
}

bool AnyScriptThreadRunning(const ScriptThreadMgr* threads) {
  for (int32_t i = 0; i < threads->count; ++i)
    if (threads->threads[i].state >= 0) return true;
  return false;
}

bool SplitScriptCall(const char* text, char* file, char* label) {
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return false;
  const size_t n = static_cast<size_t>(colon - text) < 31 ? static_cast<size_t>(colon - text) : 31;
  std::memcpy(file, text, n);
  file[n] = '\0';
  SafeCopyString(label, colon + 1, 32);
  return true;
}

ScriptFuncContext* OpenScriptFunction(const char* file, const char* label, int32_t* id, int32_t* index) {
  *id = LoadScript(file);
  *index = -1;
  if (*id < 0) return nullptr;
  *index = FindScriptFunction(*id, label);
  ScriptFuncContext* context = *index >= 0 ? GetScriptFunction(*id, *index) : nullptr;
  if (!context) {
    ReleaseScript(*id);
    *id = -1;
  }
  return context;
}
