// The script area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include "script/script_machine.h"

struct ScriptArea {
  // The statement runners and the thread manager's entry points; empty until an interpreter
  // installs them (loads fail, statements end their function, threads never run).
  ScriptMachine machine{};
};

ScriptArea& GetScriptArea();
// Every member back to its start value (tests).
void ResetScriptArea();
