// The script area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include "script/script_commands.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_names.h"

class ScrOperatorBase;

struct ScriptArea {
  // The statement runners and the thread manager's entry points; empty until an interpreter
  // installs them (loads fail, statements end their function, threads never run).
  ScriptMachine machine{};
  // The loaded script files.
  ScriptFiles files{};
  // The command of each slot; a null slot ends the function.
  ScriptHandler handlers[kScriptCommandCount] = {};
  // Set once the placeholder or the no-effect handler has logged the slot's command.
  std::atomic<uint8_t> commandNoted[kScriptCommandCount] = {};
  ScriptPartyView party{};
  // The script texts (symbols and statements of text-form files), the expression token mode
  // and the token mode of script statements.
  ScrOperatorBase* texts = nullptr;
  int32_t exprMode = -1;
  int32_t textMode = -1;
};

ScriptArea& GetScriptArea();
// Every member back to its start value (tests); loaded files are unloaded.
void ResetScriptArea();
