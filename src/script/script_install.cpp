#include "script/script_install.h"

#include "script/flow_commands.h"
#include "script/script_area.h"
#include "script/script_exec.h"
#include "script/script_threads.h"
#include "script/text_exec.h"

namespace {

ScriptFiles* Files() { return &GetScriptArea().files; }

const void* ExecBinary(const void* statement, ScriptFuncContext* function, ScriptRunState* run, float step,
                       ScriptTarget* target, int32_t noStart) {
  return ExecBinaryStatement(static_cast<const uint8_t*>(statement), function, run, nullptr, step, target, noStart);
}

}  // namespace

void ScriptMachineInstall(const char* dataRoot, ScrOperatorBase* texts, int32_t exprMode, int32_t textMode) {
  ScriptArea& area = GetScriptArea();
  ScriptFilesInit(&area.files, dataRoot);
  area.files.texts = texts;
  area.texts = texts;
  area.exprMode = exprMode;
  area.textMode = textMode;
  FillScriptHandlers(area.handlers);
  InstallFlowCommands(area.handlers);
  InstallThreadCommands(area.handlers);
  ScriptMachine& m = area.machine;
  m.loadScript = [](const char* name) { return ScriptFilesLoad(Files(), name); };
  m.findFunction = [](int32_t id, const char* label) { return ScriptFilesFind(Files(), id, label); };
  m.getFunction = [](int32_t id, int32_t index) { return ScriptFilesGet(Files(), id, index); };
  m.freeFunction = [](ScriptFuncContext* context) { ScriptFilesFree(Files(), context); };
  m.releaseScript = [](int32_t id) { ScriptFilesRelease(Files(), id); };
  m.formatOf = [](int32_t id) { return ScriptFilesFormat(Files(), id); };
  m.execBinary = ExecBinary;
  m.execText = [](const void* statement, ScriptFuncContext* function, ScriptRunState* run, float step,
                  ScriptTarget* target, int32_t noStart) -> const void* {
    return ExecTextStatement(static_cast<const char*>(statement), function, run, nullptr, step, target, noStart);
  };
  // Kind-2 code has no length here; it starts through StartScriptThreadRecord.
  m.startThread = [](ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t flags, const void* arguments,
                     ScriptTarget* target, const ScriptRunState* parent) {
    return StartScriptThreadRecord(threads, text, id, flags, arguments, 0, target, parent);
  };
  m.runThread = RunScriptThreadRecord;
  m.stopThread = StopScriptThreadRecord;
  m.forgetObject = ForgetScriptThreadObject;
}

void ScriptMachineUninstall() {
  ScriptArea& area = GetScriptArea();
  ScriptFilesShutdown(&area.files);
  area.machine = ScriptMachine{};
  for (ScriptHandler& h : area.handlers) h = nullptr;
}
